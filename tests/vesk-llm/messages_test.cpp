// The history rules, the request of one round, the service-address check and the size estimate.
#include <gtest/gtest.h>

#include "vesk-llm/chat.h"

namespace vesk_llm {
namespace {

// Builds chat sessions and message histories from JSON literals and compares what the
// request-building functions return with exact expected text. The helpers turn a literal into the
// message list that validation and the request body take. Nothing is sent here, so session fields
// are set by hand and changed between assertions; within a test, later expectations depend on the
// earlier assignments. Because bodies and headers are compared as whole strings, key order and
// line endings are part of what is fixed.
Json parse(const char* text) { return Json::parse(text); }

std::vector<ChatMessage> history(const char* json_array) {
  std::vector<ChatMessage> h;
  for (const Json& m : parse(json_array)) h.push_back(m);
  return h;
}

TEST(ChatMessages, HistoryRules) {
  struct Case {
    const char* history;
    const char* expected;  // nullptr: valid
  };
  // Positions in the messages count from 1, so the entry at index 3 is reported as 第 4 条. Tool
  // results may answer their calls in any order, as c2 before c1 shows, but all of them must
  // arrive before the next message that is not a tool result. With calls c1, c2 and c3 and only c2
  // answered, the error names c1 and c3.
  const Case cases[] = {
      {"[]", nullptr},
      {R"([{"role":"user","content":"hi"},{"role":"assistant","content":""}])", nullptr},
      {R"([{"role":"assistant","content":"x"}])", "第 1 条要是 user，不是 assistant"},
      {R"([{"role":"tool","tool_call_id":"a","content":"x"}])", "第 1 条要是 user，不是 tool"},
      {R"([{"role":"user","content":"a"},{"role":"system","content":"s"}])",
       "第 2 条是 system：系统提示写在 system_prompt 里"},
      {R"([{"content":"a"}])", "第 1 条的 role 是“”，只认 user、assistant、tool"},
      {R"([{"role":"user","content":"a"},{"role":"bot","content":"b"}])", "第 2 条的 role 是“bot”，只认 user、assistant、tool"},
      {R"([{"role":"user","content":[]}])", "第 1 条的 content 格式无效，user 可以包含文字和图片"},
      {R"([{"role":"user","content":[{"type":"image_url","image_url":{"url":""}}]}])",
       "第 1 条的 content 格式无效，user 可以包含文字和图片"},
      {R"([{"role":"user","content":[{"type":"text","text":"看"},{"type":"image_url","image_url":{"url":"data:x"}}]}])",
       nullptr},
      {R"([{"role":"user","content":"a"},{"role":"assistant","content":[{"type":"text","text":"x"}]}])",
       "第 2 条的 content 格式无效，user 可以包含文字和图片"},
      {R"([{"role":"user","content":"a"},{"role":"assistant","content":null,"tool_calls":[
           {"id":"c1","type":"function","function":{"name":"f","arguments":"{}"}},
           {"id":"c2","type":"function","function":{"name":"g","arguments":"{}"}}]},
          {"role":"tool","tool_call_id":"c2","content":"2"},{"role":"tool","tool_call_id":"c1","content":"1"},
          {"role":"assistant","content":"ok"}])",
       nullptr},
      {R"([{"role":"user","content":"a"},{"role":"assistant","content":null,"tool_calls":[
           {"id":"c1","function":{"name":"f"}},{"id":"c2","function":{"name":"g"}},{"id":"c3","function":{"name":"h"}}]},
          {"role":"tool","tool_call_id":"c2","content":"2"},{"role":"user","content":"b"}])",
       "第 4 条前面的工具调用 c1、c3 没有结果"},
      {R"([{"role":"user","content":"a"},{"role":"assistant","content":null,"tool_calls":[{"id":"c1","function":{"name":"f"}}]},
          {"role":"tool","tool_call_id":"zz","content":"2"}])",
       "第 3 条 tool 的 tool_call_id “zz” 对不上紧挨着的前面的工具调用"},
      {R"([{"role":"user","content":"a"},{"role":"assistant","content":null,"tool_calls":[{"id":"","function":{"name":"f"}}]}])",
       "第 2 条的工具调用要有 id 和 function.name"},
      {R"([{"role":"user","content":"a"},{"role":"assistant","content":null,"tool_calls":[{"id":"c9","function":{"name":"f"}}]}])",
       "最后的工具调用 c9 没有结果"},
      {R"([{"role":"user","content":"a"},{"role":"assistant","content":"x","tool_calls":"none"},{"role":"user","content":"b"}])",
       nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = validate_messages(history(c.history));
    // A null expectation means the history must pass. Otherwise the whole sentence is compared,
    // and "(valid)" appears in the failure output when no error came back.
    if (c.expected) {
      EXPECT_EQ(got.value_or("(valid)"), c.expected) << c.history;
    } else {
      // The dereference is reached only when the assertion fails, which is when got holds a value.
      EXPECT_FALSE(got) << c.history << " -> " << *got;
    }
  }
}

