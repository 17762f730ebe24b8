// `yield` and `yield from` as expressions of a generator function (object mode).
#include "scope.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/isa.h"

namespace vorara {

namespace {
constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }
}  // namespace

// Lowers both generator forms to one extended opcode of type Object. A failed operand gives
// nullopt, which the caller must check before it uses the expression.
std::optional<LoweredExpr> compile_yield(CompilerContext& ctx, const ast::AstExpr& e) {
  if (ctx.builder.module_level) {
    push_error(ctx, "VP_FLOW_001", e.span, "'yield' outside function");
    return std::nullopt;
  }
  // Turns an absent value into LOAD_NONE, so a bare `yield` hands out None, and boxes a present
  // one, since a typed i32 or f32 cannot stand where an object operand is expected.
  auto value_of = [&](const ast::AstExpr* v) -> std::optional<LoweredExpr> {
    if (!v) return make_ext({}, ext(ExtOp::LOAD_NONE), 0, StaticType::Object, e.span);
    auto x = compile_expr(ctx, *v);
    if (x) x = box_to_object(ctx, std::move(*x));
    return x;
  };
  if (const auto* y = e.as<ast::expr::Yield>()) {
    auto v = value_of(y->value.get());
    if (!v) return std::nullopt;
    return make_ext_unary(std::move(*v), ext(ExtOp::YIELD), StaticType::Object, e.span);
  }
  const auto* from = e.as<ast::expr::YieldFrom>();
  auto v = from ? value_of(from->value.get()) : std::nullopt;
  if (!v) return std::nullopt;
  std::vector<LoweredExpr> ops;
  // Operand order matters: the iterator comes first and None second, the value Python sends to
  // start a subiterator.
  ops.push_back(make_ext_unary(std::move(*v), ext(ExtOp::GET_ITER), StaticType::Object, e.span));
  ops.push_back(make_ext({}, ext(ExtOp::LOAD_NONE), 0, StaticType::Object, e.span));
  return make_ext(std::move(ops), ext(ExtOp::YIELD_FROM), 0, StaticType::Object, e.span);
}

}  // namespace vorara
