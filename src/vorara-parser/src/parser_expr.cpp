// The expression half of the parser: cursor, precedence levels, literals, displays, f-strings,
// parameter lists, targets, and the stand-alone expression entry.
#include <algorithm>

#include "literals.h"
#include "parser_state.h"
#include "unicode.h"
#include "vesk-pal/text.h"

namespace vorara_parser {

using K = TokenKind;

namespace {

bool is_closer(K k) { return k == K::RParen || k == K::RBracket || k == K::RBrace; }
bool is_opener(K k) { return k == K::LParen || k == K::LBracket || k == K::LBrace; }

// Placeholder that lets a parsing method return a node with a position even where no usable
// expression was found.
AstExpr none_at(SourceSpan span) { return make_expr(span, expr::None{}); }

// Binary operators of the levels bitwise_or (0) to term (5).
bool binary_operator(K k, int& level, BinOpKind& op) {
  // level and op are written only when the result is true, so callers have to test the result
  // before reading them.
  switch (k) {
    case K::VerticalBar: level = 0, op = BinOpKind::BitOr; return true;
    case K::Caret: level = 1, op = BinOpKind::BitXor; return true;
    case K::Ampersand: level = 2, op = BinOpKind::BitAnd; return true;
    case K::LeftShift: level = 3, op = BinOpKind::LShift; return true;
    case K::RightShift: level = 3, op = BinOpKind::RShift; return true;
    case K::Plus: level = 4, op = BinOpKind::Add; return true;
    case K::Minus: level = 4, op = BinOpKind::Sub; return true;
    case K::Star: level = 5, op = BinOpKind::Mult; return true;
    case K::Slash: level = 5, op = BinOpKind::Div; return true;
    case K::DoubleSlash: level = 5, op = BinOpKind::FloorDiv; return true;
    case K::Percent: level = 5, op = BinOpKind::Mod; return true;
    case K::At: level = 5, op = BinOpKind::MatMult; return true;
    default: return false;
  }
}

}  // namespace

// ---- state and cursor ----

Parser::Parser(std::string_view source, const std::vector<LexToken>& tokens,
               std::vector<ParseError> errors, uint32_t dropped_from)
    : src_(source), errors_(std::move(errors)), lexer_dropped_from_(dropped_from) {
  // Tokens past the lexer's last kept error are never parsed (see parse_statement).
  size_t n = 0;
  while (n < tokens.size() && tokens[n].start < dropped_from) ++n;
  toks_.reserve(n + 1);
  // Comments and newlines inside brackets are filtered out here, so the grammar methods never need
  // to skip them.
  for (size_t i = 0; i < n; ++i)
    if (tokens[i].kind != K::NonLogicalNewline && tokens[i].kind != K::Comment) toks_.push_back(tokens[i]);
  // The cut above may have removed the lexer's own end token. The list must still end in
  // EndOfInput, because the loops below rely on meeting it to stop.
  if (toks_.empty() || toks_.back().kind != K::EndOfInput) {
    uint32_t end = static_cast<uint32_t>(std::min<size_t>(source.size(), UINT32_MAX));
    toks_.push_back(LexToken{end, end, K::EndOfInput});
  }
  // Read from the text, not from the lexer's errors, which may have been cut short.
  invalid_utf8_ = !vesk_pal::is_valid_utf8(source);
}

// Consumes the token only if it matches. On a mismatch the cursor stays put, so the caller can
// carry on with the same token, and the span returned is that of the token found instead.
SourceSpan Parser::expect(K k, const char* message) {
  SourceSpan span{current().start, current().end};
  if (kind() == k) {
    advance();
  } else {
    report(span, message);
  }
  return span;
}

// The limit applies to reported_, which counts errors added here, not to the size of errors_,
// which also holds those handed to the constructor. Beyond the limit errors are dropped silently.
void Parser::report(SourceSpan span, std::string message) {
  if (reported_ >= kMaxKeptErrors) return;
  ++reported_;
  errors_.push_back(ParseError{std::move(message), std::nullopt, span, ParseErrorKind::Syntax});
}

std::string_view Parser::token_text(const LexToken& t) const {
  return span_text(SourceSpan{t.start, t.end}, src_);
}

std::string Parser::current_text() const { return display_text(token_text(current())); }

void Parser::skip_newlines() {
  while (kind() == K::Newline) advance();
}

// A Newline is consumed, but a Dedent is left in place so that the enclosing block can still see
// its end.
void Parser::skip_line() {
  while (kind() != K::Newline && kind() != K::Dedent && !at_end()) advance();
  eat(K::Newline);
}

// These two keywords also serve as names. atom() lists the same three kinds for expr::Name, so the
// two places have to change together.
bool Parser::is_name_like() const {
  K k = kind();
  return k == K::Identifier || k == K::KwMatchZh || k == K::KwCaseZh;
}

// Without a name it reports, consumes nothing and returns an empty name at the current token. A
// loop calling this needs its own way to move on or stop.
AstIdent Parser::identifier() {
  if (is_name_like()) {
    LexToken t = advance();
    return AstIdent{std::string(token_text(t)), SourceSpan{t.start, t.end}};
  }
  report(SourceSpan{current().start, current().end}, "此处需要标识符名称");
  return AstIdent{std::string(), SourceSpan{current().start, current().end}};
}

// The flag limits this to one report, since a deeply nested input would otherwise produce one at
// each level as the recursion unwinds.
void Parser::report_too_deep() {
  if (depth_reported_) return;
  depth_reported_ = true;
  report(SourceSpan{current().start, current().end}, "嵌套层数过深，请拆分表达式或代码块");
}

// Both counters go up even when the answer is false, so each caller pairs this with leave() on the
// failing path as well as on the normal one. nesting_ limits recursion, depth_ the height of the
// tree.
bool Parser::enter() {
  ++nesting_, ++depth_;
  if (nesting_ <= kMaxNestingDepth && depth_ <= kMaxTreeDepth) return true;
  report_too_deep();
  return false;
}

// For trees that grow in a loop rather than by recursion, so only depth_ rises. There is no
// matching leave(): binary() and primary() save depth_ beforehand and restore it afterwards, also
// when this fails.
bool Parser::enter_chain() {
  if (++depth_ <= kMaxTreeDepth) return true;
  report_too_deep();
  return false;
}

// Skips to the end of the line, to a closer that belongs to an enclosing bracket, or just past the
// first complete bracket group. From ((a)) + b the level goes 1, 2, 1, 0 and the cursor stops
// before the plus.
void Parser::skip_too_deep() {
  int level = 0;
  while (!at_end()) {
    K k = kind();
    if (level == 0 && (k == K::Newline || k == K::Dedent || k == K::Indent)) break;
    if (is_opener(k)) {
      ++level;
    } else if (is_closer(k)) {
      // This closer was opened outside the skipped part, so it stays for the method that is
      // waiting for it.
      if (level == 0) break;
      --level;
      advance();
      if (level == 0) break;
      continue;
    }
    advance();
  }
}

// Callers undo their failed enter() with leave() first, then use this to replace the skipped
// tokens with one None node.
AstExpr Parser::too_deep_expr() {
  uint32_t start = current().start;
  skip_too_deep();
  return none_at(join(start, prev_end()));
}

// ---- precedence levels ----

AstExpr Parser::star_expressions() {
  AstExpr first = star_expression();
  if (!peek_is(K::Comma)) return first;
  // Copied now because first is moved into elts below; the span then grows with each element and
  // does not include a trailing comma.
  SourceSpan span = first.span;
  std::vector<AstExpr> elts;
  elts.push_back(std::move(first));
  while (eat(K::Comma)) {
    K k = kind();
    // These tokens cannot start another element, so the comma before them was a trailing one: `x,`
    // gives a tuple of one. Equal and Exclamation matter for targets such as `a, = b` and for
    // f-string fields such as `{x,!r}`.
    if (k == K::Newline || k == K::Dedent || k == K::EndOfInput || k == K::RParen ||
        k == K::RBracket || k == K::RBrace || k == K::Colon || k == K::Semicolon ||
        k == K::Equal || k == K::Exclamation)
      break;
    elts.push_back(star_expression());
    span = join(span, elts.back().span);
  }
  return make_expr(span, expr::Tuple{std::move(elts), false, ExprContext::Load});
}

AstExpr Parser::star_expression() {
  if (peek_is(K::Star)) {
    LexToken star = advance();
    // The operand stops at bitwise_or, so comparisons and `or` after it are not part of the
    // starred value.
    AstExpr value = bitwise_or();
    SourceSpan span = join(star.start, value.span.end);
    return make_expr(span, expr::Starred{Box<AstExpr>(std::move(value)), ExprContext::Load});
  }
  // yield_expression() reads its value with star_expressions(), so a yield in a list also takes
  // the commas that follow it.
  if (peek_is(K::KwYield)) return yield_expression();
  return named_expression();
}

AstExpr Parser::named_expression() {
  AstExpr target = test();
  if (!peek_is(K::ColonEqual)) return target;
  advance();
  AstExpr value = test();
  // The target was parsed as an ordinary expression, with Load, because `:=` only shows up after
  // it. Its context has to be corrected before it is moved into the node.
  set_ctx(target, ExprContext::Store);
  SourceSpan span = join(target.span, value.span);
  return make_expr(span, expr::NamedExpr{Box<AstExpr>(std::move(target)), Box<AstExpr>(std::move(value))});
}

AstExpr Parser::assignment_value() {
  if (peek_is(K::KwYield)) return yield_expression();
  return star_expressions();
}

AstExpr Parser::test() {
  if (peek_is(K::KwLambda)) return lambda_expression();
  AstExpr body = disjunction();
  if (!peek_is(K::KwIf)) return body;
  // Only the conditional form is charged, as its else branch recurses into test(). When the limit
  // is hit, the rest is skipped, the placeholder is discarded and body alone is returned.
  if (!enter()) {
    leave();
    too_deep_expr();
    return body;
  }
  advance();
  // disjunction() cannot take a bare conditional, so `a if b else c if d else e` groups to the
  // right, as a if b else (c if d else e).
  AstExpr cond = disjunction();
  // Stands in for the else branch, so a missing `else` is reported but still gives a complete
  // IfExp.
  AstExpr orelse = none_at(SourceSpan{current().start, current().end});
  if (eat(K::KwElse)) {
    orelse = test();
  } else {
    report(SourceSpan{current().start, current().end}, "条件表达式缺少 `else` / `否则`");
  }
  leave();
  SourceSpan span = join(body.span.start, std::max(cond.span.end, orelse.span.end));
  return make_expr(span, expr::IfExp{Box<AstExpr>(std::move(body)), Box<AstExpr>(std::move(cond)),
                                     Box<AstExpr>(std::move(orelse))});
}

AstExpr Parser::lambda_expression() {
  if (!enter()) {
    leave();
    return too_deep_expr();
  }
  SourceSpan kw = expect(K::KwLambda, "缺少 `lambda` / `匿名`");
  Box<AstArguments> args;
  // args stays an empty box when the lambda has no parameters. parameters(false) leaves the colon
  // unread for the expect() below.
  if (!peek_is(K::Colon)) args = Box<AstArguments>(parameters(false));
  expect(K::Colon, "`lambda` 参数后缺少冒号 `:`");
  // test() stops at a comma, so `lambda: a, b` is a tuple whose first element is the lambda.
  AstExpr body = test();
  leave();
  SourceSpan span = join(kw.start, body.span.end);
  return make_expr(span, expr::Lambda{std::move(args), Box<AstExpr>(std::move(body))});
}

AstExpr Parser::disjunction() {
  AstExpr first = conjunction();
  if (!peek_is(K::KwOr)) return first;
  std::vector<AstExpr> values;
  SourceSpan span = first.span;
  values.push_back(std::move(first));
  // The operands are collected side by side: `a or b or c` is one BoolOp with three values. A long
  // chain therefore adds no depth and needs no enter().
  while (eat(K::KwOr)) {
    values.push_back(conjunction());
    span = join(span, values.back().span);
  }
  return make_expr(span, expr::BoolOp{BoolOpKind::Or, std::move(values)});
}

AstExpr Parser::conjunction() {
  AstExpr first = inversion();
  if (!peek_is(K::KwAnd)) return first;
  std::vector<AstExpr> values;
  SourceSpan span = first.span;
  values.push_back(std::move(first));
  // Works like the loop in disjunction() one level tighter, so `a or b and c` becomes an Or whose
  // second value is an And.
  while (eat(K::KwAnd)) {
    values.push_back(inversion());
    span = join(span, values.back().span);
  }
  return make_expr(span, expr::BoolOp{BoolOpKind::And, std::move(values)});
}

// The operand recurses here and then reaches comparison(), so `not a == b` negates the whole
// comparison. Each `not` costs one level, which bounds a long run of them.
AstExpr Parser::inversion() {
  if (!peek_is(K::KwNot)) return comparison();
  if (!enter()) {
    leave();
    return too_deep_expr();
  }
  LexToken kw = advance();
  AstExpr operand = inversion();
  leave();
  SourceSpan span = join(kw.start, operand.span.end);
  return make_expr(span, expr::UnaryOp{UnaryOpKind::Not, Box<AstExpr>(std::move(operand))});
}

// A chain stays in one node: `a < b <= c` has left a, ops Lt and LtE, and comparators b and c. ops
// and comparators grow together and keep equal length.
AstExpr Parser::comparison() {
  AstExpr left = bitwise_or();
  std::vector<CmpOpKind> ops;
  std::vector<AstExpr> comparators;
  for (;;) {
    CmpOpKind op;
    switch (kind()) {
      case K::EqEqual: op = CmpOpKind::Eq; break;
      case K::NotEqual: op = CmpOpKind::NotEq; break;
      case K::Less: op = CmpOpKind::Lt; break;
      case K::LessEqual: op = CmpOpKind::LtE; break;
      case K::Greater: op = CmpOpKind::Gt; break;
      case K::GreaterEqual: op = CmpOpKind::GtE; break;
      case K::KwIn: op = CmpOpKind::In; break;
      case K::KwIs: op = CmpOpKind::Is; break;
      case K::KwNot:
        // `not` is an operator here only in front of `in`; otherwise it is left untouched for the
        // caller. In the `not in` case this branch consumes the first word and the shared
        // advance() below the second.
        if (peek_kind(1) != static_cast<uint8_t>(K::KwIn)) goto done;
        advance();
        op = CmpOpKind::NotIn;
        break;
      default:
        goto done;
    }
    advance();
    // The `not` after `is` belongs to the operator, so `a is not b` gives IsNot with b as the
    // comparator.
    if (op == CmpOpKind::Is && eat(K::KwNot)) op = CmpOpKind::IsNot;
    ops.push_back(op);
    comparators.push_back(bitwise_or());
  }
done:
  if (ops.empty()) return left;
  SourceSpan span = join(left.span, comparators.back().span);
  return make_expr(span, expr::Compare{Box<AstExpr>(std::move(left)), std::move(ops), std::move(comparators)});
}

// Precedence climbing: it takes operators of at least min_level and reads each right side one
// level higher. For `a - b * c - d`, binary(5) returns b * c as the right side of the first minus,
// then the loop adds `- d`, giving (a - b * c) - d.
AstExpr Parser::binary(int min_level) {
  AstExpr left = factor();
  int saved = depth_;
  for (;;) {
    int level;
    BinOpKind op;
    if (!binary_operator(kind(), level, op) || level < min_level) break;
    // Each operator of a chain adds one level to the tree.
    if (!enter_chain()) {
      // The tree built so far is kept and the rest of the chain is skipped.
      skip_too_deep();
      break;
    }
    advance();
    AstExpr right = binary(level + 1);
    // Worked out before the moves in the next statement, which empty left and right.
    SourceSpan span = join(left.span, right.span);
    left = make_expr(span, expr::BinOp{Box<AstExpr>(std::move(left)), op, Box<AstExpr>(std::move(right))});
  }
  // Drops the levels charged for this chain, so a sibling expression does not start with them.
  depth_ = saved;
  return left;
}

// The operand goes through factor() to power(), so `-x ** 2` is -(x ** 2), while `-x * y`
// multiplies the negated x.
AstExpr Parser::factor() {
  UnaryOpKind op;
  switch (kind()) {
    case K::Plus: op = UnaryOpKind::UAdd; break;
    case K::Minus: op = UnaryOpKind::USub; break;
    case K::Tilde: op = UnaryOpKind::Invert; break;
    default: return power();
  }
  if (!enter()) {
    leave();
    return too_deep_expr();
  }
  LexToken sign = advance();
  AstExpr operand = factor();
  leave();
  SourceSpan span = join(sign.start, operand.span.end);
  return make_expr(span, expr::UnaryOp{op, Box<AstExpr>(std::move(operand))});
}

AstExpr Parser::power() {
  AstExpr base;
  if (peek_is(K::KwAwait)) {
    if (!enter()) {
      leave();
      return too_deep_expr();
    }
    LexToken kw = advance();
    AstExpr value = primary();
    leave();
    SourceSpan span = join(kw.start, value.span.end);
    base = make_expr(span, expr::Await{Box<AstExpr>(std::move(value))});
  } else {
    base = primary();
  }
  if (!peek_is(K::DoubleStar)) return base;
  // On overflow the base is kept and the exponent skipped, unlike the await branch, which has no
  // node yet to keep.
  if (!enter()) {
    leave();
    skip_too_deep();
    return base;
  }
  advance();
  // Reading the exponent with factor() allows `2 ** -1` and groups to the right: `2 ** 3 ** 2` is
  // 2 ** 9. Each further `**` recurses, hence the enter() above.
  AstExpr exponent = factor();
  leave();
  SourceSpan span = join(base.span, exponent.span);
  return make_expr(span, expr::BinOp{Box<AstExpr>(std::move(base)), BinOpKind::Pow, Box<AstExpr>(std::move(exponent))});
}

// Wraps the atom once per trailer, so `a.b(c)[d]` becomes a Subscript around a Call around an
// Attribute. depth_ rises with each wrapper and is restored after the loop.
AstExpr Parser::primary() {
  AstExpr value = atom();
  int saved = depth_;
  for (;;) {
    K k = kind();
    if (k != K::LParen && k != K::LBracket && k != K::Dot) break;
    if (!enter_chain()) {
      skip_too_deep();
      break;
    }
    if (k == K::Dot) {
      advance();
      AstIdent attr = identifier();
      SourceSpan span = join(value.span.start, attr.span.end);
      value = make_expr(span, expr::Attribute{Box<AstExpr>(std::move(value)), std::move(attr), ExprContext::Load});
      continue;
    }
    // Arguments and subscripts recurse into expressions: they nest.
    if (!enter()) {
      leave();
      skip_too_deep();
      break;
    }
    if (k == K::LParen) {
      AstCallArgs call = call_arguments();
      SourceSpan span = join(value.span.start, call.span.end);
      value = make_expr(span, expr::Call{Box<AstExpr>(std::move(value)), std::move(call.args), std::move(call.keywords)});
    } else {
      value = subscript_trailer(std::move(value));
    }
    leave();
  }
  depth_ = saved;
  return value;
}

// Positional and keyword arguments go into separate vectors, so their order relative to each other
// survives only in the spans.
AstCallArgs Parser::call_arguments() {
  AstCallArgs call;
  SourceSpan open = expect(K::LParen, "函数调用缺少 `(`");
  while (!peek_is(K::RParen) && !at_end()) {
    if (peek_is(K::DoubleStar)) {
      LexToken star = advance();
      AstExpr value = test();
      SourceSpan span = join(star.start, value.span.end);
      // An argument unpacked with `**` is stored as a keyword without a name.
      call.keywords.push_back(AstKeyword{std::nullopt, Box<AstExpr>(std::move(value)), span});
    } else if (peek_is(K::Star)) {
      LexToken star = advance();
      AstExpr value = test();
      SourceSpan span = join(star.start, value.span.end);
      call.args.push_back(make_expr(span, expr::Starred{Box<AstExpr>(std::move(value)), ExprContext::Load}));
    } else if (is_name_like() && peek_kind(1) == static_cast<uint8_t>(K::Equal)) {
      AstIdent name = identifier();
      advance();
      AstExpr value = test();
      SourceSpan span = join(name.span.start, value.span.end);
      call.keywords.push_back(AstKeyword{std::move(name), Box<AstExpr>(std::move(value)), span});
    } else {
      AstExpr arg = named_expression();
      // A generator may stand as an argument without parentheses of its own, as in `f(x for x in
      // y)`; its span then starts at the element rather than at the call's bracket.
      if (at_comprehension()) {
        auto generators = comprehension_clauses();
        SourceSpan span = join(arg.span.start, prev_end());
        arg = make_expr(span, expr::GeneratorExp{Box<AstExpr>(std::move(arg)), std::move(generators)});
      }
      call.args.push_back(std::move(arg));
    }
    // Without a comma the list ends, and the expect() below reports whatever stands in place of
    // the closing parenthesis. A trailing comma is fine because the loop condition is tested
    // again.
    if (!eat(K::Comma)) break;
  }
  SourceSpan close = expect(K::RParen, "函数调用缺少 `)`");
  call.span = join(open.start, close.end);
  return call;
}

// The current token must be `[`, which primary() has checked. One index is stored as it is, while
// `a[1, 2]` and `a[1,]` store a tuple.
AstExpr Parser::subscript_trailer(AstExpr value) {
  advance();  // [
  AstExpr slice = slice_item();
  if (peek_is(K::Comma)) {
    SourceSpan span = slice.span;
    std::vector<AstExpr> elts;
    elts.push_back(std::move(slice));
    while (eat(K::Comma)) {
      if (peek_is(K::RBracket) || at_end()) break;
      elts.push_back(slice_item());
      span = join(span, elts.back().span);
    }
    slice = make_expr(span, expr::Tuple{std::move(elts), false, ExprContext::Load});
  }
  SourceSpan close = expect(K::RBracket, "下标访问缺少 `]`");
  SourceSpan span = join(value.span.start, close.end);
  return make_expr(span, expr::Subscript{Box<AstExpr>(std::move(value)), Box<AstExpr>(std::move(slice)), ExprContext::Load});
}

AstExpr Parser::slice_item() {
  uint32_t start = current().start;
  // colon_ends is false for the step: after the second colon a further one ends nothing, so it
  // goes to test() and is reported as an unexpected token.
  auto bound_ends = [&](bool colon_ends) {
    K k = kind();
    return (colon_ends && k == K::Colon) || k == K::Comma || k == K::RBracket;
  };
  Box<AstExpr> lower;
  if (!bound_ends(true)) lower = Box<AstExpr>(star_expression());
  if (!peek_is(K::Colon)) {
    if (lower) return std::move(*lower);
    return none_at(SourceSpan{current().start, current().end});
  }
  // Bounds left out stay empty boxes. In `a[::2]` lower is empty, the second colon leaves upper
  // empty as well, and step is 2.
  advance();
  Box<AstExpr> upper, step;
  if (!bound_ends(true)) upper = Box<AstExpr>(test());
  if (eat(K::Colon)) {
    if (!bound_ends(false)) step = Box<AstExpr>(test());
  }
  SourceSpan span = join(start, prev_end());
  return make_expr(span, expr::Slice{std::move(lower), std::move(upper), std::move(step)});
}

// ---- atoms ----

AstExpr Parser::atom() {
  const LexToken t = current();
  SourceSpan span{t.start, t.end};
  switch (t.kind) {
    case K::Identifier:
    case K::KwMatchZh:
    case K::KwCaseZh:
      advance();
      return make_expr(span, expr::Name{std::string(token_text(t)), ExprContext::Load});
    case K::Integer:
    case K::Float:
    case K::Imaginary:
      return number_atom();
    case K::String:
    case K::FStringStart:
      return string_sequence();
    case K::Bytes:
      return bytes_sequence();
    case K::KwFalse:
    case K::KwTrue:
      advance();
      return make_expr(span, expr::Bool{t.kind == K::KwTrue});
    case K::KwNone:
      advance();
      return make_expr(span, expr::None{});
    case K::Ellipsis:
      advance();
      return make_expr(span, expr::Ellipsis{});
    case K::LParen:
    case K::LBracket:
    case K::LBrace: {
      // Brackets are where atoms recurse into full expressions, so one check here covers all three
      // displays.
      if (!enter()) {
        leave();
        return too_deep_expr();
      }
      AstExpr e = t.kind == K::LParen ? paren_display() : t.kind == K::LBracket ? list_display() : brace_display();
      leave();
      return e;
    }
    default:
      report(span, vesk_pal::cat("此处需要表达式，但遇到“", current_text(), "”"));
      // The unexpected token is consumed so that the caller does not meet it again.
      advance();
      return none_at(span);
  }
}

// atom() sends only the three numeric kinds here, so whatever is neither Integer nor Float is
// Imaginary.
AstExpr Parser::number_atom() {
  LexToken t = advance();
  std::string_view text = token_text(t);
  NumberValue value = t.kind == K::Integer ? integer_value(text)
                      : t.kind == K::Float ? float_value(text)
                                           : imaginary_value(text);
  return make_expr(SourceSpan{t.start, t.end}, expr::Number{std::move(value)});
}

// Sanitising runs after decoding and only if the source held invalid UTF-8, which the constructor
// found out once for the whole text.
std::string Parser::decode_text(std::string_view body, bool raw) {
  std::string out = raw ? std::string(body) : decode_text_escapes(body);
  return invalid_utf8_ ? sanitize_utf8(out) : out;
}

// Joins adjacent literals. Plain strings collect in gathered until the first f-string; later ones
// become parts of their own. `"a" "b" f"{x}" "c"` gives a JoinedStr of "ab", the field x and "c".
AstExpr Parser::string_sequence() {
  uint32_t start = current().start;
  std::string gathered;
  SourceSpan gathered_span{start, start};
  bool any_fstring = false;
  std::vector<FStringPart> parts;
  while (peek_is(K::String) || peek_is(K::FStringStart)) {
    if (peek_is(K::String)) {
      LexToken t = advance();
      bool raw;
      std::string_view body = literal_body(token_text(t), raw);
      std::string text = decode_text(body, raw);
      if (!any_fstring) {
        gathered += text;
        gathered_span.end = t.end;
      } else {
        parts.emplace_back().part.emplace<FStringLiteral>(FStringLiteral{std::move(text), SourceSpan{t.start, t.end}});
      }
      continue;
    }
    if (!any_fstring) {
      any_fstring = true;
      // Text gathered so far becomes the first part, unless it is empty. gathered is not read
      // again after this move, since any_fstring stays true.
      if (!gathered.empty())
        parts.emplace_back().part.emplace<FStringLiteral>(FStringLiteral{std::move(gathered), gathered_span});
    }
    fstring(parts);
  }
  SourceSpan span = join(start, prev_end());
  if (!any_fstring) return make_expr(span, expr::Str{std::move(gathered)});
  return make_expr(span, expr::JoinedStr{std::move(parts)});
}

// Appends to the caller's parts, so several adjacent f-strings end up in one flat list. The
// current token must be FStringStart.
void Parser::fstring(std::vector<FStringPart>& parts) {
  LexToken start = advance();
  std::string_view prefix = token_text(start);
  prefix = prefix.substr(0, prefix.find_first_of("'\""));
  bool raw = prefix_is_raw(prefix);
  for (;;) {
    K k = kind();
    if (k == K::FStringText) {
      LexToken t = advance();
      std::string text = decode_fstring_text(token_text(t), raw);
      if (invalid_utf8_) text = sanitize_utf8(text);
      parts.emplace_back().part.emplace<FStringLiteral>(FStringLiteral{std::move(text), SourceSpan{t.start, t.end}});
    } else if (k == K::LBrace) {
      parts.emplace_back().part.emplace<FStringField>(fstring_field(raw));
    } else {
      // Only a proper end token is consumed. Any other token, as after an unterminated f-string,
      // is left for the caller.
      if (k == K::FStringEnd) advance();
      return;
    }
  }
}

FStringField Parser::fstring_field(bool raw) {
  FStringField field;
  if (!enter()) {
    leave();
    uint32_t start = current().start;
    // With the opening brace consumed first, skip_too_deep() counts from inside the field, so for
    // `{x}` it stops at the closing brace that the eat() below takes.
    advance();
    field.value = Box<AstExpr>(too_deep_expr());
    eat(K::RBrace);
    field.span = join(start, prev_end());
    return field;
  }
  SourceSpan open = expect(K::LBrace, "f-string 缺少 `{`");
  // `{x, y}` and `{x,}` are a tuple, as in any expression list.
  field.value = Box<AstExpr>(star_expressions());
  // The optional pieces are read in a fixed order: `=`, then `!`, then `:`. `{x=!r:>10}` uses all
  // three.
  if (peek_is(K::Equal)) {
    advance();
    // Cut from the source because tokens carry no spacing. It runs from just after the brace to
    // the token after the equals sign, so `{x = }` keeps "x = " with its spaces.
    field.debug_text = sanitize_utf8(span_text(SourceSpan{open.end, current().start}, src_));
  }
  if (peek_is(K::Exclamation)) {
    advance();
    LexToken conv = advance();
    std::string_view text = token_text(conv);
    field.conversion = text == "s"   ? ConversionKind::Str
                       : text == "r" ? ConversionKind::Repr
                       : text == "a" ? ConversionKind::Ascii
                                     : ConversionKind::None;
  }
  if (peek_is(K::Colon)) {
    advance();
    // The format spec has the same structure as the f-string itself, so `{x:{w}}` calls
    // fstring_field() again. That recursion is why the method needs enter().
    std::vector<FStringPart> spec;
    for (;;) {
      if (peek_is(K::FStringText)) {
        LexToken t = advance();
        std::string text = decode_fstring_text(token_text(t), raw);
        if (invalid_utf8_) text = sanitize_utf8(text);
        spec.emplace_back().part.emplace<FStringLiteral>(FStringLiteral{std::move(text), SourceSpan{t.start, t.end}});
      } else if (peek_is(K::LBrace)) {
        spec.emplace_back().part.emplace<FStringField>(fstring_field(raw));
      } else {
        break;
      }
    }
    field.format_spec = std::move(spec);
  }
  SourceSpan close = expect(K::RBrace, "f-string 表达式缺少 `}`");
  leave();
  field.span = join(open.start, close.end);
  return field;
}

// Joins adjacent bytes literals. Their content is not sanitised as text is, because any byte value
// is legal: \xff adds the single byte 255.
AstExpr Parser::bytes_sequence() {
  uint32_t start = current().start;
  std::string value;
  while (peek_is(K::Bytes)) {
    LexToken t = advance();
    bool raw;
    std::string_view body = literal_body(token_text(t), raw);
    value += raw ? std::string(body) : decode_bytes_escapes(body);
  }
  return make_expr(join(start, prev_end()), expr::Bytes{std::move(value)});
}

// ---- displays ----

bool Parser::at_comprehension() const {
  // `async` counts only with `for` right behind it, so two tokens have to be looked at.
  return peek_is(K::KwFor) ||
         (peek_is(K::KwAsync) && peek_kind(1) == static_cast<uint8_t>(K::KwFor));
}

std::vector<AstComprehension> Parser::comprehension_clauses() {
  std::vector<AstComprehension> out;
  while (at_comprehension()) {
    AstComprehension c;
    uint32_t start = current().start;
    c.is_async = eat(K::KwAsync);
    expect(K::KwFor, "推导式缺少 `for` / `遍历`");
    // target_list() reads its items with primary(), which stops before `in`. A full expression
    // would take `x in y` as a comparison and leave no separator.
    AstExpr target = target_list();
    set_ctx(target, ExprContext::Store);
    c.target = Box<AstExpr>(std::move(target));
    expect(K::KwIn, "推导式缺少 `in` / `在`");
    // disjunction() leaves a following `if` alone, so in `[x for x in a if b]` it becomes a filter
    // and not the start of a conditional expression.
    c.iter = Box<AstExpr>(disjunction());
    while (eat(K::KwIf)) c.ifs.push_back(disjunction());
    c.span = join(start, prev_end());
    out.push_back(std::move(c));
  }
  return out;
}

// The comma makes the tuple, not the parentheses: `(a)` returns a itself and `(a,)` a tuple of
// one. Only the empty pair is a tuple without a comma.
AstExpr Parser::paren_display() {
  LexToken open = advance();
  if (peek_is(K::RParen)) {
    LexToken close = advance();
    return make_expr(SourceSpan{open.start, close.end}, expr::Tuple{{}, true, ExprContext::Load});
  }
  if (peek_is(K::KwYield)) {
    AstExpr y = yield_expression();
    SourceSpan close = expect(K::RParen, "缺少 `)`");
    set_own_span(y, open.start, close.end);
    return y;
  }
  AstExpr first = star_expression();
  if (at_comprehension()) {
    auto generators = comprehension_clauses();
    SourceSpan close = expect(K::RParen, "生成器表达式缺少 `)`");
    return make_expr(join(open.start, close.end),
                     expr::GeneratorExp{Box<AstExpr>(std::move(first)), std::move(generators)});
  }
  if (peek_is(K::Comma)) {
    std::vector<AstExpr> elts;
    elts.push_back(std::move(first));
    while (eat(K::Comma)) {
      if (peek_is(K::RParen) || at_end()) break;
      elts.push_back(star_expression());
    }
    SourceSpan close = expect(K::RParen, "元组缺少 `)`");
    return make_expr(join(open.start, close.end), expr::Tuple{std::move(elts), true, ExprContext::Load});
  }
  SourceSpan close = expect(K::RParen, "括号表达式缺少 `)`");
  // There is no node for parentheses, so the inner expression takes over their span. Spans joined
  // to it later, as for `(a).b`, then start at the opening parenthesis.
  set_own_span(first, open.start, close.end);
  return first;
}

AstExpr Parser::list_display() {
  LexToken open = advance();
  if (peek_is(K::RBracket)) {
    LexToken close = advance();
    return make_expr(SourceSpan{open.start, close.end}, expr::List{{}, ExprContext::Load});
  }
  AstExpr first = star_expression();
  if (at_comprehension()) {
    auto generators = comprehension_clauses();
    SourceSpan close = expect(K::RBracket, "列表推导式缺少 `]`");
    return make_expr(join(open.start, close.end),
                     expr::ListComp{Box<AstExpr>(std::move(first)), std::move(generators)});
  }
  std::vector<AstExpr> elts;
  elts.push_back(std::move(first));
  // A trailing comma before the closing bracket adds no element, so `[a,]` and `[a]` give the same
  // elements.
  while (eat(K::Comma)) {
    if (peek_is(K::RBracket) || at_end()) break;
    elts.push_back(star_expression());
  }
  SourceSpan close = expect(K::RBracket, "列表缺少 `]`");
  return make_expr(join(open.start, close.end), expr::List{std::move(elts), ExprContext::Load});
}

AstDictItem Parser::dict_item() {
  if (peek_is(K::DoubleStar)) {
    advance();
    // An empty key box marks an unpacked mapping, so code that walks the items must check the key
    // before using it.
    return AstDictItem{Box<AstExpr>(), Box<AstExpr>(bitwise_or())};
  }
  AstExpr key = test();
  expect(K::Colon, "字典项缺少冒号 `:`");
  AstExpr value = test();
  return AstDictItem{Box<AstExpr>(std::move(key)), Box<AstExpr>(std::move(value))};
}

// The token after the first element decides: a colon makes a dict, anything else a set. `{}` and a
// leading `**` are settled earlier, both as dicts.
AstExpr Parser::brace_display() {
  SourceSpan open = expect(K::LBrace, "缺少 `{`");
  if (peek_is(K::RBrace)) {
    LexToken close = advance();
    return make_expr(SourceSpan{open.start, close.end}, expr::Dict{});
  }
  // Shared by the two ways a dict can start, with `**` or with a key. The caller passes in the
  // first item already parsed.
  auto dict_rest = [&](std::vector<AstDictItem> items) {
    while (eat(K::Comma)) {
      if (peek_is(K::RBrace) || at_end()) break;
      items.push_back(dict_item());
    }
    SourceSpan close = expect(K::RBrace, "字典缺少 `}`");
    return make_expr(join(open.start, close.end), expr::Dict{std::move(items)});
  };
  if (peek_is(K::DoubleStar)) {
    std::vector<AstDictItem> items;
    items.push_back(dict_item());
    return dict_rest(std::move(items));
  }
  AstExpr first = star_expression();
  if (!peek_is(K::Colon)) {
    if (at_comprehension()) {
      auto generators = comprehension_clauses();
      SourceSpan close = expect(K::RBrace, "集合推导式缺少 `}`");
      return make_expr(join(open.start, close.end),
                       expr::SetComp{Box<AstExpr>(std::move(first)), std::move(generators)});
    }
    std::vector<AstExpr> elts;
    elts.push_back(std::move(first));
    while (eat(K::Comma)) {
      if (peek_is(K::RBrace) || at_end()) break;
      elts.push_back(star_expression());
    }
    SourceSpan close = expect(K::RBrace, "集合缺少 `}`");
    return make_expr(join(open.start, close.end), expr::Set{std::move(elts)});
  }
  advance();  // :
  AstExpr value = test();
  if (at_comprehension()) {
    auto generators = comprehension_clauses();
    SourceSpan close = expect(K::RBrace, "字典推导式缺少 `}`");
    return make_expr(join(open.start, close.end),
                     expr::DictComp{Box<AstExpr>(std::move(first)), Box<AstExpr>(std::move(value)),
                                    std::move(generators)});
  }
  std::vector<AstDictItem> items;
  items.push_back(AstDictItem{Box<AstExpr>(std::move(first)), Box<AstExpr>(std::move(value))});
  return dict_rest(std::move(items));
}

// ---- yield, parameters, targets ----

AstExpr Parser::yield_expression() {
  if (!enter()) {
    leave();
    return too_deep_expr();
  }
  SourceSpan kw = expect(K::KwYield, "缺少 `yield` / `产出`");
  AstExpr result;
  if (eat(K::KwFrom)) {
    AstExpr value = test();
    SourceSpan span = join(kw.start, value.span.end);
    result = make_expr(span, expr::YieldFrom{Box<AstExpr>(std::move(value))});
  } else {
    K k = kind();
    // None of these tokens can start a value, so the yield stands alone and takes just the
    // keyword's span.
    if (k == K::Newline || k == K::Dedent || k == K::EndOfInput || k == K::RParen ||
        k == K::RBracket || k == K::RBrace || k == K::Comma || k == K::Semicolon) {
      result = make_expr(kw, expr::Yield{});
    } else {
      // Takes a whole list, so `yield a, b` yields one tuple; `yield from` above reads a single
      // test().
      AstExpr value = star_expressions();
      SourceSpan span = join(kw.start, value.span.end);
      result = make_expr(span, expr::Yield{Box<AstExpr>(std::move(value))});
    }
  }
  leave();
  return result;
}

// Serves both forms: a definition has parentheses and annotations, a lambda has neither and ends
// at its colon, which is left unread. For `a, /, b, *, c` the result is posonlyargs a, args b and
// kwonlyargs c.
AstArguments Parser::parameters(bool definition) {
  AstArguments a;
  uint32_t start = current().start;
  if (definition) expect(K::LParen, "缺少左括号 `(`");
  K closing = definition ? K::RParen : K::Colon;
  bool keyword_only = false;
  auto annotation = [&]() -> Box<AstExpr> {
    // In a lambda the colon ends the parameter list, so it must not be taken as the start of an
    // annotation.
    if (definition && eat(K::Colon)) return Box<AstExpr>(test());
    return Box<AstExpr>();
  };
  auto arg_span = [&](const AstIdent& name) { return join(name.span.start, prev_end()); };
  while (!peek_is(closing) && !at_end() && !peek_is(K::Colon)) {
    if (eat(K::Slash)) {
      // The slash works backwards: the parameters collected in args so far become positional-only,
      // and args starts again empty.
      for (AstArg& arg : a.args) a.posonlyargs.push_back(std::move(arg));
      a.args.clear();
    } else if (eat(K::DoubleStar)) {
      AstArg arg;
      arg.name = identifier();
      arg.annotation = annotation();
      arg.span = arg_span(arg.name);
      a.kwarg = Box<AstArg>(std::move(arg));
      // Nothing may follow the `**` parameter except one trailing comma. In a definition the
      // expect() after the loop reports anything else.
      eat(K::Comma);
      break;
    } else if (eat(K::Star)) {
      if (is_name_like()) {
        AstArg arg;
        arg.name = identifier();
        arg.annotation = annotation();
        arg.span = arg_span(arg.name);
        a.vararg = Box<AstArg>(std::move(arg));
      }
      // Set for a bare `*` too, which stores no vararg but still makes the parameters after it
      // keyword-only.
      keyword_only = true;
    } else {
      AstArg arg;
      arg.name = identifier();
      arg.annotation = annotation();
      if (eat(K::Equal)) arg.default_value = Box<AstExpr>(test());
      // arg_span() ends at the last consumed token, so it must run after the annotation and
      // default have been parsed.
      arg.span = arg_span(arg.name);
      (keyword_only ? a.kwonlyargs : a.args).push_back(std::move(arg));
    }
    // This also stops a pass in which identifier() failed and consumed nothing, so the loop cannot
    // spin on a bad token.
    if (!eat(K::Comma)) break;
  }
  uint32_t end = prev_end();
  if (definition) end = expect(K::RParen, "缺少右括号 `)`").end;
  a.span = join(start, end);
  return a;
}

AstExpr Parser::star_target() {
  if (peek_is(K::Star)) {
    LexToken star = advance();
    AstExpr value = primary();
    SourceSpan span = join(star.start, value.span.end);
    return make_expr(span, expr::Starred{Box<AstExpr>(std::move(value)), ExprContext::Store});
  }
  return primary();
}

AstExpr Parser::target_list() {
  AstExpr first = star_target();
  if (!peek_is(K::Comma)) return first;
  SourceSpan span = first.span;
  std::vector<AstExpr> elts;
  elts.push_back(std::move(first));
  while (eat(K::Comma)) {
    K k = kind();
    // Allows a trailing comma, as in `for x, in y`, which gives a target tuple of one.
    if (k == K::KwIn || k == K::Newline || k == K::EndOfInput || k == K::Colon) break;
    elts.push_back(star_target());
    span = join(span, elts.back().span);
  }
  // Only the tuple itself is marked Store here; primary() builds names with Load, so
  // comprehension_clauses() passes the finished target to set_ctx().
  return make_expr(span, expr::Tuple{std::move(elts), false, ExprContext::Store});
}

// ---- entry ----

vesk_pal::Result<AstExpr, std::vector<ParseError>> parse_expression(std::string_view source) {
  LexResult lexed = lex(source);
  // The constructor copies the tokens it keeps but holds only a view of the source, so source must
  // stay alive while p is used.
  Parser p(source, lexed.tokens, std::move(lexed.errors), lexed.errors_dropped_from);
  p.skip_newlines();
  AstExpr e = p.star_expressions();
  p.skip_newlines();
  // star_expressions() stops at the first token it cannot use, so leftovers such as the b in `a b`
  // are noticed only by this check.
  if (!p.at_end()) p.report(SourceSpan{p.current().start, p.current().end}, "表达式末尾存在多余内容");
  std::vector<ParseError> errors = p.take_errors();
  // A single error, from the lexer or the parser, discards the tree and returns the whole list
  // instead.
  if (!errors.empty()) return vesk_pal::fail(std::move(errors));
  return e;
}

}  // namespace vorara_parser
