// Typed strings and the text of values: text constants, str() of each static type, `+` of two
// strings and the string builtins, with the compile-time folds of constants.
#include "vorara/compiler/strings.h"

#include <cstring>

#include "vesk-pal/text.h"
#include "vorara-parser/ast.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/names.h"
#include "vorara/isa.h"
#include "vorara/num.h"

namespace vorara {

namespace {

constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

// The constant flag is set along with the index. Folding looks at the ConstStr node and not at
// this flag, so to_str_value can clear the flag without preventing a later fold.
LoweredExpr const_str(uint16_t index, SourceSpan span) {
  LoweredExpr e;
  e.node = lowered::ConstStr{index};
  e.type = StaticType::Str;
  e.constant = 1;
  e.span = span;
  return e;
}

// Null means that the expression is not a text constant, or that its index is outside the table.
// The pointer refers to the table's own entry, so concat_strings finishes its joined copy before
// interning anything new.
const std::string* const_str_text(const CompilerContext& ctx, const LoweredExpr& e) {
  const auto* s = e.as<lowered::ConstStr>();
  if (!s || s->index >= ctx.const_strings.size()) return nullptr;
  return &ctx.const_strings.entries()[s->index];
}

// The text a typed constant folds to, as str() of it reads.
std::optional<std::string> constant_text(const LoweredExpr& v) {
  const auto* c = v.as<lowered::Const>();
  if (!c) return std::nullopt;
  switch (v.type) {
    case StaticType::Bool: return std::string(c->word & 1 ? "True" : "False");
    case StaticType::Int:
    // Only the low 32 bits count, read as signed: a word of 0xFFFFFFFF gives "-1".
    case StaticType::I32: return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(c->word)));
    case StaticType::F32: {
      float f;
      const auto bits = static_cast<uint32_t>(c->word);
      std::memcpy(&f, &bits, 4);
      // The F32 is widened before it is printed, which matches the run-time path, where
      // to_str_value converts to Float ahead of F64_TO_STR.
      return py_float_repr(static_cast<double>(f));
    }
    case StaticType::Float: {
      double d;
      std::memcpy(&d, &c->word, 8);
      return py_float_repr(d);
    }
    default: return std::nullopt;
  }
}

LoweredExpr ext_binary(LoweredExpr left, LoweredExpr right, uint16_t opcode, StaticType type, SourceSpan span) {
  lowered::ExtBinary node;
  node.left = std::move(left);
  node.right = std::move(right);
  node.opcode = opcode;
  LoweredExpr e;
  e.node = std::move(node);
  e.type = type;
  e.span = span;
  return e;
}

}  // namespace

// The two modes keep text in different tables: an object constant loaded by LOAD_CONST_OBJ, or an
// interned string of type Str. The result is empty if the table gives no index.
std::optional<LoweredExpr> text_constant_value(CompilerContext& ctx, std::string_view text, SourceSpan span) {
  if (ctx.object_mode()) {
    const auto index = add_constant(ctx, {ConstantEntry::Text, std::string(text), 0.0}, span);
    if (!index) return std::nullopt;
    return make_ext({}, ext(ExtOp::LOAD_CONST_OBJ), *index, StaticType::Object, span);
  }
  const auto index = intern_const_string(ctx, text, span);
  if (!index) return std::nullopt;
  return const_str(*index, span);
}

// In object mode this becomes a call of the builtin `str` with one argument, even for constants.
// In typed mode a constant is folded to text, and other values get the conversion opcode of their
// static type.
std::optional<LoweredExpr> to_str_value(CompilerContext& ctx, LoweredExpr v) {
  const SourceSpan span = v.span;
  if (ctx.object_mode()) {
    auto boxed = box_to_object(ctx, std::move(v));
    auto callee = load_builtin(ctx, "str", span);
    if (!boxed || !callee) return std::nullopt;
    std::vector<LoweredExpr> operands;
    operands.push_back(std::move(*callee));
    operands.push_back(std::move(*boxed));
    return make_ext(std::move(operands), ext(ExtOp::CALL_OBJ), 1, StaticType::Object, span);
  }
  if (auto text = constant_text(v)) return text_constant_value(ctx, *text, span);
  std::optional<LoweredExpr> out;
  switch (v.type) {
    case StaticType::None:
      push_error(ctx, "VP_TYPE_009", span, "这个调用没有返回值，不能转成字符串");
      return std::nullopt;
    case StaticType::Bool: out = make_ext_unary(std::move(v), ext(ExtOp::BOOL_TO_STR), StaticType::Str, span); break;
    case StaticType::F32:
    case StaticType::Float: {
      auto wide = convert_expr(ctx, std::move(v), StaticType::Float);
      if (!wide) return std::nullopt;
      out = make_ext_unary(std::move(*wide), ext(ExtOp::F64_TO_STR), StaticType::Str, span);
      break;
    }
    case StaticType::Str: out = std::move(v); break;
    case StaticType::Int:
    case StaticType::I32: out = make_ext_unary(std::move(v), ext(ExtOp::INT_TO_STR), StaticType::Str, span); break;
    case StaticType::Object: return std::nullopt;
  }
  // The text is no longer a literal of the source, so the flag carried over from the operand is
  // cleared.
  out->constant = 0;
  return out;
}

