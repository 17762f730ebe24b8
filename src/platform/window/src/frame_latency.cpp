/*
 * Models the display's refreshes as a fixed time grid and keeps a queue of the times at which
 * presented frames are shown. Presenting appends a time, and queries first drop the times already
 * reached, so they change the queue too. Waiting sleeps on the clock until the computed time.
 */
#include "platform-window/frame_latency.h"

#include <algorithm>
#include <thread>

namespace platform_window {

namespace {

constexpr FrameLatency::Clock::duration kDefaultPeriod = std::chrono::microseconds(16'667);

// A positive period keeps the division in next_refresh_after defined.
FrameLatency::Clock::duration usable_period(FrameLatency::Clock::duration period) {
  return period > FrameLatency::Clock::duration::zero() ? period : kDefaultPeriod;
}

}  // namespace

FrameLatency::FrameLatency(Clock::duration refresh_period, uint32_t maximum_latency, Clock::time_point epoch)
    : period_(usable_period(refresh_period)), maximum_(std::max<uint32_t>(maximum_latency, 1)), epoch_(epoch) {}

void FrameLatency::set_refresh_period(Clock::duration period) { period_ = usable_period(period); }

// A maximum of at least 1 keeps the index in signalled_at inside the queue.
void FrameLatency::set_maximum_latency(uint32_t frames) { maximum_ = std::max<uint32_t>(frames, 1); }

FrameLatency::Clock::time_point FrameLatency::next_refresh_after(Clock::time_point t) const {
  if (t < epoch_) return epoch_;
  // A time exactly on a refresh gets the following one: with a 10 ms period, 20 ms and 25 ms past
  // the epoch both give 30 ms.
  const auto periods = (t - epoch_) / period_ + 1;
  return epoch_ + periods * period_;
}

void FrameLatency::retire(Clock::time_point now) {
  while (!shown_at_.empty() && shown_at_.front() <= now) shown_at_.pop_front();
}

void FrameLatency::presented(Clock::time_point now) {
  retire(now);
  // One frame a refresh: behind a queued frame, this one waits for the refresh after that one's.
  const Clock::time_point after = shown_at_.empty() ? now : std::max(now, shown_at_.back());
  shown_at_.push_back(next_refresh_after(after));
}

uint32_t FrameLatency::queued(Clock::time_point now) {
  retire(now);
  return static_cast<uint32_t>(std::min<size_t>(shown_at_.size(), UINT32_MAX));
}

// With 3 frames waiting and a maximum of 2, entry 1 decides: once it is shown, one frame is left.
FrameLatency::Clock::time_point FrameLatency::signalled_at(Clock::time_point now) {
  const uint32_t waiting = queued(now);
  if (waiting < maximum_) return now;
  // Signalled once enough of the oldest frames are shown to leave fewer than the maximum.
  return shown_at_[waiting - maximum_];
}

bool FrameLatency::wait_signalled(std::chrono::milliseconds timeout) {
  const Clock::time_point now = Clock::now();
  const Clock::time_point at = signalled_at(now);
  if (at <= now) return true;
  if (timeout <= std::chrono::milliseconds::zero() || at > now + timeout) {
    if (timeout > std::chrono::milliseconds::zero()) std::this_thread::sleep_until(now + timeout);
    return signalled(Clock::now());
  }
  std::this_thread::sleep_until(at);
  return signalled(Clock::now());
}

}  // namespace platform_window
