// The metadata check and the preview library build: rustc run directly on the module crate,
// against the SDK rlib of the cache.
#include "vesk-rust/builds.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>

#include "platform-process/captured_run.h"
#include "vesk-pal/text.h"
#include "vesk-rust/module_crate.h"
#include "vesk-rust/toolchain.h"

namespace vesk_rust {

namespace fs = std::filesystem;
using vesk_pal::cat;

namespace {

// Both sides of the cache depend on this prefix: build_preview_module puts it in the library name,
// and prune_libraries skips each file without it. Names formed elsewhere must keep it, or old
// libraries pile up.
constexpr char kLibraryPrefix[] = "veskrust_user_module_";
constexpr size_t kKeptOlderLibraries = 3;  // besides the one just built
constexpr char kLiveCopyMark[] = "_live_";

using Clock = std::chrono::steady_clock;

// The steady clock cannot step back when the system time is changed, so the unsigned result does
// not wrap. Fractions are cut off: 1.9 ms is reported as 1.
uint64_t ms_since(Clock::time_point start) {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Stops at the first directory that fails and leaves those already made. A directory that exists
// is no error, so repeated builds pass through here.
vesk_pal::Result<void> create_dirs(std::initializer_list<fs::path> dirs) {
  for (const fs::path& d : dirs) {
    std::error_code ec;
    fs::create_directories(d, ec);
    if (ec) return vesk_pal::fail(ec.message());
  }
  return {};
}

// The process of a run's own copy of a library ("…_live_{pid}_{n}.so"), or none for a library
// the builds keep.
std::optional<pid_t> live_copy_owner(const std::string& name) {
  // The last mark in the name counts. For "veskrust_user_module_ab_live_412_3.so" the rest is
  // "412_3.so" and the parse stops at the underscore with pid 412.
  const size_t at = name.rfind(kLiveCopyMark);
  if (at == std::string::npos) return std::nullopt;
  const std::string_view rest = std::string_view(name).substr(at + std::strlen(kLiveCopyMark));
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  // The number must be followed by an underscore. "…_live_412.so" stops at the dot instead, so it
  // is handled as an ordinary library and takes part in the pruning by age.
  if (ec != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '_') return std::nullopt;
  return pid;
}

// Every older preview library in `out` but the newest few; a file whose time cannot be read
// counts as the oldest. A run's copy is left while its process lives, and is no library kept.
void prune_libraries(const fs::path& out, const fs::path& keep) {
  std::vector<std::pair<fs::file_time_type, fs::path>> older;
  std::error_code ec;
  // A directory that cannot be opened gives an empty loop through ec, so pruning is then skipped
  // and the build still succeeds.
  for (const fs::directory_entry& e : fs::directory_iterator(out, ec)) {
    const fs::path& p = e.path();
    if (p.extension() != ".so" || !p.filename().string().starts_with(kLibraryPrefix)) continue;
    if (p.filename() == keep.filename()) continue;
    if (auto owner = live_copy_owner(p.filename().string())) {
      // Signal 0 delivers nothing and only tests whether the process exists. ESRCH alone proves it
      // is gone; EPERM means it lives under another user, so its copy has to stay.
      if (::kill(*owner, 0) != 0 && errno == ESRCH) fs::remove(p, ec);
      continue;
    }
    std::error_code tec;
    fs::file_time_type t = fs::last_write_time(p, tec);
    if (tec) t = fs::file_time_type::min();
    older.emplace_back(t, p);
  }
  // Newest first, so the index doubles as the age rank. With five older libraries, indexes 3 and 4
  // are removed and four remain, counting the one just built.
  std::sort(older.begin(), older.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = kKeptOlderLibraries; i < older.size(); ++i) fs::remove(older[i].second, ec);
}

}  // namespace

// Errors in the user's code are a successful result here: they come back as diagnostics, and the
// exit status is not consulted. The failure path is for directories, the toolchain, crate or SDK
// preparation, or a rustc that could not be run.
vesk_pal::Result<CheckOutput> rustc_check_module(const vesk_project::Project& project,
                                                 const fs::path& work_dir, const fs::path& sdk_dir) {
  const RustToolchain toolchain = VESK_TRY(find_toolchain());
  // Kept apart from the "incremental" folder of build_preview_module, so that metadata checks and
  // library builds do not share compiler state.
  const fs::path incremental = work_dir / "check_incremental";
  const fs::path meta = work_dir / "check_meta";
  VESK_TRY(create_dirs({incremental, meta}));
  const ModuleCrate crate = VESK_TRY(write_module_crate(project, work_dir / "crate", sdk_dir, false));
  const SdkRlib sdk = VESK_TRY(sdk_rlib_cache(toolchain, sdk_dir));
  // Started after the crate and the SDK rlib are ready, so elapsed_ms covers the rustc run and not
  // a first build of the SDK.
  const auto start = Clock::now();
  auto run = platform_process::run_captured(
      toolchain.rustc,
      {"--edition=2024", "--crate-name", "veskrust_user_module", "--crate-type=lib", "--emit=metadata",
       "--error-format=json", "-C", "incremental=" + incremental.string(), "--extern",
       "vesk_rust_sdk=" + sdk.rlib.string(), "-L", "dependency=" + sdk.folder.string(), "--out-dir",
       meta.string(), (crate.folder / "src" / "lib.rs").string()});
  if (!run) return vesk_pal::fail("执行 rustc 快速类型检查失败: " + run.error());
  CheckOutput out;
  out.elapsed_ms = ms_since(start);
  out.diagnostics = parse_rustc_diagnostics(run->err);
  return out;
}

vesk_pal::Result<uint64_t> preview_library_hash(const vesk_project::Project& project,
                                                const fs::path& sdk_dir, bool debug) {
  const GeneratedModuleSources sources = VESK_TRY(generate_module_sources(project));
  const auto sdk_source = read_file_bytes(sdk_dir / "src" / "lib.rs");
  // An SDK source that cannot be read counts as 0 instead of failing the hash.
  const uint64_t s = sdk_source ? fnv1a64(*sdk_source) : 0;
  // Multiplication binds before the exclusive or, so the module hash is scaled first and the SDK
  // hash then mixed in. A change in either one gives a new library name.
  uint64_t h = sources.hash * kHashFoldMultiplier ^ s;
  // The extra fold gives debug and plain builds of the same sources different names, so neither is
  // taken for the other in the cache.
  if (debug) h = h * kHashFoldMultiplier ^ kDebugHashMark;
  return h;
}

vesk_pal::Result<PreviewBuildOutput> build_preview_module(const vesk_project::Project& project,
                                                          const fs::path& work_dir,
                                                          const fs::path& sdk_dir, bool debug) {
  const auto total = Clock::now();
  const fs::path incremental = work_dir / "incremental";
  const fs::path out_dir = work_dir / "out";
  VESK_TRY(create_dirs({incremental, out_dir}));
  const auto codegen = Clock::now();
  PreviewBuildOutput out;
  // The hash is the whole cache key: it names the library, so a file already at that path is taken
  // as the result for these sources.
  out.hash = VESK_TRY(preview_library_hash(project, sdk_dir, debug));
  out.library_path = out_dir / cat(kLibraryPrefix, hash_hex(out.hash), ".so");
  std::error_code ec;
  // A hit returns before the toolchain lookup, so a cached library is usable without rustc. Its
  // diagnostics stay empty, and warnings from the first build are not repeated.
  if (fs::is_regular_file(out.library_path, ec)) {
    out.codegen_ms = ms_since(codegen);
    out.total_ms = ms_since(total);
    out.cache_hit = true;
    return out;
  }

  const ModuleCrate crate = VESK_TRY(write_module_crate(project, work_dir / "crate", sdk_dir, debug));
  out.codegen_ms = ms_since(codegen);
  const RustToolchain toolchain = VESK_TRY(find_toolchain());
  const SdkRlib sdk = VESK_TRY(sdk_rlib_cache(toolchain, sdk_dir));

  // rust-lld's lld-link flavour is the Windows linker; here the compiler's own linker serves.
  const fs::path temp = out.library_path.string() + cat(".tmp.", ::getpid());
  const auto compile = Clock::now();
  auto run = platform_process::run_captured(
      toolchain.rustc,
      {"--edition=2024", "--crate-name", "veskrust_user_module", "--crate-type=cdylib",
       "--error-format=json", "-C", "opt-level=0", "-C", "debuginfo=0", "-C", "codegen-units=16",
       "-C", "incremental=" + incremental.string(), "--extern", "vesk_rust_sdk=" + sdk.rlib.string(),
       "-L", "dependency=" + sdk.folder.string(), "-o", temp.string(),
       (crate.folder / "src" / "lib.rs").string()});
  if (!run) return vesk_pal::fail("执行 rustc 预览编译失败: " + run.error());
  out.compile_link_ms = ms_since(compile);
  out.diagnostics = parse_rustc_diagnostics(run->err);
  // The partial output is removed first. If no line of stderr parsed as an error, the raw text is
  // given instead, so the caller does not get an empty message.
  if (run->status != 0) {
    fs::remove(temp, ec);
    std::string summary = error_summaries(out.diagnostics);
    if (summary.empty()) summary = "VeskRust 预览编译失败:\n" + vesk_pal::utf8_lossy(run->err);
    return vesk_pal::fail(std::move(summary));
  }
  // The compiler writes to a temporary name carrying the process id, so two processes do not write
  // the same file. Renaming within one folder swaps the finished library in at once, and the cache
  // test above cannot meet a half-written one.
  fs::rename(temp, out.library_path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    // Another build of the same sources may have put its library in place meanwhile.
    if (!fs::is_regular_file(out.library_path, ignored))
      return vesk_pal::fail("写入 VeskRust 预览模块失败: " + ec.message());
  }
  // Runs only after a fresh build; cache hits leave the older libraries alone.
  prune_libraries(out_dir, out.library_path);
  out.total_ms = ms_since(total);
  return out;
}

}  // namespace vesk_rust
