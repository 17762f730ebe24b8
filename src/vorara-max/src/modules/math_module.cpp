// The 30 functions of math. Arguments go through math_arg_to_f64; results are floats unless
// the function says otherwise, a NaN always the canonical one.
#include <cmath>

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

VmResult<Value> float_of(double x) {
  return Value::from_double(x);
}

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

VmResult<Value> gcd_of(Machine& m, Args args) {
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

  VmResult<double> first = math_arg_to_f64(m.heap, args[0], q);
  if (!first) return vesk_pal::fail(std::move(first.error()));
  const double x = *first;
  double y = 0.0;
  if (args.size() == 2) {
    VmResult<double> second = math_arg_to_f64(m.heap, args[1], q);
    if (!second) return vesk_pal::fail(std::move(second.error()));
    y = *second;
  }
  switch (id) {
    case kSqrt:
      if (x < 0)
        return vesk_pal::fail(pyerr_new(
            "ValueError", vesk_pal::cat("expected a nonnegative input, got ",
                                        value_repr(m.heap, Value::from_double(x)))));
      return float_of(std::sqrt(x));
    case kFabs: return float_of(std::fabs(x));
    case kExp: {
      const double r = std::exp(x);
      if (std::isinf(r) && std::isfinite(x))
        return vesk_pal::fail(pyerr_new("OverflowError", "math range error"));
      return float_of(r);
    }
    case kLog:
      if (x <= 0) return vesk_pal::fail(pyerr_new("ValueError", "math domain error"));
      return float_of(args.size() == 2 ? std::log(x) / std::log(y) : std::log(x));
    case kLog10: return math_result(x > 0, std::log10(x));
    case kLog2: return math_result(x > 0, std::log2(x));
    case kPow: return float_of(std::pow(x, y));
    case kSin: return float_of(std::sin(x));
    case kCos: return float_of(std::cos(x));
    case kTan: return float_of(std::tan(x));
    case kAsin: return math_result(std::fabs(x) <= 1, std::asin(x));
    case kAcos: return math_result(std::fabs(x) <= 1, std::acos(x));
    case kAtan: return float_of(std::atan(x));
    case kAtan2: return float_of(std::atan2(x, y));
    case kSinh: return float_of(std::sinh(x));
    case kCosh: return float_of(std::cosh(x));
    case kTanh: return float_of(std::tanh(x));
    case kHypot: return float_of(std::hypot(x, y));
    case kRadians: return float_of(x * 0.017453292519943295);
    case kDegrees: return float_of(x * 57.29577951308232);
    case kIsnan: return Value::from_bool(std::isnan(x));
    case kIsinf: return Value::from_bool(std::isinf(x));
    case kIsfinite: return Value::from_bool(std::isfinite(x));
    case kCopysign: return float_of(std::copysign(x, y));
    case kFmod:
      if (y == 0) return vesk_pal::fail(pyerr_new("ValueError", "math domain error"));
      return float_of(std::fmod(x, y));
    default:
      return vesk_pal::fail(module_function_missing(q));
  }
}

}  // namespace vorara_max
