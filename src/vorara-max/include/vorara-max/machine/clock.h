// The machine's monotonic clock and sleep: the real one, and a fake for tests that advances
// when slept.
#pragma once

#include <cstdint>
#include <memory>

#include "vorara-max/errors.h"

namespace vorara_max {

struct Machine;

// Time in nanoseconds since an arbitrary fixed origin; only differences mean anything.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t now_ns() = 0;
  // Blocks the machine's thread for about `ns` nanoseconds.
  virtual void sleep_ns(uint64_t ns) = 0;
};

// The process's steady clock and the operating system's sleep; shared, stateless.
std::shared_ptr<Clock> system_clock();

// Starts at `start_ns`; sleeping moves it forward by exactly the time slept.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(uint64_t start_ns = 1'000'000'000) : now_(start_ns) {}
  uint64_t now_ns() override { return now_; }
  void sleep_ns(uint64_t ns) override {
    now_ += ns;
    slept_ += ns;
  }
  void advance_ns(uint64_t ns) { now_ += ns; }
  uint64_t slept_ns() const { return slept_; }

 private:
  uint64_t now_;
  uint64_t slept_ = 0;
};

// The clock the machine runs on: the one set on it, else the system clock.
Clock& machine_clock(Machine& m);
// The machine clock's reading in seconds (time.monotonic).
double monotonic_seconds(Machine& m);

// The longest wait any blocking call accepts, in seconds; longer ones are clamped to it.
inline constexpr double kTimeoutMax = 86400.0;

// Sleeps `seconds` (clamped to 0..86400; the caller refuses negative and NaN lengths):
// inside a green task the task parks and the call returns at once with the task suspended
// after the current instruction; elsewhere the other tasks run until the time has passed.
// Fails with SystemExit "host cancelled" when the host cancels meanwhile.
VmResult<void> vm_sleep(Machine& m, double seconds);

}  // namespace vorara_max
