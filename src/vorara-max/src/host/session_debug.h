// The debugger's stop at a breakpoint or after a step, as the session's Host reaches it.
#pragma once

#include <string>

namespace vorara_max {

struct HostSession;
struct Machine;

// Called by the machine at a breakpoint (reason "breakpoint") or a completed step ("step").
void session_debug_line_hook(HostSession& session, Machine& m, const std::string& reason);

}  // namespace vorara_max
