// The 30 functions of math. Arguments go through math_arg_to_f64; results are floats unless
// the function says otherwise, a NaN always the canonical one.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "modules/module_support.h"
#include "vesk-pal/text.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/ops/num.h"
#include "vorara-max/ops/text.h"

namespace vorara_max {
namespace {

enum MathId : uint16_t {
  kSqrt, kFloor, kCeil, kTrunc, kFabs, kExp, kLog, kLog10, kLog2, kPow,
  kSin, kCos, kTan, kAsin, kAcos, kAtan, kAtan2, kSinh, kCosh, kTanh,
  kHypot, kRadians, kDegrees, kIsnan, kIsinf, kIsfinite, kCopysign, kFmod, kGcd, kIsclose,
};

using Args = std::span<const Value>;

// floor, ceil and trunc: a class's own __floor__ (…) first, ints as they are, then the
// rounded float as an exact integer.
VmResult<Value> round_to_int(Machine& m, uint16_t id, std::string_view q, Value x) {
  static constexpr std::string_view kMethods[] = {"__floor__", "__ceil__", "__trunc__"};
  if (x.is_small_int()) return x;
  if (x.is_bool()) return Value::small_int(x.as_bool() ? 1 : 0);
  if (x.is_handle()) {
    const HeapKind kind = heap_kind(m.heap, x);
    if (kind == HeapKind::BigInt) {
      incref(m.heap, x);
      return x;
    }
    if (kind == HeapKind::Instance || kind == HeapKind::Native)
      if (std::optional<VmResult<Value>> r = call_special_method(m, x, kMethods[id - kFloor], {}))
        return std::move(*r);
  }
  VmResult<double> f = math_arg_to_f64(m.heap, x, q);
  if (!f) return vesk_pal::fail(std::move(f.error()));
  const double d = *f;
  if (std::isnan(d)) return vesk_pal::fail(pyerr_new("ValueError", "cannot convert float to integer"));
  if (std::isinf(d))
    return vesk_pal::fail(pyerr_new("OverflowError", "cannot convert float to integer"));
  const double r = id == kFloor ? std::floor(d) : id == kCeil ? std::ceil(d) : std::trunc(d);
  if (r >= static_cast<double>(Value::kSmallIntMin) && r <= static_cast<double>(Value::kSmallIntMax))
    return Value::small_int(static_cast<int64_t>(r));
  std::optional<BigInt> n = f64_to_bigint(r);
  return bigint_to_value(m.heap, std::move(*n));
}

// The float functions' answer on x (and y when `two`); false where the body raises instead.
bool float_answer(uint16_t id, double x, double y, bool two, Value* out) {
  double r;
  switch (id) {
    case kSqrt:
      if (x < 0) return false;
      r = std::sqrt(x);
      break;
    case kFabs: r = std::fabs(x); break;
    case kExp:
      r = std::exp(x);
      if (std::isinf(r) && std::isfinite(x)) return false;
      break;
    case kLog:
      if (x <= 0) return false;
      r = two ? std::log(x) / std::log(y) : std::log(x);
      break;
    case kLog10:
      if (!(x > 0)) return false;
      r = std::log10(x);
      break;
    case kLog2:
      if (!(x > 0)) return false;
      r = std::log2(x);
      break;
    case kPow: r = std::pow(x, y); break;
    case kSin: r = std::sin(x); break;
    case kCos: r = std::cos(x); break;
    case kTan: r = std::tan(x); break;
    case kAsin:
      if (!(std::fabs(x) <= 1)) return false;
      r = std::asin(x);
      break;
    case kAcos:
      if (!(std::fabs(x) <= 1)) return false;
      r = std::acos(x);
      break;
    case kAtan: r = std::atan(x); break;
    case kAtan2: r = std::atan2(x, y); break;
    case kSinh: r = std::sinh(x); break;
    case kCosh: r = std::cosh(x); break;
    case kTanh: r = std::tanh(x); break;
    case kHypot: r = std::hypot(x, y); break;
    case kRadians: r = x * 0.017453292519943295; break;
    case kDegrees: r = x * 57.29577951308232; break;
    case kIsnan: *out = Value::from_bool(std::isnan(x)); return true;
    case kIsinf: *out = Value::from_bool(std::isinf(x)); return true;
    case kIsfinite: *out = Value::from_bool(std::isfinite(x)); return true;
    case kCopysign: r = std::copysign(x, y); break;
    case kFmod:
      if (y == 0) return false;
      r = std::fmod(x, y);
      break;
    default:
      return false;
  }
  *out = Value::from_double(r);
  return true;
}

// An int, bool or float as the float the functions take; false for any other value.
bool immediate_f64(Value v, double* out) {
  if (v.is_float()) *out = v.as_double();
  else if (v.is_small_int()) *out = static_cast<double>(v.as_small_int());
  else if (v.is_bool()) *out = v.as_bool() ? 1.0 : 0.0;
  else return false;
  return true;
}

}  // namespace

bool math_number_call(uint16_t id, const Value* args, uint32_t n, Value* out) {
  if (id >= kGcd) return false;
  const uint32_t want = id == kPow || id == kAtan2 || id == kHypot || id == kCopysign || id == kFmod ? 2 : 1;
  if (n != want && !(id == kLog && n == 2)) return false;
  if (id == kFloor || id == kCeil || id == kTrunc) {
    const Value x = args[0];
    if (x.is_small_int()) {
      *out = x;
      return true;
    }
    if (x.is_bool()) {
      *out = Value::small_int(x.as_bool() ? 1 : 0);
      return true;
    }
    if (!x.is_float() || !std::isfinite(x.as_double())) return false;
    const double d = x.as_double();
    const double r = id == kFloor ? std::floor(d) : id == kCeil ? std::ceil(d) : std::trunc(d);
    if (!(r >= static_cast<double>(Value::kSmallIntMin) && r <= static_cast<double>(Value::kSmallIntMax)))
      return false;
    *out = Value::small_int(static_cast<int64_t>(r));
    return true;
  }
  double x = 0.0, y = 0.0;
  if (!immediate_f64(args[0], &x) || (n == 2 && !immediate_f64(args[1], &y))) return false;
  return float_answer(id, x, y, n == 2, out);
}

namespace {

VmResult<Value> gcd_of(Machine& m, Args args) {
  // Small ints, the usual operands (a fraction's terms), in machine words: no GMP integers
  // made and freed for each.
  if (std::all_of(args.begin(), args.end(), [](Value a) { return a.is_small_int(); })) {
    uint64_t g = 0;
    for (Value a : args) {
      const int64_t i = a.as_small_int();
      g = std::gcd(g, static_cast<uint64_t>(i < 0 ? -i : i));
    }
    // gcd(-2**47, 0) is one past the small ints.
    if (g <= static_cast<uint64_t>(Value::kSmallIntMax)) return Value::small_int(static_cast<int64_t>(g));
  }
  BigInt acc;
  for (Value a : args) {
    if (a.is_small_int()) {
      BigInt b(a.as_small_int());
      mpz_gcd(acc.raw(), acc.raw(), b.raw());
      continue;
    }
    if (a.is_bool()) {
      BigInt b(a.as_bool() ? 1 : 0);
      mpz_gcd(acc.raw(), acc.raw(), b.raw());
      continue;
    }
    const BigIntObject* big = heap_get<BigIntObject>(m.heap, a);
    if (!big) return vesk_pal::fail(pyerr_new("TypeError", "gcd() 的参数要是整数"));
    mpz_gcd(acc.raw(), acc.raw(), big->value.raw());
  }
  return bigint_to_value(m.heap, std::move(acc));
}

VmResult<Value> isclose_of(Machine& m, std::string_view q, Args args,
                           std::span<const KeywordArg> kwargs) {
  if (auto e = check_arity(q, args.size(), 2, 2)) return vesk_pal::fail(std::move(*e));
  VmResult<double> a = math_arg_to_f64(m.heap, args[0], q);
  if (!a) return vesk_pal::fail(std::move(a.error()));
  VmResult<double> b = math_arg_to_f64(m.heap, args[1], q);
  if (!b) return vesk_pal::fail(std::move(b.error()));
  double rel_tol = 1e-09, abs_tol = 0.0;
  if (const KeywordArg* k = kwarg_find(kwargs, "rel_tol")) {
    VmResult<double> v = math_arg_to_f64(m.heap, k->value, q);
    if (!v) return vesk_pal::fail(std::move(v.error()));
    rel_tol = *v;
  }
  if (const KeywordArg* k = kwarg_find(kwargs, "abs_tol")) {
    VmResult<double> v = math_arg_to_f64(m.heap, k->value, q);
    if (!v) return vesk_pal::fail(std::move(v.error()));
    abs_tol = *v;
  }
  if (*a == *b) return Value::from_bool(true);
  if (std::isinf(*a) || std::isinf(*b)) return Value::from_bool(false);
  const double diff = std::fabs(*a - *b);
  // fmax ignores a NaN operand; a NaN difference compares false.
  const double bound = std::fmax(rel_tol * std::fmax(std::fabs(*a), std::fabs(*b)), abs_tol);
  return Value::from_bool(diff <= bound);
}

// The logarithm's argument beyond the float range: an int of any size is taken as its
// mantissa and power of two, log(m) + log(2) * e, so log(10 ** 400) is 921.03… rather than
// an overflow. Other values go through the float conversion.
VmResult<double> log_of(const Heap& heap, Value v, std::string_view q, double (*f)(double)) {
  VmResult<double> d = math_arg_to_f64(heap, v, q);
  if (d) return *d > 0 ? f(*d) : std::nan("");
  const BigIntObject* big = heap_get<BigIntObject>(heap, v);
  if (!big) return d;
  if (mpz_sgn(big->value.raw()) <= 0) return std::nan("");
  long e = 0;
  const double mantissa = mpz_get_d_2exp(&e, big->value.raw());
  return f(mantissa) + f(2.0) * static_cast<double>(e);
}

// math.log, log10 and log2 when an argument is an int too large for a float.
std::optional<VmResult<Value>> big_int_log(Machine& m, uint16_t id, std::string_view q, Args args) {
  bool big = false;
  for (Value a : args) big = big || heap_kind(m.heap, a) == HeapKind::BigInt;
  if (!big) return std::nullopt;
  double (*f)(double) = id == kLog10 ? static_cast<double (*)(double)>(std::log10)
                      : id == kLog2  ? static_cast<double (*)(double)>(std::log2)
                                     : static_cast<double (*)(double)>(std::log);
  VmResult<double> x = log_of(m.heap, args[0], q, f);
  if (!x) return VmResult<Value>(vesk_pal::fail(std::move(x.error())));
  double r = *x;
  if (args.size() == 2) {
    VmResult<double> base = log_of(m.heap, args[1], q, f);
    if (!base) return VmResult<Value>(vesk_pal::fail(std::move(base.error())));
    r = std::isnan(r) || std::isnan(*base) ? std::nan("") : r / *base;
  }
  if (std::isnan(r)) return VmResult<Value>(vesk_pal::fail(pyerr_new("ValueError", "math domain error")));
  return VmResult<Value>(Value::from_double(r));
}

}  // namespace

VmResult<Value> math_function(Machine& m, uint16_t id, std::string_view q, Args args,
                              std::span<const KeywordArg> kwargs) {
  switch (id) {
    case kGcd: return gcd_of(m, args);
    case kIsclose: return isclose_of(m, q, args, kwargs);
    case kLog:
      if (auto e = check_arity(q, args.size(), 1, 2)) return vesk_pal::fail(std::move(*e));
      break;
    case kPow: case kAtan2: case kHypot: case kCopysign: case kFmod:
      if (auto e = check_arity(q, args.size(), 2, 2)) return vesk_pal::fail(std::move(*e));
      break;
    default:
      if (id > kIsclose) return vesk_pal::fail(module_function_missing(q));
      if (auto e = check_arity(q, args.size(), 1, 1)) return vesk_pal::fail(std::move(*e));
      break;
  }
  if (id == kFloor || id == kCeil || id == kTrunc) return round_to_int(m, id, q, args[0]);
  if (id == kLog || id == kLog10 || id == kLog2)
    if (std::optional<VmResult<Value>> r = big_int_log(m, id, q, args)) return std::move(*r);

  VmResult<double> first = math_arg_to_f64(m.heap, args[0], q);
  if (!first) return vesk_pal::fail(std::move(first.error()));
  const double x = *first;
  double y = 0.0;
  if (args.size() == 2) {
    VmResult<double> second = math_arg_to_f64(m.heap, args[1], q);
    if (!second) return vesk_pal::fail(std::move(second.error()));
    y = *second;
  }
  Value answer;
  if (float_answer(id, x, y, args.size() == 2, &answer)) return answer;
  switch (id) {
    case kSqrt:
      return vesk_pal::fail(pyerr_new(
          "ValueError", vesk_pal::cat("expected a nonnegative input, got ",
                                      value_repr(m.heap, Value::from_double(x)))));
    case kExp:
      return vesk_pal::fail(pyerr_new("OverflowError", "math range error"));
    case kLog: case kLog10: case kLog2: case kAsin: case kAcos: case kFmod:
      return vesk_pal::fail(pyerr_new("ValueError", "math domain error"));
    default:
      return vesk_pal::fail(module_function_missing(q));
  }
}

}  // namespace vorara_max
