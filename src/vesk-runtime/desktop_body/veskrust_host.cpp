// The runtime's side of a running VeskRust module: the host object each call reaches, the point
// store and debugger its calls share, and the dispatch of UI events to its handlers, on the main
// thread or, for a debug build, on a worker of their own.
#include <cmath>
#include <cstdio>
#include <thread>

#include "vesk-pal/text.h"
#include "vesk-platform/native.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/host_link.h"
#include "vesk-runtime/veskrust_host.h"
#include "vesk-rust/codegen.h"

namespace vesk_runtime {

using vesk_rust::VrHostValue;

namespace {

// seeded() and advance_sensor() must use the same object and point names, or the simulated reading
// stays still.
constexpr std::string_view kSensorObject = "sim_plc";
constexpr std::string_view kSensorPoint = "sensor_temp";
constexpr uint32_t kNotFound = VR_STATUS_NOT_FOUND;

Json host_message(std::string_view kind) {
  Json m = Json::object();
  m["kind"] = kind;
  return m;
}

void post_host_message(const BodyEventProxy& sink, Json message) {
  body_event_proxy_send(sink, body_event::FromHost{std::move(message)});  // a closed loop drops it
}

Json output_message(std::string_view stream, std::string text) {
  Json m = host_message("output");
  m["stream"] = stream;
  m["text"] = std::move(text);
  return m;
}

std::string two_decimals(double x) {
  char small[64];
  const int n = std::snprintf(small, sizeof small, "%.2f", x);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) return small;
  // A value such as 1e300 needs 304 characters and does not fit in the small buffer. The first
  // call has already returned that length, so the second prints into 305 bytes, and the resize
  // drops the terminating zero.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), "%.2f", x);
  big.resize(static_cast<size_t>(n));
  return big;
}

// A missing member and one that is not a string both give empty text, so callers can compare the
// result without checking the type first.
std::string text_member(const Json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// ---- points ----------------------------------------------------------------------------------

std::shared_ptr<VeskRustPointStore> VeskRustPointStore::seeded() {
  auto store = std::make_shared<VeskRustPointStore>();
  store->write(kSensorObject, kSensorPoint, VrHostValue::from_float(25.4));
  store->write(kSensorObject, "pump_cmd", VrHostValue::from_float(0.0));
  return store;
}

std::optional<VrHostValue> VeskRustPointStore::read(std::string_view object, std::string_view point) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(std::pair<std::string, std::string>(object, point));
  if (it == values_.end()) return std::nullopt;
  // The value is copied out under the lock, so a caller can go on using it while a handler on
  // another thread writes the same point.
  return it->second;
}

void VeskRustPointStore::write(std::string_view object, std::string_view point, VrHostValue value) {
  std::lock_guard lock(mutex_);
  // The new value may be of another kind. Writing an Int to the sensor point, for example, ends
  // its simulated movement, because advance_sensor() moves Float values alone.
  values_.insert_or_assign(std::pair<std::string, std::string>(object, point), std::move(value));
}

// Moves the reading one step along a sawtooth: 34.9 becomes 35.2, and the next call sets it to
// 24.5. The read and the change happen under one lock, so no write can fall between them.
void VeskRustPointStore::advance_sensor() {
  std::lock_guard lock(mutex_);
  auto it = values_.find(std::pair<std::string, std::string>(kSensorObject, kSensorPoint));
  if (it == values_.end() || it->second.kind != VrHostValue::Kind::Float) return;
  double& v = it->second.float_val;
  if (v < 35.0) v += 0.3;
  else if (v >= 35.0) v = 24.5;  // a NaN is neither and stays
}

// ---- debugger --------------------------------------------------------------------------------

void VeskRustDebugger::debug_line(std::string_view file, uint32_t line, std::string_view name,
                                  std::string_view variables) {
  const std::string key = vesk_rust::path_key_normalize(file);
  std::unique_lock lock(mutex_);
  if (mode_ == Mode::Off) return;
  auto it = breakpoints_.find(key);
  const bool hit = it != breakpoints_.end() && it->second.contains(line);
  // While another worker is stopped the mode is Paused: this one stops only at a breakpoint.
  if (!hit && mode_ != Mode::Stepping) return;
  // Built before the mode changes, because its last field tells whether the debugger was stepping
  // when it stopped. A breakpoint met during a step is also recorded as a step.
  VeskRustStop record{std::string(file), std::string(name), std::string(variables), line, mode_ == Mode::Stepping};
  mode_ = Mode::Paused;
  stop_ = record;
  wake_.notify_all();
  // The state lock is released before the callback, so the callback may call stop() or resume()
  // without deadlocking. The stop is already stored by then and can be read.
  lock.unlock();
  {
    std::lock_guard callback_lock(callback_mutex_);
    if (callback_) callback_(record);
  }
  lock.lock();
  // The predicate also covers a resume that arrived during the callback: the mode is no longer
  // Paused, so the wait returns at once. One mode serves all workers, so a single resume can
  // release several of them.
  wake_.wait(lock, [&] { return mode_ != Mode::Paused; });
}

void VeskRustDebugger::set_breakpoints(std::string_view path, const std::vector<uint32_t>& lines) {
  const std::string key = vesk_rust::path_key_normalize(path);
  std::lock_guard lock(mutex_);
  // The given lines replace the earlier set for that file and are not merged with it. An empty
  // list removes the file's entry.
  if (lines.empty()) breakpoints_.erase(key);
  else breakpoints_[key] = std::set<uint32_t>(lines.begin(), lines.end());
}

std::map<std::string, std::set<uint32_t>> VeskRustDebugger::breakpoints() const {
  std::lock_guard lock(mutex_);
  return breakpoints_;
}

void VeskRustDebugger::set_stop_callback(std::function<void(const VeskRustStop&)> callback) {
  // The callback has its own mutex, so replacing it waits for a running callback to finish, while
  // the mode and the breakpoints stay reachable.
  std::lock_guard lock(callback_mutex_);
  callback_ = std::move(callback);
}

std::optional<VeskRustStop> VeskRustDebugger::stop() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

VeskRustDebugger::Mode VeskRustDebugger::mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

void VeskRustDebugger::set_mode(Mode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
  wake_.notify_all();
}

// Forgets the stop and wakes the waiting workers. With step, the next line reported by any worker
// stops again; without it, a breakpoint is needed. A debugger that is Off stays Off.
void VeskRustDebugger::resume(bool step) {
  std::lock_guard lock(mutex_);
  stop_.reset();
  if (mode_ != Mode::Off) mode_ = step ? Mode::Stepping : Mode::Running;
  wake_.notify_all();
}

// Off satisfies the wait in debug_line(), so a stopped handler runs on, and its later lines return
// without stopping. The breakpoints are kept.
void VeskRustDebugger::shut_down() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::Off;
  stop_.reset();
  wake_.notify_all();
}

