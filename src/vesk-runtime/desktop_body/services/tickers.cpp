// The frame ticker and the form tickers: absolute wake-ups on the monotonic clock, so a period
// never drifts, and an end at the first failed post.
#include <time.h>

#include <cerrno>

#include "vesk-runtime/body_services.h"

namespace vesk_runtime {

namespace {

// std::chrono::steady_clock is CLOCK_MONOTONIC here, so its time points are the clock's own.
timespec to_timespec(BodyClock::time_point t) {
  // For example, 1'500'000'000 ns splits into 1 s and 500'000'000 ns; tv_nsec has to stay below
  // one second.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  return ts;
}

void sleep_absolute(BodyClock::time_point t) {
  const timespec ts = to_timespec(t);
  // A signal can end the sleep early. The time is absolute, so the same call is simply repeated,
  // with no remainder to work out.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace

// Returns true once the deadline is reached and false when the stop flag ends the wait. Without a
// flag it sleeps in one go; with one it sleeps in slices of at most 20 ms, so a deadline 50 ms
// away means waking at about 20, 40 and 50 ms. A flag already raised wins over a deadline already
// past.
bool sleep_until_deadline(BodyClock::time_point deadline, const StopFlag& stop) {
  static_assert(std::is_same_v<BodyClock, std::chrono::steady_clock>);
  constexpr auto kSlice = std::chrono::milliseconds(20);
  if (!stop) {
    sleep_absolute(deadline);
    return true;
  }
  while (!stop->load()) {
    const auto now = BodyClock::now();
    if (now >= deadline) return true;
    sleep_absolute(deadline - now > kSlice ? now + kSlice : deadline);
  }
  return false;
}

void frame_ticker(std::shared_ptr<std::atomic<uint64_t>> period_us, BodyEventProxy proxy, StopFlag stop) {
  auto base = BodyClock::now();
  while (!stop || !stop->load()) {
    // The period is read anew each round, so a change applies from the next frame.
    const auto deadline = base + std::chrono::microseconds(period_us->load());
    base = BodyClock::now();
    // On time, the next period counts from the deadline, not the wake-up, so small delays do not
    // add up. When late, the tick goes out at once and counting restarts from now: with a period
    // of 16 ms, arriving at 20 ms puts the next deadline at 36 ms.
    if (base < deadline) {
      if (!sleep_until_deadline(deadline, stop)) break;
      base = deadline;
    }
    if (body_event_proxy_send(proxy, body_event::FrameTick{})) break;
  }
}

void form_ticker(StopFlag stop, std::chrono::microseconds interval, size_t form, BodyEventProxy proxy) {
  auto deadline = BodyClock::now();
  while (!stop->load()) {
    deadline += interval;
    // A wake-up that came late starts the next interval now rather than bunching ticks.
    if (const auto now = BodyClock::now(); deadline < now) deadline = now + interval;
    (void)sleep_until_deadline(deadline, stop);
    if (body_event_proxy_send(proxy, body_event::FormTick{form})) break;
  }
}

// Gives 500 when the interval is missing, negative or not an integer, and raises small values to
// 10: 3 becomes 10, 250 stays, -5 gives 500. The sign is checked before the unsigned read, which
// would turn -5 into a huge number.
uint64_t enable_tick_interval_ms(const Json& request) {
  uint64_t interval = 500;
  if (!request.is_object()) return interval;
  if (auto it = request.find("interval"); it != request.end() && it->is_number_integer() &&
                                          (it->is_number_unsigned() || it->get<int64_t>() >= 0))
    interval = std::max<uint64_t>(it->get<uint64_t>(), 10);
  return interval;
}

std::thread frame_ticker_thread(BodyEventProxy proxy, std::shared_ptr<std::atomic<uint64_t>> period,
                                StopFlag stop) {
  return std::thread(frame_ticker, std::move(period), std::move(proxy), std::move(stop));
}

std::thread form_tick_thread(BodyEventProxy proxy, size_t form, std::chrono::microseconds period,
                             StopFlag stop) {
  return std::thread(form_ticker, std::move(stop), period, form, std::move(proxy));
}

}  // namespace vesk_runtime
