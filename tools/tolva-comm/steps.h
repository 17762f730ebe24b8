// Playing a list of steps against one comm component, for the tools that drive components
// from the command line: calls, pauses and waits for events, one compact JSON line printed per
// call result and per event in the order they happen.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "vesk-comm/comm.h"

namespace tolva_tools {

// SETTINGS (an object) and STEPS (an array) are inline JSON when they begin with "{" or "[",
// else the paths of files holding it. Steps: {"call": M, "args": [...]}, {"wait_ms": N},
// {"wait_event": KIND, "timeout_ms": N} (each waits for the next event of that kind not yet
// waited for). `make` builds the component from the settings and the sink; it returns none
// when it cannot (its message already printed). Exit codes: 0 done, 1 an awaited event did
// not come or no component, 2 bad SETTINGS or STEPS. `tool` prefixes the messages.
using ComponentMaker = std::function<std::shared_ptr<vesk_comm::CommComponent>(const vesk_comm::Json& settings,
                                                                                vesk_comm::CommEventSink sink)>;
int play_component_steps(const char* tool, const std::string& settings_arg, const std::string& steps_arg,
                         const ComponentMaker& make);

}  // namespace tolva_tools
