// Core operator semantics (the one definition the folder and the interpreters share) and the
// Python text of a float.
#include "vorara/num.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "vorara/isa.h"

namespace vorara {

// Evaluates one arithmetic, comparison or conversion operator on operands packed in 64-bit words,
// with Python's rules for division, remainder and range errors. The word helpers move values in
// and out of the bits; a 32-bit value sits in the low half with zeros above, so -1 is
// 0x00000000FFFFFFFF. eval_core_binary and eval_core_unary pick the operation by opcode and return
// either a word or an error code, which two further functions turn into an exception name or a
// message. Formatting a float as Python prints it stands apart from this path.
uint64_t word_of_i32(int32_t v) { return static_cast<uint32_t>(v); }
uint64_t word_of_f32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}
uint64_t word_of_f64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return bits;
}
// The upper half of the word is ignored.
int32_t i32_of_word(uint64_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w)); }
float f32_of_word(uint64_t w) {
  const uint32_t bits = static_cast<uint32_t>(w);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}
double f64_of_word(uint64_t w) {
  double v;
  std::memcpy(&v, &w, 8);
  return v;
}

// The switch has no default, so a compiler can warn when a new error code lacks a name. None is
// not an error and shares the fallback name.
const char* core_op_error_exception(CoreOpError e) {
  switch (e) {
    case CoreOpError::Overflow: return "OverflowError";
    case CoreOpError::DivisionByZero: return "ZeroDivisionError";
    case CoreOpError::InvalidValue: return "ValueError";
    case CoreOpError::PortError: return "PortError";
    case CoreOpError::Recursion: return "RecursionError";
    case CoreOpError::BadCode: return "BadCode";
    case CoreOpError::Memory: return "MemoryError";
    case CoreOpError::None: break;
  }
  return "BadCode";
}

const char* core_op_error_text(CoreOpError e) {
  switch (e) {
    case CoreOpError::Overflow: return "溢出";
    case CoreOpError::DivisionByZero: return "除以零";
    case CoreOpError::InvalidValue: return "值不合法";
    default: return "无法计算";
  }
}

