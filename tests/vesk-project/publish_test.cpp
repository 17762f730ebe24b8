// Publishing: the writer replaces an output only with a complete, synced, executable file and
// leaves nothing behind when a step fails; TolvaRuntime --publish writes a program that finds
// its own bundle and loads the project (and its controls) from it.
#include "vesk-project/publish.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "run_program.h"
#include "temp_dir.h"
#include "vesk-project/bundle.h"

using namespace vesk_project;
using tolva_test::run_program;
namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t entries_in(const fs::path& dir) {
  return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

std::vector<uint8_t> payload_of(const std::string& name) {
  auto bytes = build_bundle(name, {BundleFile{"a.txt", {'h', 'i'}, EntryKind::Text, false}});
  return *bytes;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(PublishWriter, WritesAnExecutableAndReplacesTheOldFile) {
  TempDir dir;
  const fs::path out = dir.path() / "sub" / "app";
  const std::vector<uint8_t> image{'\x7f', 'E', 'L', 'F', 1, 2, 3};
  for (const char* name : {"first", "second"}) {
    ASSERT_TRUE(write_bundle_resource(out, image, payload_of(name)));
    auto bundle = read_bundle_from_file(out);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name, name);
    EXPECT_EQ(bundle->appended_len, payload_of(name).size());
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::mask, fs::perms(0755));
    EXPECT_EQ(entries_in(dir.path() / "sub"), 1u) << "no staging file is left";
  }
  EXPECT_EQ(read_all(out).substr(0, image.size()), std::string(image.begin(), image.end()));
}

TEST(PublishWriter, FailedStepsLeaveTheOldOutputAndNoTemporaryFile) {
  TempDir dir;
  const fs::path out = dir.path() / "app";
  dir.write("app", "old");
  const std::vector<uint8_t> big(2 << 20, 'x');

  // A write that the file-size limit cuts short (run in this test's own process).
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1 << 20;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto status = write_bundle_resource(out, big, payload_of("x"));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_FALSE(status);
  EXPECT_TRUE(contains(status.error(), "写入")) << status.error();
  EXPECT_EQ(read_all(out), "old");
  EXPECT_EQ(entries_in(dir.path()), 1u);

  // A folder in the way of the output, and a file in the way of its folder.
  fs::create_directories(dir.path() / "taken" / "x");
  auto onto_folder = write_bundle_resource(dir.path() / "taken", big, payload_of("x"));
  ASSERT_FALSE(onto_folder);
  EXPECT_TRUE(contains(onto_folder.error(), "改名")) << onto_folder.error();
  EXPECT_EQ(entries_in(dir.path()), 2u);
  auto under_file = write_bundle_resource(out / "inner", big, payload_of("x"));
  ASSERT_FALSE(under_file);
  EXPECT_TRUE(contains(under_file.error(), "无法创建输出目录")) << under_file.error();
  EXPECT_EQ(read_all(out), "old");

  // A PE image needs its resources rewritten, which this build cannot do.
  std::vector<uint8_t> pe(128, 0);
  pe[0] = 'M', pe[1] = 'Z', pe[60] = 64, pe[64] = 'P', pe[65] = 'E';
  EXPECT_FALSE(write_bundle_resource(out, pe, payload_of("x")));
  EXPECT_EQ(read_all(out), "old");
}

