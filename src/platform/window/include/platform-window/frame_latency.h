// The frame-latency object of a window's swap chain. A present queues its frame for the display,
// which shows one queued frame at each refresh (sync interval 1); the object is signalled while
// fewer frames wait than the swap chain's maximum latency, so that a frame path that waits on it
// never draws further ahead of the display than that.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace platform_window {

class FrameLatency {
 public:
  using Clock = std::chrono::steady_clock;

  // Refreshes fall at `epoch` + k × `refresh_period` (a period of 0 or less counts as 60 Hz).
  explicit FrameLatency(Clock::duration refresh_period = std::chrono::microseconds(16'667),
                        uint32_t maximum_latency = 2, Clock::time_point epoch = Clock::now());

  // The display's rate changed (the window moved to another display); the frames queued keep the
  // refreshes they were given.
  void set_refresh_period(Clock::duration period);
  Clock::duration refresh_period() const { return period_; }
  // At least 1.
  void set_maximum_latency(uint32_t frames);
  uint32_t maximum_latency() const { return maximum_; }

  // A frame was presented at `now`: it is shown at the first refresh after `now` that follows the
  // refresh of the frame queued before it.
  void presented(Clock::time_point now);
  // The frames presented and not yet shown at `now`.
  uint32_t queued(Clock::time_point now);
  bool signalled(Clock::time_point now) { return queued(now) < maximum_; }
  // When the object is signalled next: `now` when it is signalled at `now`.
  Clock::time_point signalled_at(Clock::time_point now);

  // Waits at most `timeout` for the object; true when it was signalled within it. A timeout of 0
  // polls without waiting.
  bool wait_signalled(std::chrono::milliseconds timeout);

 private:
  Clock::time_point next_refresh_after(Clock::time_point t) const;
  void retire(Clock::time_point now);

  Clock::duration period_;
  uint32_t maximum_;
  Clock::time_point epoch_;
  // When each queued frame is shown, oldest first.
  std::deque<Clock::time_point> shown_at_;
};

}  // namespace platform_window
