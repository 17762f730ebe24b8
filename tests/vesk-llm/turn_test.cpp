// The turn over a transport that plays scripted replies: rounds and tool calls, the limits and
// their messages, trimming, usage, cancelling, and the history every ending leaves.
#include <gtest/gtest.h>

#include <deque>

#include "vesk-llm/turn.h"

namespace vesk_llm {
namespace {

// Runs whole chat turns against a transport that answers from a prepared queue instead of a
// network. A test queues replies, Fixture::run passes the question to chat_run, and each post
// takes the next reply and feeds its pieces to the sink. Tool calls in a reply come back to the
// fixture's executor, which records their ids and returns a fixed result. The tests then compare
// the session's history and counters with the recorded bodies and ids. Replies must be queued
// before the run that uses them.
struct Reply {
  uint16_t status = 200;
  std::vector<std::string> pieces;
};

// Plays one reply per post, in order, and keeps what was posted.
class ScriptedTransport final : public ChatTransport {
 public:
  std::deque<Reply> replies;
  std::vector<Json> bodies;
  // Runs after the body is recorded and before any reply is fed, so a test can change something in
  // the middle of a round.
  std::function<void()> on_post;
  vesk_pal::Result<uint16_t> post(std::string_view, std::string_view, std::string_view body, uint32_t,
                                  const DataSink& sink) override {
    bodies.push_back(Json::parse(body));
    if (on_post) on_post();
    // A post beyond the script becomes an ordinary transport error, so an unexpected extra request
    // fails the turn instead of reading an empty queue.
    if (replies.empty()) return vesk_pal::fail("发送：连不上 127.0.0.1");
    Reply r = std::move(replies.front());
    replies.pop_front();
    for (const std::string& p : r.pieces)
      if (!sink(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(p.data()), p.size()))) break;
    return r.status;
  }
};

std::string data(const Json& chunk) { return "data: " + chunk.dump() + "\n\n"; }
// In these brace lists, a list of pairs that start with a string becomes an object. The extra
// braces under choices are what make it an array of one object.
std::string text_chunk(const std::string& t) { return data({{"choices", {{{"delta", {{"content", t}}}}}}}); }
std::string usage_chunk(uint64_t p, uint64_t c) {
  // The empty array is spelled out because empty braces would not produce one.
  return data({{"choices", Json::array()}, {"usage", {{"prompt_tokens", p}, {"completion_tokens", c}}}});
}
std::string call_chunk(size_t index, const std::string& id, const std::string& name) {
  Json call = {{"index", index}, {"id", id}, {"type", "function"}, {"function", {{"name", name}, {"arguments", "{}"}}}};
  return data({{"choices", {{{"delta", {{"tool_calls", {call}}}}}}}});
}
// Usage defaults to 10 prompt and 2 completion tokens. Passing nullopt leaves the usage chunk out,
// as a service that reports none would.
Reply answer(const std::string& t, std::optional<std::pair<uint64_t, uint64_t>> usage = std::pair<uint64_t, uint64_t>{10, 2}) {
  Reply r{200, {text_chunk(t)}};
  if (usage) r.pieces.push_back(usage_chunk(usage->first, usage->second));
  r.pieces.push_back("data: [DONE]\n\n");
  return r;
}
Reply calls(size_t n, const std::string& prefix, bool with_usage = true) {
  Reply r;
  for (size_t i = 0; i < n; ++i) r.pieces.push_back(call_chunk(i, prefix + std::to_string(i), "read_point"));
  if (with_usage) r.pieces.push_back(usage_chunk(20, 3));
  r.pieces.push_back("data: [DONE]\n\n");
  return r;
}

struct Fixture {
  ChatSession s;
  // Shared so that the test can go on queueing replies and reading bodies after the session has
  // been given the transport.
  std::shared_ptr<ScriptedTransport> t = std::make_shared<ScriptedTransport>();
  std::vector<std::string> executed;
  Fixture() {
    s.base_url = "http://127.0.0.1:1/v1";
    s.model = "m";
    s.transport = t;
  }
  vesk_pal::Result<std::string> run(const std::string& q, const CancelCheck& cancel = nullptr,
                                    std::string result = "ok") {
    return chat_run(s, Json(q), nullptr, [this, result](const ToolCall& c) {
      executed.push_back(c["id"].get<std::string>());
      return ToolOutcome{result};
    }, cancel);
  }
};

Json roles(const std::vector<ChatMessage>& h) {
  Json out = Json::array();
  for (const auto& m : h) out.push_back(m["role"]);
  return out;
}

TEST(ChatTurn, ToolRoundsThenReplyWithUsageAndCache) {
  Fixture f;
  f.t->replies = {calls(2, "c"), answer("答")};
  auto r = f.run("问");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "答");
  EXPECT_EQ(roles(f.s.history), Json::parse(R"(["user","assistant","tool","tool","assistant"])"));
  EXPECT_TRUE(f.s.history[1]["content"].is_null());
  EXPECT_EQ(f.executed, (std::vector<std::string>{"c0", "c1"}));
  // The prompt count is the last round's alone, while the turn total adds both rounds: 20 + 3 and
  // 10 + 2.
  EXPECT_EQ(f.s.prompt_tokens, 10u);
  EXPECT_EQ(f.s.turn_tokens, 23u + 12u);
  EXPECT_EQ(f.s.committed_len, 5u);
  EXPECT_TRUE(f.s.size_cache_valid);
  // The cache covers the four entries that the second request sent, for which the service reported
  // 10 prompt tokens. The final answer came later and is not included.
  EXPECT_EQ(f.s.size_cache_count, 4u);
  EXPECT_EQ(f.s.size_cache_tokens, 10u);
  EXPECT_FALSE(validate_messages(f.s.history));
}

