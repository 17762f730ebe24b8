// Function objects: the parameter lists of nested functions, LOAD_FUNC with the parameter
// names, defaults and closure cells attached, module functions as values, and the evaluation
// of a module function's defaults when its def runs.
#include "funcs.h"

#include <algorithm>

#include "vesk-pal/text.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/names.h"
#include "vorara/isa.h"

namespace vorara {

using vesk_pal::cat;

namespace {

// Lowers functions that are used as values into object expressions. compile_param_list reads a
// nested parameter list into a Signature, and signature_names turns such counts and flags into the
// marked name list the runtime helpers receive. build_function_object starts from LOAD_FUNC and
// wraps it in up to three helper calls, each taking the previous result as its first operand.
// function_value feeds it from an entry of ctx.function_table, while emit_def_defaults stores a
// def's defaults into globals. A failed step gives nullopt, which callers pass on.
constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

// Puts the text in the object constants and loads it by index; nullopt when add_object_constant
// yields no index.
std::optional<LoweredExpr> text_constant(CompilerContext& ctx, std::string_view text, SourceSpan span) {
  ConstantEntry entry;
  entry.kind = ConstantEntry::Text;
  entry.bytes = std::string(text);
  const auto index = add_object_constant(ctx, std::move(entry), span);
  if (!index) return std::nullopt;
  return make_ext({}, ext(ExtOp::LOAD_CONST_OBJ), *index, StaticType::Object, span);
}

// CALL_OBJ of the builtin `helper` over `operands` (the function object first).
std::optional<LoweredExpr> attach(CompilerContext& ctx, std::string_view helper, std::vector<LoweredExpr> operands,
                                  SourceSpan span) {
  auto callee = load_builtin(ctx, helper, span);
  if (!callee) return std::nullopt;
  // Counted before the callee goes in front, so CALL_OBJ carries the number of arguments alone:
  // function, names tuple and one default give count 3 with four operands.
  const auto count = static_cast<uint32_t>(operands.size());
  operands.insert(operands.begin(), std::move(*callee));
  return make_ext(std::move(operands), ext(ExtOp::CALL_OBJ), count, StaticType::Object, span);
}

}  // namespace

// Goes by the spelling of a plain name, without looking at imports. A missing annotation, or one
// that is not a bare name, passes. False means the error has been pushed, and compile_param_list
// then goes on to the remaining parameters.
bool check_nested_param_annotation(CompilerContext& ctx, std::string_view function, const ast::AstArg& param) {
  const auto* n = param.annotation ? param.annotation->as<ast::expr::Name>() : nullptr;
  if (!n || (n->id != "i32" && n->id != "f32")) return true;
  CompileDiagnostic& d =
      push_error(ctx, "VP_TYPE_004", param.span, cat(function, " 的参数 ", param.name.name, " 不能标注 i32/f32"));
  set_hint(d, "嵌套的函数、lambda 的参数是对象；去掉类型标注");
  return false;
}

std::optional<Signature> compile_param_list(CompilerContext& ctx, std::string_view function,
                                            const ast::AstArguments* args) {
  Signature sig;
  // No argument node means no parameters, which is a valid empty signature and not a failure.
  if (!args) return sig;
  // Errors are gathered here and turned into nullopt at the end, so one pass reports the mistakes
  // of every parameter.
  bool failed = false;
  auto boxed_default = [&](const ast::AstExpr& e) -> std::optional<LoweredExpr> {
    auto v = compile_expr(ctx, e);
    // Parameters of nested functions are objects, so a typed default such as a plain number must
    // be boxed before it can be attached.
    if (v) v = box_to_object(ctx, std::move(*v));
    if (!v) failed = true;
    return v;
  };
  // Positional-only parameters go first. The order of sig.params built here (positional, *args,
  // keyword-only, **kwargs) is the order signature_names reads back by counting.
  for (const auto* list : {&args->posonlyargs, &args->args})
    for (const ast::AstArg& a : *list) {
      failed |= !check_nested_param_annotation(ctx, function, a);
      sig.params.emplace_back(a.name.name, StaticType::Object);
      // Positional defaults are kept without names. Python allows them only at the end of the
      // positional list, so for `a, b=1` the single value belongs to b.
      if (a.default_value)
        if (auto v = boxed_default(*a.default_value))
          sig.positional_defaults.push_back(std::move(*v));
    }
  sig.positional_count = args->posonlyargs.size() + args->args.size();
  // merged_posonly counts positional-only parameters that sit in args->args. With posonlyargs
  // empty, args holding a and b, and merged_posonly 1, the positional count is 2 and the
  // positional-only count 1.
  sig.posonly_count = args->posonlyargs.size() + args->merged_posonly;
  if (args->vararg) {
    failed |= !check_nested_param_annotation(ctx, function, *args->vararg);
    sig.params.emplace_back(args->vararg->name.name, StaticType::Object);
    sig.has_varargs = true;
  }
  for (const ast::AstArg& a : args->kwonlyargs) {
    failed |= !check_nested_param_annotation(ctx, function, a);
    sig.params.emplace_back(a.name.name, StaticType::Object);
    // Keyword-only defaults may have gaps, as in `*, a=1, b`, so each value is stored with its
    // name.
    if (a.default_value)
      if (auto v = boxed_default(*a.default_value)) sig.kwonly_defaults.emplace_back(a.name.name, std::move(*v));
  }
  sig.kwonly_count = args->kwonlyargs.size();
  if (args->kwarg) {
    failed |= !check_nested_param_annotation(ctx, function, *args->kwarg);
    sig.params.emplace_back(args->kwarg->name.name, StaticType::Object);
    sig.has_kwargs = true;
  }
  if (failed) return std::nullopt;
  return sig;
}

// Walks params once with a shared cursor, so the counts and flags must describe the same order as
// the list. For a, b, args, k, kw with 2 positional, 1 positional-only and 1 keyword-only the
// result is a, /, b, *args, k, **kw.
std::vector<std::string> signature_names(
    const std::vector<std::pair<std::string, StaticType>>& params, size_t positional_count,
    size_t posonly_count, size_t kwonly_count, bool has_varargs, bool has_kwargs) {
  std::vector<std::string> names;
  size_t at = 0;
  // Gives an empty name once params runs out, so counts that are too large do not read past the
  // end.
  auto next = [&]() -> std::string { return at < params.size() ? params[at++].first : std::string(); };
  for (size_t i = 0; i < positional_count; ++i) {
    names.push_back(next());
    // i + 1 is at least 1, so a posonly_count of 0 adds no slash.
    if (i + 1 == posonly_count) names.push_back("/");
  }
  // GCC 12 at -O3 sees an overlapping copy in this string concatenation (its bug 105329: the
  // string's insert inlined with a length it cannot bound); the strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  if (has_varargs) names.push_back("*" + next());
  else if (kwonly_count > 0) names.push_back("*");
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  for (size_t i = 0; i < kwonly_count; ++i) names.push_back(next());
  if (has_kwargs) names.push_back("**" + next());
  return names;
}

std::optional<LoweredExpr> build_function_object(CompilerContext& ctx, uint16_t function,
                                                 const std::vector<std::string>* param_names,
                                                 std::vector<LoweredExpr> positional_defaults,
                                                 std::vector<std::pair<std::string, LoweredExpr>> kwonly_defaults,
                                                 const std::vector<std::string>& free_names, SourceSpan span) {
  // The operand is the function number exactly as passed in; function_value subtracts one only to
  // index the table.
  std::optional<LoweredExpr> f = make_ext({}, ext(ExtOp::LOAD_FUNC), function, StaticType::Object, span);
  // Positional defaults travel in the same helper call as the names, so with a null param_names
  // they are not attached.
  if (param_names) {
    std::vector<LoweredExpr> names;
    for (const std::string& n : *param_names) {
      auto c = text_constant(ctx, n, span);
      if (!c) return std::nullopt;
      names.push_back(std::move(*c));
    }
    const auto n = static_cast<uint32_t>(names.size());
    std::vector<LoweredExpr> operands;
    operands.push_back(std::move(*f));
    // The names form one tuple operand, and the defaults follow as separate operands after it.
    operands.push_back(make_ext(std::move(names), ext(ExtOp::BUILD_TUPLE), n, StaticType::Object, span));
    for (LoweredExpr& d : positional_defaults) operands.push_back(std::move(d));
    f = attach(ctx, "__defaults__", std::move(operands), span);
    if (!f) return std::nullopt;
  }
  if (!kwonly_defaults.empty()) {
    std::vector<LoweredExpr> pairs;
    for (auto& [name, value] : kwonly_defaults) {
      auto key = text_constant(ctx, name, span);
      if (!key) return std::nullopt;
      pairs.push_back(std::move(*key));
      pairs.push_back(std::move(value));
    }
    // Counts pairs, not operands: two defaults give m = 2 over four expressions. The loop above
    // moved the values out but left the vector's size unchanged.
    const auto m = static_cast<uint32_t>(kwonly_defaults.size());
    std::vector<LoweredExpr> operands;
    operands.push_back(std::move(*f));
    operands.push_back(make_ext(std::move(pairs), ext(ExtOp::BUILD_DICT), m, StaticType::Object, span));
    f = attach(ctx, "__kwdefaults__", std::move(operands), span);
    if (!f) return std::nullopt;
  }
  if (!free_names.empty()) {
    // The cells come from the function being compiled: its own cells or those it captured.
    std::vector<LoweredExpr> operands;
    operands.push_back(std::move(*f));
    const FunctionBuilder& b = ctx.builder;
    // Cells are pushed in the order of free_names, so that order decides which cell the new
    // function finds at each position.
    for (const std::string& name : free_names) {
      // A comprehension's loop variable first: its own cell, shared by the lambdas inside.
      const bool scoped = std::any_of(b.scoped_bindings.begin(), b.scoped_bindings.end(),
                                      [&](const auto& binding) { return binding.first == name; });
      // A cell in comprehension_cells counts only while the name is also among the active scoped
      // bindings. Otherwise the name means the function's own variable and is looked up in
      // cell_slots.
      if (auto cc = b.comprehension_cells.find(name); scoped && cc != b.comprehension_cells.end()) {
        LoweredExpr cell;
        cell.node = lowered::LoadLocal{cc->second};
        cell.type = StaticType::Object;
        cell.span = span;
        operands.push_back(std::move(cell));
        continue;
      }
      // The loop variable hides a function variable of the same name, so going on to cell_slots
      // here could capture the wrong one.
      if (scoped) {
        CompileDiagnostic& d =
            push_error(ctx, "VP_UNSUPPORTED_001", span, cat("用到了推导式的循环变量 ", name, "：闭包还不能用它"));
        set_hint(d, "先把推导式改成 for 循环，或者把它作为参数传进去（lambda x=x: …）");
        return std::nullopt;
      }
      auto c = b.cell_slots.find(name);
      if (c == b.cell_slots.end()) {
        push_error(ctx, "VP_INTERNAL_001", span, cat("闭包的变量 ", name, " 没有单元（这是编译器的错误）"));
        return std::nullopt;
      }
      LoweredExpr cell;
      // The slot is loaded as it stands, so the operand is the cell and not the value in it; this
      // lets the inner function share the variable.
      cell.node = lowered::LoadLocal{c->second};
      cell.type = StaticType::Object;
      cell.span = span;
      operands.push_back(std::move(cell));
    }
    f = attach(ctx, "__closure__", std::move(operands), span);
  }
  return f;
}

std::optional<LoweredExpr> function_value(CompilerContext& ctx, uint16_t function, std::string_view name,
                                          SourceSpan span) {
  // Numbers are 1-based, so 0 and anything past the table give nullopt, without a diagnostic from
  // here.
  if (function == 0 || function > ctx.function_table.size()) return std::nullopt;
  const FunctionEntry& fe = ctx.function_table[function - 1];
  // One typed parameter or a return type other than Object is enough to refuse the function as a
  // value, since an object call passes and returns objects.
  bool objects = fe.return_type == StaticType::Object;
  for (const auto& p : fe.params) objects = objects && p.second == StaticType::Object;
  if (!objects) {
    CompileDiagnostic& d = push_error(ctx, "VP_TYPE_004", span,
                                      cat("函数 ", name, " 的参数或返回值写了 i32/f32 等定型类型，不能当值用"));
    set_hint(d, "去掉类型标注（max 档没写类型就是对象），或者直接调用它");
    return std::nullopt;
  }
  // What remains after the other groups is positional. For `a, b=1, *args, k=2, **kw` that is 5 -
  // 1 - 1 - 1 = 2. The subtraction is unsigned, so kwonly_count and the flags must match entries
  // present in fe.params.
  const size_t positional = fe.params.size() - fe.kwonly_count - (fe.has_varargs ? 1 : 0) - (fe.has_kwargs ? 1 : 0);
  std::vector<LoweredExpr> positional_defaults;
  std::vector<std::pair<std::string, LoweredExpr>> kwonly_defaults;
  // Skips the *args entry when there is one: in the same example k is at index 3, and the default
  // of b at index 1 goes to the positional list.
  const size_t kwonly_at = positional + (fe.has_varargs ? 1 : 0);
  for (size_t i = 0; i < fe.params.size() && i < fe.defaults.size(); ++i) {
    if (!fe.defaults[i]) continue;
    // Copied, not moved: the table keeps its defaults for further uses of the function.
    if (i < positional) positional_defaults.push_back(*fe.defaults[i]);
    else if (i >= kwonly_at && i < kwonly_at + fe.kwonly_count) kwonly_defaults.emplace_back(fe.params[i].first, *fe.defaults[i]);
  }
  const std::vector<std::string> names = signature_names(
      fe.params, positional, fe.posonly_count, fe.kwonly_count, fe.has_varargs, fe.has_kwargs);
  // No free names are passed, because a module function captures nothing.
  return build_function_object(ctx, function, &names, std::move(positional_defaults), std::move(kwonly_defaults), {},
                               span);
}

void emit_def_defaults(CompilerContext& ctx, const std::string& function, std::vector<LoweredStmt>& out) {
  // The explicit reference return type matters: without it the lambda would return a copy, and
  // `view` would hand out a reference to a temporary.
  emit_def_defaults(ctx, function, out, [](const ast::AstExpr& e) -> const ast::AstExpr& { return e; });
}

void emit_def_defaults(CompilerContext& ctx, const std::string& function, std::vector<LoweredStmt>& out,
                       const std::function<const ast::AstExpr&(const ast::AstExpr&)>& view) {
  auto it = ctx.module_defs.default_globals.find(function);
  // A function without an entry in default_globals needs no stores.
  if (it == ctx.module_defs.default_globals.end()) return;
  for (const auto& [global, expr] : it->second) {
    if (!expr) continue;
    auto v = compile_expr(ctx, view(*expr));
    if (v) v = box_to_object(ctx, std::move(*v));
    // A default that does not compile or box gets no store, and the loop still handles the others.
    if (!v) continue;
    LoweredStmt s;
    s.node = lowered::Assign{std::move(*v), StoreTarget::global(global)};
    out.push_back(std::move(s));
    // Marks the global as assigned in the function now being built, in step with the store just
    // emitted.
    ctx.builder.assigned_names.insert(ctx.globals[global].name);
  }
}

}  // namespace vorara
