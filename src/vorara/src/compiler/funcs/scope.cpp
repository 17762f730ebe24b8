// The scope analysis of a function body: bound, global and nonlocal names, and the yield test.
#include "ast_walk.h"
#include "funcs.h"

namespace vorara {

namespace {

// Applies `f` to every expression of the statements and of their nested blocks (not nested
// def or class bodies), descending into sub-expressions except lambdas.
void walk_expressions(const std::vector<ast::AstStmt>& stmts, const scope::ExprVisitor& f) {
  // The visitor type has to be spelled out because the lambda calls itself through the captured
  // variable, which auto would not allow. The same holds for block below.
  scope::ExprVisitor deep = [&](const ast::AstExpr& e) {
    f(e);
    // The lambda expression itself has already been passed to f. Stopping here keeps a yield or a
    // := inside it from being counted for the enclosing function.
    if (e.as<ast::expr::Lambda>()) return;
    scope::for_each_subexpr(e, deep);
  };
  scope::BlockVisitor block = [&](const std::vector<ast::AstStmt>& list) {
    for (const ast::AstStmt& s : list) {
      scope::for_each_stmt_expr(s, deep);
      scope::for_each_nested_block(s, block);
    }
  };
  block(stmts);
}

// Adds the names a match pattern captures, recursing through its sub-patterns. `case {"k": [a,
// *b], **c}` adds c from the mapping's rest, a from the inner sequence and b from its star.
// Pattern kinds without a branch here add nothing.
void pattern_bound_names(const ast::AstPattern& p, std::set<std::string>& out) {
  namespace pt = ast::pattern;
  if (const auto* v = p.as<pt::MatchSequence>()) {
    for (const ast::AstPattern& q : v->patterns) pattern_bound_names(q, out);
  } else if (const auto* v = p.as<pt::MatchMapping>()) {
    for (const ast::AstPattern& q : v->patterns) pattern_bound_names(q, out);
    if (v->rest) out.insert(v->rest->name);
  } else if (const auto* v = p.as<pt::MatchClass>()) {
    for (const ast::AstPattern& q : v->patterns) pattern_bound_names(q, out);
    for (const ast::AstPattern& q : v->kwd_patterns) pattern_bound_names(q, out);
  } else if (const auto* v = p.as<pt::MatchStar>()) {
    if (v->name) out.insert(v->name->name);
  } else if (const auto* v = p.as<pt::MatchAs>()) {
    // Both parts are optional and independent: `case [a] as b` adds a through the inner pattern,
    // then b.
    if (v->pattern) pattern_bound_names(*v->pattern, out);
    if (v->name) out.insert(v->name->name);
  } else if (const auto* v = p.as<pt::MatchOr>()) {
    for (const ast::AstPattern& q : v->patterns) pattern_bound_names(q, out);
  }
}

// Collects bindings by statement form alone, without regard to order or reachability, so a name
// assigned only in an untaken branch is still bound. A name that is both assigned and declared
// global lands in both sets; typed_local_names separates them later.
void scan_block(const std::vector<ast::AstStmt>& stmts, ScopeInfo& info) {
  namespace st = ast::stmt;
  for (const ast::AstStmt& s : stmts) {
    if (const auto* d = s.as<st::FunctionDef>()) {
      info.bound_names.insert(d->name.name);
    } else if (const auto* c = s.as<st::ClassDef>()) {
      info.bound_names.insert(c->name.name);
    } else if (const auto* a = s.as<st::Assign>()) {
      for (const ast::AstExpr& t : a->targets) scope::target_bound_names(t, info.bound_names);
    } else if (const auto* a = s.as<st::AugAssign>()) {
      if (a->target) scope::target_bound_names(*a->target, info.bound_names);
    } else if (const auto* a = s.as<st::AnnAssign>()) {
      // A bare annotation such as `x: int` binds x too, since the value is not looked at. Python
      // also makes such a name local.
      if (a->target) scope::target_bound_names(*a->target, info.bound_names);
    } else if (const auto* f = s.as<st::For>()) {
      if (f->target) scope::target_bound_names(*f->target, info.bound_names);
    } else if (const auto* w = s.as<st::With>()) {
      for (const ast::AstWithItem& i : w->items)
        if (i.optional_vars) scope::target_bound_names(*i.optional_vars, info.bound_names);
    } else if (const auto* m = s.as<st::Match>()) {
      for (const ast::AstMatchCase& c : m->cases) pattern_bound_names(c.pattern, info.bound_names);
    } else if (const auto* t = s.as<st::Try>()) {
      for (const ast::AstExceptHandler& h : t->handlers)
        if (h.name) info.bound_names.insert(h.name->name);
      if (t->is_star) {
        // The hidden variables of the rewritten statement, named after its position.
        const std::string q = std::to_string(s.span.start);
        // A starred try starting at offset 120 adds __vpeg120__, __vpr120__ and __vpxm120__. The
        // offset keeps the variables of nested or successive statements apart.
        for (const char* prefix : {"__vpeg", "__vpr", "__vpxm"}) info.bound_names.insert(prefix + q + "__");
      }
    } else if (const auto* i = s.as<st::Import>()) {
      for (const ast::AstAlias& a : i->names) {
        const std::string& dotted = a.name.name;
        // `import a.b.c` binds a, while `import a.b.c as x` binds x. Without a dot, find returns
        // npos and substr keeps the whole name.
        info.bound_names.insert(a.asname ? a.asname->name : dotted.substr(0, dotted.find('.')));
      }
    } else if (const auto* i = s.as<st::ImportFrom>()) {
      for (const ast::AstAlias& a : i->names) info.bound_names.insert(a.asname ? a.asname->name : a.name.name);
    } else if (const auto* g = s.as<st::Global>()) {
      for (const ast::AstIdent& n : g->names) info.global_names.insert(n.name);
    } else if (const auto* n = s.as<st::Nonlocal>()) {
      // The span is kept beside each name, and repeated declarations stay as separate entries.
      for (const ast::AstIdent& id : n->names) info.nonlocal_declarations.emplace_back(id.name, id.span);
    }
    // Nested blocks write into the same info, so a declaration inside an if or a loop counts for
    // the whole function.
    scope::for_each_nested_block(s, [&](const std::vector<ast::AstStmt>& body) { scan_block(body, info); });
  }
}

}  // namespace

ScopeInfo analyze_scope(const std::vector<ast::AstStmt>& stmts) {
  ScopeInfo info;
  scan_block(stmts, info);
  // scan_block looks only at statements, so names bound by := need this second pass: `if (n :=
  // f()):` binds n.
  walk_expressions(stmts, [&](const ast::AstExpr& e) {
    if (const auto* w = e.as<ast::expr::NamedExpr>(); w && w->target)
      scope::target_bound_names(*w->target, info.bound_names);
  });
  return info;
}

// The parameters plus the bound names that are declared neither global nor nonlocal. With
// parameter a, bound names a, b, c and `global c`, the result is a and b.
std::set<std::string> typed_local_names(const ScopeInfo& scope, const std::vector<std::string>& params) {
  std::set<std::string> out(params.begin(), params.end());
  std::set<std::string> nonlocal;
  for (const auto& d : scope.nonlocal_declarations) nonlocal.insert(d.first);
  for (const std::string& n : scope.bound_names)
    if (!scope.global_names.count(n) && !nonlocal.count(n)) out.insert(n);
  return out;
}

bool contains_yield(const std::vector<ast::AstStmt>& stmts) {
  bool found = false;
  walk_expressions(stmts, [&](const ast::AstExpr& e) {
    // The walk has no early exit, so found only latches: once true, later expressions cannot clear
    // it.
    found = found || e.as<ast::expr::Yield>() || e.as<ast::expr::YieldFrom>();
  });
  return found;
}

}  // namespace vorara
