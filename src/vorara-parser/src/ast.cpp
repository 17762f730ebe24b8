// Span lookup, span rewriting and assignment context of syntax tree nodes.
#include "vorara-parser/ast.h"

namespace vorara_parser {
namespace {

// Combines a set of lambdas into one visitor by inheriting from each and exposing all their call
// operators as a single overload set. A lambda naming the exact node type beats a generic `auto&`
// one, so the generic lambda passed last in several visits below receives only the variants that
// have no lambda of their own.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Deduces the base list from the constructor arguments, since lambda types have no names that
// could be written out as template arguments.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Rewrites every span of a subtree to one range.
class SpanSetter {
 public:
  // The range is fixed here and every method writes the same one, so each new range needs its own
  // setter.
  explicit SpanSetter(SourceSpan span) : s_(span) {}

  // Stamps the node first, then descends by variant. Sibling order has no effect, because every
  // node receives the same range. The final generic lambda takes the leaves (Str, Bytes, Number,
  // Bool, None, Ellipsis, Name), which hold no further spans. A new variant with children or an
  // AstIdent would also compile into that fallback and keep its old inner spans, so it needs a
  // lambda here.
  void expr(AstExpr& e) {
    e.span = s_;
    std::visit(Overloaded{
                   [&](expr::BoolOp& n) { exprs(n.values); },
                   [&](expr::NamedExpr& n) { box(n.target), box(n.value); },
                   [&](expr::BinOp& n) { box(n.left), box(n.right); },
                   [&](expr::UnaryOp& n) { box(n.operand); },
                   [&](expr::Lambda& n) {
                     // `box` accepts only expression boxes, so the parameter list needs its own
                     // null test.
                     if (n.args) arguments(*n.args);
                     box(n.body);
                   },
                   [&](expr::IfExp& n) { box(n.body), box(n.test), box(n.orelse); },
                   [&](expr::Dict& n) {
                     // Dict items carry no span of their own; only the two expressions are
                     // visited, and the null key of a `**mapping` item is skipped by `box`.
                     for (AstDictItem& item : n.items) box(item.key), box(item.value);
                   },
                   [&](expr::Set& n) { exprs(n.elts); },
                   [&](expr::ListComp& n) { box(n.elt), comprehensions(n.generators); },
                   [&](expr::SetComp& n) { box(n.elt), comprehensions(n.generators); },
                   [&](expr::DictComp& n) {
                     box(n.key), box(n.value), comprehensions(n.generators);
                   },
                   [&](expr::GeneratorExp& n) { box(n.elt), comprehensions(n.generators); },
                   [&](expr::Await& n) { box(n.value); },
                   [&](expr::Yield& n) { box(n.value); },
                   [&](expr::YieldFrom& n) { box(n.value); },
                   [&](expr::Compare& n) { box(n.left), exprs(n.comparators); },
                   [&](expr::Call& n) {
                     box(n.func), exprs(n.args), keywords(n.keywords);
                   },
                   [&](expr::JoinedStr& n) { fstring_parts(n.parts); },
                   [&](expr::Attribute& n) { box(n.value), n.attr.span = s_; },
                   [&](expr::Subscript& n) { box(n.value), box(n.slice); },
                   [&](expr::Starred& n) { box(n.value); },
                   [&](expr::List& n) { exprs(n.elts); },
                   [&](expr::Tuple& n) { exprs(n.elts); },
                   [&](expr::Slice& n) { box(n.lower), box(n.upper), box(n.step); },
                   [&](auto&) {},
               },
               e.node);
  }

