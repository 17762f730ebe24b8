// Wall-clock and monotonic clocks over clock_gettime.
#include "vesk-pal/clock.h"

#include <time.h>

#include <limits>

namespace vesk_pal {

namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;

// Monotonic nanoseconds since an arbitrary start that the system fixes at boot.
uint64_t monotonic_nanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * static_cast<uint64_t>(kNanosPerSecond) +
         static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

UnixTime unix_time_from_nanos(int64_t nanos_since_epoch) {
  if (nanos_since_epoch >= 0) {
    return {nanos_since_epoch / kNanosPerSecond,
            static_cast<uint32_t>(nanos_since_epoch % kNanosPerSecond)};
  }
  // Before the epoch only the whole seconds count, truncated toward zero.
  return {nanos_since_epoch / kNanosPerSecond, 0};
}

UnixTime system_time_now_unix() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // int64_t nanoseconds reach until the year 2262, far beyond any clock this runs on.
  return unix_time_from_nanos(static_cast<int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec);
}

uint64_t elapsed_micros() {
  // A function-local static is initialised once even when several threads race to it.
  static const uint64_t start = monotonic_nanos();
  uint64_t now = monotonic_nanos();
  if (now <= start) return 0;
  // Nanoseconds in a uint64_t cover 584 years, so the division cannot overflow; the saturation
  // is for the type's contract only.
  uint64_t micros = (now - start) / 1000;
  return micros < std::numeric_limits<uint64_t>::max() ? micros
                                                        : std::numeric_limits<uint64_t>::max();
}

}  // namespace vesk_pal