// ---- host object -----------------------------------------------------------------------------

Json veskrust_value_json(const VrHostValue& value) {
  using K = VrHostValue::Kind;
  switch (value.kind) {
    case K::Bool: return value.bool_val;
    case K::Int: return value.int_val;
    // JSON has no NaN or infinity, so such numbers become null, here and for single elements of an
    // array.
    case K::Float: return std::isfinite(value.float_val) ? Json(value.float_val) : Json(nullptr);
    case K::Str: return value.str_val;
    case K::F64Array: {
      Json a = Json::array();
      for (double d : value.array_val) a.push_back(std::isfinite(d) ? Json(d) : Json(nullptr));
      return a;
    }
    case K::Null: break;
  }
  return nullptr;
}

VeskRustHost::VeskRustHost(std::shared_ptr<VeskRustPointStore> points, std::shared_ptr<VeskRustDebugger> debugger,
                           std::optional<BodyEventProxy> sink)
    : points_(std::move(points)), debugger_(std::move(debugger)), sink_(std::move(sink)) {}

uint32_t VeskRustHost::set_property(std::string_view form, std::string_view object, std::string_view prop,
                                    const VrHostValue& value) {
  // With a sink, the change is posted to the main loop while the handler is still running. Without
  // one, it is kept in actions_ until the handler has returned. OK means that the change was
  // handed on, not that a control accepted it.
  if (sink_) {
    Json m = host_message("set");
    m["form"] = form;
    m["object"] = object;
    m["prop"] = prop;
    m["value"] = veskrust_value_json(value);
    post_host_message(*sink_, std::move(m));
    return VR_STATUS_OK;
  }
  VeskRustAction a;
  a.kind = VeskRustAction::Kind::SetProperty;
  a.form = form;
  a.object = object;
  a.prop = prop;
  a.value = veskrust_value_json(value);
  actions_.push_back(std::move(a));
  return VR_STATUS_OK;
}

