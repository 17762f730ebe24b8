// The Rust toolchain and its process-wide record, the SDK rlib cache, the build folders and
// the write-when-changed helper shared by every generated file.
#include "vesk-rust/toolchain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "platform-process/captured_run.h"
#include "platform-stdio/executable.h"
#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk-rust/codegen.h"

namespace vesk_rust {

namespace fs = std::filesystem;
using vesk_pal::cat;

namespace {

constexpr int kProjectLevels = 6;  // the project folder and its five nearest ancestors
constexpr char kSdkRlibName[] = "libvesk_rust_sdk.rlib";

// `stat` follows symbolic links, so a link to a folder counts as one. Any failure, including
// missing permission, reads as false.
bool is_folder(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string os_error(const std::error_code& ec) { return ec.message(); }

// Every missing folder of `path` made private to this user: compiled code is loaded from these.
vesk_pal::Result<void> create_private_dirs(const fs::path& path) {
  if (is_folder(path)) return {};
  fs::path at;
  for (const fs::path& part : path) {
    at /= part;
    // Folders that already exist keep their permissions; mode 0700 applies to those created here.
    if (is_folder(at)) continue;
    // `EEXIST` is accepted because another process may create the same folder between the test and
    // this call.
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST)
      return vesk_pal::fail(cat("创建目录 ", path.string(), " 失败: ", std::strerror(errno)));
  }
  // The tolerated `EEXIST` may also come from an ordinary file with that name, which this last
  // test catches.
  if (!is_folder(path))
    return vesk_pal::fail(cat("创建目录 ", path.string(), " 失败: ", std::strerror(ENOTDIR)));
  return {};
}

// The temporary folder is shared with other programs, so the fallback uses its own, more specific
// leaf name.
fs::path cache_base(const char* leaf, const char* temp_leaf) {
  if (const std::string app = vesk_platform::app_data_dir(); !app.empty()) return fs::path(app) / leaf;
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return temp / temp_leaf;
}

// Guards `toolchain_cache`. Like the other function-local statics here, it is created on first
// use, and C++ makes that creation thread-safe.
std::mutex& toolchain_mutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, RustToolchain>& toolchain_cache() {
  static std::map<std::string, RustToolchain> cache;
  return cache;
}

// Separate from the toolchain mutex, so a long SDK compile does not hold up callers of
// `find_toolchain`.
std::mutex& sdk_build_mutex() {
  static std::mutex m;
  return m;
}

fs::path absolute_or_given(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return ec ? p : a;
}

}  // namespace

ToolchainSearch ToolchainSearch::from_environment() {
  ToolchainSearch s;
  if (const char* pack = std::getenv("TOLVA_RUST_PACK_DIR")) s.pack_env = pack;
  s.executable = platform_stdio::executable_path();
  return s;
}

vesk_pal::Result<RustToolchain> discover_toolchain(const ToolchainSearch& search) {
  RustToolchain t;
  t.target = std::string(kRustTarget);
  // The variable counts only when it names an existing folder; otherwise the search goes on beside
  // the executable.
  if (search.pack_env && !search.pack_env->empty() && is_folder(*search.pack_env)) {
    t.pack_dir = fs::path(*search.pack_env);
  } else if (!search.executable.empty()) {
    const fs::path beside = search.executable.parent_path() / "veskrust-pack";
    if (is_folder(beside)) t.pack_dir = beside;
  }
  // The bare names remain unless the pack has the file. The two tools are replaced independently,
  // so a pack with just `rustc` leaves `cargo` as the bare name.
  t.rustc = "rustc";
  t.cargo = "cargo";
  if (t.pack_dir) {
    if (const fs::path p = *t.pack_dir / "bin" / "rustc"; is_file(p)) t.rustc = p.string();
    if (const fs::path p = *t.pack_dir / "bin" / "cargo"; is_file(p)) t.cargo = p.string();
  }

  // Running the compiler also proves that it works. The trimmed output becomes `version`, which is
  // part of the key of both rlib caches.
  auto version = platform_process::run_captured(t.rustc, {"--version"});
  if (!version)
    return vesk_pal::fail(cat("缺少目标 `", t.target,
                              "` 的 VeskRust 构建资源：未找到可用的 rustc（离线场景请预装 Tolva "
                              "构建包并设置 TOLVA_RUST_PACK_DIR，或启用远程构建）"));
  if (version->status != 0)
    return vesk_pal::fail(cat("VeskRust 工具链不可用（目标 `", t.target, "`）: ",
                              vesk_pal::utf8_lossy(version->err)));
  t.version = std::string(vesk_pal::trim(vesk_pal::utf8_lossy(version->out)));

  // The bundled linker is optional: if the sysroot query fails or the file is absent, `linker`
  // stays unset and discovery still succeeds.
  if (auto sysroot = platform_process::run_captured(t.rustc, {"--print", "sysroot"});
      sysroot && sysroot->status == 0) {
    const fs::path lld = fs::path(std::string(vesk_pal::trim(vesk_pal::utf8_lossy(sysroot->out)))) /
                         "lib" / "rustlib" / t.target / "bin" / "rust-lld";
    if (is_file(lld)) t.linker = lld;
  }
  return t;
}

// Discovery starts processes, so it runs outside the lock; two threads may both do it, and the
// later result replaces the earlier. Failures are not stored and the next call tries again, while
// a success is kept for the life of the process even if the environment changes.
vesk_pal::Result<RustToolchain> find_toolchain() {
  const std::string target(kRustTarget);
  {
    std::lock_guard lock(toolchain_mutex());
    if (auto it = toolchain_cache().find(target); it != toolchain_cache().end()) return it->second;
  }
  RustToolchain found = VESK_TRY(discover_toolchain(ToolchainSearch::from_environment()));
  std::lock_guard lock(toolchain_mutex());
  toolchain_cache()[target] = found;
  return found;
}

fs::path sdk_cache_base() { return cache_base("veskrust_cache", "tolva_veskrust_cache"); }
fs::path preview_cache_base() { return cache_base("veskrust_preview", "tolva_veskrust_preview"); }

vesk_pal::Result<SdkRlib> sdk_rlib_cache(const RustToolchain& toolchain, const fs::path& sdk_dir) {
  const fs::path source = sdk_dir / "src" / "lib.rs";
  const std::string bytes = VESK_TRY(read_file_bytes(source));
  static constexpr char kZero = '\0';
  uint64_t h = fnv1a64(toolchain.version);
  h = fnv1a64(std::string_view(&kZero, 1), h);
  h = fnv1a64(bytes, h);
  SdkRlib out;
  out.folder = sdk_cache_base() / hash_hex(h);
  out.rlib = out.folder / kSdkRlibName;
  VESK_TRY(create_private_dirs(out.folder));
  // The common case returns without taking the lock. The test is repeated under it because another
  // thread may have finished the build during the wait.
  if (is_file(out.rlib)) return out;

  std::lock_guard lock(sdk_build_mutex());
  if (is_file(out.rlib)) return out;
  // Building under a temporary name and renaming within one folder keeps other processes from
  // seeing a half-written rlib. The process id separates processes; threads of one process share
  // the name, which is why the lock is held.
  const fs::path temp = out.folder / cat("libvesk_rust_sdk.", ::getpid(), ".tmp.rlib");
  auto run = platform_process::run_captured(
      toolchain.rustc, {"--edition=2024", "--crate-name", "vesk_rust_sdk", "--crate-type=rlib", "-C",
                        "opt-level=1", "-C", "debuginfo=0", "-o", temp.string(), source.string()});
  if (!run) return vesk_pal::fail(cat("编译 vesk-rust-sdk rlib 失败: ", run.error()));
  if (run->status == 0) {
    std::error_code ec;
    fs::rename(temp, out.rlib, ec);
    if (ec) fs::remove(temp, ec);
    return out;
  }
  std::error_code ec;
  fs::remove(temp, ec);
  return vesk_pal::fail(cat("编译 vesk-rust-sdk rlib 失败 (status=exit code: ", run->status,
                            "):\nstdout=", vesk_pal::utf8_lossy(run->out),
                            "\nstderr=", vesk_pal::utf8_lossy(run->err)));
}

// The path is made absolute and normalised before hashing, so different spellings of one project
// can share a folder. Debug and plain builds get separate subfolders and do not overwrite each
// other.
fs::path project_build_dir(const fs::path& project, bool debug) {
  const std::string key = path_key_normalize(absolute_or_given(project).string());
  return preview_cache_base() / hash_hex(fnv1a64(key)) / (debug ? "live_dbg" : "live");
}

std::optional<fs::path> find_workspace_root(const fs::path& project) {
  std::vector<fs::path> candidates;
  if (const char* dir = std::getenv("TOLVA_WORKSPACE_DIR")) candidates.emplace_back(dir);
  if (const fs::path exe = platform_stdio::executable_path(); !exe.empty() && exe.has_parent_path()) {
    const fs::path folder = exe.parent_path();
    candidates.push_back(folder);
    // Also tries two levels above the executable's folder: for `/w/build/bin/app` the candidates
    // are `/w/build/bin` and `/w`.
    if (folder.has_parent_path() && folder.parent_path().has_parent_path())
      candidates.push_back(folder.parent_path().parent_path());
  }
  std::error_code ec;
  fs::path at = fs::absolute(project, ec);
  if (!ec) {
    for (int i = 0; i < kProjectLevels; ++i) {
      candidates.push_back(at);
      // The parent of the root is the root itself, so the climb must stop there or the same folder
      // would be added repeatedly.
      if (!at.has_parent_path() || at.parent_path() == at) break;
      at = at.parent_path();
    }
  }
  if (fs::path cwd = fs::current_path(ec); !ec) candidates.push_back(cwd);
  // Candidates are tested in the order they were added: the variable, the executable's folders,
  // the project and its ancestors, then the current folder. The first with the marker file wins.
  for (const fs::path& c : candidates)
    if (is_file(c / "apps" / "tolva-runtime" / "CMakeLists.txt")) return c;
  return std::nullopt;
}

// Returns true when the file was written and false when it already held this text. Leaving an
// equal file alone keeps its modification time, so tools that compare times see no change. An old
// file that cannot be read is treated as different.
vesk_pal::Result<bool> write_if_changed(const fs::path& path, std::string_view text) {
  if (is_file(path)) {
    if (auto old = read_file_bytes(path); old && *old == text) return false;
  }
  std::error_code ec;
  if (path.has_parent_path() && !is_folder(path.parent_path())) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return vesk_pal::fail(cat("创建目录 ", path.parent_path().string(), " 失败: ", os_error(ec)));
  }
  // Streams need not set `errno`, so it is cleared first; if it is still zero after a failure, EIO
  // is reported instead of a stale error.
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), std::streamsize(text.size()));
  // Buffered bytes may reach the disk only at `close`, so closing before the final test lets a
  // full disk show up as a failure.
  if (out) out.close();
  if (!out) {
    const int err = errno;
    return vesk_pal::fail(cat("写入 ", path.string(), " 失败: ", std::strerror(err ? err : EIO)));
  }
  return true;
}

}  // namespace vesk_rust
