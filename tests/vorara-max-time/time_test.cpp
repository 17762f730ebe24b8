// The time module through scripts: struct_time, the strftime formatter's table, asctime, the
// time-tuple rule and its errors, mktime, sleep's checks, and local conversions under fixed
// zones.
#include "script_cases.h"

namespace time_tests {
namespace {

// T is Wednesday 5 June 2024, 13:00:07, in struct_time order: weekday 2 counts from Monday as 0,
// 157 is the day of the year, and the last 0 is the daylight saving flag.
constexpr const char* kImports = "import time\nT = (2024, 6, 5, 13, 0, 7, 2, 157, 0)";

// The formatter prints the tuple's fields as given and does not recompute them from the date.
// Numbers out of range for a name still pick one: months stop at Jan and Dec, while weekday -1
// wraps to Sunday.
TEST(Strftime, DirectiveTable) {
  // %U counts weeks from Sunday and %W from Monday. With 156 days before T, %U is (156 + 7 - 3) /
  // 7 = 22 and %W is (156 + 7 - 2) / 7 = 23, both rounded down. Hours 0 and 12 both print as 12
  // under %I.
  expect_cases(kImports, {
      {"time.strftime('%Y-%m-%d %H:%M:%S', T)", "2024-06-05 13:00:07"},
      {"time.strftime('%c|%x|%e|%D|%F|%T|%R', T)",
       "06/05/24 13:00:07|06/05/24| 5|06/05/24|2024-06-05|13:00:07|13:00"},
      {"time.strftime('%a %A %b %B %h %j %U %W %w %u %y %%', T)",
       "Wed Wednesday Jun June Jun 157 22 23 3 3 24 %"},
      {"[time.strftime('%I %p', (2024, 1, 1, h, 0, 0, 0, 1, 0)) for h in (0, 12, 13)]",
       "['12 AM', '12 PM', '01 PM']"},
      {"time.strftime('%j|%Y|%F', (5, 1, 1, 0, 0, 0, 0, 1, 0))", "001|5|5-01-01"},
      {"time.strftime('%b %b %a', (2024, 0, 1, 0, 0, 0, -1, 1, 0)), "
       "time.strftime('%b', (2024, 13, 1, 0, 0, 0, 0, 1, 0))",
       "('Jan Jan Sun', 'Dec')"},
      {"time.strftime('%Q', T)", "ValueError: Invalid format string（%Q）"},
      {"time.strftime('%C', T)", "ValueError: Invalid format string（%C）"},
      {"time.strftime('abc%', T)", "ValueError: Invalid format string"},
      {"time.strftime('%时', T)", "ValueError: Invalid format string（%时）"},
      {"time.strftime(5, T)", "TypeError: strftime() 的参数 format 要是 str，不是 int"},
      {"time.strftime('%H', 5)", "TypeError: Tuple or struct_time argument required（strftime）"},
  });
}

// A struct_time acts as a tuple of nine items; tm_zone and tm_gmtoff are reachable as attributes
// only, so index 9 is out of range.
TEST(StructTime, FieldsItemsAndTuples) {
  // Fractions of a second round down, so -0.5 falls in second 59 of the previous minute. asctime
  // wraps weekday 9 to 9 - 7 = 2, Wednesday, but holds month 13 at Dec. Cut to 32 bits, 2**32 +
  // 2024 would leave the valid year 2024, hence the range check.
  expect_cases(kImports, {
      {"time.gmtime(0)",
       "time.struct_time(tm_year=1970, tm_mon=1, tm_mday=1, tm_hour=0, tm_min=0, tm_sec=0, "
       "tm_wday=3, tm_yday=1, tm_isdst=0)"},
      {"time.gmtime(0).tm_zone, time.gmtime(0).tm_gmtoff", "('UTC', 0)"},
      {"time.gmtime(0)[-1], time.gmtime(0)[0:3], len(time.gmtime(0))", "(0, (1970, 1, 1), 9)"},
      {"time.gmtime(0)[9]", "IndexError: tuple index out of range"},
      {"time.gmtime(0)['a']",
       "TypeError: 'str' object cannot be interpreted as an integer（struct_time 的下标）"},
      {"tuple(time.gmtime(1.9)) == tuple(time.gmtime(1)), time.gmtime(-0.5).tm_sec", "(True, 59)"},
      {"time.gmtime(float('inf'))", "ValueError: Invalid value NaN (not a number)"},
      {"time.gmtime('0')", "TypeError: must be real number, not str（秒数）"},
      {"time.gmtime(1e300)", "OSError: [Errno 22] Invalid argument"},
      {"time.struct_time([2024, 1, 1, 0, 0, 0, 0, 1, 0]).tm_zone, "
       "time.struct_time([2024, 1, 1, 0, 0, 0, 0, 1, 0]).tm_gmtoff",
       "('', 0)"},
      {"time.asctime((2024, 13, 5, 1, 2, 3, 9, 1, 0))", "Wed Dec  5 01:02:03 2024"},
      {"time.asctime((2024, 6, 5, 1, 2, 3, 2, 157, 0))", "Wed Jun  5 01:02:03 2024"},
      {"time.mktime((2024, 1, 1, 0, 0, 0, 0, 1))",
       "TypeError: mktime(): illegal time tuple argument（要 9 个数，给了 8 个）"},
      {"time.mktime((2024, 1, 1, 0, 0, 0, 0, 1, 0, 0))",
       "TypeError: mktime(): illegal time tuple argument（要 9 个数，给了 10 个）"},
      // The length is checked before the items; the last failing item is reported.
      {"time.mktime(('a', 1, 1))",
       "TypeError: mktime(): illegal time tuple argument（要 9 个数，给了 3 个）"},
      {"time.mktime(('a', 1, 1, 0, 0, 0, 0, 1, 2**64))", "OverflowError: mktime 太大"},
      {"time.mktime(5)", "TypeError: Tuple or struct_time argument required（mktime）"},
      // A field beyond the runtime's int must not wrap to a plausible time.
      {"time.mktime((2**32 + 2024, 1, 1, 0, 0, 0, 0, 1, -1))",
       "OverflowError: mktime argument out of range"},
      {"time.mktime((2024, 2**31, 1, 0, 0, 0, 0, 1, -1))",
       "OverflowError: mktime argument out of range"},
  });
}

// The sleep rows either raise or wait for zero seconds, so the test does not slow the run; the
// one-hour cap is tested on a fake clock in sleep_clock_test.cpp.
TEST(Sleep, ChecksAndLimits) {
  // The chained comparison reads the clocks from left to right, so it holds if all three share one
  // clock that never runs back. No tz is passed, so the tzname row expects UTC from the
  // environment's own zone.
  expect_cases(kImports, {
      {"time.sleep(-0.001)", "ValueError: sleep length must be non-negative"},
      {"time.sleep(float('nan'))", "ValueError: Invalid value NaN (not a number)"},
      {"time.sleep('1')", "TypeError: must be real number, not str（sleep() 的参数）"},
      {"time.sleep(0)", "None"},
      {"time.monotonic() <= time.perf_counter() <= time.process_time()", "True"},
      {"time.time_ns() > 10**18, type(time.time()).__name__", "(True, 'float')"},
      {"time.daylight, time.tzname", "(0, ('UTC', 'UTC'))"},
  });
}

// Local conversions of fixed instants, shown as fields and offsets.
TEST(LocalTime, FixedZones) {
  // fields puts the zone-dependent members into one tuple, so a single output line shows the local
  // hour together with the offset, name and flag that produced it.
  const char* prelude =
      "import time\nfrom datetime import datetime\n"
      "def fields(t):\n    return (t.tm_hour, t.tm_min, t.tm_gmtoff, t.tm_zone, t.tm_isdst)";
  // tm_gmtoff counts east as positive and time.timezone counts west, so 5 h 30 min is 19800 in one
  // and -19800 in the other. Zone names are built from the offset. A plain tuple carries no
  // offset, so %z falls back to the local zone.
  expect_cases(prelude, {
      {"fields(time.localtime(0))", "(5, 30, 19800, 'UTC+05:30', 0)"},
      {"time.timezone, time.altzone", "(-19800, -23400)"},
      {"time.strftime('%z %Z', time.localtime(0))", "+0530 UTC+05:30"},
      {"time.strftime('%z %Z', (2024, 1, 1, 0, 0, 0, 0, 1, 0))", "+0530 UTC+05:30"},
      {"time.mktime(time.localtime(1700000000)), time.mktime((1970, 1, 1, 5, 30, 0, 0, 1, -1))",
       "(1700000000.0, 0.0)"},
      {"time.ctime(0)", "Thu Jan  1 05:30:00 1970"},
      {"datetime(2024, 1, 1).astimezone().tzname()", "UTC+05:30"},
      {"datetime(1970, 1, 1, 5, 30).timestamp(), datetime.fromtimestamp(0)",
       "(0.0, datetime.datetime(1970, 1, 1, 5, 30))"},
  }, "Asia/Kolkata");
  // The two instants lie on either side of a clock change, so the offset must be looked up per
  // instant: 09:46 UTC in July is 05:46 at -4 hours, 22:13 UTC in November is 17:13 at -5. mktime
  // gets a wrong weekday and day of the year here and must ignore both.
  expect_cases(prelude, {
      {"fields(time.localtime(1720000000))", "(5, 46, -14400, 'UTC-04', 1)"},
      {"fields(time.localtime(1700000000))", "(17, 13, -18000, 'UTC-05', 0)"},
      {"time.strftime('%z', time.localtime(1720000000))", "-0400"},
      {"time.mktime((2024, 7, 3, 5, 46, 40, 0, 1, -1))", "1720000000.0"},
      {"datetime.fromtimestamp(1720000000).astimezone().utcoffset()",
       "-1 day, 20:00:00"},
  }, "America/New_York");
}

}  // namespace
}  // namespace time_tests
