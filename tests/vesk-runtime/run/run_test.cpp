// Whole runs of TolvaRuntime over the fixtures: a Studio-driven run ends with its input, each
// kind of script host starts and is stopped, start failures and warnings say what they are, and
// a published program checks its manifest and writes its database templates.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "run_program.h"
#include "vesk-pal/text.h"

namespace fs = std::filesystem;
using tolva_test::run_program;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string last_line(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A runtime of its own in a fresh folder (a hard link), so its log holds only this test's runs.
struct OwnRuntime {
  fs::path dir;
  fs::path exe;
  OwnRuntime() {
    dir = fs::path(testing::TempDir()) / ("rt-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    exe = dir / "TolvaRuntime";
    std::error_code ec;
    fs::create_hard_link(fs::path(TOLVA_BIN_DIR) / "TolvaRuntime", exe, ec);
    if (ec) fs::copy_file(fs::path(TOLVA_BIN_DIR) / "TolvaRuntime", exe);
  }
  std::string log() const { return read_all(dir / "TolvaRuntime.log"); }
};

// Every run here is scripted: no box waits for a person.
struct Scripted {
  Scripted() {
    ::setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::unsetenv("TOLVA_HOST_SUBPROCESS");
    ::unsetenv("TOLVA_PYTHON");
  }
};

constexpr const char* kExited = R"({"kind":"status","state":"exited"})";

}  // namespace

TEST(ProjectRun, StudioRunEndsWithItsInputForEachHostKind) {
  Scripted scripted;
  OwnRuntime rt;
  struct Case {
    const char* subprocess;
    const char* logged;
  };
  for (const Case& c : {Case{"0", "runtime host started (in-process, "}, Case{"1", "runtime host started (subprocess, "}}) {
    ::setenv("TOLVA_HOST_SUBPROCESS", c.subprocess, 1);
    auto r = run_program(rt.exe.string(), {"--studio", "tests/fixtures/run/hello"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(last_line(r.out), kExited) << r.out;
    EXPECT_TRUE(contains(rt.log(), c.logged)) << rt.log();
  }
  const std::string log = rt.log();
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(runtime host started \(in-process, [0-9]+ ms\))"))) << log;
  // The host child is gone once the run has ended. Input that ends at once may stop the run
  // before a slow child (a sanitizer build on a busy machine) has written its own header, so
  // the check looks for any process still running this runtime as a host.
  std::smatch m;
  if (std::regex_search(log, m, std::regex(R"(pid ([0-9]+), version 0\.1\.0, \S+ --vp-host)"))) {
    EXPECT_NE(::kill(std::stoi(m[1]), 0), 0);
  }
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string cmdline = read_all(entry.path() / "cmdline");
    EXPECT_FALSE(cmdline.rfind(rt.exe.string() + '\0', 0) == 0 && contains(cmdline, std::string("--vp-host", 10)))
        << "host child still running: " << entry.path();
  }
}

// The runtime's secrets (the device service with its token, the AI keys) stay with the
// runtime: a host child does not inherit them (its /proc/self/environ), and scripts do not see
// them in os.environ in either host. A plain AI setting is no secret and stays.
TEST(ProjectRun, SecretsReachNeitherChildrenNorScripts) {
  Scripted scripted;
  const std::pair<const char*, std::string> secrets[] = {
      {"TOLVA_AI_KEY", "sk-runtime"},
      {"OPENAI_API_KEY", "sk-openai"},
      {"TOLVA_AI_TOKEN", "t0ken"},
      {"TOLVA_VORARA_SERVICE", "127.0.0.1:9#service-token"},
      {"TOLVA_AI_MODEL", "deepseek-chat"},
  };
  for (const auto& [name, value] : secrets) ::setenv(name, value.c_str(), 1);
  // Neither host kind lets the script read a process's environment (the in-process host's is
  // the runtime's own, with every secret).
  for (const char* subprocess : {"1", "0"}) {
    ::setenv("TOLVA_HOST_SUBPROCESS", subprocess, 1);
    auto r = run_program("TolvaRuntime", {"tests/fixtures/run/secrets"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string printed = r.out + r.err;  // a plain run writes what scripts print to the log stream
    EXPECT_TRUE(contains(printed, "environ: TOLVA_AI_MODEL\nprocess: refused\nprocess: refused\n"))
        << subprocess << ": " << printed;
  }
  // A Python host child: the names its process holds.
  ::unsetenv("TOLVA_HOST_SUBPROCESS");
  const fs::path names = fs::path(testing::TempDir()) / ("env-" + std::to_string(::getpid()));
  ::setenv("TOLVA_TEST_ENV_OUT", names.c_str(), 1);
  ::setenv("TOLVA_PYTHON", (fs::current_path() / "tests/fixtures/run/env_host.sh").c_str(), 1);
  auto r = run_program("TolvaRuntime", {"--studio", "tests/fixtures/run/hello"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string held = vesk_pal::cat("\n", read_all(names));
  for (const auto& [name, value] : secrets) {
    const bool secret = std::string(name) != "TOLVA_AI_MODEL";
    EXPECT_EQ(contains(held, vesk_pal::cat("\n", name, "\n")), !secret) << name;
  }
  ::unsetenv("TOLVA_PYTHON");
  ::unsetenv("TOLVA_TEST_ENV_OUT");
  for (const auto& [name, value] : secrets) ::unsetenv(name);
}

TEST(ProjectRun, AStubbornHostIsEndedAndTheStatusStillFollows) {
  Scripted scripted;
  ::setenv("TOLVA_PYTHON", (fs::current_path() / "tests/fixtures/run/stubborn_host.sh").c_str(), 1);
  const auto start = std::chrono::steady_clock::now();
  auto r = run_program("TolvaRuntime", {"--studio", "tests/fixtures/run/hello"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(last_line(r.out), kExited);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Without a display a start failure is told once on stderr: the box that stands in for it there
// would only print the same text a second time.
TEST(ProjectRun, AStartFailureWithoutADisplayIsToldOnce) {
  Scripted scripted;
  ::unsetenv("TOLVA_SCRIPTED_INPUT");
  auto r = run_program("TolvaRuntime", {"/nonexistent"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "打不开工程：/nonexistent: No such file or directory\n");
}

// A run that never started is looked into in its log like any other: the log keeps why, and
// that the run ended with its code.
TEST(ProjectRun, AProjectThatDoesNotOpenIsInTheLog) {
  Scripted scripted;
  const fs::path empty = fs::path(testing::TempDir()) / ("empty-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  const fs::path broken = fs::path(testing::TempDir()) / ("broken-" + std::to_string(::getpid()));
  fs::create_directories(broken / "forms" / "Main");
  std::ofstream(broken / "broken.tv") << "Project:\n    entryForm = \"Main\"\n";
  std::ofstream(broken / "forms" / "Main" / "Main.fm") << "Form Main:\n    Button b1\n        text = \"x\"\n";
  OwnRuntime rt;
  for (const fs::path& project : {fs::path("/nonexistent"), empty, broken}) {
    fs::remove(rt.dir / "TolvaRuntime.log");
    auto r = run_program(rt.exe.string(), {project.string()});
    EXPECT_EQ(r.exit_code, 2) << project;
    const std::string log = rt.log();
    EXPECT_TRUE(contains(log, "打不开工程：" + project.string())) << log;
    EXPECT_TRUE(contains(log, "run ended (exit code 2)")) << log;
  }
  fs::remove_all(empty);
  fs::remove_all(broken);
}

// A run on a machine with no display at all (no X, no Wayland, no driver chosen) says nothing on
// the user's error stream that the program did not say itself.
TEST(ProjectRun, NoDisplayNoLibraryNoise) {
  Scripted scripted;
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    ::unsetenv(name);
  }
  auto r = run_program("TolvaRuntime", {"tests/fixtures/run/hello"});
  for (const Saved& s : saved)
    if (s.value) ::setenv(s.name.c_str(), s.value->c_str(), 1);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(contains(r.err, "XDG_RUNTIME_DIR")) << r.err;
  EXPECT_TRUE(contains(r.err, "你好，运行时")) << r.err;
}

TEST(ProjectRun, StartFailuresAndWarnings) {
  Scripted scripted;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* python;
    int exit_code;
    std::vector<std::string> err;
  };
  const Case cases[] = {
      {"no such project", {"/nonexistent"}, nullptr, 2, {"打不开工程："}},
      // No host could be started: the project did not start, and the run says so in its exit code.
      {"TOLVA_PYTHON names nothing", {"tests/fixtures/run/hello"}, "/nope", 1, {"TOLVA_PYTHON 指向的 /nope 不存在\n"}},
      {"an empty TOLVA_PYTHON is unset", {"--studio", "tests/fixtures/run/hello"}, "", 0, {}},
      {"a bad icon", {"--studio", "tests/fixtures/run/badicon"}, nullptr, 0,
       {"WARNING: Project.icon 无法解码图标 readme.txt\n"}},
      {"objects with problems",
       {"--studio", "tests/fixtures/run/objects"},
       nullptr,
       0,
       {"对象 Port1 的类型 SerialPort 在本阶段还没有驱动\n",
        "设备对象 Pump1（objects.fm 第 17 行）：Pump1 的操作 start：“Tank1.level >= 3”要写成 对象.点位 = 值\n",
        "设备对象 Sim1（objects.fm 第 22 行）：Sim1：已经有叫这个名字的对象\n"}},
  };
  for (const Case& c : cases) {
    if (c.python) ::setenv("TOLVA_PYTHON", c.python, 1);
    else ::unsetenv("TOLVA_PYTHON");
    auto r = run_program("TolvaRuntime", c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.err;
    for (std::string e : c.err) {
      // Linked to a Studio, the run's own output is a JSON output line for it instead.
      if (c.args[0] == "--studio" && e.starts_with("WARNING")) e = e.substr(0, e.size() - 1) + "\\n";
      EXPECT_TRUE(contains(r.err + r.out, e)) << c.what << "\n" << r.err << r.out;
    }
    if (c.args[0] == "--studio") {
      EXPECT_EQ(last_line(r.out), kExited) << c.what;
    }
  }
  // Linked to a Studio, the open error is also one output line for it.
  auto linked = run_program("TolvaRuntime", {"--studio", "/nonexistent"});
  EXPECT_EQ(linked.exit_code, 2);
  EXPECT_TRUE(contains(linked.out, R"({"kind":"output","stream":"stderr","text":"打不开工程：)")) << linked.out;
}

// Initial breakpoints that are not JSON are no reason to refuse the run: it starts without them.
TEST(ProjectRun, BreakpointsThatAreNotJsonAreLeftOut) {
  Scripted scripted;
  ::setenv("TOLVA_VORARA_BREAKPOINTS", "{\"Main.py\": [3", 1);
  auto r = run_program("TolvaRuntime", {"--studio", "tests/fixtures/run/hello"});
  ::unsetenv("TOLVA_VORARA_BREAKPOINTS");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(last_line(r.out), kExited);
}

TEST(ProjectRun, PublishedProgramsCheckTheirManifestAndWriteTemplates) {
  Scripted scripted;
  const fs::path dir = fs::path(testing::TempDir()) / ("pub-" + std::to_string(::getpid()));
  fs::create_directories(dir / "p1" );
  fs::create_directories(dir / "p3");
  const std::string runtime = std::string(TOLVA_BIN_DIR) + "/TolvaRuntime";
  const std::string manifest =
      R"({"format_version":1,"target_id":"t","direct_modules":15,"required_modules":16383,"template_build_id":"b",)"
      R"("template_available_modules":14143,"exact_trim":false,"payload_sha256":"0","signature_state":"unsigned"})";
  std::ofstream(dir / "m.json") << manifest;
  std::ofstream(dir / "m2.json") << manifest << "x";
  std::ofstream(dir / "plant.db") << "SQLite template";

  auto make = [&](const std::string& project, const fs::path& out, const std::string& entry) {
    auto r = run_program("tolva-bundle", {"make", runtime, project, out.string(), "--entry", entry});
    EXPECT_EQ(r.exit_code, 0) << r.err;
  };
  make("tests/fixtures/run/hello", dir / "p1/p1", ".veskrt/manifest.json=" + (dir / "m.json").string());
  auto refused = run_program((dir / "p1/p1").string(), {});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err,
            "VeskRT 启动校验失败：当前 Runtime 缺少工程必需模块 [VeskPhy2D, VeskPhy3D, VeskGame] "
            "(required=0x3fff, available=0x373f)\n");
  auto listed = run_program("tolva-bundle", {"list", (dir / "p1/p1").string()});
  EXPECT_TRUE(contains(listed.out, "text hello.tv ")) << listed.out;
  EXPECT_TRUE(contains(listed.out, "binary .veskrt/manifest.json " + std::to_string(manifest.size()) + "\n"));
  EXPECT_TRUE(contains(listed.out, " sealed\n"));
  EXPECT_EQ(run_program("tolva-bundle", {"list", runtime}).exit_code, 1);
  fs::remove(dir / "p1/p1");  // each program is a whole runtime: one at a time on the disk

  make("tests/fixtures/run/hello", dir / "p1/p2", ".veskrt/manifest.json=" + (dir / "m2.json").string());
  auto ignored = run_program((dir / "p1/p2").string(), {"--studio"});
  EXPECT_EQ(ignored.exit_code, 0) << ignored.err;
  EXPECT_EQ(last_line(ignored.out), kExited);
  fs::remove(dir / "p1/p2");

  // With a runtimeDataId the data lives under the user's data folder, not beside the program.
  make("tests/fixtures/run/datadb", dir / "p3/p3", "data/plant.db=" + (dir / "plant.db").string() + ":template");
  ::unsetenv("LOCALAPPDATA");
  ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
  const fs::path db = dir / "xdg/Tolva/acme/data/plant.db";
  for (int run = 0; run < 2; ++run) {
    auto r = run_program((dir / "p3/p3").string(), {"--studio"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_all(db), "SQLite template");
    if (run == 0 && fs::exists(db)) fs::last_write_time(db, fs::last_write_time(db) - std::chrono::hours(1));
  }
  // The second run kept the file it found (its time was set back an hour after the first).
  EXPECT_LT(fs::last_write_time(db), fs::file_time_type::clock::now() - std::chrono::minutes(30));
  EXPECT_FALSE(fs::exists(dir / "p3/data"));
  fs::remove(dir / "p3/p3");
  // Without one, the data folder is the program's own folder.
  make("tests/fixtures/run/hello", dir / "p1/p4", "data/plant.db=" + (dir / "plant.db").string() + ":template");
  EXPECT_EQ(run_program((dir / "p1/p4").string(), {"--studio"}).exit_code, 0);
  EXPECT_EQ(read_all(dir / "p1/data/plant.db"), "SQLite template");
  fs::remove_all(dir);
}

// A custom control's script lives only inside the published program: in either kind of host
// the control runs there as it does from the project folder, instead of being isolated because
// its script is not on the disk.
TEST(ProjectRun, PublishedCustomControlsRunTheirScripts) {
  Scripted scripted;
  const fs::path dir = fs::path(testing::TempDir()) / ("pubctl-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path project = dir / "project";
  fs::copy("tests/fixtures/run/published_control", project, fs::copy_options::recursive);
  // A timer of the main form ends each run once the control has been created.
  std::ofstream(project / "forms/Main/Main.fm", std::ios::app)
      << "    Timer done:\n        interval = 100\n        onTimer -> done_timer\n";
  std::ofstream(project / "forms/Main/Main.py") << "class Main(Form):\n    def done_timer(self):\n        self.close()\n";
  const fs::path program = dir / "out/published_control";
  auto published = run_program(std::string(TOLVA_BIN_DIR) + "/TolvaRuntime", {"--publish", project.string(), program.string()});
  ASSERT_EQ(published.exit_code, 0) << published.err;
  ASSERT_TRUE(contains(published.out, "含 1 个扩展控件")) << published.out;
  // The script is sealed in the bundle, and the project folder is no longer there to fall back on.
  fs::remove_all(project);

  for (const char* subprocess : {"0", "1"}) {
    ::setenv("TOLVA_HOST_SUBPROCESS", subprocess, 1);
    auto r = run_program(program.string(), {});
    EXPECT_EQ(r.exit_code, 0) << subprocess << ": " << r.err;
    EXPECT_TRUE(contains(r.err, "控件脚本已运行 ℃\n")) << subprocess << ": " << r.err;
    EXPECT_FALSE(contains(r.err, "读不了")) << subprocess << ": " << r.err;
    EXPECT_FALSE(contains(r.err, "隔离")) << subprocess << ": " << r.err;
  }
  ::unsetenv("TOLVA_HOST_SUBPROCESS");
  fs::remove_all(dir);
}

// Labels of four megabytes each, one wrapped and one on a single line, cost little more than
// their text: only what can show in a label is laid out and drawn (they once took gigabytes).
TEST(ProjectRun, BigLabelTextsCostAboutTheirSize) {
  Scripted scripted;
  const fs::path dir = fs::path(testing::TempDir()) / ("big-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy("tests/fixtures/run/hello", dir / "p", fs::copy_options::recursive);
  std::string text;
  for (int i = 0; text.size() < (size_t{4} << 20); ++i) text += i % 9 == 8 ? "阀门\\n" : "泵站 压力 flow ";
  std::string form = read_all(dir / "p/forms/Main/Main.fm");
  const std::string label = "    Label lblMsg:\n        text = \"等待\"\n";
  ASSERT_NE(form.find(label), std::string::npos);
  form.replace(form.find(label), label.size(),
               "    Label lblMsg:\n        text = \"" + text + "\"\n        word_wrap = true\n" +
                   "    Label lblLine:\n        text = \"" + text + "\"\n        left = 20\n        top = 40\n" +
                   "        width = 200\n        height = 28\n");
  std::ofstream(dir / "p/forms/Main/Main.fm", std::ios::binary) << form;
  auto r = run_program("TolvaRuntime", {(dir / "p").string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  struct rusage usage{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kLimitKb = 2L << 20;  // the sanitizer's own shadow and quarantine
#else
  constexpr long kLimitKb = 600L << 10;
#endif
  EXPECT_LT(usage.ru_maxrss, kLimitKb);
  fs::remove_all(dir);
}

// A property write too large for the link to a host in its own process is an error the script
// sees, and nothing of it reaches standard error raw (a cut line was once printed as output).
TEST(ProjectRun, AChildHostRefusesAMessageLongerThanTheLinkCarries) {
  Scripted scripted;
  const fs::path dir = fs::path(testing::TempDir()) / ("huge-set-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy("tests/fixtures/run/hello", dir / "p", fs::copy_options::recursive);
  std::ofstream(dir / "p/forms/Main/Main.py", std::ios::binary) << R"(
class Main(Form):
    def timer1_timer(self):
        self.timer1.enabled = False
        try:
            self.lblMsg.text = "y" * (50 * 2**20)
            print("写入了", len(self.lblMsg.text))
        except RuntimeError as e:
            print("拒绝：", e)
        self.lblMsg.text = "z" * (2**20)
        print("再写", len(self.lblMsg.text))
        self.close()
)";
  ::setenv("TOLVA_HOST_SUBPROCESS", "1", 1);
  auto r = run_program("TolvaRuntime", {(dir / "p").string()});
  ::unsetenv("TOLVA_HOST_SUBPROCESS");
  EXPECT_EQ(r.exit_code, 0) << r.err.substr(0, 2000);
  EXPECT_TRUE(contains(r.err, "拒绝： 发给运行时的消息（set）有 52428872 字节，超过宿主连接的上限 16777216 字节，没有发送"))
      << r.err.substr(0, 2000);
  EXPECT_TRUE(contains(r.err, "再写 1048576")) << r.err.substr(0, 2000);
  EXPECT_LT(r.err.size(), size_t{64} << 10);
  fs::remove_all(dir);
}
