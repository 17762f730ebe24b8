// The build side without a compiler: rustc's diagnostics read into records, the debug
// instrumentation of handlers, toolchain discovery against fake packs, the build folders and
// write_if_changed, the backend's request reader and reply writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "vesk-project/project.h"
#include "vesk-rust/backend.h"
#include "vesk-rust/builds.h"
#include "vesk-rust/diagnostics.h"
#include "vesk-rust/module_crate.h"
#include "vesk-rust/toolchain.h"
#include "vr_test_files.h"

namespace vesk_rust {
namespace {

namespace fs = std::filesystem;

using test::fresh_dir;
using test::write_text;

// Flattens a record to level|code|message|file:line:column|suggestion, with "-" for an absent
// optional, so that one string comparison checks all the fields.
std::string describe(const Diagnostic& d) {
  return d.level + "|" + d.code.value_or("-") + "|" + d.message + "|" + d.file.value_or("-") + ":" +
         std::to_string(d.line) + ":" + std::to_string(d.column) + "|" + d.suggestion.value_or("-");
}

TEST(Diagnostics, LinesToRecords) {
  struct Case {
    std::string line;
    std::string expected;  // empty: dropped
  };
  // A primary span wins over one listed before it, as the first row shows; with no primary span,
  // the one given is used. A line_start of 0 is kept, but a column_start of -4 becomes 1, the
  // value also used when there is no span. A message inside a "compiler-message" wrapper counts as
  // an error when its level is missing, while a bare one without a level is dropped. Notes, helps,
  // closing summaries and text that is not JSON give no record.
  const Case cases[] = {
      {R"({"level":"error","message":"mismatched types","code":{"code":"E0308"},"spans":[{"file_name":"a.rs","line_start":1,"column_start":2,"is_primary":false},{"file_name":"form_main.rs","line_start":3,"column_start":5,"is_primary":true,"suggested_replacement":"x"}]})",
       "error|E0308|mismatched types|form_main.rs:3:5|x"},
      {R"({"level":"warning","message":"unused","code":null,"spans":[{"file_name":"b.rs","line_start":7,"column_start":9,"is_primary":false}]})",
       "warning|-|unused|b.rs:7:9|-"},
      {R"({"level":"error","message":"zero","spans":[{"file_name":"c.rs","line_start":0,"column_start":-4,"is_primary":true}]})",
       "error|-|zero|c.rs:0:1|-"},
      {R"({"level":5,"message":"odd level","spans":[]})", "error|-|odd level|-:1:1|-"},
      {R"({"reason":"compiler-message","message":{"message":"no level"}})", "error|-|no level|-:1:1|-"},
      {R"({"message":"no level","spans":[]})", ""},
      {R"({"reason":"compiler-message","message":{"level":"warning","message":"wrapped","spans":"x"}})",
       "warning|-|wrapped|-:1:1|-"},
      {R"({"level":"note","message":"a note","spans":[]})", ""},
      {R"({"level":"help","message":"a help","spans":[]})", ""},
      {R"({"level":"failure-note","message":"x","spans":[]})", ""},
      {R"({"level":"error","message":"aborting due to 1 previous error","spans":[]})", ""},
      {R"({"level":"error","message":"For more information about this error, try `rustc --explain E0308`.","spans":[]})", ""},
      {R"({"reason":"build-artifact","filenames":[]})", ""},
      {R"({"reason":"compiler-message"})", ""},
      {R"({"level":"error"})", ""},
      {"error[E0308]: mismatched types", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const auto got = parse_rustc_diagnostics(c.line);
    if (c.expected.empty()) {
      EXPECT_TRUE(got.empty()) << c.line;
    } else {
      // An ASSERT, because the next line reads got[0], which must not happen on an empty list.
      ASSERT_EQ(got.size(), 1u) << c.line;
      EXPECT_EQ(describe(got[0]), c.expected) << c.line;
    }
  }
  // Lines keep their order; CR LF line ends and blank lines between them are fine.
  const auto two = parse_rustc_diagnostics(
      "{\"level\":\"warning\",\"message\":\"w\"}\r\n\n{\"level\":\"error\",\"message\":\"e\"}\n");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].message, "w");
  EXPECT_EQ(two[1].message, "e");
}

TEST(Diagnostics, ErrorSummaries) {
  // This path is the instrumented copy in the generated crate, the next one the user's own file.
  // Both must be shown as main.rs: the folder goes, and so does the form_ prefix of the copy.
  Diagnostic copy{"error", "mismatched types", "E0308", "/w/crate/src/form_main.rs", std::nullopt, 3, 5};
  Diagnostic user{"error", "mismatched types", "E0308", "/p/forms/main/main.rs", std::nullopt, 3, 5};
  // With no file there is no position to show, so the summary starts at "error:" and the 1:1 is
  // left out.
  Diagnostic bare{"error", "linking failed", std::nullopt, std::nullopt, std::nullopt, 1, 1};
  Diagnostic warning{"warning", "unused", std::nullopt, "x.rs", std::nullopt, 1, 1};
  EXPECT_EQ(error_summary(copy), "main.rs:3:5: error: mismatched types");
  EXPECT_EQ(error_summary(user), "main.rs:3:5: error: mismatched types");
  // The warning is skipped, the errors keep their order, and a line feed stands between them but
  // not after the last.
  EXPECT_EQ(error_summaries({warning, copy, bare}),
            "main.rs:3:5: error: mismatched types\nerror: linking failed");
  EXPECT_EQ(error_summaries({warning}), "");
}

constexpr std::string_view kLabel = "forms/main/main.rs";

// Builds the text expected in front of an instrumented statement. The locals argument is Rust
// source for the string of watched values, either a literal "{}" or a format! call, and the
// trailing space separates the call from the statement.
std::string call(int line, std::string_view handler, std::string_view locals) {
  return "ctx.__vr_debug_line(\"forms/main/main.rs\", " + std::to_string(line) + ", \"" +
         std::string(handler) + "\", &" + std::string(locals) + "); ";
}

TEST(Instrumentation, HandlerBodies) {
  // The numbers at the right are the source lines that the expected calls must carry. The text
  // mixes plain, tuple and underscore bindings, nested blocks, a statement over two lines, and
  // signatures that are public, restricted, split over lines and generic.
  const std::string source =
      "use vesk_rust_sdk::FormContext;\r\n"                                  // 1
      "pub fn on_go(ctx: &FormContext) -> Result<(), String> {\r\n"         // 2
      "    let mut total = 0;\r\n"                                           // 3
      "    let (a, b) = (1, 2);\r\n"                                         // 4
      "    let _ = a;\r\n"                                                   // 5
      "    for i in 0..3 {\r\n"                                              // 6
      "        total += i;\r\n"                                              // 7
      "    }\r\n"                                                            // 8
      "    let label = format!(\r\n"                                         // 9
      "        \"{}\", total);\r\n"                                          // 10
      "    if total > 1 {\r\n"                                               // 11
      "        ctx.print(\"big\");\r\n"                                      // 12
      "    } else {\r\n"                                                     // 13
      "        ctx.print(\"small\");\r\n"                                    // 14
      "    }\r\n"                                                            // 15
      "    // done\r\n"                                                      // 16
      "    Ok(())\r\n"                                                       // 17
      "}\r\n"                                                               // 18
      "pub(crate) fn hidden(ctx: &FormContext) -> Result<(), String> {\r\n"  // 19
      "    Ok(())\r\n"                                                       // 20
      "}\r\n"                                                               // 21
      "fn split(\r\n"                                                        // 22
      "    ctx: &FormContext) {\r\n"                                         // 23
      "    work();\r\n"                                                      // 24
      "}\r\n"                                                               // 25
      "fn helper<T>(ctx: &FormContext, t: T) {\r\n"                          // 26
      "    work();\r\n"                                                      // 27
      "}\r\n";                                                              // 28
  // Doubled braces are Rust's escape for literal ones, so a total of 3 gives {"total":"3"} when
  // the handler runs.
  const std::string watched_total = R"(format!("{{\"total\":\"{:?}\"}}", total))";
  const std::string watched_both = R"(format!("{{\"total\":\"{:?}\",\"label\":\"{:?}\"}}", total, label))";
  const std::pair<int, std::string> expected[] = {
      {1, "use vesk_rust_sdk::FormContext;"},
      {2, "pub fn on_go(ctx: &FormContext) -> Result<(), String> {"},
      {3, "    " + call(3, "on_go", "\"{}\"") + "let mut total = 0;"},
      {4, "    " + call(4, "on_go", watched_total) + "let (a, b) = (1, 2);"},
      {5, "    " + call(5, "on_go", watched_total) + "let _ = a;"},
      {6, "    " + call(6, "on_go", watched_total) + "for i in 0..3 {"},
      {7, "        total += i;"},
      {8, "    }"},
      {9, "    " + call(9, "on_go", watched_total) + "let label = format!("},
      {10, "        \"{}\", total);"},
      {11, "    " + call(11, "on_go", watched_both) + "if total > 1 {"},
      {12, "        ctx.print(\"big\");"},
      {13, "    } else {"},
      {14, "        ctx.print(\"small\");"},
      {15, "    }"},
      {16, "    // done"},
      {17, "    " + call(17, "on_go", watched_both) + "Ok(())"},
      {18, "}"},
      {19, "pub(crate) fn hidden(ctx: &FormContext) -> Result<(), String> {"},
      {20, "    Ok(())"},
      {21, "}"},
      {22, "fn split("},
      {23, "    ctx: &FormContext) {"},
      {24, "    work();"},
      {25, "}"},
      {26, "fn helper<T>(ctx: &FormContext, t: T) {"},
      {27, "    " + call(27, "helper", "\"{}\"") + "work();"},
      {28, "}"},
  };
  std::string want;
  // The input's CR LF ends come out as plain LF, so the expected text is joined with "\n". No line
  // is added or removed, which keeps compiler positions equal to those in the user's file.
  for (const auto& [n, line] : expected) want += line + "\n";
  const std::string got = instrument_handlers(source, kLabel);
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.find('\r'), std::string::npos);
  // No line feed at the end stays so.
  EXPECT_EQ(instrument_handlers("fn a() {}", kLabel), "fn a() {}");
}

