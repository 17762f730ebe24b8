// The expression compiler: literals, names, operators with folding, comparisons and chains,
// conditions, conditional expressions, displays and object calls.
#include "vorara/compiler/expr.h"
#include "vorara/compiler/form.h"
#include "vorara/compiler/host_objects.h"

#include <algorithm>
#include <cstring>

#include <gmp.h>

#include "vesk-pal/text.h"
#include "vorara-parser/ast.h"
#include "scope/scope.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/names.h"
#include "vorara/compiler/strings.h"
#include "vorara/isa.h"

namespace vorara {

namespace ast = vorara_parser;
using vesk_pal::cat;

namespace {

constexpr uint8_t op(Op o) { return static_cast<uint8_t>(o); }
constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

// Bool, Int and I32 are the types that the bitwise operators, the right side of a shift and the
// conversion before `/` accept as integers. Float, F32, Str and Object fall outside.
bool int_like(StaticType t) { return t == StaticType::Bool || t == StaticType::Int || t == StaticType::I32; }
bool fixed(StaticType t) { return t == StaticType::I32 || t == StaticType::F32; }
// Arithmetic treats a bool as an Int, so `True + 1` meets as Int and Int. Comparisons between
// typed operands pass through this as well.
StaticType relabel(StaticType t) { return t == StaticType::Bool ? StaticType::Int : t; }

std::string_view span_text(const CompilerContext& ctx, SourceSpan span) {
  // An empty, inverted or out-of-range span gives empty text instead of letting substr fail.
  // compile_integer counts on that and then falls back to the parsed value.
  if (span.end <= span.start || span.end > ctx.source.size()) return {};
  return ctx.source.substr(span.start, span.end - span.start);
}

void unsupported(CompilerContext& ctx, SourceSpan span, std::string_view what) {
  push_error(ctx, "VP_UNSUPPORTED_002", span, cat("v0 不支持 ", what));
}

// Forms whose lowering is not built yet: refused, so no program misses them.
std::nullopt_t not_yet(CompilerContext& ctx, SourceSpan span) {
  push_error(ctx, "VP_UNSUPPORTED_001", span, "编译器还不能翻译这种表达式");
  return std::nullopt;
}

// Decimal text of digits in `base` (2, 8 or 16); empty when a digit is invalid. GMP converts in
// quasi-linear time, so a literal of a few hundred thousand digits costs no more than reading it.
std::string to_decimal(std::string_view digits, unsigned base) {
  // The caller strips the prefix and lowers the letters first: `0xFF` arrives as "ff" with base 16
  // and leaves as "255". An upper-case digit would count as invalid here.
  if (digits.empty()) return {};
  for (char ch : digits) {
    unsigned d;
    if (ch >= '0' && ch <= '9') d = static_cast<unsigned>(ch - '0');
    else if (ch >= 'a' && ch <= 'f') d = static_cast<unsigned>(ch - 'a' + 10);
    else return {};
    // Letters up to `f` pass the test above for any base, so this is what refuses the `9` of
    // `0o19` or the `2` of `0b12`.
    if (d >= base) return {};
  }
  mpz_t value;
  mpz_init(value);
  const std::string text(digits);
  std::string out;
  if (mpz_set_str(value, text.c_str(), static_cast<int>(base)) == 0) {
    // mpz_sizeinbase may answer one digit too many for base 10 and does not count the closing NUL,
    // hence the extra byte. No room for a sign is needed, because a `-` was already refused as a
    // digit.
    out.resize(mpz_sizeinbase(value, 10) + 1);
    mpz_get_str(out.data(), 10, value);
    // Cuts the buffer at the NUL that GMP wrote. For 255 the buffer has 4 or 5 bytes before this
    // and 3 after it.
    out.resize(std::char_traits<char>::length(out.c_str()));
  }
  mpz_clear(value);
  return out;
}

std::optional<LoweredExpr> compile_integer(CompilerContext& ctx, const ast::NumberValue& v, SourceSpan span) {
  // A value that fits 32 bits becomes a typed Int constant even in object mode, where users that
  // need an object box it later. Going through int32_t keeps the two's complement pattern, so -1
  // is stored as 0xFFFFFFFF.
  if (v.kind == ast::NumberValue::Kind::Int && v.int_value >= INT32_MIN && v.int_value <= INT32_MAX)
    return make_const(static_cast<uint32_t>(static_cast<int32_t>(v.int_value)), StaticType::Int, span, true);
  // A BigInt brings its own text. An Int beyond 32 bits is read back from the source, so that the
  // diagnostic below shows the literal as it was written, for instance in hexadecimal.
  std::string text = v.kind == ast::NumberValue::Kind::BigInt ? v.big_text : std::string(span_text(ctx, span));
  if (text.empty()) text = std::to_string(v.int_value);
  if (!ctx.object_mode()) {
    CompileDiagnostic& d = push_error(ctx, "VP_CONST_001", span, "整数常量超出 int 的范围");
    set_expected_actual(d, "\u22122147483648 \u2026 2147483647", text);
    set_hint(d, "Mini/Tiny 档的 int 是 32 位，越界不会被静默截断");
    return std::nullopt;
  }
  // The digit test and GMP's input below must not see separators: `1_000_000` becomes `1000000`.
  // The diagnostic above still quotes the text with them.
  std::erase(text, '_');
  std::string decimal;
  if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    decimal = text;
  } else {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    unsigned base = 0;
    // The second character picks the base, and 0 means no known prefix. `0x1F` is lowered to
    // `0x1f`, gets base 16, and to_decimal turns "1f" into "31".
    if (lower.size() >= 2 && lower[0] == '0') base = lower[1] == 'x' ? 16 : lower[1] == 'o' ? 8 : lower[1] == 'b' ? 2 : 0;
    if (base && lower.size() > 2) decimal = to_decimal(std::string_view(lower).substr(2), base);
    // A literal of generated code (a match pattern's condition) carries the span of the
    // pattern it came from, whose text is no number: the parsed value is the literal.
    if (decimal.empty() && v.kind == ast::NumberValue::Kind::Int) decimal = std::to_string(v.int_value);
    // An Int has the fallback above and cannot arrive here empty, so this error concerns a BigInt
    // whose text is neither plain decimal nor a valid prefixed number.
    if (decimal.empty()) {
      push_error(ctx, "VP_SYNTAX_001", span, cat("整数字面量 ", text, " 写错了"));
      return std::nullopt;
    }
  }
  ConstantEntry entry;
  entry.kind = ConstantEntry::Integer;
  entry.bytes = std::move(decimal);
  const auto index = add_constant(ctx, std::move(entry), span);
  if (!index) return std::nullopt;
  return make_ext({}, ext(ExtOp::LOAD_CONST_OBJ), *index, StaticType::Object, span);
}

// Shared by text and bytes: the kind tells the constant table how to read the same std::string.
// The result is a load by table index, so it has type Object and no constant word that folding
// could use.
std::optional<LoweredExpr> object_constant(CompilerContext& ctx, uint32_t kind, std::string bytes, SourceSpan span) {
  ConstantEntry entry;
  entry.kind = kind;
  entry.bytes = std::move(bytes);
  const auto index = add_constant(ctx, std::move(entry), span);
  if (!index) return std::nullopt;
  return make_ext({}, ext(ExtOp::LOAD_CONST_OBJ), *index, StaticType::Object, span);
}

LoweredExpr call_builtin_node(LoweredExpr builtin, std::vector<LoweredExpr> args, SourceSpan span) {
  // The count leaves out the callee, which sits in front of the arguments: `format(v, spec)` has
  // three operands and the count 2. It is taken before the loop moves the arguments away.
  const auto n = static_cast<uint32_t>(args.size());
  std::vector<LoweredExpr> operands;
  operands.push_back(std::move(builtin));
  for (LoweredExpr& a : args) operands.push_back(std::move(a));
  return make_ext(std::move(operands), ext(ExtOp::CALL_OBJ), n, StaticType::Object, span);
}

// The object `+` of two values (string concatenation, list joining).
LoweredExpr string_add(LoweredExpr left, LoweredExpr right, SourceSpan span) {
  // Operand 0 of BINARY is the code that kBinaryCodes gives for `+`. Both sides must already be
  // objects, since nothing is boxed here.
  std::vector<LoweredExpr> operands;
  operands.push_back(std::move(left));
  operands.push_back(std::move(right));
  return make_ext(std::move(operands), ext(ExtOp::BINARY), 0, StaticType::Object, span);
}

// ---- operators ----

constexpr const char* kBinarySymbols[] = {"+", "-", "*", "@", "/", "%", "**", "<<", ">>", "|", "^", "&", "//"};
// Indexed by the parser's operator kind, in the same order as kBinarySymbols, and gives the
// operand of BINARY. The two orders differ: `//` is kind 12 but code 4, and `@` is kind 3 but code
// 12. A change to the parser's enum has to be carried into both tables.
constexpr uint8_t kBinaryCodes[] = {0, 1, 2, 12, 3, 5, 6, 7, 8, 10, 11, 9, 4};

// The typed opcode of an arithmetic operator for a common type; 0 when refused.
uint8_t arithmetic_opcode(uint8_t o, StaticType t) {
  // One row per operator, one column per numeric type. The rows are indexed straight by the
  // operator kind, so they have to stay in the order `+`, `-`, `*`, which are kinds 0 to 2.
  struct Row { Op i, i32, f32, f64; };
  static constexpr Row rows[] = {
      {Op::ADD_INT, Op::ADD_I32, Op::ADD_F32, Op::ADD_F64},  // +
      {Op::SUB_INT, Op::SUB_I32, Op::SUB_F32, Op::SUB_F64},  // -
      {Op::MUL_INT, Op::MUL_I32, Op::MUL_F32, Op::MUL_F64},  // *
  };
  auto pick = [&](Op i, Op i32, Op f32, Op f64) {
    switch (t) {
      case StaticType::Int: return op(i);
      case StaticType::I32: return op(i32);
      case StaticType::F32: return op(f32);
      case StaticType::Float: return op(f64);
      // Bool lands here too. Callers relabel or unify the operands first, so a Bool pair arrives
      // as Int.
      default: return uint8_t{0};
    }
  };
  if (o <= 2) return pick(rows[o].i, rows[o].i32, rows[o].f32, rows[o].f64);
  if (o == 5) return pick(Op::MOD_INT, Op::MOD_I32, Op::MOD_F32, Op::MOD_F64);
  if (o == 12) return pick(Op::FLOORDIV_INT, Op::FLOORDIV_I32, Op::FLOORDIV_F32, Op::FLOORDIV_F64);
  // `/`, the shifts and the bitwise operators get their opcodes in compile_typed_binary, because
  // their operand rules differ. They do not come through this table.
  return 0;
}

// The common type of two operands, or the fixed-width type that refuses them (second).
struct Unification { std::optional<StaticType> common; StaticType blame = StaticType::None; };
// Only types and the literal flags are looked at; the conversion itself is left to the caller.
// This lets a comparison chain settle its links before it moves an operand.
Unification common_operand_type(StaticType l, bool l_literal, StaticType r, bool r_literal) {
  l = relabel(l);
  r = relabel(r);
  if (l == r) return {l};
  // Int and Float mix without a cast, literal or not: `i + 1.5` is computed as Float. The
  // fixed-width types below are stricter and give way to literals only.
  if ((l == StaticType::Int && r == StaticType::Float) || (l == StaticType::Float && r == StaticType::Int))
    return {StaticType::Float};
  // A literal takes the fixed-width type of the other side: I32 with `1` is I32, F32 with `1` or
  // `1.5` is F32. I32 with `1.5` is refused and I32 takes the blame, since the fraction has no
  // place in it.
  if (fixed(l) && r_literal) {
    if (r == StaticType::Int) return {l};
    if (r == StaticType::Float && l == StaticType::F32) return {StaticType::F32};
    if (r == StaticType::Float) return {std::nullopt, l};
  }
  // The mirror of the case above for a literal on the left. `1.5 + i32` falls through both tests
  // and blames the right side.
  if (fixed(r) && l_literal) {
    if (l == StaticType::Int) return {r};
    if (l == StaticType::Float && r == StaticType::F32) return {StaticType::F32};
    return {std::nullopt, fixed(l) ? l : r};
  }
  // With no fixed-width type involved, as for Str with Int, there is none to blame.
  // StaticType::None then makes the report give the general hint about explicit conversion.
  if (!fixed(l) && !fixed(r)) return {std::nullopt, StaticType::None};
  // What is left has a fixed-width side and no literal that suits it, such as I32 with an Int
  // variable or I32 with F32. If both sides are fixed, the left one is named.
  return {std::nullopt, fixed(l) ? l : r};
}

void report_unify_failure(CompilerContext& ctx, const Unification& u, StaticType l, StaticType r,
                          std::string_view symbol, SourceSpan span) {
  // The types are relabelled for the message too, so a bool operand is reported under the name of
  // Int, the type in which it was judged.
  CompileDiagnostic& d = push_error(ctx, "VP_TYPE_003", span,
                                    cat(symbol, " 两边的类型不能混合：", type_name(relabel(l)), " 与 ", type_name(relabel(r))));
  if (u.blame == StaticType::None) {
    set_hint(d, "用 int()/float() 显式转换");
  } else {
    const char* n = type_name(u.blame);
    set_hint(d, cat("定宽类型 ", n, " 只与同类型或字面量混合运算；用 ", n, "(x) 或 int()/float() 显式转换"));
  }
}

std::optional<LoweredExpr> compile_typed_unary(CompilerContext& ctx, ast::UnaryOpKind o, LoweredExpr operand,
                                               SourceSpan span) {
  // Relabelling first means that `-True` and `~True` are typed as Int and use the integer opcodes.
  const StaticType t = relabel(operand.type);
  const char* symbol = o == ast::UnaryOpKind::Invert ? "~" : o == ast::UnaryOpKind::UAdd ? "+" : "-";
  const bool numeric = t == StaticType::Int || t == StaticType::I32 || t == StaticType::F32 || t == StaticType::Float;
  // Unary plus needs no instruction. The operand is passed on with the relabelled type, so `+True`
  // is an Int, and with the span of the whole expression.
  if (o == ast::UnaryOpKind::UAdd && numeric) {
    operand.type = t;
    operand.span = span;
    return operand;
  }
  // 0 stands for "no opcode found" and is tested below, as in arithmetic_opcode. `~` has an opcode
  // for the two integer types only, so `~1.5` ends in the error.
  uint8_t opcode = 0;
  if (o == ast::UnaryOpKind::USub) {
    opcode = t == StaticType::Int ? op(Op::NEG_INT) : t == StaticType::I32 ? op(Op::NEG_I32)
           : t == StaticType::F32 ? op(Op::NEG_F32) : t == StaticType::Float ? op(Op::NEG_F64) : 0;
  } else if (o == ast::UnaryOpKind::Invert && (t == StaticType::Int || t == StaticType::I32)) {
    opcode = op(Op::INVERT);
  }
  if (!opcode) {
    // When this returns true the general type error is skipped, so one bad operand does not also
    // get the second message.
    if (reject_string_operands(ctx, {&operand}, span)) return std::nullopt;
    push_error(ctx, "VP_TYPE_004", span, cat(type_name(t), " 不支持一元 ", symbol));
    return std::nullopt;
  }
  return fold_unary_op(ctx, opcode, std::move(operand), t, span);
}

std::optional<LoweredExpr> compile_unary(CompilerContext& ctx, const ast::AstExpr& e, const ast::expr::UnaryOp& u) {
  if (u.op == ast::UnaryOpKind::Not) {
    // The whole `not` expression is handed over, not its operand, because compile_condition strips
    // the `not` itself. The condition that comes back already includes the negation.
    auto cond = compile_condition(ctx, e);
    if (!cond) return std::nullopt;
    if (const auto* b = cond->as<lowered::BoolConst>()) return make_const(b->value ? 1 : 0, StaticType::Bool, e.span, true);
    // A plain negated integer or bool can use one NOT instruction on the value. Compound
    // conditions such as `not (a and b)` go on to not_as_value, which selects between the two bool
    // constants.
    if (auto* n = cond->as<lowered::Not>(); n && n->inner) {
      if (auto* v = n->inner->as<lowered::CondExpr>(); v && int_like(v->value.type))
        return fold_unary_op(ctx, op(Op::NOT), std::move(v->value), StaticType::Bool, e.span);
    }
    return not_as_value(std::move(*cond), e.span);
  }
  // `-2147483648` is parsed as a minus applied to 2147483648, which does not fit 32 bits. Compiled
  // on its own the operand would be refused in a typed profile, so the pair is recognised before
  // the operand is compiled.
  if (u.op == ast::UnaryOpKind::USub && u.operand) {
    if (const auto* n = u.operand->as<ast::expr::Number>();
        n && n->value.kind == ast::NumberValue::Kind::Int && n->value.int_value == 2147483648LL)
      return make_const(static_cast<uint32_t>(INT32_MIN), StaticType::Int, e.span, true);
  }
  if (!u.operand) return std::nullopt;
  auto operand = compile_expr(ctx, *u.operand);
  if (!operand) return std::nullopt;
  // A fixed-width operand keeps its typed instruction even in object mode; boxing it would lose
  // its width.
  if (!ctx.object_mode() || fixed(operand->type)) return compile_typed_unary(ctx, u.op, std::move(*operand), e.span);
  if (operand->type != StaticType::Object && operand->kind() == ExprKind::Const) {
    // In object mode a constant is folded on trial. The result counts only if it is again a
    // constant and nothing was reported; otherwise the new diagnostics are cut off and the
    // operation is left to run time. `~1.5` takes that way. The operand is passed as a copy
    // because the boxing below still needs it.
    const size_t mark = ctx.diagnostics.size();
    auto folded = compile_typed_unary(ctx, u.op, *operand, e.span);
    if (folded && folded->kind() == ExprKind::Const && ctx.diagnostics.size() == mark) return folded;
    ctx.diagnostics.resize(mark);
  }
  auto boxed = box_to_object(ctx, std::move(*operand));
  if (!boxed) return std::nullopt;
  // `not` returned near the top, so `~` is what remains for code 2.
  const uint32_t code = u.op == ast::UnaryOpKind::USub ? 0 : u.op == ast::UnaryOpKind::UAdd ? 1 : 2;
  std::vector<LoweredExpr> operands;
  operands.push_back(std::move(*boxed));
  return make_ext(std::move(operands), ext(ExtOp::UNARY), code, StaticType::Object, e.span);
}

// ---- comparisons ----

constexpr const char* kCompareSymbols[] = {"==", "!=", "<", "<=", ">", ">=", "is", "is not", "in", "not in"};

// Gives the first opcode of a group of six. Callers add the comparison kind, 0 to 5 in the order
// of kCompareSymbols, so the opcodes of a group must stay consecutive and in that order. For two
// Floats, `<` is EQ_F64 + 2. Bool, Int and I32 share the 32-bit group.
uint8_t compare_base(StaticType t) {
  return t == StaticType::F32 ? op(Op::EQ_F32) : t == StaticType::Float ? op(Op::EQ_F64) : op(Op::EQ_S32);
}

// The string extension of a typed profile: string operators and comparisons of their own.
bool has_string_extension(const CompilerContext& ctx) {
  return !ctx.object_mode() && ctx.profile && (ctx.profile->capabilities & 0x200);
}

std::optional<LoweredExpr> compile_compare(CompilerContext& ctx, const ast::AstExpr& e, const ast::expr::Compare& c) {
  std::vector<std::optional<LoweredExpr>> operands;
  bool failed = !c.left;
  // The operands are compiled before the first check for failure, so that an error in one does not
  // hide the errors in the others.
  if (c.left) operands.push_back(compile_expr(ctx, *c.left));
  for (const ast::AstExpr& r : c.comparators) operands.push_back(compile_expr(ctx, r));
  for (const auto& o : operands) failed |= !o;
  // n operators need n + 1 operands. The code below indexes by that rule and dereferences each
  // operand without asking again.
  if (failed || c.ops.empty() || operands.size() != c.ops.size() + 1) return std::nullopt;

  bool object_form = false;
  for (const auto& o : operands) object_form |= o->type == StaticType::Object;
  // Kinds from 6 up are `is`, `is not`, `in` and `not in`. They have no typed opcode, so one of
  // them moves the whole chain to the object form, even between two plain integers.
  for (ast::CmpOpKind k : c.ops) object_form |= static_cast<uint8_t>(k) >= 6;
  if (object_form && !ctx.object_mode()) {
    for (ast::CmpOpKind k : c.ops)
      if (static_cast<uint8_t>(k) >= 6) unsupported(ctx, e.span, kCompareSymbols[static_cast<uint8_t>(k)]);
    return std::nullopt;
  }
  bool any_string = false;
  for (const auto& o : operands) any_string |= o->type == StaticType::Str;
  if (any_string && has_string_extension(ctx)) {
    if (c.ops.size() > 1) {
      set_hint(push_error(ctx, "VP_UNSUPPORTED_002", e.span, "字符串的链式比较还不支持"), "拆开写：a < b and b < c");
      return std::nullopt;
    }
    if (operands[0]->type != StaticType::Str || operands[1]->type != StaticType::Str) {
      CompileDiagnostic& d = push_error(ctx, "VP_TYPE_004", e.span,
                                        cat(type_name(operands[0]->type), " 和 ", type_name(operands[1]->type), " 不能比较"));
      set_hint(d, "先转换成同一种类型：str(x) 或 int(s)");
      return std::nullopt;
    }
    return compare_strings(ctx, static_cast<uint8_t>(c.ops[0]), std::move(*operands[0]), std::move(*operands[1]), e.span);
  }
  {
    std::vector<const LoweredExpr*> all;
    for (const auto& o : operands) all.push_back(&*o);
    if (reject_string_operands(ctx, all, e.span)) return std::nullopt;
  }
  // One object operand is enough to box them all, so a chain never mixes typed and object links.
  if (object_form) {
    std::vector<LoweredExpr> boxed;
    for (auto& o : operands) {
      auto b = box_to_object(ctx, std::move(*o));
      if (!b) return std::nullopt;
      boxed.push_back(std::move(*b));
    }
    // A single object comparison has type Object, while a chain of them has type Bool. Code that
    // uses the result has to go by the type and not assume Bool after a comparison.
    if (c.ops.size() == 1)
      return make_ext(std::move(boxed), ext(ExtOp::COMPARE), static_cast<uint8_t>(c.ops[0]), StaticType::Object, e.span);
    lowered::CompareChain chain;
    chain.first = std::move(boxed[0]);
    for (size_t k = 0; k < c.ops.size(); ++k) {
      lowered::ChainLink link;
      link.right = std::move(boxed[k + 1]);
      // In `a < b < c` the value of `b` is the right side of one link and the left side of the
      // next. The temporary holds it, so that `b` is evaluated once. The last right side is not
      // needed again and gets no slot.
      if (k + 1 < c.ops.size()) link.temporary = declare_temporary(ctx, StaticType::Object);
      link.object_compare = true;
      link.compare = static_cast<uint8_t>(c.ops[k]);
      chain.links.push_back(std::move(link));
    }
    LoweredExpr out;
    out.node = std::move(chain);
    out.type = StaticType::Bool;
    out.span = e.span;
    return out;
  }
  const auto code = [&](size_t k) { return static_cast<uint8_t>(c.ops[k]); };
  if (c.ops.size() == 1) {
    // For one comparison the two operands are brought to a common type up front, and two constants
    // can then be folded. The chain below cannot do this, since a middle operand may need two
    // different types.
    auto pair = unify_operand_types(ctx, std::move(*operands[0]), std::move(*operands[1]), kCompareSymbols[code(0)], e.span);
    if (!pair) return std::nullopt;
    const uint8_t opcode = static_cast<uint8_t>(compare_base(pair->first.type) + code(0));
    return fold_binary_op(ctx, opcode, std::move(pair->first), std::move(pair->second), StaticType::Bool, e.span);
  }
  lowered::CompareChain chain;
  // The first pass reads types and literal flags and the second moves the operands. They cannot be
  // joined, because operand k + 1 belongs to link k and is looked at again as the left side of
  // link k + 1.
  for (size_t k = 0; k < c.ops.size(); ++k) {
    const LoweredExpr& l = *operands[k];
    const LoweredExpr& r = *operands[k + 1];
    const Unification u = common_operand_type(l.type, l.constant != 0, r.type, r.constant != 0);
    if (!u.common) {
      report_unify_failure(ctx, u, l.type, r.type, kCompareSymbols[code(k)], e.span);
      return std::nullopt;
    }
    lowered::ChainLink link;
    // Conversions belong to a link, not to the operand. In `1 < i < 2.5` with an Int `i`, the
    // first link compares Int with Int and the second converts `i` to Float.
    link.left_conversions = conversion_opcodes(l.type, *u.common);
    link.right_conversions = conversion_opcodes(r.type, *u.common);
    link.compare = static_cast<uint8_t>(compare_base(*u.common) + code(k));
    chain.links.push_back(std::move(link));
  }
  chain.first = std::move(*operands[0]);
  for (size_t k = 0; k < chain.links.size(); ++k) {
    // The type is read before the operand is moved. The temporary keeps the operand's own type and
    // not the common one, since the next link applies its left_conversions to the stored value.
    const StaticType t = operands[k + 1]->type;
    chain.links[k].right = std::move(*operands[k + 1]);
    if (k + 1 < chain.links.size()) chain.links[k].temporary = declare_temporary(ctx, t);
  }
  LoweredExpr out;
  out.node = std::move(chain);
  out.type = StaticType::Bool;
  out.span = e.span;
  return out;
}

// ---- and / or, conditional expressions ----

std::optional<LoweredExpr> compile_bool_op(CompilerContext& ctx, const ast::AstExpr& e, const ast::expr::BoolOp& b) {
  std::vector<std::optional<LoweredExpr>> values;
  bool failed = b.values.empty();
  // Each value is compiled even after a failure, to report its errors as well. The same holds for
  // the conditions in compile_condition.
  for (const ast::AstExpr& v : b.values) {
    values.push_back(compile_expr(ctx, v));
    failed |= !values.back();
  }
  if (failed) return std::nullopt;
  {
    std::vector<const LoweredExpr*> all;
    for (const auto& v : values) all.push_back(&*v);
    if (reject_string_operands(ctx, all, e.span)) return std::nullopt;
  }
  const bool is_and = b.op == ast::BoolOpKind::And;
  // The values are joined from the left: `a and b and c` becomes `(a and b) and c`, with the types
  // unified at each step.
  LoweredExpr acc = std::move(*values[0]);
  for (size_t i = 1; i < values.size(); ++i) {
    auto pair = unify_branch_types(ctx, std::move(acc), std::move(*values[i]), is_and ? "and 的两边" : "or 的两边");
    if (!pair) return std::nullopt;
    const StaticType t = pair->first.type;
    // A constant left side decides at once which side is the result: `1 and x` is `x`, `0 and x`
    // is 0 and `1 or x` is 1. The side that is dropped has been compiled and type-checked all the
    // same.
    if (const auto* c = pair->first.as<lowered::Const>()) {
      const bool truth = const_truth(c->word, t);
      acc = (truth == is_and) ? std::move(pair->second) : std::move(pair->first);
      // The chosen side carries the type agreed for both, so the type of the expression does not
      // depend on which side was constant.
      acc.type = t;
      continue;
    }
    lowered::ShortCircuit s;
    s.left = std::move(pair->first);
    s.right = std::move(pair->second);
    s.is_and = is_and;
    acc = LoweredExpr{};
    acc.node = std::move(s);
    acc.type = t;
  }
  acc.span = e.span;
  return acc;
}

std::optional<LoweredExpr> compile_if_exp(CompilerContext& ctx, const ast::AstExpr& e, const ast::expr::IfExp& x) {
  if (!x.test || !x.body || !x.orelse) return std::nullopt;
  auto test = compile_condition(ctx, *x.test);
  auto body = compile_expr(ctx, *x.body);
  // Both branches are compiled and must agree in type even when the test is constant, so a mistake
  // in the dropped branch is still reported.
  auto orelse = compile_expr(ctx, *x.orelse);
  if (!test || !body || !orelse) return std::nullopt;
  auto pair = unify_branch_types(ctx, std::move(*body), std::move(*orelse), "条件表达式的两个分支");
  if (!pair) return std::nullopt;
  const StaticType t = pair->first.type;
  if (const auto* b = test->as<lowered::BoolConst>()) {
    LoweredExpr chosen = b->value ? std::move(pair->first) : std::move(pair->second);
    chosen.type = t;
    // A branch picked by a constant test keeps its own span; the node built below takes the span
    // of the whole expression.
    return chosen;
  }
  lowered::IfElse node;
  node.condition = std::move(*test);
  node.if_true = std::move(pair->first);
  node.if_false = std::move(pair->second);
  LoweredExpr out;
  out.node = std::move(node);
  out.type = t;
  out.span = e.span;
  return out;
}

// ---- displays and calls ----

}  // namespace

