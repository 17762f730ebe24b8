// timedelta: the constructor (an exact total past 128 bits) and the Delta method table.
#include <cmath>

#include "modules/dt_values.h"
#include "modules/module_rows.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"
#include "vorara-max/objects.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// Carries out timedelta arithmetic on a single number, the receiver's total in microseconds held
// in 128 bits. An operator fetches the receiver with self_delta and its operand with arg_other,
// tries the operand types it accepts in turn, and ends in a type error naming both operands.
// Results that are durations go back through delta_from_micros, whose failure is passed on to the
// caller. The constructor stands apart: it sums its arguments as a BigInt and narrows to 128 bits
// only after the range check. Delta::methods hands the table of operators to the runtime.
PyErr zero_division() { return PyErr{"division by zero", "ZeroDivisionError"}; }

// Every method taking an operand has the one parameter "other": its first slot.
Value arg_other(const BoundArgs& args) { return args.slots[0].value_or(Value::none()); }

// Dereferences without a test, so it is for the receiver of a Delta method only. An operand can be
// of another type and has to go through as_delta with a null check.
const Delta& self_delta(Machine& m, Value receiver) { return *as_delta(m.heap, receiver); }

VmResult<Value> delta_bool(Machine& m, Value self, const BoundArgs&) {
  return Value::from_bool(self_delta(m, self).total() != 0);
}

// Also serves __radd__, since the sum is the same either way round. A date or datetime operand is
// shifted by this total; a plain time is left out and falls to the type error.
VmResult<Value> delta_add(Machine& m, Value self, const BoundArgs& args) {
  const Value other = arg_other(args);
  const i128 total = self_delta(m, self).total();
  if (const Delta* d = as_delta(m.heap, other)) return delta_from_micros(m, total + d->total());
  if (const Dt* dt = as_dt(m.heap, other); dt && dt->kind != DtKind::Time)
    return dt_add_micros(m, *dt, total);
  return vesk_pal::fail(binop_type_error(m.heap, "+", self, other));
}

VmResult<Value> delta_sub(Machine& m, Value self, const BoundArgs& args) {
  const Value other = arg_other(args);
  if (const Delta* d = as_delta(m.heap, other))
    return delta_from_micros(m, self_delta(m, self).total() - d->total());
  return vesk_pal::fail(binop_type_error(m.heap, "-", self, other));
}

VmResult<Value> delta_mul(Machine& m, Value self, const BoundArgs& args) {
  const Value other = arg_other(args);
  const i128 total = self_delta(m, self).total();
  // The float path multiplies in double precision and rounds to whole microseconds, so totals past
  // 2^53 lose their low digits. The integer path below stays exact.
  if (other.is_float())
    return delta_from_micros(m, round_to_i128(static_cast<double>(total) * other.as_double()));
  if (std::optional<i128> n = value_to_i128(m.heap, other)) {
    i128 product;
    // The overflow has to be caught here: a wrapped product could land back in the valid range and
    // pass for a real duration. A total near 2^40 times 2^100 is such a case.
    if (__builtin_mul_overflow(total, *n, &product))
      return vesk_pal::fail(PyErr{"timedelta too large", "OverflowError"});
    return delta_from_micros(m, product);
  }
  return vesk_pal::fail(binop_type_error(m.heap, "*", self, other));
}

VmResult<Value> delta_truediv(Machine& m, Value self, const BoundArgs& args) {
  const Value other = arg_other(args);
  // All three divisions below run in double precision. The conversion is exact up to 2^53
  // microseconds, about 285 years.
  const double total = static_cast<double>(self_delta(m, self).total());
  if (const Delta* d = as_delta(m.heap, other)) {
    if (d->total() == 0) return vesk_pal::fail(zero_division());
    // The ratio of two durations is a plain float: one hour by thirty minutes gives 2.0. Dividing
    // by a number gives a duration instead.
    return Value::from_double(total / static_cast<double>(d->total()));
  }
  if (other.is_float()) {
    if (other.as_double() == 0.0) return vesk_pal::fail(zero_division());
    return delta_from_micros(m, round_to_i128(total / other.as_double()));
  }
  if (std::optional<i128> n = value_to_i128(m.heap, other)) {
    if (*n == 0) return vesk_pal::fail(zero_division());
    return delta_from_micros(m, round_to_i128(total / static_cast<double>(*n)));
  }
  return vesk_pal::fail(binop_type_error(m.heap, "/", self, other));
}

