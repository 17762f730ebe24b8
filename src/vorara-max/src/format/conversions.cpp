// int(), float() and round() on builtin values, and the __len__ / __index__ result checks.
#include "vorara-max/format/conversions.h"

#include <charconv>
#include <cmath>

#include "format/format_internal.h"
#include "vesk-pal/text.h"
#include "vorara-max/cont/index.h"
#include "vorara-max/format/number_text.h"
#include "vorara-max/heap.h"
#include "vorara-max/ops/num.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// Converts builtin values to integers and floats, rounds them, and checks what __len__ and
// __index__ returned. The public functions unwrap their argument where needed, choose a path by
// its type and hand over to the helpers here, which assume that this choice has been made.
// Integers stay small ints where they fit and go through BigInt otherwise. Failures come back as
// error results carrying the Python exception name, and the two result checks also take over the
// reference they are given.
std::string type_of(const Heap& heap, Value v) { return std::string(type_name(heap, v)); }

// Null means that v is no string. The pointer leads into the heap object, so it is valid only
// while that object lives.
const std::string* str_text(const Heap& heap, Value v) {
  const auto* s = heap_get<StrObject>(heap, v);
  return s ? &s->text : nullptr;
}

// The same integer as a new reference; a bool becomes 0 or 1.
std::optional<Value> int_itself(Heap& heap, Value v) {
  if (v.is_small_int()) return v;
  if (v.is_bool()) return Value::small_int(v.as_bool() ? 1 : 0);
  // Only the big integer needs a new reference here; the small int and bool cases return without
  // touching a count.
  if (heap_get<BigIntObject>(heap, v)) {
    incref(heap, v);
    return v;
  }
  return std::nullopt;
}

VmResult<Value> float_to_int(Heap& heap, double x) {
  // NaN and infinity must be turned away first, because the general conversion at the end
  // dereferences its result unchecked.
  if (std::isnan(x)) return vesk_pal::fail(format_error("ValueError", "cannot convert float NaN to integer"));
  if (std::isinf(x))
    return vesk_pal::fail(format_error("OverflowError", "cannot convert float infinity to integer"));
  // Most floats made integral (a time's whole seconds, a rounded measure) fit a small int:
  // truncated straight, without the big integer the general conversion builds.
  if (std::fabs(x) < static_cast<double>(Value::kSmallIntMax)) {
    // Truncation goes toward zero, so -2.7 becomes -2.
    const int64_t i = static_cast<int64_t>(std::trunc(x));
    if (Value::fits_small_int(i)) return Value::small_int(i);
  }
  return bigint_to_value(heap, std::move(*f64_to_bigint(x)));
}

// The nearest integral double, ties to even, whatever the current rounding mode.
double round_half_even(double y) {
  double r = std::round(y);
  // std::round moves ties away from zero, so a tie is redone at half scale: 2.5 first gives 3,
  // then 2 * round(1.25) = 2, while 3.5 gives 2 * round(1.75) = 4.
  if (std::fabs(y - std::trunc(y)) == 0.5) r = 2.0 * std::round(y / 2.0);
  return r;
}

