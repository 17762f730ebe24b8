// The in-process public program on the counter board and small programs of its own: reads,
// writes and calls with their refusals, start-up failures, calls that wait in a delay, and a
// program value JSON cannot carry.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "vesk-runtime/public_program.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using vesk_runtime::PublicProgram;

// Programs are started from a source file with PublicProgram::start and then driven by method name
// and JSON arguments, as a client would. The helper ask folds answers and errors into one string,
// so a table can list both. Requests in a test share one running program, so their order matters:
// later steps see the values earlier ones left.
const std::string kCounter = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/boards/counter/main.vpy";

// A name with a slash points into a folder that is not created; the write then fails silently and
// the path names no file, which the start-up test uses.
std::string program(const std::string& name, const std::string& text) {
  const fs::path p = fs::path(::testing::TempDir()) / ("public_" + name + ".vpy");
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

std::string ask(PublicProgram& p, const char* method, ordered_json args) {
  // The JSON array is spread into separate arguments. A successful set has no value to give and
  // reads as "null".
  std::vector<ordered_json> a(args.begin(), args.end());
  auto r = p.request(method, a);
  return r ? r->dump() : "error: " + r.error();
}

TEST(PublicProgram, CounterPoints) {
  auto p = PublicProgram::start(kCounter, "mini");
  ASSERT_TRUE(p) << p.error();
  // The get after the set expects 5 where the first one saw 0. An empty argument list is spelled
  // ordered_json::array() because empty braces would make a JSON null. Setting add to true reports
  // the type while setting it to 1 reports that it can't be written, so the type is checked first.
  const std::vector<std::tuple<const char*, ordered_json, std::string>> steps = {
      {"program_get", {"counter"}, R"({"kind":"variable","value":0})"},
      {"program_set", {"counter", 5}, "null"},
      {"program_get", {"counter"}, R"({"kind":"variable","value":5})"},
      {"program_call", {"add", {2, 3}}, "5"},
      {"program_get", {"add"}, R"({"kind":"function"})"},
      {"program_get", {"nope"}, "error: 没有公开符号 nope"},
      {"program_get", {7}, "error: 缺少公开名字"},
      {"program_set", {"counter", 1.5}, "error: counter：要求 int 类型"},
      {"program_set", {"add", 1}, "error: add 不可写（只读或函数）"},
      {"program_set", {"add", true}, "error: add：要求 int 类型"},
      {"program_call", {"add", {1}}, "error: 函数或参数数量不符"},
      {"program_call", {"counter", ordered_json::array()}, "error: 函数或参数数量不符"},
      {"program_call", {"add", 1}, "error: 调用参数必须是列表"},
      {"program_call", {"add", {1, true}}, "error: 参数 b：要求 int 类型"},
      {"program_get", {"counter", 1}, "error: program 请求或参数不符"},
      {"reset", ordered_json::array(), "error: program 请求或参数不符"},
  };
  for (const auto& [method, args, want] : steps) EXPECT_EQ(ask(**p, method, args), want) << method << args.dump();
}

TEST(PublicProgram, StartUpRefusals) {
  for (const char* profile : {"max", "Mini", ""})
    EXPECT_EQ(PublicProgram::start(kCounter, profile).error(), "请选择 Mini 或 Tiny 档") << profile;
  EXPECT_FALSE(PublicProgram::start(program("missing_dir/none", ""), "mini"));
  // The loop never ends, and n is put back to 0 after passing 1000 so that it stays small. Start
  // has to give up by itself, with no fault to report, hence None.
  const std::string forever = program("forever", "n = 0\nwhile True:\n    n = n + 1\n    if n > 1000:\n        n = 0\n");
  EXPECT_EQ(PublicProgram::start(forever, "mini").error(), "Mini 初始化未完成或故障：None");
  auto bad = PublicProgram::start(program("bad", "x = = 1\n"), "mini");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("1"), std::string::npos) << bad.error();
}

TEST(PublicProgram, CallsThatWaitAndValuesJsonCannotCarry) {
  const std::string src =
      "from vorara import delay\n"
      "big = 1.0e308\n"
      "def short() -> int:\n    delay(300)\n    return 1\n"
      "def long() -> int:\n    delay(3000)\n    return 2\n"
      "def blow() -> int:\n    global big\n    big = big * 10.0\n    return 0\n"
      "pub = {\"big\": \"rw\", \"short\": \"call\", \"long\": \"call\", \"blow\": \"call\"}\n";
  auto p = PublicProgram::start(program("waits", src), "mini");
  ASSERT_TRUE(p) << p.error();
  // The clock advances while the call waits, so a delay shorter than 2 s completes.
  EXPECT_EQ(ask(**p, "program_call", {"short", ordered_json::array()}), "1");
  // 1.0e308 times 10 is beyond the largest double and becomes infinity. The call itself succeeds;
  // only the read that follows fails, as JSON has no such number.
  EXPECT_EQ(ask(**p, "program_call", {"blow", ordered_json::array()}), "0");
  EXPECT_EQ(ask(**p, "program_get", {"big"}), "error: JSON 仿真访问不支持非有限浮点值；程序产生了 NaN 或无穷大");
  // A call that outlasts 2 s is aborted; its result is unknown.
  const auto t0 = std::chrono::steady_clock::now();
  // The delay of 3000 ms is past the 2 s limit. This comes last, since the program has been cut
  // off in the middle of a call.
  const std::string r = ask(**p, "program_call", {"long", ordered_json::array()});
  EXPECT_TRUE(r.starts_with("error: 调用故障或执行预算耗尽，结果未知：")) << r;
  // The lower bound shows that the wait took real time, with 100 ms of slack below the limit.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1900));
}

}  // namespace
