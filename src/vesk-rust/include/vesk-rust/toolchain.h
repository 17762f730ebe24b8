// What every VeskRust build needs besides the sources: the Rust toolchain (a build pack or the
// tools on PATH), found once per process; the SDK compiled into an rlib once per compiler
// version and SDK source; the per-project build folder; the runtime's source workspace; and
// writing generated files only when they change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vesk-pal/result.h"

namespace vesk_rust {

inline constexpr std::string_view kRustTarget = "x86_64-unknown-linux-gnu";

struct RustToolchain {
  std::string rustc;  // <pack>/bin/rustc, or "rustc" searched on PATH
  std::string cargo;  // <pack>/bin/cargo, or "cargo"
  std::string version;  // `rustc --version`, trimmed
  std::string target;
  std::optional<std::filesystem::path> linker;  // rust-lld of the sysroot; builds here never pass it
  std::optional<std::filesystem::path> pack_dir;
};

// Where discovery looks; `from_environment` reads TOLVA_RUST_PACK_DIR and this executable.
struct ToolchainSearch {
  std::optional<std::string> pack_env;
  std::filesystem::path executable;
  static ToolchainSearch from_environment();
};

// The pack named by the setting when it is a folder, else "veskrust-pack" beside the
// executable when that is one, then `rustc --version` and `rustc --print sysroot`. Uncached.
vesk_pal::Result<RustToolchain> discover_toolchain(const ToolchainSearch& search);
// discover_toolchain from the environment, remembered for the life of the process once it
// succeeds (later calls start no process); a failure is tried again next time.
vesk_pal::Result<RustToolchain> find_toolchain();

struct SdkRlib {
  std::filesystem::path folder;  // passed as `-L dependency=`
  std::filesystem::path rlib;    // libvesk_rust_sdk.rlib in it
};

// The SDK's rlib in the cache folder named by the compiler version and the bytes of the SDK's
// src/lib.rs, compiled there when missing (one build at a time in a process; a temporary name
// per process, renamed into place).
vesk_pal::Result<SdkRlib> sdk_rlib_cache(const RustToolchain& toolchain,
                                         const std::filesystem::path& sdk_dir);

// The base folders of the SDK cache and the preview builds: under the app data folder's
// Tolva/, else tolva_veskrust_cache / tolva_veskrust_preview in the temporary folder.
std::filesystem::path sdk_cache_base();
std::filesystem::path preview_cache_base();

// <preview base>/<hash of the absolute project path, slashes forward, ASCII lower-cased>/live,
// or live_dbg for a debug build. Creates nothing.
std::filesystem::path project_build_dir(const std::filesystem::path& project, bool debug);

// The first of TOLVA_WORKSPACE_DIR, the executable's folder and the one two levels up, the
// project folder and its five nearest ancestors, and the current folder, that holds
// apps/tolva-runtime/CMakeLists.txt.
std::optional<std::filesystem::path> find_workspace_root(const std::filesystem::path& project);

// Writes `text` unless the file already holds exactly it (then nothing is touched and the
// result is false); the parent folders are created.
vesk_pal::Result<bool> write_if_changed(const std::filesystem::path& path, std::string_view text);

}  // namespace vesk_rust
