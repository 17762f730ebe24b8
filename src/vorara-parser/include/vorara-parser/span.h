// Source spans: byte ranges into a VoraRa source text, and the helpers that slice and locate them.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorara_parser {

// A byte range [start, end) into the source text. Lines and columns are never stored; they are
// computed from the offsets when a diagnostic is shown.
struct SourceSpan {
  uint32_t start = 0;
  uint32_t end = 0;

  friend bool operator==(const SourceSpan&, const SourceSpan&) = default;
};

// The text of `span`, with start clamped to the source length and end clamped into
// [start, length]; a span past the end gives the empty text.
std::string_view span_text(SourceSpan span, std::string_view source);

// 1-based line and 1-based column (counted in characters) of a byte offset.
struct SourceLocation {
  uint32_t line = 1;
  uint32_t column = 1;
};
SourceLocation locate(std::string_view source, uint32_t offset);

}  // namespace vorara_parser
