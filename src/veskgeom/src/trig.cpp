// sin and cos in f32 that come out the same on every machine: a system's own sinf may pick a
// different code path by processor (with or without fused multiply-add) or differ between C
// libraries, and the physics feeds every rotation back into its state. Here the argument is
// reduced by a fixed rule and a fixed polynomial is evaluated in double without contraction,
// then rounded to f32; every step is a correctly rounded IEEE operation.
#include <cmath>
#include <cstdint>

#include "veskgeom/math.h"

namespace veskgeom {

namespace {

// π/2 split so that k·kPio2Hi is exact for |k| < 2^20: the first 33 bits and the rest.
constexpr double kPio2Hi = 1.57079632673412561417e+00;
constexpr double kPio2Lo = 6.07710050650619224932e-11;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kTwoPi = 6.28318530717958647693e+00;
// Below this the two-part reduction is exact enough; above it the argument is first brought
// into [0, 2π) by fmod, which is exact, so the result stays fixed if less accurate.
constexpr double kReduceLimit = 1.0e6;

// Taylor polynomials on |r| <= π/4, to terms far below f32 precision.
double sin_poly(double r) {
  double r2 = r * r;
  double p = -1.0 / 39916800.0;
  p = p * r2 + 1.0 / 362880.0;
  p = p * r2 - 1.0 / 5040.0;
  p = p * r2 + 1.0 / 120.0;
  p = p * r2 - 1.0 / 6.0;
  return r + r * r2 * p;
}
double cos_poly(double r) {
  double r2 = r * r;
  double p = 1.0 / 479001600.0;
  p = p * r2 - 1.0 / 3628800.0;
  p = p * r2 + 1.0 / 40320.0;
  p = p * r2 - 1.0 / 720.0;
  p = p * r2 + 1.0 / 24.0;
  p = p * r2 - 0.5;
  return 1.0 + r2 * p;
}

struct Reduced {
  double r;
  int quadrant;  // 0..3
};

Reduced reduce(float x) {
  double d = static_cast<double>(x);
  if (std::fabs(d) > kReduceLimit) d = std::fmod(d, kTwoPi);
  double k = std::nearbyint(d * kTwoOverPi);
  double r = (d - k * kPio2Hi) - k * kPio2Lo;
  auto q = static_cast<int64_t>(k);
  return {r, static_cast<int>(q & 3)};
}

}  // namespace

float sin_f32(float x) {
  if (!std::isfinite(x)) return std::numeric_limits<float>::quiet_NaN();
  if (x == 0) return x;  // keeps the sign of zero
  Reduced red = reduce(x);
  double v;
  switch (red.quadrant) {
    case 0: v = sin_poly(red.r); break;
    case 1: v = cos_poly(red.r); break;
    case 2: v = -sin_poly(red.r); break;
    default: v = -cos_poly(red.r); break;
  }
  return static_cast<float>(v);
}

float cos_f32(float x) {
  if (!std::isfinite(x)) return std::numeric_limits<float>::quiet_NaN();
  Reduced red = reduce(x);
  double v;
  switch (red.quadrant) {
    case 0: v = cos_poly(red.r); break;
    case 1: v = -sin_poly(red.r); break;
    case 2: v = -cos_poly(red.r); break;
    default: v = sin_poly(red.r); break;
  }
  return static_cast<float>(v);
}

}  // namespace veskgeom