uint32_t VeskRustHost::get_property(std::string_view, std::string_view, std::string_view, VrHostValue&) {
  return kNotFound;  // modules cannot read control properties
}

uint32_t VeskRustHost::read_point(std::string_view object, std::string_view point, VrHostValue& out) {
  auto value = points_->read(object, point);
  // On a missing point, out keeps what the caller had in it.
  if (!value) return kNotFound;
  out = std::move(*value);
  return VR_STATUS_OK;
}

uint32_t VeskRustHost::write_point(std::string_view object, std::string_view point, const VrHostValue& value,
                                   std::string_view) {
  points_->write(object, point, value);
  return VR_STATUS_OK;
}

vesk_pal::Result<VrHostValue, vesk_rust::ModuleCallError> VeskRustHost::call_export(
    std::string_view module, std::string_view func, const std::vector<VrHostValue>& args) {
  using K = VrHostValue::Kind;
  // The one built-in export. ("A", 85) gives "[A] 高温降载: 85.00", while exactly 80 still takes the
  // normal text. A first argument that is not a string becomes "auto", and a second that is not a
  // number becomes 0. Another name or argument count ends in E_EXPORT_NOT_FOUND.
  if (module == "recipe" && func == "apply_recipe" && args.size() == 2) {
    const std::string name = args[0].kind == K::Str ? args[0].str_val : "auto";
    const double x = args[1].kind == K::Float ? args[1].float_val
                     : args[1].kind == K::Int ? static_cast<double>(args[1].int_val)
                                              : 0.0;
    return VrHostValue::from_str("[" + name + "] " + (x > 80.0 ? "高温降载: " : "正常配方: ") + two_decimals(x));
  }
  const std::string target = std::string(module) + "::" + std::string(func);
  vesk_rust::ModuleCallError error;
  error.code = "E_EXPORT_NOT_FOUND";
  error.message = "未注册的跨语言导出: " + target;
  error.chain = {target};
  return vesk_pal::fail(std::move(error));
}

uint32_t VeskRustHost::print(uint32_t, std::string_view text) {
  if (sink_) {
    post_host_message(*sink_, output_message("stdout", "[VeskRust] " + std::string(text) + "\n"));
    return VR_STATUS_OK;
  }
  // Recorded without the prefix and the line end, which apply_actions() adds, so both routes print
  // the same text.
  VeskRustAction a;
  a.kind = VeskRustAction::Kind::Print;
  a.text = text;
  actions_.push_back(std::move(a));
  return VR_STATUS_OK;
}

uint32_t VeskRustHost::message_box(std::string_view title, std::string_view text) {
  if (sink_) {
    vesk_platform::message_box_warning(title, text);  // on this worker; the main thread goes on
    return VR_STATUS_OK;
  }
  // Without a sink, the box is shown after the handler has returned, in order with its other
  // actions, so the handler does not wait for the user.
  VeskRustAction a;
  a.kind = VeskRustAction::Kind::MessageBox;
  a.title = title;
  a.text = text;
  actions_.push_back(std::move(a));
  return VR_STATUS_OK;
}

void VeskRustHost::debug_line(std::string_view file, uint32_t line, std::string_view function,
                              std::string_view locals) {
  debugger_->debug_line(file, line, function, locals);
}

// ---- dispatch --------------------------------------------------------------------------------

std::string handler_event_key(std::string_view event) {
  // Trimming and lowering come first, so " On_Click " and "click" both give "click". One prefix is
  // removed at most.
  std::string key = vesk_pal::ascii_lower(vesk_pal::trim_unicode(event));
  if (key.starts_with("on_")) key.erase(0, 3);
  else if (key.starts_with("on ")) key.erase(0, 3);
  return key;
}

