// What the model can do while it answers: the executor that takes each tool call of a turn on
// the ask worker, the one-shot channels its waits use, the main-thread jobs of the data, game
// and scene tools, and the queue that runs the forms' script-defined tools one at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "vesk-llm/turn.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/body_events.h"
#include "vesk-runtime/body_rules.h"

namespace vesk_runtime {

// ---- one-shot reply channels -------------------------------------------------------------------

// One text from whichever thread answers to the one thread that waits. A send after the receiver
// stopped waiting (or a second send) fails harmlessly; a receiver whose sender went away without
// sending stops waiting at once.
class ToolReplySender;
class ToolReplyReceiver;
std::pair<ToolReplySender, ToolReplyReceiver> tool_reply_channel();

namespace detail {
struct ToolReplySlot {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<std::string> text;
  bool receiver_gone = false;
  bool senders_gone = false;
};
// Held by every copy of a sender; the last copy to go tells the receiver.
struct ToolReplySenders {
  std::shared_ptr<ToolReplySlot> slot;
  ~ToolReplySenders();
};
}  // namespace detail

class ToolReplySender {
 public:
  ToolReplySender() = default;
  // False when nobody waits any more, a text was sent already, or the sender is empty.
  bool send(std::string text) const;

 private:
  friend std::pair<ToolReplySender, ToolReplyReceiver> tool_reply_channel();
  std::shared_ptr<detail::ToolReplySenders> senders_;
};

class ToolReplyReceiver {
 public:
  ToolReplyReceiver() = default;
  ToolReplyReceiver(ToolReplyReceiver&&) noexcept = default;
  ToolReplyReceiver& operator=(ToolReplyReceiver&&) noexcept = default;
  ToolReplyReceiver(const ToolReplyReceiver&) = delete;
  ToolReplyReceiver& operator=(const ToolReplyReceiver&) = delete;
  ~ToolReplyReceiver();
  // The text, or none when the deadline passed or every sender went away first.
  std::optional<std::string> wait_until(std::chrono::steady_clock::time_point deadline);

