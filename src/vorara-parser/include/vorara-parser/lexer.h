// The VoraRa lexer: UTF-8 source text to a flat token vector plus every lexical error.
#pragma once

#include <string_view>
#include <vector>

#include "vorara-parser/parse_error.h"
#include "vorara-parser/token.h"

namespace vorara_parser {

struct LexResult {
  // Always ends with one end-of-input token; INDENT and DEDENT balance.
  std::vector<LexToken> tokens;
  std::vector<ParseError> errors;  // in source order, at most kMaxKeptErrors
  uint32_t errors_dropped_from = UINT32_MAX;  // start of the first error not kept, if any
};

// Never fails: every problem of the text becomes an error and scanning goes on. Both keyword
// spellings map to the same kinds. Sources are limited to 4 GiB (32-bit spans); a longer text
// is cut there and reported.
LexResult lex(std::string_view source);

}  // namespace vorara_parser
