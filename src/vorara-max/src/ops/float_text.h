// The repr text of a float (shortest digits that read back as the same double).
#pragma once

#include <string>

namespace vorara_max {

// "nan", "inf", "-inf", "-0.0"; positional form for decimal exponents -4..15 with ".0" on
// integral values; otherwise "1.5e+16", "1e-05".
std::string float_repr_text(double x);

}  // namespace vorara_max