 private:
  friend std::pair<ToolReplySender, ToolReplyReceiver> tool_reply_channel();
  std::shared_ptr<detail::ToolReplySlot> slot_;
};

// ---- tool jobs on the main thread --------------------------------------------------------------

// A call handed to the main thread: it answers with exactly one text on `reply`.
struct ToolJob {
  ToolReplySender reply;
  std::string tool;
  Json args;  // normally an object
  size_t form = 0;
  // When the executor stops waiting; work handed on from the main thread ends by then.
  BodyClock::time_point deadline = BodyClock::now() + std::chrono::seconds(95);
  // How long a query may run (the request time-out from when the job was posted).
  BodyClock::time_point query_deadline = BodyClock::now() + std::chrono::seconds(90);
};

// db_schema, db_query, trend_analyze, robot_inspect, robot_move, vorara_inspect, comm_diagnose,
// remote_inspect, ui_inspect. The two database tools answer from the body's worker pool on a
// read-only connection of their own; the others answer here.
void run_data_tool(DesktopBody& body, ToolJob job);
// game_inspect, game_action, game_playtest.
void run_game_tool(DesktopBody& body, ToolJob job);
// The frames of a play test: "frames" when a positive integer, at most 3600 (a minute at 60 Hz);
// anything else 120.
uint64_t playtest_frames(const Json& args);
// scene_devices, scene_highlight.
void run_scene_tool(DesktopBody& body, ToolJob job);

// What the scene tools ask of a form's Scene3D views: "dump" (argument 1) gives {"items": […]},
// "highlight" and "focus" take a list of device names. The views' own code installs it; without
// it a view answers that it has no such control.
using SceneViewCommand = std::function<vesk_pal::Result<Json>(DesktopBody& body, size_t form, std::string_view view,
                                                              std::string_view method, const Json& args)>;

// ---- confirmation ------------------------------------------------------------------------------

// A proposal the operator has to allow: a device action (suggest_action) or a suggest-level
// script tool with its remaining arguments.
struct ConfirmationRequest {
  bool script_tool = false;
  std::string device, action;            // suggest_action
  std::string tool, function;            // a script tool
  Json args = Json::object();            // a script tool's arguments without "reason"
  std::string impact, risk, reason;
  std::string client, session_label;
  std::optional<std::string> chat;
  size_t form = 0;
  uint32_t confirm_wait_seconds = 90;
  uint32_t tool_wait_seconds = 90;  // how long a script tool may run once allowed
};
// Asks the operator on the main thread and answers `reply` with the outcome's text. Unset: the
// form's confirmation flow (ai_form.h) shows the proposal.
using ConfirmationHandler = std::function<void(DesktopBody& body, ConfirmationRequest request, ToolReplySender reply)>;

// ---- script-defined tools ----------------------------------------------------------------------

struct AiToolCallRequest {
  uint64_t call = 0;  // given when queued
  std::string tool, function;
  std::string session;  // the asking client's session label
  std::string user;     // who confirmed it; empty otherwise
  Json args = Json::object();
  BodyClock::duration wait{std::chrono::seconds(90)};  // how long it may run
  BodyClock::time_point queue_deadline{};                // how long it may wait for its turn
  std::function<void(DesktopBody&, std::string_view result)> reply;  // may be empty
  size_t form = 0;
  bool confirmed = false;
};

// The body's script tool calls that wait for their turn, first in first out; the one running is
// the body's current_tool_call, its record in the body's ai_calls.
struct ScriptToolQueue {
  std::deque<AiToolCallRequest> waiting;
};

// On the main thread: numbers the call, queues it and starts the next call when none runs.
void enqueue_ai_tool_call(DesktopBody& body, AiToolCallRequest request);
// Starts queued calls while none runs: calls past their queue deadline, of a closed form or of a
// tool the form no longer declares are answered and skipped; the first good one is sent to the
// scripts as an "ai_tool" event with a time-out thread beside it.
void start_next_ai_tool_call(DesktopBody& body);
// The time-out of a running call: its pending record goes, the Studio is told and its waiter
// answered; it stays the running call until its late result arrives.
void ai_tool_call_timed_out(DesktopBody& body, uint64_t call);
// Answers every queued call whose queue deadline has passed.
void ai_tool_queue_sweep(DesktopBody& body);
// A form that closes: its queued calls are answered "工具 {} 已经不存在".
void ai_tool_queue_drop_form(DesktopBody& body, size_t form);

// ---- the body's records -----------------------------------------------------------------------

// Answers vision_inspect and vision_trigger for a form; the vision station's code installs it.
using VisionToolHandler =
    std::function<std::string(DesktopBody& body, size_t form, std::string_view tool, const Json& args)>;

struct AiToolState {
  ScriptToolQueue queue;
  ConfirmationHandler confirm;
  SceneViewCommand scene;
  VisionToolHandler vision;
};
// The body's tool records, made on first use.
AiToolState& ai_tool_state(DesktopBody& body);

// ---- the executor ------------------------------------------------------------------------------

// How long the ask worker waits, each measured from the client's request time-out t.
struct ToolWaits {
  std::chrono::steady_clock::duration tool_job;       // t + 5 s
  std::chrono::steady_clock::duration script_queue;   // 2t: the call's queue deadline
  std::chrono::steady_clock::duration script_call;    // 3t + 10 s
  std::chrono::steady_clock::duration confirmation;   // t + 120 s
  std::chrono::steady_clock::duration request;        // t: a script call's run, a query's run
};
ToolWaits tool_waits(std::chrono::steady_clock::duration request_timeout);

// Runs on the ask worker: announces each call on the form, then answers it from the equipment
// model, through a main-thread job, through the operator's confirmation or through a script
// tool. It always gives one text; nothing it meets fails the turn.
class RuntimeToolExecutor {
 public:
  explicit RuntimeToolExecutor(const AskJob& job);
  vesk_llm::ToolOutcome operator()(const vesk_llm::ToolCall& call) const;

  ToolWaits waits;

 private:
  vesk_llm::ToolOutcome run(const std::string& name, const std::string& arguments) const;
  std::optional<std::string> post_tool_job(std::string tool, Json args) const;
  std::string confirm(ConfirmationRequest request) const;
  std::string script_tool(const ScriptAiTool& tool, const std::string& arguments) const;

  std::vector<ScriptAiTool> script_tools_;
  std::string permission_, client_, session_label_;
  std::optional<std::string> chat_;
  size_t form_ = 0;
  uint32_t confirm_wait_seconds_ = 90;
  std::shared_ptr<SharedObjectModel> equipment_;
  BodyEventProxy proxy_;
};

// The executor of an ask (what aiclient_ask installs unless the body supplies its own).
vesk_llm::ToolExecutor runtime_tool_executor(const AskJob& job);

// The activity line of a call before it runs ("读了设备 pump1" …); none for suggest_action,
// suggest-level script tools and unknown names.
std::optional<std::string> tool_activity_text(std::string_view name, const Json& args,
                                              const std::vector<ScriptAiTool>& script_tools);
// On the main thread: with a chat and a note, the note becomes a card of that chat; "last_tool"
// of the client becomes the activity and "on_tool" goes to the scripts.
void tool_activity_feedback(DesktopBody& body, size_t form, std::string_view client, std::string_view activity,
                            const std::optional<std::string>& chat = std::nullopt,
                            const std::optional<std::string>& note = std::nullopt);

}  // namespace vesk_runtime