std::optional<std::vector<LoweredExpr>> boxed_items(CompilerContext& ctx, const std::vector<ast::AstExpr>& items) {
  std::vector<LoweredExpr> out;
  bool failed = false;
  for (const ast::AstExpr& i : items) {
    auto v = compile_expr(ctx, i);
    if (v) v = box_to_object(ctx, std::move(*v));
    if (!v) {
      failed = true;
      // A failing item does not stop the loop, so the later items report their errors too. Because
      // of that the collected list may have gaps, and it is thrown away after the loop.
      continue;
    }
    out.push_back(std::move(*v));
  }
  if (failed) return std::nullopt;
  return out;
}

namespace {

// A display with `*` items: runs of plain items as lists, `*x` as list(x), joined by BINARY 0;
// a tuple or set display converts the list at the end.
std::optional<LoweredExpr> build_starred_sequence(CompilerContext& ctx, const std::vector<ast::AstExpr>& items,
                                                  ExtOp build, SourceSpan span) {
  // `[1, *a, 2]` becomes `[1] + list(a) + [2]`. acc holds what has been joined so far, and run
  // holds the plain items seen since the last starred one.
  std::optional<LoweredExpr> acc;
  std::vector<LoweredExpr> run;
  bool failed = false;
  auto add = [&](LoweredExpr piece) { acc = acc ? string_add(std::move(*acc), std::move(piece), span) : std::move(piece); };
  auto flush = [&] {
    if (run.empty()) return;
    // The size is read first, because the vector is moved into the node in the call below. The
    // clear afterwards puts the moved-from vector back into a known empty state for the next run.
    const auto n = static_cast<uint32_t>(run.size());
    add(make_ext(std::move(run), ext(ExtOp::BUILD_LIST), n, StaticType::Object, span));
    run.clear();
  };
  auto convert = [&](const char* builtin, LoweredExpr value) -> std::optional<LoweredExpr> {
    auto b = load_builtin(ctx, builtin, span);
    if (!b) return std::nullopt;
    std::vector<LoweredExpr> args;
    args.push_back(std::move(value));
    return call_builtin_node(std::move(*b), std::move(args), span);
  };
  for (const ast::AstExpr& i : items) {
    const auto* star = i.as<ast::expr::Starred>();
    auto v = compile_expr(ctx, star && star->value ? *star->value : i);
    if (v) v = box_to_object(ctx, std::move(*v));
    // After the first failure the loop goes on compiling for diagnostics but adds no more pieces.
    if (!v || failed) {
      failed = true;
      continue;
    }
    if (!star) {
      run.push_back(std::move(*v));
      continue;
    }
    // The waiting plain items must be added before the starred one, otherwise `[1, *a]` would come
    // out with 1 after the items of `a`.
    flush();
    // A starred item may be any iterable, while the `+` that joins the pieces needs a list on both
    // sides. Hence the call to `list` even when the value may be a list already.
    auto listed = convert("list", std::move(*v));
    if (!listed) {
      failed = true;
      continue;
    }
    add(std::move(*listed));
  }
  flush();
  if (failed || !acc) return std::nullopt;
  // The pieces are lists whatever the display is, so a tuple or set is made by one conversion at
  // the end: `(*a, 1)` becomes `tuple(list(a) + [1])`.
  if (build == ExtOp::BUILD_TUPLE) return convert("tuple", std::move(*acc));
  if (build == ExtOp::BUILD_SET) return convert("set", std::move(*acc));
  return acc;
}

std::optional<LoweredExpr> compile_display(CompilerContext& ctx, const ast::AstExpr& e,
                                           const std::vector<ast::AstExpr>& items, ExtOp build, const char* word) {
  if (!ctx.object_mode()) {
    unsupported(ctx, e.span, word);
    return std::nullopt;
  }
  bool starred = false;
  for (const ast::AstExpr& i : items) starred |= i.as<ast::expr::Starred>() != nullptr;
  if (starred) return build_starred_sequence(ctx, items, build, e.span);
  auto boxed = boxed_items(ctx, items);
  if (!boxed) return std::nullopt;
  // 65535 elements are accepted and 65536 are refused.
  if (boxed->size() > 0xFFFF) {
    push_error(ctx, "VP_LIMIT_001", e.span, "一个容器里的元素太多");
    return std::nullopt;
  }
  return build_display(ctx, std::move(*boxed), build, e.span);
}

// Declared ahead because the two functions call each other: a format spec may contain replacement
// fields, as in `f"{x:{width}}"`, and a field may have a spec.
std::optional<std::vector<LoweredExpr>> compile_formatted_value(CompilerContext& ctx, const ast::FStringField& f);

// The parts of a format spec as one string object.
std::optional<LoweredExpr> compile_format_spec(CompilerContext& ctx, const std::vector<ast::FStringPart>& parts,
                                               SourceSpan span) {
  // An absent spec becomes the empty string, so that compile_formatted_value can call `format`
  // with two arguments in each case.
  if (parts.empty()) return object_constant(ctx, ConstantEntry::Text, "", span);
  std::optional<LoweredExpr> acc;
  bool failed = false;
  for (const ast::FStringPart& p : parts) {
    std::optional<LoweredExpr> piece;
    if (const auto* lit = std::get_if<ast::FStringLiteral>(&p.part)) {
      piece = object_constant(ctx, ConstantEntry::Text, lit->text, lit->span);
    } else if (auto pieces = compile_formatted_value(ctx, std::get<ast::FStringField>(p.part))) {
      // A field can give two pieces, its debug text and its formatted value. They are joined here,
      // so that one part of the spec is one string.
      for (LoweredExpr& x : *pieces) piece = piece ? string_add(std::move(*piece), std::move(x), span) : std::move(x);
    }
    if (!piece) {
      failed = true;
      continue;
    }
    acc = acc ? string_add(std::move(*acc), std::move(*piece), span) : std::move(*piece);
  }
  if (failed || !acc) return std::nullopt;
  return acc;
}

// One replacement field: [debug text,] format(value or its conversion, spec).
std::optional<std::vector<LoweredExpr>> compile_formatted_value(CompilerContext& ctx, const ast::FStringField& f) {
  std::vector<LoweredExpr> pieces;
  bool failed = !f.value;
  // For `f"{x=}"` the text `x=` is a piece of its own and comes before the value.
  if (f.debug_text) {
    auto t = object_constant(ctx, ConstantEntry::Text, *f.debug_text, f.span);
    if (t) pieces.push_back(std::move(*t));
    else failed = true;
  }
  std::optional<LoweredExpr> value;
  if (f.value) {
    value = compile_expr(ctx, *f.value);
    // A call without a result is reported here with a message that fits an f-string. Resetting the
    // value lets the spec still be compiled for its errors before the function gives up.
    if (value && value->type == StaticType::None) {
      push_error(ctx, "VP_TYPE_009", f.value->span, "这个调用没有返回值，不能转成字符串");
      value.reset();
    }
    if (value) value = box_to_object(ctx, std::move(*value));
  }
  const bool has_spec = f.format_spec && !f.format_spec->empty();
  auto spec = compile_format_spec(ctx, has_spec ? *f.format_spec : std::vector<ast::FStringPart>{}, f.span);
  if (failed || !value || !spec) return std::nullopt;
  const char* conversion = nullptr;
  switch (f.conversion) {
    case ast::ConversionKind::Str: conversion = "str"; break;
    case ast::ConversionKind::Repr: conversion = "repr"; break;
    case ast::ConversionKind::Ascii: conversion = "ascii"; break;
    // With `=` and neither conversion nor spec the value is shown with `repr`. A spec turns this
    // off: `f"{x=:>5}"` formats the value itself. An empty spec, as in `f"{x=:}"`, counts as none.
    case ast::ConversionKind::None: if (f.debug_text && !has_spec) conversion = "repr"; break;
  }
  if (conversion) {
    auto builtin = load_builtin(ctx, conversion, f.span);
    if (!builtin) return std::nullopt;
    std::vector<LoweredExpr> args;
    args.push_back(std::move(*value));
    value = call_builtin_node(std::move(*builtin), std::move(args), f.span);
  }
  // The conversion is applied inside the format call: `f"{x!r:>10}"` becomes `format(repr(x),
  // ">10")`. Going through `format` without a spec too makes the piece a string that `+` can join.
  auto format = load_builtin(ctx, "format", f.span);
  if (!format) return std::nullopt;
  std::vector<LoweredExpr> args;
  args.push_back(std::move(*value));
  args.push_back(std::move(*spec));
  pieces.push_back(call_builtin_node(std::move(*format), std::move(args), f.span));
  return pieces;
}

std::optional<LoweredExpr> compile_joined_str(CompilerContext& ctx, const ast::AstExpr& e, const ast::expr::JoinedStr& j) {
  if (!ctx.object_mode()) return compile_typed_joined_str(ctx, e);
  std::vector<LoweredExpr> pieces;
  bool failed = false;
  for (const ast::FStringPart& p : j.parts) {
    if (const auto* lit = std::get_if<ast::FStringLiteral>(&p.part)) {
      auto t = object_constant(ctx, ConstantEntry::Text, lit->text, lit->span);
      if (t) pieces.push_back(std::move(*t));
      else failed = true;
      continue;
    }
    auto field = compile_formatted_value(ctx, std::get<ast::FStringField>(p.part));
    if (!field) {
      failed = true;
      continue;
    }
    for (LoweredExpr& x : *field) pieces.push_back(std::move(x));
  }
  if (failed) return std::nullopt;
  // `f""` has no parts and there is no first piece to start from, so it becomes the empty text
  // constant.
  if (pieces.empty()) return object_constant(ctx, ConstantEntry::Text, "", e.span);
  LoweredExpr acc = std::move(pieces[0]);
  for (size_t i = 1; i < pieces.size(); ++i) acc = string_add(std::move(acc), std::move(pieces[i]), e.span);
  acc.span = e.span;
  return acc;
}

// `{k: v, **m}`: literal pairs in one BUILD_DICT, `**m` merged in with `__merge__`.
std::optional<LoweredExpr> compile_dict(CompilerContext& ctx, const ast::AstExpr& e, const ast::expr::Dict& d) {
  if (!ctx.object_mode()) {
    unsupported(ctx, e.span, "dict");
    return std::nullopt;
  }
  std::optional<LoweredExpr> acc;
  // Keys and values waiting for a BUILD_DICT, flat as key, value, key, value. Its length stays
  // even, since the two are pushed together.
  std::vector<LoweredExpr> pending;
  auto merge = [&](LoweredExpr x, LoweredExpr y) -> std::optional<LoweredExpr> {
    auto callee = load_builtin(ctx, "__merge__", e.span);
    if (!callee) return std::nullopt;
    std::vector<LoweredExpr> operands;
    operands.push_back(std::move(*callee));
    operands.push_back(std::move(x));
    operands.push_back(std::move(y));
    return make_ext(std::move(operands), ext(ExtOp::CALL_OBJ), 2, StaticType::Object, e.span);
  };
  // Used in the middle of the display and at its end. The clear is needed because the vector has
  // been moved from and the loop goes on filling it.
  auto built = [&]() {
    auto out = build_display(ctx, std::move(pending), ExtOp::BUILD_DICT, e.span);
    pending.clear();
    return out;
  };
  // After a failing item the others are still compiled, so that each reports its errors.
  bool failed = false;
  for (const ast::AstDictItem& item : d.items) {
    if (!item.value) return std::nullopt;
    // An item without a key is a `**m`. A key is compiled before its value, which is also the
    // order in which the two operands stand.
    if (item.key) {
      auto k = compile_expr(ctx, *item.key);
      if (k) k = box_to_object(ctx, std::move(*k));
      auto v = compile_expr(ctx, *item.value);
      if (v) v = box_to_object(ctx, std::move(*v));
      if (!k || !v || failed) {
        failed = true;
        continue;
      }
      pending.push_back(std::move(*k));
      pending.push_back(std::move(*v));
      continue;
    }
    // The pairs before a `**` have to go in first, because a later entry replaces an earlier one
    // with the same key. `{"a": 1, **m, "b": 2}` becomes merge(merge({"a": 1}, m), {"b": 2}).
    if (!pending.empty()) {
      auto run = built();
      if (!run) return std::nullopt;
      if (acc) {
        acc = merge(std::move(*acc), std::move(*run));
        if (!acc) return std::nullopt;
      } else {
        acc = std::move(*run);
      }
    }
    auto m = compile_expr(ctx, *item.value);
    if (m) m = box_to_object(ctx, std::move(*m));
    if (!m || failed) {
      failed = true;
      continue;
    }
    // A display that begins with `**m` starts from an empty dict, so `{**m}` is the result of a
    // merge and not `m` itself.
    if (!acc) acc = make_ext({}, ext(ExtOp::BUILD_DICT), 0, StaticType::Object, e.span);
    acc = merge(std::move(*acc), std::move(*m));
    if (!acc) return std::nullopt;
  }
  if (failed) return std::nullopt;
  // The vector holds two entries per pair, hence the division: 65535 pairs pass and 65536 do not.
  if (pending.size() / 2 > 0xFFFF) {
    push_error(ctx, "VP_LIMIT_001", e.span, "一个容器里的元素太多");
    return std::nullopt;
  }
  // Without any `**` a single BUILD_DICT is the whole result. The empty display `{}` ends here
  // too, with nothing pending.
  if (!acc) return built();
  if (!pending.empty()) {
    auto run = built();
    if (!run) return std::nullopt;
    return merge(std::move(*acc), std::move(*run));
  }
  return acc;
}

}  // namespace

