// Fixed-decimal number texts of the snapshots.
#include "veskgeom/fixed_text.h"

#include <cmath>
#include <cstdio>

namespace veskgeom {

void append_fixed(std::string& out, double v, int decimals) {
  if (std::isnan(v)) {
    out += "NaN";
  } else if (std::isinf(v)) {
    out += v > 0 ? "inf" : "-inf";
  } else {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) {
      out.append(buf, static_cast<std::size_t>(n));
    } else {  // beyond 1e40 an f32 is infinite, so this only guards the buffer
      std::string big(static_cast<std::size_t>(n) + 1, '\0');
      std::snprintf(big.data(), big.size(), "%.*f", decimals, v);
      out.append(big.data(), static_cast<std::size_t>(n));
    }
  }
}

}  // namespace veskgeom
