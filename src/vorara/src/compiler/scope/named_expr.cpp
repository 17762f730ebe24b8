// Named expressions (`name := value`): the value is boxed, stored into the name of the scope
// the expression stands in (a comprehension's enclosing function or module, never the
// comprehension itself), and read back as the expression's value.
#include <algorithm>

#include "scope.h"
#include "vesk-pal/text.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/names.h"
#include "vorara/compiler/store.h"

namespace vorara {

std::optional<LoweredExpr> compile_named_expr(CompilerContext& ctx, const ast::AstExpr& e) {
  const auto& w = *e.as<ast::expr::NamedExpr>();
  if (!w.target || !w.value) return std::nullopt;
  const auto* n = w.target->as<ast::expr::Name>();
  if (!n) {
    push_error(ctx, "VP_UNSUPPORTED_006", w.target->span, ":= 的目标只能是名字");
    return std::nullopt;
  }
  FunctionBuilder& b = ctx.builder;
  // A comprehension's loop variable lives only inside it; storing into it would be lost.
  const bool loop_variable = std::any_of(b.scoped_bindings.begin(), b.scoped_bindings.end(),
                                         [&](const auto& binding) { return binding.first == n->id; });
  if (loop_variable) {
    push_error(ctx, "VP_SYNTAX_001", w.target->span,
               vesk_pal::cat("推导式的循环变量 ", n->id, " 不能再用 := 赋值"));
    return std::nullopt;
  }
  auto value = compile_expr(ctx, *w.value);
  if (value) value = box_to_object(ctx, std::move(*value));
  if (!value) {
    b.silenced_names.insert(n->id);
    return std::nullopt;
  }
  auto store = resolve_store_target(ctx, *w.target, *value);
  if (!store) return std::nullopt;
  auto converted = convert_expr(ctx, std::move(*value), store->type);
  if (!converted) return std::nullopt;
  // The store may sit in a branch that does not run (`a or (b := f())`): an object variable
  // stays checked on later reads; a typed one must count as assigned to be read at all, and so
  // must a cell, whose reads are checked when they run (a read of an empty cell is a NameError).
  const bool was_assigned = b.assigned_names.count(n->id) != 0;
  mark_assigned(ctx, *store);
  auto read = compile_name(ctx, n->id, w.target->span);
  if (!was_assigned && store->type == StaticType::Object && store->target.kind != StoreTarget::Kind::Cell)
    ctx.builder.assigned_names.erase(n->id);
  if (!read) return std::nullopt;
  LoweredStmt assign;
  assign.node = lowered::Assign{std::move(*converted), store->target};
  lowered::Block block;
  block.stmts.push_back(std::move(assign));
  const StaticType type = read->type;
  block.result = ast::Box<LoweredExpr>(std::move(*read));
  LoweredExpr out;
  out.node = std::move(block);
  out.type = type;
  out.span = e.span;
  return out;
}

}  // namespace vorara
