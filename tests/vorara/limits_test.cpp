// The emitter's limits at their borders, the pools' sharing rules, the line table and internal
// faults that end as VP_INTERNAL_001 instead of stopping the process.
#include <cmath>
#include <limits>

#include "emit_fixture.h"
#include "vesk-pal/text.h"

namespace {

using namespace emit_fixture;

// Drives the emitter directly, with no source text parsed, by building small functions in a fresh
// CompilerContext and inspecting what they leave there. Instructions, labels and slots go into the
// context's builder; finish_function then appends the final RET, applies the limits and adds a
// function record. Problems arrive as diagnostics in the same context, which messages() turns into
// "code message" strings for exact comparison. The pool, line and feature tests skip
// finish_function and check the context's state after each call.
struct Fresh {
  CompilerContext ctx;
  explicit Fresh(std::string name = "f") {
    ctx.line_starts = {0};
    ctx.builder = FunctionBuilder::named(std::move(name));
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& d : ctx.diagnostics) out.push_back(std::string(d.code) + " " + d.message);
    return out;
  }
};

void nops(CompilerContext& ctx, size_t n) {
  for (size_t i = 0; i < n; ++i) emit_core(ctx, op(Op::NOP));
}

TEST(FinishFunction, CodeSizeBorder) {
  Fresh at;
  nops(at.ctx, 32766);  // + RET = 32767 bytes
  finish_function(at.ctx, 0, 1);
  EXPECT_TRUE(at.ctx.diagnostics.empty());
  EXPECT_EQ(at.ctx.functions[0].code.size(), 32767u);

  Fresh over;
  // One NOP more than the case above: 32767 + RET = 32768 bytes, the first size over the limit.
  nops(over.ctx, 32767);
  finish_function(over.ctx, 0, 1);
  EXPECT_EQ(over.messages(), std::vector<std::string>{"VP_LIMIT_001 函数 f：函数代码 32768 字节，超过 32767 字节上限"});
  // A refused function still gets its record, with the body cut down to a single RET, so
  // functions[0] can be read after a failure.
  EXPECT_EQ(over.ctx.functions[0].code, std::vector<uint8_t>{op(Op::RET)});
}

TEST(FinishFunction, LongJumpReportsOnlyTheJump) {
  Fresh f;
  const uint32_t end = new_label(f.ctx);
  emit_jump(f.ctx, op(Op::JUMP), end);
  // With 32768 one-byte NOPs between the jump and its label, both the jump distance and the
  // 32767-byte code size are exceeded. The exact match on one message pins that the size error is
  // not added to the jump error.
  nops(f.ctx, 32768);
  bind_label(f.ctx, end);
  finish_function(f.ctx, 0, 1);
  EXPECT_EQ(f.messages(), std::vector<std::string>{"VP_LIMIT_001 函数 f：函数太长，跳转距离超过 32 KB"});
  EXPECT_EQ(f.ctx.functions[0].highest_depth, 0);
}

TEST(FinishFunction, StackDepthAndSlotBorders) {
  for (int pushes : {255, 256}) {
    Fresh f;
    // Nothing pops these values, so the operand stack grows by one per expression and its depth
    // equals pushes: 255 is accepted, 256 is not.
    for (int i = 0; i < pushes; ++i) emit_expr(f.ctx, I(i));
    finish_function(f.ctx, 0, 1);
    if (pushes == 255) {
      EXPECT_TRUE(f.ctx.diagnostics.empty());
      EXPECT_EQ(f.ctx.functions[0].highest_depth, 255);
    } else {
      EXPECT_EQ(f.messages(), std::vector<std::string>{"VP_LIMIT_001 函数 f：表达式嵌套太深，操作数栈超过 255"});
    }
  }
  for (size_t slots : {255u, 256u}) {
    Fresh f("<module>");
    // Slots are resized in the builder directly, so the count is tested without declaring any
    // variables.
    f.ctx.builder.slots.resize(slots);
    finish_function(f.ctx, 0, 1);
    EXPECT_EQ(f.ctx.diagnostics.size(), slots == 255 ? 0u : 1u);
    if (slots == 256) {
      EXPECT_EQ(f.messages()[0], "VP_LIMIT_001 函数 <module> 的局部变量超过 255 个");
      EXPECT_EQ(f.ctx.functions[0].slot_types.size(), 256u);  // the record keeps every slot
    }
  }
}

TEST(FinishFunction, InternalFaultsBecomeDiagnostics) {
  Fresh unbound;
  // The label exists but is never bound, so the jump has no target when the function is finished.
  emit_jump(unbound.ctx, op(Op::JUMP), new_label(unbound.ctx));
  finish_function(unbound.ctx, 0, 1);
  ASSERT_EQ(unbound.ctx.diagnostics.size(), 1u);
  EXPECT_STREQ(unbound.ctx.diagnostics[0].code, "VP_INTERNAL_001");
  EXPECT_EQ(unbound.ctx.functions[0].code, std::vector<uint8_t>{op(Op::RET)});

  Fresh missing;
  emit_jump(missing.ctx, op(Op::JUMP), 7);  // a label that was never made
  finish_function(missing.ctx, 0, 1);
  ASSERT_EQ(missing.ctx.diagnostics.size(), 1u);
  // rfind with start position 0 is a prefix test: it gives 0 only if the message begins with this
  // text.
  EXPECT_EQ(missing.messages()[0].rfind("VP_INTERNAL_001 函数 f：", 0), 0u) << missing.messages()[0];
}

