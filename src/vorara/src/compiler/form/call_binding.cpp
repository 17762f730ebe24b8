// Compile-time argument binding: positional and keyword arguments matched to parameters,
// converted, defaults filled in, and keyword arguments written out of order evaluated in the
// order written through hidden temporaries.
#include "call_binding.h"

#include <algorithm>

#include "vesk-pal/text.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"

namespace vorara {

using vesk_pal::cat;

// Values are gathered by parameter position in `values`, while `order` lists the same positions in
// the order the arguments were written. For parameters (a, b, c), the call f(1, c=3, b=2) fills
// all three slots and leaves `order` as 0, 2, 1.
std::optional<lowered::Call> bind_typed_call_args(CompilerContext& ctx, const std::vector<ast::AstExpr>& args,
                                                  const std::vector<ast::AstKeyword>& keywords, SourceSpan span,
                                                  const std::vector<std::pair<std::string, StaticType>>& params,
                                                  const std::vector<std::optional<LoweredExpr>>& defaults,
                                                  std::string_view description, lowered::CallKind kind,
                                                  uint16_t index) {
  const size_t n = params.size();
  // This has to come before any binding: `bind` indexes `params` and `values` by position without
  // a bounds check of its own.
  if (args.size() > n) {
    push_error(ctx, "VP_TYPE_006", span, cat(description, " 最多 ", n, " 个参数，给了 ", args.size()));
    return std::nullopt;
  }
  std::vector<std::optional<LoweredExpr>> values(n);
  std::vector<uint16_t> order;
  bool failed = false;
  // The position is recorded even when the value fails to compile or convert, so a later keyword
  // for the same parameter is still reported as given twice.
  auto bind = [&](size_t position, const ast::AstExpr& value) {
    auto v = compile_expr(ctx, value);
    const auto& [pname, ptype] = params[position];
    if (v) v = coerce_expr(ctx, std::move(*v), ptype, true, cat(description, " 的参数 ", pname));
    if (v) values[position] = std::move(*v);
    else failed = true;
    order.push_back(static_cast<uint16_t>(position));
  };

  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].as<ast::expr::Starred>()) {
      push_error(ctx, "VP_UNSUPPORTED_005", args[i].span, "不支持 *args 实参");
      return std::nullopt;
    }
    bind(i, args[i]);
  }
  for (const ast::AstKeyword& k : keywords) {
    if (!k.arg) {
      push_error(ctx, "VP_UNSUPPORTED_005", k.span, "不支持 **kwargs 实参");
      return std::nullopt;
    }
    const std::string& name = k.arg->name;
    // `n` stands for "no such parameter", since real positions run from 0 to n - 1.
    size_t position = n;
    for (size_t p = 0; p < n; ++p)
      if (params[p].first == name) {
        position = p;
        break;
      }
    if (position == n) {
      std::vector<std::string> names;
      for (const auto& p : params) names.push_back(p.first);
      CompileDiagnostic& d = push_error(ctx, "VP_TYPE_006", k.span, cat(description, " 没有参数 ", name));
      set_hint(d, cat("参数：", vesk_pal::join(names, ", ")));
      failed = true;
      continue;
    }
    // `order` doubles as the set of parameters already given, positional ones included: in f(1,
    // a=2) position 0 is there before the keyword is looked at.
    if (std::find(order.begin(), order.end(), position) != order.end()) {
      push_error(ctx, "VP_TYPE_006", k.span, cat("参数 ", name, " 给了两次"));
      failed = true;
      continue;
    }
    if (k.value) bind(position, *k.value);
  }
  // Leaving here keeps an argument that already failed from being reported a second time as a
  // missing parameter.
  if (failed) return std::nullopt;

  // Parameters left out take a copy of their default, since the callee's own entry is const and
  // serves other calls too; the copy carries the span of this call. `defaults` may be shorter than
  // `params`. Defaults never enter `order`, so they alone cause no evaluation plan.
  for (size_t p = 0; p < n; ++p) {
    if (values[p]) continue;
    if (p < defaults.size() && defaults[p]) {
      LoweredExpr d = *defaults[p];
      d.span = span;
      values[p] = std::move(d);
      continue;
    }
    push_error(ctx, "VP_TYPE_006", span, cat(description, " 缺少参数 ", params[p].first));
    return std::nullopt;
  }

  lowered::Call call;
  call.kind = kind;
  call.index = index;
  for (auto& v : values) call.args.push_back(std::move(*v));
  // Ascending positions mean that parameter order is already the written order, so no plan is
  // needed. With 0, 2, 1 the slots come out as the temporaries of a, c and b.
  if (!std::is_sorted(order.begin(), order.end())) {
    // One temporary per parameter, in parameter order; the plan pairs each early value with
    // the temporary of its parameter.
    std::vector<uint8_t> temporaries;
    for (const auto& p : params) temporaries.push_back(declare_temporary(ctx, p.second));
    lowered::EvalPlan plan;
    plan.order = order;
    for (uint16_t position : order) plan.slots.push_back(temporaries[position]);
    call.plan = std::move(plan);
  }
  return call;
}

std::optional<LoweredExpr> compile_function_call(CompilerContext& ctx, uint16_t function,
                                                 const ast::expr::Call& call, SourceSpan span, std::string_view name) {
  // Function numbers start at 1, so 0 and numbers past the table give nothing, without a
  // diagnostic.
  if (function == 0 || function > ctx.function_table.size()) return std::nullopt;
  // A copy: lambdas and nested defs among the arguments append to the table while they compile.
  const FunctionEntry fe = ctx.function_table[function - 1];
  const StaticType result = fe.return_type;
  auto bound = bind_typed_call_args(ctx, call.args, call.keywords, span, fe.params, fe.defaults, cat("函数 ", name),
                                    lowered::CallKind::Function, function);
  if (!bound) return std::nullopt;
  // The first call from module code fixes which globals functions may read.
  ModuleDefTables& defs = ctx.module_defs;
  // The arguments are bound by now, so for f(g()) in module code the inner call arrives here first
  // and its start is the one kept.
  if (ctx.builder.module_level && !defs.first_module_call) {
    defs.first_module_call = span.start;
    defs.init_assigned_globals = ctx.builder.assigned_names;
  }
  LoweredExpr e;
  e.node = std::move(*bound);
  e.span = span;
  e.type = result;
  return e;
}

}  // namespace vorara