TEST(ModuleCrate, ManifestText) {
  // The backslashes of the Windows path must come out as forward slashes, because in a quoted TOML
  // string a backslash starts an escape sequence.
  EXPECT_EQ(module_manifest(R"(C:\sdk\vesk-rust-sdk)"),
            "[package]\nname = \"veskrust_user_module\"\nversion = \"0.1.0\"\nedition = \"2024\"\n"
            "\n[lib]\ncrate-type = [\"cdylib\"]\n"
            "\n[dependencies]\nvesk-rust-sdk = { path = \"C:/sdk/vesk-rust-sdk\" }\n"
            "\n[profile.dev]\nopt-level = 0\ndebug = false\nincremental = true\n"
            "\n[profile.release]\nopt-level = \"s\"\nlto = false\nstrip = \"symbols\"\npanic = \"abort\"\n");
}

// A fake rustc: answers --version and --print sysroot as told, and counts its runs.
void fake_rustc(const fs::path& path, const fs::path& counter, bool sysroot_fails) {
  // The blanks around the version text are there to be trimmed. The sysroot it prints is the
  // script's own folder plus "/..", so a script in pack/bin reports the pack. With sysroot_fails
  // set, that query exits with status 3 while --version still works.
  write_text(path,
             "#!/bin/sh\necho run >> '" + counter.string() + "'\n"
             "case \"$1\" in\n  --version) echo ' rustc 9.9.9 (fake) ' ;;\n"
             "  --print) " + std::string(sysroot_fails ? "exit 3" : "echo \"$(dirname \"$0\")/..\"") + " ;;\nesac\n",
             true);
}