VmResult<Value> round_int(Heap& heap, Value v, bool has_ndigits, int64_t ndigits) {
  // Zero or more digits leave an integer as it is. The dereference relies on v being an integer,
  // which round_number checks before calling.
  if (!has_ndigits || ndigits >= 0) return *int_itself(heap, v);
  BigInt n = *value_to_bigint(heap, v);
  // INT64_MIN has no positive counterpart in int64_t, so its magnitude is written out as 2^63
  // instead of being negated.
  uint64_t k = ndigits == INT64_MIN ? uint64_t{1} << 63 : static_cast<uint64_t>(-ndigits);
  bool negative = n.sign() == BigIntSign::Minus;
  // Rounding works on the absolute value and the sign returns at the end, so -1250 and 1250 round
  // alike.
  mpz_abs(n.raw(), n.raw());
  // 10^k above ten times |n| rounds to 0; k never needs to be larger than that.
  if (k > mpz_sizeinbase(n.raw(), 10) + 1) return Value::small_int(0);
  BigInt p, q, r;
  mpz_ui_pow_ui(p.raw(), 10, static_cast<unsigned long>(k));
  mpz_tdiv_qr(q.raw(), r.raw(), n.raw(), p.raw());
  // Doubling the remainder compares it with half of p without a division. For 1250 and k = 2, q is
  // 12 and 2 * 50 equals 100: a tie, and the even q stays, giving 1200. For 1350, q is 13, odd,
  // and goes up to give 1400.
  mpz_mul_2exp(r.raw(), r.raw(), 1);
  int c = mpz_cmp(r.raw(), p.raw());
  if (c > 0 || (c == 0 && mpz_odd_p(q.raw()))) mpz_add_ui(q.raw(), q.raw(), 1);
  mpz_mul(q.raw(), q.raw(), p.raw());
  if (negative) mpz_neg(q.raw(), q.raw());
  return bigint_to_value(heap, std::move(q));
}

VmResult<Value> round_float(Heap& heap, double x, bool has_ndigits, int64_t ndigits) {
  // Without a digit count the result is an integer; infinity and NaN pass through so that
  // float_to_int raises the error.
  if (!has_ndigits) return float_to_int(heap, std::isfinite(x) ? round_half_even(x) : x);
  if (!std::isfinite(x)) return Value::from_double(x);
  if (ndigits >= 0) {
    // The exact binary value written with the decimals asked for, read back.
    std::string text = fixed_text(x, static_cast<uint32_t>(std::min<int64_t>(ndigits, 400)));
    double y = 0;
    // The double nearest 2.675 lies slightly below it, so two decimals give the text 2.67 and not
    // 2.68.
    std::from_chars(text.data(), text.data() + text.size(), y);
    return Value::from_double(y);
  }
  uint64_t k = ndigits == INT64_MIN ? uint64_t{1} << 63 : static_cast<uint64_t>(-ndigits);
  // Half of 10^309 is above the largest double, so every finite x rounds to zero here, keeping its
  // sign: -5.0 gives -0.0.
  if (k >= 309) return Value::from_double(std::copysign(0.0, x));
  double p = std::pow(10.0, static_cast<double>(k));
  double z = round_half_even(x / p) * p;
  // Rounding up can leave the range of a double: 1.7e308 with k = 308 becomes 2 * 10^308, which is
  // infinite.
  if (!std::isfinite(z))
    return vesk_pal::fail(format_error("OverflowError", "rounded value too large to represent"));
  return Value::from_double(z);
}

}  // namespace

VmResult<Value> int_from_value(Heap& heap, Value x) {
  // The conversion uses the unwrapped value, while the type error at the end names the type of x
  // as it was passed.
  Value v = unwrap_vp_value(heap, x);
  if (auto same = int_itself(heap, v)) return *same;
  if (v.is_float()) return float_to_int(heap, v.as_double());
  if (const std::string* text = str_text(heap, v)) {
    int64_t small = 0;
    ShortInt quick = parse_short_decimal(*text, true, small);
    if (quick == ShortInt::Ok)
      return Value::fits_small_int(small) ? Value::small_int(small)
                                          : bigint_to_value(heap, BigInt(small));
    // Fail settles that the text is no integer, so it goes straight to the error; a result that is
    // neither Ok nor Fail is left to the full parser.
    auto n = quick == ShortInt::Fail ? std::nullopt : parse_decimal_int(*text);
    if (!n)
      return vesk_pal::fail(format_error(
          "ValueError", "invalid literal for int() with base 10: " + quote_for_message(*text)));
    return bigint_to_value(heap, std::move(*n));
  }
  return vesk_pal::fail(format_error(
      "TypeError", "int() argument must be a string, a bytes-like object or a real number, not '" +
                       type_of(heap, x) + "'"));
}

