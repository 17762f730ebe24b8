// The VBC instruction set: value types, stack kinds, capability bits and the two fixed
// instruction tables (core opcodes and EXT-prefixed extended instructions).
//
// The tables are constant data shared by the code generator, the image reader, the verifier,
// the frame analysis and the virtual machines; codes, lengths and operand layouts never change
// at run time. Lookups are single array reads and never allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorara {

// One byte in VBC images; codes 8 and above are refused by the reader.
enum class ValueType : uint8_t { None = 0, Bool = 1, Int = 2, I32 = 3, F32 = 4, F64 = 5, Str = 6, Obj = 7 };
inline constexpr uint8_t kValueTypeCount = 8;

// The verifier's abstract operand-stack value. bool, int and i32 all live as S32.
enum class StackKind : uint8_t { S32 = 0, F32 = 1, F64 = 2, Str = 3, Obj = 4 };

const char* value_type_name(ValueType type);  // "none", "bool", … "obj"; "?" for bad codes
const char* stack_kind_name(StackKind kind);  // "S32", "F32", "F64", "Str", "Obj"
// Stack kind of a value type; none (and a bad code) has no kind.
std::optional<StackKind> stack_kind_of(ValueType type);

// Capability bits: the features an instruction needs and the flags a VBC header declares.
namespace cap {
inline constexpr uint32_t F32 = 0x0001;
inline constexpr uint32_t F64 = 0x0002;
inline constexpr uint32_t REC = 0x0004;
inline constexpr uint32_t ARR = 0x0008;
inline constexpr uint32_t CSTR = 0x0010;
inline constexpr uint32_t NATIVE = 0x0020;
inline constexpr uint32_t WAIT = 0x0080;
inline constexpr uint32_t OBJ = 0x0100;
inline constexpr uint32_t STR = 0x0200;
inline constexpr uint32_t CONT = 0x0400;
inline constexpr uint32_t EXC = 0x0800;
inline constexpr uint32_t BIGINT = 0x1000;
inline constexpr uint32_t GEN = 0x2000;
inline constexpr uint32_t MOD = 0x4000;
// Bits a header may carry: 0 to 14 without 0x0040.
inline constexpr uint32_t VALID_MASK = 0x7FBF;
}  // namespace cap

// Capability bit a value type requires (0 for none and the integer-like types).
uint32_t capability_of(ValueType type);

// Names of the set bits in ascending order joined by single spaces; a bit that has no name
// lists as "bit" + its number ("F32 bit6 bit16" for 0x10041).
std::string capability_names(uint32_t bits);
// The bit of one capability name ("F32" → 0x1), 0 when the name is unknown.
uint32_t capability_bit(std::string_view name);

// Operand formats 0 to 8; see operand_format_length for the encoded lengths.
namespace fmt {
inline constexpr uint8_t NONE = 0;    // no operand
inline constexpr uint8_t U8 = 1;      // unsigned 8-bit
inline constexpr uint8_t U16 = 2;     // unsigned 16-bit
inline constexpr uint8_t DISP = 3;    // signed 16-bit displacement
inline constexpr uint8_t I32 = 4;     // 32-bit integer
inline constexpr uint8_t F32 = 5;     // 32-bit float
inline constexpr uint8_t F64 = 6;     // 64-bit float
inline constexpr uint8_t U8_DISP = 7; // unsigned 8-bit, then signed 16-bit displacement
inline constexpr uint8_t U16_U8 = 8;  // unsigned 16-bit, then unsigned 8-bit
inline constexpr uint8_t COUNT = 9;
}  // namespace fmt

// Encoded length of an instruction of `format`: core rows take the opcode byte, extended rows
// the EXT byte and a 16-bit number in front of the operand. 0 for an unknown format.
uint8_t core_length(uint8_t format);
uint8_t ext_length(uint8_t format);

// Fixed stack effect of a row: `pops` kinds (deepest first, popped from the right) and at most
// one pushed kind. `dynamic` rows depend on the operand or on the image (locals, calls, ports,
// counts, branch shapes); the verifier works those out itself.
struct StackEffect {
  uint8_t pop_count = 0;
  StackKind pops[3] = {};
  uint8_t push_count = 0;
  StackKind push = StackKind::S32;
  bool dynamic = false;
};

struct CoreRow {
  const char* mnemonic;
  uint32_t features;
  uint8_t opcode;
  uint8_t format;
  StackEffect effect;
};

struct ExtRow {
  const char* mnemonic;
  uint32_t features;
  uint16_t number;
  uint8_t format;
  StackEffect effect;
};

inline constexpr size_t kCoreRowCount = 93;
inline constexpr size_t kExtRowCount = 61;
inline constexpr uint8_t kExtPrefix = 255;
// Highest extended instruction number in use; larger numbers are undefined.
inline constexpr uint16_t kMaxExtNumber = 1541;

std::span<const CoreRow> core_table();
std::span<const ExtRow> ext_table();

