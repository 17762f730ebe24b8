// The operators the run loop answers in value words: BINARY and COMPARE of small ints and
// floats whose answers need no heap object and no error. Everything else is the object
// model's (immediate_binary, immediate_compare), which gives the same answers for these.
#pragma once

#include <cstdint>
#include <gmp.h>

#include "vorara-max/heap.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/value.h"

namespace vorara_max {

// x // y and x % y as Python rounds them (towards minus infinity, the remainder taking the
// divisor's sign), for y other than 0 and not the overflowing minimum ÷ -1.
[[gnu::always_inline]] inline void floor_div_mod(int64_t x, int64_t y, int64_t* q, int64_t* r) {
  *q = x / y;
  *r = x % y;
  if (*r != 0 && ((*r < 0) != (y < 0))) {
    --*q;
    *r += y;
  }
}

// a op b (the BINARY operator code without the in-place bit) when both are small ints whose
// answer stays a small int (or a float for true division), or floats and 48-bit integers,
// which are exact as doubles. False when the general path must answer (big integers, a
// division by zero, powers of negative numbers …).
[[gnu::always_inline]] inline bool fast_binary(uint8_t op, Value a, Value b, Value* out) {
  if (a.is_small_int() && b.is_small_int()) {
    const int64_t x = a.as_small_int();
    const int64_t y = b.as_small_int();
    int64_t r = 0;
    // + and -, the most frequent on integers, are chosen without the switch's jump table.
    if (op <= 1) {
      r = op == 0 ? x + y : x - y;
    } else switch (op) {
      case 2:
        if (__builtin_mul_overflow(x, y, &r)) return false;
        break;
      case 3:
        if (y == 0) return false;
        *out = Value::from_double(static_cast<double>(x) / static_cast<double>(y));
        return true;
      case 4:
        if (y == 0) return false;
        {
          int64_t rem;
          floor_div_mod(x, y, &r, &rem);
        }
        break;
      case 5:
        if (y == 0) return false;
        {
          int64_t quot;
          floor_div_mod(x, y, &quot, &r);
        }
        break;
      case 7:
        if (y < 0 || y >= 48) return false;
        r = static_cast<int64_t>(static_cast<uint64_t>(x) << y);
        if ((r >> y) != x) return false;
        break;
      case 8:
        if (y < 0) return false;
        r = x >> (y < 63 ? y : 63);
        break;
      case 9:
        r = x & y;
        break;
      case 10:
        r = x | y;
        break;
      case 11:
        r = x ^ y;
        break;
      default:
        return false;
    }
    if (!Value::fits_small_int(r)) return false;
    *out = Value::small_int(r);
    return true;
  }
  if ((a.is_float() || a.is_small_int()) && (b.is_float() || b.is_small_int())) {
    const double x = a.is_float() ? a.as_double() : static_cast<double>(a.as_small_int());
    const double y = b.is_float() ? b.as_double() : static_cast<double>(b.as_small_int());
    double r;
    switch (op) {
      case 0:
        r = x + y;
        break;
      case 1:
        r = x - y;
        break;
      case 2:
        r = x * y;
        break;
      case 3:
        if (y == 0.0) return false;
        r = x / y;
        break;
      default: {
        const VmResult<double> d = float_binop(op, x, y);
        if (!d) return false;
        r = *d;
        break;
      }
    }
    *out = Value::from_double(r);
    return true;
  }
  return false;
}

// The integer of a small int, or of a big integer whose value fits 64 bits (bools take the
// general path).
[[gnu::always_inline]] inline bool int64_operand(const Heap& heap, Value v, int64_t* out) {
  if (v.is_small_int()) {
    *out = v.as_small_int();
    return true;
  }
  const BigIntObject* big = heap_get<BigIntObject>(heap, v);
  if (!big || !mpz_fits_slong_p(big->value.raw())) return false;
  *out = mpz_get_si(big->value.raw());
  return true;
}

// x op y exactly, in 128 bits, for the integer operators whose answers two 64-bit operands
// keep within that width: + - * // % & | ^ (floor division and remainder as Python rounds
// them). False for the other operators and for a zero divisor.
[[gnu::always_inline]] inline bool wide_int_binary(uint8_t op, int64_t x, int64_t y, __int128* out) {
  const __int128 a = x;
  const __int128 b = y;
  switch (op) {
    case 0: *out = a + b; return true;
    case 1: *out = a - b; return true;
    case 2: *out = a * b; return true;
    case 4:
    case 5: {
      if (y == 0) return false;
      __int128 q = a / b;
      __int128 r = a % b;
      if (r != 0 && ((r < 0) != (b < 0))) {
        --q;
        r += b;
      }
      *out = op == 4 ? q : r;
      return true;
    }
    case 9: *out = a & b; return true;
    case 10: *out = a | b; return true;
    case 11: *out = a ^ b; return true;
    default: return false;
  }
}

// Sets z to a 128-bit integer.
inline void mpz_set_wide(mpz_ptr z, __int128 v) {
  if (v >= INT64_MIN && v <= INT64_MAX) {
    mpz_set_si(z, static_cast<long>(v));
    return;
  }
  const bool negative = v < 0;
  const unsigned __int128 magnitude =
      negative ? ~static_cast<unsigned __int128>(v) + 1 : static_cast<unsigned __int128>(v);
  mpz_set_ui(z, static_cast<unsigned long>(magnitude >> 64));
  mpz_mul_2exp(z, z, 64);
  mpz_add_ui(z, z, static_cast<unsigned long>(magnitude));
  if (negative) mpz_neg(z, z);
}

// The ordering and equality operators 0 to 5 on two numbers of one C++ type.
template <class T>
[[gnu::always_inline]] inline bool compare_as(uint8_t op, T x, T y) {
  switch (op) {
    case 0: return x == y;
    case 1: return x != y;
    case 2: return x < y;
    case 3: return x <= y;
    case 4: return x > y;
    default: return x >= y;
  }
}

// a op b for the ordering and equality operators (0 to 5) of small ints and floats (48-bit
// integers are exact as doubles, so mixed comparisons are exact too).
[[gnu::always_inline]] inline bool fast_compare(uint8_t op, Value a, Value b, bool* out) {
  if (op > 5) return false;
  if (a.is_small_int() && b.is_small_int()) {
    *out = compare_as(op, a.as_small_int(), b.as_small_int());
    return true;
  }
  if ((a.is_float() || a.is_small_int()) && (b.is_float() || b.is_small_int())) {
    const double x = a.is_float() ? a.as_double() : static_cast<double>(a.as_small_int());
    const double y = b.is_float() ? b.as_double() : static_cast<double>(b.as_small_int());
    *out = compare_as(op, x, y);
    return true;
  }
  return false;
}

// `x = x op b` (or `x op= b`) of a big integer that nothing but the local x and the operand
// word holds: +, - and * change its digits in place, as the old value can no longer be seen.
// False, with nothing changed, for any other operator or operand (a small int or a big
// integer `b`; bools take the general path).
[[gnu::always_inline]] inline bool bigint_update_in_place(Heap& heap, BigIntObject& x, uint8_t op,
                                                          Value b) {
  if (op > 2) return false;
  mpz_ptr z = x.value.raw();
  if (b.is_small_int()) {
    const int64_t y = b.as_small_int();
    const unsigned long mag = y < 0 ? static_cast<unsigned long>(-y) : static_cast<unsigned long>(y);
    const bool add = (op == 0) == (y >= 0);
    if (op == 2) {
      mpz_mul_si(z, z, static_cast<long>(y));
    } else if (add) {
      mpz_add_ui(z, z, mag);
    } else {
      mpz_sub_ui(z, z, mag);
    }
    return true;
  }
  const BigIntObject* y = heap_get<BigIntObject>(heap, b);
  if (!y) return false;
  if (op == 0) mpz_add(z, z, y->value.raw());
  else if (op == 1) mpz_sub(z, z, y->value.raw());
  else mpz_mul(z, z, y->value.raw());
  return true;
}

}  // namespace vorara_max
