// The text template parser: literal runs with {{ and }} escapes, and {…} expressions whose
// closing brace is the first one outside quotes.
#include "vesk3d/expr/template.h"

#include "vesk-pal/text.h"

namespace vesk3d {

// Scans the text byte by byte, gathering literal bytes and flushing them as one piece when an
// expression starts or the text ends. UTF-8 multibyte sequences contain no ASCII bytes, so braces
// and quotes are found reliably. For example, {{{a}}} yields the literal {, the expression a and
// the literal }.
vesk_pal::Result<TextTemplate> parse_text_template(std::string_view text) {
  TextTemplate out;
  std::string literal;
  auto flush = [&] {
    // Adjacent expressions therefore have no empty literal between them.
    if (literal.empty()) return;
    out.pieces.emplace_back(TemplateLiteral{std::move(literal)});
    literal.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '{') {
      if (i + 1 < text.size() && text[i + 1] == '{') {
        literal.push_back('{');
        i += 2;
        continue;
      }
      flush();
      size_t start = ++i;
      char quote = 0;
      // Follows the lexer's quote rule, so a brace inside a quoted string does not end the
      // expression.
      while (i < text.size() && (quote || text[i] != '}')) {
        if (quote) {
          if (text[i] == quote) quote = 0;
        } else if (text[i] == '"' || text[i] == '\'') {
          quote = text[i];
        }
        ++i;
      }
      if (i >= text.size()) return vesk_pal::fail("文字里的 { 没有配上 }（要写 { 本身就写成 {{）");
      std::string_view source = vesk_pal::trim_unicode(text.substr(start, i - start));
      ++i;
      auto parsed = parse_scene_expr_plain(source);
      // Leaves out the column, which counts from the trimmed expression and not from the template.
      if (!parsed) return vesk_pal::fail(vesk_pal::cat("表达式 `", source, "` ", parsed.error().message));
      out.pieces.emplace_back(TemplateExpression{std::string(source), std::move(*parsed)});
    } else if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        literal.push_back('}');
        i += 2;
        continue;
      }
      return vesk_pal::fail("文字里的 } 没有配上 {（要写 } 本身就写成 }}）");
    } else {
      literal.push_back(c);
      ++i;
    }
  }
  flush();
  return out;
}

}  // namespace vesk3d
