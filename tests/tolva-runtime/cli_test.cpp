// The command line of TolvaRuntime: usage, refused words and modes not in this build.
#include <gtest/gtest.h>

#include "run_program.h"

using tolva_test::run_program;

// Usage goes to stderr with exit code 2, and a substring search leaves room for other text around
// it.
TEST(TolvaRuntimeCli, NoArgumentShowsUsage) {
  auto r = run_program("TolvaRuntime", {});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("用法：TolvaRuntime <工程目录或 .tv 文件>"), std::string::npos) << r.err;
}

TEST(TolvaRuntimeCli, UnknownDashWordIsRefusedByName) {
  // --help gets no special treatment: it is refused like a made-up word.
  for (std::string word : {"--bogus", "--manager", "--help"}) {
    auto r = run_program("TolvaRuntime", {word});
    EXPECT_EQ(r.exit_code, 2) << word;
    EXPECT_NE(r.err.find("当前 VeskRT 发布模板不包含开发期 CLI 命令: " + word), std::string::npos)
        << r.err;
  }
}

TEST(TolvaRuntimeCli, StudioAloneExitsQuietly) {
  auto r = run_program("TolvaRuntime", {"--studio"});
  // Still exit code 2 as for wrong usage, but stderr must be completely empty.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "");
}