// A kind outside the table gives 0, which is also the code of `+`. Callers therefore have to pass
// a valid operator kind.
uint8_t binary_code(uint8_t o) { return o < 13 ? kBinaryCodes[o] : 0; }

uint8_t declare_local(CompilerContext& ctx, std::string_view name, StaticType type, bool fixed_type) {
  FunctionBuilder& b = ctx.builder;
  // A slot number is the position in b.slots and has to fit one byte. The cap keeps the cast from
  // wrapping round to slot 0. The vector itself goes on growing, so its size still tells how many
  // slots were asked for.
  const auto slot = static_cast<uint8_t>(std::min<size_t>(b.slots.size(), 255));
  b.slots.push_back({std::string(name), fixed_type, type});
  // Declaring a name again points it at the newest slot, while the older entry stays in b.slots.
  b.local_slots[std::string(name)] = slot;
  return slot;
}

uint8_t declare_temporary(CompilerContext& ctx, StaticType type) {
  // `$` cannot occur in a Python identifier, so a temporary cannot clash with a variable of the
  // program. The counter keeps temporaries of one function apart.
  const std::string name = cat("$", ctx.builder.temporary_counter++);
  return declare_local(ctx, name, type, true);
}

std::optional<LoweredExpr> truth_value(CompilerContext& ctx, LoweredExpr value) {
  // Read before the switch, since the calls below move the value away.
  const SourceSpan span = value.span;
  switch (value.type) {
    case StaticType::F32: return fold_unary_op(ctx, op(Op::TRUTH_F32), std::move(value), StaticType::Bool, span);
    case StaticType::Float: return fold_unary_op(ctx, op(Op::TRUTH_F64), std::move(value), StaticType::Bool, span);
    case StaticType::Object: return make_ext_unary(std::move(value), ext(ExtOp::UNBOX_TRUTH), StaticType::Bool, span);
    // Bool, Int and I32 words can be tested as they are, so they come back unchanged and with
    // their own type. The result is thus not always a Bool, and a caller that folds it must use
    // the type it got back.
    default: return value;
  }
}