namespace {

std::string missing_binding_line(const VeskRustMissingBinding& m) {
  // Another engine number adds no suffix, so the line then names the binding alone.
  std::string engine;
  if (m.engine == 0) engine = " (VoraRa)";
  else if (m.engine == 1) engine = " (VeskRust)";
  return "显式事件绑定缺失: " + m.form + "." + m.object + " -> " + m.handler + engine + " (fm 第 " +
         std::to_string(m.line) + " 行)\n";
}

void apply_actions(DesktopBody& body, std::vector<VeskRustAction> actions) {
  // Actions run in the order in which the handler made them, so two sets of one property leave the
  // later value.
  for (VeskRustAction& a : actions) {
    switch (a.kind) {
      case VeskRustAction::Kind::SetProperty:
        // A form no open record carries drops the action without a word.
        if (auto form = find_form_by_name(body, a.form))
          body_apply_set(body, *form, a.object, a.prop, std::move(a.value), "VeskRust ");
        break;
      case VeskRustAction::Kind::MessageBox:
        vesk_platform::message_box_warning(a.title, a.text);
        break;
      case VeskRustAction::Kind::Print:
        body_emit_output(body, "stdout", "[VeskRust] " + a.text + "\n");
        break;
    }
  }
}

std::string failure_text(const vesk_rust::ModuleCallError& error) {
  return "VeskRust 事件执行失败: " + error.text() + "\n";
}

void dispatch_on_worker(const VeskRustRuntime& rt, std::string form, std::string object, std::string key,
                        std::string handler) {
  // The thread is detached and can outlive this call and the body's runtime, so it captures copies
  // and no reference to rt or the body. Results go back through the sink, since the body belongs
  // to the main thread.
  std::thread([form = std::move(form), object = std::move(object), key = std::move(key),
               handler = std::move(handler), points = rt.points, debugger = rt.debugger, module = rt.module,
               sink = *rt.sink]() {
    VeskRustHost host(points, debugger, sink);
    auto called = vesk_rust::call_module_handler(module->descriptor.dispatch_event, host, form, object, key, handler);
    if (!called) post_host_message(sink, output_message("stderr", failure_text(called.error())));
  }).detach();
}

}  // namespace

// False leaves the event to the caller; true means it was dealt with here, even if that was just
// an error line. So a missing binding or an unloaded module is reported and goes no further, while
// a binding without a Rust handler is passed on.
bool veskrust_dispatch_event(DesktopBody& body, const Json& message) {
  if (!body.veskrust || !body.veskrust->enabled) return false;
  if (text_member(message, "kind") != "event" || text_member(message, "type") != "ui") return false;
  // The body may be released by what a handler's actions do; the runtime stays with this call.
  const std::shared_ptr<VeskRustRuntime> rt = body.veskrust;
  const std::string form = text_member(message, "form"), object = text_member(message, "object");
  const std::string key = handler_event_key(text_member(message, "event"));
  auto it = rt->handlers.find(std::tie(form, object, key));
  if (it == rt->handlers.end()) return false;
  const VeskRustBinding& binding = it->second;
  if (binding.missing_binding) {
    body_emit_output(body, "stderr", missing_binding_line(*binding.missing_binding));
    return true;
  }
  if (!binding.rust_handler || !binding.rust_dispatch) return false;
  const std::string& handler = *binding.rust_handler;
  if (!rt->module) {
    body_emit_output(body, "stderr", "VeskRust 模块未加载，无法执行事件处理器 " + form + "::" + handler + "\n");
    return true;
  }
  // One step per event that reaches a handler, taken before the call: with the seeded 25.4, the
  // first handler reads about 25.7.
  rt->points->advance_sensor();
  // A breakpoint blocks the thread that runs the handler. On the main thread, that would also
  // block the "continue" request meant to release it, hence the worker.
  if (rt->debugging && rt->sink) {
    dispatch_on_worker(*rt, form, object, key, handler);
    return true;
  }
  VeskRustHost host(rt->points, rt->debugger);
  auto called = vesk_rust::call_module_handler(rt->module->descriptor.dispatch_event, host, form, object, key, handler);
  // On failure, the recorded actions are dropped with the host, so a handler that fails halfway
  // changes no control. Its point writes remain, because they go straight to the store.
  if (!called) {
    body_emit_output(body, "stderr", failure_text(called.error()));
    return true;
  }
  apply_actions(body, host.take_actions());
  return true;
}

// ---- debug requests --------------------------------------------------------------------------

