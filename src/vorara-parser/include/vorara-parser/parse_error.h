// Syntax errors of the VoraRa front end: a Chinese message, an optional hint, a span and a kind.
#pragma once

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

}  // namespace vorara_parser