LoweredExpr not_as_value(LoweredCond cond, SourceSpan span) {
  lowered::IfElse node;
  // The value is True when the condition holds. The negation is already part of the condition that
  // compile_unary passes in, so nothing is inverted here.
  node.condition = std::move(cond);
  node.if_true = make_const(1, StaticType::Bool, span, true);
  node.if_false = make_const(0, StaticType::Bool, span, true);
  LoweredExpr out;
  out.node = std::move(node);
  out.type = StaticType::Bool;
  out.span = span;
  return out;
}

std::optional<ExprPair> unify_branch_types(CompilerContext& ctx, LoweredExpr a, LoweredExpr b,
                                           std::string_view description) {
  // Branches are matched more strictly than operands: in a typed profile Bool with Int, or an Int
  // variable with a Float, is an error. Either value may become the result, so both need one type.
  if (a.type == b.type) return ExprPair{std::move(a), std::move(b)};
  // Both sides are converted before the check, so each can report its own failure. The lambda
  // moves `a` and `b` out, which is why it is called just once, as part of a return.
  auto convert_both = [&](StaticType t) -> std::optional<ExprPair> {
    auto x = convert_expr(ctx, std::move(a), t);
    auto y = convert_expr(ctx, std::move(b), t);
    if (!x || !y) return std::nullopt;
    return ExprPair{std::move(*x), std::move(*y)};
  };
  // A literal adapts to a fixed-width partner: in `x or 0` with an F32 `x` the 0 becomes F32. This
  // comes before the object rule, so in object mode too such a pair stays typed and is not boxed.
  if (a.constant && a.type == StaticType::Int && fixed(b.type)) return convert_both(b.type);
  if (a.constant && a.type == StaticType::Float && b.type == StaticType::F32) return convert_both(StaticType::F32);
  if (b.constant && ((fixed(a.type) && b.type == StaticType::Int) || (a.type == StaticType::F32 && b.type == StaticType::Float)))
    return convert_both(a.type);
  if (ctx.object_mode()) return convert_both(StaticType::Object);
  CompileDiagnostic& d = push_error(ctx, "VP_TYPE_005", SourceSpan{a.span.start, b.span.end},
                                    cat(description, "类型不同：", type_name(a.type), " 与 ", type_name(b.type)));
  set_hint(d, "静态档位要求两边类型相同；在条件里使用时没有这个限制，或用 bool()/float() 显式转换");
  return std::nullopt;
}