// Core opcodes (one byte each) and extended instruction numbers (after the EXT byte).
enum class Op : uint8_t {
  NOP = 0, POP = 1, DUP = 2,
  CONST_I32 = 8, CONST_F32 = 9, CONST_F64 = 10, CONST_STR = 11,
  LOAD_LOCAL = 16, STORE_LOCAL = 17, LOAD_GLOBAL = 18, STORE_GLOBAL = 19,
  JUMP = 24, JUMP_IF_FALSE = 25, JUMP_IF_TRUE = 26, CALL = 27, RET = 28, FOR_PREP = 29, FOR_NEXT = 30,
  PORT_READ = 32, PORT_WRITE = 33, PORT_CALL = 34, NATIVE_CALL = 35,
  ADD_INT = 48, SUB_INT = 49, MUL_INT = 50, FLOORDIV_INT = 51, MOD_INT = 52, NEG_INT = 53,
  ABS_INT = 54, SHL_INT = 55, SHR = 56,
  ADD_I32 = 64, SUB_I32 = 65, MUL_I32 = 66, FLOORDIV_I32 = 67, MOD_I32 = 68, NEG_I32 = 69,
  ABS_I32 = 70, SHL_I32 = 71, AND = 72, OR = 73, XOR = 74, INVERT = 75,
  EQ_S32 = 80, NE_S32 = 81, LT_S32 = 82, LE_S32 = 83, GT_S32 = 84, GE_S32 = 85, MIN_S32 = 86,
  MAX_S32 = 87, NOT = 88,
  ADD_F32 = 96, SUB_F32 = 97, MUL_F32 = 98, DIV_F32 = 99, FLOORDIV_F32 = 100, MOD_F32 = 101,
  NEG_F32 = 102, ABS_F32 = 103, EQ_F32 = 104, NE_F32 = 105, LT_F32 = 106, LE_F32 = 107,
  GT_F32 = 108, GE_F32 = 109, MIN_F32 = 110, MAX_F32 = 111, TRUTH_F32 = 112,
  ADD_F64 = 128, SUB_F64 = 129, MUL_F64 = 130, DIV_F64 = 131, FLOORDIV_F64 = 132, MOD_F64 = 133,
  NEG_F64 = 134, ABS_F64 = 135, EQ_F64 = 136, NE_F64 = 137, LT_F64 = 138, LE_F64 = 139,
  GT_F64 = 140, GE_F64 = 141, MIN_F64 = 142, MAX_F64 = 143, TRUTH_F64 = 144,
  INT_TO_F32 = 160, INT_TO_F64 = 161, F32_TO_INT = 162, F64_TO_INT = 163, F32_TO_F64 = 164,
  F64_TO_F32 = 165,
  DELAY = 188,
  EXT = 255,
};

enum class ExtOp : uint16_t {
  STR_CONCAT = 0x100, STR_EQ = 0x108, STR_NE = 0x109, STR_LT = 0x10A, STR_LE = 0x10B,
  STR_GT = 0x10C, STR_GE = 0x10D, STR_LEN = 0x110, STR_TRUTH = 0x111, INT_TO_STR = 0x118,
  BOOL_TO_STR = 0x119, F64_TO_STR = 0x11A, STR_TO_INT = 0x120, STR_TO_F64 = 0x121,
  LOAD_CONST_OBJ = 0x200, LOAD_NONE = 0x201, LOAD_TRUE = 0x202, LOAD_FALSE = 0x203,
  BOX_BOOL = 0x208, BOX_INT = 0x209, BOX_I32 = 0x20A, BOX_F32 = 0x20B, BOX_F64 = 0x20C,
  UNBOX_TRUTH = 0x210, UNBOX_INT = 0x211, UNBOX_I32 = 0x212, UNBOX_F32 = 0x213, UNBOX_F64 = 0x214,
  BINARY = 0x220, UNARY = 0x221, COMPARE = 0x222,
  LOAD_BUILTIN = 0x230, CALL_OBJ = 0x231, CALL_METHOD = 0x232, GETATTR = 0x233, SETATTR = 0x234,
  LOAD_HOSTOBJ = 0x235, LOAD_FUNC = 0x236, IMPORT = 0x237, LOAD_LOCAL_CHECKED = 0x238,
  BUILD_TUPLE = 0x300, BUILD_LIST = 0x301, BUILD_DICT = 0x302, BUILD_SET = 0x303,
  BUILD_SLICE = 0x304, GETITEM = 0x308, SETITEM = 0x309, DELITEM = 0x30A, GET_ITER = 0x310,
  FOR_ITER = 0x311, UNPACK = 0x312,
  TRY_BEGIN = 0x400, TRY_END = 0x401, RAISE = 0x402, EXC_MATCH = 0x403,
  MAKE_CELL = 0x600, LOAD_DEREF = 0x601, STORE_DEREF = 0x602, GEN_START = 0x603, YIELD = 0x604,
  YIELD_FROM = 0x605,
};

// Operator ranges of BINARY (operand with bit 7 cleared), UNARY and COMPARE.
inline constexpr uint8_t kBinaryOperators = 13;
inline constexpr uint8_t kUnaryOperators = 4;
inline constexpr uint8_t kCompareOperators = 10;

// Row number of the core row with this opcode (never for 255), or none.
std::optional<size_t> opcode_row(uint8_t opcode);
// Row number of the extended row with this number, or none.
std::optional<size_t> ext_row(uint16_t number);

// Mnemonic of an instruction: for opcode 255 the extended row's ("EXT" when the number is
// undefined); otherwise the core row's ("?" when the opcode is undefined).
const char* mnemonic_of(uint8_t opcode, uint16_t number);

struct InstructionLength {
  bool decodable = false;
  size_t length = 0;
};
// Length of the instruction at `pos` of one function's code. Not decodable when `pos` is outside
// the code, the opcode or extended number is undefined, the number bytes are cut off, or the
// whole instruction does not fit (the length is still given when the row is known).
InstructionLength instruction_length(std::span<const uint8_t> code, size_t pos);

}  // namespace vorara
