// Publishing a VeskRust project as one statically linked program: the runtime features the
// project needs, a generated package that links the user's module, the SDK and the runtime
// package of the source workspace, built with cargo in a cache folder per feature set, and the
// audit of the product.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-project/project.h"
#include "vesk-rust/toolchain.h"

namespace vesk_rust {

// Bits of the runtime modules (0 VeskRT … 13 VeskLLM) a control kind adds; `has_source`: the
// control has a property named "source" (a Trend reads the historian only then).
uint32_t control_kind_flags(std::string_view kind, bool has_source);
// 0x000F, VeskBus with an objects model, and the bits of every control of every form.
uint32_t module_flags_for_project(const vesk_project::Project& project);
// The runtime package's features for module bits, in their fixed order.
std::vector<std::string> features_for_module_flags(uint32_t bits);
// The feature words of a module mask (features_for_module_flags of its low 32 bits).
std::vector<std::string> static_feature_names(uint64_t mask);

struct StaticFolders {
  std::filesystem::path package;  // <base>/veskrust_static_publish/<features joined with "_">
  std::filesystem::path target;   // <base>/veskrust_static_target/<same key>
};
// Under the app data folder, else <temp>/tolva_cache.
StaticFolders static_publish_folders(const std::vector<std::string>& features);

// The generated package's manifest and cargo configuration.
std::string static_cargo_toml(const std::filesystem::path& sdk_dir, const std::filesystem::path& runtime_dir,
                              const std::vector<std::string>& features);
std::string static_cargo_config(const RustToolchain& toolchain);

struct CargoRun {
  int status = 0;
  std::string out;
  std::string err;
};
// `cargo build --release --bin tolva_static_app [--offline]` in the package folder with
// CARGO_TARGET_DIR set to the target folder and RUSTFLAGS removed.
vesk_pal::Result<CargoRun> run_cargo_static_build(const RustToolchain& toolchain,
                                                  const std::filesystem::path& package,
                                                  const std::filesystem::path& target, bool offline);

// Writes the package (manifest, cargo configuration, resource image with the icon and the
// bundle, build script and sources), builds it offline (once more online when the offline
// dependency set is incomplete), audits the product and returns its path. One at a time per
// process.
vesk_pal::Result<std::filesystem::path> publish_static_app(const RustToolchain& toolchain,
                                                           const vesk_project::Project& project,
                                                           std::string_view app_name,
                                                           const std::filesystem::path& workspace,
                                                           const std::filesystem::path& sdk_dir,
                                                           std::vector<std::string> features,
                                                           const std::vector<uint8_t>& bundle);
// The same with the process's toolchain (find_toolchain).
vesk_pal::Result<std::filesystem::path> publish_static_app(const vesk_project::Project& project,
                                                           std::string_view app_name,
                                                           const std::filesystem::path& workspace,
                                                           const std::filesystem::path& sdk_dir,
                                                           std::vector<std::string> features,
                                                           const std::vector<uint8_t>& bundle);

}  // namespace vesk_rust
