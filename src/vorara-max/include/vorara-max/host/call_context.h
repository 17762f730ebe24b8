// The AI call a piece of script code runs for.
#pragma once

#include "vorara-max/host/json.h"

namespace vorara_max {

// The "call" of an "ai_tool" event, sent as "ai_call" with every request made on its behalf.
// Green tasks created under it keep it (VmTask::call_context) and run every slice in it.
struct HostCallContext {
  Json call;
};

}  // namespace vorara_max
