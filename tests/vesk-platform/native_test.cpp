// Interpreter candidates, the warning box's scripted mode, the UTC offset and data protection.
#include "vesk-platform/native.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <time.h>

#include "test_util.h"

namespace {

using namespace platform_test;
using vesk_platform::add_python_candidate;
using vesk_platform::PythonCandidate;

fs::path touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "#!/bin/sh\n";
  return p;
}

TEST(PythonCandidates, LabelsComeFromTheFolderName) {
  TempDir dir;
  struct Case {
    const char* rel;
    const char* label;
    const char* expected;
  } cases[] = {
      {"Python311/python.exe", "", "3.11"},
      {"python27/python.exe", "", "2.7"},
      {"Python3/python.exe", "", ""},   // one digit only
      {"PythonX/python.exe", "", ""},   // not digits
      {"Python3a1/python.exe", "", ""},
      {"envs/python.exe", "", ""},
      {"Python310/pythonw.exe", "conda base", "conda base"},  // an explicit label wins
  };
  for (const Case& c : cases) {
    std::vector<PythonCandidate> list;
    add_python_candidate(list, touch(dir / c.rel).string(), c.label);
    ASSERT_EQ(list.size(), 1u) << c.rel;
    EXPECT_EQ(list[0].label, c.expected) << c.rel;
  }
}

TEST(PythonCandidates, SkipsMissingStubsAndDuplicates) {
  TempDir dir;
  std::vector<PythonCandidate> list;
  fs::path first = touch(dir / "Python312/python.exe");
  add_python_candidate(list, first.string(), "first");
  std::string upper = (dir / "PYTHON312/PYTHON.EXE").string();
  fs::create_directories(dir / "PYTHON312");
  std::ofstream(upper) << "";
  add_python_candidate(list, upper, "second");  // same path apart from letter case
  add_python_candidate(list, (dir / "missing/python").string(), "");
  add_python_candidate(list, (dir / "Python312").string(), "");  // a folder
  add_python_candidate(list, touch(dir / "AppData/WindowsApps/python.exe").string(), "");
  add_python_candidate(list, touch(dir / "x/windowsAPPS/python3").string(), "");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].label, "first");
  EXPECT_TRUE(vesk_platform::is_store_python_stub("c:\\users\\u\\appdata\\local\\microsoft\\windowsapps\\python.exe"));
  EXPECT_FALSE(vesk_platform::is_store_python_stub("/usr/bin/windowsapps"));
}

TEST(PythonCandidates, SearchOrderIsEnvironmentOptionProjectThenPath) {
  TempDir dir;
  fs::path env = touch(dir / "env/python3"), opt = touch(dir / "opt/python3"),
           proj = touch(dir / "proj/python3"), on_path = touch(dir / "bin/python3");
  setenv("TOLVA_PYTHON", env.c_str(), 1);
  setenv("PATH", ("relative:" + (dir / "bin").string() + ":" + (dir / "env").string()).c_str(), 1);
  auto list = vesk_platform::python_candidates(opt.string(), proj.string());
  std::vector<std::string> paths;
  for (const auto& c : list) paths.push_back(c.path);
  EXPECT_THAT(paths, testing::ElementsAre(env.string(), opt.string(), proj.string(), on_path.string()));
  unsetenv("TOLVA_PYTHON");
}

TEST(NativeHelpers, ScriptedRunsShowNoWarningBox) {
  setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  testing::internal::CaptureStderr();
  vesk_platform::message_box_warning("Tolva 运行时", "不应出现");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  setenv("TOLVA_SCRIPTED_INPUT", "0", 1);
  testing::internal::CaptureStderr();
  vesk_platform::message_box_warning("Tolva 运行时", "没有显示器");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tolva 运行时\n没有显示器\n");
  vesk_platform::attach_parent_console();  // nothing to attach to; must simply return
}

TEST(NativeHelpers, UtcOffsetFollowsTheTimeZone) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(vesk_platform::local_utc_offset_seconds(), 0.0);
  setenv("TZ", "CST-8", 1);  // China Standard Time, 8 h east
  tzset();
  EXPECT_EQ(vesk_platform::local_utc_offset_seconds(), 8 * 3600.0);
  setenv("TZ", "<M0330>+3:30", 1);  // POSIX form: 3 h 30 west of Greenwich
  tzset();
  EXPECT_EQ(vesk_platform::local_utc_offset_seconds(), -(3 * 3600.0 + 1800));
}

TEST(NativeHelpers, ProtectSecretKeepsTheKeyInTheUserDataFolder) {
  TempDir dir;
  setenv("LOCALAPPDATA", dir.path().c_str(), 1);
  const std::string secret = "deepseek-key-值";
  std::vector<uint8_t> plain(secret.begin(), secret.end());
  auto sealed = vesk_platform::protect_secret(plain, true);
  ASSERT_TRUE(sealed) << sealed.error();
  EXPECT_TRUE(fs::exists(dir / "Tolva/user.key"));
  auto back = vesk_platform::protect_secret(*sealed, false);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, plain);
  EXPECT_FALSE(vesk_platform::protect_secret(plain, false));
}

}  // namespace