namespace {

using R = CoreOpResult;

// Only the low 32 bits survive, so a caller that must report overflow has to test the range first.
// 2147483648 would come out as the word of INT32_MIN.
R ok_i32(int64_t v) { return R::value(word_of_i32(static_cast<int32_t>(static_cast<uint32_t>(v)))); }
R ok_bool(bool b) { return R::value(b ? 1 : 0); }
bool fits_i32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Python's remainder: sign of the divisor. b must be non-zero.
int64_t py_mod(int64_t a, int64_t b) {
  // C++ gives the remainder the sign of a. For -7 and 3 it is -1, which differs in sign from the
  // divisor and becomes 2; for 7 and -3 it is 1 and becomes -2. Working in 64 bits keeps INT32_MIN
  // % -1 defined.
  int64_t r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}
int64_t py_floordiv(int64_t a, int64_t b) {
  // C++ division cuts toward zero. For -7 and 2 it gives -3 with a remainder left over, so the
  // quotient drops to -4; -6 and 2 divide evenly and stay at -3.
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

template <class F>
F float_mod(F a, F b) {
  // For -7.5 and 2 fmod gives -1.5, whose sign differs from the divisor, so the result is 0.5. A
  // zero remainder takes the divisor's sign: -4 and 2 give 0.0, not -0.0.
  F r = std::fmod(a, b);
  if (r != 0 || std::isnan(r)) {
    if (std::signbit(r) != std::signbit(b)) r += b;
  } else {
    r = std::copysign(F(0), b);
  }
  return r;
}

template <class F>
F float_floordiv(F a, F b) {
  // Subtracting the remainder first makes the division nearly exact. For -7.5 and 2, m is -1.5 and
  // d is -3; the signs of m and b differ, so d becomes -4.
  F m = std::fmod(a, b);
  F d = (a - m) / b;
  if ((m != 0 || std::isnan(m)) && ((m < 0) != (b < 0))) d = d - 1;
  F q;
  if (d != 0 || std::isnan(d)) {
    q = std::floor(d);
    // Rounding can leave d just below the whole number it stands for, and floor would then land
    // one too low; a gap above one half reveals that.
    if (d - q > F(0.5)) q = q + 1;
  } else {
    // A zero quotient takes its sign from the true quotient, so -0.0 divided by 2 gives -0.0.
    q = std::copysign(F(0), a / b);
  }
  return q;
}

// f32 and f64 share the float rows: d is the position in the group of 17.
template <class F>
R float_binary(int d, F a, F b, uint64_t (*pack)(F)) {
  switch (d) {
    // A sum, difference or product that leaves the float range becomes infinity and is not
    // reported as an error.
    case 0: return R::value(pack(a + b));
    case 1: return R::value(pack(a - b));
    case 2: return R::value(pack(a * b));
    case 3:
      // The comparison also holds for -0.0, so both zeros are refused as divisors.
      if (b == 0) return R::failure(CoreOpError::DivisionByZero);
      return R::value(pack(a / b));
    case 4:
      if (b == 0) return R::failure(CoreOpError::DivisionByZero);
      return R::value(pack(float_floordiv(a, b)));
    case 5:
      if (b == 0) return R::failure(CoreOpError::DivisionByZero);
      return R::value(pack(float_mod(a, b)));
    case 8: return ok_bool(a == b);
    case 9: return ok_bool(a != b);
    case 10: return ok_bool(a < b);
    case 11: return ok_bool(a <= b);
    case 12: return ok_bool(a > b);
    case 13: return ok_bool(a >= b);
    case 14: return R::value(pack(b < a ? b : a));  // a NaN anywhere keeps a
    case 15: return R::value(pack(a < b ? b : a));
    default: return R::failure(CoreOpError::BadCode);
  }
}

uint64_t pack_f32(float v) { return word_of_f32(v); }
uint64_t pack_f64(double v) { return word_of_f64(v); }

R float_to_int(double v) {
  // NaN is tested first because the range test below would also fail for it and report Overflow
  // instead of InvalidValue.
  if (std::isnan(v)) return R::failure(CoreOpError::InvalidValue);
  const double t = std::trunc(v);
  // The range is tested after the fraction is dropped, so 2147483647.9 gives 2147483647 while
  // 2147483648.0 and the infinities overflow. It has to come before the cast, which is undefined
  // for a value out of range.
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return R::failure(CoreOpError::Overflow);
  return ok_i32(static_cast<int64_t>(t));
}

}  // namespace

CoreOpResult floordiv_i32_wrapping(int32_t a, int32_t b) {
  if (b == 0) return R::failure(CoreOpError::DivisionByZero);
  // The true quotient 2147483648 does not fit and wraps back to INT32_MIN; FLOORDIV_INT reports
  // Overflow for the same operands.
  if (a == INT32_MIN && b == -1) return ok_i32(INT32_MIN);
  return ok_i32(py_floordiv(a, b));
}
CoreOpResult floordiv_f32(float a, float b) {
  if (b == 0) return R::failure(CoreOpError::DivisionByZero);
  return R::value(word_of_f32(float_floordiv(a, b)));
}
CoreOpResult floordiv_f64(double a, double b) {
  if (b == 0) return R::failure(CoreOpError::DivisionByZero);
  return R::value(word_of_f64(float_floordiv(a, b)));
}

CoreOpResult eval_core_binary(uint8_t opcode, uint64_t wa, uint64_t wb) {
  // Operands are widened so that sums, differences and products of two 32-bit values are exact and
  // can be range-checked afterwards. The _INT operations report Overflow, while their _I32
  // counterparts wrap using the unsigned copies, since signed overflow is undefined.
  const int64_t a = i32_of_word(wa);
  const int64_t b = i32_of_word(wb);
  const uint32_t ua = static_cast<uint32_t>(wa);
  const uint32_t ub = static_cast<uint32_t>(wb);
  switch (static_cast<Op>(opcode)) {
    case Op::ADD_INT: return fits_i32(a + b) ? ok_i32(a + b) : R::failure(CoreOpError::Overflow);
    case Op::SUB_INT: return fits_i32(a - b) ? ok_i32(a - b) : R::failure(CoreOpError::Overflow);
    case Op::MUL_INT: return fits_i32(a * b) ? ok_i32(a * b) : R::failure(CoreOpError::Overflow);
    case Op::FLOORDIV_INT:
      if (b == 0) return R::failure(CoreOpError::DivisionByZero);
      if (a == INT32_MIN && b == -1) return R::failure(CoreOpError::Overflow);
      return ok_i32(py_floordiv(a, b));
    case Op::MOD_INT:
    case Op::MOD_I32:
      // The remainder is smaller in magnitude than the divisor, so no overflow test is needed.
      if (b == 0) return R::failure(CoreOpError::DivisionByZero);
      return ok_i32(py_mod(a, b));
    case Op::SHL_INT: {
      if (b < 0) return R::failure(CoreOpError::InvalidValue);
      // Zero shifted by any non-negative count is zero, so this comes before the limit of 31. Any
      // other value overflows beyond that limit. -1 shifted by 31 is INT32_MIN and fits, while 1
      // shifted by 31 does not.
      if (a == 0) return ok_i32(0);
      if (b > 31) return R::failure(CoreOpError::Overflow);
      const int64_t wide = a * (int64_t{1} << b);
      if (!fits_i32(wide)) return R::failure(CoreOpError::Overflow);
      return ok_i32(wide);
    }
    case Op::SHR:
      if (b < 0) return R::failure(CoreOpError::InvalidValue);
      // Counts above 31 give what repeated halving settles at, -1 for a negative value and 0
      // otherwise; a C++ shift by the full width or more would be undefined.
      return ok_i32(b > 31 ? (a < 0 ? -1 : 0) : (a >> b));
    case Op::ADD_I32: return R::value(static_cast<uint32_t>(ua + ub));
    case Op::SUB_I32: return R::value(static_cast<uint32_t>(ua - ub));
    case Op::MUL_I32: return R::value(static_cast<uint32_t>(ua * ub));
    case Op::FLOORDIV_I32: return floordiv_i32_wrapping(static_cast<int32_t>(a), static_cast<int32_t>(b));
    case Op::SHL_I32:
      if (b < 0) return R::failure(CoreOpError::InvalidValue);
      return R::value(b > 31 ? 0 : static_cast<uint32_t>(ua << b));
    case Op::AND: return R::value(ua & ub);
    case Op::OR: return R::value(ua | ub);
    case Op::XOR: return R::value(ua ^ ub);
    case Op::EQ_S32: return ok_bool(a == b);
    case Op::NE_S32: return ok_bool(a != b);
    case Op::LT_S32: return ok_bool(a < b);
    case Op::LE_S32: return ok_bool(a <= b);
    case Op::GT_S32: return ok_bool(a > b);
    case Op::GE_S32: return ok_bool(a >= b);
    case Op::MIN_S32: return ok_i32(b < a ? b : a);
    case Op::MAX_S32: return ok_i32(a < b ? b : a);
    default: break;
  }
  // The opcode offset selects the row in float_binary: 99 is row 3, a 32-bit division, and 131 is
  // the same row for 64 bits. Rows 6 and 7 have no float form and end as BadCode.
  if (opcode >= 96 && opcode <= 111 && opcode != 102 && opcode != 103)
    return float_binary<float>(opcode - 96, f32_of_word(wa), f32_of_word(wb), pack_f32);
  if (opcode >= 128 && opcode <= 143 && opcode != 134 && opcode != 135)
    return float_binary<double>(opcode - 128, f64_of_word(wa), f64_of_word(wb), pack_f64);
  return R::failure(CoreOpError::BadCode);
}

CoreOpResult eval_core_unary(uint8_t opcode, uint64_t wa) {
  const int32_t a = i32_of_word(wa);
  const uint32_t ua = static_cast<uint32_t>(wa);
  switch (static_cast<Op>(opcode)) {
    // INT32_MIN has no positive counterpart in 32 bits, so it overflows here and in ABS_INT, while
    // NEG_I32 and ABS_I32 return it unchanged.
    case Op::NEG_INT: return a == INT32_MIN ? R::failure(CoreOpError::Overflow) : ok_i32(-int64_t{a});
    case Op::NEG_I32: return R::value(static_cast<uint32_t>(0u - ua));
    case Op::ABS_INT: return a == INT32_MIN ? R::failure(CoreOpError::Overflow) : ok_i32(a < 0 ? -int64_t{a} : a);
    case Op::ABS_I32: return a == INT32_MIN ? R::value(ua) : ok_i32(a < 0 ? -int64_t{a} : a);
    case Op::INVERT: return R::value(~ua);
    case Op::NOT: return ok_bool(ua == 0);
    // Changing the sign bit directly turns 0.0 into -0.0, which subtracting from zero would not
    // do, and it works on NaN as well.
    case Op::NEG_F32: return R::value(ua ^ 0x80000000u);
    case Op::ABS_F32: return R::value(ua & 0x7FFFFFFFu);
    case Op::NEG_F64: return R::value(wa ^ 0x8000000000000000ull);
    case Op::ABS_F64: return R::value(wa & 0x7FFFFFFFFFFFFFFFull);
    // Both zeros are false and NaN is true, because NaN differs from everything.
    case Op::TRUTH_F32: return ok_bool(f32_of_word(wa) != 0.0f);
    case Op::TRUTH_F64: return ok_bool(f64_of_word(wa) != 0.0);
    case Op::INT_TO_F32: return R::value(word_of_f32(static_cast<float>(a)));
    case Op::INT_TO_F64: return R::value(word_of_f64(static_cast<double>(a)));
    case Op::F32_TO_INT: return float_to_int(f32_of_word(wa));
    case Op::F64_TO_INT: return float_to_int(f64_of_word(wa));
    case Op::F32_TO_F64: return R::value(word_of_f64(static_cast<double>(f32_of_word(wa))));
    case Op::F64_TO_F32: return R::value(word_of_f32(static_cast<float>(f64_of_word(wa))));
    default: return R::failure(CoreOpError::BadCode);
  }
}

std::string py_float_repr(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
  // Shortest round-trip digits in scientific form: d[.ddd]e±X.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  const size_t e_pos = sci.find('e');
  std::string digits;
  for (size_t i = 0; i < e_pos; ++i)
    if (sci[i] != '.') digits.push_back(sci[i]);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  // std::from_chars accepts a minus sign but no plus, so a plus is skipped together with the "e".
  std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  const int n = static_cast<int>(digits.size());
  std::string out = x < 0 ? "-" : "";
  // These bounds are where Python changes to scientific notation: 0.0001 and 1000000000000000.0
  // are written out, while 0.00001 becomes "1e-05" and 1e16 becomes "1e+16".
  if (exponent < -4 || exponent >= 16) {
    out.push_back(digits[0]);
    if (n > 1) out.append(".").append(digits, 1, std::string::npos);
    out.append(exponent < 0 ? "e-" : "e+");
    const int mag = exponent < 0 ? -exponent : exponent;
    if (mag < 10) out.push_back('0');
    out.append(std::to_string(mag));
  } else if (exponent < 0) {
    // For 0.00012 the digits are "12" and the exponent is -4, so three zeros follow the point.
    out.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append(digits);
  } else {
    // p counts the digits before the point. 1234.5 has digits "12345" and p = 4, so the point
    // falls inside them; 100.0 has the digit "1" and p = 3, so two zeros and ".0" are added.
    const int p = exponent + 1;
    if (p < n) {
      out.append(digits, 0, static_cast<size_t>(p)).append(".").append(digits, static_cast<size_t>(p), std::string::npos);
    } else {
      out.append(digits).append(static_cast<size_t>(p - n), '0').append(".0");
    }
  }
  return out;
}

}  // namespace vorara
