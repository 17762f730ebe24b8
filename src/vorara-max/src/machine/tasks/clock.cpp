// The system clock, the machine's clock and the sleep that parks a task or idles the caller.
#include "vorara-max/machine/clock.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "vorara-max/machine.h"

namespace vorara_max {

namespace {

class SystemClock final : public Clock {
 public:
  uint64_t now_ns() override {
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
  static SystemClock fallback;
  return fallback;
}

double monotonic_seconds(Machine& m) {
  return static_cast<double>(machine_clock(m).now_ns()) / 1e9;
}

VmResult<void> vm_sleep(Machine& m, double seconds) {
  if (!(seconds > 0)) seconds = 0;
  if (seconds > kTimeoutMax) seconds = kTimeoutMax;
  const uint64_t ns = static_cast<uint64_t>(std::llround(seconds * 1e9));
  Clock& clock = machine_clock(m);
  const uint64_t deadline = clock.now_ns() + ns;
  if (!m.running_task_ids.empty() && m.nested_depth == 0) {
    m.suspend_request.kind = 0;
    m.suspend_request.object = Value::none();
    m.suspend_request.deadline = static_cast<double>(deadline);
    return {};
  }
  for (;;) {
    if (m.cancel_flag && m.cancel_flag->load(std::memory_order_relaxed))
      return vesk_pal::fail(pyerr_new("SystemExit", "host cancelled"));
    const uint64_t now = clock.now_ns();
    if (now >= deadline) return {};
    clock.sleep_ns(std::min<uint64_t>(deadline - now, 10'000'000));
  }
}

}  // namespace vorara_max