TEST(ChatTurn, RoundWithoutUsageLeavesTurnTokensUnset) {
  Fixture f;
  f.t->replies = {calls(1, "c"), answer("答", std::nullopt)};
  ASSERT_TRUE(f.run("问"));
  EXPECT_EQ(f.s.prompt_tokens, 20u);  // the last round that reported usage
  // One round without usage makes the sum unknown, so it stays unset rather than showing the first
  // round's 23.
  EXPECT_FALSE(f.s.turn_tokens);
}

TEST(ChatTurn, ToolCallLimitInTheThirdRound) {
  Fixture f;
  f.s.max_tool_calls = 5;
  f.t->replies = {calls(2, "a"), calls(2, "b"), calls(3, "c")};
  auto r = f.run("问");
  ASSERT_FALSE(r);
  const std::string m = "模型一轮里要调用工具超过 5 次，先停下";
  EXPECT_EQ(r.error(), m);
  // Two calls, two more and the first of the third round reach the limit of 5. c1 and c2 are not
  // run.
  EXPECT_EQ(f.executed, (std::vector<std::string>{"a0", "a1", "b0", "b1", "c0"}));
  const auto& h = f.s.history;
  // One question, two rounds of an assistant message with two results, one with three results, and
  // a closing assistant message: 12 entries. Refused calls still get a tool entry, since a call
  // without a result would make the history invalid.
  ASSERT_EQ(h.size(), 1u + 3 + 3 + 4 + 1);
  EXPECT_EQ(h[h.size() - 3]["content"], m + "（没有执行）");
  EXPECT_EQ(h[h.size() - 2]["content"], m + "（没有执行）");
  EXPECT_EQ(h.back()["content"], "（这一轮中断了：" + m + "）");
  EXPECT_EQ(f.s.committed_len, h.size());
  EXPECT_FALSE(validate_messages(h));
}

TEST(ChatTurn, RoundLimitRefusesTheNextRoundsCalls) {
  Fixture f;
  f.s.max_tool_rounds = 1;
  f.t->replies = {calls(1, "a"), calls(1, "b")};
  auto r = f.run("问");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "模型连续调用工具超过 1 轮，先停下");
  // The refused call of the second round must have been answered too, or this check would report
  // it.
  EXPECT_FALSE(validate_messages(f.s.history));
}

