// Finding what a VeskRust project needs outside the runtime: the SDK folder its module builds
// against.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vesk_runtime {

// What the SDK search looks at; `from_environment` fills it from this process.
struct SdkSearch {
  std::optional<std::string> sdk_dir;  // TOLVA_RUST_SDK_DIR, when set
  std::filesystem::path executable;    // the running executable, as the system reports it
  std::filesystem::path project_folder;
  static SdkSearch from_environment(std::filesystem::path project_folder);
};

// The folders tried, in order: TOLVA_RUST_SDK_DIR, "veskrust-sdk" beside the executable,
// crates/vesk-rust-sdk two levels above the executable's folder, crates/vesk-rust-sdk in the
// project folder and its five nearest ancestors, then the relative crates/vesk-rust-sdk.
std::vector<std::filesystem::path> veskrust_sdk_candidates(const SdkSearch& search);

// The first candidate holding a regular file "Cargo.toml"; none when no candidate does.
std::optional<std::filesystem::path> find_veskrust_sdk(const SdkSearch& search);

}  // namespace vesk_runtime