// A duration divided by a duration gives an int, and by an int gives a duration. Both round toward
// minus infinity, so -1 microsecond // 2 microseconds is -1, not 0.
VmResult<Value> delta_floordiv(Machine& m, Value self, const BoundArgs& args) {
  const Value other = arg_other(args);
  const i128 total = self_delta(m, self).total();
  if (const Delta* d = as_delta(m.heap, other)) {
    if (d->total() == 0) return vesk_pal::fail(zero_division());
    return i128_to_value(m.heap, floor_div(total, d->total()));
  }
  // A float divisor, even a whole one such as 2.0, skips the integer path and ends in the type
  // error.
  if (!other.is_float())
    if (std::optional<i128> n = value_to_i128(m.heap, other)) {
      if (*n == 0) return vesk_pal::fail(zero_division());
      // -2^127 // -1 is the one quotient that leaves 128 bits; no delta total comes near it.
      return delta_from_micros(m, floor_div(total, *n));
    }
  return vesk_pal::fail(binop_type_error(m.heap, "//", self, other));
}

VmResult<Value> delta_mod(Machine& m, Value self, const BoundArgs& args) {
  const Value other = arg_other(args);
  if (const Delta* d = as_delta(m.heap, other)) {
    if (d->total() == 0) return vesk_pal::fail(zero_division());
    const i128 a = self_delta(m, self).total(), b = d->total();
    // Built on the floored quotient, so the result takes the divisor's sign: for -7 and 3 the
    // quotient is -3 and the result -7 + 9 = 2.
    return delta_from_micros(m, a - floor_div(a, b) * b);
  }
  return vesk_pal::fail(binop_type_error(m.heap, "%", self, other));
}

VmResult<Value> delta_neg(Machine& m, Value self, const BoundArgs&) {
  // The total is negated and split afresh, because negating days, seconds and microseconds one by
  // one would break Python's normal form: minus 1 microsecond is day -1, 86399 seconds, 999999
  // microseconds.
  return delta_from_micros(m, -self_delta(m, self).total());
}
VmResult<Value> delta_pos(Machine& m, Value self, const BoundArgs&) {
  return delta_from_micros(m, self_delta(m, self).total());
}
VmResult<Value> delta_abs(Machine& m, Value self, const BoundArgs&) {
  const i128 t = self_delta(m, self).total();
  return delta_from_micros(m, t < 0 ? -t : t);
}

// Op picks both the operator text in kOps and the case in the switch, so the two and the table
// rows must keep the same numbering.
template <int Op>
VmResult<Value> delta_compare(Machine& m, Value self, const BoundArgs& args) {
  static constexpr std::string_view kOps[] = {"==", "<", "<=", ">", ">="};
  const Value other = arg_other(args);
  const Delta* d = as_delta(m.heap, other);
  if (!d) {
    // Equality with anything that is not a duration is simply False, while the four orderings
    // raise a type error.
    if (Op == 0) return Value::from_bool(false);
    return vesk_pal::fail(compare_type_error(m.heap, kOps[Op], self, other));
  }
  const i128 a = self_delta(m, self).total(), b = d->total();
  switch (Op) {
    case 0: return Value::from_bool(a == b);
    case 1: return Value::from_bool(a < b);
    case 2: return Value::from_bool(a <= b);
    case 3: return Value::from_bool(a > b);
    default: return Value::from_bool(a >= b);
  }
}

VmResult<Value> delta_total_seconds(Machine& m, Value self, const BoundArgs&) {
  return Value::from_double(static_cast<double>(self_delta(m, self).total()) / 1000000.0);
}

// Only addition and multiplication have reflected rows, sharing the direct function because
// operand order does not change their result.
constexpr NativeMethod kDeltaMethods[] = {
    {"__bool__", "__bool__()", &delta_bool},
    {"__add__", "__add__(other)", &delta_add},
    {"__radd__", "__radd__(other)", &delta_add},
    {"__sub__", "__sub__(other)", &delta_sub},
    {"__mul__", "__mul__(other)", &delta_mul},
    {"__rmul__", "__rmul__(other)", &delta_mul},
    {"__truediv__", "__truediv__(other)", &delta_truediv},
    {"__floordiv__", "__floordiv__(other)", &delta_floordiv},
    {"__mod__", "__mod__(other)", &delta_mod},
    {"__neg__", "__neg__()", &delta_neg},
    {"__pos__", "__pos__()", &delta_pos},
    {"__abs__", "__abs__()", &delta_abs},
    {"__eq__", "__eq__(other)", &delta_compare<0>},
    {"__lt__", "__lt__(other)", &delta_compare<1>},
    {"__le__", "__le__(other)", &delta_compare<2>},
    {"__gt__", "__gt__(other)", &delta_compare<3>},
    {"__ge__", "__ge__(other)", &delta_compare<4>},
    {"total_seconds", "total_seconds()", &delta_total_seconds},
};

}  // namespace