VmResult<Value> int_from_text_with_base(Heap& heap, Value x, Value base) {
  // The base is checked before the text, so a bad base is reported even when x is not a string.
  IndexValue b = index_to_i64(heap, unwrap_vp_value(heap, base));
  if (b.kind != IndexValue::Kind::Index)
    return vesk_pal::fail(format_error(
        "TypeError",
        vesk_pal::cat("'", type_of(heap, base), "' object cannot be interpreted as an integer")));
  // 0 is let through beside 2 to 36; 1 and 37 are refused.
  if (b.value != 0 && (b.value < 2 || b.value > 36))
    return vesk_pal::fail(format_error("ValueError", "int() base must be >= 2 and <= 36, or 0"));
  const std::string* text = str_text(heap, unwrap_vp_value(heap, x));
  if (!text)
    return vesk_pal::fail(format_error("TypeError", "int() can't convert non-string with explicit base"));
  auto n = parse_int_literal(*text, static_cast<int>(b.value));
  if (!n)
    return vesk_pal::fail(format_error("ValueError", "invalid literal for int() with base " +
                                                         std::to_string(b.value) + ": " +
                                                         quote_for_message(*text)));
  return bigint_to_value(heap, std::move(*n));
}

VmResult<Value> float_from_value(Heap& heap, Value x) {
  Value v = unwrap_vp_value(heap, x);
  if (v.is_float()) return Value::from_double(v.as_double());
  if (v.is_small_int()) return Value::from_double(static_cast<double>(v.as_small_int()));
  if (v.is_bool()) return Value::from_double(v.as_bool() ? 1.0 : 0.0);
  if (const auto* big = heap_get<BigIntObject>(heap, v)) {
    // A failed conversion to double leaves the function here with the error of bigint_to_f64.
    double d = VESK_TRY(bigint_to_f64(big->value));
    return Value::from_double(d);
  }
  if (const std::string* text = str_text(heap, v)) {
    auto d = float_from_text(*text);
    if (!d)
      return vesk_pal::fail(format_error(
          "ValueError", "could not convert string to float: " + quote_for_message(*text)));
    return Value::from_double(*d);
  }
  return vesk_pal::fail(format_error(
      "TypeError", "float() argument must be a string or a real number, not '" + type_of(heap, x) + "'"));
}

VmResult<Value> round_number(Heap& heap, Value value, bool has_ndigits, int64_t ndigits) {
  Value v = unwrap_vp_value(heap, value);
  if (v.is_float()) return round_float(heap, v.as_double(), has_ndigits, ndigits);
  // This test guarantees the integer that round_int dereferences without checking.
  if (v.is_small_int() || v.is_bool() || heap_get<BigIntObject>(heap, v))
    return round_int(heap, v, has_ndigits, ndigits);
  return vesk_pal::fail(format_error(
      "TypeError", "type " + type_of(heap, value) + " doesn't define __round__ method"));
}

VmResult<Value> len_result_check(Heap& heap, Value returned) {
  IndexValue i = index_to_i64(heap, returned);
  bool is_int = returned.is_small_int() || returned.is_bool() || heap_get<BigIntObject>(heap, returned);
  // The caller's reference is handed back on success and released on failure. A bool counts as an
  // integer and comes back unchanged, so True passes as a length.
  if (is_int && i.kind == IndexValue::Kind::Index && i.value >= 0) return returned;
  value_decref(heap, returned);
  return vesk_pal::fail(format_error("TypeError", "__len__() should return an integer >= 0"));
}

VmResult<Value> index_result_to_float(Heap& heap, Value returned) {
  auto n = value_to_bigint(heap, returned);
  // The integer already sits in n, so the reference can be dropped before the checks, and neither
  // error path has to release it.
  value_decref(heap, returned);
  if (!n) return vesk_pal::fail(format_error("TypeError", "__index__ returned non-int"));
  double d = VESK_TRY(bigint_to_f64(*n));
  return Value::from_double(d);
}

}  // namespace vorara_max