std::optional<ExprPair> unify_operand_types(CompilerContext& ctx, LoweredExpr left, LoweredExpr right,
                                            std::string_view symbol, SourceSpan span) {
  // The flag `constant` is what lets a literal take the width of the other side, so it has to be
  // still set when an operand reaches this point.
  const Unification u = common_operand_type(left.type, left.constant != 0, right.type, right.constant != 0);
  if (!u.common) {
    report_unify_failure(ctx, u, left.type, right.type, symbol, span);
    return std::nullopt;
  }
  auto l = convert_expr(ctx, std::move(left), *u.common);
  auto r = convert_expr(ctx, std::move(right), *u.common);
  if (!l || !r) return std::nullopt;
  return ExprPair{std::move(*l), std::move(*r)};
}

std::optional<LoweredExpr> compile_typed_binary(CompilerContext& ctx, uint8_t o, LoweredExpr left, LoweredExpr right,
                                                SourceSpan span) {
  // Guards the table access below, whose last index is 12.
  if (o > 12) return std::nullopt;
  const char* symbol = kBinarySymbols[o];
  // Strings are sorted out before reject_string_operands, which would otherwise get to judge them.
  // With the extension, `+` of two strings is the one operator accepted; the rest is reported
  // here.
  if (has_string_extension(ctx) && (left.type == StaticType::Str || right.type == StaticType::Str)) {
    if (o == 0 && left.type == StaticType::Str && right.type == StaticType::Str)
      return concat_strings(ctx, std::move(left), std::move(right), span);
    if (o == 0) {
      CompileDiagnostic& d = push_error(ctx, "VP_TYPE_004", span,
                                        cat(type_name(left.type), " + ", type_name(right.type), "：字符串只能和字符串相加"));
      set_hint(d, "把数转成字符串：str(x)，或者写 f\"…{x}…\"");
    } else {
      push_error(ctx, "VP_UNSUPPORTED_002", span,
                 cat(type_name(left.type), " ", symbol, " ", type_name(right.type), "：字符串的 ", symbol, " 运算还不支持"));
    }
    return std::nullopt;
  }
  if (reject_string_operands(ctx, {&left, &right}, span)) return std::nullopt;
  // `@` and `**`, which have no typed instruction in any numeric type.
  if (o == 3 || o == 6) {
    unsupported(ctx, span, symbol);
    return std::nullopt;
  }
  // A shift does not unify its operands: the result has the type of the left side, and the right
  // side is a mere count of any integer type. `True << 2` is an Int, and an I32 may be shifted by
  // an Int variable, which I32 `+` Int would refuse.
  if (o == 7 || o == 8) {
    const StaticType l = relabel(left.type);
    if ((l != StaticType::Int && l != StaticType::I32) || !int_like(right.type)) {
      push_error(ctx, "VP_TYPE_004", span, cat(symbol, " 只用于整数，实际是 ", type_name(l), " 与 ", type_name(right.type)));
      return std::nullopt;
    }
    // One SHR serves both integer types, while the left shift has an opcode for each.
    const uint8_t opcode = o == 8 ? op(Op::SHR) : l == StaticType::Int ? op(Op::SHL_INT) : op(Op::SHL_I32);
    return fold_binary_op(ctx, opcode, std::move(left), std::move(right), l, span);
  }
  if (o >= 9 && o <= 11) {
    const uint8_t opcode = o == 9 ? op(Op::OR) : o == 10 ? op(Op::XOR) : op(Op::AND);
    // Two bools stay a Bool, as in Python. This must come before the unification, which relabels
    // Bool and would make `True & False` an Int. With `True | 2` the result is the Int 3.
    if (left.type == StaticType::Bool && right.type == StaticType::Bool)
      return fold_binary_op(ctx, opcode, std::move(left), std::move(right), StaticType::Bool, span);
    if (!int_like(left.type) || !int_like(right.type)) {
      push_error(ctx, "VP_TYPE_004", span,
                 cat(symbol, " 只用于整数和 bool，实际是 ", type_name(left.type), " 与 ", type_name(right.type)));
      return std::nullopt;
    }
    auto pair = unify_operand_types(ctx, std::move(left), std::move(right), symbol, span);
    if (!pair) return std::nullopt;
    const StaticType t = pair->first.type;
    return fold_binary_op(ctx, opcode, std::move(pair->first), std::move(pair->second), t, span);
  }
  if (o == 4) {
    // Integers are made Float before the types are compared, so `7 / 2` is divided as 7.0 by 2.0
    // and gives 3.5. Without this step two Ints would unify as Int, for which there is no division
    // here.
    if (int_like(left.type)) {
      auto l = convert_expr(ctx, std::move(left), StaticType::Float);
      if (!l) return std::nullopt;
      left = std::move(*l);
    }
    if (int_like(right.type)) {
      auto r = convert_expr(ctx, std::move(right), StaticType::Float);
      if (!r) return std::nullopt;
      right = std::move(*r);
    }
    auto pair = unify_operand_types(ctx, std::move(left), std::move(right), symbol, span);
    if (!pair) return std::nullopt;
    const StaticType t = pair->first.type;
    const uint8_t opcode = t == StaticType::F32 ? op(Op::DIV_F32) : op(Op::DIV_F64);
    return fold_binary_op(ctx, opcode, std::move(pair->first), std::move(pair->second), t, span);
  }
  // What remains is `+`, `-`, `*`, `%` and `//`. Two bools unify as Int, so `True + True` is 2.
  auto pair = unify_operand_types(ctx, std::move(left), std::move(right), symbol, span);
  if (!pair) return std::nullopt;
  const StaticType t = pair->first.type;
  const uint8_t opcode = arithmetic_opcode(o, t);
  if (!opcode) {
    push_error(ctx, "VP_INTERNAL_001", span, cat(type_name(t), " 的 ", symbol, " 没有对应的指令（这是编译器的错误）"));
    return std::nullopt;
  }
  return fold_binary_op(ctx, opcode, std::move(pair->first), std::move(pair->second), t, span);
}

