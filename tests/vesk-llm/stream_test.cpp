// Server-sent events into text, tool calls and usage; unstreamed replies; status sentences.
#include <gtest/gtest.h>

#include "vesk-llm/stream.h"

namespace vesk_llm {
namespace {

// Feeds raw bytes to a stream reader and collects what comes out, both the accumulated reply and
// the text pieces handed to the callback. The reader is declared last because it is built from the
// accumulator, and its callback appends to the list of pieces. That callback captures this, so a
// copied Read would still write into the original; each case therefore makes its own. Replies that
// were not streamed need finish_reply once all bytes are in.
struct Read {
  StreamAccumulator acc;
  std::vector<std::string> deltas;
  StreamReader reader{acc, [this](std::string_view t) { deltas.emplace_back(t); }, nullptr};
  void feed(std::string_view bytes) {
    reader.sse_read_events(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
};

TEST(ChatStream, LinesJoinedAcrossPiecesAndMalformedOnesSkipped) {
  // The blank, comment and event lines produce nothing, the broken line is skipped without ending
  // the stream, and data: is accepted with or without a space after it.
  const std::string stream =
      "data: {\"choices\":[{\"delta\":{\"content\":\"液位\"}}],\"usage\":null}\r\n\r\n"
      ": comment\n"
      "event: ping\n"
      "data: {broken\n"
      "data: {\"choices\":[{\"delta\":{\"content\":\"正常\"}}]}\n"
      "data:{\"choices\":[],\"usage\":{\"prompt_tokens\":9,\"completion_tokens\":2}}\n"
      "data: [DONE]\n";
  // Every split point, including those inside a multi-byte character.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    Read r;
    // The temporary string is gone after this call, so an unfinished line has to be kept by the
    // reader itself until the next feed.
    r.feed(stream.substr(0, cut));
    r.feed(stream.substr(cut));
    ASSERT_EQ(r.acc.content, "液位正常") << cut;
    // The pieces stay the same two for every cut, so text is passed on per complete line, not per
    // feed.
    ASSERT_EQ(r.deltas, (std::vector<std::string>{"液位", "正常"})) << cut;
    ASSERT_TRUE(r.reader.done());
    ASSERT_EQ(r.acc.usage, std::make_pair(uint64_t{9}, uint64_t{2}));
  }
}

// Chunks are read in place; what counts as JSON must be exactly what the JSON parser accepts.
TEST(ChatStream, ChunkTextAcceptedExactlyAsJson) {
  // Valid and invalid values are mixed without marking which is which, because Json::accept
  // decides below. With -0 the chunk is read and content becomes x; with 01 the chunk is dropped
  // and content stays empty.
  const char* extras[] = {
      "1", "-0", "0.5e-3", "1E+9", "01", "-", "1.", ".5", "1e", "+1", "\"a\\u00e9\\ud83d\\ude00\"", "\"\\ud83d\"",
      "\"\\ude00\"", "\"\\x\"", "\"tab\there\"", "[1,]", "[1 2]", "{\"a\":1,}", "{\"a\" 1}", "{1:2}", "[]", "{}",
      "[[[]]]", "true", "tru", "nul", "null ", "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"", "[1,{\"b\":[null,false]}]", "\"\\u12\""};
  for (const char* extra : extras) {
    const std::string payload = std::string(R"({"choices":[{"delta":{"content":"x"}}],"extra":)") + extra + "}";
    Read r;
    r.feed("data: " + payload + "\n");
    EXPECT_EQ(r.acc.content == "x", Json::accept(payload)) << payload;
  }
  Read r;
  r.feed("data: {\"choices\":[{\"delta\":{\"con\\u0074ent\":\"\\u6db2\\u4f4d\",\"content\":\"\\u6db2\\u4f4d\\ud83d\\ude00\"}}]} \n");
  EXPECT_EQ(r.acc.content, "液位😀");  // escaped names match, and the last of equal names counts
  Read deep;
  // This is valid JSON, but its nesting goes past the reader's depth limit, so the text at its
  // front must not come through either.
  deep.feed("data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}],\"d\":" + std::string(130, '[') + std::string(130, ']') + "}\n");
  EXPECT_TRUE(deep.acc.content.empty());
}

TEST(ChatStream, ToolCallsByIndexAndTheIndexCap) {
  Read r;
  auto call = [&](const std::string& element) {
    r.feed("data: {\"choices\":[{\"delta\":{\"tool_calls\":[" + element + "]}}],\"usage\":null}\n");
  };
  // Name and arguments arrive in fragments that are joined per index, even with another call in
  // between: read_ + point, and {"ob + ject":1}.
  call(R"({"index":0,"id":"a","function":{"name":"read_","arguments":"{\"ob"}})");
  call(R"({"index":1,"id":"b","function":{"name":"describe_device","arguments":""}})");
  call(R"({"index":0,"function":{"name":"point","arguments":"ject\":1}"}})");
  call(R"({"index":1,"function":{"arguments":"{}"}})");
  call(R"({"index":1000000000000,"function":{"arguments":"x"}})");  // skipped whole
  r.feed("data: {\"choices\":[{\"delta\":{\"content\":\"c\",\"tool_calls\":[{\"index\":256}]}}],"
         "\"usage\":{\"prompt_tokens\":1,\"completion_tokens\":1}}\n");  // skipped whole, usage too
  call(R"({"id":"c","function":{"name":"ui_inspect"}})");  // no index: a new call
  ASSERT_EQ(r.acc.tool_calls.size(), 3u);
  EXPECT_EQ(r.acc.tool_calls[0].id, "a");
  EXPECT_EQ(r.acc.tool_calls[0].name, "read_point");
  EXPECT_EQ(r.acc.tool_calls[0].arguments, "{\"object\":1}");
  EXPECT_EQ(r.acc.tool_calls[1].arguments, "{}");
  EXPECT_EQ(r.acc.tool_calls[2].name, "ui_inspect");
  EXPECT_TRUE(r.acc.content.empty());
  EXPECT_FALSE(r.acc.usage);
  // Index 255 is the highest one taken. The list grows to 256 entries, with blank ones filling
  // positions 3 to 254.
  call(R"({"index":255,"id":"z","function":{"name":"f"}})");
  EXPECT_EQ(r.acc.tool_calls.size(), 256u);
}

TEST(ChatStream, UnstreamedCompletionAndUnreadableReply) {
  Read r;
  // This body has no data: lines, and it is split over two feeds. It can be parsed only after the
  // end, so finish_reply does that and hands the whole text to the callback as one piece.
  r.feed(R"({"choices":[{"index":0,"message":{"role":"assistant","content":"整段回答"}}],)");
  r.feed(R"("usage":{"prompt_tokens":5,"completion_tokens":4}})");
  ASSERT_TRUE(finish_reply(r.acc, r.reader, [&](std::string_view t) { r.deltas.emplace_back(t); }));
  EXPECT_EQ(r.acc.content, "整段回答");
  EXPECT_EQ(r.deltas, std::vector<std::string>{"整段回答"});
  EXPECT_EQ(r.acc.usage, std::make_pair(uint64_t{5}, uint64_t{4}));

  Read bad;
  bad.feed("<html>" + std::string(300, 'x'));
  auto done = finish_reply(bad.acc, bad.reader, nullptr);
  ASSERT_FALSE(done);
  // The excerpt stops at 200 characters: 6 for <html> and 194 of the 300 x.
  EXPECT_EQ(done.error(), "模型服务的回答看不懂：<html>" + std::string(194, 'x'));

  Read deep;  // nesting past 128 levels is not read
  deep.feed(std::string(200, '[') + std::string(200, ']'));
  EXPECT_FALSE(finish_reply(deep.acc, deep.reader, nullptr));
}

TEST(ChatStream, StatusSentences) {
  // The detail is error.message if there is one, else error when it is a string, else the raw
  // body.
  EXPECT_EQ(http_status_text(500, R"({"error":{"message":"boom"}})"), "模型服务出错（HTTP 500）：boom");
  EXPECT_EQ(http_status_text(401, R"({"error":"bad key"})"), "模型服务拒绝了密钥（HTTP 401）：bad key");
  EXPECT_EQ(http_status_text(403, R"({"x":1})"), R"(模型服务拒绝了密钥（HTTP 403）：{"x":1})");
  EXPECT_EQ(http_status_text(404, "nope"), "模型服务没有这个地址或模型（HTTP 404）：nope");
  EXPECT_EQ(http_status_text(429, ""), "模型服务忙或额度用完（HTTP 429）：");
  const std::string long_body(150, 'a');
  // The detail is cut at 200 characters, here 150 a and 50 b.
  EXPECT_EQ(http_status_text(502, long_body + std::string(150, 'b')), "模型服务出错（HTTP 502）：" + long_body + std::string(50, 'b'));
  EXPECT_TRUE(rejects_stream_options(400, "unknown field stream_options"));
  EXPECT_TRUE(rejects_stream_options(422, "include_usage is not allowed"));
  // Both conditions must hold: a status such as 400 or 422, and a body that mentions the option.
  EXPECT_FALSE(rejects_stream_options(500, "stream_options"));
  EXPECT_FALSE(rejects_stream_options(400, "bad request"));
}

}  // namespace
}  // namespace vesk_llm
