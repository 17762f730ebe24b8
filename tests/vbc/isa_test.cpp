// Instruction tables: codes in use, lookups, lengths and capability names.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "vorara/isa.h"

namespace {

using namespace vorara;

TEST(vbc_isa, OpcodesInUse) {
  std::set<int> in_use;
  const std::vector<std::pair<int, int>> ranges = {{0, 2},   {8, 11},   {16, 19},   {24, 30},
                                                   {32, 35}, {48, 56},  {64, 75},   {80, 88},
                                                   {96, 112}, {128, 144}, {160, 165}, {188, 188}};
  for (auto [lo, hi] : ranges)
    for (int op = lo; op <= hi; ++op) in_use.insert(op);
  ASSERT_EQ(in_use.size(), kCoreRowCount);
  for (int op = 0; op < 256; ++op) {
    const auto row = opcode_row(static_cast<uint8_t>(op));
    EXPECT_EQ(row.has_value(), in_use.count(op) > 0) << op;
    if (row) {
      EXPECT_EQ(core_table()[*row].opcode, op);
    }
  }
  EXPECT_FALSE(opcode_row(255));
  EXPECT_EQ(core_table().size(), 93u);
  EXPECT_EQ(ext_table().size(), 61u);
  EXPECT_EQ(*opcode_row(188), 0u);  // DELAY is row 0
}

TEST(vbc_isa, ExtendedNumbers) {
  size_t defined = 0;
  for (uint32_t n = 0; n <= 0xFFFF; ++n) {
    const auto row = ext_row(static_cast<uint16_t>(n));
    if (!row) continue;
    ++defined;
    EXPECT_EQ(ext_table()[*row].number, n);
  }
  EXPECT_EQ(defined, kExtRowCount);
  EXPECT_EQ(*ext_row(1541), 60u);
  EXPECT_FALSE(ext_row(1542));
  // The table is fixed: the numbers between the rows (0x404 after EXC_MATCH) stay undefined.
  EXPECT_EQ(*ext_row(0x403), 54u);
  EXPECT_FALSE(ext_row(0x404));
  EXPECT_STREQ(mnemonic_of(255, 0x404), "EXT");
  EXPECT_FALSE(instruction_length(std::vector<uint8_t>{255, 0x04, 0x04}, 0).decodable);
}

TEST(vbc_isa, Mnemonics) {
  EXPECT_STREQ(mnemonic_of(255, 1541), "YIELD_FROM");
  EXPECT_STREQ(mnemonic_of(255, 1542), "EXT");
  EXPECT_STREQ(mnemonic_of(255, 257), "EXT");
  EXPECT_STREQ(mnemonic_of(0x20, 999), "PORT_READ");
  EXPECT_STREQ(mnemonic_of(0x3F, 0), "?");
  EXPECT_STREQ(mnemonic_of(255, 0x232), "CALL_METHOD");
}

TEST(vbc_isa, InstructionLength) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    Bytes code;
    size_t pos;
    bool decodable;
    size_t length;
  };
  const std::vector<Case> cases = {
      {{255}, 0, false, 0},
      {{255, 0x32}, 0, false, 0},
      {{10, 0, 0, 0, 0, 0, 0, 0}, 0, false, 9},  // CONST_F64 needs 9 bytes
      {{10, 0, 0, 0, 0, 0, 0, 0, 0}, 0, true, 9},
      {{255, 0x32, 0x02, 1, 0, 2}, 0, true, 6},  // CALL_METHOD
      {{255, 0x32, 0x02, 1, 0}, 0, false, 6},
      {{255, 0x99, 0x09}, 0, false, 0},
      {{3}, 0, false, 0},
      {{28}, 1, false, 0},
      {{28, 28}, 1, true, 1},
      {{0, 30, 1, 2, 3}, 1, true, 4},  // FOR_NEXT
      {{255, 0x00, 0x06, 0}, 0, true, 4},  // MAKE_CELL
      {{255, 0x01, 0x06, 0, 0, 0}, 0, true, 6},  // LOAD_DEREF
  };
  for (const auto& c : cases) {
    const auto il = instruction_length(c.code, c.pos);
    EXPECT_EQ(il.decodable, c.decodable) << testing::PrintToString(c.code);
    if (il.decodable || c.length) {
      EXPECT_EQ(il.length, c.length) << testing::PrintToString(c.code);
    }
  }
  for (uint8_t f = 0; f < fmt::COUNT; ++f) EXPECT_EQ(ext_length(f), core_length(f) + 2);
  EXPECT_EQ(core_length(fmt::F64), 9);
  EXPECT_EQ(core_length(fmt::U8_DISP), 4);
}

