// The wall clock and broken-down local and UTC time through the C runtime.
#pragma once

#include <cstdint>
#include <optional>

namespace platform_clock {

// Seconds and nanoseconds since 1970-01-01 00:00:00 UTC; a clock earlier than 1970 reads 0, 0.
struct WallTime {
  int64_t seconds = 0;
  int64_t nanos = 0;
};
WallTime wall_time_now();

// A broken-down time: month 1..12, weekday Monday 0, day of the year 1..366.
struct BrokenDown {
  int64_t year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int64_t weekday = 0, yearday = 1, isdst = 0;
};

// Absent when the C runtime refuses the time. The local zone is settled on the first call of
// the process: TZ when it is set and not empty, else the system's zone.
std::optional<BrokenDown> local_time(int64_t seconds);
std::optional<BrokenDown> utc_time(int64_t seconds);

// A local time for mktime in the C runtime's own layout (years since 1900, month 0..11, day
// of the year from 0), each field already narrowed to its int.
struct MkTimeFields {
  int tm_year = 0, tm_mon = 0, tm_mday = 1, tm_hour = 0, tm_min = 0, tm_sec = 0, tm_yday = 0;
  int tm_isdst = -1;
};
// Seconds since the epoch of a local time (out-of-range fields are normalised, daylight saving
// decided when isdst is negative); absent when the runtime cannot convert it.
std::optional<int64_t> make_local_time(const MkTimeFields& fields);

// Signed seconds east of UTC of the local zone at `seconds`: the local and UTC broken-down
// times read as UTC and subtracted; 0 when either conversion refuses.
int64_t local_utc_offset(int64_t seconds);
// The same offset from the local broken-down time of `seconds` already at hand.
int64_t utc_offset_of(const BrokenDown& local, int64_t seconds);

}  // namespace platform_clock