TEST(FinishFunction, BreakOutsideLoopIsAnInternalFault) {
  Fresh f;
  // The lowered tree is handed straight to the emitter, so no earlier check has rejected a break
  // that has no loop around it.
  emit_stmts(f.ctx, Body(S(lowered::Break{})));
  finish_function(f.ctx, 0, 1);
  EXPECT_EQ(f.messages(),
            std::vector<std::string>{"VP_INTERNAL_001 函数 f：检查时已确认 break 在循环里（这是编译器的错误）"});
}

// Text and integer entries carry their value in the string field and floats in the double; the
// other field stays empty or 0.0.
ConstantEntry text(std::string s) { return {ConstantEntry::Text, std::move(s), 0.0}; }
ConstantEntry number(double d) { return {ConstantEntry::Float, {}, d}; }

TEST(Pools, ConstantSharing) {
  Fresh f;
  const auto one = add_constant(f.ctx, number(1.0), {});
  EXPECT_EQ(add_constant(f.ctx, number(1.0), {}), one);
  const auto negative_zero = add_constant(f.ctx, number(-0.0), {});
  // Zeros share one entry whatever their sign, and the first one added decides which index is
  // returned.
  EXPECT_EQ(add_constant(f.ctx, number(0.0), {}), negative_zero);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto n1 = add_constant(f.ctx, number(nan), {});
  const auto n2 = add_constant(f.ctx, number(nan), {});
  // NaN is not equal to itself, so a second NaN finds no match and takes a new entry.
  EXPECT_NE(n1, n2);
  // Kinds keep equal texts apart.
  const auto t = add_constant(f.ctx, text("1"), {});
  const auto i = add_constant(f.ctx, {ConstantEntry::Integer, "1", 0.0}, {});
  EXPECT_NE(t, i);
  EXPECT_EQ(add_constant(f.ctx, text("1"), {}), t);
  // The six are 1.0, -0.0, two NaNs, the text "1" and the integer "1".
  EXPECT_EQ(f.ctx.constants.size(), 6u);
}

TEST(Pools, ConstantLimit) {
  Fresh f;
  for (int k = 0; k < 65534; ++k) ASSERT_TRUE(add_constant(f.ctx, text(std::to_string(k)), {}));
  // The loop filled indexes 0 to 65533, so this is entry number 65535 and gets index 65534, the
  // highest one handed out.
  EXPECT_EQ(add_constant(f.ctx, text("last"), {}), std::optional<uint16_t>(65534));
  EXPECT_FALSE(add_constant(f.ctx, text("one too many"), {SourceSpan{0, 0}}));
  EXPECT_EQ(f.messages(), std::vector<std::string>{"VP_LIMIT_001 常量超过 65535 个"});
  // A full pool still answers for values it holds: the text "17" was added at index 17, and
  // finding it reports nothing new.
  EXPECT_EQ(add_constant(f.ctx, text("17"), {}), std::optional<uint16_t>(17));
  EXPECT_EQ(f.ctx.diagnostics.size(), 1u);
}

TEST(Pools, NameLimit) {
  Fresh f;
  for (int k = 0; k < 65535; ++k) ASSERT_EQ(intern_name(f.ctx, vesk_pal::cat("n", k)), std::optional<uint16_t>(k));
  EXPECT_FALSE(intern_name(f.ctx, "extra"));
  EXPECT_EQ(f.messages(), std::vector<std::string>{"VP_LIMIT_001 名字超过 65535 个"});
  EXPECT_EQ(intern_name(f.ctx, "n65534"), std::optional<uint16_t>(65534));
}

TEST(LineTable, OnePairPerOffsetAndLineChange) {
  Fresh f;
  const std::string source = "a\nb\nc\n";
  f.ctx.source = source;
  f.ctx.line_starts = build_line_starts(source);
  mark_line(f.ctx, 0);
  mark_line(f.ctx, 2);  // same pc: replaces line 1 by line 2
  emit_core(f.ctx, op(Op::NOP));
  mark_line(f.ctx, 3);  // still line 2: nothing
  emit_core(f.ctx, op(Op::NOP));
  mark_line(f.ctx, 4);
  ASSERT_EQ(f.ctx.builder.lines.size(), 2u);
  EXPECT_EQ(f.ctx.builder.lines[0].pc, 0u);
  EXPECT_EQ(f.ctx.builder.lines[0].line, 2u);
  EXPECT_EQ(f.ctx.builder.lines[1].pc, 2u);
  EXPECT_EQ(f.ctx.builder.lines[1].line, 3u);
}

TEST(Features, FirstUseAndMask) {
  Fresh f;
  emit_expr(f.ctx, make_const(0, StaticType::F32, SourceSpan{4, 6}));
  emit_expr(f.ctx, make_const(0, StaticType::F32, SourceSpan{9, 12}));
  EXPECT_EQ(f.ctx.capabilities, 0x01u);
  // The map is keyed by the capability bit and keeps the earliest span: the second F32 constant,
  // at 9, does not replace 4.
  EXPECT_EQ(f.ctx.feature_first_use.at(0x01).start, 4);
  note_type_feature(f.ctx, StaticType::Float, SourceSpan{20, 21});
  EXPECT_EQ(f.ctx.capabilities, 0x01u);  // a type's first use is recorded, the mask is not changed
  EXPECT_EQ(f.ctx.feature_first_use.at(0x02).start, 20);
}

}  // namespace