  // Works like `expr`, with nested bodies handled through `stmts`. The generic lambda is left with
  // Pass, Break and Continue; any new statement variant holding spans must be listed explicitly.
  void stmt(AstStmt& st) {
    st.span = s_;
    std::visit(Overloaded{
                   [&](stmt::FunctionDef& n) {
                     n.name.span = s_;
                     if (n.args) arguments(*n.args);
                     box(n.returns), decorators(n.decorators), stmts(n.body);
                   },
                   [&](stmt::ClassDef& n) {
                     n.name.span = s_;
                     // Null for a class written without parentheses. Unlike expr::Call, which
                     // holds its arguments directly, this list is a separate struct with a span to
                     // rewrite.
                     if (n.arguments) {
                       n.arguments->span = s_;
                       exprs(n.arguments->args), keywords(n.arguments->keywords);
                     }
                     decorators(n.decorators), stmts(n.body);
                   },
                   [&](stmt::Return& n) { box(n.value); },
                   [&](stmt::Delete& n) { exprs(n.targets); },
                   [&](stmt::Assign& n) { exprs(n.targets), box(n.value); },
                   [&](stmt::AugAssign& n) { box(n.target), box(n.value); },
                   [&](stmt::AnnAssign& n) { box(n.target), box(n.annotation), box(n.value); },
                   [&](stmt::For& n) { box(n.target), box(n.iter), stmts(n.body), stmts(n.orelse); },
                   [&](stmt::While& n) { box(n.test), stmts(n.body), stmts(n.orelse); },
                   [&](stmt::If& n) {
                     box(n.test), stmts(n.body);
                     // The commas make the three actions one statement, hence one loop body; with
                     // semicolons and no braces, only the first would run per clause. An `else`
                     // clause has a null test, which `box` ignores.
                     for (AstElseClause& c : n.clauses) c.span = s_, box(c.test), stmts(c.body);
                   },
                   [&](stmt::With& n) {
                     for (AstWithItem& item : n.items)
                       item.span = s_, expr(item.context_expr), box(item.optional_vars);
                     stmts(n.body);
                   },
                   [&](stmt::Match& n) {
                     box(n.subject);
                     for (AstMatchCase& c : n.cases)
                       c.span = s_, pattern(c.pattern), box(c.guard), stmts(c.body);
                   },
                   [&](stmt::Raise& n) { box(n.exc), box(n.cause); },
                   [&](stmt::Try& n) {
                     stmts(n.body);
                     for (AstExceptHandler& h : n.handlers) {
                       h.span = s_, box(h.type), stmts(h.body);
                       // The caught name is an AstIdent rather than an expression, so `box` cannot
                       // reach it; it is absent when the handler binds nothing.
                       if (h.name) h.name->span = s_;
                     }
                     stmts(n.orelse), stmts(n.finalbody);
                   },
                   [&](stmt::Assert& n) { box(n.test), box(n.msg); },
                   [&](stmt::Import& n) { aliases(n.names); },
                   [&](stmt::ImportFrom& n) {
                     if (n.module) n.module->span = s_;
                     aliases(n.names);
                   },
                   [&](stmt::Global& n) { idents(n.names); },
                   [&](stmt::Nonlocal& n) { idents(n.names); },
                   [&](stmt::Expr& n) { box(n.value); },
                   [&](auto&) {},
               },
               st.node);
  }

  // There is no generic fallback here, so a new pattern variant fails to compile until it gets a
  // lambda. That is why MatchSingleton, which has nothing inside to rewrite, still has an empty
  // one.
  void pattern(AstPattern& p) {
    p.span = s_;
    std::visit(Overloaded{
                   [&](pattern::MatchValue& n) { box(n.value); },
                   [&](pattern::MatchSingleton&) {},
                   [&](pattern::MatchSequence& n) { patterns(n.patterns); },
                   [&](pattern::MatchMapping& n) {
                     // Mapping keys are expressions while the matched values are patterns, so the
                     // two lists go through different walkers.
                     exprs(n.keys), patterns(n.patterns);
                     if (n.rest) n.rest->span = s_;
                   },
                   [&](pattern::MatchClass& n) {
                     box(n.cls), patterns(n.patterns), idents(n.kwd_attrs), patterns(n.kwd_patterns);
                   },
                   [&](pattern::MatchStar& n) {
                     if (n.name) n.name->span = s_;
                   },
                   [&](pattern::MatchAs& n) {
                     // For the wildcard `_` both members are absent, and only the pattern's own
                     // span changes.
                     if (n.pattern) pattern(*n.pattern);
                     if (n.name) n.name->span = s_;
                   },
                   [&](pattern::MatchOr& n) { patterns(n.patterns); },
               },
               p.node);
  }