TEST(ChatTurn, CancelBeforeAnyToolRestoresTheHistory) {
  Fixture f;
  f.t->replies = {answer("一")};
  ASSERT_TRUE(f.run("第一问"));
  const auto before = f.s.history;
  bool stop = false;
  // Set only now, so the first question completes. The flag flips during the second question's
  // post, before any of its tools can run.
  f.t->on_post = [&] { stop = true; };
  f.t->replies = {calls(2, "x")};
  auto r = f.run("第二问", [&] { return stop; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "已取消");
  // With no tool run, the question itself is removed as well. Once tools have run, as in the call
  // limit test, the exchange is kept and closed instead.
  EXPECT_EQ(f.s.history, before);
  EXPECT_TRUE(f.executed.empty());
}

TEST(ChatTurn, InvalidStoredHistoryIsCutBackFirst) {
  Fixture f;
  f.t->replies = {answer("一")};
  ASSERT_TRUE(f.run("第一问"));
  // A script left an unanswered tool call behind.
  f.s.history.push_back(Json::parse(R"({"role":"assistant","content":null,"tool_calls":[{"id":"q","function":{"name":"f"}}]})"));
  f.t->replies = {answer("二")};
  ASSERT_TRUE(f.run("第二问"));
  // The first exchange stays and the stray entry is gone, because it lay past the committed length
  // of 2.
  EXPECT_EQ(roles(f.s.history), Json::parse(R"(["user","assistant","user","assistant"])"));
}

TEST(ChatTurn, TrimmingDropsWholeExchangesAndAHugeQuestionIsRefused) {
  Fixture f;
  // The limit applies when a request is made, not to the finished history. The second question
  // makes 3 entries and passes. The third makes 5, drops to 3, and its answer brings the history
  // to 4.
  f.s.max_messages = 3;
  for (const char* q : {"一", "二", "三"}) {
    f.t->replies = {answer(q)};
    ASSERT_TRUE(f.run(q));
  }
  // The third question made five entries: the first exchange went, the second stayed.
  EXPECT_EQ(roles(f.s.history), Json::parse(R"(["user","assistant","user","assistant"])"));
  EXPECT_EQ(f.s.history[0]["content"], "二");
  EXPECT_EQ(f.s.committed_len, 4u);

  Fixture g;
  g.s.max_context_tokens = 100;
  auto r = g.run(std::string(500, 'x'));
  ASSERT_FALSE(r);
  // The 519 is the estimate of the single message: 4 + (4 + 4) + (7 + 500). Dropping older
  // exchanges cannot help here, so the turn ends before anything is posted and the question is not
  // kept.
  EXPECT_EQ(r.error(), "这一轮的内容太长（约 519 token），超过上限 100");
  EXPECT_TRUE(g.s.history.empty());
  EXPECT_TRUE(g.t->bodies.empty());
}

TEST(ChatTurn, StreamOptionsRefusedOnceForTheSessionsLife) {
  Fixture f;
  f.t->replies = {Reply{400, {R"({"error":{"message":"unknown field: stream_options"}})"}}, answer("一"), answer("二")};
  ASSERT_TRUE(f.run("一"));
  ASSERT_TRUE(f.run("二"));
  // Two questions make three posts: the refused request is repeated within the same run without
  // the option, and the caller sees no error. The third body shows that the session remembers the
  // refusal.
  ASSERT_EQ(f.t->bodies.size(), 3u);
  EXPECT_TRUE(f.t->bodies[0].contains("stream_options"));
  EXPECT_FALSE(f.t->bodies[1].contains("stream_options"));
  EXPECT_FALSE(f.t->bodies[2].contains("stream_options"));
}

TEST(ChatTurn, EndingsBeforeAnyRequest) {
  Fixture f;
  // A model name of spaces counts as not set.
  f.s.model = "  ";
  auto r = f.run("问");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "还没有设置模型：base_url 和 model");
  f.s.model = "m";
  f.s.base_url = "http://tolva-test.invalid/v1";
  r = f.run("问");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "模型服务地址要用 https（明文 http 只允许本机）：http://tolva-test.invalid/v1");
  // Both failures come before the first post and leave no question behind, so the same session can
  // be used again.
  EXPECT_TRUE(f.t->bodies.empty());
  EXPECT_TRUE(f.s.history.empty());
}

TEST(ChatTurn, LongResultsAreCutAndCallsWithoutIdsRefused) {
  Fixture f;
  f.t->replies = {calls(1, "c"), answer("答")};
  ASSERT_TRUE(f.run("问", nullptr, std::string(8001, 'r')));
  EXPECT_EQ(f.s.history[2]["content"], std::string(8000, 'r') + "（已截断）");

  Fixture g;
  // The gap is filled with a blank call that has no id. Such a call could never be matched with a
  // result, so the turn is refused and undone.
  Reply gap{200, {call_chunk(0, "a", "f"), call_chunk(2, "b", "g"), "data: [DONE]\n\n"}};  // position 1 stays empty
  g.t->replies = {gap};
  auto r = g.run("问");
  ASSERT_FALSE(r);
  EXPECT_TRUE(g.s.history.empty());
  EXPECT_FALSE(validate_messages(g.s.history));
}

TEST(ChatTurn, TimeLimitTexts) {
  TurnState turn;
  TurnLimits limits;
  // The current time is passed in, so 601 seconds go by without waiting.
  const auto later = turn.turn_start + std::chrono::seconds(601);
  // A limit of whole minutes is worded in minutes, 600 as 10 分钟; 90 and 45 stay in seconds.
  for (auto [seconds, text] : std::vector<std::pair<uint64_t, std::string>>{
           {600, "这一轮超过 10 分钟，先停下"}, {90, "这一轮超过 90 秒，先停下"}, {45, "这一轮超过 45 秒，先停下"}}) {
    limits.max_turn_seconds = seconds;
    EXPECT_EQ(check_turn_limits(turn, limits, LimitCheck::RoundStart, false, 0, nullptr, later).value_or(""), text);
  }
  // Time spent waiting for a person does not count.
  turn.excluded_time = std::chrono::seconds(60);
  limits.max_turn_seconds = 600;
  // 601 seconds less the 60 excluded leaves 541, which is under 600.
  EXPECT_FALSE(check_turn_limits(turn, limits, LimitCheck::RoundStart, false, 0, nullptr, later));
  EXPECT_EQ(check_turn_limits(turn, limits, LimitCheck::ToolCall, false, 0, [] { return true; }, later), "已取消");
}

}  // namespace
}  // namespace vesk_llm
