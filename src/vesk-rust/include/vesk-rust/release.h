// The module a published program carries: rebuilt optimised for size without debug information,
// and audited so that the program needs no runtime library beyond the system's own. The audit
// reads a Windows executable's import directory, or the DT_NEEDED entries of an ELF library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-project/project.h"
#include "vesk-rust/toolchain.h"

namespace vesk_rust {

struct AuditReport {
  std::string path;                    // as given
  std::vector<std::string> imports;    // distinct, ascending bytes
  std::vector<std::string> forbidden;  // the subset that breaks the rule, same order
  uint64_t file_size = 0;
  bool passed = false;  // forbidden is empty
};

struct PeSection {
  uint32_t virtual_address = 0;
  uint32_t size = 0;  // the larger of the virtual and the raw size
  uint32_t raw_offset = 0;
};

// The file offset of an RVA through the first section that holds it.
std::optional<uint64_t> rva_to_file_offset(const std::vector<PeSection>& sections, uint32_t rva);

// The DLLs a PE image imports; forbidden are the C and C++ runtime DLLs (vcruntime, msvcp,
// ucrtbase, api-ms-win-crt-, concrt, vccorlib in any ASCII case).
vesk_pal::Result<AuditReport> audit_pe_imports(const std::filesystem::path& path);
// Which needed libraries of an ELF file break the rule. A module may need only the C library's
// own set and libgcc_s; a statically linked program may also need the desktop's libraries (this
// platform's graphics, text and web stacks are shared system libraries) but no C++ or Rust
// runtime library.
// ByKind: a program (it names an interpreter) under NoRuntimeLibraries, a library SystemOnly.
enum class ElfRule { SystemOnly, NoRuntimeLibraries, ByKind };

// The libraries an ELF file needs (DT_NEEDED); under SystemOnly any beyond the C library's set and
// libgcc_s (libstdc++, a shared Rust standard library) are forbidden.
vesk_pal::Result<AuditReport> audit_elf_needed(const std::filesystem::path& path,
                                               ElfRule rule = ElfRule::SystemOnly);
// audit_elf_needed by kind for a file that begins with the ELF magic, else audit_pe_imports.
vesk_pal::Result<AuditReport> audit_binary(const std::filesystem::path& path);

// The report as JSON (two-space indent) with the keys exe_path, file_size_bytes, imported_dlls,
// forbidden_dlls and passed.
std::string audit_report_json(const AuditReport& report);

// ["a", "b"]: each name quoted with JSON escapes, joined with ", ".
std::string quoted_name_list(const std::vector<std::string>& names);

// The layout of the release work folder.
inline constexpr std::string_view kReleaseCrateDir = "publish_cdylib_crate";
inline constexpr std::string_view kReleaseRlibDir = "publish_cdylib_rlib";
inline constexpr std::string_view kReleaseOutDir = "publish_cdylib_out";
inline constexpr std::string_view kReleaseModuleName = "veskrust_release_module.so";

// The release SDK rlib's folder under <work>/publish_cdylib_rlib: one per compiler version text
// and SDK source, so a compiler or SDK update never links a stale rlib.
std::filesystem::path release_rlib_dir(const RustToolchain& toolchain, const std::filesystem::path& work_dir,
                                       std::string_view sdk_source);

// Writes the plain crate into <work>/publish_cdylib_crate, compiles the SDK rlib when its folder
// has none, the module into <work>/publish_cdylib_out, and audits it; a module that fails the
// audit is an error. The result is the audited library's path.
vesk_pal::Result<std::filesystem::path> build_release_module(const RustToolchain& toolchain,
                                                             const vesk_project::Project& project,
                                                             const std::filesystem::path& work_dir,
                                                             const std::filesystem::path& sdk_dir);
// The same with the process's toolchain (find_toolchain).
vesk_pal::Result<std::filesystem::path> build_release_module(const vesk_project::Project& project,
                                                             const std::filesystem::path& work_dir,
                                                             const std::filesystem::path& sdk_dir);

}  // namespace vesk_rust
