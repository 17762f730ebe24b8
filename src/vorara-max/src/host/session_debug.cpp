// The debugger stop of a host session: "stopped" with the stack and the innermost frame's
// variables, then requests served in arrival order until one resumes ("continued"); events
// that arrive meanwhile wait for the handlers until after the stop.
#include "session_debug.h"

#include "vorara-max/host/debug_protocol.h"
#include "vorara-max/host/session.h"
#include "vorara-max/machine.h"

namespace vorara_max {

namespace {

bool is_kind(const Json& message, std::string_view kind) {
  if (!message.is_object()) return false;
  auto it = message.find("kind");
  return it != message.end() && it->is_string() && it->get_ref<const std::string&>() == kind;
}

bool is_debug_placeholder(const Json& message) {
  auto it = message.find("type");
  return it != message.end() && it->is_string() && it->get_ref<const std::string&>() == "debug";
}

Json stopped_event(HostSession& s, Machine& m, const std::string& reason) {
  SessionDebugContext ctx(s);
  Json stack = stack_frames(m, ctx);
  std::string file;
  Json line = 0;
  std::string name;
  if (!stack.empty()) {
    const Json& top = stack.front();
    auto f = top.find("file");
    auto l = top.find("line");
    auto n = top.find("name");
    if (f != top.end() && f->is_string() && l != top.end() && l->is_number_integer() && n != top.end() &&
        n->is_string()) {
      file = f->get<std::string>();
      line = *l;
      name = n->get<std::string>();
    }
  }
  std::optional<Json> variables = frame_variables(m, ctx, Json(0));
  if (!variables) {
    variables = Json::object();
    (*variables)["locals"] = Json::array();
    (*variables)["globals"] = Json::array();
  }
  Json event = Json::object();
  event["kind"] = "debug_event";
  event["event"] = "stopped";
  event["reason"] = reason;
  event["file"] = std::move(file);
  event["line"] = std::move(line);
  event["name"] = std::move(name);
  event["stack"] = std::move(stack);
  event["variables"] = std::move(*variables);
  return event;
}

}  // namespace

void session_debug_line_hook(HostSession& s, Machine& m, const std::string& reason) {
  HostLink& link = *s.link;
  send_host_message(link, stopped_event(s, m, reason));
  for (;;) {
    if (link.cancelled()) break;
    Json request;
    if (!link.debug_queue.empty()) {
      request = std::move(link.debug_queue.front());
      link.debug_queue.pop_front();
    } else {
      ReceivedMessage got = receive_message(link);
      if (got.status != ReceiveStatus::Message) break;
      // A debugger request comes back as a placeholder event and waits in the debug queue.
      if (is_kind(got.message, "event") && !is_debug_placeholder(got.message))
        link.event_queue.push_back(std::move(got.message));
      continue;
    }
    if (handle_debug_command(s, m, request, true)) {
      Json continued = Json::object();
      continued["kind"] = "debug_event";
      continued["event"] = "continued";
      send_host_message(link, std::move(continued));
      return;
    }
  }
  // Cancelled, or the runtime is gone: the session ends without "continued".
  link.closed = true;
  clear_debugger_state(m);
}

}  // namespace vorara_max
