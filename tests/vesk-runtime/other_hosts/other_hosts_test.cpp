// The interpreter search order, the package cache (digest, modes, nothing rewritten that is
// already right, the write failure) and the host command, and the SDK folder candidates.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "vesk-project/bundle.h"
#include "vesk-project/project.h"
#include "vesk-runtime/python_host.h"
#include "vesk-runtime/veskrust_host.h"
#include "vesk-rust/toolchain.h"

namespace fs = std::filesystem;
using namespace vesk_runtime;

namespace {

// The process id keeps parallel test processes apart. What an earlier run left under the same name
// is wiped first, so a second call with one name in one process empties the folder the first call
// returned.
fs::path fresh_dir(const std::string& name) {
  fs::path d = fs::path(testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Leaves a one-byte file with the default creation mode, so no execute bit is set. The interpreter
// tests therefore rely on a search that accepts a plain file, and the SDK tests on one that does
// not read the Cargo.toml.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "#";
}

// The first entry of that name is returned. The "<unset>" text keeps a variable that is missing
// apart from one that is present with an empty value.
std::string env_value(const platform_process::SpawnSpec& spec, const std::string& name) {
  for (const auto& [k, v] : spec.env)
    if (k == name) return v;
  return "<unset>";
}

TEST(PythonDiscovery, FirstSuccessWinsInOrder) {
  const fs::path d = fresh_dir("py");
  touch(d / "run" / "python3");
  touch(d / "override" / "python3");
  touch(d / "exe" / "python" / "bin" / "python3");
  touch(d / "path2" / "python3");
  touch(d / "pathonly" / "python");
  // An existing folder with nothing in it, so a PATH entry can be a real directory and still give
  // no interpreter.
  fs::create_directories(d / "path1");
  const std::string s = d.string();
  struct Case {
    const char* what;
    // nullopt means the setting was not given, which differs from a path that does not exist. A
    // run path that is given but missing still rules out the override: with run/nope and
    // override/python3 the expected answer is the one beside the executable.
    std::optional<std::string> run, override_;
    std::string exe_dir, path, expected;
  } cases[] = {
      {"the run's path", s + "/run/python3", s + "/override/python3", s + "/exe", s + "/path2", s + "/run/python3"},
      {"a missing run path skips --python", s + "/run/nope", s + "/override/python3", s + "/exe", "",
       s + "/exe/python/bin/python3"},
      {"--python without a run path", std::nullopt, s + "/override/python3", s + "/exe", "", s + "/override/python3"},
      {"a missing --python", std::nullopt, s + "/override/nope", s + "/exe", "", s + "/exe/python/bin/python3"},
      {"beside the executable before PATH", std::nullopt, std::nullopt, s + "/exe", s + "/path2",
       s + "/exe/python/bin/python3"},
      {"the first python3 on PATH", std::nullopt, std::nullopt, s + "/none",
       "relative:" + s + "/path1:" + s + "/path2", s + "/path2/python3"},
      {"python on PATH before the fixed places", std::nullopt, std::nullopt, "", s + "/pathonly",
       s + "/pathonly/python"},
      {"a folder is no interpreter", s + "/run", std::nullopt, "", s + "/path2", s + "/path2/python3"},
  };
  // The PATH case "relative:path1:path2" passes over a relative entry and an empty folder before
  // it reaches path2. The pathonly case offers just `python`, which must still come ahead of the
  // system's own interpreters.
  for (const Case& c : cases) {
    PythonSearch search;
    search.run_interpreter = c.run;
    search.python_override = c.override_;
    search.executable_dir = c.exe_dir;
    search.path = c.path;
    // This folder is never created, so no conda environment of the machine or of the test can
    // answer in place of the expected path.
    search.home = s + "/home";
    EXPECT_EQ(find_python_interpreter(search).value_or("<none>"), c.expected) << c.what;
  }
}

// The search run in a child process with a mount namespace of its own, in which a character
// device stands over each fixed interpreter path so that those places hold no interpreter: the
// conda folders are then reached on a machine that has a system Python. The answer, or a text
// starting with '!' when the namespace could not be made.
std::string search_without_fixed_interpreters(const PythonSearch& search) {
  // Carries the child's answer back, since the child shares no memory with the test process after
  // the fork.
  int fds[2];
  if (::pipe(fds) != 0) return "!pipe: " + std::string(std::strerror(errno));
  // The namespace change and the mounts happen in the child, so the test process keeps its own
  // view of the file system and later tests still see the real interpreters.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // Ends the child and never returns, which is why the failed steps below need no return of
    // their own. _exit skips the exit handlers and stdio buffers inherited from the test process,
    // which would otherwise run or be flushed twice.
    auto say = [&](const std::string& text) {
      if (::write(fds[1], text.data(), text.size()) < 0) _exit(2);
      _exit(0);
    };
    // As root a mount namespace alone; otherwise a user namespace of its own gives the right.
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      say("!unshare: " + std::string(std::strerror(errno)));
    // Where / is mounted as shared, a bind mount made in the new namespace would propagate back to
    // the machine. Making the whole tree private first keeps the covers inside the child.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      say("!mount --make-rprivate /: " + std::string(std::strerror(errno)));
    // A bind mount needs an existing target, so a path that is absent is skipped; it holds no
    // interpreter anyway. stat and mount both follow symbolic links, so for a linked python3 it is
    // the file behind the link that gets covered.
    for (const char* fixed : {"/usr/local/bin/python3", "/usr/bin/python3"}) {
      struct stat st {};
      if (::stat(fixed, &st) == 0 && ::mount("/dev/null", fixed, nullptr, MS_BIND, nullptr) != 0)
        say("!mount --bind /dev/null " + std::string(fixed) + ": " + std::strerror(errno));
    }
    // An empty text means that nothing was found. It cannot be mixed up with a failed step, whose
    // text starts with '!'.
    say(find_python_interpreter(search).value_or(""));
  }
  ::close(fds[1]);
  std::string out;
  char buffer[512];
  // Reads to end of file, which arrives once no write end is open. The parent's own copy must
  // therefore be closed before this loop, or read would wait forever. A read interrupted by a
  // signal is tried again.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Covers a child that was killed or could not write its answer (exit code 2), so a partial text
  // is not taken for a result.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "!the search's child failed: " + out;
  return out;
}

TEST(PythonDiscovery, CondaEnvironmentsUnderHome) {
  // Conda folders come after the fixed places, so they are searched with those hidden.
  const fs::path d = fresh_dir("conda");
  touch(d / "miniconda3" / "envs" / "plant" / "bin" / "python3");
  PythonSearch search;
  search.home = d.string();
  // A machine that refuses the namespace yields a '!' text here, so the test fails with the reason
  // and is not skipped.
  EXPECT_EQ(search_without_fixed_interpreters(search), (d / "miniconda3/envs/plant/bin/python3").string());
  // The earlier environment stays in place, so this also checks precedence: anaconda3/bin must win
  // over miniconda3/envs/plant.
  touch(d / "anaconda3" / "bin" / "python3");
  EXPECT_EQ(search_without_fixed_interpreters(search), (d / "anaconda3/bin/python3").string());
  fs::remove_all(d);
  fs::create_directories(d);
  EXPECT_EQ(search_without_fixed_interpreters(search), "");
}

// With no input the digest is the 64-bit FNV offset basis. Names and contents are hashed as one
// run of bytes with no separator: {"f","o"},{"o","bar"} feeds f, o, o, b, a, r, just like
// {"foo","bar"}. File boundaries thus do not change the digest, but the order of the files does.
TEST(PythonPackage, DigestIsFnv1aOverNamesAndContents) {
  EXPECT_EQ(python_package_digest({}), 0xcbf29ce484222325ull);
  const PackageFile foobar[] = {{"foo", "bar"}};
  EXPECT_EQ(python_package_digest(foobar), 0x85944171f73967e8ull);  // FNV-1a of "foobar"
  const PackageFile split[] = {{"f", "o"}, {"o", "bar"}};
  EXPECT_EQ(python_package_digest(split), 0x85944171f73967e8ull);
  const auto files = embedded_python_package();
  // Stops the test before the loop indexes past a shorter list. A file added to the package needs
  // its name in the list below and a new count in both places.
  ASSERT_EQ(files.size(), 5u);
  const char* names[] = {"__init__.py", "_debugger.py", "_host.py", "_zhkw.py", "host.py"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(files[i].name, names[i]);
    EXPECT_FALSE(files[i].content.empty());
    // Compares the embedded bytes with the source tree. A source file that cannot be opened reads
    // as empty and so differs from the content, which was just checked to be non-empty.
    std::ifstream in(fs::path(TOLVA_SOURCE_DIR) / "resources/tolva" / names[i], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), files[i].content) << names[i];
  }
}

