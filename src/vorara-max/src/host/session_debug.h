// The debugger stop of a host session: reports the stop and serves debugger requests until one
// resumes execution.
#pragma once

#include <string>

namespace vorara_max {

struct HostSession;
struct Machine;

void session_debug_line_hook(HostSession& session, Machine& m, const std::string& reason);

}  // namespace vorara_max
