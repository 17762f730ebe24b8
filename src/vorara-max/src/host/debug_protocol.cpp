// Debugger requests of the runtime: breakpoints, pause, the resuming commands, stack, scopes,
// expansion, evaluation and setVariable, each answered by one "debug_reply".
#include "vorara-max/host/debug_protocol.h"

#include "vorara-max/host/form_modules.h"
#include "vorara-max/host/project_message.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/debug_hook.h"
#include "vorara-max/ops/error_text.h"

namespace vorara_max {

namespace {

// The returned pointer refers into `object` and is valid only as long as that is. A value that is
// no object is treated like one without the key.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A missing or non-string argument reads as empty text, so callers cannot tell it from an empty
// string.
std::string text_argument(const Json& arguments, const char* key) {
  const Json* v = member(arguments, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

Json ok_result() {
  Json result = Json::object();
  result["ok"] = true;
  return result;
}

Json error_result(std::string error) {
  Json result = Json::object();
  result["ok"] = false;
  result["error"] = std::move(error);
  return result;
}

// The stop record is valid while it names a stop: a stop always has at least one frame.
bool stop_record_valid(const Machine& m) { return m.last_stop.depth != 0; }
void invalidate_stop_record(Machine& m) { m.last_stop = DebugPoint{}; }

// Stepping is measured from the last stop, so `last_stop` is copied to `step_origin` before the
// record is invalidated. Without a valid record there is nothing to measure from, and the code
// runs on as after "continue". debugger_changed comes last, when the fields are final.
void request_step(Machine& m, StepMode mode) {
  if (stop_record_valid(m)) {
    m.step_mode = mode;
    m.step_origin = m.last_stop;
  } else {
    m.step_mode = StepMode::None;
  }
  invalidate_stop_record(m);
  debugger_changed(m);
}

// Keeps only non-negative integers and drops other items without an error: [3, -1, "5"] gives just
// 3.
std::vector<uint32_t> breakpoint_lines(const Json* lines) {
  std::vector<uint32_t> out;
  if (!lines || !lines->is_array()) return out;
  for (const Json& item : *lines) {
    if (item.is_number_unsigned()) out.push_back(static_cast<uint32_t>(item.get<uint64_t>()));
    else if (item.is_number_integer() && item.get<int64_t>() >= 0) out.push_back(static_cast<uint32_t>(item.get<int64_t>()));
  }
  return out;
}

// The list replaces the earlier breakpoints of the path instead of adding to them. Both sides are
// normalized before comparing, and each loaded module with that source path is set, since several
// code ids may share it.
Json set_breakpoints(HostSession& s, Machine& m, const Json& arguments) {
  const std::string key = normalize_path_key(text_argument(arguments, "path"));
  const std::vector<uint32_t> lines = breakpoint_lines(member(arguments, "lines"));
  for (const auto& [code_id, info] : s.debug_table)
    if (normalize_path_key(info.source_path) == key) set_module_breakpoints(m, code_id, lines);
  // Kept by path as well as by module, so a module loaded later can get them. An empty list
  // removes the entry, and the set drops duplicate lines.
  if (lines.empty()) s.breakpoints.erase(key);
  else s.breakpoints[key] = std::set<uint32_t>(lines.begin(), lines.end());
  Json result = ok_result();
  // Lines are not checked against the source here, so the list of errors is empty in every reply.
  result["errors"] = Json::array();
  return result;
}

// Serves two commands: "evaluate" must pass the read-only check before it runs, while
// "evaluateWatch" skips that check and runs in Watch mode.
Json evaluate(HostSession& s, Machine& m, const std::string& command, const Json& arguments, const Json& frame_id) {
  const bool watch = command == "evaluateWatch";
  const std::string expression = text_argument(arguments, "expression");
  auto failed = [&](std::string error) {
    Json result = error_result(std::move(error));
    // A failed watch carries its expression too, so the receiver can tell which watch the error
    // belongs to.
    if (watch) result["expression"] = expression;
    return result;
  };
  auto parsed = parse_debug_expression(expression);
  if (!parsed) return failed(std::move(parsed).error());
  if (!watch)
    if (auto checked = check_read_only(*parsed, expression); !checked) return failed(error_text(checked.error()));
  SessionDebugContext ctx(s);
  std::optional<DebugFrameSelector> frame = select_frame(m, ctx, frame_id);
  if (!frame) return failed("ValueError: 栈帧不存在");
  VmResult<Value> value = evaluate_watch(m, ctx, *frame, *parsed, watch ? EvalMode::Watch : EvalMode::ReadOnly, expression);
  if (!value) {
    // The text is taken while the error still exists; discard_pyerr gives it up on the next line.
    std::string error = error_text(value.error());
    discard_pyerr(m, value.error());
    return failed(std::move(error));
  }
  Json result = ok_result();
  // The display text is built before the reference is released below, since releasing it may free
  // the object being shown.
  result["result"] = value_display_text(m, ctx, *value, 0);
  result["expression"] = expression;
  value_decref(m.heap, *value);
  return result;
}

// Reached only while the code is stopped. `resumes` becomes true for "continue", the three step
// commands and "terminate"; the inspecting commands leave it as the caller set it, and the stop
// goes on.
Json run_command(HostSession& s, Machine& m, const std::string& command, const Json& arguments, const Json& frame_id,
                 bool& resumes) {
  SessionDebugContext ctx(s);
  if (command == "continue") {
    // Drops a pending step but leaves the breakpoints, unlike "terminate", which clears both.
    m.step_mode = StepMode::None;
    invalidate_stop_record(m);
    debugger_changed(m);
    resumes = true;
    return ok_result();
  }
  if (command == "next" || command == "stepIn" || command == "stepOut") {
    request_step(m, command == "next" ? StepMode::Over : command == "stepIn" ? StepMode::Into : StepMode::Out);
    resumes = true;
    return ok_result();
  }
  // "terminate" ends the debugging, not the session: the code runs on free of every stop and
  // the events queued meanwhile are still delivered. The session's table stays for later loads.
  if (command == "terminate") {
    clear_debugger_state(m);
    resumes = true;
    return ok_result();
  }
  if (command == "stackTrace") {
    Json result = ok_result();
    result["stack"] = stack_frames(m, ctx);
    return result;
  }
  if (command == "variables" || command == "selectFrame") {
    std::optional<Json> variables = frame_variables(m, ctx, frame_id);
    if (!variables) return error_result("栈帧不存在");
    Json result = ok_result();
    result["frameId"] = frame_id;
    result["variables"] = std::move(*variables);
    return result;
  }
  // Read once for the commands below that address a variable. A path that is missing or no array
  // becomes an empty array.
  const Json* path_arg = member(arguments, "path");
  const Json path = path_arg && path_arg->is_array() ? *path_arg : Json::array();
  const std::string scope = text_argument(arguments, "scope");
  const std::string name = text_argument(arguments, "name");
  if (command == "expandVariable") {
    auto children = expand_variable(m, ctx, frame_id, scope, name, path);
    if (!children) return error_result(std::move(children).error());
    Json result = ok_result();
    result["children"] = std::move(*children);
    return result;
  }
  if (command == "longValue") {
    auto text = long_value(m, ctx, frame_id, scope, name);
    if (!text) return error_result(std::move(text).error());
    Json result = ok_result();
    result["result"] = std::move(*text);
    result["variable"] = name;
    return result;
  }
  if (command == "evaluate" || command == "evaluateWatch") return evaluate(s, m, command, arguments, frame_id);
  if (command == "setVariable") {
    auto updated = set_variable(m, ctx, frame_id, scope, name, path, text_argument(arguments, "expression"));
    if (!updated) return error_result(std::move(updated).error());
    Json result = ok_result();
    result["frameId"] = frame_id;
    result["scope"] = scope;
    result["name"] = name;
    result["path"] = path;
    result["updated"] = std::move(*updated);
    // The variables are read again after the assignment, so the reply shows the frame as it now
    // is. Null stands for a frame that cannot be read, without turning the successful assignment
    // into an error.
    std::optional<Json> variables = frame_variables(m, ctx, frame_id);
    result["variables"] = variables ? std::move(*variables) : Json(nullptr);
    return result;
  }
  return error_result("未知命令 " + command);
}

}  // namespace

// Null for an unknown code id and for a function index past the table's end; function_name and
// local_names rely on this check. The pointer refers into the session's table.
const FunctionLines* SessionDebugContext::function(uint16_t code_id, uint16_t function) const {
  auto it = s_.debug_table.find(code_id);
  if (it == s_.debug_table.end() || function >= it->second.functions.size()) return nullptr;
  return &it->second.functions[function];
}

const std::string* SessionDebugContext::source_path(uint16_t code_id) const {
  auto it = s_.debug_table.find(code_id);
  return it == s_.debug_table.end() ? nullptr : &it->second.source_path;
}

size_t SessionDebugContext::function_count(uint16_t code_id) const {
  auto it = s_.debug_table.find(code_id);
  return it == s_.debug_table.end() ? 0 : it->second.functions.size();
}

const std::string* SessionDebugContext::function_name(uint16_t code_id, uint16_t f) const {
  const FunctionLines* lines = function(code_id, f);
  return lines ? &lines->name : nullptr;
}

const std::vector<std::string>* SessionDebugContext::local_names(uint16_t code_id, uint16_t f) const {
  const FunctionLines* lines = function(code_id, f);
  return lines ? &lines->locals : nullptr;
}

std::optional<Value> SessionDebugContext::resolve_name(Machine& m, std::optional<uint16_t> code_id,
                                                       const std::string& name) {
  // No module uses the code id 0xFFFF, so without a frame no form's controls are in scope.
  return resolve_debug_name(s_, m, code_id.value_or(0xFFFF), name);
}

std::optional<std::string> SessionDebugContext::host_type_name(const HostPath& path) const {
  return host_object_type_name(s_, path);
}

// `seq` and `command` are copied from the request so the receiver can pair the reply with it; they
// fall back to 0 and null. They are written after the result is built and replace members of the
// same name.
void debug_reply(HostLink& link, const Json& request, Json result) {
  result["kind"] = "debug_reply";
  const Json* seq = member(request, "seq");
  result["seq"] = seq ? *seq : Json(0);
  const Json* command = member(request, "command");
  result["command"] = command ? *command : Json(nullptr);
  send_host_message(link, std::move(result));
}

// Returns true when the stopped code should run on. "pause" and "setBreakpoints" are tested before
// `stopped` because they also work on running code; the other commands are refused unless it is
// stopped.
bool handle_debug_command(HostSession& s, Machine& m, const Json& request, bool stopped) {
  const std::string command = text_argument(request, "command");
  const Json* arguments_member = member(request, "arguments");
  const Json arguments = arguments_member && arguments_member->is_object() ? *arguments_member : Json::object();
  const Json* frame_member = member(arguments, "frameId");
  const Json frame_id = frame_member ? *frame_member : Json(0);

  bool resumes = false;
  Json result;
  if (command == "pause") {
    // When the code is already stopped, "pause" changes nothing and is simply acknowledged.
    if (!stopped) {
      // The next line start in any frame stops: no frame matches this origin.
      m.step_mode = StepMode::Into;
      m.step_origin = DebugPoint{0, CodeLocation{0xFFFF, 0, 0}, 0};
      debugger_changed(m);
    }
    result = ok_result();
  } else if (command == "setBreakpoints") {
    result = set_breakpoints(s, m, arguments);
  } else if (!stopped) {
    result = error_result("当前没有暂停");
  } else {
    result = run_command(s, m, command, arguments, frame_id, resumes);
  }
  debug_reply(*s.link, request, std::move(result));
  return resumes;
}

// Handles requests that arrived while no stop was active. With `stopped` false, just "pause" and
// "setBreakpoints" take effect and the rest are answered with an error, so the returned flag has
// no use here. Each request leaves the queue before it is handled.
void drain_debug_queue(HostSession& s, Machine& m) {
  HostLink& link = *s.link;
  while (!link.debug_queue.empty()) {
    Json request = std::move(link.debug_queue.front());
    link.debug_queue.pop_front();
    handle_debug_command(s, m, request, false);
  }
}

// Clears the machine's breakpoints only; those the session keeps by path are untouched.
void clear_debugger_state(Machine& m) {
  m.breakpoints.clear();
  m.step_mode = StepMode::None;
  invalidate_stop_record(m);
  debugger_changed(m);
}

}  // namespace vorara_max
