// The run log end to end, through a probe program copied into a temporary folder so that the log
// it writes beside itself is the test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "log_format.h"
#include "vesk-platform/log.h"
#include "test_util.h"

namespace {

using namespace platform_test;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

const fs::path kProbe = fs::path(TOLVA_TEST_BIN_DIR) / "log_probe";

// Runs the probe from a fresh copy in `dir`, with the per-user data folder inside `dir` too.
RunResult probe(const TempDir& dir, const std::vector<std::string>& args,
                std::map<std::string, std::optional<std::string>> env = {}) {
  // The program is copied only on the first call for a folder. Later calls with the same `dir`
  // reuse it and append to the same log, and a test may change bin/ in between.
  fs::path exe = dir / "bin/log_probe";
  if (!fs::exists(exe)) {
    fs::create_directories(dir / "bin");
    copy_program(kProbe, dir / "bin");
  }
  // emplace leaves an entry that the test passed in, even one set to nullopt; these two lines only
  // fill in defaults.
  env.emplace("LOCALAPPDATA", (dir / "data").string());
  env.emplace("TOLVA_SCRIPTED_INPUT", "1");
  return run(exe, args, env);
}

// A line without the "+Nms " stamp gives UINT64_MAX, so it fails an upper bound such as "below
// 40".
uint64_t millis_of(const std::string& line) {
  std::smatch m;
  static const std::regex re(R"(^\+(\d+)ms )");
  if (!std::regex_search(line, m, re)) return UINT64_MAX;
  return std::stoull(m[1]);
}

TEST(RunLog, EachRunAppendsAHeaderAndTimedLines) {
  TempDir dir;
  for (int run_no = 0; run_no < 2; ++run_no) {
    RunResult r = probe(dir, {"line:你好", "sleep:40", "twolines"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  auto lines = lines_of(read_file(dir / "bin/log_probe.log"));
  ASSERT_EQ(lines.size(), 8u);
  const std::regex header(R"(^==== start, unix time \d{10,}, pid \d+, version 0\.1\.0, )" +
                          (dir / "bin/log_probe").string() + R"( line:你好 sleep:40 twolines$)");
  for (size_t run_no = 0; run_no < 2; ++run_no) {
    const size_t at = run_no * 4;
    EXPECT_TRUE(std::regex_search(lines[at], header)) << lines[at];
    EXPECT_THAT(lines[at + 1], testing::MatchesRegex(R"(\+[0-9]+ms 你好)"));
    // The stamps count from each run's own start. The first line is written before the 40 ms sleep
    // and the next one after it, in the second run as in the first.
    EXPECT_LT(millis_of(lines[at + 1]), 40u);
    EXPECT_THAT(lines[at + 2], testing::MatchesRegex(R"(\+[0-9]+ms two)"));
    EXPECT_GE(millis_of(lines[at + 2]), 40u);
    EXPECT_EQ(lines[at + 3], "lines");  // a text with a line break is written unchanged
  }
}

// Covers both ways to give the value, as the next argument and after '='. The trailing "--x" shows
// that only one argument is masked after the option.
TEST(RunLog, SecretOptionValuesAreMasked) {
  TempDir dir;
  RunResult r = probe(dir, {"--session-token", "tok-123", "--session-token=tok-456", "--x"});
  ASSERT_EQ(r.exit_code, 0);
  std::string log = read_file(dir / "bin/log_probe.log");
  EXPECT_THAT(log, HasSubstr(" --session-token *** --session-token=*** --x\n"));
  // The option's own name contains "token" but not "tok-", so this search can hit only the values.
  EXPECT_THAT(log, Not(HasSubstr("tok-")));
}

TEST(RunLog, NothingIsLoggedBeforeStartUpButFilesCanBeAppended) {
  TempDir dir;
  RunResult r = probe(dir, {"nostart", "line:lost", "append:other.log:kept"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_FALSE(fs::exists(dir / "bin/log_probe.log"));
  EXPECT_FALSE(fs::exists(dir / "data/Tolva/logs/log_probe.log"));
  // append_log_file works without start-up, puts a relative name beside the executable and adds
  // the line break.
  EXPECT_EQ(read_file(dir / "bin/other.log"), "kept\n");
}

TEST(RunLog, FallsBackToTheDataFolderWhenTheExecutableFolderCannotBeWritten) {
  TempDir dir;
  // A folder in the log file's place makes the open fail even for root, who ignores modes.
  fs::create_directories(dir / "bin/log_probe.log");
  // bin/ exists by now but the program does not, so probe still copies it in. The header must move
  // to the data folder along with the line.
  RunResult r = probe(dir, {"line:moved"});
  ASSERT_EQ(r.exit_code, 0);
  auto lines = lines_of(read_file(dir / "data/Tolva/logs/log_probe.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], StartsWith("==== start, unix time "));
  EXPECT_THAT(lines[1], testing::MatchesRegex(R"(\+[0-9]+ms moved)"));
}

TEST(RunLog, ReadOnlyExecutableFolderMovesTheLog) {
  TempDir dir;
  probe(dir, {"nostart"});  // places the copy
  // This must follow the call above: once the folder is read-only, the program could no longer be
  // copied into it.
  chmod((dir / "bin").c_str(), 0555);
  // Root writes into read-only folders through CAP_DAC_OVERRIDE: the probe then runs without it
  // (dropped from its bounding set, so its exec does not grant it), as a user's program would.
  RunResult r = geteuid() == 0 ? run("/usr/bin/setpriv",
                                     {"--bounding-set=-dac_override", "--", (dir / "bin/log_probe").string(), "line:moved"},
                                     {{"LOCALAPPDATA", (dir / "data").string()}, {"TOLVA_SCRIPTED_INPUT", "1"}})
                               : probe(dir, {"line:moved"});
  // Restored before the assertions, since a failing ASSERT returns at once and files in a
  // read-only folder cannot be deleted by an ordinary user.
  chmod((dir / "bin").c_str(), 0755);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_FALSE(fs::exists(dir / "bin/log_probe.log"));
  EXPECT_THAT(read_file(dir / "data/Tolva/logs/log_probe.log"), HasSubstr("ms moved\n"));
}

// LOCALAPPDATA wins over XDG_DATA_HOME, which wins over HOME with ".local/share" added. A relative
// XDG_DATA_HOME is passed over, as the last row shows.
TEST(RunLog, DataFolderFollowsTheEnvironment) {
  TempDir dir;
  const std::string base = dir.path().string();
  struct Case {
    std::optional<std::string> local, xdg, home;
    std::string expected;
  } cases[] = {
      {base + "/local", base + "/xdg", base + "/home", base + "/local/Tolva"},
      {std::nullopt, base + "/xdg", base + "/home", base + "/xdg/Tolva"},
      {std::nullopt, std::nullopt, base + "/home", base + "/home/.local/share/Tolva"},
      {std::nullopt, "relative/xdg", base + "/home", base + "/home/.local/share/Tolva"},
  };
  for (const Case& c : cases) {
    // All three variables are given in each row, so that neither probe's default for LOCALAPPDATA
    // nor the tester's own environment decides the result.
    RunResult r = probe(dir, {"nostart", "appdata"},
                        {{"LOCALAPPDATA", c.local}, {"XDG_DATA_HOME", c.xdg}, {"HOME", c.home}});
    EXPECT_EQ(r.out, c.expected + "\n");
    struct stat st {};
    // The test makes none of these folders, so this also shows that asking for the path creates
    // it, open to its owner only.
    ASSERT_EQ(stat(c.expected.c_str(), &st), 0) << c.expected;
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST(CrashFilter, AFaultLeavesANativeCrashLine) {
  TempDir dir;
  RunResult r = probe(dir, {"line:before", "crash"});
  EXPECT_NE(r.exit_code, 0);  // killed by SIGSEGV, or the sanitizer's report exits 1
  auto lines = lines_of(read_file(dir / "bin/log_probe.log"));
  // The header, "before" and the crash line. The code is the signal number in hexadecimal: 0x0B is
  // 11, SIGSEGV.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[2], testing::MatchesRegex(R"(\+[0-9]+ms native crash: exception 0x0000000B at )" +
                                              (dir / "bin/log_probe").string() + R"(\+0x[0-9A-F]+)"));
}

// A handler cannot run on the stack that has just run out, so this line appears only if it has a
// stack of its own. "at /" accepts any module with an absolute path.
TEST(CrashFilter, AStackOverflowIsCaughtOnTheAlternateStack) {
  TempDir dir;
  RunResult r = probe(dir, {"overflow"});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_THAT(read_file(dir / "bin/log_probe.log"), HasSubstr("ms native crash: exception 0x0000000B at /"));
}

TEST(CrashFilter, AbortIsLoggedAndStillEndsTheProcess) {
  TempDir dir;
  RunResult r = probe(dir, {"abort"});
  // The handler must log and then let the signal take its course: the process still ends by
  // SIGABRT, which is 6 and appears as 0x00000006.
  EXPECT_EQ(r.signal, SIGABRT);
  EXPECT_THAT(read_file(dir / "bin/log_probe.log"), HasSubstr("ms native crash: exception 0x00000006 at /"));
}

TEST(CrashFilter, FormatsCodeModuleAndOffset) {
  char buf[256];
  vesk_platform::detail::FixedText out(buf, sizeof buf);
  // The offset is the address minus the module's base: 0x7f0000001a2b - 0x7f0000000000 = 0x1A2B.
  vesk_platform::detail::format_crash_text(out, 0xC0000005u, "/opt/tolva/libvesk.so",
                                           0x7f0000001a2b, 0x7f0000000000);
  EXPECT_STREQ(buf, "native crash: exception 0xC0000005 at /opt/tolva/libvesk.so+0x1A2B");
  vesk_platform::detail::FixedText none(buf, sizeof buf);
  // With no module name and base 0, the offset is the whole address.
  vesk_platform::detail::format_crash_text(none, 11, "", 0xdeadbeef, 0);
  EXPECT_STREQ(buf, "native crash: exception 0x0000000B at +0xDEADBEEF");
  // Eight bytes hold seven characters and the terminator, so "native crash" is cut after "native
  // ".
  char tiny[8];
  vesk_platform::detail::FixedText cut(tiny, sizeof tiny);
  cut.text("native crash");
  EXPECT_STREQ(tiny, "native ");
}

TEST(RenderFailure, IsFiledLoggedPrintedAndFailsTheRun) {
  TempDir dir;
  // Present but empty still counts as a scripted run: no box.
  RunResult r = probe(dir, {"render:设备已移除"}, {{"TOLVA_SCRIPTED_INPUT", ""}});
  // One report reaches three places, checked below: stderr, renderer.log and the run log. It also
  // sets the failure flag, which the probe turns into exit code 1.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "设备已移除\n");
  EXPECT_EQ(read_file(dir / "bin/renderer.log"), "设备已移除\n");
  EXPECT_THAT(read_file(dir / "bin/log_probe.log"), HasSubstr("ms rendering failed: 设备已移除\n"));
}

TEST(RenderFailure, WithoutADisplayTheBoxGoesToStderr) {
  TempDir dir;
  // nullopt takes away the default that marks a scripted run, so the box is attempted. The message
  // then appears twice on stderr: once from the report and once as the box's text under its title.
  RunResult r = probe(dir, {"render:GPU lost"},
                      {{"TOLVA_SCRIPTED_INPUT", std::nullopt}, {"SDL_VIDEODRIVER", "dummy"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "GPU lost\nTolva 渲染失败（未启用 CPU 回退）\nGPU lost\n");
}

TEST(FrameStats, OnlyTheFirstFrameIsLogged) {
  TempDir dir;
  RunResult r = probe(dir, {"frames:3"});
  // Three frames of 250 microseconds each give 750.
  EXPECT_EQ(r.out, "frames 3 work 750\n");
  std::string log = read_file(dir / "bin/log_probe.log");
  EXPECT_THAT(log, testing::ContainsRegex(R"(\+[0-9]+ms first frame presented \([0-9]+ ms\))"));
  // The first and last hit are the same, so the line occurs once; the check before has shown that
  // it is there.
  EXPECT_EQ(log.find("first frame"), log.rfind("first frame"));
}

// With no message the text ends after the column; otherwise a colon and a line break come before
// the message.
TEST(PanicHook, LogLineSaysWhereAndWhat) {
  EXPECT_EQ(vesk_platform::panic_log_text("2026-01-02T03:04:05Z", "src/a.cpp", 12, 7, ""),
            "panic (2026-01-02T03:04:05Z): panicked at src/a.cpp:12:7");
  EXPECT_EQ(vesk_platform::panic_log_text("2026-01-02T03:04:05Z", "src/a.cpp", 12, 7, "event loop"),
            "panic (2026-01-02T03:04:05Z): panicked at src/a.cpp:12:7:\nevent loop");
}

TEST(RuntimeLog, TolvaRuntimeAppendsOneRunPerStart) {
  TempDir dir;
  fs::path exe = copy_program(fs::path(TOLVA_BIN_DIR) / "TolvaRuntime", dir.path());
  // Both starts use the same copy, so the second must append to the log and not replace it. The
  // exit code is not checked, only the log.
  for (int i = 0; i < 2; ++i) run(exe, {"--publish"}, {{"LOCALAPPDATA", (dir / "data").string()}});
  auto lines = lines_of(read_file(dir / "TolvaRuntime.log"));
  // One header per start and nothing else.
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines)
    EXPECT_THAT(line, testing::MatchesRegex(R"(==== start, unix time [0-9]+, pid [0-9]+, version 0\.1\.0, )" +
                                            exe.string() + " --publish"));
}

}  // namespace
