// fmtool over small files: check, dump and write, exit codes and messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "run_program.h"

namespace {

// Binary mode keeps the CRLF of the write test unchanged on each platform. The stream is a
// temporary that closes at the end of its statement, so the content is on disk before the tool
// starts.
std::string temp_file(const std::string& name, const std::string& content) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST(Fmtool, DumpShowsTheTree) {
  std::string path = temp_file("a.fm",
                               "Form Main:\n    Button button1:\n        text = \"OK\"\n"
                               "        onClick -> button1_click\n");
  auto r = tolva_test::run_program("fmtool", {"dump", path});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto j = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(j["root"], "Form Main");
  ASSERT_EQ(j["body"]["children"].size(), 1u);
  const auto& button = j["body"]["children"][0];
  EXPECT_EQ(button["kind"], "Button");
  EXPECT_EQ(button["name"], "button1");
  EXPECT_EQ(button["body"]["properties"][0]["name"], "text");
  EXPECT_EQ(button["body"]["properties"][0]["kind"], "Text");
  EXPECT_EQ(button["body"]["properties"][0]["text"], "OK");
  // The dump shows the normalized event name, not the onClick of the source.
  EXPECT_EQ(button["body"]["events"][0]["event"], "on_click");
  EXPECT_EQ(button["body"]["events"][0]["handler"], "button1_click");
}

TEST(Fmtool, CheckReportsErrors) {
  const std::string bad = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/fm/bad/";
  // Each message ends in a newline because the whole error stream is compared.
  const std::pair<const char*, std::string> cases[] = {
      {"not_utf8.fm", "not UTF-8: invalid utf-8 sequence of 1 bytes from index 0\n"},
      {"empty.fm", "empty source\n"},
      {"bare_form_root.fm",
       "root must be \"Form Name:\", \"Part Name:\", \"Dump Name:\", \"Lesson Name:\", "
       "\"Project:\", \"Objects:\" or a definition root (\"Ports:\", \"Components:\" \u2026), got "
       "Form\n"},
      {"indent.fm", "line 2: indentation must use 4 spaces\n"},
      {"literal.fm", "line 4: unsupported literal: x y\n"},  // [[[[ and an open quote are kept
  };
  for (const auto& [file, message] : cases) {
    auto r = tolva_test::run_program("fmtool", {"check", bad + file});
    EXPECT_EQ(r.exit_code, 1) << file;
    EXPECT_EQ(r.err, message) << file;
    // Errors go to the error stream, and standard output stays empty.
    EXPECT_EQ(r.out, "") << file;
  }
  auto ok = tolva_test::run_program("fmtool", {"check", temp_file("ok.fm", "Project:\n")});
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(ok.err, "");
}

TEST(Fmtool, WriteAndUsage) {
  // The writer gives one canonical form: CRLF becomes LF, the comment is dropped, "=" and "->" get
  // a space on both sides, and onClick is written as on_click.
  auto r = tolva_test::run_program(
      "fmtool", {"write", temp_file("w.fm", "Form A:\r\n# c\r\n    x=1\r\n    Button b:\r\n        onClick->go\r\n")});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Form A:\n    x = 1\n    Button b:\n        on_click -> go\n");

  // Wrong usage exits with 2: no arguments, an unknown command, or a command without its file. A
  // file that cannot be read or parsed exits with 1.
  EXPECT_EQ(tolva_test::run_program("fmtool", {}).exit_code, 2);
  EXPECT_EQ(tolva_test::run_program("fmtool", {"frob", "x.fm"}).exit_code, 2);
  EXPECT_EQ(tolva_test::run_program("fmtool", {"check"}).exit_code, 2);
  // A missing file and a directory must both end in the same kind of read error.
  for (const std::string& unreadable : {std::string("/nonexistent/x.fm"), ::testing::TempDir()}) {
    auto r = tolva_test::run_program("fmtool", {"check", unreadable});
    EXPECT_EQ(r.exit_code, 1) << unreadable;
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << unreadable;
  }
  // A sparse 10 GB file is refused by its size, not read.
  const std::string huge = temp_file("huge.fm", "Form A:\n  broken\n");
  // The shift is done in uintmax_t because 10 << 30 does not fit a 32-bit int. The result,
  // 10737418240 bytes, is far above the limit of 64 * 1024 * 1024 = 67108864.
  std::filesystem::resize_file(huge, uintmax_t{10} << 30);
  auto big = tolva_test::run_program("fmtool", {"check", huge});
  // The output has been captured by now, so the file can go before the checks.
  std::filesystem::remove(huge);
  EXPECT_EQ(big.exit_code, 1);
  // The content also has a line indented by two spaces. Had the tool parsed it, an indentation
  // message would stand here, so this text shows that the size was checked first.
  EXPECT_EQ(big.err, "fmtool: cannot read " + huge + ": 文件过大（10737418240 字节，超过限制 67108864 字节）\n");
}

}  // namespace
