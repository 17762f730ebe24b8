// SplitMix64 and the two float draws made from it.
#include "veskai-core/random.h"

#include <algorithm>
#include <cmath>

namespace veskai_core {

uint64_t next_u64(SplitMix64& rng) {
  rng.state += 0x9E3779B97F4A7C15ull;
  uint64_t z = rng.state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 24 bits are converted exactly; adding 0.5 rounds in f32, so all-ones bits give 1.0.
float uniform(SplitMix64& rng) {
  float top = static_cast<float>(next_u64(rng) >> 40);
  return (top + 0.5f) * 0x1p-24f;
}

float normal(SplitMix64& rng) {
  float u1 = std::clamp(uniform(rng), 1e-7f, 0.99999988f);
  float u2 = uniform(rng);
  return std::sqrt(-2.0f * std::log(u1)) * std::cos(6.2831855f * u2);
}

}  // namespace veskai_core
