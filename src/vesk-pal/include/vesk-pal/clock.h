// The host clocks: wall-clock time since the Unix epoch and a monotonic microsecond counter.
#pragma once

#include <cstdint>

namespace vesk_pal {

// Seconds and nanoseconds (0..999,999,999) since 1970-01-01 00:00:00 UTC.
struct UnixTime {
  int64_t seconds = 0;
  uint32_t nanos = 0;
};

// The current wall-clock time. A clock before 1970 gives the whole seconds before the epoch,
// truncated toward zero, as a negative count with no nanoseconds. Never fails.
UnixTime system_time_now_unix();

// The conversion behind system_time_now_unix, from a signed count of nanoseconds since 1970.
UnixTime unix_time_from_nanos(int64_t nanos_since_epoch);

// Whole microseconds since the first call in the process; the first call gives 0 or nearly 0.
// Never decreases; saturates at the largest value.
uint64_t elapsed_micros();

}  // namespace vesk_pal
