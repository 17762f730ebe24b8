// Displays too large for the operand stack: the items are built in runs of a few dozen, the
// first run making the container and each further one added by `extend` or `update`; a tuple
// is made from the finished list. The items are still evaluated once each, in order.
#include <algorithm>
#include <iterator>

#include "scope.h"
#include "vesk-pal/text.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/names.h"
#include "vorara/isa.h"

namespace vorara {

namespace {

constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }
constexpr size_t kRunItems = 32;  // each run's items are on the stack at once

LoweredExpr local(uint8_t slot, SourceSpan span) {
  LoweredExpr e;
  e.node = lowered::LoadLocal{slot};
  e.type = StaticType::Object;
  e.span = span;
  return e;
}

}  // namespace

std::optional<LoweredExpr> build_display(CompilerContext& ctx, std::vector<LoweredExpr> operands, ExtOp build,
                                         SourceSpan span) {
  const size_t per_item = build == ExtOp::BUILD_DICT ? 2 : 1;
  const size_t run = kRunItems * per_item;
  if (operands.size() <= run) {
    // The count is taken before the operands move: arguments are evaluated in no fixed order.
    const auto n = static_cast<uint32_t>(operands.size() / per_item);
    return make_ext(std::move(operands), ext(build), n, StaticType::Object, span);
  }
  const ExtOp piece = build == ExtOp::BUILD_TUPLE ? ExtOp::BUILD_LIST : build;
  const auto method = intern_name(ctx, piece == ExtOp::BUILD_LIST ? "extend" : "update", span);
  if (!method) return std::nullopt;
  auto take = [&](size_t from) {
    const size_t to = std::min(operands.size(), from + run);
    std::vector<LoweredExpr> part(std::make_move_iterator(operands.begin() + static_cast<ptrdiff_t>(from)),
                                  std::make_move_iterator(operands.begin() + static_cast<ptrdiff_t>(to)));
    const auto n = static_cast<uint32_t>(part.size() / per_item);
    return make_ext(std::move(part), ext(piece), n, StaticType::Object, span);
  };
  const uint8_t slot = declare_local(ctx, vesk_pal::cat("$", ctx.builder.temporary_counter++), StaticType::Object, true);
  lowered::Block block;
  block.stmts.push_back(LoweredStmt{lowered::Assign{take(0), StoreTarget::local(slot)}});
  for (size_t from = run; from < operands.size(); from += run) {
    std::vector<LoweredExpr> call;
    call.push_back(local(slot, span));
    call.push_back(take(from));
    block.stmts.push_back(LoweredStmt{lowered::ExprStmt{
        make_ext(std::move(call), ext(ExtOp::CALL_METHOD), *method | 1u << 16, StaticType::Object, span)}});
  }
  block.result = ast::Box<LoweredExpr>(local(slot, span));
  LoweredExpr whole;
  whole.node = std::move(block);
  whole.type = StaticType::Object;
  whole.span = span;
  if (build != ExtOp::BUILD_TUPLE) return whole;
  auto tuple = load_builtin(ctx, "tuple", span);
  if (!tuple) return std::nullopt;
  std::vector<LoweredExpr> call;
  call.push_back(std::move(*tuple));
  call.push_back(std::move(whole));
  return make_ext(std::move(call), ext(ExtOp::CALL_OBJ), 1, StaticType::Object, span);
}

}  // namespace vorara
