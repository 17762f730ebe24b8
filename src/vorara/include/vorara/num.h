// Numeric semantics shared by the compiler and the virtual machines: what each core arithmetic,
// bitwise, comparison and conversion instruction computes, and the Python text of a float.
//
// Operands and results are 64-bit words: int and i32 use the low 32 bits (two's complement),
// f32 the low 32 bits as an IEEE single, float all 64 bits. 32-bit results are zero-extended;
// comparisons and truth tests give 0 or 1. Evaluation never traps: failures are results.
#pragma once

#include <cstdint>
#include <string>

namespace vorara {

enum class CoreOpError : uint8_t {
  None = 0,
  Overflow = 1,
  DivisionByZero = 2,
  InvalidValue = 3,
  PortError = 4,
  Recursion = 5,
  BadCode = 6,
  Memory = 7,
};

struct CoreOpResult {
  bool ok = false;
  CoreOpError error = CoreOpError::None;
  uint64_t word = 0;

  static CoreOpResult value(uint64_t w) { return {true, CoreOpError::None, w}; }
  static CoreOpResult failure(CoreOpError e) { return {false, e, 0}; }
};

// One core binary instruction (ADD_INT … MAX_F64); any other opcode fails with BadCode.
CoreOpResult eval_core_binary(uint8_t opcode, uint64_t a, uint64_t b);
// One core one-operand instruction or conversion; any other opcode fails with BadCode.
CoreOpResult eval_core_unary(uint8_t opcode, uint64_t a);

// Python floor division: of 32-bit integers (−2147483648 // −1 wraps), and of floats.
CoreOpResult floordiv_i32_wrapping(int32_t a, int32_t b);
CoreOpResult floordiv_f32(float a, float b);
CoreOpResult floordiv_f64(double a, double b);

// Exception class a failure raises at run time ("OverflowError", …) and the short Chinese text
// the compiler puts after "常量表达式" ("溢出", "除以零", "值不合法", "无法计算").
const char* core_op_error_exception(CoreOpError e);
const char* core_op_error_text(CoreOpError e);

// Word helpers for the operand encodings.
uint64_t word_of_i32(int32_t v);
uint64_t word_of_f32(float v);
uint64_t word_of_f64(double v);
int32_t i32_of_word(uint64_t w);
float f32_of_word(uint64_t w);
double f64_of_word(uint64_t w);

// Python's repr() of a float: shortest round-trip digits, "inf", "-inf", "nan", exponent form
// below 1e-4 and from 1e16 on.
std::string py_float_repr(double x);

}  // namespace vorara
