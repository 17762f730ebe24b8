// Keyword recognition for the lexer: the 35 English keywords and the 37 Chinese spellings.
#pragma once

#include <cstdint>
#include <string_view>

#include "vorara-parser/token.h"

namespace vorara_parser {

// The keyword kind of an identifier's whole text, or kNoToken.
uint8_t english_keyword(std::string_view word);
uint8_t chinese_keyword(std::string_view word);

// The English spelling of a keyword kind ("if" for 29, "match"/"case" for 44/45), or empty.
std::string_view keyword_english(TokenKind kind);

}  // namespace vorara_parser
