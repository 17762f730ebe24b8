// Coercion, conversion and boxing between static types.
#include <gtest/gtest.h>

#include "vorara/compiler/coerce.h"
#include "vorara/isa.h"

namespace {

using namespace vorara;

// Every test builds its own context, so its diagnostics list starts empty and size checks such as
// 1u count that test's errors alone.
struct Ctx {
  CompilerContext ctx;
  Ctx() { ctx.line_starts = {0}; }
};

// Literals are made as Const nodes with a final true. Coerce.Literals relies on them converting
// where a local would not: int literal 3 becomes an f32 with the widening flag false, while a
// local of type int is refused as float under the same flag.
LoweredExpr literal_int(int32_t v) { return make_const(word_of_i32(v), StaticType::Int, {}, true); }
LoweredExpr literal_float(double v) { return make_const(word_of_f64(v), StaticType::Float, {}, true); }
// Only the static type matters to the coercion rules, so slot 0 serves for every type. The node is
// a load rather than a Const, which stops the conversion from being folded and leaves its opcode
// visible to the test.
LoweredExpr local(StaticType t) {
  LoweredExpr e;
  e.node = lowered::LoadLocal{0};
  e.type = t;
  return e;
}

TEST(Coerce, Literals) {
  Ctx c;
  auto a = coerce_expr(c.ctx, literal_int(7), StaticType::I32, false, "赋值");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind(), ExprKind::Const);
  EXPECT_EQ(a->type, StaticType::I32);
  // The field is compared with 1 although the literal is 7: it marks the expression as constant,
  // and the value itself sits in the word of the Const node.
  EXPECT_EQ(a->constant, 1);

  auto b = coerce_expr(c.ctx, literal_int(3), StaticType::F32, false, "实参");
  ASSERT_TRUE(b);
  ASSERT_EQ(b->kind(), ExprKind::Const);  // folded into a CONST_F32
  EXPECT_EQ(b->as<lowered::Const>()->word, word_of_f32(3.0f));
  EXPECT_TRUE(c.ctx.diagnostics.empty());

  // The last argument is the subject of the message. It is put in front unchanged, trailing space
  // included, so "参数 x " yields "参数 x 需要 i32，实际是 float".
  EXPECT_FALSE(coerce_expr(c.ctx, literal_float(1.5), StaticType::I32, false, "参数 x "));
  ASSERT_EQ(c.ctx.diagnostics.size(), 1u);
  const CompileDiagnostic& d = c.ctx.diagnostics[0];
  EXPECT_STREQ(d.code, "VP_TYPE_002");
  EXPECT_EQ(d.message, "参数 x 需要 i32，实际是 float");
  EXPECT_EQ(*d.expected, "i32");
  EXPECT_EQ(*d.actual, "float");
  EXPECT_EQ(*d.hint, "浮点转整数要显式写 i32(x)（向零截断）");
}

TEST(Coerce, WideningAndHints) {
  Ctx c;
  EXPECT_FALSE(coerce_expr(c.ctx, local(StaticType::Int), StaticType::Float, false, "返回值"));
  EXPECT_EQ(*c.ctx.diagnostics.back().hint, "没有标注的变量类型由第一次赋值确定；写成 1.0，或在第一次赋值时标注 `x: float = 0`");
  // The same int to float request as above, now with the fourth argument true: that flag alone
  // turns the refusal into an inserted INT_TO_F64.
  auto widened = coerce_expr(c.ctx, local(StaticType::Int), StaticType::Float, true, "返回值");
  ASSERT_TRUE(widened);
  ASSERT_EQ(widened->kind(), ExprKind::Unary);
  EXPECT_EQ(widened->as<lowered::Unary>()->opcode, static_cast<uint8_t>(Op::INT_TO_F64));

  EXPECT_FALSE(coerce_expr(c.ctx, local(StaticType::Float), StaticType::F32, false, "x"));
  auto narrowed = coerce_expr(c.ctx, local(StaticType::Float), StaticType::F32, true, "x");
  ASSERT_TRUE(narrowed);
  EXPECT_EQ(narrowed->as<lowered::Unary>()->opcode, static_cast<uint8_t>(Op::F64_TO_F32));

  // The flag does not open every conversion. Int to bool and str to int fail even with true, each
  // with its own hint.
  EXPECT_FALSE(coerce_expr(c.ctx, local(StaticType::Int), StaticType::Bool, true, "条件"));
  EXPECT_EQ(*c.ctx.diagnostics.back().hint, "用 bool(x) 显式转换");
  EXPECT_FALSE(coerce_expr(c.ctx, local(StaticType::Str), StaticType::Int, true, "x"));
  EXPECT_EQ(*c.ctx.diagnostics.back().hint, "变量的类型由第一次赋值（或标注）确定，之后不能改成别的类型");

  auto same = coerce_expr(c.ctx, local(StaticType::I32), StaticType::Int, true, "x");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->kind(), ExprKind::LoadLocal);  // int and i32 share their representation
  EXPECT_EQ(same->type, StaticType::Int);
}

