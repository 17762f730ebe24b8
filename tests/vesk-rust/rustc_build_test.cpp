// The check and preview builds with the machine's rustc on small fixture projects. The SDK rlib
// is compiled once into the build tree's cache (LOCALAPPDATA points there); without a rustc of
// edition 2024 the tests skip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform-process/captured_run.h"
#include "vesk-project/project.h"
#include "vesk-rust/builds.h"
#include "vesk-rust/codegen.h"
#include "vesk-rust/module_abi.h"
#include "vesk-rust/release.h"
#include "vesk-rust/toolchain.h"

namespace vesk_rust {
namespace {

namespace fs = std::filesystem;

// These tests drive the check, preview and release builds with a real compiler and judge them by
// the files they leave behind and the results they return. SetUp points the environment at the
// compiler pack and the shared cache, then clears work_, the folder handed to the builds. A test
// loads a fixture project, from its own copy when it edits the sources, and passes it on with the
// SDK folder. Cache hits, pruning and reuse are read from file names, file counts and write times,
// so the order of builds within a test matters.
const fs::path kSdk = fs::path(TOLVA_SOURCE_DIR) / "sdk/vesk-rust-sdk";
const fs::path kFixtures = fs::path(TOLVA_SOURCE_DIR) / "tests/fixtures/veskrust";

// The folder holding bin/rustc of a compiler new enough for edition 2024, if there is one.
std::optional<fs::path> rust_pack() {
  std::vector<fs::path> candidates;
  // The lookup goes through sh because "command -v" is a shell builtin, not a program that could
  // be started directly.
  if (auto found = platform_process::run_captured("sh", {"-c", "command -v rustc"}); found && found->status == 0)
    candidates.emplace_back(std::string(found->out.substr(0, found->out.find('\n'))));
  if (const char* home = std::getenv("HOME")) candidates.push_back(fs::path(home) / ".cargo/bin/rustc");
  // The compiler on PATH is tried first; when it is too old or does not run, the loop goes on to
  // the one in the home folder.
  for (const fs::path& rustc : candidates) {
    auto v = platform_process::run_captured(rustc.string(), {"--version"});
    if (!v || v->status != 0) continue;
    int major = 0, minor = 0;
    // "rustc 1.85.0" parses to 1 and 85 and is accepted, 1.84 is not, and a 2.0 passes by its
    // major number alone. Going up two levels turns /usr/bin/rustc into the pack folder /usr.
    if (std::sscanf(v->out.c_str(), "rustc %d.%d", &major, &minor) == 2 && (major > 1 || minor >= 85))
      return rustc.parent_path().parent_path();
  }
  return std::nullopt;
}

class RustcBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    // Being static, the search runs once per test process, and later tests reuse its answer.
    static const std::optional<fs::path> pack = rust_pack();
    if (!pack) GTEST_FAIL() << "no rustc >= 1.85 on PATH or in ~/.cargo/bin (scripts/bootstrap installs rustc-web)";
    ::setenv("TOLVA_RUST_PACK_DIR", pack->c_str(), 1);
    ::setenv("LOCALAPPDATA", VR_CACHE_DIR, 1);
    work_ = fs::path(::testing::TempDir()) / "work";
    // TempDir is the same for each test, so a library left by an earlier one could turn an
    // expected compile into a cache hit.
    fs::remove_all(work_);
  }

  // A copy of a fixture project that the test may change.
  fs::path copy_fixture(const std::string& name) {
    const fs::path to = fs::path(::testing::TempDir()) / ("p_" + name);
    fs::remove_all(to);
    fs::copy(kFixtures / name, to, fs::copy_options::recursive);
    return to;
  }

  // ASSERT_TRUE needs a function returning void, so a failed load is recorded with EXPECT_TRUE and
  // an empty project is returned.
  static vesk_project::Project load(const fs::path& folder) {
    auto p = vesk_project::load_project(folder);
    EXPECT_TRUE(p) << p.error();
    return p ? *p : vesk_project::Project{};
  }

  // Counts the direct entries whose name contains the needle; an empty needle counts every entry.
  // With the error code passed in, a missing folder gives an empty iteration and 0 instead of an
  // exception.
  static size_t count_files(const fs::path& dir, std::string_view needle) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.path().filename().string().find(needle) != std::string::npos) ++n;
    return n;
  }

  fs::path work_;
};

