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

#include <set>
#include <string_view>

#include "vesk-pal/result.h"
#include "vesk-rust/module_abi.h"

namespace vesk_project {
struct Project;
struct PublishBundle;
}

namespace vesk_runtime {

// The entry of a published bundle that carries its VeskRust module.
inline constexpr std::string_view kBundledModuleEntry = "__veskrust/module.dll";

// The lines of a breakpoint file: each line that, trimmed, is a decimal number from 1 to
// 4294967295; anything else is skipped.
std::set<uint32_t> read_breakpoint_lines(std::string_view text);

// The module of a published bundle, cached as mod_<hash>.dll under the data folder's
// "veskrust", else app_data_dir()/veskrust_bundle (folders 0700). A cached file is used only
// when its bytes equal the entry's (else rewritten) and is loaded from the descriptor it was
// checked through, so no file swapped in between is loaded.
vesk_pal::Result<vesk_rust::LoadedModule> load_bundled_veskrust_module(const vesk_project::PublishBundle& bundle,
                                                                       const std::filesystem::path& data_folder);

// The module of a Rust-mode run: from its bundle, else the preview library built from the
// project (instrumented for the debugger when `debug`) in project_build_dir and loaded once it
// stands in place. Failures are the run's start failure texts.
vesk_pal::Result<vesk_rust::LoadedModule> load_veskrust_module(const vesk_project::PublishBundle* bundle,
                                                               const vesk_project::Project& project,
                                                               const std::filesystem::path& data_folder,
                                                               bool debug);

}  // namespace vesk_runtime