TEST(PythonPackage, WrittenOncePrivatelyAndTheCommand) {
  const fs::path data = fresh_dir("data");
  // Sixteen hex digits and the terminating zero. %016llx pads with leading zeros, so the folder
  // name has the same length for any digest.
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx",
                static_cast<unsigned long long>(python_package_digest(embedded_python_package())));
  const fs::path root = data / "python" / digest;
  auto spec = prepare_python_host("/usr/bin/python3", data.string(), nullptr);
  ASSERT_TRUE(spec) << spec.error();
  EXPECT_EQ(spec->program, "/usr/bin/python3");
  // -m finds `tolva` through PYTHONPATH, which is why that must name the parent of the package
  // folder. -B keeps Python from writing bytecode into the cache, and PYTHONSAFEPATH keeps the
  // working directory from being put first on the module path, where another `tolva` could shadow
  // this one.
  EXPECT_EQ(spec->args, (std::vector<std::string>{"-X", "utf8", "-B", "-m", "tolva.host"}));
  EXPECT_EQ(env_value(*spec, "PYTHONPATH"), root.string());
  EXPECT_EQ(env_value(*spec, "PYTHONSAFEPATH"), "1");
  EXPECT_EQ(env_value(*spec, "PYTHONIOENCODING"), "utf-8");
  // Each of the three levels is checked, since a private leaf below an open parent could still be
  // renamed or replaced. The mask drops the file type bits from st_mode.
  for (const fs::path& folder : {data / "python", root, root / "tolva"}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  for (const PackageFile& f : embedded_python_package()) EXPECT_TRUE(fs::is_regular_file(root / "tolva" / f.name));

  // Right bytes stay untouched; a changed file is put right again.
  const fs::path init = root / "tolva" / "__init__.py";
  // Taken before the second call; an equal time afterwards shows that host.py was not written
  // again while its neighbour was repaired.
  const auto before = fs::last_write_time(root / "tolva" / "host.py");
  std::ofstream(init, std::ios::trunc) << "planted";
  auto again = prepare_python_host("/usr/bin/python3", data.string(), "");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(env_value(*again, "PYTHONPATH"), root.string());  // set but empty: the root alone
  EXPECT_EQ(fs::last_write_time(root / "tolva" / "host.py"), before);
  std::ifstream in(init, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), embedded_python_package()[0].content);
  // The temporary name carries the process id; after the repair it must be gone, leaving just the
  // final file.
  EXPECT_FALSE(fs::exists(root / "tolva" / ("__init__.py." + std::to_string(::getpid()) + ".tmp")));

  // The root comes first, so its package is found before one of the same name in the inherited
  // folders.
  auto joined = prepare_python_host("/usr/bin/python3", data.string(), "/opt/lib");
  ASSERT_TRUE(joined);
  EXPECT_EQ(env_value(*joined, "PYTHONPATH"), root.string() + ":/opt/lib");
}

