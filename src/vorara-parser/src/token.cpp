// Names of token kinds, for token dumps.
#include "vorara-parser/token.h"

#include <array>

#include "keywords.h"

namespace vorara_parser {

std::string_view token_kind_name(TokenKind kind) {
  static constexpr std::array<std::string_view, 9> kLiterals = {
      "NAME", "INT", "FLOAT", "IMAG", "STRING", "BYTES", "FSTRING_START", "FSTRING_TEXT",
      "FSTRING_END"};
  static constexpr std::array<std::string_view, 6> kLayout = {
      "NEWLINE", "NL", "INDENT", "DEDENT", "COMMENT", "ENDMARKER"};
  static constexpr std::array<std::string_view, 49> kPunct = {
      "(", ")", "[", "]", "{", "}", ":", ",", ";", ".", "...", "->", "@",
      "+", "-", "*", "**", "/", "//", "%", "&", "|", "^", "~", "<<", ">>",
      "==", "!=", "<", "<=", ">", ">=", "=", ":=",
      "+=", "-=", "*=", "**=", "/=", "//=", "%=", "@=", "&=", "|=", "^=", "<<=", ">>=",
      "!", "UNKNOWN"};
  auto k = static_cast<uint8_t>(kind);
  if (k < 9) return kLiterals[k];
  if (k <= 43) return keyword_english(kind);
  if (k == 44) return "匹配";
  if (k == 45) return "情况";
  if (k <= 51) return kLayout[k - 46];
  if (k <= 100) return kPunct[k - 52];
  return "?";
}

}  // namespace vorara_parser