TEST(PublishWriter, RuntimeFromItsFileAndItemsFromTheirBytesWriteTheSameProgram) {
  // The runtime's leading bytes come from its file (past the in-kernel copy's first step, with
  // a tail that must stay out) and the bundle from the items: byte for byte what the in-memory
  // writer makes of the same runtime and items.
  TempDir dir;
  std::string runtime(3 << 20, '\0');
  for (size_t i = 0; i < runtime.size(); ++i) runtime[i] = char(i * 7 + i / 4096);
  runtime.replace(0, 4, "\x7f" "ELF");
  dir.write("runtime", runtime + "tail of another bundle");
  auto items = [] {
    return std::vector<BundleFile>{{"forms\\main.fm", {'f', 'm'}, EntryKind::Text, false},
                                   {"ai/datasets/big.csv", std::vector<uint8_t>(4096, 'd'), EntryKind::Binary, false},
                                   {"scripts/main.py", {'p', 'r', 'i', 'n', 't'}, EntryKind::Text, true},
                                   {"assets/a.bin", std::vector<uint8_t>(1 << 20, 'a'), EntryKind::Binary, false},
                                   {"empty.db", {}, EntryKind::Template, false}};
  };
  const fs::path out = dir.path() / "app";
  ASSERT_TRUE(publish_bundle(out, RuntimeImageFile{dir.path() / "runtime", runtime.size()}, "泵站", items()));
  const auto payload = build_bundle("泵站", items());
  EXPECT_EQ(read_all(out), runtime + std::string(payload->begin(), payload->end()));
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::mask, fs::perms(0755));
  auto bundle = read_bundle_from_file(out);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle_read_entry(*bundle, "scripts/main.py"), (std::vector<uint8_t>{'p', 'r', 'i', 'n', 't'}));
  EXPECT_FALSE(bundle_read_entry(*bundle, "ai/datasets/big.csv"));
  EXPECT_EQ(entries_in(dir.path()), 2u);

  // Refusals write nothing and leave the old program: an unsafe path, a runtime file shorter
  // than its length or missing, and a PE runtime.
  auto unsafe = items();
  unsafe.push_back({"../escape.txt", {'x'}, EntryKind::Text, false});
  auto refused = publish_bundle(out, RuntimeImageFile{dir.path() / "runtime", runtime.size()}, "p", std::move(unsafe));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(contains(refused.error(), "发布文件路径不安全")) << refused.error();
  auto shorter = publish_bundle(out, RuntimeImageFile{dir.path() / "runtime", runtime.size() + 1000}, "p", items());
  ASSERT_FALSE(shorter);
  EXPECT_TRUE(contains(shorter.error(), "写入")) << shorter.error();
  EXPECT_FALSE(publish_bundle(out, RuntimeImageFile{dir.path() / "missing", 10}, "p", items()));
  std::string pe(128, '\0');
  pe[0] = 'M', pe[1] = 'Z', pe[60] = 64, pe[64] = 'P', pe[65] = 'E';
  dir.write("pe", pe);
  EXPECT_FALSE(publish_bundle(out, RuntimeImageFile{dir.path() / "pe", pe.size()}, "p", items()));
  EXPECT_EQ(read_all(out), runtime + std::string(payload->begin(), payload->end()));
  EXPECT_EQ(entries_in(dir.path()), 3u);
}

TEST(PublishCli, PublishedProgramLoadsTheBundledProject) {
  TempDir dir;
  const fs::path app = dir.path() / "app";
  const std::string project = "tests/fixtures/projects/minimal";
  auto published = run_program("TolvaRuntime", {"--publish", project, app.string()});
  ASSERT_EQ(published.exit_code, 0) << published.err;
  EXPECT_TRUE(contains(published.out, "已发布 " + app.string() + "：2 个文件（含 0 个扩展控件 · 零 Overlay）")) << published.out;
  EXPECT_EQ(fs::status(app).permissions() & fs::perms::mask, fs::perms(0755));

  // The published program runs its project (here until its Studio input ends).
  setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  auto from_bundle = run_program(app.string(), {"--studio"});
  EXPECT_EQ(from_bundle.exit_code, 0) << from_bundle.err;
  // The host may say it is ready before the input ends: then the running status comes first.
  std::string out = from_bundle.out;
  if (out.starts_with(R"({"kind":"status","state":"running",)")) out = out.substr(out.find('\n') + 1);
  EXPECT_EQ(out, "{\"kind\":\"status\",\"state\":\"exited\"}\n") << from_bundle.out;

  // A published program publishes with its own bundle cut off first.
  const fs::path again = dir.path() / "again";
  auto republished = run_program(app.string(), {"--publish", project, again.string()});
  ASSERT_EQ(republished.exit_code, 0) << republished.err;
  EXPECT_EQ(fs::file_size(again), fs::file_size(app));
}

