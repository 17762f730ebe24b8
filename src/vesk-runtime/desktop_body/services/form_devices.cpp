// Device components from a form's communication controls: the control's effective properties,
// the component built and started (a preview stub in an ordinary preview), its events carried
// to the main thread and there written into the control and sent to the scripts; and where a
// VoraRa control's program files are.
#include <unistd.h>

#include <atomic>
#include <charconv>

#include "vesk-comm/comm.h"
#include "vesk-metadata/catalog.h"
#include "vesk-metadata/lookups.h"
#include "vesk-pal/base64.h"
#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk-project/project.h"
#include "vesk-runtime/board_controller.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/form_services.h"
#include "vesk-runtime/vorara_broker.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {

namespace {

// Keeps the bytes unchanged, zero bytes included, so the result may not be valid UTF-8;
// body_device_event converts it before it goes into JSON.
std::string bytes_text(const vesk_comm::Bytes& b) { return std::string(b.begin(), b.end()); }

// The body event of a component's event; the sink only queues it.
body_event::DeviceEvent device_event_of(vesk_comm::CommEvent e, const std::string& object, size_t form) {
  namespace ce = vesk_comm::event;
  // The last branch takes whatever is not named above and reads its name and args, so a new event
  // type without those members fails to compile here. Arguments that are not an array become an
  // empty list.
  DeviceEventKind kind = std::visit(
      [](auto& v) -> DeviceEventKind {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ce::Connected>) return device::Connected{};
        else if constexpr (std::is_same_v<V, ce::Disconnected>) return device::Disconnected{};
        else if constexpr (std::is_same_v<V, ce::Received>) return device::Received{bytes_text(v.data), v.sender};
        else if constexpr (std::is_same_v<V, ce::Message>) return device::Message{v.topic, bytes_text(v.payload)};
        else if constexpr (std::is_same_v<V, ce::Changed>) return device::Changed{v.name};
        else if constexpr (std::is_same_v<V, ce::Error>) return device::Error{v.message};
        else {
          std::vector<Json> args;
          if (v.args.is_array()) args.assign(v.args.begin(), v.args.end());
          return device::Custom{v.name, std::move(args)};
        }
      },
      e);
  return {std::move(kind), object, form};
}

// The sink owns its own clone of the proxy and the control's name, so it depends on nothing of the
// caller's once returned. The form index lets body_device_event find the control again.
vesk_comm::CommEventSink device_sink(const BodyEventProxy& proxy, std::string object, size_t form) {
  return [proxy = proxy.clone(), object = std::move(object), form](vesk_comm::CommEvent e) {
    (void)body_device_event_post(proxy, device_event_of(std::move(e), object, form));
  };
}

// The folder of the project form of that name (relative to the project), or empty.
std::filesystem::path form_program_dir(const DesktopBody& body, std::string_view form_name) {
  // Example: with root /p and a form folder /p/forms/main the result is forms/main. No run, no
  // project or an unknown name gives an empty path.
  if (!body.run || !body.run->project) return {};
  for (const vesk_project::ProjectForm& f : body.run->project->forms)
    if (f.name == form_name) return f.dir.lexically_relative(body.run->project->root);
  return {};
}

std::shared_ptr<vesk_comm::CommComponent> make_board(DesktopBody& body, const vesk_ui::FormState& form,
                                                     const std::string& name, const Json& props,
                                                     vesk_comm::CommEventSink sink) {
  // A code_file that is absent or not a string is passed on as empty text.
  const Json* code = props.contains("code_file") ? &props["code_file"] : nullptr;
  const BoardProgramPaths paths = board_program_paths(body.project_dir, form_program_dir(body, form.name), name,
                                                      code && code->is_string() ? code->get<std::string>() : "");
  ProjectFiles files{paths.script.string(), paths.ports.string(), paths.bind.string()};
  const bool full_run = body.external_services;
  // The broker needs a full run, an attached link and a non-empty service endpoint. If one is
  // missing the controller is built in this process, and it is forced to simulate unless this is a
  // full run.
  if (full_run && body.link_attached && body.run && body.run->options.service_endpoint &&
      !body.run->options.service_endpoint->empty()) {
    // Counts across all boards of the process, so each broker gets its own target: in process 4120
    // the first is "4120:1" and the next "4120:2".
    static std::atomic<uint64_t> sessions{0};
    BrokerOptions o;
    o.endpoint = *body.run->options.service_endpoint;
    o.target = std::to_string(::getpid()) + ":" + std::to_string(++sessions);
    o.files = std::move(files);
    if (!body.run->options.breakpoints.is_null()) o.breakpoints = body.run->options.breakpoints;
    return make_board_broker(std::move(o), props, std::move(sink));
  }
  BoardControllerOptions o;
  o.files = std::move(files);
  o.force_simulate = !full_run;  // a preview never reaches a board
  return create_board_controller(props, std::move(o), std::move(sink));
}

}  // namespace