TEST(Coerce, NoneIsNeverAValue) {
  Ctx c;
  // Source and target are equal here, yet the coercion fails, so the None check has to win over
  // any shortcut for identical types.
  EXPECT_FALSE(coerce_expr(c.ctx, local(StaticType::None), StaticType::None, false, "x"));
  ASSERT_EQ(c.ctx.diagnostics.size(), 1u);
  EXPECT_STREQ(c.ctx.diagnostics[0].code, "VP_TYPE_009");
  EXPECT_EQ(c.ctx.diagnostics[0].message, "这个调用没有返回值，不能当作值使用");
}

TEST(Boxing, ByType) {
  Ctx c;
  struct Row { StaticType type; bool constant; uint16_t opcode; };
  const Row rows[] = {
      {StaticType::Bool, true, static_cast<uint16_t>(ExtOp::LOAD_TRUE)},
      {StaticType::Bool, false, static_cast<uint16_t>(ExtOp::BOX_BOOL)},
      {StaticType::Int, false, static_cast<uint16_t>(ExtOp::BOX_INT)},
      {StaticType::I32, false, static_cast<uint16_t>(ExtOp::BOX_I32)},
      {StaticType::F32, false, static_cast<uint16_t>(ExtOp::BOX_F32)},
      {StaticType::Float, false, static_cast<uint16_t>(ExtOp::BOX_F64)},
  };
  for (const Row& r : rows) {
    // A constant row carries word 1, which for Bool means true and selects LOAD_TRUE; the check
    // after the loop passes word 0 to reach LOAD_FALSE.
    LoweredExpr e = r.constant ? make_const(1, r.type, {}) : local(r.type);
    auto boxed = box_to_object(c.ctx, std::move(e));
    ASSERT_TRUE(boxed);
    EXPECT_EQ(boxed->type, StaticType::Object);
    ASSERT_EQ(boxed->kind(), ExprKind::Ext);
    EXPECT_EQ(boxed->as<lowered::Ext>()->opcode, r.opcode);
    // LOAD_TRUE holds its value in the opcode and takes no operand, whereas a BOX opcode needs the
    // expression that it boxes.
    EXPECT_EQ(boxed->as<lowered::Ext>()->operands.size(), r.constant ? 0u : 1u);
  }
  auto f = box_to_object(c.ctx, make_const(0, StaticType::Bool, {}));
  EXPECT_EQ(f->as<lowered::Ext>()->opcode, static_cast<uint16_t>(ExtOp::LOAD_FALSE));
  EXPECT_FALSE(box_to_object(c.ctx, local(StaticType::Str)));
  EXPECT_STREQ(c.ctx.diagnostics.back().code, "VP_INTERNAL_001");

  // Unboxing needs no widening permission: the flag is false and the object still becomes a float
  // through UNBOX_F64.
  auto unboxed = coerce_expr(c.ctx, local(StaticType::Object), StaticType::Float, false, "x");
  ASSERT_TRUE(unboxed);
  EXPECT_EQ(unboxed->as<lowered::ExtUnary>()->opcode, static_cast<uint16_t>(ExtOp::UNBOX_F64));
  EXPECT_FALSE(unbox_to_type(c.ctx, local(StaticType::Object), StaticType::Str));
  EXPECT_EQ(c.ctx.diagnostics.back().message, "对象不能转成 str（这是编译器的错误）");
  // Boxing has no form for str, so even the permissive flag cannot turn a str into an object.
  EXPECT_FALSE(coerce_expr(c.ctx, local(StaticType::Str), StaticType::Object, true, "x"));
}

TEST(Conversions, Opcodes) {
  const uint8_t to_f32 = static_cast<uint8_t>(Op::INT_TO_F32);
  // A bool uses the int opcode here, which works because bool to int itself needs no instruction,
  // as the empty list below shows.
  EXPECT_EQ(conversion_opcodes(StaticType::Bool, StaticType::F32), ConversionOps{to_f32});
  EXPECT_EQ(conversion_opcodes(StaticType::I32, StaticType::Float), ConversionOps{static_cast<uint8_t>(Op::INT_TO_F64)});
  EXPECT_EQ(conversion_opcodes(StaticType::F32, StaticType::Float), ConversionOps{static_cast<uint8_t>(Op::F32_TO_F64)});
  EXPECT_TRUE(conversion_opcodes(StaticType::Int, StaticType::I32).empty());
  EXPECT_TRUE(conversion_opcodes(StaticType::Bool, StaticType::Int).empty());
}

}  // namespace