TEST(PublishCli, DamagedProgramSaysWhyInsteadOfActingAsTheBareRuntime) {
  TempDir dir;
  const fs::path app = dir.path() / "app";
  auto published = run_program("TolvaRuntime", {"--publish", "tests/fixtures/projects/minimal", app.string()});
  ASSERT_EQ(published.exit_code, 0) << published.err;
  const std::string bytes = read_all(app);
  const size_t trailer = bytes.size() - kBundleTrailerSize;
  uint64_t payload_len = 0;
  for (int i = 7; i >= 0; --i) payload_len = payload_len << 8 | uint8_t(bytes[trailer + 12 + size_t(i)]);
  const size_t index_at = trailer - payload_len + 4;

  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  std::string version = bytes, length = bytes, path = bytes;
  version[trailer + 8] = 7;
  for (int i = 0; i < 8; ++i) length[trailer + 12 + size_t(i)] = char(0xff);
  const size_t minimal = path.find("\"minimal.tv\"", index_at);
  ASSERT_NE(minimal, std::string::npos);
  path.replace(minimal, 12, "\"../abcd.tv\"");  // same length: only the path changes
  // Any changed byte of the index or of an entry is found by the bundle's digest: the project
  // name in the index, the plain form file (the last entry here) and the digest itself.
  std::string name = bytes, form = bytes, digest = bytes;
  const size_t name_at = name.find("\"name\":\"minimal\"", index_at);
  ASSERT_NE(name_at, std::string::npos);
  name[name_at + 8] ^= 1;
  form[trailer - 2] ^= 0x20;
  const size_t digest_at = digest.find("\"sha256\":\"", index_at);
  ASSERT_NE(digest_at, std::string::npos);
  digest[digest_at + 10] = digest[digest_at + 10] == '0' ? '1' : '0';
  // A sealed script of another program: one byte of its stored (scrambled) text.
  const fs::path scripted = dir.path() / "scripted";
  ASSERT_EQ(run_program("TolvaRuntime", {"--publish", "tests/fixtures/run/hello", scripted.string()}).exit_code, 0);
  std::string script = read_all(scripted);
  const size_t script_trailer = script.size() - kBundleTrailerSize;
  {
    auto bundle = read_bundle_from_file(scripted);
    ASSERT_TRUE(bundle);
    const Entry& main = bundle->index.at("forms/Main/Main.py");
    ASSERT_TRUE(main.sealed);
    script[script_trailer - bundle->region.size() + main.offset + main.len / 2] ^= 1;
  }
  const Case cases[] = {
      {"a byte of the index", name, "发布包的内容与它的校验和不符"},
      {"a byte of a plain form", form, "发布包的内容与它的校验和不符"},
      {"a byte of the digest", digest, "发布包的内容与它的校验和不符"},
      {"a byte of a sealed script", script, "发布包的内容与它的校验和不符"},
      {"cut by a byte", bytes.substr(0, bytes.size() - 1), "发布包尾部不完整"},
      {"bytes after the trailer", bytes + "signature", "发布包尾部不完整"},
      {"another version", version, "发布包的版本是 7"},
      {"a length past the file", length, "超出了文件"},
      {"a path leaving the folder", path, "发布包里的路径“../abcd.tv”不安全"},
  };
  for (const Case& c : cases) {
    const fs::path damaged = dir.path() / "damaged";
    {
      std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
      out << c.bytes;
    }
    fs::permissions(damaged, fs::perms(0755));
    auto r = run_program(damaged.string(), {});
    EXPECT_EQ(r.exit_code, 1) << c.what << "\n" << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "这个程序携带的工程发布包已损坏或被拒绝，无法运行：")) << c.what << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, c.reason)) << c.what << "\n" << r.err;
    EXPECT_FALSE(contains(r.err, "用法：")) << c.what;
  }
}

TEST(PublishCli, PublishedProgramFindsItsControlsInTheBundle) {
  TempDir dir;
  const fs::path app = dir.path() / "app";
  const std::string project = "tests/fixtures/controls/published";
  auto published = run_program("TolvaRuntime", {"--publish", project, app.string()});
  ASSERT_EQ(published.exit_code, 0) << published.err;
  EXPECT_TRUE(contains(published.out, "（含 2 个扩展控件 · 零 Overlay）")) << published.out;
  EXPECT_TRUE(contains(published.out, "\n注意：检测到外部原生/扩展依赖（未自动打包为自包含）：\n- Gauge（工程）：检测到原生扩展模块导入 `ctypes`"))
      << published.out;

  auto bundle = read_bundle_from_file(app);
  ASSERT_TRUE(bundle);
  std::vector<std::string> controls;
  for (const auto& [path, entry] : bundle->index)
    if (path.rfind("comp/", 0) == 0) controls.push_back(path);
  EXPECT_EQ(controls, (std::vector<std::string>{
                          "comp/project/Dial/Dial.fm", "comp/project/Dial/Dial.py",
                          "comp/project/Gauge/Gauge.fm", "comp/project/Gauge/Gauge.py",
                          "comp/project/Gauge/README.PY", "comp/project/Gauge/img/dial.png"}));
  EXPECT_TRUE(bundle->index.at("forms/Main/Main.py").sealed);
  EXPECT_FALSE(bundle->index.count("comp/Unused/Unused.fm"));

  // Both runs find every control (a control that cannot be made is reported as isolated).
  setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  auto from_folder = run_program("TolvaRuntime", {"--studio", project});
  auto from_bundle = run_program(app.string(), {"--studio"});
  EXPECT_EQ(from_folder.exit_code, 0) << from_folder.err;
  EXPECT_EQ(from_bundle.exit_code, 0) << from_bundle.err;
  EXPECT_FALSE(contains(from_folder.err, "[控件故障隔离]")) << from_folder.err;
  EXPECT_FALSE(contains(from_bundle.err, "[控件故障隔离]")) << from_bundle.err;

  auto plain = run_program("TolvaRuntime", {"--publish", project, app.string(), "--plain"});
  ASSERT_EQ(plain.exit_code, 0);
  EXPECT_FALSE(read_bundle_from_file(app)->index.at("comp/project/Gauge/Gauge.py").sealed);
}

