// `del` targets: a name is read, then rebound to the marker `__unbound__()` returns; an
// attribute goes through `delattr`, an item through DELITEM; tuples and lists in order.
#include "scope.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/names.h"
#include "vorara/compiler/store.h"
#include "vorara/isa.h"

namespace vorara {

namespace {
constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

// Yields nullopt when the expression fails to compile, and otherwise the value boxed as an object,
// the form the calls and DELITEM below take as operands.
std::optional<LoweredExpr> boxed(CompilerContext& ctx, const ast::AstExpr& e) {
  auto v = compile_expr(ctx, e);
  if (v) v = box_to_object(ctx, std::move(*v));
  return v;
}
}  // namespace

void compile_del_target(CompilerContext& ctx, const ast::AstExpr& target, std::vector<LoweredStmt>& out) {
  if (const auto* n = target.as<ast::expr::Name>()) {
    // The value read is dropped; only the effect of reading counts. It has to come before the
    // rebinding, since a later read would find the marker instead of the old value.
    if (auto read = compile_name(ctx, n->id, target.span)) out.push_back(LoweredStmt{lowered::ExprStmt{std::move(*read)}});
    auto store = bind_object_name(ctx, n->id, target.span);
    auto marker = load_builtin(ctx, "__unbound__", target.span);
    if (!store || !marker) return;
    std::vector<LoweredExpr> call;
    call.push_back(std::move(*marker));
    // The operand 0 is the argument count: the callee heads the list but is not counted, as with
    // the 2 passed for `delattr` below.
    out.push_back(LoweredStmt{lowered::Assign{
        make_ext(std::move(call), ext(ExtOp::CALL_OBJ), 0, StaticType::Object, target.span), *store}});
    // Reached only once both the slot and the marker resolved, so a failed deletion leaves these
    // sets alone. Deleting a name twice lists it twice in deleted_names.
    ctx.builder.assigned_names.erase(n->id);
    ctx.builder.deleted_names.push_back(n->id);
    return;
  }
  if (const auto* a = target.as<ast::expr::Attribute>()) {
    // Each step runs only if the one before it succeeded, so a callee implies both a name and an
    // object, and the single test below covers the whole chain.
    auto object = a->value ? boxed(ctx, *a->value) : std::nullopt;
    ConstantEntry entry;
    entry.kind = ConstantEntry::Text;
    entry.bytes = a->attr.name;
    const auto name = object ? add_object_constant(ctx, std::move(entry), target.span) : std::nullopt;
    auto callee = name ? load_builtin(ctx, "delattr", target.span) : std::nullopt;
    if (!callee) return;
    std::vector<LoweredExpr> call;
    call.push_back(std::move(*callee));
    call.push_back(std::move(*object));
    call.push_back(make_ext({}, ext(ExtOp::LOAD_CONST_OBJ), *name, StaticType::Object, target.span));
    out.push_back(LoweredStmt{lowered::ExprStmt{make_ext(std::move(call), ext(ExtOp::CALL_OBJ), 2, StaticType::Object, target.span)}});
    return;
  }
  if (const auto* s = target.as<ast::expr::Subscript>()) {
    auto container = s->value ? boxed(ctx, *s->value) : std::nullopt;
    // The container is compiled first and the index only if that worked, so a present index means
    // both can be dereferenced.
    auto index = container && s->slice ? compile_subscript_index(ctx, *s->slice) : std::nullopt;
    if (!index) return;
    std::vector<LoweredExpr> ops;
    ops.push_back(std::move(*container));
    ops.push_back(std::move(*index));
    out.push_back(LoweredStmt{lowered::ExprStmt{make_ext(std::move(ops), ext(ExtOp::DELITEM), 0, StaticType::Object, target.span)}});
    return;
  }
  const std::vector<ast::AstExpr>* items = nullptr;
  if (const auto* t = target.as<ast::expr::Tuple>()) items = &t->elts;
  else if (const auto* l = target.as<ast::expr::List>()) items = &l->elts;
  if (items) {
    // Recursion flattens nesting: `del (a, b), c` appends the statements for a, b, then c. An
    // empty tuple appends nothing, and an item that fails does not stop the ones after it.
    for (const ast::AstExpr& item : *items) compile_del_target(ctx, item, out);
    return;
  }
  push_error(ctx, "VP_UNSUPPORTED_001", target.span, "del 的目标只能是名字、属性、下标");
}

}  // namespace vorara
