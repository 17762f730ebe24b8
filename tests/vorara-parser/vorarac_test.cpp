// The vorarac developer tool: tree and token output, error lines, exit codes.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "run_program.h"

namespace {

// Binary mode keeps the bytes as given, so the line and column numbers expected below hold on
// every platform. The stream is a temporary, destroyed at the end of its statement, so the text is
// flushed and the file closed before a child process opens the path. Reusing a name overwrites the
// earlier file.
std::string write_source(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(Vorarac, FullWidthColonIsReportedAndTheIfStillParses) {
  std::string path = write_source("k.py", "如果 x：\n    pass\n");
  auto r = tolva_test::run_program("vorarac", {"--parse", path});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("If @1:1-2:9"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Pass"), std::string::npos);
  // Columns count characters, not bytes: 如, 果, the space and x fill columns 1 to 4, so the colon
  // is at 5, although eight UTF-8 bytes precede it.
  EXPECT_EQ(r.err, path + ":1:5: 使用了中文全角标点“：”，应改为英文半角“:”（提示：将“：”替换为“:”）\n");
}

TEST(Vorarac, EnglishAndChineseProgramsPrintTheSameTree) {
  std::string en = write_source("en.py", "def f(x):\n    if x is None:\n        return True\n    return False\n");
  std::string zh = write_source("zh.py", "定义 f(x):\n    如果 x 是 空:\n        返回 真\n    返回 假\n");
  auto a = tolva_test::run_program("vorarac", {"--parse", en});
  auto b = tolva_test::run_program("vorarac", {"--parse", zh});
  EXPECT_EQ(a.exit_code, 0);
  EXPECT_EQ(b.exit_code, 0);
  // Keywords differ in length between the two sources, so positions such as " @1:1-2:9" are cut
  // out before the trees are compared.
  std::regex spans(" @[0-9:-]+");
  EXPECT_EQ(std::regex_replace(a.out, spans, ""), std::regex_replace(b.out, spans, ""));
}

TEST(Vorarac, MegabyteOfNestedParenthesesIsASyntaxError) {
  std::string line = "x = " + std::string(100000, '(') + "1" + std::string(100000, ')') + "\n";
  // Each line is 200,006 bytes, so the loop stops after six lines, at 1,200,036 bytes.
  std::string text;
  while (text.size() < (1u << 20)) text += line;
  std::string path = write_source("deep.py", text);
  auto r = tolva_test::run_program("vorarac", {"--parse", path});
  EXPECT_EQ(r.exit_code, 1);
  // The first parenthesis is at column 5, so column 205 is the 201st: 200 levels are accepted and
  // the next one is reported.
  EXPECT_NE(r.err.find(":1:205: 嵌套层数过深，请拆分表达式或代码块"), std::string::npos) << r.err.substr(0, 300);
}

TEST(Vorarac, TokensAndUsage) {
  std::string path = write_source("t.py", "x = 'a\n");
  auto t = tolva_test::run_program("vorarac", {"--tokens", path});
  EXPECT_EQ(t.exit_code, 1);
  // Tokens are still printed to stdout when the lexer reports an error on stderr.
  EXPECT_NE(t.out.find("1:1 NAME \"x\""), std::string::npos) << t.out;
  EXPECT_NE(t.err.find(":1:5: 字符串缺少结束引号"), std::string::npos) << t.err;

  std::string ok = write_source("ok.py", "x = 1\n");
  EXPECT_EQ(tolva_test::run_program("vorarac", {"--parse", ok}).exit_code, 0);
  // Exit code 2 means bad usage or an unreadable file, while 1 means errors in the source itself.
  EXPECT_EQ(tolva_test::run_program("vorarac", {}).exit_code, 2);
  EXPECT_EQ(tolva_test::run_program("vorarac", {"--parse"}).exit_code, 2);
  EXPECT_EQ(tolva_test::run_program("vorarac", {"--bogus", ok}).exit_code, 2);
  EXPECT_EQ(tolva_test::run_program("vorarac", {"--parse", "/nonexistent/x.py"}).exit_code, 2);
  // Without --parse/--tokens the file is compiled; statements the compiler cannot translate
  // yet are compile errors, not a crash.
  EXPECT_EQ(tolva_test::run_program("vorarac", {ok}).exit_code, 0);
  auto c = tolva_test::run_program("vorarac", {write_source("refused.py", "del x\n")});
  EXPECT_EQ(c.exit_code, 1);
  EXPECT_FALSE(c.err.empty());
}

}  // namespace
