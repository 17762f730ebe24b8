// The swap chain's frame queue: one frame shown a refresh, the latency object signalled while
// fewer frames wait than the maximum, and a wait that ends when a frame is shown or at its timeout.
#include <gtest/gtest.h>

#include "platform-window/frame_latency.h"

namespace platform_window {
namespace {

using namespace std::chrono_literals;
using Clock = FrameLatency::Clock;

TEST(FrameLatency, FramesQueueOneARefreshAndSignalBelowTheMaximum) {
  const Clock::time_point t0 = Clock::now();
  FrameLatency q(10ms, 2, t0);
  EXPECT_TRUE(q.signalled(t0));
  // Two frames within one refresh: the first is shown at 10 ms, the second at 20 ms.
  q.presented(t0 + 1ms);
  EXPECT_TRUE(q.signalled(t0 + 1ms));
  q.presented(t0 + 2ms);
  EXPECT_EQ(q.queued(t0 + 2ms), 2u);
  EXPECT_FALSE(q.signalled(t0 + 2ms));
  EXPECT_EQ(q.signalled_at(t0 + 2ms), t0 + 10ms);
  EXPECT_FALSE(q.signalled(t0 + 9ms));
  EXPECT_TRUE(q.signalled(t0 + 10ms));
  EXPECT_EQ(q.queued(t0 + 10ms), 1u);
  EXPECT_EQ(q.queued(t0 + 20ms), 0u);
  // A frame presented exactly at a refresh waits for the next one.
  q.presented(t0 + 30ms);
  EXPECT_EQ(q.queued(t0 + 39ms), 1u);
  EXPECT_EQ(q.queued(t0 + 40ms), 0u);
  // A frame behind a queued one is shown a refresh after it, however late the first is shown.
  q.presented(t0 + 41ms);
  q.presented(t0 + 42ms);
  q.presented(t0 + 43ms);
  EXPECT_EQ(q.queued(t0 + 43ms), 3u);
  EXPECT_EQ(q.signalled_at(t0 + 43ms), t0 + 60ms);
  // Shown at 50, 60 and 70 ms.
  EXPECT_EQ(q.queued(t0 + 55ms), 2u);
  EXPECT_EQ(q.queued(t0 + 69ms), 1u);
  EXPECT_EQ(q.queued(t0 + 70ms), 0u);
}

TEST(FrameLatency, MaximumAndPeriodAreHeldToUsableValues) {
  const Clock::time_point t0 = Clock::now();
  FrameLatency q(0ms, 0, t0);
  EXPECT_EQ(q.maximum_latency(), 1u);
  EXPECT_EQ(q.refresh_period(), std::chrono::microseconds(16'667));
  q.presented(t0);
  EXPECT_FALSE(q.signalled(t0));
  q.set_maximum_latency(3);
  EXPECT_TRUE(q.signalled(t0));
  q.set_refresh_period(-5ms);
  EXPECT_EQ(q.refresh_period(), std::chrono::microseconds(16'667));
}

TEST(FrameLatency, AWaitEndsWhenAFrameIsShownOrAtItsTimeout) {
  // A display of one refresh an hour: the queue stays full for the whole test.
  FrameLatency slow(1h, 2);
  slow.presented(Clock::now());
  slow.presented(Clock::now());
  EXPECT_FALSE(slow.wait_signalled(0ms));
  const auto before = Clock::now();
  EXPECT_FALSE(slow.wait_signalled(20ms));
  EXPECT_GE(Clock::now() - before, 20ms);

  // At 50 Hz a full queue drains a frame within a refresh: the wait returns signalled.
  FrameLatency fast(20ms, 2);
  fast.presented(Clock::now());
  fast.presented(Clock::now());
  EXPECT_TRUE(fast.wait_signalled(1000ms));
  EXPECT_LT(fast.queued(Clock::now()), 2u);
}

}  // namespace
}  // namespace platform_window