 private:
  // A null box means an absent optional child. Testing it here lets callers pass optional children
  // such as a bare `return` value or a missing slice bound unchecked.
  void box(Box<AstExpr>& b) {
    if (b) expr(*b);
  }
  void exprs(std::vector<AstExpr>& v) {
    for (AstExpr& e : v) expr(e);
  }
  void stmts(std::vector<AstStmt>& v) {
    for (AstStmt& s : v) stmt(s);
  }
  void patterns(std::vector<AstPattern>& v) {
    for (AstPattern& p : v) pattern(p);
  }
  void idents(std::vector<AstIdent>& v) {
    for (AstIdent& i : v) i.span = s_;
  }
  void keywords(std::vector<AstKeyword>& v) {
    for (AstKeyword& k : v) {
      k.span = s_;
      if (k.arg) k.arg->span = s_;
      box(k.value);
    }
  }
  void comprehensions(std::vector<AstComprehension>& v) {
    for (AstComprehension& c : v) c.span = s_, box(c.target), box(c.iter), exprs(c.ifs);
  }
  // A format spec is itself a list of parts, so this recurses. For `{x:{w}}` the outer call stamps
  // the field and `x`, then a second call on the spec stamps the inner field and `w`.
  void fstring_parts(std::vector<FStringPart>& parts) {
    for (FStringPart& part : parts) {
      if (auto* lit = std::get_if<FStringLiteral>(&part.part)) {
        lit->span = s_;
      } else {
        auto& field = std::get<FStringField>(part.part);
        field.span = s_;
        box(field.value);
        if (field.format_spec) fstring_parts(*field.format_spec);
      }
    }
  }
  void arg(AstArg& a) {
    a.span = s_, a.name.span = s_, box(a.annotation), box(a.default_value);
  }
  // Both positional lists are walked, so the result is the same whether or not the positional-only
  // entries have been moved into `args`. `merged_posonly` is a count and stays as it is.
  void arguments(AstArguments& a) {
    a.span = s_;
    for (AstArg& x : a.posonlyargs) arg(x);
    for (AstArg& x : a.args) arg(x);
    for (AstArg& x : a.kwonlyargs) arg(x);
    if (a.vararg) arg(*a.vararg);
    if (a.kwarg) arg(*a.kwarg);
  }
  void decorators(std::vector<AstDecorator>& v) {
    for (AstDecorator& d : v) d.span = s_, expr(d.expr);
  }
  void aliases(std::vector<AstAlias>& v) {
    for (AstAlias& a : v) {
      a.span = s_, a.name.span = s_;
      if (a.asname) a.asname->span = s_;
    }
  }

  SourceSpan s_;
};

}  // namespace

SourceSpan span_of(const AstExpr& e) { return e.span; }
SourceSpan stmt_span_of(const AstStmt& s) { return s.span; }

// Children keep their positions: for `(a+b)` at offset 0, widening the BinOp from [1, 4) to [0, 5)
// leaves `a` at [1, 2).
void set_own_span(AstExpr& e, uint32_t start, uint32_t end) { e.span = SourceSpan{start, end}; }

void expr_set_span(AstExpr& e, uint32_t start, uint32_t end) {
  SpanSetter(SourceSpan{start, end}).expr(e);
}
void stmt_set_span(AstStmt& s, uint32_t start, uint32_t end) {
  SpanSetter(SourceSpan{start, end}).stmt(s);
}
void pattern_set_span(AstPattern& p, uint32_t start, uint32_t end) {
  SpanSetter(SourceSpan{start, end}).pattern(p);
}

// Recursion stops at Attribute and Subscript because their inner value is still read. With Store
// on `a.b[0]`, the Subscript becomes Store while `a.b` and `a` stay Load. With Store on `(x, *y)`,
// the Tuple, `x`, the Starred and `y` all change.
void set_ctx(AstExpr& e, ExprContext ctx) {
  std::visit(Overloaded{
                 [&](expr::Attribute& n) { n.ctx = ctx; },
                 [&](expr::Subscript& n) { n.ctx = ctx; },
                 [&](expr::Name& n) { n.ctx = ctx; },
                 [&](expr::Starred& n) {
                   n.ctx = ctx;
                   if (n.value) set_ctx(*n.value, ctx);
                 },
                 [&](expr::List& n) {
                   n.ctx = ctx;
                   for (AstExpr& x : n.elts) set_ctx(x, ctx);
                 },
                 [&](expr::Tuple& n) {
                   n.ctx = ctx;
                   for (AstExpr& x : n.elts) set_ctx(x, ctx);
                 },
                 [](auto&) {},
             },
             e.node);
}

}  // namespace vorara_parser
