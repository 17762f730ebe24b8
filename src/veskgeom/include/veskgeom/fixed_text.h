// Numbers in the physics snapshot texts: fixed decimals, NaN and the infinities by name, so
// that a broken state still prints and reads the same on every machine.
#pragma once

#include <string>

namespace veskgeom {

// Appends v with `decimals` places ("1.500", "-0.250"); NaN as "NaN", ±∞ as "inf"/"-inf".
void append_fixed(std::string& out, double v, int decimals);

}  // namespace veskgeom