// The script appends one line per run, so counting lines counts runs. A file that does not exist
// yet gives 0.
int runs(const fs::path& counter) {
  std::ifstream in(counter);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

TEST(Toolchain, Discovery) {
  const fs::path d = fresh_dir("toolchain");
  const fs::path counter = d / "runs";
  // A pack with rustc and no cargo, its sysroot holding rust-lld.
  fake_rustc(d / "pack/bin/rustc", counter, false);
  // An empty file is enough here, since the test needs only that the linker is found at this
  // place.
  write_text(d / "pack/lib/rustlib/x86_64-unknown-linux-gnu/bin/rust-lld", "", true);
  ToolchainSearch search{(d / "pack").string(), d / "exe/TolvaRuntime"};
  auto t = discover_toolchain(search);
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(t->rustc, (d / "pack/bin/rustc").string());
  // The pack has no cargo at this point, so the bare command name is expected instead of a path
  // into the pack.
  EXPECT_EQ(t->cargo, "cargo");
  EXPECT_EQ(t->version, "rustc 9.9.9 (fake)");
  EXPECT_EQ(t->target, "x86_64-unknown-linux-gnu");
  EXPECT_EQ(t->pack_dir, d / "pack");
  ASSERT_TRUE(t->linker);
  // Compared as files and not as text, because the fake sysroot contains "bin/.." and the two
  // spellings differ.
  EXPECT_TRUE(fs::equivalent(*t->linker, d / "pack/lib/rustlib/x86_64-unknown-linux-gnu/bin/rust-lld"));
  // One run for --version and one for --print sysroot.
  EXPECT_EQ(runs(counter), 2);

  // A setting naming a file or nothing is passed over for the pack beside the executable,
  // whose failing sysroot query leaves no linker.
  fake_rustc(d / "exe/veskrust-pack/bin/rustc", counter, true);
  write_text(d / "exe/veskrust-pack/bin/cargo", "", true);
  write_text(d / "a-file", "");
  // Neither setting is a folder: the first is a regular file and the second does not exist. Both
  // must lead to the pack beside the executable and not to an error.
  for (const fs::path& setting : {d / "a-file", d / "missing"}) {
    auto beside = discover_toolchain({setting.string(), d / "exe/TolvaRuntime"});
    ASSERT_TRUE(beside) << beside.error();
    EXPECT_EQ(beside->rustc, (d / "exe/veskrust-pack/bin/rustc").string());
    // This pack does contain cargo, so its full path is expected here and not the bare name.
    EXPECT_EQ(beside->cargo, (d / "exe/veskrust-pack/bin/cargo").string());
    EXPECT_FALSE(beside->linker);
  }

  // A rustc that fails, and no rustc at all.
  write_text(d / "bad/bin/rustc", "#!/bin/sh\necho 'broken toolchain' >&2\nexit 1\n", true);
  auto bad = discover_toolchain({(d / "bad").string(), {}});
  ASSERT_FALSE(bad);
  // The compiler's error output is passed on as it came, with its final line feed.
  EXPECT_EQ(bad.error(), "VeskRust 工具链不可用（目标 `x86_64-unknown-linux-gnu`）: broken toolchain\n");
  // Copied into a string because the pointer from getenv need not survive the setenv that follows.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (d / "nothing").c_str(), 1);
  // PATH names a folder that does not exist, and neither a pack setting nor an executable path is
  // given, so no rustc can be found.
  auto none = discover_toolchain({std::nullopt, {}});
  ::setenv("PATH", path.c_str(), 1);
  // Checked only after PATH is restored: a failing ASSERT leaves the test at once and would hand
  // the broken PATH to the tests after it.
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(),
            "缺少目标 `x86_64-unknown-linux-gnu` 的 VeskRust 构建资源：未找到可用的 rustc（离线场景请预装 "
            "Tolva 构建包并设置 TOLVA_RUST_PACK_DIR，或启用远程构建）");
}