TEST(ChatMessages, RequestUrlHeadersAndBody) {
  ChatSession s;
  s.model = "deepseek-chat";
  // Spaces around the base and slashes at its end are dropped before the path is added. A base
  // that already ends in /chat/completions is kept, so the path is not doubled.
  for (auto [base, url] : std::vector<std::pair<std::string, std::string>>{
           {"https://api.example.com/v1/", "https://api.example.com/v1/chat/completions"},
           {" https://h/v1/chat/completions// ", "https://h/v1/chat/completions"},
           {"http://127.0.0.1:9", "http://127.0.0.1:9/chat/completions"}}) {
    s.base_url = base;
    EXPECT_EQ(request_url(s), url) << base;
  }
  // A key of spaces alone counts as no key, so no Authorization line is written. A real key is
  // trimmed before it goes after Bearer.
  s.api_key = "   ";
  EXPECT_EQ(request_header_text(s), "Content-Type: application/json\r\nAccept: text/event-stream\r\n");
  s.api_key = " sk-1 ";
  EXPECT_EQ(request_header_text(s),
            "Content-Type: application/json\r\nAccept: text/event-stream\r\nAuthorization: Bearer sk-1\r\n");

  // With no system prompt and no tools set, the body has neither a system message nor a tools key,
  // rather than empty ones.
  s.history = history(R"([{"role":"user","content":"液位"}])");
  EXPECT_EQ(request_body(s),
            R"({"model":"deepseek-chat","messages":[{"role":"user","content":"液位"}],"stream":true,"stream_options":{"include_usage":true}})");
  // The system prompt becomes the first message of the body without being stored in the history,
  // which is why validation can refuse system entries there.
  s.system_prompt = "你是助手";
  s.stream_options_rejected = true;
  s.tools.push_back({"read_point", "读点", parse(R"({"type":"object","properties":{}})")});
  EXPECT_EQ(request_body(s),
            R"({"model":"deepseek-chat","messages":[{"role":"system","content":"你是助手"},{"role":"user","content":"液位"}],"stream":true,)"
            R"("tools":[{"type":"function","function":{"name":"read_point","description":"读点","parameters":{"type":"object","properties":{}}}}]})");
}

TEST(ChatMessages, PlainHttpOnlyToThisMachine) {
  for (const char* ok : {"https://api.example.com/v1", "http://127.0.0.1:9/v1", "http://127.9.8.7/v1", "HTTP://LOCALHOST:80",
                         "http://[::1]:8080/v1", "http://user@localhost/v1", "ftp://x"})
    EXPECT_FALSE(check_service_url(ok)) << ok;
  for (const char* bad : {"http://tolva-test.invalid/v1", "http://128.0.0.1/", "http://localhost.example.com/",
                          "http://127.0.0.1@evil.example/", "http://[::2]/", "http://10.0.0.5:11434"})
    EXPECT_EQ(check_service_url(bad).value_or(""), std::string("模型服务地址要用 https（明文 http 只允许本机）：") + bad) << bad;
}

TEST(ChatMessages, SizeEstimateAndItsCache) {
  EXPECT_EQ(estimate_value_size(parse("null")), 4u);
  EXPECT_EQ(estimate_value_size(parse("false")), 5u);
  EXPECT_EQ(estimate_value_size(parse("12.5")), 4u);
  // Text is counted by character, not by byte: these three characters take nine bytes in UTF-8 but
  // count 3.
  EXPECT_EQ(estimate_value_size(Json("液位高")), 3u);
  EXPECT_EQ(estimate_value_size(parse(R"(["ab",1])")), 2u + 2 + 1);
  // {"role":"user","content":"hi"}: 4 + (4 + 4) + (7 + 2)
  EXPECT_EQ(estimate_value_size(parse(R"({"role":"user","content":"hi"})")), 21u);
  const Json image = parse(R"({"type":"image_url","image_url":{"url":"data:image/png;base64,AAAAAAAAAAAAAAAA"}})");
  // An image part has a flat cost. Counted like ordinary text, this short data URL would come to
  // less than 100.
  EXPECT_EQ(estimate_value_size(image), 2048u);

  ChatSession s;
  s.system_prompt = "系统";
  s.tools.push_back({"ab", "说明", parse(R"({})")});
  s.history = history(R"([{"role":"user","content":"hi"},{"role":"assistant","content":"yo"}])");
  // The parts are 2 for the system prompt, 8 for the tool, 21 for the first message and 26 for the
  // second, 57 in all. The second is 4 + (4 + 9) + (7 + 2).
  EXPECT_EQ(estimate_request_size(s), 2u + (2 + 2 + 4) + 21 + 26);
  s.size_cache_valid = true;
  // The cached figure stands for the prompt, the tools and the first message together, so only the
  // second message is estimated on top: 1000 + 26.
  s.size_cache_count = 1;
  s.size_cache_tokens = 1000;
  EXPECT_EQ(estimate_request_size(s), 1000u + 26);
  s.size_cache_count = 3;  // past the history: not used
  EXPECT_EQ(estimate_request_size(s), 57u);
  // Clearing must also reset the cache and the committed length, since both describe entries that
  // are gone.
  clear_history(s);
  EXPECT_TRUE(s.history.empty());
  EXPECT_FALSE(s.size_cache_valid);
  EXPECT_EQ(s.committed_len, 0u);
}

}  // namespace
}  // namespace vesk_llm
