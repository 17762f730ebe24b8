// Correctly rounded integer-to-double conversion, truncation of doubles, exact mixed comparison.
#include "vorara-max/ops/num.h"

#include "ops/num_internal.h"

#include <cmath>
#include <limits>

namespace vorara_max {

VmResult<double> bigint_to_f64(const BigInt& n) {
  return mpz_to_f64(n.raw());
}

VmResult<double> mpz_to_f64(mpz_srcptr z) {
  if (mpz_sgn(z) == 0) return 0.0;
  size_t bits = mpz_sizeinbase(z, 2);
  double d;
  if (bits <= 64) {
    // The hardware conversion of a 64-bit word already rounds to nearest, ties to even.
    d = static_cast<double>(mpz_getlimbn(z, 0));
  } else {
    // The top 64 bits, with a sticky lowest bit when anything below them is set: the sticky
    // bit lies far below the 53-bit rounding point, so one rounding gives the exact answer.
    size_t drop = bits - 64;
    mpz_t top;
    mpz_init(top);
    mpz_tdiv_q_2exp(top, z, drop);
    uint64_t word = mpz_getlimbn(top, 0);
    mpz_clear(top);
    if (mpz_scan1(z, 0) < drop) word |= 1;
    d = drop > 1100 ? std::numeric_limits<double>::infinity()
                    : std::ldexp(static_cast<double>(word), static_cast<int>(drop));
  }
  if (!std::isfinite(d)) return vesk_pal::fail(PyErr{"int too large to convert to float", "OverflowError"});
  return mpz_sgn(z) < 0 ? -d : d;
}

std::optional<BigInt> f64_to_biguint(double d) {
  if (!std::isfinite(d) || d < 0) return std::nullopt;
  return BigInt::from_double_trunc(d);
}

std::optional<BigInt> f64_to_bigint(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  if (d < 0) {
    auto m = f64_to_biguint(-d);
    mpz_neg(m->raw(), m->raw());
    return m;
  }
  return f64_to_biguint(d);
}

namespace {
Order from_cmp(int c) {
  return c < 0 ? Order::Less : c == 0 ? Order::Equal : Order::Greater;
}
Order reverse(Order o) {
  return o == Order::Less ? Order::Greater : o == Order::Greater ? Order::Less : o;
}
}  // namespace

Order bigint_cmp_f64(const BigInt& n, double x) {
  if (std::isnan(x)) return Order::Unordered;
  if (std::isinf(x)) return x > 0 ? Order::Less : Order::Greater;
  double f = std::floor(x);
  BigInt fi = BigInt::from_double_trunc(f);  // floor(x) is integral, so exact
  int c = mpz_cmp(n.raw(), fi.raw());
  if (c == 0 && x > f) return Order::Less;
  return from_cmp(c);
}

Order num_compare(const NumOperand& x, const NumOperand& y) {
  if (x.is_float && y.is_float) {
    if (x.f < y.f) return Order::Less;
    if (x.f > y.f) return Order::Greater;
    if (x.f == y.f) return Order::Equal;
    return Order::Unordered;
  }
  if (!x.is_float && !y.is_float) return from_cmp(mpz_cmp(x.i->raw(), y.i->raw()));
  if (x.is_float) return reverse(bigint_cmp_f64(*y.i, x.f));
  return bigint_cmp_f64(*x.i, y.f);
}

}  // namespace vorara_max
