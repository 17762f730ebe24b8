// The host messages applied on the main thread, the host calls on forms and properties, the road
// of messages to the scripts before and after "ready", and the closing of forms.
#include "vesk-runtime/host_link.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "host_peripherals.h"
#include "platform-window/event_loop.h"
#include "vesk-comm/comm.h"
#include "vesk-core/equipment/write_gate.h"
#include "platform-window/window.h"
#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk-project/project.h"
#include "vesk-runtime/ai_tools.h"
#include "vesk-runtime/body_dialogs.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/body_timers.h"
#include "vesk-runtime/form_services.h"
#include "vesk-runtime/form_window.h"
#include "vesk-runtime/object_model.h"
#include "vesk-runtime/script_host.h"
#include "vesk-ui/form.h"
#include "vesk-ui/input.h"
#include "vesk-ui/props.h"
#include "vesk-ui/regions.h"

namespace vesk_runtime {

namespace {

// The number of messages held for a script host that is not ready yet. The log line in
// host_link_send spells the number out, so the two change together.
constexpr size_t kPendingLimit = 1000;

// Gives the empty string for a message that is not an object as well as for a missing or non-text
// field. The dispatcher relies on this: such a message has an empty kind and matches no branch.
std::string text_field(const Json& message, const char* key) {
  if (!message.is_object()) return {};
  auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<uint64_t> unsigned_field(const Json& message, const char* key) {
  if (!message.is_object()) return std::nullopt;
  auto it = message.find(key);
  if (it == message.end() || !it->is_number_integer()) return std::nullopt;
  // The parser keeps signed and unsigned integers apart, so both are accepted. Negative numbers
  // are refused because the cast would wrap them: -1 would turn into 18446744073709551615.
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  const int64_t v = it->get<int64_t>();
  if (v < 0) return std::nullopt;
  return static_cast<uint64_t>(v);
}

Json field_or_null(const Json& message, const char* key) {
  if (!message.is_object()) return nullptr;
  auto it = message.find(key);
  return it != message.end() ? *it : Json(nullptr);
}

// Null for an index past the end and for a slot without a state. The functions below that take a
// form index begin with this test and do nothing for such a form.
vesk_ui::FormState* state_of(DesktopBody& body, size_t form) {
  return form < body.forms.size() ? body.forms[form].state.get() : nullptr;
}

// Forms without a state are passed over for the banner, while the redraw is asked for by index for
// each slot.
void set_paused(DesktopBody& body, bool paused) {
  body.paused = paused;
  for (size_t i = 0; i < body.forms.size(); ++i) {
    if (body.forms[i].state) body.forms[i].state->paused_banner = paused;
    body_request_form_redraw(body, i);
  }
}

void on_ready(DesktopBody& body, const Json& message) {
  // Set before anything is sent: from here on host_link_send passes messages straight to the host
  // instead of holding them.
  body.host_ready = true;
  if (!body.run) return;
  BodyRun& run = *body.run;
  // A time point of zero means that no start was noted, and then there is no duration to log.
  if (run.launch_start != std::chrono::steady_clock::time_point{}) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                          run.launch_start).count();
    vesk_platform::log_line("runtime host ready (" + std::to_string(ms) + " ms since host start)");
  }
  // The project event goes ahead of the held messages, so the scripts get the project before the
  // events that were waiting. The held ones follow in the order in which they came.
  if (run.project) body_send_script_message(body, build_project_event(body, *run.project));
  std::vector<Json> held = std::exchange(run.pending_to_host, {});
  for (const Json& m : held) body_send_script_message(body, m);
  Json status = Json::object();
  status["kind"] = "status";
  status["state"] = "running";
  status["python"] = field_or_null(message, "version");
  status["engine"] = field_or_null(message, "implementation");
  status["executable"] = field_or_null(message, "executable");
  status["init_us"] = field_or_null(message, "init_us");
  body_send_to_studio(body, status);
}

}  // namespace

