// The statement half of the parser: simple and compound statements, blocks, decorators, the
// match statement with its patterns, recovery, and the module entry.
#include <algorithm>

#include "keywords.h"
#include "parser_state.h"
#include "vesk-pal/text.h"

namespace vorara_parser {

using K = TokenKind;

namespace {

// None of these three is consumed here. They only mark where a run of simple statements stops, so
// a Dedent or end of input stays for the enclosing block or module loop to handle.
bool ends_simple(K k) { return k == K::Newline || k == K::Dedent || k == K::EndOfInput; }

// An empty body falls back to the keyword, so a compound statement always has an end. For an `if`
// at 0..2 whose block is missing, the end is 2 and the condition is not covered.
uint32_t block_end(const std::vector<AstStmt>& body, SourceSpan keyword) {
  return body.empty() ? keyword.end : body.back().span.end;
}

// The narrow target set for annotations and compound assignment, where lists and tuples are
// refused. Plain `=` goes through assignable(), which also looks inside lists, tuples and starred
// elements.
bool is_plain_target(const AstExpr& e) {
  ExprTag t = e.tag();
  return t == ExprTag::Name || t == ExprTag::Attribute || t == ExprTag::Subscript;
}

// Reports every part of an assignment target that cannot be assigned to.
bool assignable(const AstExpr& e) {
  // The recursion ends here. `a, *b.c` passes because the tuple is walked, `a` is a Name, and the
  // Starred unwraps to an Attribute; `a, f()` fails on its second element.
  if (is_plain_target(e)) return true;
  if (const auto* s = e.as<expr::Starred>()) return assignable(*s->value);
  const std::vector<AstExpr>* elts = nullptr;
  if (const auto* l = e.as<expr::List>()) elts = &l->elts;
  if (const auto* t = e.as<expr::Tuple>()) elts = &t->elts;
  if (elts == nullptr) return false;
  // all_of is true for no elements, so `[]` and `()` count as assignable targets.
  return std::all_of(elts->begin(), elts->end(), [](const AstExpr& x) { return assignable(x); });
}

// Maps a compound assignment token to its binary operator. `op` is written only when the result is
// true; on false it keeps whatever the caller had, so it must not be read then.
bool augmented_operator(K k, BinOpKind& op) {
  switch (k) {
    case K::PlusEqual: op = BinOpKind::Add; return true;
    case K::MinusEqual: op = BinOpKind::Sub; return true;
    case K::StarEqual: op = BinOpKind::Mult; return true;
    case K::DoubleStarEqual: op = BinOpKind::Pow; return true;
    case K::SlashEqual: op = BinOpKind::Div; return true;
    case K::DoubleSlashEqual: op = BinOpKind::FloorDiv; return true;
    case K::PercentEqual: op = BinOpKind::Mod; return true;
    case K::AtEqual: op = BinOpKind::MatMult; return true;
    case K::AmpersandEqual: op = BinOpKind::BitAnd; return true;
    case K::VerticalBarEqual: op = BinOpKind::BitOr; return true;
    case K::CaretEqual: op = BinOpKind::BitXor; return true;
    case K::LeftShiftEqual: op = BinOpKind::LShift; return true;
    case K::RightShiftEqual: op = BinOpKind::RShift; return true;
    default: return false;
  }
}

// A MatchAs with neither a sub-pattern nor a name. Besides `_` it also stands in wherever a
// pattern is unreadable or nested too deeply, so callers get a node in every case.
AstPattern wildcard(SourceSpan span) { return AstPattern{pattern::MatchAs{}, span}; }

}  // namespace

// ---- statements ----

void Parser::parse_statement(std::vector<AstStmt>& out) {
  // Once no further error would be kept, the rest of the text is skipped: a file of junk makes a
  // statement of nearly every token, and none of them would be reported.
  if (reported_ >= kMaxKeptErrors || current().start >= lexer_dropped_from_) {
    // The last token is end of input, so the loops in parse_block, match_statement and
    // parse_module that test at_end() all finish. Nothing is added to `out`.
    pos_ = toks_.size() - 1;
    return;
  }
  switch (kind()) {
    case K::KwDef:
      out.push_back(function_def({}, false, current().start));
      return;
    case K::KwClass:
      out.push_back(class_def({}, current().start));
      return;
    case K::KwAsync: {
      // One token of lookahead decides which `async` form this is. Followed by anything but `def`,
      // `for` or `with`, the token is not consumed and goes on to the simple statements below.
      uint8_t next = peek_kind(1);
      if (next == static_cast<uint8_t>(K::KwDef)) {
        advance();
        out.push_back(function_def({}, true, current().start));
        return;
      }
      if (next == static_cast<uint8_t>(K::KwFor)) {
        advance();
        out.push_back(for_statement(true));
        return;
      }
      if (next == static_cast<uint8_t>(K::KwWith)) {
        advance();
        out.push_back(with_statement(true));
        return;
      }
      break;
    }
    case K::KwIf: out.push_back(if_statement()); return;
    case K::KwWhile: out.push_back(while_statement()); return;
    case K::KwFor: out.push_back(for_statement(false)); return;
    case K::KwTry: out.push_back(try_statement()); return;
    case K::KwWith: out.push_back(with_statement(false)); return;
    case K::KwMatchZh: out.push_back(match_statement()); return;
    case K::Identifier:
      // `match` is an ordinary identifier unless the rest of the line has the shape of a match
      // head, so `match = 1` remains an assignment. The KwMatchZh token above gets no such test
      // and always starts a match statement.
      if (token_text(current()) == "match" && is_match_statement()) {
        out.push_back(match_statement());
        return;
      }
      break;
    case K::At:
      decorated(out);
      return;
    default:
      break;
  }
  parse_simple_statements(out);
}

// Reads `a; b; c` up to the end of the line and appends each statement to `out`. It may append
// nothing and leave the cursor where it was, for example at a Dedent; the calling loops compare
// positions to notice that.
void Parser::parse_simple_statements(std::vector<AstStmt>& out) {
  for (;;) {
    if (ends_simple(kind())) break;
    out.push_back(simple_statement());
    if (!eat(K::Semicolon)) break;
    // Allows a trailing semicolon: in `a; b;` the second one is followed by the Newline, and no
    // third statement is attempted.
    if (ends_simple(kind())) break;
  }
  // Only a Newline is taken. A Dedent must survive, because parse_block uses it to close its own
  // level.
  eat(K::Newline);
}

AstStmt Parser::simple_statement() {
  const LexToken kw = current();
  SourceSpan kw_span{kw.start, kw.end};
  // Tells an omitted operand from a present one, so `return; x` gives a Return without a value
  // instead of trying to read an expression at the semicolon.
  auto value_absent = [&] { return ends_simple(kind()) || peek_is(K::Semicolon); };
  switch (kw.kind) {
    case K::KwPass: advance(); return make_stmt(kw_span, stmt::Pass{});
    case K::KwBreak: advance(); return make_stmt(kw_span, stmt::Break{});
    case K::KwContinue: advance(); return make_stmt(kw_span, stmt::Continue{});
    case K::KwAssert: {
      advance();
      stmt::Assert s;
      s.test = Box<AstExpr>(test());
      if (eat(K::Comma)) s.msg = Box<AstExpr>(test());
      return make_stmt(join(kw.start, prev_end()), std::move(s));
    }
    case K::KwDel: {
      advance();
      stmt::Delete s;
      for (;;) {
        AstExpr target = star_target();
        // star_target() is shared with other statements, so the context is set afterwards: Del
        // here, Store in with_statement.
        set_ctx(target, ExprContext::Del);
        s.targets.push_back(std::move(target));
        if (!eat(K::Comma)) break;
        // Accepts a trailing comma: `del a, b,` yields two targets.
        if (value_absent()) break;
      }
      return make_stmt(join(kw.start, prev_end()), std::move(s));
    }
    case K::KwReturn: {
      advance();
      stmt::Return s;
      if (!value_absent()) s.value = Box<AstExpr>(star_expressions());
      return make_stmt(join(kw.start, prev_end()), std::move(s));
    }
    case K::KwRaise: {
      advance();
      stmt::Raise s;
      if (!value_absent()) {
        s.exc = Box<AstExpr>(test());
        // A cause is looked for only after an exception, so a bare `raise` leaves both fields
        // empty.
        if (eat(K::KwFrom)) s.cause = Box<AstExpr>(test());
      }
      return make_stmt(join(kw.start, prev_end()), std::move(s));
    }
    case K::KwGlobal:
    case K::KwNonlocal: {
      advance();
      std::vector<AstIdent> names;
      do {
        names.push_back(identifier());
      } while (eat(K::Comma));
      SourceSpan span = join(kw.start, prev_end());
      // Both keywords share the name loop and differ only in the node built. The span is taken
      // first because `names` is moved into that node.
      if (kw.kind == K::KwGlobal) return make_stmt(span, stmt::Global{std::move(names)});
      return make_stmt(span, stmt::Nonlocal{std::move(names)});
    }
    case K::KwImport: return import_statement();
    case K::KwFrom: return from_statement();
    default: return expression_line();
  }
}

// The kind of statement is known only after the first expression has been read: the next token
// then selects annotation, compound assignment, plain assignment or a bare expression. A target
// that cannot be assigned to is reported, but the node is still built so parsing can go on.
AstStmt Parser::expression_line() {
  AstExpr first = star_expressions();
  if (peek_is(K::Colon)) {
    advance();
    if (!is_plain_target(first)) report(first.span, "类型标注目标必须是变量、属性或下标");
    set_ctx(first, ExprContext::Store);
    stmt::AnnAssign s;
    // True for `x: int`, false for `a.b: int` and `a[0]: int`. It must be read before `first` is
    // moved into the box, as must the start offset below.
    s.simple = first.tag() == ExprTag::Name;
    uint32_t start = first.span.start;
    s.target = Box<AstExpr>(std::move(first));
    s.annotation = Box<AstExpr>(test());
    if (eat(K::Equal)) s.value = Box<AstExpr>(assignment_value());
    return make_stmt(join(start, prev_end()), std::move(s));
  }
  BinOpKind op;
  // `op` has no initial value; it is read only inside this branch, where augmented_operator() has
  // set it.
  if (augmented_operator(kind(), op)) {
    advance();
    if (!is_plain_target(first)) report(first.span, "复合赋值目标必须是变量、属性或下标");
    set_ctx(first, ExprContext::Store);
    AstExpr value = assignment_value();
    // The span is computed in its own step, since the next statement moves both expressions away.
    SourceSpan span = join(first.span.start, value.span.end);
    return make_stmt(span, stmt::AugAssign{Box<AstExpr>(std::move(first)), op, Box<AstExpr>(std::move(value))});
  }
  if (peek_is(K::Equal)) {
    // Collects the whole chain first, because only its end shows which part is the value. `a = b =
    // 1` gives the parts a, b, 1; the last is popped as the value, and a and b remain as targets.
    std::vector<AstExpr> parts;
    parts.push_back(std::move(first));
    while (eat(K::Equal)) parts.push_back(assignment_value());
    AstExpr value = std::move(parts.back());
    parts.pop_back();
    for (AstExpr& target : parts) {
      // At most one error per target, covering the whole of it, even if several of its elements
      // cannot be assigned to.
      if (!assignable(target)) report(target.span, "无法给该表达式赋值");
      set_ctx(target, ExprContext::Store);
    }
    SourceSpan span = join(parts.front().span.start, value.span.end);
    return make_stmt(span, stmt::Assign{std::move(parts), Box<AstExpr>(std::move(value))});
  }
  SourceSpan span = first.span;
  return make_stmt(span, stmt::Expr{Box<AstExpr>(std::move(first))});
}

// Folds `a.b.c` into a single identifier whose text is joined with dots and whose span runs from
// the first part to the last. Blanks around the dots are therefore inside the span but not in the
// name.
AstIdent Parser::dotted_name() {
  AstIdent name = identifier();
  while (peek_is(K::Dot)) {
    advance();
    AstIdent part = identifier();
    name.name += '.';
    name.name += part.name;
    name.span = join(name.span, part.span);
  }
  return name;
}

AstAlias Parser::dotted_alias() {
  AstAlias alias;
  alias.name = dotted_name();
  if (eat(K::KwAs)) alias.asname = identifier();
  // Without an `as` name the alias ends where the dotted name ends.
  alias.span = join(alias.name.span.start, alias.asname ? alias.asname->span.end : alias.name.span.end);
  return alias;
}

AstStmt Parser::import_statement() {
  LexToken kw = advance();
  stmt::Import s;
  do {
    s.names.push_back(dotted_alias());
  } while (eat(K::Comma));
  return make_stmt(join(kw.start, prev_end()), std::move(s));
}

AstStmt Parser::from_statement() {
  LexToken kw = advance();
  stmt::ImportFrom s;
  // Leading dots may arrive as single Dot tokens or as an Ellipsis worth three, in any mix. An
  // Ellipsis followed by a Dot gives level 3 + 1 = 4.
  for (;;) {
    if (eat(K::Dot)) {
      s.level += 1;
    } else if (eat(K::Ellipsis)) {
      s.level += 3;
    } else {
      break;
    }
  }
  // The lexer reads a Chinese keyword right after `.` as a name, so in `从 . 导入 x` the
  // import keyword arrives as a name; no module can be named like a keyword, so it is the
  // keyword here.
  auto at_import = [&] {
    return peek_is(K::KwImport) ||
           (s.level > 0 && peek_is(K::Identifier) &&
            chinese_keyword(token_text(current())) == static_cast<uint8_t>(K::KwImport));
  };
  // The module name is optional: in `from . import x` the import keyword follows the dots directly
  // and `module` stays unset. The test has to come before dotted_name(), which would otherwise
  // take a keyword that arrived as a name for the module.
  if (!at_import()) s.module = dotted_name();
  // Asked again because the cursor may have moved past a module name. Advancing by hand also
  // covers the keyword that arrived as an Identifier, which expect(KwImport) would not match.
  if (at_import()) {
    advance();
  } else {
    expect(K::KwImport, "`from` 导入语句缺少 `import` / `导入`");
  }
  // Unlike dotted_alias(), this takes a single identifier: names imported from a module carry no
  // dots.
  auto plain_alias = [&] {
    AstAlias alias;
    alias.name = identifier();
    if (eat(K::KwAs)) alias.asname = identifier();
    alias.span = join(alias.name.span.start, alias.asname ? alias.asname->span.end : alias.name.span.end);
    return alias;
  };
  if (peek_is(K::Star)) {
    LexToken star = advance();
    SourceSpan span{star.start, star.end};
    s.names.push_back(AstAlias{AstIdent{"*", span}, std::nullopt, span});
  } else if (eat(K::LParen)) {
    // Testing for `)` at the top of each round permits a trailing comma, as in `(a, b,)`. The form
    // without parentheses below reads a name after every comma.
    while (!peek_is(K::RParen) && !at_end()) {
      s.names.push_back(plain_alias());
      if (!eat(K::Comma)) break;
    }
    expect(K::RParen, "导入列表缺少 `)`");
  } else {
    do {
      s.names.push_back(plain_alias());
    } while (eat(K::Comma));
  }
  return make_stmt(join(kw.start, prev_end()), std::move(s));
}

// ---- definitions ----

void Parser::decorated(std::vector<AstStmt>& out) {
  std::vector<AstDecorator> decorators;
  // Taken at the first `@`, so the span of the finished definition includes its decorators.
  uint32_t start = current().start;
  while (peek_is(K::At)) {
    LexToken at = advance();
    AstExpr e = test();
    SourceSpan span = join(at.start, e.span.end);
    decorators.push_back(AstDecorator{std::move(e), span});
    // Each decorator normally ends its line. Blank lines between decorators, or before the
    // definition, are passed over as well.
    eat(K::Newline);
    skip_newlines();
  }
  if (peek_is(K::KwAsync) && peek_kind(1) == static_cast<uint8_t>(K::KwDef)) {
    advance();
    out.push_back(function_def(std::move(decorators), true, start));
  } else if (peek_is(K::KwDef)) {
    out.push_back(function_def(std::move(decorators), false, start));
  } else if (peek_is(K::KwClass)) {
    out.push_back(class_def(std::move(decorators), start));
  } else {
    SourceSpan span{current().start, current().end};
    // The decorators read so far are dropped and a Pass takes the place of the definition. The
    // offending token is not consumed; the caller parses it as the next statement, and the `@`
    // already taken guarantees progress.
    report(span, "装饰器 `@...` 后必须紧跟 `def` 或 `class` 定义");
    out.push_back(make_stmt(span, stmt::Pass{}));
  }
}

// `start` comes from the caller because a decorated definition begins before its keyword. The
// keyword's own span serves only as the fallback end when the body is empty.
AstStmt Parser::function_def(std::vector<AstDecorator> decorators, bool is_async, uint32_t start) {
  stmt::FunctionDef f;
  f.is_async = is_async;
  f.decorators = std::move(decorators);
  SourceSpan kw = expect(K::KwDef, "缺少函数定义关键字 `def` / `定义`");
  f.name = identifier();
  f.args = Box<AstArguments>(parameters(true));
  if (eat(K::Arrow)) f.returns = Box<AstExpr>(test());
  expect(K::Colon, "函数定义末尾缺少冒号 `:`");
  f.body = parse_block();
  uint32_t end = block_end(f.body, kw);
  return make_stmt(join(start, end), std::move(f));
}

AstStmt Parser::class_def(std::vector<AstDecorator> decorators, uint32_t start) {
  stmt::ClassDef c;
  c.decorators = std::move(decorators);
  SourceSpan kw = expect(K::KwClass, "缺少类定义关键字 `class` / `类`");
  c.name = identifier();
  // The parentheses are optional; without them `arguments` stays empty.
  if (peek_is(K::LParen)) c.arguments = Box<AstCallArgs>(call_arguments());
  expect(K::Colon, "类定义末尾缺少冒号 `:`");
  c.body = parse_block();
  uint32_t end = block_end(c.body, kw);
  return make_stmt(join(start, end), std::move(c));
}

// ---- compound statements ----

std::vector<AstStmt> Parser::else_block(const char* colon_message, SourceSpan& keyword) {
  // The keyword span goes back through the reference because the return value is the body; callers
  // need it for block_end() when that body is empty. It must be saved before advance().
  // try_statement uses the same helper for `finally`.
  keyword = SourceSpan{current().start, current().end};
  advance();
  expect(K::Colon, colon_message);
  return parse_block();
}

AstStmt Parser::if_statement() {
  stmt::If s;
  SourceSpan kw = expect(K::KwIf, "缺少 `if` / `如果`");
  s.test = Box<AstExpr>(named_expression());
  expect(K::Colon, "`if` 条件后缺少冒号 `:`");
  s.body = parse_block();
  uint32_t end = block_end(s.body, kw);
  // `elif` branches form a flat list instead of nested If nodes, so a long chain adds no nesting.
  // `end` moves along with each clause and finally closes the whole statement.
  while (peek_is(K::KwElif)) {
    LexToken ekw = advance();
    AstElseClause clause;
    clause.test = Box<AstExpr>(named_expression());
    expect(K::Colon, "`elif` 条件后缺少冒号 `:`");
    clause.body = parse_block();
    end = block_end(clause.body, SourceSpan{ekw.start, ekw.end});
    clause.span = join(ekw.start, end);
    s.clauses.push_back(std::move(clause));
  }
  if (peek_is(K::KwElse)) {
    // The `else` branch goes into the same list as the `elif` ones; the missing `test` is what
    // sets it apart, and it can only be the last entry.
    AstElseClause clause;
    SourceSpan ekw;
    clause.body = else_block("`else` 后缺少冒号 `:`", ekw);
    end = block_end(clause.body, ekw);
    clause.span = join(ekw.start, end);
    s.clauses.push_back(std::move(clause));
  }
  return make_stmt(join(kw.start, end), std::move(s));
}

AstStmt Parser::while_statement() {
  stmt::While s;
  SourceSpan kw = expect(K::KwWhile, "缺少 `while` / `当`");
  s.test = Box<AstExpr>(named_expression());
  expect(K::Colon, "`while` 条件后缺少冒号 `:`");
  s.body = parse_block();
  uint32_t end = block_end(s.body, kw);
  if (peek_is(K::KwElse)) {
    SourceSpan ekw;
    s.orelse = else_block("`else` 后缺少冒号 `:`", ekw);
    end = block_end(s.orelse, ekw);
  }
  return make_stmt(join(kw.start, end), std::move(s));
}

AstStmt Parser::for_statement(bool is_async) {
  stmt::For s;
  s.is_async = is_async;
  SourceSpan kw = expect(K::KwFor, "缺少 `for` / `遍历`");
  AstExpr target = target_list();
  // The context is set while `target` is still a local value, before it moves into its box.
  set_ctx(target, ExprContext::Store);
  s.target = Box<AstExpr>(std::move(target));
  expect(K::KwIn, "`for` 循环缺少 `in` / `在`");
  s.iter = Box<AstExpr>(star_expressions());
  expect(K::Colon, "`for` 循环头末尾缺少冒号 `:`");
  s.body = parse_block();
  uint32_t end = block_end(s.body, kw);
  if (peek_is(K::KwElse)) {
    SourceSpan ekw;
    s.orelse = else_block("`else` 后缺少冒号 `:`", ekw);
    end = block_end(s.orelse, ekw);
  }
  return make_stmt(join(kw.start, end), std::move(s));
}

AstStmt Parser::try_statement() {
  stmt::Try s;
  SourceSpan kw = expect(K::KwTry, "缺少 `try` / `尝试`");
  expect(K::Colon, "`try` 后缺少冒号 `:`");
  s.body = parse_block();
  uint32_t end = block_end(s.body, kw);
  while (peek_is(K::KwExcept)) {
    LexToken ekw = advance();
    AstExceptHandler h;
    // The star is recorded for the statement as a whole: one `except*` sets it, whatever the other
    // handlers look like.
    if (eat(K::Star)) s.is_star = true;
    // A colon straight after the keyword is a bare `except:`, whose handler has neither type nor
    // name. A name is only looked for after a type.
    if (!peek_is(K::Colon)) {
      h.type = Box<AstExpr>(test());
      if (eat(K::KwAs)) h.name = identifier();
    }
    expect(K::Colon, "`except` 后缺少冒号 `:`");
    h.body = parse_block();
    end = block_end(h.body, SourceSpan{ekw.start, ekw.end});
    h.span = join(ekw.start, end);
    s.handlers.push_back(std::move(h));
  }
  if (peek_is(K::KwElse)) {
    SourceSpan ekw;
    s.orelse = else_block("`else` 后缺少冒号 `:`", ekw);
    end = block_end(s.orelse, ekw);
  }
  if (peek_is(K::KwFinally)) {
    SourceSpan fkw;
    s.finalbody = else_block("`finally` 后缺少冒号 `:`", fkw);
    end = block_end(s.finalbody, fkw);
  }
  return make_stmt(join(kw.start, end), std::move(s));
}

AstStmt Parser::with_statement(bool is_async) {
  stmt::With s;
  s.is_async = is_async;
  SourceSpan kw = expect(K::KwWith, "缺少 `with` / `使用`");
  do {
    AstWithItem item{test(), Box<AstExpr>(), SourceSpan{}};
    // The item covers the context expression alone until an `as` target widens it: in `with a as
    // b, c:` the first item spans `a as b` and the second only `c`.
    item.span = item.context_expr.span;
    if (eat(K::KwAs)) {
      AstExpr vars = star_target();
      set_ctx(vars, ExprContext::Store);
      item.span = join(item.span, vars.span);
      item.optional_vars = Box<AstExpr>(std::move(vars));
    }
    s.items.push_back(std::move(item));
  } while (eat(K::Comma));
  expect(K::Colon, "`with` 语句末尾缺少冒号 `:`");
  s.body = parse_block();
  return make_stmt(join(kw.start, block_end(s.body, kw)), std::move(s));
}

// Reads what follows a colon, in one of two forms: simple statements on the same line, or a
// Newline and an indented block. An empty result means that a block was missing, skipped or
// without usable statements; callers handle it through block_end() or a fallback of their own.
std::vector<AstStmt> Parser::parse_block() {
  std::vector<AstStmt> body;
  if (!eat(K::Newline)) {
    parse_simple_statements(body);
    return body;
  }
  skip_newlines();
  if (!peek_is(K::Indent)) {
    report(SourceSpan{current().start, current().end}, "冒号后缺少缩进代码块");
    return body;
  }
  if (!enter()) {
    // Too deep: skip the whole block, nested blocks included.
    leave();
    // The first token consumed is the Indent, which makes the level 1. A nested block raises it to
    // 2 and its Dedent lowers it again, so the loop stops just after the Dedent that matches the
    // first Indent, where the caller can continue.
    int level = 0;
    while (!at_end()) {
      K k = advance().kind;
      if (k == K::Indent) ++level;
      if (k == K::Dedent && --level == 0) break;
    }
    return body;
  }
  advance();  // INDENT
  for (;;) {
    if (peek_is(K::Dedent) || at_end()) break;
    skip_newlines();
    if (peek_is(K::Dedent) || at_end()) break;
    // Guards against an endless loop: a statement that consumed nothing is reported once and its
    // line is skipped. Keep this check when adding statement kinds that may return without
    // advancing.
    size_t before = position();
    parse_statement(body);
    if (position() == before) {
      report(SourceSpan{current().start, current().end}, "代码块内存在语法错误");
      skip_line();
    }
  }
  // At end of input there may be no Dedent to take, so its absence is not reported. leave() pairs
  // with the enter() above.
  eat(K::Dedent);
  leave();
  return body;
}

// ---- match ----

bool Parser::is_match_statement() {
  uint8_t next = peek_kind(1);
  if (next == kNoToken) return false;
  // Tokens that settle the question without a scan, as in `match.x` or `match = 1`. Others, such
  // as the operator in `match *= 2`, go through the scan and come out false because the line ends
  // without a colon.
  switch (static_cast<K>(next)) {
    case K::Newline: case K::EndOfInput: case K::Colon: case K::Semicolon: case K::Dot:
    case K::Equal: case K::PlusEqual: case K::MinusEqual:
      return false;
    default:
      break;
  }
  // A scan from any token where the bracket counter is 0 ends the same way as the scan that
  // passed it, so answers are remembered per token: many statements on one line stay linear.
  if (match_memo_.empty()) match_memo_.assign(toks_.size(), -1);
  if (match_memo_[pos_ + 1] >= 0) return match_memo_[pos_ + 1] == 1;
  std::vector<size_t> level_ground;
  bool result = false;
  int depth = 0;
  for (size_t i = pos_ + 1; i < toks_.size(); ++i) {
    // Only tokens outside brackets may use or fill the table. Inside brackets the same token could
    // be judged differently, because a scan starting there would begin with a depth of 0.
    if (depth == 0) {
      if (match_memo_[i] >= 0) {
        result = match_memo_[i] == 1;
        break;
      }
      level_ground.push_back(i);
    }
    K k = toks_[i].kind;
    if (k == K::Newline || k == K::EndOfInput) break;
    if (k == K::LParen || k == K::LBracket || k == K::LBrace) {
      ++depth;
    } else if (k == K::RParen || k == K::RBracket || k == K::RBrace) {
      // The depth never drops below 0, so a stray closing bracket does not hide a later colon.
      if (depth > 0) --depth;
    } else if (k == K::Colon && depth == 0) {
      // The first colon outside brackets decides, and it must end the line. `match x:` is a
      // statement head; `match[a:b]` is not, since its colon sits at depth 1, and neither is
      // `match (x): int`, where a name follows the colon.
      result = i + 1 < toks_.size() && toks_[i + 1].kind == K::Newline;
      break;
    }
  }
  // For `match a:` the scan passes `a` and the colon at depth 0, so both entries become 1. Entries
  // belong to the token after `match`, which is where the lookup above starts.
  for (size_t i : level_ground) match_memo_[i] = result ? 1 : 0;
  return result;
}

AstStmt Parser::match_statement() {
  LexToken kw = advance();
  stmt::Match s;
  s.subject = Box<AstExpr>(star_expressions());
  expect(K::Colon, "`match` 后缺少冒号 `:`");
  eat(K::Newline);
  skip_newlines();
  // Without cases the statement spans its keyword, like any compound statement whose block is
  // empty. A head with no indented block is reported as it is after any other colon: taking it
  // for a match without cases would run the program with its cases silently gone.
  uint32_t end = kw.end;
  // A case on the same line as the head also ends up here, because the cursor then stands on that
  // case and not on an Indent.
  if (!peek_is(K::Indent)) {
    report(SourceSpan{current().start, current().end}, "冒号后缺少缩进代码块");
    return make_stmt(join(kw.start, end), std::move(s));
  }
  if (!enter()) {
    leave();
    // Skips the block the same way as parse_block() does, with the cursor on the Indent. The node
    // has no cases, but its span reaches over the skipped text.
    int level = 0;
    while (!at_end()) {
      K k = advance().kind;
      if (k == K::Indent) ++level;
      if (k == K::Dedent && --level == 0) break;
    }
    return make_stmt(join(kw.start, prev_end()), std::move(s));
  }
  advance();  // INDENT
  for (;;) {
    skip_newlines();
    if (peek_is(K::Dedent) || at_end()) break;
    // `case` is recognised by its text and only at this place, so it stays usable as a name
    // elsewhere. Any other line in the block is reported and skipped, and later cases are still
    // read.
    if (peek_is(K::KwCaseZh) || (peek_is(K::Identifier) && token_text(current()) == "case")) {
      s.cases.push_back(match_case());
      end = s.cases.back().span.end;
    } else {
      report(SourceSpan{current().start, current().end}, "`match` 块内需要 `case` / `情况` 分支");
      skip_line();
    }
  }
  eat(K::Dedent);
  leave();
  return make_stmt(join(kw.start, end), std::move(s));
}

AstMatchCase Parser::match_case() {
  LexToken kw = advance();
  AstMatchCase c{or_pattern(), Box<AstExpr>(), {}, SourceSpan{}};
  // A comma at the top level makes an unparenthesised sequence: `case a, b:` becomes a
  // MatchSequence of two. With no comma the pattern is kept as it is.
  if (peek_is(K::Comma)) {
    SourceSpan span = c.pattern.span;
    std::vector<AstPattern> patterns;
    patterns.push_back(std::move(c.pattern));
    while (eat(K::Comma)) {
      // After a comma, one of these tokens means that it was a trailing one: `case a,:` gives a
      // sequence of one element. The check keeps or_pattern() from reporting the colon as an
      // unknown pattern.
      K k = kind();
      if (k == K::KwIf || k == K::RParen || k == K::RBracket || k == K::Colon ||
          k == K::Newline || k == K::EndOfInput)
        break;
      patterns.push_back(or_pattern());
      span = join(span, patterns.back().span);
    }
    c.pattern = AstPattern{pattern::MatchSequence{std::move(patterns)}, span};
  }
  if (eat(K::KwIf)) c.guard = Box<AstExpr>(named_expression());
  expect(K::Colon, "`case` 后缺少冒号 `:`");
  c.body = parse_block();
  // With an empty body the case ends at its pattern, not at its keyword as block_end() would have
  // it.
  c.span = join(kw.start, c.body.empty() ? c.pattern.span.end : c.body.back().span.end);
  return c;
}

// `as` is read after all alternatives and so names the whole group: `1 | 2 as n` becomes a MatchAs
// n around a MatchOr of 1 and 2. A single alternative gets no MatchOr around it.
AstPattern Parser::or_pattern() {
  AstPattern first = closed_pattern();
  if (peek_is(K::VerticalBar)) {
    SourceSpan span = first.span;
    std::vector<AstPattern> patterns;
    patterns.push_back(std::move(first));
    while (eat(K::VerticalBar)) {
      patterns.push_back(closed_pattern());
      span = join(span, patterns.back().span);
    }
    first = AstPattern{pattern::MatchOr{std::move(patterns)}, span};
  }
  if (eat(K::KwAs)) {
    AstIdent name = identifier();
    SourceSpan span = join(first.span, name.span);
    first = AstPattern{pattern::MatchAs{Box<AstPattern>(std::move(first)), std::move(name)}, span};
  }
  return first;
}

AstPattern Parser::closed_pattern() {
  const LexToken t = current();
  SourceSpan span{t.start, t.end};
  switch (t.kind) {
    case K::Identifier:
    case K::KwMatchZh:
    case K::KwCaseZh: {
      // `_` is the wildcard only when it stands alone. In `_.x` it begins a dotted value and in
      // `_(...)` a class, so those continue below as ordinary names.
      uint8_t next = peek_kind(1);
      if (t.kind == K::Identifier && token_text(t) == "_" &&
          next != static_cast<uint8_t>(K::Dot) && next != static_cast<uint8_t>(K::LParen)) {
        advance();
        return wildcard(span);
      }
      advance();
      AstExpr name = make_expr(span, expr::Name{std::string(token_text(t)), ExprContext::Load});
      bool dotted = false;
      // What follows the name decides its meaning: `Color.RED` compares with a value, `Point(...)`
      // is a class pattern, and a lone `x` captures into that name. The name is built as an
      // expression first because the first two need one.
      while (eat(K::Dot)) {
        AstIdent attr = identifier();
        SourceSpan s = join(name.span.start, attr.span.end);
        name = make_expr(s, expr::Attribute{Box<AstExpr>(std::move(name)), std::move(attr), ExprContext::Load});
        dotted = true;
      }
      if (peek_is(K::LParen)) return class_pattern(std::move(name));
      if (!dotted) {
        // A capture keeps only the text, so the identifier is moved out of the temporary Name
        // node.
        std::string id = std::move(name.as<expr::Name>()->id);
        return AstPattern{pattern::MatchAs{Box<AstPattern>(), AstIdent{std::move(id), span}}, span};
      }
      SourceSpan s = name.span;
      return AstPattern{pattern::MatchValue{Box<AstExpr>(std::move(name))}, s};
    }
    case K::Integer:
    case K::Float:
    case K::String:
    case K::Bytes:
    case K::Minus: {
      // factor() also handles the leading minus, so `-1` arrives as one expression. Its span is
      // read before the value is moved.
      AstExpr value = factor();
      SourceSpan s = value.span;
      return AstPattern{pattern::MatchValue{Box<AstExpr>(std::move(value))}, s};
    }
    case K::KwNone:
      advance();
      return AstPattern{pattern::MatchSingleton{SingletonKind::None}, span};
    case K::KwTrue:
      advance();
      return AstPattern{pattern::MatchSingleton{SingletonKind::True}, span};
    case K::KwFalse:
      advance();
      return AstPattern{pattern::MatchSingleton{SingletonKind::False}, span};
    case K::LParen:
    case K::LBracket:
      return sequence_pattern();
    case K::LBrace:
      return mapping_pattern();
    case K::Star: {
      advance();
      pattern::MatchStar star;
      // `*_` leaves the name unset, so it takes up elements without binding them.
      if (peek_is(K::Identifier) && token_text(current()) == "_") {
        advance();
      } else if (is_name_like()) {
        star.name = identifier();
      }
      return AstPattern{std::move(star), join(t.start, prev_end())};
    }
    default:
      report(span, "无法识别的 `case` 模式");
      // Stepping over the token gives the pattern loops progress. At end of input advance() does
      // not move, and those loops stop by themselves.
      advance();
      return wildcard(span);
  }
}

AstPattern Parser::sequence_pattern() {
  if (!enter()) {
    // leave() is owed even when enter() refuses. The start is saved before the group is skipped,
    // so the wildcard covers all of the dropped text.
    leave();
    uint32_t start = current().start;
    skip_too_deep();
    return wildcard(join(start, prev_end()));
  }
  LexToken open = advance();
  K closing = open.kind == K::LParen ? K::RParen : K::RBracket;
  std::vector<AstPattern> patterns;
  bool comma = false;
  while (!peek_is(closing) && !at_end()) {
    patterns.push_back(or_pattern());
    if (!eat(K::Comma)) break;
    comma = true;
  }
  SourceSpan close = expect(closing, "模式匹配序列缺少闭合括号");
  leave();
  // Parentheses alone only group: `(x)` returns x with its own span, without the brackets. `(x,)`,
  // `()` and `[x]` all remain sequences, which is why the comma is tracked.
  if (open.kind == K::LParen && patterns.size() == 1 && !comma) return std::move(patterns[0]);
  return AstPattern{pattern::MatchSequence{std::move(patterns)}, join(open.start, close.end)};
}

AstPattern Parser::mapping_pattern() {
  if (!enter()) {
    leave();
    uint32_t start = current().start;
    skip_too_deep();
    return wildcard(join(start, prev_end()));
  }
  LexToken open = advance();
  pattern::MatchMapping m;
  while (!peek_is(K::RBrace) && !at_end()) {
    // `**rest` has to be the last entry: after it only an optional comma is taken and then `}` is
    // expected, so `{**rest, "a": x}` is reported.
    if (eat(K::DoubleStar)) {
      m.rest = identifier();
      eat(K::Comma);
      break;
    }
    // `keys` and `patterns` run in parallel, and each round adds one to both, even when the colon
    // is missing.
    m.keys.push_back(test());
    expect(K::Colon, "映射模式缺少冒号 `:`");
    m.patterns.push_back(or_pattern());
    if (!eat(K::Comma)) break;
  }
  SourceSpan close = expect(K::RBrace, "映射模式缺少 `}`");
  leave();
  return AstPattern{std::move(m), join(open.start, close.end)};
}

AstPattern Parser::class_pattern(AstExpr cls) {
  // Read before `cls` is moved. On the too-deep path the class expression is dropped, and the
  // wildcard covers it together with its arguments.
  uint32_t start = cls.span.start;
  if (!enter()) {
    leave();
    skip_too_deep();
    return wildcard(join(start, prev_end()));
  }
  advance();  // (
  pattern::MatchClass c;
  c.cls = Box<AstExpr>(std::move(cls));
  while (!peek_is(K::RParen) && !at_end()) {
    // Two tokens of lookahead tell `y=2` from a positional pattern that starts with a name.
    // `Point(1, y=2)` puts 1 in `patterns`, y in `kwd_attrs` and 2 in `kwd_patterns`; the last two
    // lists match by index.
    if (peek_is(K::Identifier) && peek_kind(1) == static_cast<uint8_t>(K::Equal)) {
      c.kwd_attrs.push_back(identifier());
      advance();  // =
      c.kwd_patterns.push_back(or_pattern());
    } else {
      c.patterns.push_back(or_pattern());
    }
    if (!eat(K::Comma)) break;
  }
  SourceSpan close = expect(K::RParen, "类模式缺少 `)`");
  leave();
  return AstPattern{std::move(c), join(start, close.end)};
}

// ---- entry ----

ParsedModule parse_module(std::string_view source) {
  LexResult lexed = lex(source);
  ParsedModule module;
  // The parser starts from the lexer's errors, so take_errors() later returns both kinds in one
  // list. The tokens are still needed for the module and are not moved here.
  Parser p(source, lexed.tokens, std::move(lexed.errors), lexed.errors_dropped_from);
  while (!p.at_end()) {
    p.skip_newlines();
    if (p.at_end()) break;
    // No block is open at this level, so a leftover Dedent belongs to nobody. It is dropped
    // without an error; parse_statement() would not consume it.
    if (p.peek_is(K::Dedent)) {
      p.advance();
      continue;
    }
    size_t before = p.position();
    p.parse_statement(module.statements);
    if (p.position() == before) {
      p.report(SourceSpan{p.current().start, p.current().end},
               vesk_pal::cat("无法解析语句，遇到意外符号“", p.current_text(), "”"));
      p.skip_line();
    }
  }
  // Offsets are 32 bits wide, so the end is capped at UINT32_MAX rather than wrapping round for a
  // longer text.
  module.span = SourceSpan{0, static_cast<uint32_t>(std::min<size_t>(source.size(), UINT32_MAX))};
  // The module receives the lexer's full list, including the newline and comment tokens that the
  // parser's cursor leaves out.
  module.tokens = std::move(lexed.tokens);
  module.errors = p.take_errors();
  return module;
}

}  // namespace vorara_parser