// The control's name is appended to the program folder: forms/main and board1 give
// forms/main/board1. code_file is trimmed first, so surrounding blanks do not become part of a
// path.
BoardProgramPaths board_program_paths(const std::filesystem::path& project, const std::filesystem::path& program_dir,
                                      std::string_view name, std::string_view code_file) {
  const ProjectFiles f = make_project_files(project.string(), (program_dir / std::string(name)).string(),
                                            std::string(vesk_pal::trim_unicode(code_file)));
  return {f.program, f.contract, f.bindings};
}

// Goes by the type's metadata, not by what the form stores: a property without a value is left
// out, and one the type does not define is not looked at.
Json effective_property_object(const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog,
                               std::string_view control, std::string_view type) {
  Json props = Json::object();
  for (const vesk_metadata::PropertyDef* def : vesk_metadata::metadata_type_properties(type))
    if (auto v = vesk_ui::form_get_object_prop(form, catalog, control, def->name)) props[def->name] = std::move(*v);
  return props;
}

// Can be called again for the same form: controls that already have a component are skipped and
// keep running. An index out of range or a form without state does nothing.
void body_start_form_devices(DesktopBody& body, size_t form) {
  if (form >= body.forms.size() || !body.forms[form].state) return;
  const vesk_ui::FormState& state = *body.forms[form].state;
  for (const auto& [name, type] : vesk_ui::form_list_controls(state)) {
    if (type != "VoraRa" && !vesk_comm::is_comm_type(type)) continue;
    const ControlKey key{form, name};
    if (body.devices.count(key)) continue;
    const Json props = effective_property_object(state, *body.catalogue, name, type);
    vesk_comm::CommEventSink sink = device_sink(body.proxy, name, form);
    std::shared_ptr<vesk_comm::CommComponent> component;
    // The board comes first because it is built in a preview too, as a simulation; other
    // communication types get the stub there.
    if (type == "VoraRa") component = make_board(body, state, name, props, std::move(sink));
    else if (!body.external_services) component = make_preview_stub();
    else component = vesk_comm::make_comm_component(type, props, std::move(sink));
    // Nothing is registered for a failed build, so a later call tries this control again.
    if (!component) continue;
    // May run before the component is registered, because its sink only queues events; they are
    // looked up in body.devices later, when the main thread takes them.
    component->start();
    DeviceComponent previous = std::exchange(body.devices[key], DeviceComponent{type, component});
    if (previous.component) previous.component->shutdown();
  }
}

