// The seeded SplitMix64 generator every random step of the AI core draws from (dropout,
// noise, synthetic data, initial weights, sampling). Each user keeps its own state.
#pragma once

#include <cstdint>

namespace veskai_core {

struct SplitMix64 {
  uint64_t state = 0;  // the seed is the initial state
};

uint64_t next_u64(SplitMix64& rng);
// f32 in (0, 1]: ((next_u64 >> 40) + 0.5) · 2^-24 in f32.
float uniform(SplitMix64& rng);
// A standard normal f32 by the Box–Muller cosine branch; two uniform draws each.
float normal(SplitMix64& rng);

}  // namespace veskai_core