TEST_F(RustcBuild, CheckListsCompileErrors) {
  auto check = rustc_check_module(load(kFixtures / "broken"), work_, kSdk);
  ASSERT_TRUE(check) << check.error();
  // Points into check->diagnostics, so it is valid only while check lives. With several errors the
  // last one is kept.
  const Diagnostic* error = nullptr;
  for (const Diagnostic& d : check->diagnostics)
    if (d.level == "error") error = &d;
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "mismatched types");
  EXPECT_EQ(error->code, "E0308");
  // The file is optional in a diagnostic, so it has to be asserted before it is dereferenced
  // below.
  ASSERT_TRUE(error->file);
  EXPECT_TRUE(error->file->ends_with("broken/forms/main/main.rs")) << *error->file;
  EXPECT_EQ(error->line, 3u);
  EXPECT_EQ(error->column, 5u);
  EXPECT_TRUE(fs::is_regular_file(work_ / "crate/src/lib.rs"));
  EXPECT_TRUE(fs::is_directory(work_ / "check_meta"));
}

TEST_F(RustcBuild, PreviewCacheDebugAndPruning) {
  const fs::path proj = copy_fixture("proj");
  auto first = build_preview_module(load(proj), work_, kSdk, false);
  ASSERT_TRUE(first) << first.error();
  EXPECT_FALSE(first->cache_hit);
  // The hash is part of the file name, so changed sources give a new library beside the old one
  // instead of overwriting it.
  EXPECT_EQ(first->library_path, work_ / "out" / ("veskrust_user_module_" + hash_hex(first->hash) + ".so"));
  auto loaded = load_module(first->library_path, ModuleOrigin::Preview);
  EXPECT_TRUE(loaded) << loaded.error();

  // The project is loaded again from disk, unchanged: the same hash finds the same library, and no
  // compile time is reported.
  auto again = build_preview_module(load(proj), work_, kSdk, false);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->cache_hit);
  EXPECT_EQ(again->compile_link_ms, 0u);
  EXPECT_EQ(again->library_path, first->library_path);

  // The debug build compiles the instrumented copies, under another name.
  auto debug = build_preview_module(load(proj), work_ / "dbg", kSdk, true);
  ASSERT_TRUE(debug) << debug.error();
  EXPECT_NE(debug->library_path.filename(), first->library_path.filename());
  EXPECT_TRUE(fs::is_regular_file(work_ / "dbg/crate/src/form_main.rs"));

  // A run's own copy is no kept library: left while its process lives, removed after.
  const fs::path live = work_ / "out" / ("veskrust_user_module_aa_live_" + std::to_string(::getpid()) + "_7.so");
  // The number after "live" is a process id. The first name carries this test's own, which is
  // surely alive; 999999999 lies above Linux's largest possible pid, so no process can hold it.
  const fs::path dead = work_ / "out" / "veskrust_user_module_aa_live_999999999_0.so";
  std::ofstream(live) << "#";
  std::ofstream(dead) << "#";
  // Four more sources, four more libraries: the folder keeps the four newest.
  for (int i = 0; i < 4; ++i) {
    // Appending even a comment changes the source bytes. The edits pile up, so each round differs
    // from all earlier ones and has to miss the cache.
    std::ofstream(proj / "forms/main/main.rs", std::ios::app) << "// edit " << i << "\n";
    auto built = build_preview_module(load(proj), work_, kSdk, false);
    ASSERT_TRUE(built) << built.error();
    EXPECT_FALSE(built->cache_hit);
  }
  // Five libraries were built here, the first one and four edits. The four newest stay and the
  // live copy makes five; the debug library lies under work_/dbg and is not counted.
  EXPECT_EQ(count_files(work_ / "out", ".so"), 5u);
  EXPECT_TRUE(fs::exists(live));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(first->library_path));
  EXPECT_EQ(count_files(work_ / "out", ".tmp."), 0u);
}

