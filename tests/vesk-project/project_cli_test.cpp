// TolvaRuntime over projects: a fixture folder is opened and run, a broken one gives the
// loader's message, a bundle appended to the executable is found and run, and --veskrt-info
// prints the build descriptor.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "run_program.h"
#include "vesk-project/bundle.h"

using tolva_test::run_program;
namespace fs = std::filesystem;

namespace {
const std::string kFixtures = "tests/fixtures/projects/";
constexpr const char* kExited = "{\"kind\":\"status\",\"state\":\"exited\"}\n";

// The host may say it is ready before the input ends: then the running status comes first.
std::string without_running_status(std::string out) {
  if (out.starts_with(R"({"kind":"status","state":"running",)")) out = out.substr(out.find('\n') + 1);
  return out;
}

// The runs here are scripted (no box waits for a person) and end with their closed input.
struct Scripted {
  Scripted() {
    setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
};
}  // namespace

TEST(project_cli, RunsAFixtureUntilItsStudioInputEnds) {
  Scripted scripted;
  auto r = run_program("TolvaRuntime", {"--studio", kFixtures + "minimal"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(without_running_status(r.out), kExited) << r.out;
}

TEST(project_cli, BrokenProjectGivesTheLoadersMessage) {
  Scripted scripted;
  auto r = run_program("TolvaRuntime", {kFixtures + "broken/bad-root"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "打不开工程：" + kFixtures + "broken/bad-root/bad-root.tv：根行应为 Project:\n");
}

TEST(project_cli, VeskrtInfoPrintsTheBuildDescriptor) {
  auto r = run_program("TolvaRuntime", {"--veskrt-info"});
  EXPECT_EQ(r.exit_code, 0);
  auto info = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(info["available_mask"], "0x000000000000373f");
  EXPECT_EQ(info["available_modules"].size(), 11u);
  const auto& m = info["build_manifest"];
  EXPECT_EQ(m["schema_version"], 1);
  EXPECT_EQ(m["build_id"], "windows-x64-vesk2d-d3d12-m373f");
  EXPECT_EQ(m["runtime_version"], "0.1.0");
  EXPECT_EQ(m["available_modules"], 14143);
  EXPECT_EQ(m.begin().key(), "schema_version");
  EXPECT_EQ(r.out.find(' '), std::string::npos);  // compact
}

// A published program: the runtime image with a bundle appended; it needs no argument.
TEST(project_cli, BundleAppendedToTheExecutableIsRun) {
  Scripted scripted;
  const fs::path dir = fs::temp_directory_path() / ("tolva-project-cli-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path exe = dir / "PumpStation";
  fs::copy_file(fs::path(TOLVA_BIN_DIR) / "TolvaRuntime", exe);
  std::vector<vesk_project::BundleFile> files;
  auto add = [&](std::string path, std::string text) {
    files.push_back({std::move(path), std::vector<uint8_t>(text.begin(), text.end()),
                     vesk_project::EntryKind::Text, false});
  };
  add("pump.tv", "Project:\n    title = \"发布的泵站\"\n    entryForm = \"Main\"\n");
  add("forms/Alarms/Alarms.fm", "Form Alarms:\n");
  add("forms/Main/Main.fm", "Form Main:\n");
  auto payload = vesk_project::build_bundle("pump", std::move(files));
  ASSERT_TRUE(payload);
  {
    std::ofstream out(exe, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(payload->data()), std::streamsize(payload->size()));
  }
  const std::string relative = fs::relative(exe, TOLVA_BIN_DIR).string();
  auto r = run_program(relative, {"--studio"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(without_running_status(r.out), kExited) << r.out;
  fs::remove_all(dir);
}
