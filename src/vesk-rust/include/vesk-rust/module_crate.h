// The crate every build of a project's VeskRust module compiles: Cargo.toml, src/bindings.rs
// and src/lib.rs, and in the debug form an instrumented copy of each form's Rust source that
// reports every top-level statement of every handler to the host's debugger.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "vesk-pal/result.h"
#include "vesk-project/project.h"
#include "vesk-rust/codegen.h"

namespace vesk_rust {

// The multiplier that folds a further input into a build hash (2^44 + 0x1b3), and the mark of
// a debug build.
inline constexpr uint64_t kHashFoldMultiplier = 0x1000000001b3ull;
inline constexpr uint64_t kDebugHashMark = 0xdb6ull;

struct ModuleCrate {
  std::filesystem::path folder;
  GeneratedModuleSources sources;  // entry as written to src/lib.rs; hash folded once for debug
};

// Writes the crate into `crate_dir` (each file only when it changed). `sdk_dir` is the SDK
// folder the manifest depends on. With `debug`, each form's source is instrumented into
// src/form_<name>.rs and the entry's #[path] attribute for it is dropped.
vesk_pal::Result<ModuleCrate> write_module_crate(const vesk_project::Project& project,
                                                 const std::filesystem::path& crate_dir,
                                                 const std::filesystem::path& sdk_dir, bool debug);

// The manifest text for an SDK folder.
std::string module_manifest(const std::filesystem::path& sdk_dir);

// `source` with a `ctx.__vr_debug_line(label, line, handler, locals)` call before every
// top-level statement of every handler (`fn name(… ctx: &FormContext …) {` on one line);
// locals names each `let` binding from the statement after it. CR LF becomes LF.
std::string instrument_handlers(std::string_view source, std::string_view label);

}  // namespace vesk_rust
