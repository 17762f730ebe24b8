// Compile diagnostics: one `CompileDiagnostic` per problem found in a VoraRa source, the
// line-start table that turns byte offsets into lines and columns, and the text form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorara {

inline constexpr uint8_t kSeverityError = 0;
inline constexpr uint8_t kSeverityWarning = 1;

struct CompileDiagnostic {
  std::string file;
  std::string message;
  std::optional<std::string> expected;
  std::optional<std::string> actual;
  std::optional<std::string> hint;
  const char* code = "";  // a static text such as "VP_TYPE_002"
  uint32_t start_line = 1;
  uint32_t start_column = 1;
  uint32_t end_line = 1;
  uint32_t end_column = 1;
  uint8_t severity = kSeverityError;

  bool is_error() const { return severity == kSeverityError; }
};

// Offsets of the line starts: 0, then the offset after every "\n" ("\r" belongs to its line).
std::vector<uint32_t> build_line_starts(std::string_view source);

struct LineColumn {
  uint32_t line = 1;
  uint32_t column = 1;
};
// 1-based line and column of a byte offset (clamped to the source). Columns count characters;
// an offset or line start inside a multi-byte character gives column 1.
LineColumn source_line_col(std::span<const uint32_t> line_starts, std::string_view source, uint32_t offset);

CompileDiagnostic& set_expected_actual(CompileDiagnostic& d, std::string_view expected, std::string_view actual);
CompileDiagnostic& set_hint(CompileDiagnostic& d, std::string_view hint);

// "file:line:col: error[CODE]: message", then the expected/actual and hint lines when present.
std::string diagnostic_render(const CompileDiagnostic& d);

}  // namespace vorara
