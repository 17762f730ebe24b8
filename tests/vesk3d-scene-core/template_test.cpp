// Text templates: literals with {{ and }} escapes, {…} expressions closed outside quotes.
#include <gtest/gtest.h>

#include "vesk3d/expr/template.h"

namespace {

using namespace vesk3d;

// Pieces as "L<text>" and "E<source>" joined by "|", or "! message".
std::string pieces(const std::string& text) {
  auto t = parse_text_template(text);
  if (!t) return "! " + t.error();
  std::string out;
  for (const TemplatePiece& p : t->pieces) {
    // Each piece adds at least its letter, so `out` is empty only before the first piece and the
    // separator is never lost.
    if (!out.empty()) out += "|";
    if (auto* lit = std::get_if<TemplateLiteral>(&p)) {
      out += "L" + lit->text;
    } else {
      const auto& e = std::get<TemplateExpression>(p);
      // The source text alone would satisfy the table, so the parsed tree is checked here as well.
      EXPECT_TRUE(e.expr);
      out += "E" + e.source;
    }
  }
  return out;
}

// Neighbouring expressions get no empty literal between them ("{a}{b}" gives "Ea|Eb"), and empty
// text gives no pieces. In "{'}" the quote never closes, so the brace after it counts as quoted
// and the opening one stays unmatched.
TEST(Template, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"T-101  {tank1.level} m", "LT-101  |Etank1.level|L m"},
      {"{{x}}", "L{x}"},
      {"a{{b", "La{b"},
      {"Level: { tank1.level }", "LLevel: |Etank1.level"},
      {"{name == \"}\"}", "Ename == \"}\""},
      {"{a}{b}", "Ea|Eb"},
      {"温度 {t}℃", "L温度 |Et|L℃"},
      {"{tank1.level", "! 文字里的 { 没有配上 }（要写 { 本身就写成 {{）"},
      {"{'}", "! 文字里的 { 没有配上 }（要写 { 本身就写成 {{）"},
      {"50}", "! 文字里的 } 没有配上 {（要写 } 本身就写成 }}）"},
      {"a } b", "! 文字里的 } 没有配上 {（要写 } 本身就写成 }}）"},
      {"{}", "! 表达式 `` 表达式不完整"},
      {"{a{b}", "! 表达式 `a{b` 不认识的符号 {"},
      {"{foo(1)}", "! 表达式 `foo(1)` 没有函数 foo"},
      {"", ""},
      {"abc", "Labc"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(pieces(text), expected) << text;
}

}  // namespace