TEST(PythonPackage, WriteFailureNamesTheTarget) {
  const fs::path data = fresh_dir("blocked");
  // A file in the way blocks the folder even for root, which a folder without write permission
  // would not.
  touch(data / "python");  // a file where the folder must go
  auto spec = prepare_python_host("/usr/bin/python3", data.string(), nullptr);
  ASSERT_FALSE(spec);
  // rfind with position 0 is a prefix test. The digest folder and the system's reason are left
  // open; the target is the first file of the package, __init__.py.
  EXPECT_EQ(spec.error().rfind("写 " + (data / "python").string() + "/", 0), 0u) << spec.error();
  EXPECT_NE(spec.error().find("/tolva/__init__.py 失败："), std::string::npos) << spec.error();
}

TEST(PythonDiscovery, NotFoundMessageIsTwoLines) {
  EXPECT_EQ(python_not_found_message(),
            "这个工程用外部 CPython 运行（工程设置 pythonEngine = \"cpython\"），但这台电脑上找不到 Python。\n"
            "可以安装 Python 3.10 或更高版本，或者把 Python 嵌入版放在程序旁边的 python 文件夹里。");
}

TEST(VeskRustSdk, CandidatesInOrder) {
  SdkSearch s;
  s.sdk_dir = "/sdk";
  s.executable = "/x/target/release/TolvaRuntime";
  s.project_folder = "/a/b/c/d/e/f/g";
  // The list is built from the paths alone; none of these folders exist. The executable gives two
  // entries: the folder beside it and, as it lies in target/release, the crates folder next to
  // target. The walk from the project counts the project folder itself: g, f, e, d, c, b make six,
  // so /a is not tried.
  const std::vector<fs::path> expected = {
      "/sdk",
      "/x/target/release/veskrust-sdk",
      "/x/crates/vesk-rust-sdk",
      "/a/b/c/d/e/f/g/crates/vesk-rust-sdk",
      "/a/b/c/d/e/f/crates/vesk-rust-sdk",
      "/a/b/c/d/e/crates/vesk-rust-sdk",
      "/a/b/c/d/crates/vesk-rust-sdk",
      "/a/b/c/crates/vesk-rust-sdk",
      "/a/b/crates/vesk-rust-sdk",  // six folders, then no further
      "crates/vesk-rust-sdk",
  };
  EXPECT_EQ(veskrust_sdk_candidates(s), expected);
  s.sdk_dir.reset();
  s.project_folder = "/p";
  EXPECT_EQ(veskrust_sdk_candidates(s).front(), fs::path("/x/target/release/veskrust-sdk"));
  // Without an SDK folder, entries 0 and 1 come from the executable, 2 is /p/crates/vesk-rust-sdk
  // and 3 is its parent, the root.
  EXPECT_EQ(veskrust_sdk_candidates(s)[3], fs::path("/crates/vesk-rust-sdk"));  // the walk ends at the root
}

