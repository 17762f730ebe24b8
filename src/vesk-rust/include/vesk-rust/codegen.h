// Generated sources of a project's VeskRust module: typed constants for the controls and
// declared device points of every form (`bindings.rs`), the module entry that routes events
// and exports to the user's Rust functions (`lib.rs`), and the content hash naming a build.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-fm/document.h"
#include "vesk-pal/result.h"
#include "vesk-project/project.h"

namespace vesk_rust {

struct ControlEntry {
  std::string name;
  std::string kind;
  bool operator==(const ControlEntry&) const = default;
};

// A device point a control declares in its "points" property.
struct PointDecl {
  std::string object;
  std::string name;
  std::string rust_type;  // "i64", "bool", "String" or "f64"
  bool writable = true;
  bool operator==(const PointDecl&) const = default;
};

struct ControlsAndPoints {
  std::vector<ControlEntry> controls;
  std::vector<PointDecl> points;
};

// Every control under `block` (depth first, the block itself excluded) and the points each
// declares.
ControlsAndPoints collect_controls_and_points(const vesk_fm::FmBody& block);
// "name[:type[:access]]"; none when the name is empty.
std::optional<PointDecl> parse_point_decl(std::string_view object, std::string_view text);
// ASCII letters and digits kept (upper-cased), anything else "_"; "_" before a leading digit.
std::string to_const_ident(std::string_view name);

enum class ExportParamType : uint8_t { I64 = 0, F64 = 1, Bool = 2, Str = 3, F64Array = 4, Void = 5 };

// One "Export" block of `exports.fm`.
struct ExportDecl {
  std::string module;
  std::string name;
  std::vector<std::pair<std::string, ExportParamType>> params;
  std::string source;
  uint32_t line = 0;
  bool is_rust = true;
  ExportParamType returns = ExportParamType::Void;
};

vesk_pal::Result<ExportParamType> parse_export_type(std::string_view word);
// The exports declared in `exports.fm` of an already parsed document.
vesk_pal::Result<std::vector<ExportDecl>> read_export_decls(const vesk_fm::FmDocument& document);

struct GeneratedModuleSources {
  std::string bindings;  // bindings.rs
  std::string entry;     // lib.rs
  uint64_t hash = 0;
};

// The bytes of a file; the error is "读取 {path} 失败: {reason}".
vesk_pal::Result<std::string> read_file_bytes(const std::filesystem::path& path);

// Reads the forms' sources and `exports.fm`; writes nothing. The first error ends it.
vesk_pal::Result<GeneratedModuleSources> generate_module_sources(
    const vesk_project::Project& project);

// FNV-1a, 64 bits.
inline constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;
uint64_t fnv1a64(std::string_view bytes, uint64_t state = kFnvOffsetBasis);
// 16 lower-case hexadecimal digits.
std::string hash_hex(uint64_t hash);

// `text` as a Rust string literal, quotes included.
std::string rust_string_literal(std::string_view text);
std::string path_backslash_to_slash(std::string_view text);
// The one way to compare source paths: slashes forward, ASCII letters lower-cased.
std::string path_key_normalize(std::string_view text);

}  // namespace vesk_rust