std::optional<LoweredExpr> object_binary_op(CompilerContext& ctx, LoweredExpr left, LoweredExpr right, uint8_t o,
                                            bool in_place, SourceSpan span) {
  auto l = box_to_object(ctx, std::move(left));
  auto r = box_to_object(ctx, std::move(right));
  if (!l || !r) return std::nullopt;
  std::vector<LoweredExpr> operands;
  operands.push_back(std::move(*l));
  operands.push_back(std::move(*r));
  // The top bit marks the in-place form and the low bits keep the operator: `+=` is 0x80 and `//=`
  // is 0x84.
  const uint32_t code = binary_code(o) | (in_place ? 0x80u : 0u);
  return make_ext(std::move(operands), ext(ExtOp::BINARY), code, StaticType::Object, span);
}

std::optional<LoweredExpr> compile_binary_op(CompilerContext& ctx, LoweredExpr left, uint8_t o, LoweredExpr right,
                                             SourceSpan span) {
  if (!ctx.object_mode()) {
    const bool strings = ctx.profile && (ctx.profile->capabilities & 0x200);
    if (o == 0 && strings && left.type == StaticType::Str && right.type == StaticType::Str)
      return concat_strings(ctx, std::move(left), std::move(right), span);
    return compile_typed_binary(ctx, o, std::move(left), std::move(right), span);
  }
  // The types are copied because the operands may be moved before the last use of this information
  // is over.
  const StaticType l = left.type, r = right.type;
  // In object mode fixed-width values keep their typed instructions: I32 with I32, I32 with a
  // literal, or a literal with I32. An I32 with an ordinary Int variable does not qualify and is
  // boxed.
  const bool typed_route = (fixed(l) && fixed(r)) || (fixed(l) && r != StaticType::Object && right.constant) ||
                           (!fixed(l) && l != StaticType::Object && left.constant && fixed(r));
  if (typed_route) return compile_typed_binary(ctx, o, std::move(left), std::move(right), span);
  if (l != StaticType::Object && r != StaticType::Object && left.kind() == ExprKind::Const &&
      right.kind() == ExprKind::Const) {
    // Two constants are folded on trial, on copies, as in compile_unary. `2 ** 3` shows the way
    // back: the typed compiler refuses `**`, that diagnostic is cut off again, and the operation
    // runs on objects instead.
    const size_t mark = ctx.diagnostics.size();
    auto folded = compile_typed_binary(ctx, o, left, right, span);
    if (folded && folded->kind() == ExprKind::Const && ctx.diagnostics.size() == mark) return folded;
    ctx.diagnostics.resize(mark);
  }
  return object_binary_op(ctx, std::move(left), std::move(right), o, false, span);
}