TEST(VeskRustSdk, FirstFolderWithCargoTomlWins) {
  const fs::path d = fresh_dir("sdk");
  touch(d / "X/crates/vesk-rust-sdk/Cargo.toml");
  fs::create_directories(d / "X/target/release");
  fs::create_directories(d / "nocargo");
  fs::create_directories(d / "folder/Cargo.toml");  // a folder of that name does not count
  fs::create_directories(d / "deep/1/2/3/4/5/6");
  touch(d / "deep/crates/vesk-rust-sdk/Cargo.toml");
  SdkSearch s;
  s.executable = d / "X/target/release/TolvaRuntime";
  // The explicit folder exists but has no Cargo.toml, so it is passed over without ending the
  // search.
  s.sdk_dir = (d / "nocargo").string();
  EXPECT_EQ(find_veskrust_sdk(s).value_or("none"), d / "X/crates/vesk-rust-sdk") << "release inside target";
  touch(d / "X/target/release/veskrust-sdk/Cargo.toml");
  EXPECT_EQ(find_veskrust_sdk(s).value_or("none"), d / "X/target/release/veskrust-sdk") << "beside wins";

  SdkSearch p;
  p.sdk_dir = (d / "folder").string();
  // Counting from 5, the six folders are 5, 4, 3, 2, 1 and deep, so the SDK under deep is just
  // within reach. Starting from 6, the walk ends at 1.
  p.project_folder = d / "deep/1/2/3/4/5";
  EXPECT_EQ(find_veskrust_sdk(p).value_or("none"), d / "deep/crates/vesk-rust-sdk");
  p.project_folder = d / "deep/1/2/3/4/5/6";  // six levels below: out of reach
  EXPECT_FALSE(find_veskrust_sdk(p));
}