// An event can wait in the buffer while its form or component goes away, so both are looked up
// again and the event is dropped if either is gone. Otherwise the values are gathered in set,
// filtered into kept, and sent to the scripts.
void body_device_event(DesktopBody& body, body_event::DeviceEvent e) {
  auto found = body.devices.find({e.form, e.object});
  if (found == body.devices.end() || e.form >= body.forms.size() || !body.forms[e.form].state) return;
  vesk_ui::FormState& form = *body.forms[e.form].state;
  // Custom events change no property and need no redraw: port "p1" with its arguments goes to the
  // scripts as event "port:p1".
  if (auto* custom = std::get_if<device::Custom>(&e.kind)) {
    Json j = body_ui_event(form.name, e.object, "port:" + custom->port);
    j["args"] = Json(std::move(custom->args));
    body_send_script_message(body, j);
    return;
  }
  std::string type;
  if (auto path = vesk_ui::find_control_path(form, e.object); path && !path->empty())
    type = vesk_ui::control_at_path(form, *path).type_name;
  const bool serial = type == "SerialPort";
  Json set = Json::object();
  std::string event;
  std::visit(
      [&](auto& k) {
        using K = std::decay_t<decltype(k)>;
        // JSON strings must be UTF-8, so raw bytes travel as base64 under "$bytes".
        auto bytes = [](const std::string& data) {
          return Json{{"$bytes", vesk_pal::base64_encode(
                                     std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()))}};
        };
        if constexpr (std::is_same_v<K, device::Connected>) {
          set["connected"] = true;
          set["state"] = "connected";
          event = "on_connect";
        } else if constexpr (std::is_same_v<K, device::Disconnected>) {
          set["connected"] = false;
          set["state"] = "disconnected";
          if (serial) set["last_chunks"] = Json::array();
          event = "on_disconnect";
        } else if constexpr (std::is_same_v<K, device::Received>) {
          if (serial) {
            // The read token as a whole unsigned decimal number; 0 when it is not one.
            uint64_t token = 0;
            // Examples: "42" gives 42; "42x" stops before the end and gives 0; empty text, "-1"
            // and a number too large for 64 bits also give 0.
            const char* end = k.sender.data() + k.sender.size();
            if (auto [at, ec] = std::from_chars(k.sender.data(), end, token); ec != std::errc() || at != end) token = 0;
            set["_serial_token"] = token;
            // Stays an empty array if the component is gone or receive_chunks fails, so
            // last_chunks does not keep the chunks of an earlier event.
            Json chunks = Json::array();
            if (found->second.component)
              if (auto r = found->second.component->call_method("receive_chunks", {})) chunks = std::move(*r);
            set["last_chunks"] = std::move(chunks);
          }
          // last_data is readable text in which invalid UTF-8 is replaced; last_bytes holds the
          // exact data.
          set["last_data"] = vesk_pal::utf8_lossy(k.data);
          set["last_bytes"] = bytes(k.data);
          // Without a sender the control keeps the last_sender it had.
          if (!k.sender.empty()) set["last_sender"] = k.sender;
          event = "on_receive";
        } else if constexpr (std::is_same_v<K, device::Message>) {
          set["last_topic"] = k.topic;
          set["last_payload"] = vesk_pal::utf8_lossy(k.payload);
          set["last_bytes"] = bytes(k.payload);
          event = "on_message";
        } else if constexpr (std::is_same_v<K, device::Changed>) {
          set["last_changed"] = k.text;
          event = "on_change";
        } else if constexpr (std::is_same_v<K, device::Error>) {
          set["last_error"] = k.text;
          set["state"] = "error";
          event = "on_error";
        }
      },
      e.kind);
  // Scripts receive only what the control's type defines, plus the two wire keys, which are sent
  // but not written into the control. If the control is not found, type is empty and only the wire
  // keys pass. The control is updated before the message goes out, so a handler reads the new
  // values.
  Json kept = Json::object();
  for (auto& [key, value] : set.items()) {
    const bool wire = key == "last_bytes" || key == "_serial_token";
    if (!wire && (type.empty() || !vesk_metadata::metadata_find_property(type, key))) continue;
    if (!wire) vesk_ui::form_set_object_prop(form, *body.catalogue, e.object, key, value);
    kept[key] = value;
  }
  Json j = body_ui_event(form.name, e.object, event);
  j["state"] = std::move(kept);
  body_send_script_message(body, j);
  body_request_form_redraw(body, e.form);
}

// Returns when to call again; an empty optional means there is nothing to do until a new event
// wakes the loop. Each pass is limited by event count and by time, so a fast device cannot hold up
// the window.
std::optional<BodyClock::time_point> body_pump_device_events(DesktopBody& body) {
  DeviceEventBuffer* buffer = body.proxy.device_events();
  if (!buffer) return std::nullopt;
  const auto start = BodyClock::now();
  if (const uint64_t dropped = buffer->dropped_report(start))
    vesk_platform::log_line("devices: " + std::to_string(dropped) +
                            " events dropped (they came faster than the window could take them)");
  for (size_t n = 0; n < kDeviceEventsPerPass && !body.exit_requested; ++n) {
    // Tested before take, so the event stays in the buffer while the scripts catch up, and the
    // next try comes 5 ms later.
    if (body.script_backlog && body.script_backlog() >= kScriptBacklogForDevices)
      return BodyClock::now() + std::chrono::milliseconds(5);
    std::optional<body_event::DeviceEvent> e = buffer->take();
    if (!e) return std::nullopt;
    body_device_event(body, std::move(*e));
    // Tested after the event is handled, so even one slow event per pass still moves the queue
    // forward.
    if (BodyClock::now() - start >= kDeviceTimePerPass) break;
  }
  // Back at once: only a take that finds the buffer empty lets the next event wake the loop.
  return BodyClock::now();
}

}  // namespace vesk_runtime
