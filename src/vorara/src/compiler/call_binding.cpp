// Calls bound at compile time to a fixed parameter list without defaults (port commands and
// the natives of the typed builtins): arguments matched, converted and put in parameter order.
#include "call_binding.h"

#include <algorithm>

#include "vesk-pal/text.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"

namespace vorara {

using vesk_pal::cat;

// Positional arguments take parameters 0, 1, 2 and so on, keywords look theirs up by name, and
// both go through bind. A bad argument sets failed and the loop goes on, so one call can report
// several errors.
std::optional<lowered::Call> bind_fixed_call_args(CompilerContext& ctx, const ast::expr::Call& call, SourceSpan span,
                                                  const std::vector<FixedParam>& params, const std::string& description,
                                                  lowered::CallKind kind, uint16_t index) {
  const size_t n = params.size();
  if (call.args.size() > n) {
    push_error(ctx, "VP_TYPE_006", span, cat(description, " 最多 ", n, " 个参数，给了 ", call.args.size()));
    return std::nullopt;
  }
  // values is indexed by parameter, while order lists parameter indexes as the arguments were
  // written. For parameters a, b and the call f(b=1, a=2), values holds 2 then 1 and order is 1,
  // 0.
  std::vector<std::optional<LoweredExpr>> values(n);
  std::vector<uint16_t> order;
  bool failed = false;
  auto bind = [&](size_t i, const ast::AstExpr& arg) {
    auto v = compile_expr(ctx, arg);
    if (v) v = coerce_expr(ctx, std::move(*v), params[i].type, true, cat(description, " 的参数 ", params[i].name));
    if (!v) failed = true;
    values[i] = std::move(v);
    // Recorded even when the argument failed, so a second value for the same parameter is still
    // reported as given twice.
    order.push_back(static_cast<uint16_t>(i));
  };
  for (size_t i = 0; i < call.args.size(); ++i) {
    if (call.args[i].as<ast::expr::Starred>()) {
      push_error(ctx, "VP_UNSUPPORTED_005", call.args[i].span, "不支持 *args 实参");
      return std::nullopt;
    }
    bind(i, call.args[i]);
  }
  for (const ast::AstKeyword& k : call.keywords) {
    if (!k.arg || !k.value) {
      push_error(ctx, "VP_UNSUPPORTED_005", k.span, "不支持 **kwargs 实参");
      return std::nullopt;
    }
    size_t i = 0;
    while (i < n && params[i].name != k.arg->name) ++i;
    if (i == n) {
      std::vector<std::string> names;
      for (const FixedParam& p : params) names.push_back(p.name);
      set_hint(push_error(ctx, "VP_TYPE_006", k.span, cat(description, " 没有参数 ", k.arg->name)),
               cat("参数：", vesk_pal::join(names, ", ")));
      failed = true;
      continue;
    }
    if (std::find(order.begin(), order.end(), i) != order.end()) {
      push_error(ctx, "VP_TYPE_006", k.span, cat("参数 ", k.arg->name, " 给了两次"));
      failed = true;
      continue;
    }
    bind(i, *k.value);
  }
  // Must come before the search for missing arguments: a failed argument also leaves its value
  // empty and would be reported as missing too.
  if (failed) return std::nullopt;
  for (size_t i = 0; i < n; ++i) {
    if (values[i]) continue;
    push_error(ctx, "VP_TYPE_006", span, cat(description, " 缺少参数 ", params[i].name));
    return std::nullopt;
  }
  lowered::Call out;
  out.kind = kind;
  out.index = index;
  for (auto& v : values) out.args.push_back(std::move(*v));
  // Positional arguments are already ascending, so only keywords can require a plan.
  if (!std::is_sorted(order.begin(), order.end())) {
    lowered::EvalPlan plan;
    plan.order = order;
    for (const FixedParam& p : params) plan.slots.push_back(declare_temporary(ctx, p.type));
    // The plan stores each evaluated argument in the slot of its position in the order list.
    std::vector<uint8_t> by_order;
    // Slots start out in parameter order. With order 1, 0 and temporaries t0, t1 the list becomes
    // t1, t0, so the argument evaluated first still lands in the temporary of parameter 1, which
    // has the matching type.
    for (uint16_t pos : order) by_order.push_back(plan.slots[pos]);
    plan.slots = std::move(by_order);
    out.plan = std::move(plan);
  }
  return out;
}


}  // namespace vorara
