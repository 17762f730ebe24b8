// Checks of one extension control folder (N/N.fm and N/N.py): a `ControlReport` with the
// control type synthesised from the two files and every problem as a categorised Chinese
// diagnostic with a fix hint. Nothing is run; the check itself never fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"

namespace vesk_project {

// Every caller passes the defaults.
struct CheckLimits {
  uint64_t max_file_bytes = 4194304;  // largest control file that is read
  uint64_t max_depth = 8;             // deepest sub-folder level walked (the folder is level 0)
  uint64_t max_nest_depth = 16;       // controls inside controls
  uint64_t max_entries = 512;         // folder entries over a whole walk
};

enum class ControlSource : uint8_t { Global = 0, Project = 1, Unspecified = 2 };
enum class DiagnosticSeverity : uint8_t { Error = 0, Warning = 1 };

enum class DiagnosticCategory : uint8_t {
  Structure = 0,         // 结构错误
  PathSafety = 1,        // 路径安全错误
  FileLimit = 2,         // 文件限制错误
  Read = 3,              // 读取错误
  FmParse = 4,           // FM 解析错误
  VoraRaSyntax = 5,      // VoraRa 语法错误
  Conflict = 6,          // 类型/ID 冲突
  Dependency = 7,        // 依赖错误
  MissingResource = 8,   // 资源缺失
  Runtime = 9,           // 运行时异常
  NativeExtension = 10,  // 原生扩展提示
  NeedsRunCheck = 11,    // 待运行验证
};

enum class ControlStatus : uint8_t {
  Checking = 0,
  Ok = 1,
  Warning = 2,
  LoadFailed = 3,
  RuntimeError = 4
};

struct ControlDiagnostic {
  std::string control;
  std::string message;
  std::string hint;
  std::optional<std::filesystem::path> path;
  std::optional<uint32_t> line;
  std::optional<uint32_t> column;
  ControlSource source = ControlSource::Unspecified;
  DiagnosticSeverity severity = DiagnosticSeverity::Error;
  DiagnosticCategory category = DiagnosticCategory::Structure;
};

struct FileStamp {
  uint64_t modified_ms = 0;  // since 1970; 0 for earlier times
  uint64_t size = 0;
};

struct ControlPropertyDef {
  std::string name, zh, type, default_value;
};
struct ControlEventDef {
  std::string name, zh;
};
struct ControlMethodDef {
  std::string name, zh;
  std::vector<std::string> params;
};
struct ControlDependency {
  std::string component;
  uint32_t line = 0;  // 1-based line of the CustomControl block
  ControlSource source = ControlSource::Unspecified;
};
struct ControlChild {
  std::string name, type;
};

struct ControlDef {
  std::string title;
  std::string name;
  float width = 180;
  float height = 120;
  std::string icon_type;
  std::optional<std::string> icon_path;
  std::vector<ControlPropertyDef> properties;
  std::vector<ControlEventDef> events;
  std::vector<ControlMethodDef> methods;
  std::vector<ControlDependency> dependencies;
  std::vector<std::string> assets;
  std::vector<ControlChild> children;
};

struct ControlReport {
  std::string name;
  ControlSource source = ControlSource::Unspecified;
  std::filesystem::path folder;
  std::filesystem::path fm_path;
  std::filesystem::path py_path;
  std::optional<FileStamp> fm_stamp;
  std::optional<FileStamp> py_stamp;
  std::vector<ControlDiagnostic> diagnostics;
  std::vector<ControlDiagnostic> runtime_diagnostics;
  std::optional<ControlDef> definition;
  ControlStatus status = ControlStatus::Checking;
};

// File texts that stand in for the files on disk (the Studio's unsaved edits); paths compare
// component by component.
using ControlOverlay = std::map<std::filesystem::path, std::string>;

struct ReadFailure {
  DiagnosticCategory category = DiagnosticCategory::Read;
  std::string message;
  std::string reason;  // the same without the path: the host's error text, or the limit or encoding message
};

ControlReport check_extension_control(const std::filesystem::path& folder, ControlSource source,
                                      const CheckLimits& limits, const ControlOverlay& overlay);

// A UTF-8 text of at most `limit` bytes; the size is checked before anything is read.
vesk_pal::Result<std::string, ReadFailure> read_text_limited(const std::filesystem::path& path,
                                                             uint64_t limit,
                                                             const ControlOverlay& overlay);

std::string_view diagnostic_category_text(DiagnosticCategory category);
std::string_view control_status_text(ControlStatus status);

// "global"/"全局" and "project"/"工程" (trimmed, ASCII case ignored); anything else unspecified.
ControlSource parse_control_source(const std::optional<std::string>& text);

ControlStatus control_status_of(const std::vector<ControlDiagnostic>& diagnostics,
                                bool runtime_diagnostics_present);

// 1-based line and column (in characters) of a byte offset, clamped to the text and moved back
// to the start of the character it falls in.
std::pair<uint32_t, uint32_t> line_col_of_offset(std::string_view text, size_t offset);

}  // namespace vesk_project