// A file that cannot be opened gives an empty vector and no error, so callers that depend on the
// content check for that.
std::vector<uint8_t> file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Builds a bundle and parses it back in memory, so the module tests go through the real format
// without a file on disk.
vesk_project::PublishBundle bundle_with(const std::vector<vesk_project::BundleFile>& files) {
  auto bytes = vesk_project::build_bundle("rs_hello", files);
  EXPECT_TRUE(bytes);
  auto bundle = vesk_project::read_bundle_from_memory(*bytes);
  EXPECT_TRUE(bundle);
  return *bundle;
}

TEST(VeskRustModule, BreakpointFileLines) {
  // Blanks around a number are dropped, and a line that is no number is skipped without ending the
  // read.
  EXPECT_EQ(read_breakpoint_lines("12\n x \n40 \n"), (std::set<uint32_t>{12, 40}));
  // Kept is 4294967295, the largest uint32_t, even with a carriage return behind it. Zero, a
  // negative number, 4294967296 (one too large), an empty line and 7x are dropped; 7x is not cut
  // down to 7.
  EXPECT_EQ(read_breakpoint_lines("0\n-3\n4294967296\n4294967295\r\n7x\n\n"), (std::set<uint32_t>{4294967295u}));
}

TEST(VeskRustModule, BundledModuleCachedByBytesAndChecked) {
  const fs::path stub1 = fs::path(TOLVA_TESTS_BIN_DIR) / "stub_vr_abi1.so";
  const fs::path data = fresh_dir("vrdata");
  auto module_bytes = file_bytes(stub1);
  ASSERT_FALSE(module_bytes.empty());
  const auto bundle = bundle_with({{std::string(kBundledModuleEntry), module_bytes}});

  {
    // The inner scope matters: truncating a shared library that is still mapped would change or
    // remove code under the running process.
    auto loaded = load_bundled_veskrust_module(bundle, data);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->module_name(), "rs_hello");
  }  // unloaded before its file is overwritten below
  std::vector<fs::path> cached;
  for (const auto& e : fs::directory_iterator(data / "veskrust")) cached.push_back(e.path());
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].filename().string().rfind("mod_", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat((data / "veskrust").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A planted file of the same size with other bytes is rewritten before it is loaded.
  std::vector<uint8_t> planted(module_bytes.size(), 0x90);
  // The equal size means that a check of the length alone would miss the change.
  std::ofstream(cached[0], std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(planted.data()),
                                                                      static_cast<std::streamsize>(planted.size()));
  auto again = load_bundled_veskrust_module(bundle, data);
  ASSERT_TRUE(again) << again.error();
  // The original bytes are back at the same path, so the cache name does not depend on what was
  // found on disk.
  EXPECT_EQ(file_bytes(cached[0]), module_bytes);
}

// The messages are compared whole. The first two cases reach the library and carry the load
// failure prefix; the third bundle is valid but has no module entry, so it gets a message of its
// own.
TEST(VeskRustModule, RefusedModules) {
  const fs::path data = fresh_dir("vrbad");
  const fs::path tests = TOLVA_TESTS_BIN_DIR;
  struct Case {
    std::vector<vesk_project::BundleFile> files;
    std::string message;
  } cases[] = {
      {{{std::string(kBundledModuleEntry), file_bytes(tests / "stub_vr_abi2.so")}},
       "加载内嵌 VeskRust 发布模块失败：VeskRust ABI 版本不匹配: 运行时期望 1，模块为 2"},
      {{{std::string(kBundledModuleEntry), file_bytes(tests / "stub_vr_nosym.so")}},
       "加载内嵌 VeskRust 发布模块失败：内嵌动态库缺少 `veskrust_module_descriptor` 导出符号"},
      {{{"forms/Main/Main.fm", {'#'}}}, "当前发布版 EXE 缺少内嵌 VeskRust 模块，请使用最新版 TolvaStudio 重新发布"},
  };
  for (const Case& c : cases) {
    auto loaded = load_bundled_veskrust_module(bundle_with(c.files), data);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), c.message);
  }
}

