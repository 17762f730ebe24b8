// One turn: the question appended, the history kept within its limits, rounds of request,
// streamed reply and tool calls until the model answers, a limit stops it, the user cancels or
// an error occurs. Whatever happens, the history left behind is complete and valid.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "vesk-llm/chat.h"
#include "vesk-llm/stream.h"

namespace vesk_llm {

using TurnClock = std::chrono::steady_clock;

// The result text of one tool call, and the time spent waiting for a person, which does not
// count against the turn's time limit.
struct ToolOutcome {
  std::string text;
  TurnClock::duration excluded{0};
};
using ToolExecutor = std::function<ToolOutcome(const ToolCall& call)>;

struct TurnLimits {
  uint64_t max_tool_rounds = 8;
  uint64_t max_tool_calls = 16;
  uint64_t max_context_tokens = 0;     // 0: none
  uint64_t max_tool_result_chars = 0;  // 0: none
  uint64_t max_turn_seconds = 600;
  uint64_t max_messages = 0;  // 0: none; for trimming
};
TurnLimits turn_limits_of(const ChatSession& session);

// What a running turn keeps.
struct TurnState {
  size_t start_len = 0;  // where the question sits, lowered by what trimming removes
  TurnClock::time_point turn_start = TurnClock::now();
  TurnClock::duration excluded_time{0};
  uint64_t rounds = 0;  // rounds that ended in tool calls, the current one included
  uint64_t calls = 0;   // executed tool calls
  uint64_t token_sum = 0;
  bool token_sum_complete = true;
  bool results_added = false;
};

enum class LimitCheck { RoundStart, ToolCall };

// The limit message that stops the turn now, or none.
std::optional<std::string> check_turn_limits(const TurnState& turn, const TurnLimits& limits,
                                             LimitCheck kind, bool over_context, uint64_t estimate,
                                             const CancelCheck& cancel,
                                             TurnClock::time_point now = TurnClock::now());

// Repairs the history for a turn that ends with `message` and gives the failure: executed tool
// results stay, closed by the note "（这一轮中断了：…）"; without any, the question is removed.
vesk_pal::Failure<std::string> end_turn_with_error(ChatSession& session, const TurnState& turn,
                                                   std::string message);

// Answers one question (a JSON string, or an array of parts). on_delta and execute_tool are
// called on this thread; cancel is polled while streaming and between steps.
vesk_pal::Result<std::string> chat_run(ChatSession& session, const Json& question,
                                       const DeltaSink& on_delta, const ToolExecutor& execute_tool,
                                       const CancelCheck& cancel);

}  // namespace vesk_llm
