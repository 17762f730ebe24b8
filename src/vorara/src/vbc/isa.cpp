// The instruction tables, their two lookup indexes and the type and capability helpers.
#include "vorara/isa.h"

#include <array>

namespace vorara {

namespace {

using K = StackKind;
// Short names keep a table row on one line. S stands for bool, int and i32 values alike, since
// stack_kind_of maps all three to S32.
constexpr K S = K::S32;
constexpr K F = K::F32;
constexpr K D = K::F64;
constexpr K T = K::Str;
constexpr K O = K::Obj;

// The values are, in order: how many operands are popped, their kinds, how many results are
// pushed, the result kind, and the dynamic flag.
constexpr StackEffect none() { return {}; }
// The flag says that the fixed counts don't describe this row, as when the kind depends on which
// local is loaded. The zeros are fillers here, so test the flag before reading them as "touches
// nothing", which is what none() means.
constexpr StackEffect dyn() { return {0, {}, 0, S, true}; }
constexpr StackEffect push(K r) { return {0, {}, 1, r, false}; }
// Nothing is pushed, so the S in the result slot is a filler that means nothing while the push
// count is 0.
constexpr StackEffect pop(K a) { return {1, {a}, 0, S, false}; }
constexpr StackEffect un(K a, K r) { return {1, {a}, 1, r, false}; }
// Both operands share one kind while the result has its own: bin(F, S) pops two F32 values and
// pushes an S32, the shape of the F32 comparisons.
constexpr StackEffect bin(K a, K r) { return {2, {a, a}, 1, r, false}; }
constexpr StackEffect tri(K a, K r) { return {3, {a, a, a}, 1, r, false}; }

using namespace cap;

// Columns are mnemonic, required capability bits, opcode, operand format and stack effect.
// CONST_I32 has opcode 8 and format 4, and kCoreLength[4] is 5, so it takes the opcode byte and
// four operand bytes. A row's position is not its opcode: DELAY is row 0 with opcode 188. Change
// kCoreRowCount together with the rows, as the index loop runs to that count.
constexpr CoreRow kCore[kCoreRowCount] = {
    {"DELAY", WAIT, 188, 0, pop(S)},
    {"NOP", 0, 0, 0, none()},
    {"POP", 0, 1, 0, dyn()},
    {"DUP", 0, 2, 0, dyn()},
    {"CONST_I32", 0, 8, 4, push(S)},
    {"CONST_F32", cap::F32, 9, 5, push(F)},
    {"CONST_F64", cap::F64, 10, 6, push(D)},
    {"CONST_STR", CSTR, 11, 2, push(T)},
    {"LOAD_LOCAL", 0, 16, 1, dyn()},
    {"STORE_LOCAL", 0, 17, 1, dyn()},
    {"LOAD_GLOBAL", 0, 18, 2, dyn()},
    {"STORE_GLOBAL", 0, 19, 2, dyn()},
    {"JUMP", 0, 24, 3, none()},
    {"JUMP_IF_FALSE", 0, 25, 3, pop(S)},
    {"JUMP_IF_TRUE", 0, 26, 3, pop(S)},
    {"CALL", 0, 27, 2, dyn()},
    {"RET", 0, 28, 0, dyn()},
    {"FOR_PREP", 0, 29, 1, none()},
    {"FOR_NEXT", 0, 30, 7, dyn()},
    {"PORT_READ", 0, 32, 2, dyn()},
    {"PORT_WRITE", 0, 33, 2, dyn()},
    {"PORT_CALL", 0, 34, 2, dyn()},
    {"NATIVE_CALL", NATIVE, 35, 2, dyn()},
    {"ADD_INT", 0, 48, 0, bin(S, S)},
    {"SUB_INT", 0, 49, 0, bin(S, S)},
    {"MUL_INT", 0, 50, 0, bin(S, S)},
    {"FLOORDIV_INT", 0, 51, 0, bin(S, S)},
    {"MOD_INT", 0, 52, 0, bin(S, S)},
    {"NEG_INT", 0, 53, 0, un(S, S)},
    {"ABS_INT", 0, 54, 0, un(S, S)},
    {"SHL_INT", 0, 55, 0, bin(S, S)},
    {"SHR", 0, 56, 0, bin(S, S)},
    {"ADD_I32", 0, 64, 0, bin(S, S)},
    {"SUB_I32", 0, 65, 0, bin(S, S)},
    {"MUL_I32", 0, 66, 0, bin(S, S)},
    {"FLOORDIV_I32", 0, 67, 0, bin(S, S)},
    {"MOD_I32", 0, 68, 0, bin(S, S)},
    {"NEG_I32", 0, 69, 0, un(S, S)},
    {"ABS_I32", 0, 70, 0, un(S, S)},
    {"SHL_I32", 0, 71, 0, bin(S, S)},
    {"AND", 0, 72, 0, bin(S, S)},
    {"OR", 0, 73, 0, bin(S, S)},
    {"XOR", 0, 74, 0, bin(S, S)},
    {"INVERT", 0, 75, 0, un(S, S)},
    {"EQ_S32", 0, 80, 0, bin(S, S)},
    {"NE_S32", 0, 81, 0, bin(S, S)},
    {"LT_S32", 0, 82, 0, bin(S, S)},
    {"LE_S32", 0, 83, 0, bin(S, S)},
    {"GT_S32", 0, 84, 0, bin(S, S)},
    {"GE_S32", 0, 85, 0, bin(S, S)},
    {"MIN_S32", 0, 86, 0, bin(S, S)},
    {"MAX_S32", 0, 87, 0, bin(S, S)},
    {"NOT", 0, 88, 0, un(S, S)},
    {"ADD_F32", cap::F32, 96, 0, bin(F, F)},
    {"SUB_F32", cap::F32, 97, 0, bin(F, F)},
    {"MUL_F32", cap::F32, 98, 0, bin(F, F)},
    {"DIV_F32", cap::F32, 99, 0, bin(F, F)},
    {"FLOORDIV_F32", cap::F32, 100, 0, bin(F, F)},
    {"MOD_F32", cap::F32, 101, 0, bin(F, F)},
    {"NEG_F32", cap::F32, 102, 0, un(F, F)},
    {"ABS_F32", cap::F32, 103, 0, un(F, F)},
    {"EQ_F32", cap::F32, 104, 0, bin(F, S)},
    {"NE_F32", cap::F32, 105, 0, bin(F, S)},
    {"LT_F32", cap::F32, 106, 0, bin(F, S)},
    {"LE_F32", cap::F32, 107, 0, bin(F, S)},
    {"GT_F32", cap::F32, 108, 0, bin(F, S)},
    {"GE_F32", cap::F32, 109, 0, bin(F, S)},
    {"MIN_F32", cap::F32, 110, 0, bin(F, F)},
    {"MAX_F32", cap::F32, 111, 0, bin(F, F)},
    {"TRUTH_F32", cap::F32, 112, 0, un(F, S)},
    {"ADD_F64", cap::F64, 128, 0, bin(D, D)},
    {"SUB_F64", cap::F64, 129, 0, bin(D, D)},
    {"MUL_F64", cap::F64, 130, 0, bin(D, D)},
    {"DIV_F64", cap::F64, 131, 0, bin(D, D)},
    {"FLOORDIV_F64", cap::F64, 132, 0, bin(D, D)},
    {"MOD_F64", cap::F64, 133, 0, bin(D, D)},
    {"NEG_F64", cap::F64, 134, 0, un(D, D)},
    {"ABS_F64", cap::F64, 135, 0, un(D, D)},
    {"EQ_F64", cap::F64, 136, 0, bin(D, S)},
    {"NE_F64", cap::F64, 137, 0, bin(D, S)},
    {"LT_F64", cap::F64, 138, 0, bin(D, S)},
    {"LE_F64", cap::F64, 139, 0, bin(D, S)},
    {"GT_F64", cap::F64, 140, 0, bin(D, S)},
    {"GE_F64", cap::F64, 141, 0, bin(D, S)},
    {"MIN_F64", cap::F64, 142, 0, bin(D, D)},
    {"MAX_F64", cap::F64, 143, 0, bin(D, D)},
    {"TRUTH_F64", cap::F64, 144, 0, un(D, S)},
    {"INT_TO_F32", cap::F32, 160, 0, un(S, F)},
    {"INT_TO_F64", cap::F64, 161, 0, un(S, D)},
    {"F32_TO_INT", cap::F32, 162, 0, un(F, S)},
    {"F64_TO_INT", cap::F64, 163, 0, un(D, S)},
    {"F32_TO_F64", cap::F32 | cap::F64, 164, 0, un(F, D)},
    {"F64_TO_F32", cap::F32 | cap::F64, 165, 0, un(D, F)},
};

// The third column is a 16-bit number that follows the prefix byte, not an opcode. Bits in the
// second column add up: F64_TO_STR needs both F64 and STR. The numbers have gaps, which ExtIndex
// leaves marked as kNoRow.
constexpr ExtRow kExt[kExtRowCount] = {
    {"STR_CONCAT", STR, 0x100, 0, bin(T, T)},
    {"STR_EQ", STR, 0x108, 0, bin(T, S)},
    {"STR_NE", STR, 0x109, 0, bin(T, S)},
    {"STR_LT", STR, 0x10A, 0, bin(T, S)},
    {"STR_LE", STR, 0x10B, 0, bin(T, S)},
    {"STR_GT", STR, 0x10C, 0, bin(T, S)},
    {"STR_GE", STR, 0x10D, 0, bin(T, S)},
    {"STR_LEN", STR, 0x110, 0, un(T, S)},
    {"STR_TRUTH", STR, 0x111, 0, un(T, S)},
    {"INT_TO_STR", STR, 0x118, 0, un(S, T)},
    {"BOOL_TO_STR", STR, 0x119, 0, un(S, T)},
    {"F64_TO_STR", cap::F64 | STR, 0x11A, 0, un(D, T)},
    {"STR_TO_INT", STR, 0x120, 0, un(T, S)},
    {"STR_TO_F64", cap::F64 | STR, 0x121, 0, un(T, D)},
    {"LOAD_CONST_OBJ", OBJ, 0x200, 2, push(O)},
    {"LOAD_NONE", OBJ, 0x201, 0, push(O)},
    {"LOAD_TRUE", OBJ, 0x202, 0, push(O)},
    {"LOAD_FALSE", OBJ, 0x203, 0, push(O)},
    {"BOX_BOOL", OBJ, 0x208, 0, un(S, O)},
    {"BOX_INT", OBJ, 0x209, 0, un(S, O)},
    {"BOX_I32", OBJ, 0x20A, 0, un(S, O)},
    {"BOX_F32", cap::F32 | OBJ, 0x20B, 0, un(F, O)},
    {"BOX_F64", cap::F64 | OBJ, 0x20C, 0, un(D, O)},
    {"UNBOX_TRUTH", OBJ, 0x210, 0, un(O, S)},
    {"UNBOX_INT", OBJ, 0x211, 0, un(O, S)},
    {"UNBOX_I32", OBJ, 0x212, 0, un(O, S)},
    {"UNBOX_F32", cap::F32 | OBJ, 0x213, 0, un(O, F)},
    {"UNBOX_F64", cap::F64 | OBJ, 0x214, 0, un(O, D)},
    {"BINARY", OBJ, 0x220, 1, bin(O, O)},
    {"UNARY", OBJ, 0x221, 1, un(O, O)},
    {"COMPARE", OBJ, 0x222, 1, bin(O, O)},
    {"LOAD_BUILTIN", OBJ, 0x230, 2, push(O)},
    {"CALL_OBJ", OBJ, 0x231, 1, dyn()},
    {"CALL_METHOD", OBJ, 0x232, 8, dyn()},
    {"GETATTR", OBJ, 0x233, 2, un(O, O)},
    {"SETATTR", OBJ, 0x234, 2, bin(O, O)},
    {"LOAD_HOSTOBJ", OBJ, 0x235, 2, push(O)},
    {"LOAD_FUNC", OBJ, 0x236, 2, push(O)},
    {"IMPORT", OBJ, 0x237, 2, push(O)},
    {"LOAD_LOCAL_CHECKED", OBJ, 0x238, 8, push(O)},
    {"BUILD_TUPLE", CONT, 0x300, 2, dyn()},
    {"BUILD_LIST", CONT, 0x301, 2, dyn()},
    {"BUILD_DICT", CONT, 0x302, 2, dyn()},
    {"BUILD_SET", CONT, 0x303, 2, dyn()},
    {"BUILD_SLICE", CONT, 0x304, 0, tri(O, O)},
    {"GETITEM", CONT, 0x308, 0, bin(O, O)},
    {"SETITEM", CONT, 0x309, 0, tri(O, O)},
    {"DELITEM", CONT, 0x30A, 0, bin(O, O)},
    {"GET_ITER", CONT, 0x310, 0, un(O, O)},
    {"FOR_ITER", CONT, 0x311, 7, dyn()},
    {"UNPACK", CONT, 0x312, 1, dyn()},
    {"TRY_BEGIN", EXC, 0x400, 3, dyn()},
    {"TRY_END", EXC, 0x401, 0, none()},
    {"RAISE", EXC, 0x402, 0, pop(O)},
    {"EXC_MATCH", EXC, 0x403, 0, bin(O, O)},
    {"MAKE_CELL", GEN, 0x600, 1, none()},
    {"LOAD_DEREF", GEN, 0x601, 8, push(O)},
    {"STORE_DEREF", GEN, 0x602, 1, pop(O)},
    {"GEN_START", GEN, 0x603, 0, none()},
    {"YIELD", GEN, 0x604, 0, un(O, O)},
    {"YIELD_FROM", GEN, 0x605, 0, bin(O, O)},
};

// Indexed by operand format, and the opcode byte is counted: format 6 is 9 bytes, one opcode and
// eight of operand. Formats 2 and 3 are both 3 bytes long, so a length doesn't identify a format.
// A format added without an entry here would get length 0, which instruction_length treats as
// unknown.
constexpr uint8_t kCoreLength[fmt::COUNT] = {1, 2, 3, 3, 5, 5, 9, 4, 4};

// Zero can't mark an absent entry because row 0 is a real instruction in both tables.
constexpr uint16_t kNoRow = 0xFFFF;

// Both indexes are computed by the compiler from the tables above, so they exist before any
// thread can look at them and a lookup is one read of constant data. Each keeps the encoded
// length beside the row, so walking code needs no second lookup.
struct CoreIndex {
  // With 256 entries, a uint8_t opcode is always a valid subscript, so lookups need no range
  // check.
  std::array<uint16_t, 256> row{};
  std::array<uint8_t, 256> length{};
  // Opcodes without a row keep kNoRow and length 0, and instruction_length relies on that zero.
  // CALL, opcode 27 with format 2, gets length 3.
  constexpr CoreIndex() {
    row.fill(kNoRow);
    for (size_t i = 0; i < kCoreRowCount; ++i) {
      row[kCore[i].opcode] = static_cast<uint16_t>(i);
      length[kCore[i].opcode] = kCoreLength[kCore[i].format];
    }
  }
};

// Dense over 0 … kMaxExtNumber, filled from the last row to the first so that, were a number
// ever listed twice, the first row would win.
struct ExtIndex {
  std::array<uint16_t, kMaxExtNumber + 1> row{};
  std::array<uint8_t, kMaxExtNumber + 1> length{};
  constexpr ExtIndex() {
    row.fill(kNoRow);
    // The test sees i before the decrement, so the body runs from kExtRowCount - 1 down to 0 and
    // the unsigned counter isn't used after it wraps.
    for (size_t i = kExtRowCount; i-- > 0;) {
      // The index is built in constant evaluation, so a number above kMaxExtNumber stops the build
      // instead of writing past the array.
      row[kExt[i].number] = static_cast<uint16_t>(i);
      // Two bytes are added for the number between the prefix and the operands. LOAD_DEREF has
      // format 8, so its length is 4 + 2 = 6.
      length[kExt[i].number] = static_cast<uint8_t>(kCoreLength[kExt[i].format] + 2);
    }
  }
};

constexpr CoreIndex kCoreIndex;
constexpr ExtIndex kExtIndex;
// mnemonic_of and instruction_length test for the prefix before they use the core index, so a core
// row with this opcode could not be reached through them.
static_assert(kCoreIndex.row[kExtPrefix] == kNoRow, "255 is the EXT prefix, never a core opcode");

struct CapName {
  uint32_t bit;
  const char* name;
};
// Read in both directions, by capability_names and capability_bit. A capability without an entry
// here is printed by its bit position and can't be looked up by name.
constexpr CapName kCapNames[] = {
    {cap::F32, "F32"},   {cap::F64, "F64"},   {cap::REC, "REC"},       {cap::ARR, "ARR"},
    {cap::CSTR, "CSTR"}, {cap::NATIVE, "NATIVE"}, {cap::WAIT, "WAIT"}, {cap::OBJ, "OBJ"},
    {cap::STR, "STR"},   {cap::CONT, "CONT"}, {cap::EXC, "EXC"},       {cap::BIGINT, "BIGINT"},
    {cap::GEN, "GEN"},   {cap::MOD, "MOD"},
};

}  // namespace

// The spans view constant data that lasts as long as the program. The rows returned by opcode_row
// and ext_row are subscripts into them.
std::span<const CoreRow> core_table() { return kCore; }
std::span<const ExtRow> ext_table() { return kExt; }

// An unknown format gives 0, which no listed format has. Format 2 gives 3 here and 5 from
// ext_length.
uint8_t core_length(uint8_t format) { return format < fmt::COUNT ? kCoreLength[format] : 0; }
uint8_t ext_length(uint8_t format) { return format < fmt::COUNT ? kCoreLength[format] + 2 : 0; }

// The prefix byte has no row either, so it gives nullopt just as an unassigned opcode does.
std::optional<size_t> opcode_row(uint8_t opcode) {
  const uint16_t row = kCoreIndex.row[opcode];
  if (row == kNoRow) return std::nullopt;
  return row;
}

std::optional<size_t> ext_row(uint16_t number) {
  // A uint16_t can exceed the index's last entry, so this check must come before the subscript.
  if (number > kMaxExtNumber) return std::nullopt;
  const uint16_t row = kExtIndex.row[number];
  if (row == kNoRow) return std::nullopt;
  return row;
}

// The number matters only when the opcode is the prefix. An unlisted extension number gives "EXT"
// and an unlisted opcode "?", so there is text to print even for unknown code.
const char* mnemonic_of(uint8_t opcode, uint16_t number) {
  if (opcode == kExtPrefix) {
    const auto row = ext_row(number);
    return row ? kExt[*row].mnemonic : "EXT";
  }
  const auto row = opcode_row(opcode);
  return row ? kCore[*row].mnemonic : "?";
}

// An empty result means that no length could be found: pos is past the end, the number is cut off,
// or the instruction is unlisted. Otherwise the first value tells whether the whole instruction
// fits. With opcode 8 and 4 bytes left, the length is 5 and the result is {false, 5}.
InstructionLength instruction_length(std::span<const uint8_t> code, size_t pos) {
  if (pos >= code.size()) return {};
  // The check above keeps this subtraction from wrapping.
  const size_t left = code.size() - pos;
  const uint8_t opcode = code[pos];
  size_t length;
  if (opcode == kExtPrefix) {
    if (left < 3) return {};
    // The low byte comes first: 0x20 then 0x02 after the prefix is 0x220, BINARY, whose length is
    // 2 + 2 = 4.
    const uint16_t number = static_cast<uint16_t>(code[pos + 1] | (code[pos + 2] << 8));
    if (number > kMaxExtNumber) return {};
    length = kExtIndex.length[number];
  } else {
    length = kCoreIndex.length[opcode];
  }
  // Catches unlisted opcodes and gaps in the extension numbers. A zero length would also keep a
  // caller that steps by it from advancing.
  if (length == 0) return {};
  return {length <= left, length};
}

const char* value_type_name(ValueType type) {
  switch (type) {
    case ValueType::None: return "none";
    case ValueType::Bool: return "bool";
    case ValueType::Int: return "int";
    case ValueType::I32: return "i32";
    case ValueType::F32: return "f32";
    case ValueType::F64: return "f64";
    case ValueType::Str: return "str";
    case ValueType::Obj: return "obj";
  }
  // Reached only by a value that matches no enumerator, such as one cast from a number. Without a
  // default label, compilers can warn when a new enumerator is left out.
  return "?";
}

const char* stack_kind_name(StackKind kind) {
  switch (kind) {
    case StackKind::S32: return "S32";
    case StackKind::F32: return "F32";
    case StackKind::F64: return "F64";
    case StackKind::Str: return "Str";
    case StackKind::Obj: return "Obj";
  }
  return "?";
}

// Bool, Int and I32 share a kind, so the kind alone can't give back the type. None has no stack
// slot and yields nullopt.
std::optional<StackKind> stack_kind_of(ValueType type) {
  switch (type) {
    case ValueType::Bool:
    case ValueType::Int:
    case ValueType::I32: return StackKind::S32;
    case ValueType::F32: return StackKind::F32;
    case ValueType::F64: return StackKind::F64;
    case ValueType::Str: return StackKind::Str;
    case ValueType::Obj: return StackKind::Obj;
    case ValueType::None: break;
  }
  return std::nullopt;
}

// Str maps to CSTR, the bit CONST_STR requires, and not to STR, which the string operations
// require. None, Bool, Int and I32 need no capability.
uint32_t capability_of(ValueType type) {
  switch (type) {
    case ValueType::F32: return cap::F32;
    case ValueType::F64: return cap::F64;
    case ValueType::Str: return cap::CSTR;
    case ValueType::Obj: return cap::OBJ;
    default: return 0;
  }
}

// Names come out from the lowest bit up, separated by single spaces, and 0 gives an empty string.
// A bit without a name still shows: if bit 31 has none, it prints as "bit31".
std::string capability_names(uint32_t bits) {
  std::string out;
  for (unsigned bit = 0; bit < 32; ++bit) {
    const uint32_t mask = uint32_t{1} << bit;
    if (!(bits & mask)) continue;
    if (!out.empty()) out.push_back(' ');
    const char* name = nullptr;
    for (const auto& c : kCapNames)
      if (c.bit == mask) name = c.name;
    if (name) {
      out.append(name);
    } else {
      out.append("bit");
      out.append(std::to_string(bit));
    }
  }
  return out;
}

// The match is exact and case-sensitive. 0 means not found, also for the "bit31" style of text
// that capability_names can produce.
uint32_t capability_bit(std::string_view name) {
  for (const auto& c : kCapNames)
    if (name == c.name) return c.bit;
  return 0;
}

}  // namespace vorara
