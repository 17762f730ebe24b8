// The function driver: one module function's def into lowered statements, with the checks
// that need the whole body (parameters declared global or nonlocal, generators with a fixed
// return type, the end of a body that must return a value).
#include "funcs.h"
#include "../scope/scope.h"
#include "vesk-pal/text.h"
#include "vorara/compiler/stmt.h"

namespace vorara {

using vesk_pal::cat;

std::vector<LoweredStmt> compile_function_body(CompilerContext& ctx, const ModuleFunctionEntry& entry, uint16_t number) {
  std::vector<LoweredStmt> out;
  const auto* def = entry.def ? entry.def->as<ast::stmt::FunctionDef>() : nullptr;
  if (!def || number == 0 || number > ctx.function_table.size()) return out;
  // A copy: nested defs and lambdas of the body append to the table.
  const FunctionEntry fe = ctx.function_table[number - 1];
  // Messages name the function as written, not by the internal name of a repeated def.
  const std::string shown = fe.name.substr(0, fe.name.find('#'));

  FunctionBuilder b = FunctionBuilder::named(fe.name);
  b.module_level = false;
  b.form_method = fe.form_method;
  b.member_alias = fe.member_alias;
  b.return_type = fe.return_type;
  for (const auto& [name, type] : fe.params) {
    b.parameter_names.insert(name);
    b.local_names.insert(name);
    b.local_slots.emplace(name, static_cast<uint8_t>(std::min<size_t>(b.slots.size(), 255)));
    b.slots.push_back({name, true, type});
    b.assigned_names.insert(name);
  }

  const ScopeInfo scope = analyze_scope(def->body);
  for (const std::string& g : scope.global_names)
    if (b.parameter_names.count(g)) push_error(ctx, "VP_NAME_006", entry.def->span, cat(g, " 是参数，不能声明为 global"));
  for (const auto& [name, span] : scope.nonlocal_declarations) {
    if (b.parameter_names.count(name)) {
      push_error(ctx, "VP_NAME_006", span, cat(name, " 是参数，不能声明为 nonlocal"));
    } else if (ctx.object_mode()) {
      // The closure resolution reports the other nonlocal mistakes once; it only runs with objects.
    } else if (scope.global_names.count(name)) {
      push_error(ctx, "VP_NAME_006", span, cat(name, " 不能同时是 global 和 nonlocal"));
    } else {
      // A module function has no function around it whose variable the name could be.
      set_hint(push_error(ctx, "VP_NAME_006", span, cat("nonlocal ", name, "：外层的函数里没有这个变量")),
               "nonlocal 指外层函数的局部变量；模块级的变量用 global");
    }
  }
  for (const std::string& n : typed_local_names(scope, {})) b.local_names.insert(n);
  ctx.builder = std::move(b);
  // A module function captures nothing, but nested functions may capture its variables.
  bind_closure_slots(ctx, entry.def->span.start, fe.params.size(), entry.def->span, out);
  if (ctx.object_mode() && contains_yield(def->body)) {
    if (fe.return_type != StaticType::Object)
      push_error(ctx, "VP_TYPE_007", def->name.span, cat("生成器函数 ", shown, " 不能声明 i32/f32 等定型的返回类型"));
    LoweredStmt start;
    start.node = lowered::GenStart{};
    out.push_back(std::move(start));
  }

  const bool falls_through = compile_block(ctx, def->body, out);
  const StaticType ret = fe.return_type;
  if (falls_through && ret != StaticType::None && ret != StaticType::Object) {
    CompileDiagnostic& d =
        push_error(ctx, "VP_FLOW_003", def->name.span, cat("函数 ", shown, " 可能在没有 return 的情况下结束"));
    set_expected_actual(d, type_name(ret), "None");
    set_hint(d, "Python 在这里返回 None，与声明的返回类型不符；在所有路径末尾 return 一个值");
  }
  return out;
}

}  // namespace vorara
