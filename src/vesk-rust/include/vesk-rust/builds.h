// The two builds of a project's VeskRust module that the editor and a run use: the metadata
// check (type check only, the compiler's diagnostics) and the preview library, named by a
// content hash, reused while the sources stand, and pruned to the four newest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-project/project.h"
#include "vesk-rust/diagnostics.h"

namespace vesk_rust {

struct CheckOutput {
  std::vector<Diagnostic> diagnostics;
  uint64_t elapsed_ms = 0;  // while the compiler ran
};

struct PreviewBuildOutput {
  std::filesystem::path library_path;  // <work>/out/veskrust_user_module_<hash>.so
  std::vector<Diagnostic> diagnostics;
  uint64_t codegen_ms = 0;
  uint64_t check_ms = 0;
  uint64_t compile_link_ms = 0;
  uint64_t total_ms = 0;
  bool cache_hit = false;
  uint64_t hash = 0;
};

// Writes the crate into <work>/crate and runs `rustc --emit=metadata` on it. A module with
// compile errors is a successful check whose diagnostics hold them; the failures are those of
// the toolchain, the folders, the crate and the SDK, and a compiler that cannot be started.
vesk_pal::Result<CheckOutput> rustc_check_module(const vesk_project::Project& project,
                                                 const std::filesystem::path& work_dir,
                                                 const std::filesystem::path& sdk_dir);

// The hash naming a preview library: the sources' hash folded with the SDK's src/lib.rs (0
// when it cannot be read), and folded once more for a debug build.
vesk_pal::Result<uint64_t> preview_library_hash(const vesk_project::Project& project,
                                                const std::filesystem::path& sdk_dir, bool debug);

// The preview library in <work>/out: returned at once when the library of this hash is there,
// else compiled to a temporary name and renamed into place (a failed build replaces nothing),
// then the folder's older libraries are pruned so that four remain. A compile failure is the
// error summaries of its diagnostics, one per line.
vesk_pal::Result<PreviewBuildOutput> build_preview_module(const vesk_project::Project& project,
                                                          const std::filesystem::path& work_dir,
                                                          const std::filesystem::path& sdk_dir,
                                                          bool debug);

}  // namespace vesk_rust