TEST(VeskRustModule, PreviewNeedsTheSdk) {
  const fs::path folder = fresh_dir("vrproj");
  ::setenv("LOCALAPPDATA", (folder / "appdata").c_str(), 1);
  vesk_project::Project project;
  project.root = folder;
  ::unsetenv("TOLVA_RUST_SDK_DIR");
  // With no bundle the module has to be built from the project, which needs an SDK; the fresh
  // project folder offers none.
  auto none = load_veskrust_module(nullptr, project, folder, false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "VeskRust 未找到 vesk-rust-sdk（可设置 TOLVA_RUST_SDK_DIR），已中止运行");
  // An SDK folder without its sources stops the preview build.
  touch(folder / "sdk" / "Cargo.toml");
  ::setenv("TOLVA_RUST_SDK_DIR", (folder / "sdk").c_str(), 1);
  auto unbuilt = load_veskrust_module(nullptr, project, folder, false);
  ::unsetenv("TOLVA_RUST_SDK_DIR");
  ::unsetenv("LOCALAPPDATA");
  // Checked after the variables are cleared, because a failed ASSERT returns at once and would
  // leave them set for later tests.
  ASSERT_FALSE(unbuilt);
  // Just the heading is fixed; the text after the line break is the reason for the failed build.
  EXPECT_TRUE(unbuilt.error().starts_with("VeskRust 预览编译失败：\n")) << unbuilt.error();
}


// Each preview start of one build loads a copy of its own, numbered on in this process and
// deleted with its module: the two starts get two instances of the module, not one.
TEST(VeskRustModule, EachPreviewStartLoadsACopyOfItsOwn) {
  const fs::path folder = fresh_dir("vrlive") / "proj";
  fs::copy(fs::path(TOLVA_SOURCE_DIR) / "tests/fixtures/veskrust/proj", folder, fs::copy_options::recursive);
  // The SDK rlib cache the other builds of the tree use.
  ::setenv("LOCALAPPDATA", (fs::path(TOLVA_TESTS_BIN_DIR) / "vr_cache").c_str(), 1);
  ::setenv("TOLVA_RUST_SDK_DIR", (fs::path(TOLVA_SOURCE_DIR) / "sdk/vesk-rust-sdk").c_str(), 1);
  auto project = vesk_project::load_project(folder);
  ASSERT_TRUE(project) << project.error();
  auto first = load_veskrust_module(nullptr, *project, folder, false);
  ASSERT_TRUE(first) << first.error();
  // The first module is still loaded here, so the second start cannot reuse or overwrite its file.
  auto second = load_veskrust_module(nullptr, *project, folder, false);
  ASSERT_TRUE(second) << second.error();
  const fs::path out = vesk_rust::project_build_dir(folder, false);
  // Looks through the build folder for names holding this process id, so copies left by another
  // process are not counted.
  auto copies = [&] {
    std::vector<std::string> names;
    const std::string mark = "_live_" + std::to_string(::getpid()) + "_";
    for (const auto& e : fs::recursive_directory_iterator(out))
      if (e.path().filename().string().find(mark) != std::string::npos) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> live = copies();
  ASSERT_EQ(live.size(), 2u);
  // Takes the digits after the last underscore; stoul stops at the first other character, so a
  // name ending in _4.so gives 4.
  auto number = [](const std::string& name) { return std::stoul(name.substr(name.rfind('_') + 1)); };
  EXPECT_EQ(number(live[1]) - number(live[0]), 1u) << live[0] << " " << live[1];
  // Loading one path twice would give the same library and the same function address, so different
  // addresses prove two instances.
  EXPECT_NE(first->descriptor().dispatch_event, second->descriptor().dispatch_event);
  { auto gone = std::move(*first); }
  // Moving the module into a local of an inner block destroys it at the closing brace. Its copy
  // goes with it, while the second one stays.
  EXPECT_EQ(copies().size(), 1u);
  { auto gone = std::move(*second); }
  EXPECT_TRUE(copies().empty());
  ::unsetenv("TOLVA_RUST_SDK_DIR");
  ::unsetenv("LOCALAPPDATA");
}

}  // namespace