// Sets one property and carries out what follows from it. There is no reply to send, so a refused
// value is reported as script error output, after the given prefix and the object and property
// names, and none of the later steps run.
void body_apply_set(DesktopBody& body, size_t form, const std::string& object, const std::string& prop, Json value,
                    std::string_view error_prefix) {
  vesk_ui::FormState* state = state_of(body, form);
  if (!state) return;
  vesk_ui::PropMap props;
  props.emplace(prop, std::move(value));
  if (auto applied = vesk_ui::control_apply_props(*state, *body.catalogue, object, props); !applied) {
    body_emit_output(body, "stderr", std::string(error_prefix) + object + "." + prop + ": " + applied.error() + "\n");
    return;
  }
  // A form shown inside a host's Panel runs its Timers like a form in its own window, so a
  // change reaches them too; a form shown nowhere only keeps the property.
  if ((prop == "enabled" || prop == "interval") && (body.forms[form].window_slot || body.shown_embedded.count(form)))
    body_restart_timer(body, form, object);
  // A Query runs again (or empties its grids) when what it asks for changes; moving or
  // restyling it leaves its rows alone.
  if (prop == "active" || prop == "sql" || prop == "database") {
    if (auto path = vesk_ui::find_control_path(*state, object);
        path && !path->empty() && vesk_ui::control_at_path(*state, *path).type_name == "Query")
      body_run_query_control(body, form, object);
  }
  // These three steps need the value already in the state: the window step reads the form's
  // properties again instead of taking the value, and applying the property may have queued events
  // that the flush sends on.
  body_apply_window_prop(body, form, object, prop);
  body_flush_form_events(body, form);
  body_request_form_redraw(body, form);
}

// Both reply builders repeat the caller's id, which is how the caller matches a reply to its
// request. The "ok" field tells whether to read "value" or "error".
Json host_reply_ok(const Json& id, Json value) {
  Json r = Json::object();
  r["kind"] = "reply";
  r["id"] = id;
  r["ok"] = true;
  r["value"] = std::move(value);
  return r;
}

Json host_reply_error(const Json& id, std::string text) {
  Json r = Json::object();
  r["kind"] = "reply";
  r["id"] = id;
  r["ok"] = false;
  r["error"] = std::move(text);
  return r;
}

std::string audit_user_name() {
  // A name that is not UTF-8 text could not stand in a JSON record; it counts as no name.
  const char* user = std::getenv("USERNAME");
  return user && *user && vesk_pal::is_valid_utf8(user) ? user : "operator";
}

// Decides under whose name a request acts. A plain script call acts for the user of the machine. A
// call made inside an AI tool counts as a suggestion, or as confirmed under the user kept in its
// context when that user has agreed to it. A tool call that is no longer listed, or has reached
// its deadline, gets an error instead of an identity.
vesk_pal::Result<RequestIdentity> ai_call_origin(const DesktopBody& body, const Json& request) {
  const auto call = unsigned_field(request, "ai_call");
  if (!call) return RequestIdentity{RequestOrigin::Script, {}, audit_user_name()};
  auto it = body.ai_calls.find(*call);
  if (it == body.ai_calls.end() || BodyClock::now() >= it->second.deadline)
    return vesk_pal::fail(std::string("AI 工具的调用已经结束或超时"));
  const AiCallContext& ctx = it->second;
  if (ctx.user_confirmed) return RequestIdentity{RequestOrigin::AiConfirmed, ctx.session, ctx.user};
  return RequestIdentity{RequestOrigin::AiSuggestion, ctx.session, audit_user_name()};
}

// Does not look at the deadline, unlike ai_call_origin, so a write refused because its call ran
// out of time can still be logged under its session while the call is listed.
std::string ai_call_session(const DesktopBody& body, const Json& request) {
  const auto call = unsigned_field(request, "ai_call");
  if (!call) return {};
  auto it = body.ai_calls.find(*call);
  return it == body.ai_calls.end() ? std::string() : it->second.session;
}

// Leaves a record of a write that was turned down, in the equipment log and in the studio. The
// request's own "reason" is not used: the record names the AI tool as its source, and the `reason`
// argument says why the write was refused.
void audit_refused_ai_write(DesktopBody& body, const Json& request, std::string_view object,
                            std::string_view point, Json value, std::string_view reason) {
  if (!body.objects) return;  // no equipment model, no audit log
  vesk_core::PointWriteRequest q;
  q.origin = {static_cast<uint32_t>(RequestOrigin::AiSuggestion), ai_call_session(body, request)};
  q.user = audit_user_name();
  q.object = std::string(object);
  q.point = std::string(point);
  q.reason = "AI 工具";
  q.value = std::move(value);
  vesk_store::EquipmentAuditRecord record;
  {
    // The lock covers only the work on the model. The record is turned into JSON and sent after it
    // is released, so other users of the model do not wait for that.
    std::lock_guard lock(body.objects->mutex);
    record = vesk_core::equipment_log_rejected_write(body.objects->model, q, reason);
  }
  Json message = Json::object();
  message["kind"] = "audit";
  message["record"] = Json::parse(vesk_store::audit_record_json(record));
  body_send_to_studio(body, message);
}

