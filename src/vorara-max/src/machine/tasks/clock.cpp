// The system clock, the machine's clock and the sleep that parks a task or idles the caller.
#include "vorara-max/machine/clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "vorara-max/machine.h"
#include "vorara-max/machine/tasks.h"

namespace vorara_max {

namespace {

class SystemClock final : public Clock {
 public:
  uint64_t now_ns() override {
    // The steady clock never runs backwards, so differences between two readings are meaningful;
    // the value itself is not a time of day.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  void sleep_ns(uint64_t ns) override { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }
};

}  // namespace

std::shared_ptr<Clock> system_clock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

Clock& machine_clock(Machine& m) {
  if (m.clock) return *m.clock;
  // Static because a reference to it is returned; it holds no state, so all machines without a
  // clock of their own can share it.
  static SystemClock fallback;
  return fallback;
}

double monotonic_seconds(Machine& m) {
  return static_cast<double>(machine_clock(m).now_ns()) / 1e9;
}

VmResult<void> vm_sleep(Machine& m, double seconds) {
  // The negated test also catches NaN, which fails every comparison; a negative value would
  // otherwise wrap to a huge unsigned wait. 0.25 seconds becomes 250000000 ns.
  if (!(seconds > 0)) seconds = 0;
  const uint64_t ns = static_cast<uint64_t>(std::llround(std::min(seconds, kTimeoutMax) * 1e9));
  VmResult<WaitOutcome> r = wait_until(m, kWaitSleep, Value::none(), ns);
  if (!r) return vesk_pal::fail(std::move(r.error()));
  return {};
}

}  // namespace vorara_max
