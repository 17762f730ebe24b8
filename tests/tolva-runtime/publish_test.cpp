// Publishing from the command line: the entries and their kinds, the summary, refused scripts,
// link loops, and the usage texts of the console modes; a control run alone.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "launcher_test_files.h"
#include "run_program.h"
#include "veskrt-model/build_manifest.h"

namespace fs = std::filesystem;
using launcher_test::read_text;
using launcher_test::tmp;
using tolva_test::run_program;

namespace {

// A copy of a fixture project that a test may change.
fs::path copy_fixture(const std::string& fixture, const std::string& name) {
  // Leftovers of an earlier run are removed first, because fs::copy without an overwrite option
  // fails on files that already exist. The fixture path is relative to the working directory.
  const fs::path to = tmp(name);
  fs::remove_all(to);
  fs::copy(fs::path("tests/fixtures/run") / fixture, to, fs::copy_options::recursive);
  return to;
}

}  // namespace

// Publishes the same project twice to one path, first with sealed scripts and then with --plain,
// and reads both results back through tolva-bundle.
TEST(PublishCommand, EntriesKindsAndSummary) {
  const fs::path out = tmp("out/pub");
  auto r = run_program("TolvaRuntime", {"--publish", "tests/fixtures/run/publish", out.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // regex_match has to cover the whole output, so an extra line fails the test. The sizes in KB
  // and MB are left open, while the file count is fixed. It is 9 although the listing below has
  // ten lines, the last being __app/app.res.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("已发布 .*/out/pub：9 个文件（含 0 个扩展控件 · 零 Overlay），工程数据 "
                                                 "[0-9]+\\.[0-9] KB，程序共 [0-9]+\\.[0-9] MB\n")))
      << r.out;
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // The mask keeps the permission bits alone: the published file must be executable for everyone
  // and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  const std::string bytes = read_text(out);
  // The eight magic bytes start 20 bytes before the end of the file, so 12 more bytes follow them.
  EXPECT_EQ(bytes.substr(bytes.size() - 20, 8), "TOLVAPAK");

  auto listed = run_program("tolva-bundle", {"list", out.string()});
  // Compared as a whole, so the order of the entries, their kinds and their sizes are all fixed; a
  // change to a fixture file changes the numbers here.
  EXPECT_EQ(listed.out,
            "text publish.tv 103\n"
            "text forms/Main/Main.fm 410\n"
            "binary assets/img/logo.png 77\n"
            "binary icon.png 86\n"
            "binary web/index.html 33\n"
            "template plant.db 8192\n"
            "text scripts/helper.py 47 sealed\n"
            "text scripts/startup.py 80 sealed\n"
            "text forms/Main/Main.py 316 sealed\n"
            "binary __app/app.res 1788\n");

  ASSERT_EQ(run_program("TolvaRuntime", {"--publish", "tests/fixtures/run/publish", out.string(), "--plain"}).exit_code, 0);
  listed = run_program("tolva-bundle", {"list", out.string()});
  // The line break straight after 47 matters: a sealed entry would have " sealed" in that place.
  EXPECT_THAT(listed.out, testing::HasSubstr("text scripts/helper.py 47\n"));
  EXPECT_THAT(listed.out, testing::Not(testing::HasSubstr("sealed")));
}

