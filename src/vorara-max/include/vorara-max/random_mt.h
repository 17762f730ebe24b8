// Mt: the state of one MT19937 generator. The machine keeps the `random` module's shared one;
// every `Random` object owns its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorara_max {

struct Mt {
  static constexpr size_t kWords = 624;
  std::vector<uint32_t> state;  // empty while unseeded
  size_t index = kWords;        // kWords or more: the next draw regenerates the state first
  std::optional<double> gauss_next;
};

// The next tempered output; an unseeded generator seeds itself from the clock first.
uint32_t mt_next_u32(Mt& mt);
// A multiple of 2^-53 in [0, 1) from two outputs.
double mt_next_f64(Mt& mt);
// A value below 2^k for k <= 64, drawn as getrandbits draws it.
uint64_t mt_random_bits_u64(Mt& mt, unsigned k);
// A value in [0, n) for n > 0, by rejection of whole bit-length draws.
uint64_t mt_random_below_u64(Mt& mt, uint64_t n);
// The reference init_by_array over a non-empty key; forgets the kept normal deviate.
void mt_seed_key(Mt& mt, std::span<const uint32_t> key);
// Seeds from the wall clock, the monotonic clock and the generator's own address.
void mt_seed_clock(Mt& mt);

}  // namespace vorara_max
