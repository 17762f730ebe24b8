// Compile diagnostics: line-start table, offset to line and column, and rendering.
#include "vorara/diag.h"

#include <algorithm>

#include "vesk-pal/text.h"

namespace vorara {

// Maps byte offsets in a source text to lines and columns counted from 1, and renders diagnostics
// as text. build_line_starts records where lines begin, "ab\ncd" giving {0, 3}, and
// source_line_col searches that table. Table and source must belong to the same text, since the
// offsets index both.
std::vector<uint32_t> build_line_starts(std::string_view source) {
  std::vector<uint32_t> starts{0};
  for (size_t i = 0; i < source.size(); ++i)
    if (source[i] == '\n') starts.push_back(static_cast<uint32_t>(i + 1));
  return starts;
}

namespace {
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
bool on_boundary(std::string_view s, size_t pos) { return pos >= s.size() || !is_continuation(static_cast<unsigned char>(s[pos])); }
}  // namespace

LineColumn source_line_col(std::span<const uint32_t> line_starts, std::string_view source, uint32_t offset) {
  // An offset past the end is treated as the end of the text.
  const size_t off = std::min<size_t>(offset, source.size());
  if (line_starts.empty()) return {};
  auto it = std::upper_bound(line_starts.begin(), line_starts.end(), off);
  const size_t index = it == line_starts.begin() ? 0 : static_cast<size_t>(it - line_starts.begin()) - 1;
  const size_t start = std::min<size_t>(line_starts[index], source.size());
  LineColumn lc;
  lc.line = static_cast<uint32_t>(index + 1);
  // Inside a UTF-8 sequence no column can be counted, so only the line is set.
  if (!on_boundary(source, start) || !on_boundary(source, off)) return lc;
  uint32_t chars = 0;
  // Columns count code points, not bytes: in "é=1" the "=" is at offset 2 and column 2.
  for (size_t i = start; i < off; ++i)
    if (!is_continuation(static_cast<unsigned char>(source[i]))) ++chars;
  lc.column = chars + 1;
  return lc;
}

CompileDiagnostic& set_expected_actual(CompileDiagnostic& d, std::string_view expected, std::string_view actual) {
  d.expected = std::string(expected);
  d.actual = std::string(actual);
  return d;
}

CompileDiagnostic& set_hint(CompileDiagnostic& d, std::string_view hint) {
  d.hint = std::string(hint);
  return d;
}

std::string diagnostic_render(const CompileDiagnostic& d) {
  std::string out = vesk_pal::cat(d.file, ":", d.start_line, ":", d.start_column, ": ",
                                  d.severity == kSeverityError ? "error" : "warning", "[", d.code, "]: ", d.message);
  // This line needs both texts; one alone is not shown.
  if (d.expected && d.actual) out.append("\n    期望 ").append(*d.expected).append("，实际 ").append(*d.actual);
  if (d.hint) out.append("\n    提示：").append(*d.hint);
  return out;
}

}  // namespace vorara