TEST(Toolchain, FoundOncePerProcess) {
  const fs::path d = fresh_dir("toolchain_once");
  fake_rustc(d / "pack/bin/rustc", d / "runs", false);
  ::setenv("TOLVA_RUST_PACK_DIR", (d / "pack").c_str(), 1);
  // This has to be the first find_toolchain call of the process. The result is kept, so after an
  // earlier call the fake pack would not be looked at and the run count below would be wrong.
  auto first = find_toolchain();
  auto second = find_toolchain();
  ::unsetenv("TOLVA_RUST_PACK_DIR");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->rustc, second->rustc);
  EXPECT_EQ(first->version, second->version);
  EXPECT_EQ(runs(d / "runs"), 2);  // --version and --print sysroot, once
}

TEST(ModuleCrate, PlainAndDebugForms) {
  const fs::path d = fresh_dir("crate");
  auto project = vesk_project::load_project(fs::path(TOLVA_SOURCE_DIR) / "tests/fixtures/veskrust/proj");
  ASSERT_TRUE(project) << project.error();
  // The plain form refers to the user's sources by #[path], so compiler messages name those files.
  // The debug form needs copies of its own, because the inserted calls must not end up in the
  // user's files.
  auto plain = write_module_crate(*project, d / "plain", "/sdk", false);
  auto debug = write_module_crate(*project, d / "debug", "/sdk", true);
  ASSERT_TRUE(plain && debug);
  // Multiplication binds tighter than ^, so this is (hash * multiplier) ^ 0xdb6 in wrapping 64-bit
  // arithmetic. The debug crate thus gets another hash than the plain one made from the same
  // sources.
  EXPECT_EQ(debug->sources.hash, plain->sources.hash * 0x1000000001b3ull ^ 0xdb6);
  EXPECT_NE(plain->sources.entry.find("#[path = "), std::string::npos);
  EXPECT_EQ(debug->sources.entry.find("#[path = "), std::string::npos);
  EXPECT_NE(debug->sources.entry.find("pub mod form_main;\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(d / "plain/src/form_main.rs"));
  std::ifstream copy(d / "debug/src/form_main.rs");
  const std::string text((std::istreambuf_iterator<char>(copy)), {});
  // The call names the user's file and the line number there, not the copy in the crate.
  EXPECT_NE(text.find("ctx.__vr_debug_line(\"forms/main/main.rs\", 7, \"btnStart_click\""), std::string::npos);
  for (const char* f : {"Cargo.toml", "src/bindings.rs", "src/lib.rs"}) EXPECT_TRUE(fs::is_regular_file(d / "plain" / f)) << f;
  // Written again unchanged, the files keep their times (the compiler's incremental state).
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // The times are moved back an hour, so that a rewrite shows even on a file system with coarse
  // time stamps.
  fs::last_write_time(d / "debug/src/lib.rs", old_time);
  fs::last_write_time(d / "debug/src/form_main.rs", old_time);
  ASSERT_TRUE(write_module_crate(*project, d / "debug", "/sdk", true));
  EXPECT_EQ(fs::last_write_time(d / "debug/src/lib.rs"), old_time);
  EXPECT_EQ(fs::last_write_time(d / "debug/src/form_main.rs"), old_time);
}

TEST(PreviewHash, SdkSourceAndDebug) {
  const fs::path d = fresh_dir("hash");
  auto project = vesk_project::load_project(fs::path(TOLVA_SOURCE_DIR) / "tests/fixtures/veskrust/proj");
  ASSERT_TRUE(project) << project.error();
  auto sources = generate_module_sources(*project);
  ASSERT_TRUE(sources);
  // The SDK folder does not exist yet. That is no error: its source counts as 0, and the ^ with 0
  // leaves just the product.
  auto missing = preview_library_hash(*project, d / "sdk", false);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, sources->hash * 0x1000000001b3ull);  // no src/lib.rs: 0
  write_text(d / "sdk/src/lib.rs", "pub fn a() {}\n");
  auto with_sdk = preview_library_hash(*project, d / "sdk", false);
  auto debug = preview_library_hash(*project, d / "sdk", true);
  ASSERT_TRUE(with_sdk && debug);
  // The values are chained. The sources' hash is multiplied and combined with the hash of the SDK
  // text, and for a debug build that result is multiplied again and combined with 0xdb6. A change
  // in the SDK source therefore changes both library hashes.
  EXPECT_EQ(*with_sdk, sources->hash * 0x1000000001b3ull ^ fnv1a64("pub fn a() {}\n"));
  EXPECT_EQ(*debug, *with_sdk * 0x1000000001b3ull ^ 0xdb6);
}

// A fake compiler for the SDK: writes the file after "-o" (or fails when told), counting runs.
RustToolchain fake_sdk_compiler(const fs::path& d, std::string version, bool fails) {
  // The working script walks through its arguments and, on meeting -o, writes a small file to the
  // path after it. The failing one writes to both output streams and exits with 4, so the error
  // text can be checked for all three parts.
  write_text(d / "rustc",
             "#!/bin/sh\necho run >> '" + (d / "runs").string() + "'\n" +
                 (fails ? std::string("echo out; echo err >&2; exit 4\n")
                        : std::string("while [ $# -gt 0 ]; do [ \"$1\" = -o ] && echo rlib > \"$2\"; shift; done\n")),
             true);
  // Only the compiler path and the version text are filled in; the other fields keep their
  // defaults.
  RustToolchain t;
  t.rustc = (d / "rustc").string();
  t.version = std::move(version);
  return t;
}

TEST(SdkRlib, CachedByCompilerVersionAndSource) {
  const fs::path d = fresh_dir("sdkcache");
  ::setenv("LOCALAPPDATA", (d / "appdata").c_str(), 1);
  write_text(d / "sdk/src/lib.rs", "pub fn a() {}\n");
  const RustToolchain t = fake_sdk_compiler(d, "rustc 1.0", false);
  // LOCALAPPDATA points into the test's folder, so the cache starts empty and this call has to
  // compile.
  auto first = sdk_rlib_cache(t, d / "sdk");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->rlib, first->folder / "libvesk_rust_sdk.rlib");
  EXPECT_EQ(first->folder.parent_path(), d / "appdata/Tolva/veskrust_cache");
  EXPECT_TRUE(fs::is_regular_file(first->rlib));
  auto again = sdk_rlib_cache(t, d / "sdk");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->rlib, first->rlib);
  // The second call was answered from the file on disk, so the compiler did not run again.
  EXPECT_EQ(runs(d / "runs"), 1);
  // The same program with another version text: the text alone must lead to a new folder.
  RustToolchain newer = t;
  newer.version = "rustc 1.1";
  // Taken before the source is rewritten, so that each of the two results differs from the first
  // in one thing: this one in the version, the next in the source.
  auto by_version = sdk_rlib_cache(newer, d / "sdk");
  write_text(d / "sdk/src/lib.rs", "pub fn b() {}\n");
  auto by_source = sdk_rlib_cache(t, d / "sdk");
  ASSERT_TRUE(by_version && by_source);
  EXPECT_NE(by_version->folder, first->folder);
  EXPECT_NE(by_source->folder, first->folder);
  EXPECT_NE(by_source->folder, by_version->folder);
  EXPECT_TRUE(fs::is_regular_file(first->rlib));  // the old one stays
  // One run each for the first build, the newer version and the changed source.
  EXPECT_EQ(runs(d / "runs"), 3);

  // A source text not used before. The version is again "rustc 1.0", so with an earlier text the
  // cached rlib would be returned and the failing compiler would not run.
  write_text(d / "sdk/src/lib.rs", "pub fn c() {}\n");
  const fs::path bad_dir = d / "bad";
  fs::create_directories(bad_dir);
  auto failed = sdk_rlib_cache(fake_sdk_compiler(bad_dir, "rustc 1.0", true), d / "sdk");
  ASSERT_FALSE(failed);
  // Both streams keep their own line feed, which gives the blank line between the stdout and
  // stderr parts.
  EXPECT_EQ(failed.error(), "编译 vesk-rust-sdk rlib 失败 (status=exit code: 4):\nstdout=out\n\nstderr=err\n");
  auto missing = sdk_rlib_cache(t, d / "nosdk");
  ASSERT_FALSE(missing);
  // Only the beginning is compared, because the reason after it is worded by the system.
  EXPECT_TRUE(missing.error().starts_with("读取 " + (d / "nosdk/src/lib.rs").string() + " 失败: ")) << missing.error();
  ::unsetenv("LOCALAPPDATA");
}

