// Slicing and locating source spans.
#include "vorara-parser/span.h"

#include <algorithm>

namespace vorara_parser {

std::string_view span_text(SourceSpan span, std::string_view source) {
  size_t len = source.size();
  size_t start = std::min<size_t>(span.start, len);
  size_t end = std::clamp<size_t>(span.end, start, len);
  return source.substr(start, end - start);
}

SourceLocation locate(std::string_view source, uint32_t offset) {
  size_t end = std::min<size_t>(offset, source.size());
  SourceLocation loc;
  for (size_t i = 0; i < end; ++i) {
    unsigned char c = static_cast<unsigned char>(source[i]);
    if (c == '\n' || (c == '\r' && (i + 1 >= source.size() || source[i + 1] != '\n'))) {
      ++loc.line;
      loc.column = 1;
    } else if (c == '\r') {
      // CR of a CR LF pair: the LF ends the line.
    } else if ((c & 0xC0) != 0x80) {
      ++loc.column;  // count characters, not continuation bytes
    }
  }
  return loc;
}

}  // namespace vorara_parser