std::optional<LoweredExpr> concat_strings(CompilerContext& ctx, LoweredExpr left, LoweredExpr right, SourceSpan span) {
  if (ctx.object_mode()) return object_binary_op(ctx, std::move(left), std::move(right), 0, false, span);
  const std::string* l = const_str_text(ctx, left);
  const std::string* r = const_str_text(ctx, right);
  // Two constants join at compile time, so "ab" and "cd" leave a single constant "abcd" and no
  // STR_CONCAT.
  if (l && r) {
    const std::string joined = *l + *r;
    return text_constant_value(ctx, joined, span);
  }
  return ext_binary(std::move(left), std::move(right), ext(ExtOp::STR_CONCAT), StaticType::Str, span);
}

// `op` must be 0 to 5, meaning ==, !=, <, <=, > and >=. It indexes the table of folded results and
// is also the offset from STR_EQ, so the six string opcodes have to keep this same order.
std::optional<LoweredExpr> compare_strings(CompilerContext& ctx, uint8_t op, LoweredExpr left, LoweredExpr right,
                                           SourceSpan span) {
  const std::string* l = const_str_text(ctx, left);
  const std::string* r = const_str_text(ctx, right);
  if (l && r) {
    // Byte-wise over the common length, then the shorter text is the smaller.
    const int order = l->compare(*r);
    // With "ab" and "abc" the order is negative, so op 2 (<) folds to true and op 4 (>) to false.
    const bool results[] = {order == 0, order != 0, order < 0, order <= 0, order > 0, order >= 0};
    return make_const(results[op] ? 1 : 0, StaticType::Bool, span, true);
  }
  return ext_binary(std::move(left), std::move(right), static_cast<uint16_t>(ext(ExtOp::STR_EQ) + op), StaticType::Bool,
                    span);
}

// The operand must already be a Str. Truth (6) and length (14) of a constant are folded, while
// conversion to int (4) and float (5) is left to run time even for constant text.
std::optional<LoweredExpr> string_builtin(CompilerContext& ctx, uint8_t kind, LoweredExpr operand, SourceSpan span) {
  if (const std::string* text = const_str_text(ctx, operand)) {
    if (kind == 6) return make_const(text->empty() ? 0 : 1, StaticType::Bool, span, true);
    if (kind == 14) {
      const size_t n = vesk_pal::utf8_length(*text);
      // A length above the largest signed 32-bit value cannot be an Int constant, so nothing is
      // returned.
      if (n > 2147483647u) return std::nullopt;
      return make_const(static_cast<uint32_t>(n), StaticType::Int, span, true);
    }
  }
  switch (kind) {
    case 4: return make_ext_unary(std::move(operand), ext(ExtOp::STR_TO_INT), StaticType::Int, span);
    case 5: return make_ext_unary(std::move(operand), ext(ExtOp::STR_TO_F64), StaticType::Float, span);
    case 6: return make_ext_unary(std::move(operand), ext(ExtOp::STR_TRUTH), StaticType::Bool, span);
    default: return make_ext_unary(std::move(operand), ext(ExtOp::STR_LEN), StaticType::Int, span);
  }
}

// The expression must be a JoinedStr, since the node is used without a check. Each part becomes a
// Str piece, and a failed part does not stop the loop, so the errors of later parts are reported
// too.
std::optional<LoweredExpr> compile_typed_joined_str(CompilerContext& ctx, const vorara_parser::AstExpr& e) {
  namespace ast = vorara_parser;
  std::vector<LoweredExpr> pieces;
  bool failed = false;
  for (const ast::FStringPart& p : e.as<ast::expr::JoinedStr>()->parts) {
    std::optional<LoweredExpr> piece;
    if (const auto* lit = std::get_if<ast::FStringLiteral>(&p.part)) {
      piece = text_constant_value(ctx, lit->text, lit->span);
    } else {
      const auto& f = std::get<ast::FStringField>(p.part);
      if (f.conversion != ast::ConversionKind::None || f.format_spec || f.debug_text) {
        set_hint(push_error(ctx, "VP_UNSUPPORTED_002", f.span, "f-string 里的格式说明（:.2f 等）、!r、{x=} 还不支持"),
                 "现在只能写 {表达式}");
      } else if (f.value) {
        piece = compile_expr(ctx, *f.value);
        if (piece) piece = to_str_value(ctx, std::move(*piece));
      }
    }
    if (piece) pieces.push_back(std::move(*piece));
    else failed = true;
  }
  if (failed) return std::nullopt;
  // Without parts there is no first piece to start the joining from.
  if (pieces.empty()) return text_constant_value(ctx, "", e.span);
  std::optional<LoweredExpr> acc = std::move(pieces[0]);
  // Joining runs from the left, so leading constants fold together: the pieces "a", "1", "b" end
  // as one constant "a1b". After a run-time piece nothing folds any more, so `{x}` followed by "1"
  // and "2" costs two concatenations.
  for (size_t i = 1; i < pieces.size() && acc; ++i) acc = concat_strings(ctx, std::move(*acc), std::move(pieces[i]), e.span);
  // A lone piece still has its own span, so the span of the whole f-string is set here.
  if (acc) acc->span = e.span;
  return acc;
}

}  // namespace vorara
