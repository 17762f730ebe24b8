// The syntax-tree walks of the scope analysis.
#include "ast_walk.h"

namespace vorara::scope {

namespace {

// Inherits from the given lambdas and merges their call operators into one overload set, so
// `std::visit` picks the lambda by node type. A lambda naming the exact type wins over a generic
// `const auto&` one, wherever it stands in the list.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// Lets `Overload{...}` deduce its base types from the lambdas, whose types cannot be written out.
template <class... F>
Overload(F...) -> Overload<F...>;

// Optional parts of a node are empty boxes. They are skipped here, so the walks below need no
// checks of their own and the visitor gets only real expressions.
void visit_box(const ast::Box<ast::AstExpr>& e, const ExprVisitor& f) {
  if (e) f(*e);
}

void visit_all(const std::vector<ast::AstExpr>& list, const ExprVisitor& f) {
  for (const ast::AstExpr& e : list) f(e);
}

// For `for x in xs if x > 0` the visitor gets x, xs and x > 0. It is not told that the first is a
// store target.
void visit_generators(const std::vector<ast::AstComprehension>& gens, const ExprVisitor& f) {
  for (const ast::AstComprehension& g : gens) {
    visit_box(g.target, f);
    visit_box(g.iter, f);
    visit_all(g.ifs, f);
  }
}

// Literal text is skipped. A format spec is itself a list of parts and not an expression, so it is
// walked here: f"{x:{w}}" gives x, then w.
void visit_fstring(const std::vector<ast::FStringPart>& parts, const ExprVisitor& f) {
  for (const ast::FStringPart& p : parts) {
    const auto* field = std::get_if<ast::FStringField>(&p.part);
    if (!field) continue;
    visit_box(field->value, f);
    if (field->format_spec) visit_fstring(*field->format_spec, f);
  }
}

// Parameter names are identifiers and not expressions, so they are not reported; a caller that
// needs them must read the arguments itself.
void visit_arguments(const ast::AstArguments& a, const ExprVisitor& f) {
  for (const auto* list : {&a.posonlyargs, &a.args, &a.kwonlyargs})
    for (const ast::AstArg& arg : *list) {
      visit_box(arg.annotation, f);
      visit_box(arg.default_value, f);
    }
  // `*args` and `**kwargs` cannot have defaults, so only their annotations are visited.
  for (const ast::AstArg* star : {a.vararg.get(), a.kwarg.get()})
    if (star) visit_box(star->annotation, f);
}

// The visitor takes expressions only, so nested patterns are unwrapped here down to the values,
// keys and classes in them. `case Point(x=0) | [1, y]` gives Point, 0 and 1; the captured y is not
// reported. There is no catch-all lambda, so a new pattern kind fails to compile until it is
// handled.
void visit_pattern(const ast::AstPattern& p, const ExprVisitor& f) {
  std::visit(Overload{
                 [&](const ast::pattern::MatchValue& v) { visit_box(v.value, f); },
                 [&](const ast::pattern::MatchSingleton&) {},
                 [&](const ast::pattern::MatchSequence& v) {
                   for (const ast::AstPattern& q : v.patterns) visit_pattern(q, f);
                 },
                 [&](const ast::pattern::MatchMapping& v) {
                   visit_all(v.keys, f);
                   for (const ast::AstPattern& q : v.patterns) visit_pattern(q, f);
                 },
                 [&](const ast::pattern::MatchClass& v) {
                   visit_box(v.cls, f);
                   for (const ast::AstPattern& q : v.patterns) visit_pattern(q, f);
                   for (const ast::AstPattern& q : v.kwd_patterns) visit_pattern(q, f);
                 },
                 [&](const ast::pattern::MatchStar&) {},
                 [&](const ast::pattern::MatchAs& v) {
                   // A bare capture or a wildcard has no inner pattern, so there is nothing to
                   // visit.
                   if (v.pattern) visit_pattern(*v.pattern, f);
                 },
                 [&](const ast::pattern::MatchOr& v) {
                   for (const ast::AstPattern& q : v.patterns) visit_pattern(q, f);
                 },
             },
             p.node);
}

}  // namespace

// Goes down one level and does not report `e` itself: `a + b * c` gives a and b * c. A visitor
// that wants the whole tree calls this function again on what it gets. Scopes are not marked, so a
// caller that cares about them must look at lambdas and comprehensions before descending.
void for_each_subexpr(const ast::AstExpr& e, const ExprVisitor& f) {
  namespace x = ast::expr;
  std::visit(Overload{
                 [&](const x::BoolOp& v) { visit_all(v.values, f); },
                 [&](const x::NamedExpr& v) {
                   // The target is reported like the value, so a caller that separates reads from
                   // stores has to check for this node first.
                   visit_box(v.target, f);
                   visit_box(v.value, f);
                 },
                 [&](const x::BinOp& v) {
                   visit_box(v.left, f);
                   visit_box(v.right, f);
                 },
                 [&](const x::UnaryOp& v) { visit_box(v.operand, f); },
                 [&](const x::Lambda& v) {
                   // Defaults are evaluated outside the lambda and the body inside it, yet both
                   // reach the same visitor.
                   if (v.args) visit_arguments(*v.args, f);
                   visit_box(v.body, f);
                 },
                 [&](const x::IfExp& v) {
                   visit_box(v.test, f);
                   visit_box(v.body, f);
                   visit_box(v.orelse, f);
                 },
                 [&](const x::Dict& v) {
                   for (const ast::AstDictItem& i : v.items) {
                     // An unpacked entry, as in `{**m}`, has no key, and only its value is
                     // visited.
                     visit_box(i.key, f);
                     visit_box(i.value, f);
                   }
                 },
                 [&](const x::Set& v) { visit_all(v.elts, f); },
                 [&](const x::ListComp& v) {
                   // The element comes before the clauses that bind its names: `[x * 2 for x in
                   // xs]` gives x * 2, x, xs. A visitor cannot count on having seen the binding
                   // first.
                   visit_box(v.elt, f);
                   visit_generators(v.generators, f);
                 },
                 [&](const x::SetComp& v) {
                   visit_box(v.elt, f);
                   visit_generators(v.generators, f);
                 },
                 [&](const x::DictComp& v) {
                   visit_box(v.key, f);
                   visit_box(v.value, f);
                   visit_generators(v.generators, f);
                 },
                 [&](const x::GeneratorExp& v) {
                   visit_box(v.elt, f);
                   visit_generators(v.generators, f);
                 },
                 [&](const x::Await& v) { visit_box(v.value, f); },
                 [&](const x::Yield& v) { visit_box(v.value, f); },
                 [&](const x::YieldFrom& v) { visit_box(v.value, f); },
                 [&](const x::Compare& v) {
                   visit_box(v.left, f);
                   visit_all(v.comparators, f);
                 },
                 [&](const x::Call& v) {
                   visit_box(v.func, f);
                   visit_all(v.args, f);
                   // Only the value of a keyword is an expression: `g(1, k=2, **m)` gives g, 1, 2
                   // and m.
                   for (const ast::AstKeyword& k : v.keywords) visit_box(k.value, f);
                 },
                 [&](const x::JoinedStr& v) { visit_fstring(v.parts, f); },
                 [&](const x::Attribute& v) { visit_box(v.value, f); },
                 [&](const x::Subscript& v) {
                   visit_box(v.value, f);
                   visit_box(v.slice, f);
                 },
                 [&](const x::Starred& v) { visit_box(v.value, f); },
                 [&](const x::List& v) { visit_all(v.elts, f); },
                 [&](const x::Tuple& v) { visit_all(v.elts, f); },
                 [&](const x::Slice& v) {
                   // Each bound may be absent: `a[1:]` has only a lower one.
                   visit_box(v.lower, f);
                   visit_box(v.upper, f);
                   visit_box(v.step, f);
                 },
                 [&](const auto&) {},  // literals and names
             },
             e.node);
}

// Works on the statement's own head and leaves its blocks to for_each_nested_block; a full walk
// needs both, plus for_each_subexpr for the depth. Kinds without expressions, such as `global` or
// `import`, fall to the catch-all and report nothing, as would a new kind that is not added here.
void for_each_stmt_expr(const ast::AstStmt& s, const ExprVisitor& f) {
  namespace st = ast::stmt;
  std::visit(Overload{
                 [&](const st::FunctionDef& v) {
                   for (const ast::AstDecorator& d : v.decorators) f(d.expr);
                   if (v.args) visit_arguments(*v.args, f);
                   visit_box(v.returns, f);
                 },
                 [&](const st::ClassDef& v) {
                   for (const ast::AstDecorator& d : v.decorators) f(d.expr);
                   if (v.arguments) {
                     visit_all(v.arguments->args, f);
                     // Keywords of the class header count too: `class A(B, metaclass=M)` gives B
                     // and M.
                     for (const ast::AstKeyword& k : v.arguments->keywords) visit_box(k.value, f);
                   }
                 },
                 [&](const st::Return& v) { visit_box(v.value, f); },
                 [&](const st::Delete& v) { visit_all(v.targets, f); },
                 [&](const st::Assign& v) {
                   // Targets come before the value, although Python evaluates the value first. The
                   // order of calls must not be read as the order of execution.
                   visit_all(v.targets, f);
                   visit_box(v.value, f);
                 },
                 [&](const st::AugAssign& v) {
                   // The target is reported once, though `x += 1` both reads and stores it.
                   visit_box(v.target, f);
                   visit_box(v.value, f);
                 },
                 [&](const st::AnnAssign& v) {
                   visit_box(v.target, f);
                   visit_box(v.annotation, f);
                   visit_box(v.value, f);
                 },
                 [&](const st::For& v) {
                   visit_box(v.target, f);
                   visit_box(v.iter, f);
                 },
                 [&](const st::While& v) { visit_box(v.test, f); },
                 [&](const st::If& v) {
                   visit_box(v.test, f);
                   // The tests of all `elif` branches belong to this one statement. A plain `else`
                   // has an empty test and is skipped.
                   for (const ast::AstElseClause& c : v.clauses) visit_box(c.test, f);
                 },
                 [&](const st::With& v) {
                   for (const ast::AstWithItem& i : v.items) {
                     f(i.context_expr);
                     visit_box(i.optional_vars, f);
                   }
                 },
                 [&](const st::Match& v) {
                   visit_box(v.subject, f);
                   for (const ast::AstMatchCase& c : v.cases) {
                     visit_pattern(c.pattern, f);
                     visit_box(c.guard, f);
                   }
                 },
                 [&](const st::Raise& v) {
                   visit_box(v.exc, f);
                   visit_box(v.cause, f);
                 },
                 [&](const st::Try& v) {
                   // A bare `except:` has no type. The name bound by `except E as e` is not an
                   // expression and is not reported.
                   for (const ast::AstExceptHandler& h : v.handlers) visit_box(h.type, f);
                 },
                 [&](const st::Assert& v) {
                   visit_box(v.test, f);
                   visit_box(v.msg, f);
                 },
                 [&](const st::Expr& v) { visit_box(v.value, f); },
                 [&](const auto&) {},
             },
             s.node);
}

// Passes on the direct blocks only, so a visitor recurses by calling this again on each statement
// it gets. A loop or `try` without an `else` may hand over an empty list, which the visitor must
// accept.
void for_each_nested_block(const ast::AstStmt& s, const BlockVisitor& f) {
  namespace st = ast::stmt;
  std::visit(Overload{
                 [&](const st::For& v) {
                   f(v.body);
                   f(v.orelse);
                 },
                 [&](const st::While& v) {
                   f(v.body);
                   f(v.orelse);
                 },
                 [&](const st::If& v) {
                   f(v.body);
                   for (const ast::AstElseClause& c : v.clauses) f(c.body);
                 },
                 [&](const st::With& v) { f(v.body); },
                 [&](const st::Match& v) {
                   for (const ast::AstMatchCase& c : v.cases) f(c.body);
                 },
                 [&](const st::Try& v) {
                   f(v.body);
                   for (const ast::AstExceptHandler& h : v.handlers) f(h.body);
                   f(v.orelse);
                   f(v.finalbody);
                 },
                 [&](const auto&) {},
             },
             s.node);
}

// Adds to `out` without clearing it, so names from several targets can be gathered in one set,
// with duplicates merged. `(a, *b), c.d` adds a and b; c.d matches no branch.
void target_bound_names(const ast::AstExpr& target, std::set<std::string>& out) {
  if (const auto* n = target.as<ast::expr::Name>()) {
    out.insert(n->id);
  } else if (const auto* s = target.as<ast::expr::Starred>()) {
    if (s->value) target_bound_names(*s->value, out);
  } else if (const auto* t = target.as<ast::expr::Tuple>()) {
    for (const ast::AstExpr& e : t->elts) target_bound_names(e, out);
  } else if (const auto* l = target.as<ast::expr::List>()) {
    for (const ast::AstExpr& e : l->elts) target_bound_names(e, out);
  }
}

}  // namespace vorara::scope