std::optional<LoweredCond> compile_condition(CompilerContext& ctx, const ast::AstExpr& e) {
  LoweringDepthGuard guard(ctx, e.span);
  if (!guard.ok()) return std::nullopt;
  if (const auto* u = e.as<ast::expr::UnaryOp>(); u && u->op == ast::UnaryOpKind::Not && u->operand) {
    auto inner = compile_condition(ctx, *u->operand);
    if (!inner) return std::nullopt;
    if (const auto* b = inner->as<lowered::BoolConst>()) return LoweredCond{lowered::BoolConst{!b->value}};
    return LoweredCond{lowered::Not{std::move(*inner)}};
  }
  // Unlike compile_bool_op this needs no common type, since just the truth of each item matters.
  // `s and 1.5` is fine as a condition where it would be a type error as a value.
  if (const auto* b = e.as<ast::expr::BoolOp>()) {
    const bool is_and = b->op == ast::BoolOpKind::And;
    std::vector<LoweredCond> items;
    bool failed = b->values.empty();
    std::optional<bool> decided;
    for (const ast::AstExpr& v : b->values) {
      auto c = compile_condition(ctx, v);
      if (!c) {
        failed = true;
        continue;
      }
      // Items after the deciding one cannot change the result and would not run, so they are
      // compiled for their errors and then dropped.
      if (decided) continue;
      if (const auto* k = c->as<lowered::BoolConst>()) {
        // A constant that does not decide is neutral and vanishes: `x and True` is just `x`.
        if (k->value != is_and) decided = k->value;  // `or` with a true item, `and` with a false one
        continue;
      }
      items.push_back(std::move(*c));
    }
    if (failed) return std::nullopt;
    if (decided && items.empty()) return LoweredCond{lowered::BoolConst{*decided}};
    if (decided) {
      // Items before the deciding constant still run for their effects; the result is fixed.
      if (is_and) items.push_back(LoweredCond{lowered::BoolConst{false}});
      else items.push_back(LoweredCond{lowered::BoolConst{true}});
    }
    // Here each item was a neutral constant, so `True and 1` is true and `False or 0` is false.
    if (items.empty()) return LoweredCond{lowered::BoolConst{is_and}};
    if (items.size() == 1) return std::move(items[0]);
    if (is_and) return LoweredCond{lowered::AllOf{std::move(items)}};
    return LoweredCond{lowered::AnyOf{std::move(items)}};
  }
  auto value = compile_expr(ctx, e);
  if (!value) return std::nullopt;
  if (value->type == StaticType::Str && has_string_extension(ctx)) {
    // A typed string is true when it is not empty: a literal decides it now, any other string
    // through STR_TRUTH.
    auto truth = string_builtin(ctx, 6, std::move(*value), e.span);
    if (!truth) return std::nullopt;
    if (const auto* c = truth->as<lowered::Const>()) return LoweredCond{lowered::BoolConst{c->word != 0}};
    return LoweredCond{lowered::CondExpr{std::move(*truth)}};
  }
  if (reject_string_operands(ctx, {&*value}, e.span)) return std::nullopt;
  // This stands before the None check and truth_value, so a constant leads to no instruction, and
  // a branch on it can be dropped by the caller.
  if (const auto* c = value->as<lowered::Const>()) return LoweredCond{lowered::BoolConst{const_truth(c->word, value->type)}};
  if (value->type == StaticType::None) {
    push_error(ctx, "VP_TYPE_009", e.span, "这个调用没有返回值，不能当条件");
    return std::nullopt;
  }
  auto truth = truth_value(ctx, std::move(*value));
  if (!truth) return std::nullopt;
  // Folding may have produced a constant only now. The type is taken from truth and not from
  // value, which has been moved and may have had another type.
  if (const auto* c = truth->as<lowered::Const>()) return LoweredCond{lowered::BoolConst{const_truth(c->word, truth->type)}};
  return LoweredCond{lowered::CondExpr{std::move(*truth)}};
}

std::optional<LoweredExpr> compile_getattr(CompilerContext& ctx, const ast::AstExpr& value, std::string_view name,
                                           SourceSpan span) {
  auto v = compile_expr(ctx, value);
  if (v) v = box_to_object(ctx, std::move(*v));
  if (!v) return std::nullopt;
  const auto index = intern_name(ctx, name, span);
  if (!index) return std::nullopt;
  std::vector<LoweredExpr> operands;
  operands.push_back(std::move(*v));
  return make_ext(std::move(operands), ext(ExtOp::GETATTR), *index, StaticType::Object, span);
}

std::optional<LoweredExpr> compile_subscript_index(CompilerContext& ctx, const ast::AstExpr& index) {
  const auto* slice = index.as<ast::expr::Slice>();
  // A plain index is boxed and returned. The slice is handled here because compile_expr refuses a
  // Slice that stands on its own.
  if (!slice) {
    auto i = compile_expr(ctx, index);
    if (i) i = box_to_object(ctx, std::move(*i));
    return i;
  }
  std::vector<LoweredExpr> parts;
  bool failed = false;
  // BUILD_SLICE gets three operands in each case, with None for a missing bound: `x[1:]` passes 1,
  // None, None.
  for (const ast::AstExpr* part : {slice->lower.get(), slice->upper.get(), slice->step.get()}) {
    std::optional<LoweredExpr> v;
    if (part) {
      v = compile_expr(ctx, *part);
      if (v) v = box_to_object(ctx, std::move(*v));
    } else {
      v = make_ext({}, ext(ExtOp::LOAD_NONE), 0, StaticType::Object, index.span);
    }
    if (v) parts.push_back(std::move(*v));
    else failed = true;
  }
  if (failed) return std::nullopt;
  return make_ext(std::move(parts), ext(ExtOp::BUILD_SLICE), 0, StaticType::Object, index.span);
}

std::optional<LoweredExpr> compile_getitem(CompilerContext& ctx, const ast::AstExpr& value, const ast::AstExpr& index,
                                           SourceSpan span) {
  auto v = compile_expr(ctx, value);
  if (v) v = box_to_object(ctx, std::move(*v));
  // The index is compiled even if the value failed, so that both report their errors before the
  // check.
  auto i = compile_subscript_index(ctx, index);
  if (!v || !i) return std::nullopt;
  std::vector<LoweredExpr> operands;
  operands.push_back(std::move(*v));
  operands.push_back(std::move(*i));
  return make_ext(std::move(operands), ext(ExtOp::GETITEM), 0, StaticType::Object, span);
}

bool is_port_reference(const CompilerContext& ctx, const ast::AstExpr& expr) {
  std::string dotted;
  if (!dotted_name(expr, dotted) || !ctx.contract) return false;
  // A port matches by its full name or when the expression names a group above it. The character
  // after the prefix must be a dot: `a.b` matches the port `a.b.c` but not `a.bc`.
  for (const PortEntry& p : ctx.contract->ports)
    if (p.name == dotted || (p.name.size() > dotted.size() && p.name.compare(0, dotted.size(), dotted) == 0 &&
                             p.name[dotted.size()] == '.'))
      return true;
  // The second pass is looser: for ports of a kind other than 1 the first component is enough, so
  // `a.x` counts when there is a port `a.b`. Without a dot, find gives npos and the whole name is
  // compared.
  const std::string_view first = std::string_view(dotted).substr(0, dotted.find('.'));
  for (const PortEntry& p : ctx.contract->ports) {
    if (p.kind == 1) continue;
    const std::string_view whole = p.name;
    if (whole.substr(0, whole.find('.')) == first) return true;
  }
  return false;
}

