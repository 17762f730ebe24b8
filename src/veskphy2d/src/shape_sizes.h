// How the 2D shape routines read a size: a negative or NaN size is 0.
#pragma once

namespace veskphy2d {

inline float size_of(float v) { return v > 0 ? v : 0; }

}  // namespace veskphy2d
