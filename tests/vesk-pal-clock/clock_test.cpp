// The wall clock's conversion around the epoch and the monotonic counter.
#include "vesk-pal/clock.h"

#include <gtest/gtest.h>

namespace {

using vesk_pal::unix_time_from_nanos;

// Times before the epoch are cut toward zero to whole seconds with a nanosecond part of 0:
// -2'999'999'999 gives -2, not -3. Later times keep their fraction.
TEST(Clock, ConvertsAroundTheEpoch) {
  struct Case {
    int64_t nanos;
    int64_t seconds;
    uint32_t nanos_part;
  } cases[] = {
      {0, 0, 0},
      {1'500'000'000, 1, 500'000'000},
      {-10'000, 0, 0},                 // 100 ticks of 100 ns before: truncated toward zero
      {-1'000'000'100, -1, 0},         // 10,000,001 ticks before
      {-2'999'999'999, -2, 0},
  };
  for (const Case& c : cases) {
    vesk_pal::UnixTime t = unix_time_from_nanos(c.nanos);
    EXPECT_EQ(t.seconds, c.seconds) << c.nanos;
    EXPECT_EQ(t.nanos, c.nanos_part) << c.nanos;
  }
}

TEST(Clock, SystemTimeIsAfter2020) {
  vesk_pal::UnixTime t = vesk_pal::system_time_now_unix();
  EXPECT_GT(t.seconds, 1'577'836'800);
  EXPECT_LT(t.nanos, 1'000'000'000u);
}

TEST(Clock, ElapsedMicrosStartsNearZeroAndNeverDecreases) {
  uint64_t first = vesk_pal::elapsed_micros();
  // The first reading is below one second, so the count cannot start at the epoch.
  EXPECT_LT(first, 1'000'000u);
  uint64_t prev = first;
  for (int i = 0; i < 1000; ++i) {
    uint64_t now = vesk_pal::elapsed_micros();
    // Equal readings are allowed, since two calls can fall within the same microsecond.
    EXPECT_GE(now, prev);
    prev = now;
  }
}

}  // namespace