std::span<const NativeMethod> Delta::methods() const { return kDeltaMethods; }

// The constructor: the integer parts summed exactly as a big integer, the fractions of float
// arguments summed in double precision and rounded once at the end.
VmResult<Value> timedelta_new(Machine& m, const BoundArgs& args) {
  struct Unit {
    // Must match the constructor's parameter name, by which each argument is looked up. The order
    // of the units therefore does not matter.
    std::string_view name;
    int64_t micros;
  };
  static constexpr Unit kUnits[] = {{"weeks", 604800000000},  {"days", 86400000000},
                                    {"hours", 3600000000},    {"minutes", 60000000},
                                    {"seconds", 1000000},     {"milliseconds", 1000},
                                    {"microseconds", 1}};
  BigInt total;
  // Collects the sub-unit remainders in microseconds. With seconds=0.0000004 and microseconds=0.4
  // it reaches about 0.8, which rounds to 1, where rounding each alone would lose both.
  double fraction = 0.0;
  for (const Unit& u : kUnits) {
    const std::optional<Value> v = bound_args_get(args, u.name);
    if (!v || v->is_none()) continue;
    if (v->is_float()) {
      const double x = v->as_double();
      if (!std::isfinite(x))
        return vesk_pal::fail(PyErr{"cannot convert float infinity to integer", "OverflowError"});
      // For days=1.5 the whole part adds 86400000000 exactly and the remainder 0.5 adds
      // 43200000000 to the fraction. Truncation keeps both parts on the same side of zero.
      const double ip = std::trunc(x);
      BigInt part = i128_to_bigint(round_to_i128(ip));
      mpz_mul_si(part.raw(), part.raw(), u.micros);
      mpz_add(total.raw(), total.raw(), part.raw());
      fraction += static_cast<double>(u.micros) * (x - ip);
      continue;
    }
    std::optional<BigInt> n = value_to_bigint(m.heap, *v);
    if (!n)
      return vesk_pal::fail(PyErr{vesk_pal::cat("unsupported type for timedelta ", u.name,
                                                " component: ", type_name(m.heap, *v)),
                                  "TypeError"});
    // Measures the magnitude without its sign, so an integer of 128 bits or more is refused
    // whether positive or negative, before any multiplication.
    if (mpz_sizeinbase(n->raw(), 2) > 127)
      return vesk_pal::fail(PyErr{"Python int too large to convert to C int", "OverflowError"});
    mpz_mul_si(n->raw(), n->raw(), u.micros);
    mpz_add(total.raw(), total.raw(), n->raw());
  }
  if (fraction != 0.0) {
    const BigInt f = i128_to_bigint(round_to_i128(fraction));
    mpz_add(total.raw(), total.raw(), f.raw());
  }
  // Days out of range: the message shows the floored days, however large.
  BigInt days;
  // Floors like the stored form does: -1 microsecond counts as day -1. The upper bound thus admits
  // the last allowed day up to its final microsecond.
  mpz_fdiv_q_ui(days.raw(), total.raw(), 86400000000ul);
  if (mpz_cmp_si(days.raw(), kMaxDeltaDays) > 0 || mpz_cmp_si(days.raw(), -kMaxDeltaDays) < 0)
    return vesk_pal::fail(PyErr{
        vesk_pal::cat("days=", days.to_decimal(), "; must have magnitude <= 999999999"),
        "OverflowError"});
  // In range, the total fits easily in 128 bits.
  i128 t = 0;
  {
    const auto digits = total.digits();
    unsigned __int128 mag = 0;
    // The digits are 64-bit pieces, lowest first, of the magnitude. Zero may have none, and the
    // largest duration, about 8.64e19, needs two because 2^64 is about 1.8e19.
    if (digits.size() > 0) mag = digits[0];
    if (digits.size() > 1) mag |= static_cast<unsigned __int128>(digits[1]) << 64;
    t = total.sign() == BigIntSign::Minus ? -static_cast<i128>(mag) : static_cast<i128>(mag);
  }
  return delta_from_micros(m, t);
}

}  // namespace vorara_max
