// Syntax errors of the VoraRa front end: a Chinese message, an optional hint, a span and a kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "vorara-parser/span.h"

namespace vorara_parser {

enum class ParseErrorKind : uint8_t {
  Lexical = 0,
  Indentation = 1,
  Syntax = 2,
  FullWidthPunctuation = 3,
};

struct ParseError {
  std::string message;
  std::optional<std::string> hint;
  SourceSpan span;
  ParseErrorKind kind = ParseErrorKind::Syntax;
};

// The lexer and the parser each keep at most this many errors, the first ones in source order;
// the rest are dropped, so that a file of junk costs memory in proportion to its size.
inline constexpr size_t kMaxKeptErrors = 100;

}  // namespace vorara_parser