bool dotted_name(const ast::AstExpr& expr, std::string& out) {
  if (const auto* n = expr.as<ast::expr::Name>()) {
    out = n->id;
    return true;
  }
  const auto* a = expr.as<ast::expr::Attribute>();
  // The recursion reaches the innermost name first and appends on the way back, so `a.b.c` is
  // built from left to right. A chain that does not start at a name, such as `f().x`, gives false
  // and leaves `out` untouched.
  if (!a || !a->value || !dotted_name(*a->value, out)) return false;
  out += '.';
  out += a->attr.name;
  return true;
}

std::optional<LoweredExpr> compile_expr(CompilerContext& ctx, const ast::AstExpr& e) {
  // Expressions nest through this function, so the guard bounds the recursion. compile_condition
  // has its own, because nested `not`, `and` and `or` recurse there without passing here.
  LoweringDepthGuard guard(ctx, e.span);
  if (!guard.ok()) return std::nullopt;
  const bool objects = ctx.object_mode();
  const uint32_t caps = ctx.profile ? ctx.profile->capabilities : 0;
  switch (e.tag()) {
    case ast::ExprTag::Name: return compile_name(ctx, e.as<ast::expr::Name>()->id, e.span);
    case ast::ExprTag::Number: {
      const ast::NumberValue& v = e.as<ast::expr::Number>()->value;
      if (v.kind == ast::NumberValue::Kind::Float) {
        uint64_t w;
        // A Float constant travels as the 64 bits of the double. memcpy copies the pattern without
        // converting the number.
        std::memcpy(&w, &v.float_value, 8);
        return make_const(w, StaticType::Float, e.span, true);
      }
      if (v.kind == ast::NumberValue::Kind::Complex) {
        if (!objects) {
          push_error(ctx, "VP_UNSUPPORTED_002", e.span, "不支持复数");
          return std::nullopt;
        }
        // complex(real, imag) of the builtins module.
        auto callee = compile_builtins_member(ctx, "complex", e.span);
        if (!callee) return std::nullopt;
        // An imaginary literal has its value in float_value and no real part. The zero word is
        // also the bit pattern of 0.0, so `3j` becomes complex(0.0, 3.0).
        uint64_t re = 0, im;
        std::memcpy(&im, &v.float_value, 8);
        std::vector<LoweredExpr> operands;
        operands.push_back(std::move(*callee));
        for (uint64_t w : {re, im}) {
          auto boxed = box_to_object(ctx, make_const(w, StaticType::Float, e.span, true));
          if (!boxed) return std::nullopt;
          operands.push_back(std::move(*boxed));
        }
        return make_ext(std::move(operands), ext(ExtOp::CALL_OBJ), 2, StaticType::Object, e.span);
      }
      return compile_integer(ctx, v, e.span);
    }
    case ast::ExprTag::Bool: return make_const(e.as<ast::expr::Bool>()->value ? 1 : 0, StaticType::Bool, e.span, true);
    case ast::ExprTag::None:
      if (objects) return make_ext({}, ext(ExtOp::LOAD_NONE), 0, StaticType::Object, e.span);
      set_hint(push_error(ctx, "VP_UNSUPPORTED_002", e.span, "v0 的值没有 None"), "None 只能出现在 return 中");
      return std::nullopt;
    case ast::ExprTag::Str: {
      const std::string& text = e.as<ast::expr::Str>()->value;
      if (objects) return object_constant(ctx, ConstantEntry::Text, text, e.span);
      if (caps & 0x10) {
        const auto index = intern_const_string(ctx, text, e.span);
        if (!index) return std::nullopt;
        LoweredExpr out;
        out.node = lowered::ConstStr{*index};
        out.type = StaticType::Str;
        // Set by hand because this node is not made by make_const.
        out.constant = 1;
        out.span = e.span;
        return out;
      }
      unsupported(ctx, e.span, "字符串");
      return std::nullopt;
    }
    case ast::ExprTag::Bytes:
      if (!objects) {
        unsupported(ctx, e.span, "bytes");
        return std::nullopt;
      }
      return object_constant(ctx, ConstantEntry::Bytes, e.as<ast::expr::Bytes>()->value, e.span);
    case ast::ExprTag::Ellipsis:
      if (!objects) {
        unsupported(ctx, e.span, "这种表达式");
        return std::nullopt;
      }
      return load_builtin(ctx, "Ellipsis", e.span);
    case ast::ExprTag::BinOp: {
      const auto& b = *e.as<ast::expr::BinOp>();
      std::optional<LoweredExpr> l, r;
      // Both sides are compiled before either is checked, for the sake of their diagnostics. The
      // left one comes first.
      if (b.left) l = compile_expr(ctx, *b.left);
      if (b.right) r = compile_expr(ctx, *b.right);
      if (!l || !r) return std::nullopt;
      return compile_binary_op(ctx, std::move(*l), static_cast<uint8_t>(b.op), std::move(*r), e.span);
    }
    case ast::ExprTag::UnaryOp: return compile_unary(ctx, e, *e.as<ast::expr::UnaryOp>());
    case ast::ExprTag::Compare: return compile_compare(ctx, e, *e.as<ast::expr::Compare>());
    case ast::ExprTag::BoolOp: return compile_bool_op(ctx, e, *e.as<ast::expr::BoolOp>());
    case ast::ExprTag::IfExp: return compile_if_exp(ctx, e, *e.as<ast::expr::IfExp>());
    case ast::ExprTag::Call: {
      auto v = compile_call(ctx, e, false);
      // A call without a result is an error wherever a value is needed. compile_formatted_value
      // and compile_condition have a similar check for values of type None.
      if (v && v->type == StaticType::None) {
        push_error(ctx, "VP_TYPE_009", e.span, "这个调用没有返回值，不能当作值使用");
        return std::nullopt;
      }
      return v;
    }
    case ast::ExprTag::List: return compile_display(ctx, e, e.as<ast::expr::List>()->elts, ExtOp::BUILD_LIST, "list");
    case ast::ExprTag::Tuple: return compile_display(ctx, e, e.as<ast::expr::Tuple>()->elts, ExtOp::BUILD_TUPLE, "tuple");
    case ast::ExprTag::Set: return compile_display(ctx, e, e.as<ast::expr::Set>()->elts, ExtOp::BUILD_SET, "set");
    case ast::ExprTag::Dict: return compile_dict(ctx, e, *e.as<ast::expr::Dict>());
    case ast::ExprTag::JoinedStr:
      // Leaving the switch leads to the refusals below it, which name the construct for a typed
      // profile. The breaks for lambda, `:=`, comprehensions and yield work the same way.
      if (!objects && !(caps & 0x200)) break;
      return compile_joined_str(ctx, e, *e.as<ast::expr::JoinedStr>());
    case ast::ExprTag::Await: unsupported(ctx, e.span, "await"); return std::nullopt;
    case ast::ExprTag::Lambda:
      if (!objects) break;
      return compile_lambda(ctx, e);
    case ast::ExprTag::NamedExpr:
      if (!objects) break;
      return compile_named_expr(ctx, e);
    case ast::ExprTag::ListComp:
    case ast::ExprTag::SetComp:
    case ast::ExprTag::DictComp:
    case ast::ExprTag::GeneratorExp:
      if (!objects) break;
      return compile_comprehension(ctx, e);
    case ast::ExprTag::Yield:
    case ast::ExprTag::YieldFrom:
      if (!objects) break;
      return compile_yield(ctx, e);
    case ast::ExprTag::Attribute: return compile_attribute(ctx, e);
    case ast::ExprTag::Subscript: {
      const auto& x = *e.as<ast::expr::Subscript>();
      if (!objects) {
        unsupported(ctx, e.span, "下标");
        return std::nullopt;
      }
      if (!x.value || !x.slice) return std::nullopt;
      return compile_getitem(ctx, *x.value, *x.slice, e.span);
    }
    case ast::ExprTag::Starred:
    // These two make sense only inside another expression. build_starred_sequence and
    // compile_subscript_index take them apart before their parts come here.
    case ast::ExprTag::Slice: unsupported(ctx, e.span, "这种表达式"); return std::nullopt;
    default: break;
  }
  if (!objects) {
    // Stays null for a tag that has no word of its own here, and the general message at the end
    // then applies.
    const char* word = nullptr;
    switch (e.tag()) {
      case ast::ExprTag::NamedExpr: word = ":="; break;
      case ast::ExprTag::Lambda: word = "lambda"; break;
      case ast::ExprTag::Dict:
      case ast::ExprTag::DictComp: word = "dict"; break;
      case ast::ExprTag::SetComp: word = "set"; break;
      case ast::ExprTag::ListComp: word = "list"; break;
      case ast::ExprTag::GeneratorExp:
      case ast::ExprTag::Yield:
      case ast::ExprTag::YieldFrom: word = "生成器"; break;
      case ast::ExprTag::Subscript: word = "下标"; break;
      case ast::ExprTag::JoinedStr: if (!(caps & 0x200)) word = "字符串"; break;
      default: break;
    }
    if (word) {
      unsupported(ctx, e.span, word);
      return std::nullopt;
    }
  }
  return not_yet(ctx, e.span);
}

}  // namespace vorara
