// The wall clock and the C runtime's local-time, UTC and mktime conversions.
#include "platform-clock/clock.h"

#include <stdlib.h>
#include <time.h>

#include <limits>
#include <mutex>

namespace platform_clock {
namespace {

// glibc reads an empty TZ as UTC; the zone of an empty TZ is the system's, so it is removed
// before the zone is read. Runs once per process, before any conversion.
void settle_zone() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* tz = getenv("TZ");
    if (tz && *tz == '\0') unsetenv("TZ");
    tzset();
  });
}

BrokenDown from_tm(const struct tm& t) {
  BrokenDown b;
  b.year = int64_t{t.tm_year} + 1900;
  b.month = t.tm_mon + 1;
  b.day = t.tm_mday;
  b.hour = t.tm_hour;
  b.minute = t.tm_min;
  b.second = t.tm_sec;
  b.weekday = (t.tm_wday + 6) % 7;
  b.yearday = t.tm_yday + 1;
  b.isdst = t.tm_isdst;
  return b;
}

bool fits_time_t(int64_t seconds) {
  return seconds >= std::numeric_limits<time_t>::min() &&
         seconds <= std::numeric_limits<time_t>::max();
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t as_utc_seconds(const BrokenDown& b) {
  return days_from_civil(b.year, b.month, b.day) * 86400 + b.hour * 3600 + b.minute * 60 +
         b.second;
}

}  // namespace

WallTime wall_time_now() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec < 0) return {};
  return {static_cast<int64_t>(ts.tv_sec), static_cast<int64_t>(ts.tv_nsec)};
}

std::optional<BrokenDown> local_time(int64_t seconds) {
  settle_zone();
  if (!fits_time_t(seconds)) return std::nullopt;
  const time_t t = static_cast<time_t>(seconds);
  struct tm out {};
  if (!localtime_r(&t, &out)) return std::nullopt;
  return from_tm(out);
}

std::optional<BrokenDown> utc_time(int64_t seconds) {
  settle_zone();
  if (!fits_time_t(seconds)) return std::nullopt;
  const time_t t = static_cast<time_t>(seconds);
  struct tm out {};
  if (!gmtime_r(&t, &out)) return std::nullopt;
  return from_tm(out);
}

std::optional<int64_t> make_local_time(const MkTimeFields& f) {
  settle_zone();
  struct tm t {};
  t.tm_year = f.tm_year;
  t.tm_mon = f.tm_mon;
  t.tm_mday = f.tm_mday;
  t.tm_hour = f.tm_hour;
  t.tm_min = f.tm_min;
  t.tm_sec = f.tm_sec;
  t.tm_yday = f.tm_yday;
  t.tm_isdst = f.tm_isdst;
  t.tm_wday = -1;  // stays -1 only when the conversion failed
  const time_t r = mktime(&t);
  if (r == static_cast<time_t>(-1) && t.tm_wday == -1) return std::nullopt;
  return static_cast<int64_t>(r);
}

int64_t utc_offset_of(const BrokenDown& local, int64_t seconds) {
  const std::optional<BrokenDown> utc = utc_time(seconds);
  if (!utc) return 0;
  return as_utc_seconds(local) - as_utc_seconds(*utc);
}

int64_t local_utc_offset(int64_t seconds) {
  const std::optional<BrokenDown> local = local_time(seconds);
  if (!local) return 0;
  return utc_offset_of(*local, seconds);
}

}  // namespace platform_clock
