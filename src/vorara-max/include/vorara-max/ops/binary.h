// Binary operators on values without script code: numbers, texts, byte strings, lists,
// tuples, sets and dicts (and builtin-subclass instances through their wrapped values).
#pragma once

#include <string>
#include <string_view>

#include "vorara-max/bigint.h"
#include "vorara-max/errors.h"
#include "vorara-max/heap.h"

namespace vorara_max {

// BINARY operator codes (bit 7 of the instruction operand marks x op= y and is not part of
// the code).
enum class BinaryCode : uint8_t {
  Add, Sub, Mul, TrueDiv, FloorDiv, Mod, Pow, LShift, RShift, And, Or, Xor, MatMul,
};

// "+", "-", ... "@"; "?" for codes of 13 and above.
std::string_view binary_symbol(int code);

// left op right; borrows both, returns a new reference.
VmResult<Value> binary_op(Heap& heap, int code, Value left, Value right);
// The same for two sets and a code that combines them (-, &, | or ^): what binary_op answers,
// without its number paths. Both operands must be sets.
bool is_set_algebra_code(int code);
VmResult<Value> set_binary_op(Heap& heap, int code, Value left, Value right);
// The arithmetic of two doubles (TypeError for the bit operators and @).
VmResult<double> float_binop(int code, double a, double b);
// The text repeated `count` times; MemoryError "字符串太长" at 2^30 bytes or more.
VmResult<std::string> text_repeat(std::string_view text, const BigInt& count);

// Size limits of operator results, checked before anything is allocated.
inline constexpr uint64_t kMaxRepeatItems = uint64_t{1} << 26;
inline constexpr uint64_t kMaxTextBytes = (uint64_t{1} << 30) - 1;
inline constexpr uint64_t kMaxBytesRepeat = uint64_t{1} << 28;
inline constexpr uint64_t kMaxLeftShift = uint64_t{1} << 24;
// An integer power whose result certainly has more bits than this is refused before GMP starts:
// GMP cannot be interrupted, and a power of a gigabyte would hold the machine past every stop.
inline constexpr uint64_t kMaxPowerBits = uint64_t{1} << 28;

}  // namespace vorara_max