TEST(PublishCommand, NonUtf8ScriptFailsAndWritesNothing) {
  const fs::path project = copy_fixture("hello", "bad_script");
  // The byte 0xFF cannot occur anywhere in valid UTF-8.
  std::ofstream(project / "scripts/x.py", std::ios::binary) << "print('\xff')\n";
  const fs::path out = tmp("bad_out/hello");
  auto r = run_program("TolvaRuntime", {"--publish", project.string(), out.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "发布失败：" + (project / "scripts/x.py").string() + " 不是 UTF-8\n");
  // A failed publish must not leave a partial program at the output path.
  EXPECT_FALSE(fs::exists(out));
}

// A program whose scripts do not compile would stop when run: such a project is not published.
// A form's script other than the entry form's counts too, though a run compiles it only once
// the form is used.
TEST(PublishCommand, ScriptThatDoesNotCompileIsRefusedWithItsLine) {
  const fs::path project = copy_fixture("hello", "syntax_error");
  fs::create_directories(project / "forms/Detail");
  std::ofstream(project / "forms/Detail/Detail.fm") << "Form Detail:\n    title = \"详情\"\n";
  // The colon is missing at the end of the second line, which is the line number the message below
  // has to name.
  std::ofstream(project / "forms/Detail/Detail.py") << "class Detail(Form):\n    def btnOk_click(self)\n        pass\n";
  const fs::path out = tmp("syntax_error_out/hello");
  auto r = run_program("TolvaRuntime", {"--publish", project.string(), out.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "发布失败：" + (project / "forms/Detail/Detail.py").string() +
                       "：第 2 行语法错误：函数定义末尾缺少冒号 `:`（改好这个脚本再发布）\n");
  EXPECT_FALSE(fs::exists(out));
}

// The controls' refusal already says that the publish failed; the line says it once.
TEST(PublishCommand, MissingControlFailsWithOnePrefix) {
  const fs::path project = copy_fixture("hello", "missing_control");
  // Appended with an indent of four spaces, the control becomes a child of the form Main, hence
  // the name Main.g1 in the refusal.
  std::ofstream(project / "forms/Main/Main.fm", std::ios::app) << "    CustomControl g1:\n        component = \"Nope\"\n";
  const fs::path out = tmp("missing_control_out/hello");
  auto r = run_program("TolvaRuntime", {"--publish", project.string(), out.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "发布失败：扩展控件检查未通过：\n- Main.g1：未找到依赖控件 `Nope`（全局和工程 comp 目录中均不存在）\n");
  EXPECT_FALSE(fs::exists(out));
}

// A link that cannot be followed is no reason to fail: the exit code stays 0, the warning names
// the link, and the ordinary file beside it is still packed.
TEST(PublishCommand, LinkLoopInAssetsPublishesAndNamesTheLink) {
  const fs::path project = copy_fixture("hello", "looped");
  fs::create_directories(project / "assets");
  std::ofstream(project / "assets/a.txt") << "a";
  // The link points to the folder it lies in, so following it would lead to assets/again/again and
  // on without end.
  fs::create_directory_symlink(project / "assets", project / "assets/again");
  auto r = run_program("TolvaRuntime", {"--publish", project.string(), tmp("looped_out").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "警告：跳过符号链接 " + (project / "assets/again").string() + "\n");
  EXPECT_THAT(run_program("tolva-bundle", {"list", tmp("looped_out").string()}).out,
              testing::HasSubstr("binary assets/a.txt 1\n"));
}

// The output file is called boiler, so the name found in the bundle cannot have come from the
// output path. The folder name also has a space, which must survive.
TEST(PublishCommand, ProjectFileNamedProjectTakesTheFolderName) {
  const fs::path project = copy_fixture("hello", "Boiler House");
  fs::rename(project / "hello.tv", project / "Project.tv");
  const fs::path out = tmp("boiler");
  ASSERT_EQ(run_program("TolvaRuntime", {"--publish", project.string(), out.string()}).exit_code, 0);
  // The bundle index names the app.
  EXPECT_THAT(read_text(out), testing::HasSubstr("\"Boiler House\""));
}

// A VeskRust project is refused before anything is built when no SDK can be found: the runtime
// is linked into a folder of its own, away from the SDK that lies beside the build's runtime.
TEST(PublishCommand, VeskRustProjectWithoutAnSdkFailsFirst) {
  const fs::path exe = launcher_test::link_runtime(tmp("no_sdk"));
  const fs::path project = tmp("no_sdk_project");
  fs::remove_all(project);
  fs::copy("tests/fixtures/veskrust/rs_hello", project, fs::copy_options::recursive);
  const char* sdk = std::getenv("TOLVA_RUST_SDK_DIR");
  // The value is copied because the pointer from getenv may no longer be valid once the variable
  // is unset. It is put back after the run so that later tests in this process see their old
  // environment.
  const std::string kept = sdk ? sdk : "";
  ::unsetenv("TOLVA_RUST_SDK_DIR");
  const fs::path out = tmp("no_sdk_out/app");
  auto r = run_program(exe.string(), {"--publish", project.string(), out.string()});
  if (sdk) ::setenv("TOLVA_RUST_SDK_DIR", kept.c_str(), 1);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "发布失败：发布 VeskRust 工程失败：未找到 vesk-rust-sdk（可设置 TOLVA_RUST_SDK_DIR）\n");
  // Even the parent folder of the output must not exist, which shows that the refusal came before
  // any output was prepared.
  EXPECT_FALSE(fs::exists(out.parent_path()));
}

// Each case lacks a needed argument: --publish has only one of its two paths, and --live is an
// option that does not stand in for the control folder. The texts are compared exactly, including
// the full-width colon in some and the ASCII colon in others.
TEST(ConsoleModes, UsageTexts) {
  struct Case {
    std::vector<std::string> args;
    std::string usage;
  };
  const Case cases[] = {
      {{"--publish", "a"}, "用法：TolvaRuntime --publish <工程目录> <输出.exe> [--plain]\n"},
      {{"--standalone-comp"}, "用法：TolvaRuntime --standalone-comp <控件目录> [--live]\n"},
      {{"--standalone-comp", "--live"}, "用法：TolvaRuntime --standalone-comp <控件目录> [--live]\n"},
      {{"--vr-audit-pe"}, "用法: TolvaRuntime --vr-audit-pe <exe路径>\n"},
      {{"--vr-check"}, "用法: TolvaRuntime --vr-check <工程目录> [--sdk <vesk-rust-sdk路径>]\n"},
  };
  for (const Case& c : cases) {
    auto r = run_program("TolvaRuntime", c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args[0];
    EXPECT_EQ(r.err, c.usage);
  }
  // With its argument present the mode runs and fails on the file itself, which gives exit code 1
  // where wrong usage gives 2.
  auto r = run_program("TolvaRuntime", {"--vr-audit-pe", "a.exe"});
  EXPECT_EQ(r.exit_code, 1);
  // rfind with position 0 tests for a prefix, leaving the reason after it free.
  EXPECT_EQ(r.err.rfind("PE 导入表审计失败: 读取 a.exe 失败: ", 0), 0u) << r.err;
}

TEST(StandaloneComp, BlockedControlIsRefused) {
  ::setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
  // The child inherits the environment of the test, so the variable is set just for this run and
  // removed right after it.
  auto r = run_program("TolvaRuntime", {"--standalone-comp", "tests/fixtures/comps/blocked"});
  ::unsetenv("TOLVA_SCRIPTED_INPUT");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err.rfind("打不开工程：控件 blocked 无法独立运行：", 0), 0u) << r.err;
}

TEST(StandaloneComp, ControlRunsAloneAndWritesNothingIntoItsFolder) {
  const fs::path folder = tmp("gauge");
  fs::remove_all(folder);
  // Runs on a copy, so that anything written would show up there and not in the fixture.
  fs::copy("tests/fixtures/comps/gauge", folder, fs::copy_options::recursive);
  // The runtime is linked into a folder of its own because the log is read from there:
  // alone/TolvaRuntime.log then holds only what this copy wrote.
  const fs::path exe = launcher_test::link_runtime(tmp("alone"));
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
  auto r = run_program(exe.string(), {"--standalone-comp", folder.string()});
  ::unsetenv("TOLVA_SCRIPTED_INPUT");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, testing::HasSubstr("仪表独立运行\n"));
  EXPECT_THAT(read_text(tmp("alone/TolvaRuntime.log")), testing::HasSubstr("first frame presented ("));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted before the comparison. Any
  // additional file in the folder fails the test.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"gauge.fm", "gauge.py"}));
}

// --veskrt-info reports what the program was built as, whatever descriptor its file carries.
TEST(VeskrtInfo, ReportsTheBuildNotTheStoredBytes) {
  const fs::path dir = tmp("veskrt_info");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path exe = dir / "TolvaRuntime";
  // This has to be a real copy: the bytes are rewritten below, and through a hard link that would
  // change the built runtime as well.
  fs::copy_file(fs::path(TOLVA_BIN_DIR) / "TolvaRuntime", exe);
  std::string bytes = read_text(exe);
  veskrt_model::EmbeddedBuildManifest own = veskrt_model::runtime_build_manifest();
  const auto stored = veskrt_model::encode_build_manifest(own);
  // The descriptor is found by encoding the expected one and searching the program for exactly
  // those bytes.
  const size_t at = bytes.find(std::string(stored.begin(), stored.end()));
  ASSERT_NE(at, std::string::npos);
  veskrt_model::EmbeddedBuildManifest other = own;
  // The replacement has the same length as the real revision, so the encoded descriptor keeps its
  // size and nothing after it in the program moves. The size check below guards this.
  other.source_revision = std::string(own.source_revision.size(), 'x');
  const auto altered = veskrt_model::encode_build_manifest(other);
  ASSERT_EQ(altered.size(), stored.size());
  bytes.replace(at, altered.size(), std::string(altered.begin(), altered.end()));
  std::ofstream(exe, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  fs::permissions(exe, fs::perms::owner_all);
  auto r = run_program(exe.string(), {"--veskrt-info"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The answer must still show the real revision, not the row of x characters now stored in the
  // file.
  EXPECT_EQ(r.out, veskrt_model::veskrt_info_json(own) + "\n");
  fs::remove_all(dir);
}

TEST(PublishCommand, SmallestTemplateWithEveryNeededModuleIsUsed) {
  // The runtime as a link in a folder of its own, with its "templates" beside it.
  const fs::path dir = tmp("templated");
  const fs::path exe = launcher_test::link_runtime(dir);
  fs::create_directories(dir / "templates");
  // Writes a stand-alone template: 16 filler bytes, the encoded descriptor, then zeros up to
  // `size`. The size must be larger than the first two parts together, as resize would otherwise
  // cut the descriptor. The build id equals the file name, so the summary can be checked against
  // it.
  auto make_template = [&](const std::string& name, uint64_t modules, size_t size) {
    veskrt_model::EmbeddedBuildManifest m = veskrt_model::runtime_build_manifest();
    m.available_modules = modules;
    m.build_id = name;
    std::vector<uint8_t> bytes(16, 0x7f);
    auto stored = veskrt_model::encode_build_manifest(m);
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    bytes.resize(size, 0);
    std::ofstream(dir / "templates" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  make_template("full", 0x3FFF, 4000);
  // 0x000F has the lowest four bits set and 0x0007 only three, so the fourth module bit separates
  // this template from "lacking". "full" has that bit too but is twice as large, which leaves
  // "lean" as the smallest one that fits.
  make_template("lean", 0x000F, 2000);
  make_template("lacking", 0x0007, 1000);  // no Vesk2D: never used, though smallest
  auto r = run_program(exe.string(), {"--publish", "tests/fixtures/run/hello", tmp("templated_out").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, testing::HasSubstr("（含 0 个扩展控件，VeskRT 裁剪模板 lean · 零 Overlay）"));
  const std::string out = read_text(tmp("templated_out"));
  const std::string lean_bytes = read_text(dir / "templates/lean");
  // The published program must begin with the unchanged bytes of the chosen template. Wrapping the
  // comparison in EXPECT_TRUE keeps a failure from printing binary data.
  EXPECT_TRUE(out.compare(0, lean_bytes.size(), lean_bytes) == 0);
  EXPECT_EQ(out.substr(out.size() - 20, 8), "TOLVAPAK");
}