// The run loop's fused forms step over these instructions at fixed distances.
TEST(vbc_isa, LengthsTheLoopSteps) {
  const auto ext = [](ExtOp x) {
    const auto n = static_cast<uint16_t>(x);
    return std::vector<uint8_t>{255, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8),
                                0, 0, 0, 0, 0, 0, 0, 0};
  };
  const auto core = [](Op op) { return std::vector<uint8_t>{static_cast<uint8_t>(op), 0, 0, 0, 0, 0, 0, 0, 0}; };
  const struct {
    std::vector<uint8_t> code;
    size_t length;
  } cases[] = {
      {core(Op::LOAD_LOCAL), 2},      {core(Op::STORE_LOCAL), 2},      {core(Op::CONST_I32), 5},
      {core(Op::CONST_F32), 5},       {core(Op::POP), 1},              {core(Op::JUMP), 3},
      {core(Op::JUMP_IF_FALSE), 3},   {core(Op::JUMP_IF_TRUE), 3},     {core(Op::FOR_NEXT), 4},
      {ext(ExtOp::BOX_INT), 3},       {ext(ExtOp::BOX_I32), 3},        {ext(ExtOp::UNBOX_TRUTH), 3},
      {ext(ExtOp::GETITEM), 3},       {ext(ExtOp::SETITEM), 3},        {ext(ExtOp::LOAD_NONE), 3},
      {ext(ExtOp::LOAD_TRUE), 3},     {ext(ExtOp::LOAD_FALSE), 3},     {ext(ExtOp::BINARY), 4},
      {ext(ExtOp::COMPARE), 4},       {core(Op::NOP), 1},              {core(Op::DUP), 1},
      {core(Op::LOAD_GLOBAL), 3},     {core(Op::STORE_GLOBAL), 3},     {ext(ExtOp::BOX_BOOL), 3},
      {ext(ExtOp::BOX_F64), 3},       {ext(ExtOp::UNBOX_INT), 3},      {ext(ExtOp::UNBOX_I32), 3},
      {ext(ExtOp::UNBOX_F64), 3},     {ext(ExtOp::GETATTR), 5},        {ext(ExtOp::SETATTR), 5},
      {ext(ExtOp::LOAD_CONST_OBJ), 5}, {ext(ExtOp::LOAD_BUILTIN), 5},
  };
  for (const auto& c : cases) {
    const auto il = instruction_length(c.code, 0);
    EXPECT_TRUE(il.decodable) << testing::PrintToString(c.code);
    EXPECT_EQ(il.length, c.length) << testing::PrintToString(c.code);
  }
}

TEST(vbc_isa, CapabilityNames) {
  EXPECT_EQ(capability_names(0x10041), "F32 bit6 bit16");
  EXPECT_EQ(capability_names(0x2100), "OBJ GEN");
  EXPECT_EQ(capability_names(0), "");
  EXPECT_EQ(capability_names(cap::VALID_MASK),
            "F32 F64 REC ARR CSTR NATIVE WAIT OBJ STR CONT EXC BIGINT GEN MOD");
  EXPECT_EQ(capability_names(0x80000000u), "bit31");
  // Every row's features are within the header mask, and no row carries REC, ARR, BIGINT, MOD.
  const uint32_t unused = cap::REC | cap::ARR | cap::BIGINT | cap::MOD;
  for (const auto& r : core_table()) EXPECT_EQ(r.features & (~cap::VALID_MASK | unused), 0u) << r.mnemonic;
  for (const auto& r : ext_table()) EXPECT_EQ(r.features & (~cap::VALID_MASK | unused), 0u) << r.mnemonic;
}

TEST(vbc_isa, ValueTypes) {
  EXPECT_FALSE(stack_kind_of(ValueType::None));
  EXPECT_EQ(*stack_kind_of(ValueType::Bool), StackKind::S32);
  EXPECT_EQ(*stack_kind_of(ValueType::I32), StackKind::S32);
  EXPECT_EQ(*stack_kind_of(ValueType::Str), StackKind::Str);
  EXPECT_EQ(capability_of(ValueType::Obj), cap::OBJ);
  EXPECT_EQ(capability_of(ValueType::Str), cap::CSTR);
  EXPECT_EQ(capability_of(ValueType::Int), 0u);
  EXPECT_STREQ(stack_kind_name(StackKind::Obj), "Obj");
}

}  // namespace
