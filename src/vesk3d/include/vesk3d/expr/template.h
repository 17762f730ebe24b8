// Text templates: fixed words with `{expression}` pieces evaluated per frame ("T-101  {tank1.level} m").
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk3d/expr/expr.h"

namespace vesk3d {

struct TemplateLiteral {
  std::string text;  // never empty
};
struct TemplateExpression {
  std::string source;  // trimmed of surrounding white space
  SharedExpr expr;     // always parsed
};
using TemplatePiece = std::variant<TemplateLiteral, TemplateExpression>;

// Pieces in order; two literals never follow each other. An empty text has no piece.
struct TextTemplate {
  std::vector<TemplatePiece> pieces;
};

// "{{" and "}}" stand for "{" and "}"; "{" opens an expression that runs to the next "}" outside
// quotes. The first error is the result's message.
vesk_pal::Result<TextTemplate> parse_text_template(std::string_view text);

}  // namespace vesk3d
