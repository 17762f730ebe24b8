// AI tools of forms: announcing a form's tools to the runtime, running one for the runtime's
// AI assistant, and the call context every request made on the call's behalf carries.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "vorara-max/host/call_context.h"
#include "vorara-max/host/form_modules.h"
#include "vorara-max/host/json.h"
#include "vorara-max/host/session.h"

namespace vorara {
struct AiToolRecord;
}  // namespace vorara

namespace vorara_max {

struct Machine;

// Puts an AI call context in force on the link and in the machine (for the tasks created
// meanwhile) and brings back the one before when it ends, so a tool run inside another tool's
// modal wait hands the outer call's context back.
class CallContextScope {
 public:
  CallContextScope(HostSession& session, Machine& m,
                   std::shared_ptr<const HostCallContext> context);
  ~CallContextScope();
  CallContextScope(const CallContextScope&) = delete;
  CallContextScope& operator=(const CallContextScope&) = delete;

 private:
  HostSession& session_;
  Machine& m_;
  std::optional<Json> previous_link_;
  std::shared_ptr<const HostCallContext> previous_machine_;
};

// The compiler's tool records as the host keeps them (defaults and definition parsed).
std::vector<AiToolSpec> ai_tool_specs(const std::vector<vorara::AiToolRecord>& records);

// The "ai_tools" request for an opened form's tools, then the runtime's answer: refused tools
// reported on stderr one by one, accepted ones into the form's tool table. Nothing is sent
// for a form without tools.
void register_ai_tools(HostSession& session, FormRecord& form,
                       const std::vector<AiToolSpec>& specs);

// The "ai_tool" event: exactly one "ai_tool_result" answers it, with "ok" false and the reason
// when the tool is gone, its arguments do not fit or it raised.
void run_ai_tool(HostSession& session, Machine& m, const Json& event);

}  // namespace vorara_max
