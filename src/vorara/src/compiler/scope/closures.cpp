// The closure analysis: one scope record per def and lambda (what it binds, declares and reads,
// and the functions inside it), the cells and free names resolved over the nesting, and the
// slots a body gives them.
#include <algorithm>
#include <set>

#include "../funcs/ast_walk.h"
#include "../funcs/funcs.h"
#include "scope.h"
#include "vesk-pal/text.h"
#include "vorara/compiler/expr.h"

namespace vorara {

using vesk_pal::cat;

namespace {

// Lambdas and defs fill these records recursively, so a finished record holds its whole subtree.
// Nothing in it says yet which names are captured; resolve_closure_names works that out once the
// tree is complete.
struct FunctionScope {
  std::vector<std::pair<std::string, SourceSpan>> nonlocal_declarations;
  std::vector<FunctionScope> children;
  std::set<std::string> local_names;
  std::set<std::string> declared_globals;
  std::set<std::string> used_names;
  // Start of the def's or lambda's source span. It is the key into ctx.closures, so
  // bind_closure_slots must be given the same offset to find the entry.
  uint32_t position = 0;
};

// Points into the record of the function being walked. Entering a def or lambda starts a new
// Visitor over the inner record, while a class body keeps the current one.
struct Visitor {
  std::vector<FunctionScope>* children;
  std::set<std::string>* used;
};

void visit_stmts(Visitor& v, const std::vector<ast::AstStmt>& stmts);

void add_params(const ast::AstArguments* args, std::set<std::string>& out) {
  if (!args) return;
  for (const auto* list : {&args->posonlyargs, &args->args, &args->kwonlyargs})
    for (const ast::AstArg& a : *list) out.insert(a.name.name);
  for (const ast::AstArg* star : {args->vararg.get(), args->kwarg.get()})
    if (star) out.insert(star->name.name);
}

void visit_expr(Visitor& v, const ast::AstExpr& e);

// The names `:=` binds in a lambda's body are the lambda's own (nested lambdas aside).
void add_walrus_targets(const ast::AstExpr& e, std::set<std::string>& out) {
  if (e.as<ast::expr::Lambda>()) return;
  if (const auto* w = e.as<ast::expr::NamedExpr>(); w && w->target)
    if (const auto* n = w->target->as<ast::expr::Name>()) out.insert(n->id);
  scope::for_each_subexpr(e, [&](const ast::AstExpr& sub) { add_walrus_targets(sub, out); });
}

FunctionScope lambda_scope(const ast::AstExpr& e, const ast::expr::Lambda& l) {
  FunctionScope scope;
  scope.position = e.span.start;
  add_params(l.args.get(), scope.local_names);
  if (l.body) add_walrus_targets(*l.body, scope.local_names);
  Visitor inner{&scope.children, &scope.used_names};
  if (l.body) visit_expr(inner, *l.body);
  return scope;
}

void visit_expr(Visitor& v, const ast::AstExpr& e) {
  if (const auto* n = e.as<ast::expr::Name>()) {
    // Only reads count here; the names a function binds reach local_names by other paths.
    if (n->ctx == ast::ExprContext::Load) v.used->insert(n->id);
    return;
  }
  if (const auto* l = e.as<ast::expr::Lambda>()) {
    // Defaults and annotations run where the lambda stands.
    if (l->args) {
      for (const auto* list : {&l->args->posonlyargs, &l->args->args, &l->args->kwonlyargs})
        for (const ast::AstArg& a : *list)
          if (a.default_value) visit_expr(v, *a.default_value);
    }
    // For `lambda x, y=n: x + y`, n has just been added to the enclosing function's reads, while x
    // and y go into the lambda's own record.
    v.children->push_back(lambda_scope(e, *l));
    return;
  }
  scope::for_each_subexpr(e, [&](const ast::AstExpr& sub) { visit_expr(v, sub); });
}

FunctionScope def_scope(const ast::AstStmt& s, const ast::stmt::FunctionDef& d) {
  FunctionScope scope;
  scope.position = s.span.start;
  const ScopeInfo info = analyze_scope(d.body);
  scope.nonlocal_declarations = info.nonlocal_declarations;
  scope.declared_globals = info.global_names;
  scope.local_names = typed_local_names(info, {});
  // This must follow the assignment to local_names, which would otherwise overwrite the
  // parameters.
  add_params(d.args.get(), scope.local_names);
  Visitor inner{&scope.children, &scope.used_names};
  visit_stmts(inner, d.body);
  return scope;
}

void visit_stmt(Visitor& v, const ast::AstStmt& s) {
  if (const auto* d = s.as<ast::stmt::FunctionDef>()) {
    // Expressions attached to the def statement itself are charged to the enclosing function,
    // before the body gets its own record.
    scope::for_each_stmt_expr(s, [&](const ast::AstExpr& e) { visit_expr(v, e); });
    v.children->push_back(def_scope(s, *d));
    return;
  }
  if (const auto* c = s.as<ast::stmt::ClassDef>()) {
    scope::for_each_stmt_expr(s, [&](const ast::AstExpr& e) { visit_expr(v, e); });
    // Methods become children of the function around the class. Names bound in the class body are
    // not added to any local_names here, so methods do not capture them as cells.
    for (const ast::AstStmt& member : c->body) {
      if (const auto* m = member.as<ast::stmt::FunctionDef>()) {
        scope::for_each_stmt_expr(member, [&](const ast::AstExpr& e) { visit_expr(v, e); });
        FunctionScope method = def_scope(member, *m);
        // super() without arguments finds its class through the class's name.
        if (method.used_names.count("super")) method.used_names.insert(c->name.name);
        v.children->push_back(std::move(method));
      } else {
        visit_stmt(v, member);
      }
    }
    return;
  }
  scope::for_each_stmt_expr(s, [&](const ast::AstExpr& e) { visit_expr(v, e); });
  // Nested blocks open no scope, so they share the same Visitor.
  scope::for_each_nested_block(s, [&](const std::vector<ast::AstStmt>& body) { visit_stmts(v, body); });
}

void visit_stmts(Visitor& v, const std::vector<ast::AstStmt>& stmts) {
  for (const ast::AstStmt& s : stmts) visit_stmt(v, s);
}

// Works from the innermost function outwards and returns the names this scope needs from outside.
// If f binds n, g sits in f, and h in g reads n, then h returns n as free, g passes it on as free,
// and f, which owns it, makes it a cell.
std::set<std::string> resolve_closure_names(CompilerContext& ctx, const FunctionScope& scope,
                                            const std::set<std::string>& outer) {
  // A `global n` here hides an outer function's n from the functions nested inside as well.
  std::set<std::string> visible;
  for (const std::string& n : outer)
    if (!scope.declared_globals.count(n)) visible.insert(n);
  visible.insert(scope.local_names.begin(), scope.local_names.end());

  std::set<std::string> cells;
  std::set<std::string> free;
  // A child's free name that is not local here becomes free here too, even if this function never
  // mentions it, so that each level in between can hand the cell down.
  for (const FunctionScope& child : scope.children)
    for (const std::string& n : resolve_closure_names(ctx, child, visible))
      (scope.local_names.count(n) ? cells : free).insert(n);
  // A name found neither here nor in outer is left out of both sets. Top-level functions start
  // with an empty outer, so module variables are never captured.
  for (const std::string& n : scope.used_names)
    if (!scope.local_names.count(n) && !scope.declared_globals.count(n) && outer.count(n)) free.insert(n);
  // Needed besides the loop above because a nonlocal name may only be assigned, and used_names
  // holds reads alone.
  for (const auto& [name, span] : scope.nonlocal_declarations) {
    if (scope.declared_globals.count(name)) {
      push_error(ctx, "VP_NAME_006", span, cat(name, " 不能同时是 global 和 nonlocal"));
    } else if (outer.count(name)) {
      free.insert(name);
    } else {
      CompileDiagnostic& d = push_error(ctx, "VP_NAME_006", span, cat("nonlocal ", name, "：外层的函数里没有这个变量"));
      set_hint(d, "nonlocal 指外层函数的局部变量；模块级的变量用 global");
    }
  }
  // No entry means no captures, which bind_closure_slots takes as nothing to do. The sets are
  // sorted, so both lists come out in name order.
  if (!cells.empty() || !free.empty())
    ctx.closures[scope.position] = ClosureNames{{cells.begin(), cells.end()}, {free.begin(), free.end()}};
  return free;
}

void add_declared_globals(const FunctionScope& scope, std::set<std::string>& out) {
  out.insert(scope.declared_globals.begin(), scope.declared_globals.end());
  for (const FunctionScope& child : scope.children) add_declared_globals(child, out);
}

}  // namespace

void collect_function_scopes(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts) {
  if (!ctx.object_mode()) return;
  std::vector<FunctionScope> top;
  std::set<std::string> module_used;
  Visitor v{&top, &module_used};
  visit_stmts(v, stmts);
  for (const FunctionScope& f : top) resolve_closure_names(ctx, f, {});

  std::set<std::string> declared;
  for (const FunctionScope& f : top) add_declared_globals(f, declared);
  // Keeps only names that some function declares global and the module itself also binds. The
  // declaration is enough; whether the function really assigns the name is not checked.
  const std::set<std::string> module_bound = analyze_scope(stmts).bound_names;
  for (const std::string& name : declared)
    if (module_bound.count(name)) ctx.module_defs.function_stored_globals.insert(name);
}

// Expects the parameters to be in local_slots already, in the slots below param_count. Appends one
// MakeCell to out for each cell it accepts.
void bind_closure_slots(CompilerContext& ctx, uint32_t position, size_t param_count, SourceSpan span,
                        std::vector<LoweredStmt>& out) {
  auto it = ctx.closures.find(position);
  if (it == ctx.closures.end()) return;
  FunctionBuilder& b = ctx.builder;
  // Free names get a slot but no MakeCell, since the cell belongs to an enclosing function.
  for (const std::string& name : it->second.free_names) {
    b.cell_slots[name] = declare_local(ctx, name, StaticType::Object, true);
    b.free_names.insert(name);
  }
  for (const std::string& name : it->second.cells) {
    uint8_t slot = 0;
    // A captured parameter keeps its own slot. With param_count 2, a name in slot 1 is a parameter
    // and is reused, while one in slot 2 is not and gets a newly declared Object slot.
    if (auto p = b.local_slots.find(name); p != b.local_slots.end() && p->second < param_count) {
      const StaticType type = b.slots[p->second].type;
      if (type != StaticType::Object) {
        CompileDiagnostic& d =
            push_error(ctx, "VP_TYPE_002", span, cat("参数 ", name, " 被里面的函数用到，不能是 ", type_name(type), " 定型值"));
        set_hint(d, "去掉 i32/f32 标注（max 档没写类型就是对象）");
        // The rejected parameter gets no cell slot and no MakeCell, but the loop goes on so that
        // other typed captures are reported too.
        continue;
      }
      slot = p->second;
    } else {
      slot = declare_local(ctx, name, StaticType::Object, true);
    }
    b.cell_slots[name] = slot;
    LoweredStmt s;
    s.node = lowered::MakeCell{slot};
    out.push_back(std::move(s));
  }
}

}  // namespace vorara
