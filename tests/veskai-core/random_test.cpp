// SplitMix64 and its float draws, including states chosen to give the extreme outputs.
#include "veskai-core/random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace veskai_core {
namespace {

// The state that makes the next draw return `output`: the generator's mixing undone step by
// step (each xor-shift and each odd multiplier is invertible modulo 2^64).
uint64_t state_before(uint64_t output) {
  auto unshift = [](uint64_t z, int s) {
    uint64_t x = z;
    for (int i = 0; i < 64 / s + 1; ++i) x = z ^ (x >> s);
    return x;
  };
  auto inverse = [](uint64_t a) {
    uint64_t x = a;  // Newton's iteration doubles the correct low bits each step
    for (int i = 0; i < 6; ++i) x *= 2 - a * x;
    return x;
  };
  uint64_t z = unshift(output, 31);
  z = unshift(z * inverse(0x94D049BB133111EBull), 27);
  z = unshift(z * inverse(0xBF58476D1CE4E5B9ull), 30);
  return z - 0x9E3779B97F4A7C15ull;  // next_u64 adds the increment before mixing
}

TEST(Random, SplitMix64Sequence) {
  SplitMix64 rng{0};
  EXPECT_EQ(next_u64(rng), 0xe220a8397b1dcdafull);
  EXPECT_EQ(next_u64(rng), 0x6e789e6aa1b965f4ull);
  EXPECT_EQ(next_u64(rng), 0x06c45d188009454full);
  SplitMix64 a{1234567}, b{1234567};
  for (int i = 0; i < 100; ++i) ASSERT_EQ(uniform(a), uniform(b));
}

TEST(Random, UniformRangeAndRounding) {
  struct Case {
    uint64_t output;
    float expect;
  } cases[] = {
      {0, 0x1p-25f},                             // never 0: half a step above it
      {0xFFFFFF0000000000ull, 1.0f},             // all top bits set: 16777215.5 rounds to 2^24
      {0xFFFFFDFFFFFFFFFFull, 1.0f - 0x1p-23f},  // 16777213.5 rounds to the even 16777214
      {0x0000010000000000ull, 1.5f * 0x1p-24f},
  };
  for (const Case& c : cases) {
    SplitMix64 rng{state_before(c.output)};
    SplitMix64 check = rng;
    ASSERT_EQ(next_u64(check), c.output);
    EXPECT_EQ(uniform(rng), c.expect) << std::hex << c.output;
  }
  SplitMix64 rng{99};
  for (int i = 0; i < 100000; ++i) {
    float u = uniform(rng);
    ASSERT_TRUE(u > 0.0f && u <= 1.0f);
  }
}

TEST(Random, NormalIsFiniteAtTheClampedEnds) {
  // u1 from the smallest and the largest draws: the clamp keeps ln(u1) finite and non-zero.
  for (uint64_t output : {uint64_t{0}, uint64_t{0xFFFFFF0000000000ull}}) {
    SplitMix64 rng{state_before(output)};
    float z = normal(rng);
    EXPECT_TRUE(std::isfinite(z)) << std::hex << output;
  }
  // Two uniform draws per normal draw, the cosine branch only.
  SplitMix64 a{5}, b{5};
  float z = normal(a);
  float u1 = uniform(b), u2 = uniform(b);
  EXPECT_EQ(z, std::sqrt(-2.0f * std::log(u1)) * std::cos(6.2831855f * u2));
  EXPECT_EQ(a.state, b.state);
  double sum = 0, squares = 0;
  SplitMix64 rng{42};
  for (int i = 0; i < 200000; ++i) {
    double v = normal(rng);
    sum += v;
    squares += v * v;
  }
  EXPECT_NEAR(sum / 200000, 0.0, 0.01);
  EXPECT_NEAR(squares / 200000, 1.0, 0.01);
}

}  // namespace
}  // namespace veskai_core
