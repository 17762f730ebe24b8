// The script host's debugger back end: requests from the runtime ("debug" messages) and their
// "debug_reply" answers, the session's breakpoint table, and the debugger's view of the
// session (its debug table, start-up frame and host names).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorara-max/host/session.h"
#include "vorara-max/machine/debugger.h"

namespace vorara_max {

struct Machine;

// The debug table, start-up frame and name resolver of a host session.
class SessionDebugContext : public DebugContext {
 public:
  explicit SessionDebugContext(HostSession& session) : s_(session) {}
  const std::string* source_path(uint16_t code_id) const override;
  size_t function_count(uint16_t code_id) const override;
  const std::string* function_name(uint16_t code_id, uint16_t function) const override;
  const std::vector<std::string>* local_names(uint16_t code_id, uint16_t function) const override;
  bool has_startup() const override { return !s_.startup_path.empty(); }
  const std::string& startup_path() const override { return s_.startup_path; }
  const std::vector<std::string>& startup_names() const override { return s_.startup_names; }
  uint32_t run_line() const override { return s_.run_line; }
  std::optional<Value> resolve_name(Machine& m, std::optional<uint16_t> code_id, const std::string& name) override;
  std::optional<std::string> host_type_name(const HostPath& path) const override;

 private:
  const FunctionLines* function(uint16_t code_id, uint16_t function) const;
  HostSession& s_;
};

// Completes the result with "kind", "seq" (the request's, or 0) and "command" (the request's,
// or null) and sends it.
void debug_reply(HostLink& link, const Json& request, Json result);

// Carries out one request and sends its reply; true when it resumes execution. `stopped`: the
// machine waits in the debugger's stop loop; otherwise only "pause" and "setBreakpoints" act.
bool handle_debug_command(HostSession& session, Machine& m, const Json& request, bool stopped);

// Answers the requests that arrived while scripts ran, oldest first.
void drain_debug_queue(HostSession& session, Machine& m);

// Forgets every breakpoint location, the step request and the stop record.
void clear_debugger_state(Machine& m);

}  // namespace vorara_max
