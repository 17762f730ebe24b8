// Singles between device words and JSON doubles.
#include "numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vesk_comm {

// A single widened through its shortest decimal text, so 0.1f reads as the double 0.1.
double widen_single(float f) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  if (std::from_chars(buf, r.ptr, d).ec != std::errc()) return 0;
  return d;
}

// The single nearest to `v`; beyond the singles' range that is an infinity.
float nearest_single(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax || v < -kMax) {
    // Values that round down to the largest single still do so.
    const double half_ulp = 0x1p103;  // half the gap between the two largest singles
    if (std::fabs(v) < kMax + half_ulp) return v > 0 ? std::numeric_limits<float>::max()
                                                     : -std::numeric_limits<float>::max();
    return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(v);
}

}  // namespace vesk_comm