void handle_ai_tool_result(DesktopBody& body, const Json& message) {
  const auto call = unsigned_field(message, "call");
  if (!call) return;
  // The running call is cleared only if it is this one; a late result for an older call must not
  // free the place of the call that is running now.
  if (body.current_tool_call == *call) body.current_tool_call.reset();
  const std::string result = text_field(message, "value");
  auto it = body.ai_calls.find(*call);
  if (it == body.ai_calls.end()) {
    Json late = Json::object();
    late["kind"] = "output";
    late["stream"] = "stderr";
    late["text"] = "AI 工具的结果来晚了（调用 " + std::to_string(*call) + "，已经超时），丢弃\n";
    body_send_to_studio(body, late);
  } else {
    // The context is taken out of the map before its completion runs, because a completion may add
    // or end other calls and so change the map.
    AiCallContext ctx = std::move(it->second);
    body.ai_calls.erase(it);
    if (ctx.completion) ctx.completion(body, result);
  }
  // Reached for a late result too, so the queue moves on either way. A message without a usable
  // call number has already returned and starts nothing.
  start_next_ai_tool_call(body);
}

// Before "ready" the messages of a run are held in order, up to the limit, and on_ready sends them
// on. Later ones are dropped, with a single log line for the whole run. Without a run there is
// nowhere to hold them, so they go straight to host_send.
void host_link_send(DesktopBody& body, const Json& message) {
  if (!body.host_ready && body.run) {
    BodyRun& run = *body.run;
    if (run.pending_to_host.size() < kPendingLimit) {
      run.pending_to_host.push_back(message);
    } else if (!run.pending_drop_logged) {
      run.pending_drop_logged = true;
      vesk_platform::log_line("host not ready: messages beyond the first 1000 are dropped");
    }
    return;
  }
  host_send(body, message);
}

// Compares the form's present name, not its declared one, and the first match wins if two forms
// share it.
std::optional<size_t> find_form_by_name(const DesktopBody& body, std::string_view name) {
  for (size_t i = 0; i < body.forms.size(); ++i)
    if (body.forms[i].state && body.forms[i].state->name == name) return i;
  return std::nullopt;
}

// Copies a property of the form onto its real window. It does nothing when the object is a control
// or when the form has no window of its own, as with one shown in a Panel. Values come from the
// state, so the property must have been applied there first.
void body_apply_window_prop(DesktopBody& body, size_t form, std::string_view object, std::string_view prop) {
  vesk_ui::FormState* state = state_of(body, form);
  if (!state || object != state->name) return;
  OpenForm& record = body.forms[form];
  if (!record.window_slot || !record.window_slot->surface || !record.window_slot->surface->window) return;
  platform_window::Window& window = *record.window_slot->surface->window;
  const vesk_ui::ControlNode& root = state->root;
  const std::string border = vesk_ui::prop_text_or_default(root, *body.catalogue, "border_style");
  // Scripts may spell a property in another way the catalogue knows; the tests below compare the
  // canonical name. A name it does not know stays as given and ends at the return.
  const std::string name = body.catalogue->canonical_property_name("Form", prop).value_or(std::string(prop));
  if (name == "window_state") {
    const std::string ws = vesk_ui::prop_text_or_default(root, *body.catalogue, "window_state");
    // Both setters are called each time, so going from maximized to minimized also takes back the
    // first state, and any other value clears both.
    window.set_maximized(ws == "maximized");
    window.set_minimized(ws == "minimized");
  } else if (name == "topmost") {
    window.set_level(vesk_ui::prop_bool(root, *body.catalogue, "topmost") ? platform_window::WindowLevel::AlwaysOnTop
                                                                          : platform_window::WindowLevel::Normal);
  } else if (name == "border_style" || name == "resizable") {
    window.set_decorations(border != "none");
    // A dialog's window stays fixed in size whatever its "resizable" property says.
    window.set_resizable(!record.dialog && vesk_ui::prop_bool(root, *body.catalogue, "resizable"));
  } else if (name == "title") {
    // "opacity" has no branch of its own: it is let through the last test because the lines after
    // the chain apply it. Those lines also run for each property handled above, so the taskbar
    // entry and the opacity are set again with every such change.
    window.set_title(vesk_ui::form_window_title(*state));
  } else if (name != "opacity") {
    return;
  }
  window.set_skip_taskbar(border == "tool_window");
  const float opacity = std::clamp(vesk_ui::prop_number(root, *body.catalogue, "opacity"), 0.0f, 1.0f);
  // The clamp keeps the product within the 0 to 255 that fits in a byte; 0.5 gives 127.5, which
  // rounds to 128.
  window.set_layered_alpha(static_cast<uint8_t>(std::lround(opacity * 255.0f)));
}

