// The names the compiler gives its own hidden variables ("__vpm3__", "__vpns__", …) are refused
// in the module as written, so that no user variable can meet one of them.
#include <cctype>

#include "../funcs/ast_walk.h"
#include "scope.h"
#include "vesk-pal/text.h"

namespace vorara {

namespace {

// "__vp", one or more letters, a decimal number, "__"; or "__vpns__".
bool is_generated_shape(std::string_view name) {
  // Has letters but no number, so the general shape below would not catch it.
  if (name == "__vpns__") return true;
  // Eight characters is the shortest generated name: four for `__vp`, a letter, a digit and two
  // underscores. The check also keeps the subtraction below from wrapping around.
  if (name.size() < 8 || !name.starts_with("__vp") || !name.ends_with("__")) return false;
  // Drops the four leading and two trailing characters: `__vpm3__` has size 8, so two characters
  // from index 4 leave `m3`.
  const std::string_view mid = name.substr(4, name.size() - 6);
  size_t i = 0;
  while (i < mid.size() && std::isalpha(static_cast<unsigned char>(mid[i]))) ++i;
  // Refuses neither `__vp31__`, which has no letters, nor `__vpab__`, which has no digits.
  if (i == 0 || i == mid.size()) return false;
  for (; i < mid.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(mid[i]))) return false;
  return true;
}

// Walks statements and expressions recursively and reports each match without stopping, so one run
// shows them all.
struct Checker {
  CompilerContext& ctx;

  void name(std::string_view n, SourceSpan span) {
    if (is_generated_shape(n))
      push_error(ctx, "VP_SYNTAX_001", span, vesk_pal::cat("名字 ", n, " 留给编译器生成的代码，请换一个名字"));
  }

  void params(const ast::AstArguments* args) {
    if (!args) return;
    for (const auto* list : {&args->posonlyargs, &args->args, &args->kwonlyargs})
      for (const ast::AstArg& a : *list) name(a.name.name, a.name.span);
    for (const ast::AstArg* star : {args->vararg.get(), args->kwarg.get()})
      if (star) name(star->name.name, star->name.span);
  }

  void expr(const ast::AstExpr& e) {
    if (const auto* n = e.as<ast::expr::Name>()) name(n->id, e.span);
    // Parameters are identifiers of the argument list, not Name expressions, so they need a check
    // of their own.
    if (const auto* l = e.as<ast::expr::Lambda>()) params(l->args.get());
    scope::for_each_subexpr(e, [&](const ast::AstExpr& sub) { expr(sub); });
  }

  void stmts(const std::vector<ast::AstStmt>& body) {
    for (const ast::AstStmt& s : body) stmt(s);
  }

  void stmt(const ast::AstStmt& s) {
    scope::for_each_stmt_expr(s, [&](const ast::AstExpr& e) { expr(e); });
    scope::for_each_nested_block(s, [&](const std::vector<ast::AstStmt>& body) { stmts(body); });
    if (const auto* d = s.as<ast::stmt::FunctionDef>()) {
      name(d->name.name, d->name.span);
      params(d->args.get());
      stmts(d->body);
    } else if (const auto* c = s.as<ast::stmt::ClassDef>()) {
      name(c->name.name, c->name.span);
      stmts(c->body);
    } else if (const auto* g = s.as<ast::stmt::Global>()) {
      for (const ast::AstIdent& n : g->names) name(n.name, n.span);
    } else if (const auto* nl = s.as<ast::stmt::Nonlocal>()) {
      for (const ast::AstIdent& n : nl->names) name(n.name, n.span);
    } else if (const auto* im = s.as<ast::stmt::Import>()) {
      for (const ast::AstAlias& a : im->names)
        if (a.asname) name(a.asname->name, a.asname->span);
    } else if (const auto* from = s.as<ast::stmt::ImportFrom>()) {
      // Only the name bound in the module matters: `from m import __vpm3__ as x` is accepted,
      // while the same import without the alias is refused.
      for (const ast::AstAlias& a : from->names) name(a.asname ? a.asname->name : a.name.name, a.span);
    }
  }
};

}  // namespace

// Must see the tree before generated names enter it, because a `__vpns__` put there by the
// compiler would be reported like a written one.
void check_reserved_names(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts) {
  Checker{ctx}.stmts(stmts);
}

}  // namespace vorara