TEST(BuildFolders, PreviewAndCacheBases) {
  const fs::path d = fresh_dir("folders");
  ::setenv("LOCALAPPDATA", (d / "appdata").c_str(), 1);
  EXPECT_EQ(preview_cache_base(), d / "appdata/Tolva/veskrust_preview");
  EXPECT_EQ(sdk_cache_base(), d / "appdata/Tolva/veskrust_cache");
  // A path in mixed case and the same path in lower case must give one folder, so a project opened
  // under either spelling finds its earlier build.
  const fs::path a = project_build_dir("/Work/Proj/Station", false);
  EXPECT_EQ(a, project_build_dir("/work/proj/station", false));
  EXPECT_EQ(a.filename(), "live");
  // The folder above is named by 16 characters that stand for the project. Plain and debug builds
  // share it and lie side by side as live and live_dbg, so neither overwrites the other.
  EXPECT_EQ(a.parent_path().filename().string().size(), 16u);
  EXPECT_EQ(project_build_dir("/work/proj/station", true), a.parent_path() / "live_dbg");
  EXPECT_NE(project_build_dir("/work/proj/other", false), a);
  ::unsetenv("LOCALAPPDATA");
}

TEST(BuildFolders, WorkspaceRoot) {
  const fs::path d = fresh_dir("workspace");
  // This file marks a folder as the workspace root; it may be empty.
  write_text(d / "ws/apps/tolva-runtime/CMakeLists.txt", "");
  ::setenv("TOLVA_WORKSPACE_DIR", (d / "ws").c_str(), 1);
  // The setting wins: the search from "/" alone would not lead to this folder.
  EXPECT_EQ(find_workspace_root("/"), d / "ws");
  // Without the setting, the tree this test binary was built in (two levels above it).
  ::setenv("TOLVA_WORKSPACE_DIR", (d / "nowhere").c_str(), 1);
  // A setting without the marker file is passed over and does not end the search.
  const auto here = find_workspace_root("/");
  ::unsetenv("TOLVA_WORKSPACE_DIR");
  ASSERT_TRUE(here);
  // Where the test binary was built decides which root is found, so either the source tree itself
  // or another folder holding the marker is accepted.
  EXPECT_TRUE(fs::equivalent(*here, TOLVA_SOURCE_DIR) || fs::exists(*here / "apps/tolva-runtime/CMakeLists.txt"));
}