void body_flush_form_events(DesktopBody& body, size_t form) {
  vesk_ui::FormState* state = state_of(body, form);
  if (!state) return;
  const std::string name = state->name;
  // The list is emptied before the first send, so no event goes out twice, and one queued during
  // the sending waits for the next flush.
  auto events = std::exchange(state->pending_events, {});
  for (const auto& [object, event] : events) body_send_script_message(body, body_ui_event(name, object, event));
}

// Finds the forms shown in this host's Panels and also unbinds them, from both maps. The caller
// must then close each one returned, because nothing links them to the host any more.
std::vector<size_t> collect_embedded_forms(DesktopBody& body, size_t host) {
  std::vector<size_t> out;
  for (auto it = body.embedded_host_of.begin(); it != body.embedded_host_of.end();) {
    if (it->second == host) {
      out.push_back(it->first);
      body.embedded_forms.erase(it->first);
      it = body.embedded_host_of.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

void release_form_resources(DesktopBody& body, size_t form) {
  // A closed form's ports and links let go of their devices now, not at the end of the run;
  // showing the form again starts them afresh.
  for (auto it = body.devices.lower_bound(ControlKey{form, std::string()});
       it != body.devices.end() && it->first.first == form;) {
    // The component is moved out so that it outlives its map entry. Its lane is found by its
    // address, so the lane is removed while the component still exists, and the shutdown comes
    // last.
    std::shared_ptr<vesk_comm::CommComponent> component = std::move(it->second.component);
    it = body.devices.erase(it);
    if (!component) continue;
    body.device_lanes.erase(component.get());
    component->shutdown();
  }
  // A completion may start or end other calls, so the calls of the form are picked first.
  std::vector<uint64_t> calls;
  for (const auto& [id, call] : body.ai_calls)
    if (call.form == form) calls.push_back(id);
  for (uint64_t id : calls) {
    // Each id is looked up again because the completion of an earlier call may have ended this one
    // already. The completion gets a text saying the tool is gone, so whoever waits for the result
    // is not left waiting.
    auto it = body.ai_calls.find(id);
    if (it == body.ai_calls.end()) continue;
    AiCallContext call = std::move(it->second);
    body.ai_calls.erase(it);
    if (body.current_tool_call == id) body.current_tool_call.reset();
    if (call.completion) call.completion(body, "工具 " + call.tool + " 已经不存在（窗体关了）");
  }
  // The form's waiting calls are dropped before the next one is started; in the other order the
  // queue could start a tool of the form that is closing.
  ai_tool_queue_drop_form(body, form);
  start_next_ai_tool_call(body);
  body_stop_form_timers(body, form);
  body_stop_trend_samplers(body, form);
  // Web views go before the window they sit in.
  if (form < body.forms.size()) body.forms[form].browsers.clear();
}

namespace {

// An embedded form that goes with its host or by itself: on_close, out of its panel's size and
// out of the shown set, so showing it again starts it again.
void close_embedded_form(DesktopBody& body, size_t form, bool cancel_pointer) {
  vesk_ui::FormState* s = state_of(body, form);
  if (!s) return;
  body_send_script_message(body, body_ui_event(s->name, s->name, "on_close"));
  // Only a host closing with its own window asks for this. A pointer still held down in the panel
  // is let go, and the events that come of it are delivered while the form still counts as shown.
  if (cancel_pointer) body_deliver_form_events(body, form, vesk_ui::form_cancel_pointer_capture(*s));
  s->size_override.reset();
  s->embedded = false;
  body.shown_embedded.erase(form);
}

}  // namespace

// Takes one of three ways. A form without a window may sit in a Panel and may hold forms in Panels
// of its own; both are undone. The main form ends the program. Any other form with a window closes
// its guests, tells the scripts, ends its modal if it has one and closes the window.
void body_close_form(DesktopBody& body, platform_window::EventLoop* loop, size_t form, const Json& result) {
  vesk_ui::FormState* state = state_of(body, form);
  if (!state) return;
  OpenForm& record = body.forms[form];
  if (!record.window_slot) {
    if (auto it = body.embedded_host_of.find(form); it != body.embedded_host_of.end()) {
      // The host's index is copied first because erasing the entry makes the iterator invalid, and
      // the host is needed afterwards to clear its focus and hover and to redraw the Panel that is
      // now empty.
      const size_t host = it->second;
      body.embedded_host_of.erase(it);
      body.embedded_forms.erase(form);
      close_embedded_form(body, form, false);
      body.focus_embedded.erase(host);
      body.hover_embedded.erase(host);
      release_form_resources(body, form);
      body_request_form_redraw(body, host);
    }
    for (size_t c : collect_embedded_forms(body, form)) {
      close_embedded_form(body, c, false);
      release_form_resources(body, c);
    }
    return;
  }
  if (body.main_form == form) {
    for (size_t c : collect_embedded_forms(body, form)) close_embedded_form(body, c, false);
    // Closing the main form quits the program, so its window and resources are not taken down here
    // one by one.
    body_request_quit(body, loop);
    return;
  }
  for (size_t c : collect_embedded_forms(body, form)) {
    close_embedded_form(body, c, true);
    release_form_resources(body, c);
  }
  // The focus and hover entries are keyed by the host, so they are dropped once its guests are
  // gone.
  body.focus_embedded.erase(form);
  body.hover_embedded.erase(form);
  // The scripts are sent on_close while the form still has its window and its place on the modal
  // stack.
  body_send_script_message(body, body_ui_event(state->name, state->name, "on_close"));
  const bool modal = std::any_of(body.modal_stack.begin(), body.modal_stack.end(),
                                 [&](const ModalEntry& m) { return m.form == form; });
  // The result is handed over before the window is closed. A form that was shown without a modal
  // has nobody waiting for a result, so it is dropped.
  if (modal) body_end_modal(body, form, result);
  body_close_form_window(body, form);
  release_form_resources(body, form);
}

// Sorts the messages from the script host by their "kind" and applies each one at once. An unknown
// or missing kind is ignored without a reply.
void HostMessageDispatcher::operator()(DesktopBody& body, platform_window::EventLoop* loop,
                                       const Json& message) const {
  const std::string kind = text_field(message, "kind");
  if (kind == "timer_ack") {
    body_timer_ack(body, message);
  } else if (kind == "ready") {
    on_ready(body, message);
  } else if (kind == "ai_tool_result") {
    handle_ai_tool_result(body, message);
  } else if (kind == "call") {
    Json reply = handle_call_request(body, loop, message);
    // A null reply means that the operation has started a job, or that its answer comes by another
    // way, so nothing is sent now.
    if (!reply.is_null()) body_send_script_message(body, reply);
  } else if (kind == "set") {
    // A "set" message gets no reply, unlike the "set" operation of a call. One that names an
    // unknown form is dropped without a word.
    if (auto form = find_form_by_name(body, text_field(message, "form")))
      body_apply_set(body, *form, text_field(message, "object"), text_field(message, "prop"),
                     field_or_null(message, "value"));
  } else if (kind == "video") {
    host_video_frame(body, message);
  } else if (kind == "video_overlay") {
    host_video_overlay(body, message);
  } else if (kind == "output") {
    const std::string stream = text_field(message, "stream"), text = text_field(message, "text");
    body_emit_output(body, stream, text);
    const auto error = message.find("error");
    // Ordinary text on stderr is only passed on as output. The error dialog needs the message to
    // be marked with a true boolean as well.
    if (stream == "stderr" && error != message.end() && error->is_boolean() && error->get<bool>())
      body_show_script_error(body, text);
  } else if (kind == "comp_runtime_error") {
    const std::string host = text_field(message, "host_form"), control = text_field(message, "control"),
                      error = text_field(message, "error");
    body_emit_output(body, "stderr", "[控件运行异常] " + host + "." + control + ": " + error + "\n");
    if (auto form = find_form_by_name(body, host)) {
      // The fault is kept with the run and also with the form's state, and the redraw follows
      // because that state has changed.
      if (body.run) body.run->faults[host][control] = error;
      body.forms[*form].state->custom_control_errors[control] = error;
      body_request_form_redraw(body, *form);
    }
  } else if (kind == "raw") {
    body_emit_output(body, "stderr", text_field(message, "text") + "\n");
  } else if (kind == "debug_event") {
    const std::string event = text_field(message, "event");
    if (event == "stopped") set_paused(body, true);
    else if (event == "continued") set_paused(body, false);
    // The status goes ahead of the event itself, and is sent for events other than "stopped" and
    // "continued" too; those leave the pause as it was and repeat the present state.
    Json status = Json::object();
    status["kind"] = "status";
    status["state"] = body.paused ? "paused" : "running";
    body_send_to_studio(body, status);
    body_send_to_studio(body, message);
  } else if (kind == "debug_reply") {
    body_send_to_studio(body, message);
  } else if (kind == "wake") {
    Json wake = Json::object();
    wake["kind"] = "event";
    wake["type"] = "wake";
    body_send_script_message(body, wake);
  } else if (kind == "exit") {
    // The end of the scripts is noted before the quit is asked for, so the quit finds it already
    // recorded.
    body_note_scripts_ended(body);
    body_request_quit(body, loop);
  }
}

}  // namespace vesk_runtime
