// The AIClient's question path: the tools a form offers the model, the client's session and
// settings, the ask worker that runs one turn on a thread of its own, and the outcome the main
// thread applies to the controls and to the waiting script.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-llm/turn.h"
#include "vesk-pal/result.h"
#include "vesk-runtime/body_events.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime-ai-lab/ai_lab.h"

namespace vesk_runtime {

struct DesktopBody;
struct SharedObjectModel;
struct AiToolState;

// ---- tools -------------------------------------------------------------------------------------

// A script-defined tool as the ask worker needs it.
struct ScriptAiTool {
  std::string tool;      // the name the model calls
  std::string function;  // the script function that implements it
  std::string impact;
  std::string risk;
  bool suggest = false;  // declared at the suggest level
};

// A tool declaration the form's scripts report, kept per form in registration order.
struct AiToolDeclaration {
  std::string tool, function, description;
  Json parameters;  // {"type":"object","properties":{…}[,"required":[…]]}
  std::string impact, risk;
  bool suggest = false;
  std::vector<std::string> clients;  // empty: offered to every AI control of the form
};

struct ToolList {
  std::vector<vesk_llm::ToolSchema> schemas;
  std::vector<ScriptAiTool> script_tools;
};

// The tools offered for one question of the AI control `control` on `form` at `permission`
// ("read" leaves the suggest-level tools out; any other value counts as "suggest").
ToolList builtin_tool_schemas(const DesktopBody& body, size_t form, std::string_view control,
                              std::string_view permission);

// ---- sessions and settings ---------------------------------------------------------------------

// The conversation a client shares with its ask worker for the length of a turn.
struct SharedChatSession {
  std::mutex mutex;
  vesk_llm::ChatSession session;
};

struct AIClientSession {
  std::string label;  // "form.client@time"
  std::vector<Json> history;  // the conversation after the last finished turn
  std::shared_ptr<SharedChatSession> conversation = std::make_shared<SharedChatSession>();
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  bool busy = false;
};

// The service address used when neither the property nor TOLVA_AI_BASE_URL names one.
inline constexpr std::string_view kDefaultChatEndpoint = "https://api.deepseek.com/v1";

// Environment variables as the settings read them: the value, or none when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvLookup process_environment();

// Only these names may be read as the key variable: the value goes as the bearer key to the
// project's own service address.
bool ai_key_variable_allowed(std::string_view name);

struct AiClientSettings {
  std::string key_env;
  std::string base_url;
  std::string model;
  std::string api_key;
  uint32_t timeout_seconds = 90;
  std::string permission = "suggest";
  std::string system_prompt;  // the property text
  bool context = true;
  uint64_t max_messages = 200;
  uint64_t max_tool_rounds = 8;
  uint32_t confirm_wait_seconds = 90;
  std::optional<uint64_t> max_context_tokens;
  std::optional<uint64_t> max_tool_calls;
  std::optional<std::string> refused_key_env;  // a key variable not read (and logged)
};

// The client's settings from its properties (own value, else the catalogue default) and the
// environment. Never fails.
AiClientSettings aiclient_read_settings(const DesktopBody& body, size_t form, std::string_view client,
                                        const EnvLookup& env);

// The session of (form, client), created when absent.
AIClientSession& ai_session_get_or_create(DesktopBody& body, size_t form, std::string_view client);
// The running application in words: the form and its controls, then the equipment.
std::string ai_context_text(DesktopBody& body, size_t form, std::string_view client);

// Accepts one question on the main thread and starts its ask worker; gives the wait ticket.
vesk_pal::Result<uint64_t> aiclient_ask(DesktopBody& body, size_t form, std::string_view client,
                                        std::string_view question,
                                        std::optional<std::string> chat = std::nullopt);

// ---- the ask worker and its outcome ------------------------------------------------------------

struct AskJob {
  std::string actor_label;  // "AI（form.client）"
  std::string session_label;
  std::string client;
  std::optional<std::string> chat;
  std::string question;
  std::string permission;
  std::vector<ScriptAiTool> script_tools;
  size_t form = 0;
  std::chrono::seconds request_timeout{90};
  uint32_t confirm_wait_seconds = 90;
  uint64_t ask_id = 0;
  std::shared_ptr<SharedChatSession> session;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<SharedObjectModel> equipment;
  BodyEventProxy proxy;
  vesk_llm::ToolExecutor execute_tool;
  vesk_llm::DeltaSink on_delta;
};

struct AskOutcome {
  bool ok = false;
  std::string text;  // the reply, or the error
  std::optional<uint64_t> prompt_tokens, completion_tokens, turn_tokens;
  std::string client;
  std::optional<std::string> chat;
  size_t form = 0;
  uint64_t ask_id = 0;
  std::vector<Json> history;
};

// The thread body: runs the turn with the session locked, then posts the outcome.
void ai_ask_worker(AskJob job);
// Starts the worker on a thread named "ai-ask"; false when no thread could be made.
bool ai_ask_worker_start(AskJob job);

// On the main thread: ends busy, publishes tokens and the reply or error, updates the AIChat's
// cards and answers a waiting script.
void apply_ask_outcome(DesktopBody& body, AskOutcome outcome);
void update_chat_after_ask(DesktopBody& body, size_t form, std::string_view chat,
                           const std::optional<std::string>& error);
// Sets the property and sends the scripts the "ui" event carrying it as state.
void raise_state_event(DesktopBody& body, size_t form, std::string_view object, std::string_view event,
                       std::string_view property, const Json& value);

// One node of an AIModel's graph as its drawing shows it.
struct AIModelNode {
  std::string id, label;
  std::string shape;     // "[B, 16]"; "[B]" when validation gives the node no shape
  std::string category;  // "input", "output", "linear", "act" or "hook"
  std::optional<std::string> group;
  float x = 0, y = 0;  // the editor's 2D layout
  bool hooked = false;  // an active intervention names it, or it is a hook operation
  bool operator==(const AIModelNode&) const = default;
};
struct AIModelEdge {
  std::string id, from, to;
  bool operator==(const AIModelEdge&) const = default;
};
struct AIModelGroup {
  std::string id, label;
  uint64_t members = 0;
  bool folded = false;
  bool operator==(const AIModelGroup&) const = default;
};
// The lab's view record of one graph node.
struct AIModelNodeState {
  std::string id, kind;  // kind: the operation's name ("Linear", "Relu", …)
  std::optional<std::string> group;
  bool intervened = false;  // an active intervention names it
  bool folded = false;      // its group is folded
  bool traced = false;      // the last trace has an entry for it
  bool operator==(const AIModelNodeState&) const = default;
};
struct AIModelWeightPatch {
  std::string node;
  uint64_t row = 0, col = 0;
  float value = 0;
  bool operator==(const AIModelWeightPatch&) const = default;
};

// What the drawing of an AIModel reads of its lab, as of the control's last method call.
struct AIModelView {
  std::vector<ai_lab::LossCurvePoint> history;
  std::vector<veskai_core::NodeTrace> traces;
  std::vector<AIModelNode> nodes;  // in validated order; empty when the graph does not validate
  std::vector<AIModelEdge> edges;
  std::vector<AIModelGroup> groups;
  std::vector<AIModelNodeState> node_states;  // in graph order
  std::vector<std::pair<std::string, uint64_t>> cut_neurons, boosted_neurons;  // (node, neuron)
  std::vector<AIModelWeightPatch> patched_weights;
  std::vector<float> pad_pixels;  // 784 values, 28 by 28
  std::vector<std::pair<std::string, float>> pad_results;
  std::string pad_predicted, pad_truth;
  std::optional<std::string> selection;  // set by the form's interaction
  std::optional<std::string> last_intervened_layer;  // the last trace entry marked intervened
};

// The snapshot of `control` from the lab's records; `selection` is carried over as it is.
AIModelView ai_model_view_build(ai_lab::AiModelState& lab, const std::string& control,
                                std::optional<std::string> selection);

// The AI services' records in the body.
struct AiBodyState {
  std::map<std::pair<size_t, std::string>, AIClientSession> sessions;
  std::map<size_t, std::vector<AiToolDeclaration>> tool_declarations;
  EnvLookup env = process_environment();
  // Answers the script waiting on `ticket` with {"reply": …} or {"error": …}. Unset: the scripts
  // get the "modal_closed" event through the body's script sink.
  std::function<void(DesktopBody&, uint64_t ticket, const Json& result)> script_reply;
  // Supply the tool executor and the stream feedback of one ask; unset: the runtime tool
  // executor (ai_tools.h) and no feedback.
  std::function<vesk_llm::ToolExecutor(const AskJob&)> make_executor;
  std::function<vesk_llm::DeltaSink(const AskJob&)> make_delta_sink;
  std::shared_ptr<AiToolState> tools;  // ai_tool_state
  std::map<uint64_t, PendingAiAction> pending_actions;  // proposals shown as chat cards, by seq
  std::map<ControlKey, AIModelView> model_views;        // by (form, AIModel control)
};
AiBodyState& ai_state(DesktopBody& body);

}  // namespace vesk_runtime
