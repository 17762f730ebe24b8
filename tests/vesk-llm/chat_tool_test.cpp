// tolva-chat against the chat stub over real HTTP and HTTPS: streamed rounds with tool calls,
// the stream_options retry as the service sees it, the error sentences, and the refusals made
// before anything is sent.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "chat_stub_peer.h"
#include "run_program.h"
#include "vesk-pal/text.h"

namespace {

using Json = nlohmann::ordered_json;
using tolva_test::ChatStub;
using tolva_test::run_program;

// Parses the program's output, one JSON value a line. The empty piece after the last newline is
// skipped; a line that is not JSON makes parse throw, which fails the test.
std::vector<Json> lines(const std::string& out) {
  std::vector<Json> v;
  for (std::string_view l : vesk_pal::split(out, '\n'))
    if (!l.empty()) v.push_back(Json::parse(l));
  return v;
}

// Returns the path so that it can go straight onto a command line. A second call with the same
// name replaces the earlier content.
std::string write_file(const std::string& name, const std::string& text) {
  const std::string path = tolva_test::test_tmp_path(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

// The history rules as the independent checker reads them.
std::string check_history(const std::string& ask_output) {
  const std::string in = write_file("ask-out.jsonl", ask_output);
  const std::string command = "python3 " + std::string(TOLVA_SOURCE_DIR) + "/tests/peers/check_history.py < " + in;
  FILE* p = popen(command.c_str(), "r");
  char buf[256] = {};
  // Only the first line of the checker's output is kept, up to 255 bytes. If the process did not
  // start or printed nothing, the result is empty and the comparison with "valid" fails.
  std::string out = p && std::fgets(buf, sizeof buf, p) ? buf : "";
  if (p) pclose(p);
  return std::string(vesk_pal::trim(out));
}

// Puts the arguments shared by the tests first and the test's own options and questions after
// them.
std::vector<std::string> ask(const std::string& base, std::vector<std::string> extra) {
  std::vector<std::string> a{"ask", "--base-url", base, "--model", "m"};
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

TEST(ChatTool, RequestOfOneRound) {
  // A key made of blanks counts as no key: the blank line after Accept below shows that no
  // Authorization header was added.
  setenv("TOLVA_AI_KEY", "   ", 1);
  auto r = run_program("tolva-chat", {"request", "--base-url", "http://127.0.0.1:9/v1/", "--model", "m", "hi"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto parts = vesk_pal::split(r.out, '\n');
  // Guards the indexing up to parts[4]. The output is the URL, the headers, an empty line and then
  // the body.
  ASSERT_GE(parts.size(), 5u);
  // The base URL was given with a trailing slash, and the joined path still has a single one.
  EXPECT_EQ(parts[0], "http://127.0.0.1:9/v1/chat/completions");
  EXPECT_EQ(parts[1], "Content-Type: application/json");
  EXPECT_EQ(parts[2], "Accept: text/event-stream");
  EXPECT_EQ(parts[3], "");
  Json body = Json::parse(parts[4]);
  std::vector<std::string> keys;
  // ordered_json keeps keys in the order of the text, so this records the order in which the
  // program wrote them.
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"model", "messages", "stream", "stream_options"}));

  setenv("TOLVA_AI_KEY", "sk-secret", 1);
  r = run_program("tolva-chat", {"request", "--base-url", "https://h/v1", "--model", "m", "hi"});
  // The newlines on both sides pin the whole header line, so a key printed next to the mask would
  // not match.
  EXPECT_NE(r.out.find("\nAuthorization: Bearer ***\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("sk-secret"), std::string::npos);
  // A variable outside the key names is never read.
  setenv("AWS_SECRET_ACCESS_KEY", "aws-secret", 1);
  r = run_program("tolva-chat", {"request", "--base-url", "https://h/v1", "--model", "m", "--key-env",
                                 "AWS_SECRET_ACCESS_KEY", "hi"});
  // TOLVA_AI_KEY is still set from the step above, so this also shows that a refused variable name
  // does not fall back to the default key.
  EXPECT_EQ(r.out.find("Authorization"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("AWS_SECRET_ACCESS_KEY"), std::string::npos);
}

TEST(ChatTool, StreamedToolRoundsAgainstTheStub) {
  ChatStub stub("split_tools.json");
  ASSERT_TRUE(stub.started());
  // Maps a tool name to the fixed text that the program returns as that tool's result.
  const std::string tools = write_file("tools.json", R"({"read_point":"3.2","describe_device":"泵在运行"})");
  setenv("TOLVA_AI_KEY", "sk-test", 1);
  auto r = run_program("tolva-chat", ask(stub.base_url(), {"--tools", tools, "液位多少"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  auto out = lines(r.out);
  ASSERT_EQ(out.size(), 7u) << r.out;
  EXPECT_EQ(out[0], Json({{"delta", "你好"}}));
  EXPECT_EQ(out[1], Json({{"delta", "，世界"}}));
  // The arguments are compared as one string, so the fragments of the stream must have been joined
  // exactly.
  EXPECT_EQ(out[2], Json({{"tool", "read_point"}, {"arguments", R"({"object":"plc1","point":"level"})"}}));
  EXPECT_EQ(out[3], Json({{"tool", "describe_device"}, {"arguments", R"({"device":"pump1"})"}}));
  const Json& final = out.back();
  EXPECT_EQ(final["ok"], true);
  EXPECT_EQ(final["prompt_tokens"], 150);
  EXPECT_EQ(final["turn_tokens"], 280);
  EXPECT_EQ(final["history"].back()["content"], "液位 3.2 米");
  EXPECT_EQ(check_history(r.out), "valid");

  auto requests = stub.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"], "/v1/chat/completions");
  EXPECT_EQ(requests[0]["headers"]["Authorization"], "Bearer sk-test");
  EXPECT_EQ(requests[0]["headers"]["Accept"], "text/event-stream");
  // Two requests make up one turn. The second carries four messages: the question, the assistant's
  // message with both calls, and one result for each call.
  EXPECT_EQ(requests[1]["body"]["messages"].size(), 4u);
  EXPECT_EQ(requests[1]["body"]["tools"].size(), 2u);
}

TEST(ChatTool, StreamOptionsRefusedByTheService) {
  ChatStub stub("stream_options_400.json");
  ASSERT_TRUE(stub.started());
  auto r = run_program("tolva-chat", ask(stub.base_url(), {"第一问", "第二问"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  auto requests = stub.requests();
  // Two questions take three requests: the first is refused, goes out again without
  // stream_options, and the second question leaves the field out from the start, so the refusal is
  // remembered.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[0]["body"].contains("stream_options"));
  EXPECT_FALSE(requests[1]["body"].contains("stream_options"));
  EXPECT_EQ(requests[1]["body"]["messages"].size(), 1u);  // the first question again
  EXPECT_FALSE(requests[2]["body"].contains("stream_options"));
  // First question, its answer, second question: the refused attempt left no duplicate in the
  // history.
  EXPECT_EQ(requests[2]["body"]["messages"].size(), 3u);
}

TEST(ChatTool, ErrorSentences) {
  {
    ChatStub stub("error_500.json");
    ASSERT_TRUE(stub.started());
    auto out = lines(run_program("tolva-chat", ask(stub.base_url(), {"问"})).out);
    // back() on an empty vector is undefined, so the test has to stop here if the program printed
    // nothing.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back()["error"], "模型服务出错（HTTP 500）：boom");
    // A question that failed is taken out again, so the history is as it was before the turn.
    EXPECT_EQ(out.back()["history"], Json::array());
  }
  {
    ChatStub stub("error_401.json");
    ASSERT_TRUE(stub.started());
    auto out = lines(run_program("tolva-chat", ask(stub.base_url(), {"问"})).out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back()["error"], "模型服务拒绝了密钥（HTTP 401）：Authentication Fails, Your api key is invalid");
  }
  {
    // A port nobody listens on: bound, never listening, and held while the tool runs, so the
    // connect is refused and no other process can take the port meanwhile.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so the port is 0 and the system picks a free one; getsockname below reads
    // back which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/v1";
    auto out = lines(run_program("tolva-chat", ask(base, {"问"})).out);
    // Closed only after the program has ended, which keeps the port reserved during the attempt.
    close(fd);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back()["error"], "发送：连不上 127.0.0.1");
  }
  {
    setenv("TOLVA_AI_KEY", "sk-test", 1);
    // The address is refused for using plain http with a host other than this machine. The
    // .invalid domain is reserved and does not resolve, so a real attempt would end in a different
    // message.
    auto out = lines(run_program("tolva-chat", ask("http://tolva-test.invalid/v1", {"问"})).out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back()["error"], "模型服务地址要用 https（明文 http 只允许本机）：http://tolva-test.invalid/v1");
  }
}

TEST(ChatTool, ToolCallLimitAndCancelLeaveValidHistories) {
  {
    ChatStub stub("two_calls.json");
    ASSERT_TRUE(stub.started());
    const std::string tools = write_file("tools.json", R"({"ui_inspect":"界面","remote_inspect":"环境"})");
    auto r = run_program("tolva-chat", ask(stub.base_url(), {"--tools", tools, "--max-tool-calls", "1", "看看"}));
    auto out = lines(r.out);
    ASSERT_FALSE(out.empty()) << r.err;
    const std::string m = "模型一轮里要调用工具超过 1 次，先停下";
    EXPECT_EQ(out.back()["error"], m);
    const Json& h = out.back()["history"];
    // Question, assistant message with two calls, two results and a closing note. The call that
    // did not run still needs a result, because a call left unanswered would make the history
    // invalid.
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(h[2]["content"], "界面");
    EXPECT_EQ(h[3]["content"], m + "（没有执行）");
    EXPECT_EQ(h[4]["content"], "（这一轮中断了：" + m + "）");
    EXPECT_EQ(check_history(r.out), "valid");
    // Reaching the limit ends the turn, so no second request carries the results back.
    EXPECT_EQ(stub.requests().size(), 1u);
  }
  {
    ChatStub stub("slow_stream.json");
    ASSERT_TRUE(stub.started());
    auto r = run_program("tolva-chat", ask(stub.base_url(), {"--cancel-after-ms", "100", "慢慢说"}));
    auto out = lines(r.out);
    ASSERT_FALSE(out.empty()) << r.err;
    EXPECT_EQ(out.back()["error"], "已取消");
    // Unlike the tool limit, a cancel during the first answer leaves nothing behind, not even the
    // question.
    EXPECT_EQ(out.back()["history"], Json::array());
  }
}

TEST(ChatTool, HttpsWithATrustedCertificate) {
  const std::string cert = tolva_test::test_tmp_path("cert.pem"), key = tolva_test::test_tmp_path("key.pem");
  // Makes a self-signed certificate valid for one day. The subjectAltName entries matter because
  // clients match the host name against them, and the test connects to localhost.
  const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
                           "/CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
                           key + " -out " + cert + " 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ChatStub stub("plain_json.json", {"--tls", cert, key});
  ASSERT_TRUE(stub.started());
  // OpenSSL reads its trusted certificates from the file named here; without it the self-signed
  // certificate would be rejected.
  setenv("SSL_CERT_FILE", cert.c_str(), 1);
  auto r = run_program("tolva-chat", ask(stub.base_url("https", "localhost"), {"问"}));
  auto out = lines(r.out);
  ASSERT_FALSE(out.empty()) << r.err;
  // The service answers with one plain JSON body instead of a stream, and its text still comes out
  // as a delta line.
  EXPECT_EQ(out.front(), Json({{"delta", "不是流式的回答"}}));
  EXPECT_EQ(out.back()["ok"], true);
  EXPECT_EQ(out.back()["prompt_tokens"], 7);
  // The environment belongs to the whole test process, so the variable is removed before other
  // tests run.
  unsetenv("SSL_CERT_FILE");
}

}  // namespace
