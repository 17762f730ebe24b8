// Until the host has a debugger, scripts never stop: the hook returns at once.
#include "host/session_debug.h"

namespace vorara_max {

void session_debug_line_hook(HostSession&, Machine&, const std::string&) {}

}  // namespace vorara_max