TEST(WriteIfChanged, KeepsUnchangedFiles) {
  const fs::path d = fresh_dir("write");
  const fs::path p = d / "deep/er/file.rs";
  // The result is true when the file was written and false when it already held this text. The
  // missing parent folders are created on the way.
  auto first = write_if_changed(p, "fn a() {}\n");
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(*first);
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // With an old time on the file, a needless rewrite of the same text would show below.
  fs::last_write_time(p, old_time);
  auto same = write_if_changed(p, "fn a() {}\n");
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);
  EXPECT_EQ(fs::last_write_time(p), old_time);
  auto changed = write_if_changed(p, "fn b() {}\n");
  ASSERT_TRUE(changed);
  EXPECT_TRUE(*changed);
  EXPECT_NE(fs::last_write_time(p), old_time);
  // A regular file where a folder is needed makes the directory step fail, whatever rights the
  // test runs with.
  write_text(d / "blocker", "");
  auto blocked = write_if_changed(d / "blocker/x.rs", "x");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("创建目录 " + (d / "blocker").string() + " 失败: ")) << blocked.error();
}

TEST(BackendRequest, Decoding) {
  // Columns count from 1. An error in the cmd value is placed at that value: in {"cmd":"go"}
  // column 11 is the closing quote of "go". Errors in the other fields are placed at the end of
  // the object, because the command has to be known before they can be read:
  // {"cmd":"cancel","request_id":-1} reports column 32, its closing brace. In the array form the
  // length leaves out the command, so ["check",1,2,"p","w"] has length 4.
  const std::pair<std::string_view, std::string_view> errors[] = {
      {"hello", "expected value at line 1 column 1"},
      {"{}", "missing field `cmd` at line 1 column 2"},
      {R"({"cmd":"check","request_id":1})", "missing field `doc_version` at line 1 column 30"},
      {R"({"cmd":"cancel","request_id":1,"request_id":2})", "duplicate field `request_id` at line 1 column 46"},
      {R"({"cmd":"status","cmd":"status"})", "duplicate field `cmd` at line 1 column 30"},
      {R"({"cmd":"go"})", "unknown variant `go`, expected one of `handshake`, `check`, `build_preview`, "
                          "`cancel`, `status`, `shutdown` at line 1 column 11"},
      {R"({"cmd":3})", "invalid type: integer `3`, expected variant identifier at line 1 column 8"},
      {R"({"cmd":"cancel","request_id":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 32"},
      {R"({"cmd":"cancel","request_id":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 33"},
      {R"({"cmd":"cancel","request_id":"7"})", "invalid type: string \"7\", expected u64 at line 1 column 33"},
      {R"({"cmd":"handshake","protocol_version":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 49"},
      {R"(["check",1,2,"p","w"])",
       "invalid length 4, expected struct variant BackendRequest::Check with 5 elements at line 1 column 21"},
      {R"(["handshake"])", "invalid length 0, expected struct variant BackendRequest::Handshake with 1 element at line 1 column 13"},
      {"5", "invalid type: integer `5`, expected internally tagged enum BackendRequest at line 1 column 1"},
      {R"({"cmd":"status"} x)", "trailing characters at line 1 column 18"},
      {R"({"cmd":"status",})", "trailing comma at line 1 column 17"},
      {R"({"cmd" "status"})", "expected `:` at line 1 column 8"},
      {R"({"cmd":"status")", "EOF while parsing an object at line 1 column 15"},
  };
  for (auto [line, message] : errors) {
    auto r = decode_backend_request(line);
    ASSERT_FALSE(r) << line;
    EXPECT_EQ(r.error(), message) << line;
  }
  auto check = decode_backend_request(
      R"({"extra":[1,{"a":null}],"project_path":"p\u00e9","cmd":"build_preview","work_dir":"w","sdk_path":"s","doc_version":18446744073709551615,"request_id":3})");
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->command, BackendCommand::BuildPreview);
  EXPECT_EQ(check->request_id, 3u);
  EXPECT_EQ(check->doc_version, UINT64_MAX);
  EXPECT_EQ(check->project_path, "p\xc3\xa9");
  EXPECT_EQ(check->work_dir, "w");
  // A request may also be an array, with the command first and its fields after it by position.
  auto array = decode_backend_request(R"(["cancel",9])");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->command, BackendCommand::Cancel);
  EXPECT_EQ(array->request_id, 9u);
}