TEST_F(RustcBuild, FailedPreviewReplacesNothing) {
  const fs::path proj = copy_fixture("broken");
  auto failed = build_preview_module(load(proj), work_, kSdk, false);
  ASSERT_FALSE(failed);
  // The message shows just the file name with line and column, not the full path that the check
  // build reports.
  EXPECT_EQ(failed.error(), "main.rs:3:5: error: mismatched types");
  EXPECT_EQ(count_files(work_ / "out", "veskrust_user_module_"), 0u);
  // The debug build reports its instrumented copy under the user's file name too.
  auto debug = build_preview_module(load(proj), work_ / "dbg", kSdk, true);
  ASSERT_FALSE(debug);
  EXPECT_EQ(debug.error(), "main.rs:3:5: error: mismatched types");

  // Mended, built, broken again: the built library stays and no temporary file is left.
  std::ofstream(proj / "forms/main/main.rs") << "use vesk_rust_sdk::FormContext;\n"
                                                "pub fn btnGo_click(ctx: &FormContext) -> Result<(), String> {\n"
                                                "    Ok(())\n}\n";
  auto good = build_preview_module(load(proj), work_, kSdk, false);
  ASSERT_TRUE(good) << good.error();
  // The write time serves as proof: had the failing build below touched the good library, the
  // stamp would differ.
  const auto stamp = fs::last_write_time(good->library_path);
  std::ofstream(proj / "forms/main/main.rs", std::ios::app) << "fn broken() -> u8 { \"x\" }\n";
  auto broken = build_preview_module(load(proj), work_, kSdk, false);
  ASSERT_FALSE(broken);
  EXPECT_EQ(fs::last_write_time(good->library_path), stamp);
  // The count goes by the common prefix, without the extension, so a leftover whose name contains
  // that prefix would be counted too.
  EXPECT_EQ(count_files(work_ / "out", "veskrust_user_module_"), 1u);
}

// The release module builds and passes its audit; its SDK rlib is reused while the compiler's
// version text stands, and a compiler reporting another version compiles a new one beside it.
TEST_F(RustcBuild, ReleaseModuleAndItsRlibPerCompiler) {
  // SetUp fails before this body runs when no compiler was found, which is why the optional is
  // dereferenced unchecked.
  const fs::path pack = *rust_pack();
  auto real = discover_toolchain({pack.string(), {}});
  ASSERT_TRUE(real) << real.error();
  const vesk_project::Project project = load(kFixtures / "proj");
  auto built = build_release_module(*real, project, work_, kSdk);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(*built, work_ / "publish_cdylib_out/veskrust_release_module.so");
  auto report = audit_binary(*built);
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(report->passed) << quoted_name_list(report->forbidden);
  EXPECT_TRUE(load_module(*built, ModuleOrigin::Embedded)) << "the release module loads";
  EXPECT_EQ(count_files(work_ / "publish_cdylib_rlib", ""), 1u);
  // The rlib's folder follows from the toolchain, the work folder and the bytes of the SDK source,
  // so the test computes it the same way to find the file.
  const fs::path first_rlib = release_rlib_dir(*real, work_, *read_file_bytes(kSdk / "src/lib.rs")) /
                              "libvesk_rust_sdk.rlib";
  const auto first_time = fs::last_write_time(first_rlib);

  // An unchanged write time after a second build shows that the rlib was reused, not compiled
  // again to the same content.
  ASSERT_TRUE(build_release_module(*real, project, work_, kSdk));
  EXPECT_EQ(fs::last_write_time(first_rlib), first_time);

  const fs::path wrap = fs::path(::testing::TempDir()) / "wrapped_rustc";
  fs::create_directories(wrap / "bin");
  // The wrapper answers --version itself when that is the first argument and hands other calls to
  // the real compiler. Only the version text differs, so a second rlib can have no other cause.
  std::ofstream(wrap / "bin/rustc") << "#!/bin/sh\n[ \"$1\" = --version ] && { echo 'rustc 1.999.0 (wrapped)'; exit 0; }\n"
                                    << "exec '" << (pack / "bin/rustc").string() << "' \"$@\"\n";
  // A file written through ofstream has no execute permission, and without it the wrapper could
  // not be started.
  fs::permissions(wrap / "bin/rustc", fs::perms::owner_all);
  auto wrapped = discover_toolchain({wrap.string(), {}});
  ASSERT_TRUE(wrapped) << wrapped.error();
  ASSERT_TRUE(build_release_module(*wrapped, project, work_, kSdk));
  // The second compiler adds its own entry; the first rlib must keep its write time, so switching
  // back would not need a rebuild.
  EXPECT_EQ(count_files(work_ / "publish_cdylib_rlib", ""), 2u);
  EXPECT_EQ(fs::last_write_time(first_rlib), first_time);
  EXPECT_TRUE(fs::is_regular_file(release_rlib_dir(*wrapped, work_, *read_file_bytes(kSdk / "src/lib.rs")) /
                                  "libvesk_rust_sdk.rlib"));
}

}  // namespace
}  // namespace vesk_rust
