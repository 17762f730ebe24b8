// Span rewriting, assignment context, copying and span slicing of syntax tree nodes.
#include "vorara-parser/ast.h"

#include <gtest/gtest.h>

#include "vorara-parser/ast_dump.h"
#include "vorara-parser/parser.h"

using namespace vorara_parser;

namespace {

// Every span printed in a dump of the subtree, as "@l:c-l:c" pieces.
std::vector<std::string> spans_in(const std::string& dump) {
  // Takes the text from after " @" to the end of the line. If the last line has no newline, end is
  // npos: substr stops at the end of the dump, and the next find, starting at npos, finds nothing.
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = dump.find(" @", at)) != std::string::npos) {
    size_t end = dump.find('\n', at);
    out.push_back(dump.substr(at + 2, end - at - 2));
    at = end;
  }
  return out;
}

TEST(Ast, ExprSetSpanReachesEverySubtreeSpan) {
  const char* src = "lambda a=1, *b, c: f'{x!r:>{w}}' + {k: g(y, z=2) for k in m if k}[1:2]";
  auto e = parse_expression(src);
  ASSERT_TRUE(e) << e.error().front().message;
  // Offset 5 prints as 1:6 because the dump counts columns from 1.
  expr_set_span(*e, 5, 5);
  std::string dump = dump_expr(*e, src);
  auto spans = spans_in(dump);
  // Without a lower bound the loop would also pass on a dump with no spans.
  ASSERT_GT(spans.size(), 15u);
  for (const std::string& s : spans) EXPECT_EQ(s, "1:6-1:6") << dump;
}

TEST(Ast, StmtSetSpanReachesEverySubtreeSpan) {
  const char* src =
      "@d\nclass C(B, k=1):\n    def f(a, *, b: int = 2) -> T:\n        import x.y as z\n"
      "        from . import w\n        global g\n        with o as p:\n            pass\n"
      "        try:\n            pass\n        except E as e:\n            pass\n"
      "        match q:\n            case [1, *r] | {'a': s, **t} | K(u, v=w) as m if m:\n"
      "                pass\n        if a:\n            pass\n        elif b:\n            pass\n";
  ParsedModule m = parse_module(src);
  ASSERT_TRUE(m.errors.empty()) << m.errors.front().message;
  for (AstStmt& s : m.statements) stmt_set_span(s, 0, 0);
  // The module is not a statement, so the loop above leaves its span alone.
  m.span = SourceSpan{0, 0};
  std::string dump = dump_module(m, src);
  auto spans = spans_in(dump);
  ASSERT_GT(spans.size(), 40u);
  for (const std::string& s : spans) EXPECT_EQ(s, "1:1-1:1") << dump;
}

TEST(Ast, SetCtxWritesThroughStarredListsAndTuples) {
  auto e = parse_expression("[a, (b.c, *d[0])], f()");
  ASSERT_TRUE(e);
  // The context goes to what is deleted, such as a, the attribute c and the subscript. The names b
  // and d are read to reach their targets and stay Load, and the call f() has no context to
  // change.
  set_ctx(*e, ExprContext::Del);
  std::string dump = dump_expr(*e, "", DumpOptions{false});
  EXPECT_EQ(dump,
            "Tuple Del\n  List Del\n    Name \"a\" Del\n    Tuple Del parenthesized\n"
            "      Attribute \"c\" Del\n        Name \"b\" Load\n      Starred Del\n"
            "        Subscript Del\n          Name \"d\" Load\n          Number Int 0\n"
            "  Call\n    Name \"f\" Load\n");
}

TEST(Ast, NodesCopyDeeplyAndMove) {
  auto e = parse_expression("f(a + b)[c]");
  ASSERT_TRUE(e);
  AstExpr copy = *e;
  // The original is checked afterwards and would show these changes if the two shared a node.
  expr_set_span(copy, 1, 1);
  set_ctx(copy, ExprContext::Store);
  EXPECT_EQ(e->span, (SourceSpan{0, 11}));
  EXPECT_EQ(e->as<expr::Subscript>()->ctx, ExprContext::Load);
  AstExpr moved = std::move(copy);
  EXPECT_EQ(moved.as<expr::Subscript>()->ctx, ExprContext::Store);
  // "Subscript Load" is 14 characters long. With it replaced the two dumps agree, so set_ctx
  // changed nothing but the outermost context.
  EXPECT_EQ(dump_expr(moved, "", DumpOptions{false}), dump_expr(*e, "", DumpOptions{false}).replace(0, 14, "Subscript Store"));
}

TEST(Ast, SpanTextClamps) {
  // Spans are half-open byte ranges. An end past the text is cut back, and a start past the text
  // or past its own end gives an empty result.
  EXPECT_EQ(span_text(SourceSpan{1, 3}, "abcd"), "bc");
  EXPECT_EQ(span_text(SourceSpan{2, 99}, "abcd"), "cd");
  EXPECT_EQ(span_text(SourceSpan{10, 20}, "abcd"), "");
  EXPECT_EQ(span_text(SourceSpan{3, 1}, "abcd"), "");
  // x is byte 8, after a, the newline and two characters of three bytes, yet it is in column 3:
  // columns count characters.
  EXPECT_EQ(locate("a\n中文x", 8).line, 2u);
  EXPECT_EQ(locate("a\n中文x", 8).column, 3u);
  // A carriage return and line feed together count as one line break.
  EXPECT_EQ(locate("a\r\nb", 3).line, 2u);
}

TEST(Ast, OwnSpanOnlyChangesTheNode) {
  auto e = parse_expression("a + b");
  ASSERT_TRUE(e);
  set_own_span(*e, 7, 9);
  EXPECT_EQ(span_of(*e), (SourceSpan{7, 9}));
  EXPECT_EQ(e->as<expr::BinOp>()->left->span, (SourceSpan{0, 1}));
}

}  // namespace