namespace {

Json debug_reply(uint64_t seq) {
  Json r = host_message("debug_reply");
  r["seq"] = seq;
  r["ok"] = true;
  return r;
}

// The Rust source a "setBreakpoints" names, or none when it is not one.
std::optional<std::string> rust_breakpoint_path(const Json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  auto it = arguments.find("path");
  if (it == arguments.end()) it = arguments.find("file");
  if (it == arguments.end() || !it->is_string()) return std::nullopt;
  std::string path = it->get<std::string>();
  // The case of the extension does not matter. Another kind of file gives none, and
  // veskrust_debug_request() then does not take the breakpoints as its own.
  if (!vesk_pal::ascii_lower(path).ends_with(".rs")) return std::nullopt;
  return path;
}

Json stop_variables(const std::string& text) {
  Json out = Json::array();
  // Parsing without exceptions turns malformed text into a discarded value, which is not an
  // object, so the list comes back empty.
  Json vars = Json::parse(text, nullptr, false);
  if (!vars.is_object()) return out;
  for (auto it = vars.begin(); it != vars.end(); ++it) {
    Json entry = Json::object();
    entry["name"] = it.key();
    // Strings are shown without quotes and other values as compact JSON: {"t":25.5,"s":"a"} gives
    // "25.5" and "a". The replace handler keeps dump from throwing on invalid UTF-8.
    entry["value"] = it->is_string() ? it->get<std::string>() : it->dump(-1, ' ', false, Json::error_handler_t::replace);
    entry["type"] = "rust";
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

// Returns true for a request answered here. Rust breakpoints can be set at any time, but the
// stepping commands and "variables" are taken only while a stop is recorded; otherwise the caller
// keeps the request.
bool veskrust_debug_request(DesktopBody& body, const Json& message) {
  if (!body.veskrust || !body.veskrust->enabled) return false;
  VeskRustDebugger& debugger = *body.veskrust->debugger;
  const std::string command = text_member(message, "command");
  uint64_t seq = 0;
  if (auto it = message.find("seq"); it != message.end() && it->is_number_unsigned()) seq = it->get<uint64_t>();
  const Json arguments = message.contains("arguments") ? message["arguments"] : Json();
  auto post = [&](Json m) { body_event_proxy_send(body.proxy, body_event::FromHost{std::move(m)}); };

  if (command == "setBreakpoints") {
    if (auto path = rust_breakpoint_path(arguments)) {
      // A missing or malformed list leaves this empty, which clears the file's breakpoints.
      // Negative entries and those above 32 bits are skipped.
      std::vector<uint32_t> lines;
      if (auto it = arguments.find("lines"); it != arguments.end() && it->is_array())
        for (const Json& l : *it)
          if (l.is_number_unsigned() && l.get<uint64_t>() <= 0xFFFFFFFFull) lines.push_back(l.get<uint32_t>());
      debugger.set_breakpoints(*path, lines);
      std::string normalised = vesk_rust::path_backslash_to_slash(*path);
      // The breakpoints are also stored under the path below the forms folder:
      // "C:\Proj\Forms\main.rs" is entered as "main.rs" too, so a module that reports the short
      // name still matches. ASCII lowering keeps the length, so the offset found fits the original
      // text.
      if (size_t at = vesk_pal::ascii_lower(normalised).find("forms/"); at != std::string::npos)
        debugger.set_breakpoints(normalised.substr(at + 6), lines);
      post(debug_reply(seq));
      return true;
    }
  }
  const std::optional<VeskRustStop> stop = debugger.stop();
  if (!stop) return false;
  if (command == "continue" || command == "next" || command == "stepIn" || command == "stepOut") {
    // The three step commands act alike: each runs to the next reported line, with no difference
    // for entering or leaving a function.
    debugger.resume(command != "continue");
    Json continued = host_message("debug_event");
    continued["event"] = "continued";
    post(std::move(continued));
    post(debug_reply(seq));
    return true;
  }
  if (command == "variables") {
    Json reply = debug_reply(seq);
    // Uses the copy of the stop taken above, so a resume from elsewhere cannot pull the text away
    // while the reply is built.
    reply["variables"] = stop_variables(stop->variables);
    post(std::move(reply));
    return true;
  }
  return false;
}

}  // namespace vesk_runtime
