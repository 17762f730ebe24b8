// The turn: rounds of request, streamed reply and tool calls within the session's limits.
#include <algorithm>

#include "vesk-llm/turn.h"
#include "vesk-pal/text.h"

namespace vesk_llm {
namespace {

using vesk_pal::cat;

// Floor for the per-request timeout passed to the transport: a session value of 0 or 3 becomes 5,
// while 30 stays 30.
constexpr uint32_t kMinTimeoutSeconds = 5;

// Uses minutes only when nothing is lost: 120 gives "2 分钟", 90 gives "90 秒" and 0 gives "0 秒".
std::string limit_duration_text(uint64_t seconds) {
  if (seconds >= 60 && seconds % 60 == 0) return cat(seconds / 60, " 分钟");
  return cat(seconds, " 秒");
}

// The type test comes before get_ref, which throws on a non-string value, so a missing or odd role
// simply gives false.
bool is_role(const ChatMessage& m, std::string_view role) {
  auto it = m.find("role");
  return it != m.end() && it->is_string() && it->get_ref<const std::string&>() == role;
}

// Drops whole exchanges from the front while the history is over its limits; the newest user
// message is never removed. Gives the estimate after trimming (0 without a context limit).
uint64_t trim_history(ChatSession& session, TurnState& turn, const TurnLimits& limits) {
  auto& h = session.history;
  for (;;) {
    // Recomputed on each pass, because every erase below changes what a request would hold.
    const uint64_t estimate = limits.max_context_tokens ? estimate_request_size(session) : 0;
    const bool too_many = limits.max_messages && h.size() > limits.max_messages;
    const bool too_big = limits.max_context_tokens && estimate > limits.max_context_tokens;
    if (!too_many && !too_big) return estimate;
    // Finds the second user message and cuts just before it, so a question leaves together with
    // its replies and tool results. With roles user, assistant, user and a limit of 2 messages,
    // second is 2 and only the last question remains.
    size_t users = 0, second = 0;
    for (size_t i = 0; i < h.size() && users < 2; ++i)
      if (is_role(h[i], "user") && ++users == 2) second = i;
    // Only one question is left, so nothing more may go. The estimate can still be over the limit,
    // which the caller refuses; an overrun of max_messages alone is tolerated.
    if (users < 2) return estimate;
    h.erase(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(second));
    // Both marks are positions in the history and move with it. They are unsigned, so the
    // subtraction is capped to stop at 0 instead of wrapping.
    session.committed_len -= std::min<uint64_t>(session.committed_len, second);
    turn.start_len -= std::min(turn.start_len, second);
    session.size_cache_valid = false;
  }
}

ToolCall tool_call_json(const StreamToolCall& c) {
  Json function = Json::object();
  function["name"] = c.name;
  function["arguments"] = c.arguments;
  Json call = Json::object();
  call["id"] = c.id;
  call["type"] = "function";
  call["function"] = std::move(function);
  return call;
}

// An empty callback means the turn cannot be cancelled.
bool cancelled(const CancelCheck& cancel) { return cancel && cancel(); }

}  // namespace

// The values are matched by position, so their order must follow the fields of TurnLimits. Zero
// switches off the context, message and result-length limits, but for rounds and calls it refuses
// the first tool call.
TurnLimits turn_limits_of(const ChatSession& s) {
  return TurnLimits{s.max_tool_rounds,       s.max_tool_calls,   s.max_context_tokens,
                    s.max_tool_result_chars, s.max_turn_seconds, s.max_messages};
}

// Gives the first reason to stop, or nothing. Cancellation is tested first and so wins over any
// limit that is also exceeded.
std::optional<std::string> check_turn_limits(const TurnState& turn, const TurnLimits& limits, LimitCheck kind,
                                             bool over_context, uint64_t estimate, const CancelCheck& cancel,
                                             TurnClock::time_point now) {
  if (cancelled(cancel)) return std::string("已取消");
  // The current round is already counted here, hence ">": with a limit of 2, the third round is
  // refused. Calls are counted after they run, hence ">=" below: with a limit of 2, the third call
  // is refused.
  if (kind == LimitCheck::ToolCall && turn.rounds > limits.max_tool_rounds)
    return cat("模型连续调用工具超过 ", limits.max_tool_rounds, " 轮，先停下");
  if (kind == LimitCheck::ToolCall && turn.calls >= limits.max_tool_calls)
    return cat("模型一轮里要调用工具超过 ", limits.max_tool_calls, " 次，先停下");
  // Time that tools report as excluded does not count: 70 s elapsed with 20 s excluded is 50 s
  // active. The result is held at zero if the exclusions exceed the elapsed time.
  const auto active = std::max(TurnClock::duration::zero(), (now - turn.turn_start) - turn.excluded_time);
  if (active > std::chrono::seconds(limits.max_turn_seconds))
    return cat("这一轮超过 ", limit_duration_text(limits.max_turn_seconds), "，先停下");
  if (kind == LimitCheck::RoundStart && over_context)
    return cat("这一轮的内容太长（约 ", estimate, " token），超过上限 ", limits.max_context_tokens);
  return std::nullopt;
}

vesk_pal::Failure<std::string> end_turn_with_error(ChatSession& session, const TurnState& turn, std::string message) {
  auto& h = session.history;
  // Once a tool has run, its results stay in the history, closed by an assistant note and
  // committed. Otherwise the turn is rolled back to start_len, which removes the question too.
  if (turn.results_added) {
    Json note = Json::object();
    note["role"] = "assistant";
    note["content"] = cat("（这一轮中断了：", message, "）");
    h.push_back(std::move(note));
    session.committed_len = h.size();
  } else if (turn.start_len < h.size()) {
    h.resize(turn.start_len);
    session.committed_len = std::min<uint64_t>(session.committed_len, h.size());
    // Entries the cached estimate covered may be gone; later entries would be counted wrongly.
    if (session.size_cache_count > h.size()) session.size_cache_valid = false;
  }
  return vesk_pal::fail(std::move(message));
}

vesk_pal::Result<std::string> chat_run(ChatSession& session, const Json& question, const DeltaSink& on_delta,
                                       const ToolExecutor& execute_tool, const CancelCheck& cancel) {
  auto& h = session.history;
  // An invalid leftover history would make every new question fail, so it is cut back to the last
  // committed length first.
  if (validate_messages(h)) {
    h.resize(std::min<uint64_t>(session.committed_len, h.size()));
    session.size_cache_valid = false;
  }
  TurnState turn;
  // Taken before the question is added, so that a rollback removes the question as well.
  turn.start_len = h.size();
  Json user = Json::object();
  user["role"] = "user";
  user["content"] = question;
  h.push_back(std::move(user));
  turn.turn_start = TurnClock::now();
  session.prompt_tokens.reset();
  session.completion_tokens.reset();
  session.turn_tokens.reset();
  const TurnLimits limits = turn_limits_of(session);

  // Each pass is one round: trim, check, request, then either return the reply or run its tools
  // and go round again with their results in the history.
  for (;;) {
    const uint64_t estimate = trim_history(session, turn, limits);
    const bool over_context = limits.max_context_tokens && estimate > limits.max_context_tokens;
    if (auto m = check_turn_limits(turn, limits, LimitCheck::RoundStart, over_context, estimate, cancel))
      return end_turn_with_error(session, turn, std::move(*m));
    if (auto m = validate_messages(h)) return end_turn_with_error(session, turn, std::move(*m));
    if (vesk_pal::trim_unicode(session.base_url).empty() || vesk_pal::trim_unicode(session.model).empty())
      return end_turn_with_error(session, turn, "还没有设置模型：base_url 和 model");
    if (auto m = check_service_url(session.base_url)) return end_turn_with_error(session, turn, std::move(*m));

    const std::string url = request_url(session);
    const std::string headers = request_header_text(session);
    StreamAccumulator acc;
    for (;;) {
      // Each attempt starts empty, so nothing from a rejected response mixes into the retry. The
      // body is also built inside this loop, after stream_options_rejected may have changed.
      acc = StreamAccumulator{};
      StreamReader reader(acc, on_delta, cancel);
      const std::string body = request_body(session);
      const DataSink sink = [&reader](std::span<const uint8_t> piece) { return reader.sse_read_events(piece); };
      auto status = session.transport->post(url, headers, body, std::max(session.timeout_seconds, kMinTimeoutSeconds),
                                            sink);
      if (!status) return end_turn_with_error(session, turn, std::move(status).error());
      // Tested before the status, so a cancelled request is reported as cancelled and not as an
      // HTTP error.
      if (cancelled(cancel)) return end_turn_with_error(session, turn, "已取消");
      if (*status != 200) {
        const std::string body_text = vesk_pal::utf8_lossy(reader.raw_body());
        // The flag stays set on the session, so a second rejection falls through to the error and
        // this retry cannot loop.
        if (!session.stream_options_rejected && rejects_stream_options(*status, body_text)) {
          session.stream_options_rejected = true;
          continue;
        }
        return end_turn_with_error(session, turn, http_status_text(*status, body_text));
      }
      if (auto done = finish_reply(acc, reader, on_delta); !done)
        return end_turn_with_error(session, turn, std::move(done).error());
      break;
    }

    if (acc.usage) {
      const auto [p, c] = *acc.usage;
      session.prompt_tokens = p;
      session.completion_tokens = c;
      // The reported prompt size covers exactly the entries just sent, so it is stored before the
      // reply is appended: 3 entries and 900 prompt tokens are cached as count 3, size 900.
      session.size_cache_valid = true;
      session.size_cache_count = h.size();
      session.size_cache_tokens = p;
      turn.token_sum += p + c;
    } else {
      // One round without usage leaves turn_tokens unset for the rest of the turn, since a partial
      // sum would be too low.
      turn.token_sum_complete = false;
    }
    if (turn.token_sum_complete) session.turn_tokens = turn.token_sum;
    else session.turn_tokens.reset();

    if (acc.tool_calls.empty()) {
      Json reply = Json::object();
      reply["role"] = "assistant";
      reply["content"] = acc.content;
      h.push_back(std::move(reply));
      if (cancelled(cancel)) return end_turn_with_error(session, turn, "已取消");
      // Committed only after the last cancel check; until here the turn can still be undone or
      // closed with a note.
      session.committed_len = h.size();
      return std::move(acc.content);
    }

    // A call without an id or a name could never be answered: the history would stay invalid
    // for every later question. Such a reply is refused before it enters the history.
    for (const StreamToolCall& c : acc.tool_calls)
      if (c.id.empty() || c.name.empty())
        return end_turn_with_error(session, turn, "模型服务的回答看不懂：工具调用缺少 id 或名字");

    Json assistant = Json::object();
    assistant["role"] = "assistant";
    assistant["content"] = acc.content.empty() ? Json(nullptr) : Json(acc.content);
    Json calls = Json::array();
    for (const StreamToolCall& c : acc.tool_calls) calls.push_back(tool_call_json(c));
    // Copied, not moved, because the loop below still walks calls.
    assistant["tool_calls"] = calls;
    h.push_back(std::move(assistant));
    turn.rounds += 1;

    // Once set, the refusal holds for the remaining calls of this reply. They are not run but
    // still get a tool message, so every call id is answered: if the second of three calls is
    // refused, the third is too.
    std::optional<std::string> refusal;
    for (const ToolCall& call : calls) {
      if (!refusal) refusal = check_turn_limits(turn, limits, LimitCheck::ToolCall, false, 0, cancel);
      std::string text;
      if (refusal) {
        text = cat(*refusal, "（没有执行）");
      } else {
        ToolOutcome outcome = execute_tool ? execute_tool(call) : ToolOutcome{};
        turn.excluded_time += outcome.excluded;
        text = std::move(outcome.text);
        // The marker is added after the cut, so the stored text is longer than the limit by the
        // marker.
        if (limits.max_tool_result_chars && vesk_pal::utf8_length(text) > limits.max_tool_result_chars)
          text = cat(first_chars(text, limits.max_tool_result_chars), "（已截断）");
        turn.calls += 1;
        turn.results_added = true;
      }
      Json result = Json::object();
      result["role"] = "tool";
      result["tool_call_id"] = call["id"];
      result["content"] = std::move(text);
      h.push_back(std::move(result));
    }
    // Returned only after the loop, when every call has its answer and the history can be kept.
    if (refusal) return end_turn_with_error(session, turn, std::move(*refusal));
    if (cancelled(cancel)) return end_turn_with_error(session, turn, "已取消");
  }
}

}  // namespace vesk_llm
