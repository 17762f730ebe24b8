// The runtime carrying a Studio image: the launch of the library, start failures, a console word
// that skips the Studio, a Studio library that hosts a run and publishes through the host table,
// and publishing from such an executable, which never copies the Studio.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "run_program.h"
#include "launcher_test_files.h"
#include "studio_image.h"

namespace fs = std::filesystem;
using launcher_test::read_text;
using launcher_test::tmp;
using tolva_test::run_program;

namespace {

fs::path runtime() { return fs::path(TOLVA_BIN_DIR) / "TolvaRuntime"; }
fs::path stub(const std::string& name) { return fs::path(TOLVA_TESTS_DIR) / (name + ".so"); }

// The runtime followed by `library` stored as a version-1 image (or `version` with the stored
// bytes), executable.
fs::path make_image(const std::string& name, const fs::path& library, uint32_t version = 1) {
  const std::string lib = read_text(library);
  std::string file = read_text(runtime());
  file += lib;
  auto digest = tolva_runtime::sha256_digest({reinterpret_cast<const uint8_t*>(lib.data()), lib.size()});
  const auto trailer = launcher_test::studio_trailer(version, lib.size(), *digest);
  file.append(trailer.begin(), trailer.end());
  const fs::path exe = tmp(name);
  std::ofstream(exe, std::ios::binary) << file;
  fs::permissions(exe, fs::perms::owner_all);
  return exe;
}

class StudioLaunch : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LOCALAPPDATA", tmp("data").c_str(), 1);
    ::setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  void TearDown() override {
    for (const char* name : {"LOCALAPPDATA", "TOLVA_SCRIPTED_INPUT", "STUB_PUBLISH_OUT"}) ::unsetenv(name);
  }
};

}  // namespace

TEST_F(StudioLaunch, ExitCodeIsTheStudiosAndTheCacheHoldsTheLibrary) {
  const fs::path exe = make_image("rt1", stub("stub_studio"));
  auto r = run_program(exe.string(), {"--help"});
  EXPECT_EQ(r.exit_code, 42) << r.err;
  auto found = tolva_runtime::find_studio_image(exe);
  ASSERT_TRUE(std::holds_alternative<tolva_runtime::StudioImage>(found));
  std::string hex;
  for (uint8_t b : std::get<tolva_runtime::StudioImage>(found).digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  EXPECT_EQ(read_text(tmp("data/Tolva/StudioModules") / hex / "TolvaStudioModule.dll"),
            read_text(stub("stub_studio")));

  // A console word is one of the tools, not the Studio.
  r = run_program(exe.string(), {"--manager"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "当前 VeskRT 发布模板不包含开发期 CLI 命令: --manager\n");

  // The copy published from it has no Studio, and runs as the project.
  const fs::path out = tmp("from_studio");
  ASSERT_EQ(run_program(exe.string(), {"--publish", "tests/fixtures/run/hello", out.string()}).exit_code, 0);
  ASSERT_EQ(run_program("TolvaRuntime", {"--publish", "tests/fixtures/run/hello", tmp("plain").string()}).exit_code, 0);
  EXPECT_TRUE(read_text(out) == read_text(tmp("plain")));
  EXPECT_TRUE(std::holds_alternative<tolva_runtime::StudioImageAbsent>(tolva_runtime::find_studio_image(out)));
}

TEST_F(StudioLaunch, StartFailuresEndWithExitOne) {
  struct Case {
    std::string library;
    uint32_t version;
    std::string error;
  };
  const Case cases[] = {
      {"stub_studio_no_entry", 1, "finding Studio extension entry point: "},
      {"stub_studio", 4, "reading Studio image: unsupported Studio image version\n"},
  };
  for (const Case& c : cases) {
    const fs::path exe = make_image("failing", stub(c.library), c.version);
    auto r = run_program(exe.string(), {});
    EXPECT_EQ(r.exit_code, 1) << c.library;
    EXPECT_EQ(r.err.rfind("Tolva Studio 启动失败：" + c.error, 0), 0u) << r.err;
    EXPECT_THAT(read_text(tmp("failing.log")), testing::HasSubstr("Tolva Studio 启动失败：" + c.error));
    fs::remove(exe);
    fs::remove(tmp("failing.log"));
  }
}

TEST_F(StudioLaunch, HostedRunAndPublishThroughTheHostTable) {
  const fs::path exe = make_image("rth", stub("stub_studio_host"));
  const fs::path out = tmp("sp");
  ::setenv("STUB_PUBLISH_OUT", out.c_str(), 1);
  auto r = run_program(exe.string(), {});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The run's messages reach the Studio's callback, in order, ending with its exit.
  EXPECT_THAT(r.out, testing::HasSubstr("{\"kind\":\"output\",\"stream\":\"stdout\",\"text\":\"你好，运行时\\n\"}\n"));
  EXPECT_THAT(r.out, testing::HasSubstr("{\"kind\":\"status\",\"state\":\"exited\"}\n已发布 " + out.string() + "："));
  ASSERT_EQ(run_program("TolvaRuntime", {"--publish", "tests/fixtures/run/hello", tmp("plain").string()}).exit_code, 0);
  EXPECT_TRUE(read_text(out) == read_text(tmp("plain")));
}
