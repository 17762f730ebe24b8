// Static type moves (coercion, conversion, boxing, unboxing) and compile-time folding of core
// operations with the run-time semantics.
#include "vorara/compiler/coerce.h"

#include "vesk-pal/text.h"
#include "vorara/isa.h"

namespace vorara {

using vesk_pal::cat;

namespace {
constexpr uint8_t op(Op o) { return static_cast<uint8_t>(o); }
constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

// Wraps e as the single operand of an extended instruction that yields an object. The span is
// copied first because e is moved into the operand list.
LoweredExpr boxed(LoweredExpr e, ExtOp opcode) {
  const SourceSpan span = e.span;
  std::vector<LoweredExpr> operands;
  operands.push_back(std::move(e));
  return make_ext(std::move(operands), ext(opcode), 0, StaticType::Object, span);
}

// Returns null for float to integer, whose hint contains the target's name; type_mismatch_hint
// builds that text.
const char* type_hint(StaticType actual, StaticType target) {
  if ((actual == StaticType::F32 || actual == StaticType::Float) && (target == StaticType::Int || target == StaticType::I32))
    return nullptr;  // filled with the target's name by the caller
  if (actual == StaticType::Int && target == StaticType::Float)
    return "没有标注的变量类型由第一次赋值确定；写成 1.0，或在第一次赋值时标注 `x: float = 0`";
  if (target == StaticType::Bool) return "用 bool(x) 显式转换";
  return "变量的类型由第一次赋值（或标注）确定，之后不能改成别的类型";
}

// Lists the implicit moves that coerce_expr allows when widening is on. Float to f32 is among them
// although it can lose precision; float to integer and anything to bool are not, and need an
// explicit conversion.
bool widening_accepts(StaticType from, StaticType to) {
  if (from == StaticType::Bool)
    return to == StaticType::Int || to == StaticType::I32 || to == StaticType::F32 || to == StaticType::Float;
  switch (to) {
    case StaticType::Int: return from == StaticType::I32;
    case StaticType::I32: return from == StaticType::Bool || from == StaticType::Int;
    case StaticType::F32: return from == StaticType::Int || from == StaticType::I32 || from == StaticType::Float;
    case StaticType::Float:
      return from == StaticType::Bool || from == StaticType::Int || from == StaticType::I32 || from == StaticType::F32;
    default: return false;
  }
}
}  // namespace

// The instructions that turn one unboxed type into another. Bool is treated as int, so bool to
// float gives INT_TO_F64. An empty list means that no instruction is emitted, as for int to i32 or
// bool to int, where convert_expr just changes the type.
ConversionOps conversion_opcodes(StaticType from, StaticType to) {
  if (from == StaticType::Bool) from = StaticType::Int;
  const bool integer = from == StaticType::Int || from == StaticType::I32;
  if (integer && to == StaticType::F32) return {op(Op::INT_TO_F32)};
  if (integer && to == StaticType::Float) return {op(Op::INT_TO_F64)};
  if (from == StaticType::F32 && to == StaticType::Float) return {op(Op::F32_TO_F64)};
  if (from == StaticType::Float && to == StaticType::F32) return {op(Op::F64_TO_F32)};
  return {};
}

// Folds the step when the operand is a constant, otherwise wraps it in a unary node. The literal
// flag of the operand survives folding, so a converted literal still counts as one.
std::optional<LoweredExpr> apply_conversion_step(CompilerContext& ctx, uint8_t opcode, LoweredExpr expr,
                                                 StaticType target, SourceSpan span) {
  if (reject_string_operands(ctx, {&expr}, span)) return std::nullopt;
  if (const auto* c = expr.as<lowered::Const>()) {
    const CoreOpResult r = eval_core_unary(opcode, c->word);
    if (r.ok) return make_const(r.word, target, span, expr.constant != 0);
    // A failed fold is only a warning: control falls through and the instruction is emitted, so
    // the error arises when the code runs.
    report_const_error(ctx, r.error, span);
  }
  return make_unary(std::move(expr), opcode, target, span);
}

// Covers the five unboxed targets with one extended instruction each; the conversion from an
// object is left to run time even if its content could be known here. Str, None and Object end in
// the internal error, so callers filter them out first.
std::optional<LoweredExpr> unbox_to_type(CompilerContext& ctx, LoweredExpr expr, StaticType target) {
  ExtOp opcode;
  switch (target) {
    case StaticType::Bool: opcode = ExtOp::UNBOX_TRUTH; break;
    case StaticType::Int: opcode = ExtOp::UNBOX_INT; break;
    case StaticType::I32: opcode = ExtOp::UNBOX_I32; break;
    case StaticType::F32: opcode = ExtOp::UNBOX_F32; break;
    case StaticType::Float: opcode = ExtOp::UNBOX_F64; break;
    default:
      push_error(ctx, "VP_INTERNAL_001", expr.span, cat("对象不能转成 ", type_name(target), "（这是编译器的错误）"));
      return std::nullopt;
  }
  const SourceSpan span = expr.span;
  return make_ext_unary(std::move(expr), ext(opcode), target, span);
}

// Turns a typed value into an object by its static type. An object passes through unchanged, and a
// call without a result is reported as an error of the program, whereas a typed string counts as
// an internal one.
std::optional<LoweredExpr> box_to_object(CompilerContext& ctx, LoweredExpr expr) {
  switch (expr.type) {
    case StaticType::Bool:
      // A constant bool needs no operand to box: the low 32 bits of its word choose between
      // LOAD_TRUE and LOAD_FALSE.
      if (const auto* c = expr.as<lowered::Const>())
        return make_ext({}, ext((c->word & 0xFFFFFFFFull) ? ExtOp::LOAD_TRUE : ExtOp::LOAD_FALSE), 0,
                        StaticType::Object, expr.span);
      return boxed(std::move(expr), ExtOp::BOX_BOOL);
    case StaticType::Int: return boxed(std::move(expr), ExtOp::BOX_INT);
    case StaticType::I32: return boxed(std::move(expr), ExtOp::BOX_I32);
    case StaticType::F32: return boxed(std::move(expr), ExtOp::BOX_F32);
    case StaticType::Float: return boxed(std::move(expr), ExtOp::BOX_F64);
    case StaticType::Object: return expr;
    case StaticType::Str:
      push_error(ctx, "VP_INTERNAL_001", expr.span, "max 档不应出现定型字符串（这是编译器的错误）");
      return std::nullopt;
    case StaticType::None:
      push_error(ctx, "VP_TYPE_009", expr.span, "这个调用没有返回值，不能当作值使用");
      return std::nullopt;
  }
  return std::nullopt;
}

// Carries out a move without judging whether it is allowed: a pair without opcodes is merely
// relabelled. Callers decide that first, as coerce_expr does by refusing float to int.
std::optional<LoweredExpr> convert_expr(CompilerContext& ctx, LoweredExpr expr, StaticType target) {
  if (expr.type == target) return expr;
  if (target == StaticType::Object) return box_to_object(ctx, std::move(expr));
  if (expr.type == StaticType::Object) return unbox_to_type(ctx, std::move(expr), target);
  const bool was_literal = expr.constant != 0;
  const SourceSpan span = expr.span;
  std::optional<LoweredExpr> cur(std::move(expr));
  for (uint8_t o : conversion_opcodes(cur->type, target)) {
    cur = apply_conversion_step(ctx, o, std::move(*cur), target, span);
    if (!cur) return std::nullopt;
  }
  cur->type = target;
  // The flag stays set only if the input was a literal and every step folded. If folding failed,
  // the node is an instruction and must not pass as a literal in a later coerce_expr.
  cur->constant = was_literal && cur->kind() == ExprKind::Const ? 1 : 0;
  return cur;
}

// Tries the moves from the strictest to the loosest: same type, boxing or unboxing, literals that
// adapt to their target, then widening if the caller permits it. Whatever is left is a type error
// with a hint.
std::optional<LoweredExpr> coerce_expr(CompilerContext& ctx, LoweredExpr expr, StaticType target, bool widening,
                                       std::string_view description) {
  const StaticType c = expr.type;
  if (c == StaticType::None) {
    push_error(ctx, "VP_TYPE_009", expr.span, "这个调用没有返回值，不能当作值使用");
    return std::nullopt;
  }
  if (c == target) return expr;
  // Object mixes with every type except None and Str in either direction. A typed string meeting
  // an object target therefore falls through to the mismatch error below.
  if ((c == StaticType::Object && target != StaticType::None && target != StaticType::Str) ||
      (target == StaticType::Object && c != StaticType::Str))
    return convert_expr(ctx, std::move(expr), target);
  // Literals adapt even with widening off. The literal 1 is accepted for an f32 target, while an
  // int variable is accepted there only with widening on.
  if (expr.constant && ((c == StaticType::Int && (target == StaticType::I32 || target == StaticType::F32)) ||
                        (c == StaticType::Float && target == StaticType::F32)))
    return convert_expr(ctx, std::move(expr), target);
  if (widening && widening_accepts(c, target)) return convert_expr(ctx, std::move(expr), target);
  CompileDiagnostic& d = push_error(ctx, "VP_TYPE_002", expr.span,
                                    cat(description, "需要 ", type_name(target), "，实际是 ", type_name(c)));
  set_expected_actual(d, type_name(target), type_name(c));
  set_hint(d, type_mismatch_hint(c, target));
  return std::nullopt;
}

std::string type_mismatch_hint(StaticType actual, StaticType target) {
  if (const char* hint = type_hint(actual, target)) return hint;
  return cat("浮点转整数要显式写 ", type_name(target), "(x)（向零截断）");
}

// Pushes a warning, not an error, because the expression may never be reached at run time. The
// callers then emit the unfolded instruction, which keeps the promise of the hint.
void report_const_error(CompilerContext& ctx, CoreOpError error, SourceSpan span) {
  CompileDiagnostic& d = push_diagnostic(ctx, "VP_CONST_001", kSeverityWarning, span.start, span.end,
                                         cat("常量表达式", core_op_error_text(error)));
  set_hint(d, cat("执行到这里一定会引发 ", core_op_error_exception(error)));
}

// Returns true when an error was pushed, and the caller must then give up. It stops at the first
// string, so two string operands yield one error. Null pointers in the list are skipped.
bool reject_string_operands(CompilerContext& ctx, const std::vector<const LoweredExpr*>& operands, SourceSpan span) {
  for (const LoweredExpr* e : operands) {
    if (e && e->type == StaticType::Str) {
      CompileDiagnostic& d = push_error(ctx, "VP_TYPE_004", span,
                                        "字符串目前只能赋值、传参（例如 msg(\"…\")），还不能参加运算、比较或当条件");
      set_hint(d, "VoraRa Dez 的字符串运算在对象模型（WP2.1）之后提供");
      return true;
    }
  }
  return false;
}

// The opcode is evaluated at compile time only for a constant operand. The result type comes from
// the caller, since the opcode's word alone does not carry it.
std::optional<LoweredExpr> fold_unary_op(CompilerContext& ctx, uint8_t opcode, LoweredExpr operand, StaticType result,
                                         SourceSpan span) {
  if (reject_string_operands(ctx, {&operand}, span)) return std::nullopt;
  if (const auto* c = operand.as<lowered::Const>()) {
    const CoreOpResult r = eval_core_unary(opcode, c->word);
    if (r.ok) return make_const(r.word, result, span, operand.constant != 0);
    report_const_error(ctx, r.error, span);
  }
  return make_unary(std::move(operand), opcode, result, span);
}

// Folds only when both sides are constants, and the result counts as a literal only if both sides
// did. Strings are refused before that, so no string word ever reaches eval_core_binary from here.
std::optional<LoweredExpr> fold_binary_op(CompilerContext& ctx, uint8_t opcode, LoweredExpr left, LoweredExpr right,
                                          StaticType result, SourceSpan span) {
  if (reject_string_operands(ctx, {&left, &right}, span)) return std::nullopt;
  const auto* a = left.as<lowered::Const>();
  const auto* b = right.as<lowered::Const>();
  if (a && b) {
    const CoreOpResult r = eval_core_binary(opcode, a->word, b->word);
    if (r.ok) return make_const(r.word, result, span, left.constant && right.constant);
    report_const_error(ctx, r.error, span);
  }
  return make_binary(std::move(left), std::move(right), opcode, result, span);
}

}  // namespace vorara
