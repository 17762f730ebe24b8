// The machine clock and vm_sleep outside any task.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "vorara-max/machine.h"
#include "vorara-max/machine/clock.h"

namespace vorara_max {
namespace {

TEST(VmTasks, MainProgramSleepIdlesInStepsOfAtMostTenMilliseconds) {
  Machine m;
  auto clock = std::make_shared<FakeClock>();
  m.clock = clock;
  const uint64_t start = clock->now_ns();
  ASSERT_TRUE(vm_sleep(m, 0.055));
  EXPECT_EQ(clock->now_ns() - start, 55'000'000u);
  EXPECT_DOUBLE_EQ(monotonic_seconds(m), static_cast<double>(start + 55'000'000u) / 1e9);
  // Lengths beyond the longest wait are clamped; NaN and negative ones do not wait.
  for (double s : {-1.0, std::nan(""), 0.0}) {
    const uint64_t before = clock->now_ns();
    ASSERT_TRUE(vm_sleep(m, s));
    EXPECT_EQ(clock->now_ns(), before);
  }
  const uint64_t before = clock->now_ns();
  ASSERT_TRUE(vm_sleep(m, 1e12));
  EXPECT_EQ(clock->now_ns() - before, 86'400'000'000'000u);
}

TEST(VmTasks, HostCancelEndsAMainProgramSleep) {
  Machine m;
  m.clock = std::make_shared<FakeClock>();
  m.cancel_flag = std::make_shared<std::atomic<bool>>(true);
  auto r = vm_sleep(m, 5);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, "SystemExit");
  EXPECT_EQ(r.error().message, "host cancelled");
}

}  // namespace
}  // namespace vorara_max