TEST(BackendReply, Encoding) {
  reply::BuildPreviewResult ok{1, 2, true, "/o/x.so", PreviewTimings{3, 0, 0, 4, true},
                               {{"warning", "w", std::nullopt, "a.rs", "s", 5, 6}}, std::nullopt};
  EXPECT_EQ(backend_reply_json(ok),
            R"({"kind":"build_preview_result","request_id":1,"doc_version":2,"ok":true,"dll_path":"/o/x.so",)"
            R"("timings":{"codegen_ms":3,"check_ms":0,"compile_link_ms":0,"total_ms":4,"cache_hit":true},)"
            R"("diagnostics":[{"level":"warning","code":null,"message":"w","file":"a.rs","line":5,"column":6,"suggestion":"s"}],"error":null})");
  reply::BuildPreviewResult failed{1, 2, false, std::nullopt, std::nullopt, {}, "坏了"};
  EXPECT_EQ(backend_reply_json(failed),
            R"({"kind":"build_preview_result","request_id":1,"doc_version":2,"ok":false,"dll_path":null,)"
            R"("timings":null,"diagnostics":[],"error":"坏了"})");
  // An error that belongs to no known request carries a null id, so the key is present either way.
  EXPECT_EQ(backend_reply_json(reply::Error{std::nullopt, "m"}), R"({"kind":"error","request_id":null,"message":"m"})");
  EXPECT_EQ(backend_reply_json(reply::Error{4, "m"}), R"({"kind":"error","request_id":4,"message":"m"})");
  EXPECT_EQ(backend_reply_json(reply::CheckResult{1, 2, 3, {}}),
            R"({"kind":"check_result","request_id":1,"doc_version":2,"elapsed_ms":3,"diagnostics":[]})");
  // A path that is not UTF-8 cannot be written: the line is "{}".
  reply::BuildPreviewResult odd{1, 2, true, "/o/\xff.so", std::nullopt, {}, std::nullopt};
  EXPECT_EQ(backend_reply_json(odd), "{}");
}