TEST(PublishCli, OutputInsideTheProjectIsNotPackedAgain) {
  TempDir dir;
  fs::copy("tests/fixtures/projects/minimal", dir.path(), fs::copy_options::recursive);
  const fs::path app = dir.path() / "dist" / "app";
  for (int i = 0; i < 2; ++i) {
    auto r = run_program("TolvaRuntime", {"--publish", dir.path().string(), app.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  auto bundle = read_bundle_from_file(app);
  ASSERT_TRUE(bundle);
  std::vector<std::string> paths;
  for (const auto& [path, entry] : bundle->index) paths.push_back(path);
  // The project's two files and the publisher's resource image.
  EXPECT_EQ(paths, (std::vector<std::string>{"__app/app.res", "forms/Main/Main.fm", "minimal.tv"}));
}

TEST(PublishCli, FailedPublishLeavesNoOutput) {
  TempDir dir;
  dir.write("file", "x");
  struct Case {
    std::string project, out, message;
  } cases[] = {
      {"tests/fixtures/projects/no-such", (dir.path() / "a").string(), "tests/fixtures/projects/no-such"},
      {"tests/fixtures/projects/minimal", (dir.path() / "file" / "a").string(), "无法创建输出目录"},
      {"tests/fixtures/projects/broken/bad-root", (dir.path() / "b").string(), "根行应为 Project:"},
  };
  for (const auto& c : cases) {
    auto r = run_program("TolvaRuntime", {"--publish", c.project, c.out});
    EXPECT_EQ(r.exit_code, 1) << c.project;
    EXPECT_TRUE(contains(r.err, "发布失败")) << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    EXPECT_EQ(entries_in(dir.path()), 1u) << "nothing but the file that was there";
  }
  auto usage = run_program("TolvaRuntime", {"--publish", "only-one"});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_TRUE(contains(usage.err, "用法：TolvaRuntime --publish"));
}

// What a form's pictures name travels with the program or is reported: a file of the project
// outside the asset folders is packed (it once went missing without a word), a path out of the
// project, a missing file and a link to elsewhere are named on the error stream and not packed.
TEST(PublishCli, FormPicturesArePackedOrReported) {
  TempDir dir;
  const fs::path outside = dir.write("outside.png", "host");
  dir.write("p/p.tv", "Project:\n");
  dir.write("p/res/x.png", "inside");
  dir.write("p/forms/Main/icon.png", "beside");
  dir.write("p/forms/Main/Main.fm",
            "Form Main:\n    Image img1:\n        source = \"res/x.png\"\n    Image img2:\n        source = \"../../x.png\"\n"
            "    Image img3:\n        source = \"" + outside.string() + "\"\n    Button b1:\n        icon = \"icon.png\"\n"
            "    Device d1:\n        image = \"res/none.png\"\n    Region r1:\n        source = \"res/link.png\"\n");
  fs::create_symlink(outside, dir.path() / "p/res/link.png");
  const fs::path app = dir.path() / "app";
  auto published = run_program("TolvaRuntime", {"--publish", (dir.path() / "p").string(), app.string()});
  ASSERT_EQ(published.exit_code, 0) << published.err;
  auto bundle = read_bundle_from_file(app);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->index.count("res/x.png"), 1u);
  EXPECT_EQ(bundle->index.count("forms/Main/icon.png"), 1u);
  EXPECT_EQ(bundle->index.count("res/link.png"), 0u);
  for (const std::string& warning :
       {std::string("警告：窗体 Main 的 img2.source（../../x.png）不是工程里的相对路径，没有打包"),
        "警告：窗体 Main 的 img3.source（" + outside.string() + "）不是工程里的相对路径，没有打包",
        std::string("警告：窗体 Main 的 d1.image（res/none.png）在工程里找不到，没有打包"),
        std::string("警告：窗体 Main 的 r1.source（res/link.png）经由链接指到工程外面，没有打包")})
    EXPECT_TRUE(contains(published.err, warning)) << warning << "\n" << published.err;
}
