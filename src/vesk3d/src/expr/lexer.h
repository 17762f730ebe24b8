// The expression lexer: the token list of an expression text, ending with one End token.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk3d/expr/expr.h"

namespace vesk3d::expr {

struct ExprToken {
  enum class Kind : uint8_t { Number, Text, Color, Name, Op, End };
  Kind kind = Kind::End;
  double number = 0;  // Number
  Vec4 color{};       // Color
  std::string text;   // Text, Name, Op
  size_t column = 0;  // 0-based, in characters
};

// The tokens of `text`, or the first lexing error (its column 1-based).
vesk_pal::Result<std::vector<ExprToken>, ExprParseError> lex_expr(std::string_view text);

// The four state colour words (compared ignoring ASCII case), shared with the colour reader of
// property values.
std::optional<Vec4> state_color(std::string_view word);

// "RRGGBB" (alpha 1) or "RRGGBBAA" of hexadecimal digits, either case; none otherwise.
std::optional<Vec4> hex_color(std::string_view digits);

}  // namespace vesk3d::expr
