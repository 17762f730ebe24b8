// Builtin calls of the typed profiles: each call of abs, min, max, int, float, bool, the imported
// i32, f32 and delay, and the string builtins expands into typed instructions at compile time
// (constants fold); msg and print become native calls.
#include "vorara/compiler/typed_builtins.h"

#include "vorara-parser/ast.h"

#include "form/call_binding.h"
#include "vesk-pal/text.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/host_objects.h"
#include "vorara/compiler/strings.h"
#include "vorara/isa.h"

namespace vorara {

namespace ast = vorara_parser;
using vesk_pal::cat;

namespace {

constexpr uint8_t op(Op o) { return static_cast<uint8_t>(o); }
constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

// Kinds listed here may receive a string argument. For the other kinds, single_builtin_arg rejects
// strings before the conversion code runs, so to_int sees a Str with kind 4 but not with 7, and
// to_float with kind 5 but not with 8.
bool takes_str(uint8_t kind) { return kind == 4 || kind == 5 || kind == 6 || kind == 13 || kind == 14; }

// Gives the result the span of the whole builtin call instead of that of its argument. Unless
// keep_constant is set, the constant mark is cleared, so a folded int(...) or float(...) does not
// pass for a constant written in the source.
LoweredExpr with_span(LoweredExpr e, SourceSpan span, bool keep_constant) {
  e.span = span;
  if (!keep_constant) e.constant = 0;
  return e;
}

// Kind 4 yields Int and kind 7 yields I32; both share the same float-to-int opcodes and differ in
// the static type put on the result.
std::optional<LoweredExpr> to_int(CompilerContext& ctx, uint8_t kind, LoweredExpr v, SourceSpan span) {
  const StaticType target = kind == 4 ? StaticType::Int : StaticType::I32;
  std::optional<LoweredExpr> out;
  switch (v.type) {
    case StaticType::Str: out = string_builtin(ctx, 4, std::move(v), span); break;
    case StaticType::Object: out = unbox_to_type(ctx, std::move(v), target); break;
    case StaticType::F32: out = apply_conversion_step(ctx, op(Op::F32_TO_INT), std::move(v), target, span); break;
    case StaticType::Float: out = apply_conversion_step(ctx, op(Op::F64_TO_INT), std::move(v), target, span); break;
    // Bool, Int and I32 need no instruction: the value passes through and only its type label
    // changes below, so int(True) is the same node typed Int.
    default: out = std::move(v); break;
  }
  if (!out) return std::nullopt;
  out->type = target;
  return with_span(std::move(*out), span, false);
}

std::optional<LoweredExpr> to_float(CompilerContext& ctx, uint8_t kind, LoweredExpr v, SourceSpan span) {
  const StaticType target = kind == 5 ? StaticType::Float : StaticType::F32;
  std::optional<LoweredExpr> out;
  if (v.type == StaticType::Str) out = string_builtin(ctx, 5, std::move(v), span);
  else if (v.type == StaticType::Object) out = unbox_to_type(ctx, std::move(v), target);
  else out = convert_expr(ctx, std::move(v), target);
  if (!out) return std::nullopt;
  return with_span(std::move(*out), span, false);
}

// Produces a Bool for each source type. A Bool argument takes the default path and emits nothing.
std::optional<LoweredExpr> to_bool(CompilerContext& ctx, LoweredExpr v, SourceSpan span) {
  std::optional<LoweredExpr> out;
  switch (v.type) {
    case StaticType::F32: out = apply_conversion_step(ctx, op(Op::TRUTH_F32), std::move(v), StaticType::Bool, span); break;
    case StaticType::Float: out = apply_conversion_step(ctx, op(Op::TRUTH_F64), std::move(v), StaticType::Bool, span); break;
    case StaticType::Object: out = make_ext_unary(std::move(v), ext(ExtOp::UNBOX_TRUTH), StaticType::Bool, span); break;
    case StaticType::Str: out = string_builtin(ctx, 6, std::move(v), span); break;
    case StaticType::Int:
    case StaticType::I32: {
      // Two NOTs reduce an integer to exactly 0 or 1: 5 becomes 0, then 1, while 0 becomes 1, then
      // 0. A single NOT would give the inverted truth value, and relabelling the integer as Bool
      // would leave a 5 in a Bool slot.
      auto once = apply_conversion_step(ctx, op(Op::NOT), std::move(v), StaticType::Bool, span);
      if (once) out = apply_conversion_step(ctx, op(Op::NOT), std::move(*once), StaticType::Bool, span);
      break;
    }
    default: out = std::move(v); break;
  }
  if (!out) return std::nullopt;
  out->type = StaticType::Bool;
  return with_span(std::move(*out), span, false);
}

// Expands the call into a left fold of two-operand instructions: min(a, b, c) becomes min(min(a,
// b), c). Kind 2 is min and kind 3 is max.
std::optional<LoweredExpr> compile_min_max(CompilerContext& ctx, uint8_t kind, std::string_view name,
                                           const ast::expr::Call& call, SourceSpan span) {
  if (call.args.size() < 2) {
    push_error(ctx, "VP_UNSUPPORTED_005", span, cat("v0 的 ", name, "() 需要至少两个参数（不支持可迭代对象）"));
    return std::nullopt;
  }
  std::vector<LoweredExpr> args;
  bool failed = false;
  // Every argument is compiled even after one has failed, so one pass can report the errors of all
  // of them.
  for (const ast::AstExpr& a : call.args) {
    auto v = compile_expr(ctx, a);
    if (v) args.push_back(std::move(*v));
    else failed = true;
  }
  if (failed) return std::nullopt;
  const std::string description = cat(name, "() 的参数");
  LoweredExpr result = std::move(args[0]);
  for (size_t i = 1; i < args.size(); ++i) {
    // Checked at each step and before the types are unified, so a string gets its own error
    // instead of a general type mismatch.
    if (reject_string_operands(ctx, {&result, &args[i]}, span)) return std::nullopt;
    auto pair = unify_branch_types(ctx, std::move(result), std::move(args[i]), description);
    if (!pair) return std::nullopt;
    // The type is read before the pair is moved from, and again at each step, because unification
    // may change it. In min(1, 2, x) with a float x, the first step works on two ints and the
    // second on whatever type the int result and x unify to.
    const StaticType t = pair->first.type;
    const bool is_min = kind == 2;
    uint8_t opcode;
    if (t == StaticType::F32) opcode = op(is_min ? Op::MIN_F32 : Op::MAX_F32);
    else if (t == StaticType::Float) opcode = op(is_min ? Op::MIN_F64 : Op::MAX_F64);
    else opcode = op(is_min ? Op::MIN_S32 : Op::MAX_S32);
    auto folded = fold_binary_op(ctx, opcode, std::move(pair->first), std::move(pair->second), t, span);
    if (!folded) return std::nullopt;
    result = std::move(*folded);
  }
  return result;
}

// Builds a call to a native that takes one Str and returns None. The caller must already have
// converted the text to Str, since nothing is converted here.
std::optional<LoweredExpr> native_call(CompilerContext& ctx, std::string_view native, LoweredExpr text, SourceSpan span) {
  lowered::Call call;
  call.kind = lowered::CallKind::Native;
  call.index = intern_native(ctx, native, {StaticType::Str}, StaticType::None);
  call.args.push_back(std::move(text));
  LoweredExpr out;
  out.node = std::move(call);
  out.type = StaticType::None;
  out.span = span;
  return out;
}

// Joins all arguments into one string at the call site, so the native receives a single text
// whatever the argument count. print(1, 2) builds "1", then "1 ", then "1 2".
std::optional<LoweredExpr> compile_print(CompilerContext& ctx, const ast::expr::Call& call, SourceSpan span) {
  std::optional<LoweredExpr> text;
  bool failed = false;
  for (const ast::AstExpr& a : call.args) {
    auto v = compile_expr(ctx, a);
    if (v) v = to_str_value(ctx, std::move(*v));
    // After a failure the remaining arguments are still compiled for their diagnostics, but they
    // are no longer joined.
    if (!v || failed) {
      failed = true;
      continue;
    }
    if (!text) {
      text = std::move(*v);
      continue;
    }
    auto space = text_constant_value(ctx, " ", span);
    if (space) text = concat_strings(ctx, std::move(*text), std::move(*space), span);
    if (text) text = concat_strings(ctx, std::move(*text), std::move(*v), span);
    failed = !text;
  }
  if (failed) return std::nullopt;
  // print() without arguments still makes the native call, with a constant text as its argument.
  if (!text) text = text_constant_value(ctx, "", span);
  if (!text) return std::nullopt;
  return native_call(ctx, "print", std::move(*text), span);
}

}  // namespace

// Checks the argument count, compiles the argument and filters out strings by kind. On failure it
// returns nullopt.
std::optional<LoweredExpr> single_builtin_arg(CompilerContext& ctx, uint8_t kind, std::string_view name,
                                              const ast::expr::Call& call, SourceSpan span) {
  if (call.args.size() != 1) {
    push_error(ctx, "VP_TYPE_006", span, cat(name, "() 需要一个参数"));
    return std::nullopt;
  }
  auto v = compile_expr(ctx, call.args[0]);
  if (!v) return std::nullopt;
  if (!takes_str(kind) && reject_string_operands(ctx, {&*v}, v->span)) return std::nullopt;
  return v;
}

// Entry point for builtin calls. The expression must be a Call, because the cast result is
// dereferenced unchecked. The first switch takes the kinds that are errors here or that handle
// their own argument count; the rest share single_builtin_arg and go on to the second switch.
std::optional<LoweredExpr> compile_typed_builtin_call(CompilerContext& ctx, uint8_t kind, std::string_view name,
                                                      const ast::AstExpr& e) {
  const auto& call = *e.as<ast::expr::Call>();
  const SourceSpan span = e.span;
  if (!call.keywords.empty()) {
    push_error(ctx, "VP_UNSUPPORTED_005", span, cat(name, "() 不支持关键字参数"));
    return std::nullopt;
  }
  // Without a profile the capability mask is 0, so delay() is refused.
  const uint32_t caps = ctx.profile ? ctx.profile->capabilities : 0;
  switch (kind) {
    case 9: push_error(ctx, "VP_UNSUPPORTED_002", span, "range() 只能用在 for 循环里"); return std::nullopt;
    case 10: push_error(ctx, "VP_CONST_002", span, "const() 只能用在模块级赋值 `NAME = const(...)`"); return std::nullopt;
    case 11: push_error(ctx, "VP_UNSUPPORTED_004", span, "event 只能作为装饰器 @event(\"端口名\")"); return std::nullopt;
    case 2:
    case 3: return compile_min_max(ctx, kind, name, call, span);
    case 12: {
      // Keywords were refused above, so the keyword list passed here is empty; msg takes its text
      // by position.
      auto bound = bind_typed_call_args(ctx, call.args, call.keywords, span, {{"text", StaticType::Str}}, {}, cat(name, "()"),
                                        lowered::CallKind::Native,
                                        intern_native(ctx, "msg", {StaticType::Str}, StaticType::None));
      if (!bound) return std::nullopt;
      LoweredExpr out;
      out.node = std::move(*bound);
      out.type = StaticType::None;
      out.span = span;
      return out;
    }
    case 15: return compile_print(ctx, call, span);
    default: break;
  }
  auto v = single_builtin_arg(ctx, kind, name, call, span);
  if (!v) return std::nullopt;
  switch (kind) {
    case 0:
      if (!(caps & 0x80)) {
        push_error(ctx, "VP_PROFILE_001", span, "此档位不支持 delay()");
        return std::nullopt;
      }
      // The match is exact: Bool and I32 are refused too, with no implicit conversion to Int.
      if (v->type != StaticType::Int) {
        push_error(ctx, "VP_TYPE_004", span, "delay() 的参数必须为 int");
        return std::nullopt;
      }
      // The first wait of module code, like its first call, fixes which globals functions and
      // the public points may rely on.
      if (ctx.builder.module_level && !ctx.module_defs.first_module_call) {
        ctx.module_defs.first_module_call = span.start;
        ctx.module_defs.init_assigned_globals = ctx.builder.assigned_names;
      }
      return make_unary(std::move(*v), op(Op::DELAY), StaticType::None, span);
    case 1: {
      // abs of a Bool is computed as an Int, so abs(True) uses ABS_INT and has type Int.
      const StaticType t = v->type == StaticType::Bool ? StaticType::Int : v->type;
      const uint8_t opcode = t == StaticType::Int ? op(Op::ABS_INT) : t == StaticType::I32 ? op(Op::ABS_I32)
                           : t == StaticType::F32 ? op(Op::ABS_F32) : op(Op::ABS_F64);
      // Read before the operand is moved. The constant mark survives only if the operand carried
      // it and the result folded to a Const node; an instruction left for run time loses it.
      const bool literal = v->constant != 0;
      v->type = t;
      auto out = apply_conversion_step(ctx, opcode, std::move(*v), t, span);
      if (!out) return std::nullopt;
      const bool keep_constant = literal && out->kind() == ExprKind::Const;
      return with_span(std::move(*out), span, keep_constant);
    }
    case 4:
    case 7: return to_int(ctx, kind, std::move(*v), span);
    case 5:
    case 8: return to_float(ctx, kind, std::move(*v), span);
    case 6: return to_bool(ctx, std::move(*v), span);
    case 13: return to_str_value(ctx, std::move(*v));
    case 14:
      // Strings are let through for this kind, so the refusal of every other type has to happen
      // here.
      if (v->type != StaticType::Str) {
        set_hint(push_error(ctx, "VP_TYPE_004", span, cat(type_name(v->type), " 没有 len()")), "现在 len() 只用于字符串");
        return std::nullopt;
      }
      return string_builtin(ctx, 14, std::move(*v), span);
    // Reached by a kind that neither switch handles, which means the caller's kind numbers and
    // these cases disagree.
    default:
      push_error(ctx, "VP_INTERNAL_001", span, cat("没有这种内建调用：", name, "（这是编译器的错误）"));
      return std::nullopt;
  }
}

}  // namespace vorara