TEST(BackendLoop, LongLinesAndEnd) {
  const fs::path d = fresh_dir("loop");
  const fs::path in = d / "in";
  {
    // The stream lives in its own block, so it is flushed and closed before the backend opens the
    // file.
    std::ofstream f(in, std::ios::binary);
    // Ten bytes over the limit. The line must be answered with an error and read to its end, so
    // that the next line starts in the right place.
    f << std::string(kMaxRequestLine + 10, ' ') << "\n";
    // The bytes ff and fe cannot occur in UTF-8, so the line is refused before any JSON is read.
    f << "\xff\xfe\n";
    // Blanks around the request and the CR before the line feed must not matter.
    f << "  {\"cmd\":\"status\"}  \r\n";
    f << "{\"cmd\":\"status\"}";  // the last line needs no line feed
  }
  const fs::path out = d / "out";
  FILE* in_file = std::fopen(in.c_str(), "rb");
  FILE* out_file = std::fopen(out.c_str(), "wb");
  ASSERT_TRUE(in_file && out_file);
  // Reaching the end of the input is the normal way out and returns 0; no shutdown request is
  // needed.
  EXPECT_EQ(run_build_backend(fileno(in_file), out_file), 0);
  std::fclose(in_file);
  // Closing flushes the replies, so this has to come before the file is read back.
  std::fclose(out_file);
  std::ifstream got(out);
  std::string text((std::istreambuf_iterator<char>(got)), {});
  const std::string status = R"({"kind":"status_ok","protocol_version":1,"active_requests":0})";
  // Four input lines give four replies in the same order. The two bad lines are each answered with
  // an error, and the loop goes on after them.
  EXPECT_EQ(text, R"({"kind":"error","request_id":null,"message":"request line exceeds 16 MiB"})"
                  "\n"
                  R"({"kind":"error","request_id":null,"message":"invalid request JSON: stream did not contain valid UTF-8"})"
                  "\n" + status + "\n" + status + "\n");
}

}  // namespace
}  // namespace vesk_rust
