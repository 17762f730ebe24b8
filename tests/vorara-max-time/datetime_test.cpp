// The datetime module through scripts: calendar limits, timedelta arithmetic and text forms,
// date and datetime methods, zones, the ISO parsers, strptime and every error text.
#include "script_cases.h"

namespace time_tests {
namespace {

// Runs once at the top of the generated script, before the first case and outside any try block,
// so a failing import is not turned into a case's output line. The name datetime is bound to the
// class here, which is why rows that read module attributes such as MINYEAR or UTC go through the
// alias dtm.
constexpr const char* kImports =
    "from datetime import date, datetime, time, timedelta, timezone\nimport datetime as dtm";

// Each row is an expression and the one line it must print. script_of wraps each expression in its
// own try block, so a row that raises does not stop the rows after it. Output is matched to rows
// by position, so a value whose text spans several lines would break the line count; rows that
// need an exact string form use repr.
TEST(Calendar, LimitsAndFieldChecks) {
  // 1900 has no 29 February because a century year is a leap year only when 400 divides it, as it
  // does 2000. Ordinals run from 1 to 3652059, and one past either end gives the same text. ISO
  // weeks belong to the year that holds their Thursday: Sunday 2021-01-03 is still in week 53 of
  // 2020, while Monday 2024-12-30 opens week 1 of 2025. A year of 2**70 fails on its size, with an
  // OverflowError, rather than with the 1..9999 ValueError.
  expect_cases(kImports, {
      {"date.max + timedelta(1)", "OverflowError: date value out of range"},
      {"date.min - timedelta(1)", "OverflowError: date value out of range"},
      {"datetime.max + timedelta(microseconds=1)", "OverflowError: date value out of range"},
      {"date(1900, 2, 29)", "ValueError: day 29 must be in range 1..28 for month 2 in year 1900"},
      {"date(2000, 2, 29)", "2000-02-29"},
      {"date(0, 1, 1)", "ValueError: year must be in 1..9999, not 0"},
      {"date(2024, 13, 1)", "ValueError: month must be in 1..12, not 13"},
      {"datetime(2024, 1, 1, 24)", "ValueError: hour must be in 0..23, not 24"},
      {"datetime(2024, 1, 1, 0, -1)", "ValueError: minute must be in 0..59, not -1"},
      {"time(0, 0, 60)", "ValueError: second must be in 0..59, not 60"},
      {"time(0, 0, 0, 1000000)", "ValueError: microsecond must be in 0..999999, not 1000000"},
      {"date('2024', 1, 1)", "TypeError: 'str' object cannot be interpreted as an integer（year）"},
      {"date(2**70, 1, 1)", "OverflowError: year 太大"},
      {"datetime(2024, 1, 1, tzinfo=5)",
       "TypeError: tzinfo argument must be None or of a tzinfo subclass, not type 'int'"},
      {"date.fromordinal(0)", "ValueError: ordinal must be >= 1"},
      {"date.fromordinal(3652060)", "ValueError: ordinal must be >= 1"},
      {"date.fromordinal(3652059), date(1, 1, 1).toordinal()", "(datetime.date(9999, 12, 31), 1)"},
      {"date(2024, 6, 5).weekday(), date(2024, 6, 5).isoweekday()", "(2, 3)"},
      {"date(2021, 1, 3).isocalendar(), date(2024, 12, 30).isocalendar()",
       "((2020, 53, 7), (2025, 1, 1))"},
      {"dtm.MINYEAR, dtm.MAXYEAR", "(1, 9999)"},
      {"isinstance(datetime(2024, 1, 1), date), isinstance(date(2024, 1, 1), datetime)",
       "(True, False)"},
      {"datetime(2024, 1, 1, fold=1).fold", "0"},
  });
}

// Normal form keeps the sign in days alone, with seconds in 0..86399 and microseconds never
// negative. One hour back is therefore days=-1 plus 86400 - 3600 = 82800 seconds. The limits are
// lopsided for the same reason: negating timedelta.max needs days=-1000000000, one beyond the
// limit, while timedelta.min is a whole number of days and its negation fits.
TEST(Timedelta, NormalFormArithmeticAndTexts) {
  // Multiplying by a float rounds a tie to the even microsecond: 3 * 0.5 = 1.5 gives 2, and 1 *
  // 2.5 gives 2 as well. Floor division rounds down, so -1 hour // 7 hours is -1, and 24 hours
  // leave 3 hours, or 10800 seconds, after three times seven. Equality with an int is False but
  // ordering raises. The dict row needs equal durations to hash alike however they were spelled.
  // An oversized days value is quoted in the error at 2**100, but at 2**127 the conversion text
  // replaces it.
  expect_cases(kImports, {
      {"str(timedelta(hours=-1)), repr(timedelta(hours=-1))",
       "('-1 day, 23:00:00', 'datetime.timedelta(days=-1, seconds=82800)')"},
      {"bool(timedelta(weeks=1, days=-7)), repr(timedelta(days=None))",
       "(False, 'datetime.timedelta(0)')"},
      {"repr(timedelta(microseconds=3) * 0.5), repr(timedelta(microseconds=1) * 2.5)",
       "('datetime.timedelta(microseconds=2)', 'datetime.timedelta(microseconds=2)')"},
      // Fractions are summed first and rounded once, halves to even.
      {"repr(timedelta(seconds=0.5, microseconds=0.5)), repr(timedelta(microseconds=1.5))",
       "('datetime.timedelta(microseconds=500000)', 'datetime.timedelta(microseconds=1)')"},
      // The integer total is exact beyond 64 and 128 bits before the range check.
      {"repr(timedelta(days=2**100, hours=-(2**100) * 24, microseconds=5))",
       "datetime.timedelta(microseconds=5)"},
      {"timedelta(days=2**100)",
       "OverflowError: days=1267650600228229401496703205376; must have magnitude <= 999999999"},
      {"timedelta(days=2**127)", "OverflowError: Python int too large to convert to C int"},
      {"timedelta(days=1000000000)",
       "OverflowError: days=1000000000; must have magnitude <= 999999999"},
      {"-timedelta.max", "OverflowError: days=-1000000000; must have magnitude <= 999999999"},
      {"repr(-timedelta.min)", "datetime.timedelta(days=999999999)"},
      {"timedelta(float('inf'))", "OverflowError: cannot convert float infinity to integer"},
      {"timedelta(days='1')", "TypeError: unsupported type for timedelta days component: str"},
      {"timedelta(days=1) / timedelta(hours=1), timedelta(days=1) // timedelta(hours=7)",
       "(24.0, 3)"},
      {"timedelta(days=1) % timedelta(hours=7), timedelta(hours=-1) // timedelta(hours=7)",
       "(datetime.timedelta(seconds=10800), -1)"},
      {"timedelta(days=1) // 2.0",
       "TypeError: unsupported operand type(s) for //: 'datetime.timedelta' and 'float'"},
      {"timedelta(days=1) % 2",
       "TypeError: unsupported operand type(s) for %: 'datetime.timedelta' and 'int'"},
      {"timedelta(days=1) / 0", "ZeroDivisionError: division by zero"},
      {"timedelta(days=1) / timedelta(0)", "ZeroDivisionError: division by zero"},
      {"timedelta(1) * 2**126", "OverflowError: timedelta too large"},
      {"repr(timedelta(1) * float('nan'))", "datetime.timedelta(0)"},
      {"3 + timedelta(days=1)",
       "TypeError: unsupported operand type(s) for +: 'datetime.timedelta' and 'int'"},
      {"timedelta(days=1) == 86400", "False"},
      {"timedelta(days=1) < 86400",
       "TypeError: '<' not supported between instances of 'timedelta' and 'int'"},
      {"timedelta(days=1) + date(2024, 2, 28)", "2024-02-29"},
      {"timedelta(days=1) + time(1, 0)",
       "TypeError: unsupported operand type(s) for +: 'datetime.timedelta' and 'datetime.time'"},
      {"{timedelta(hours=24): 'found'}[timedelta(days=1)]", "found"},
      {"format(timedelta(1), 'x')",
       "TypeError: unsupported format string passed to datetime.timedelta.__format__"},
  });
}

// A datetime passes isinstance for date, yet the two do not mix: equality is False, while ordering
// and subtraction raise. Naive and aware values likewise refuse ordering and subtraction. Two
// aware values compare as instants, so 12:00 at +02:00 equals 10:00 UTC.
TEST(DateMethods, ComparisonArithmeticAndForms) {
  // Adding to a date uses the days of the normalized timedelta: hours=-1 has days=-1 and moves to
  // 29 February, while hours=23 has days=0 and changes nothing. Shorter timespecs cut rather than
  // round, so 1500 microseconds print as .001. A lone 'hours' passed to time.isoformat lands in
  // sep, which is why seconds still appear. In replace, tzinfo=None removes the zone but an
  // omitted tzinfo keeps it, so the two must stay distinguishable. The day is checked against the
  // new month, so 31 January cannot become February. The -03:30 row needs the sign taken off
  // before splitting, because the stored form is days=-1 plus 73800 seconds.
  expect_cases(kImports, {
      {"date(2024, 1, 1) == datetime(2024, 1, 1)", "False"},
      {"date(2024, 1, 1) < datetime(2024, 1, 2)",
       "TypeError: '<' not supported between instances of 'date' and 'datetime'"},
      {"datetime(2024, 1, 1) < datetime(2024, 1, 1, tzinfo=timezone.utc)",
       "TypeError: can't compare offset-naive and offset-aware datetimes"},
      {"time(1) < time(1, tzinfo=timezone.utc)",
       "TypeError: can't compare offset-naive and offset-aware times"},
      {"datetime(2024, 1, 1) - datetime(2024, 1, 1, tzinfo=timezone.utc)",
       "TypeError: can't subtract offset-naive and offset-aware datetimes"},
      {"datetime(2024, 1, 1, 12, tzinfo=timezone(timedelta(hours=2))) == "
       "datetime(2024, 1, 1, 10, tzinfo=timezone.utc)",
       "True"},
      {"date(2024, 3, 1) - date(2024, 2, 1), date(2024, 3, 1) - timedelta(hours=1)",
       "(datetime.timedelta(days=29), datetime.date(2024, 2, 29))"},
      {"date(2024, 3, 1) + timedelta(hours=-1), date(2024, 3, 1) + timedelta(hours=23)",
       "(datetime.date(2024, 2, 29), datetime.date(2024, 3, 1))"},
      {"date(2024, 1, 1) - datetime(2024, 1, 1)",
       "TypeError: unsupported operand type(s) for -: 'datetime.date' and 'datetime.datetime'"},
      {"repr(datetime(2024, 6, 5, 13, 0, 0, 500)), repr(datetime(2024, 6, 5, 13, 0, 7))",
       "('datetime.datetime(2024, 6, 5, 13, 0, 0, 500)', 'datetime.datetime(2024, 6, 5, 13, 0, 7)')"},
      {"time(12, 0).isoformat(), time(12, 0, 0, 1500).isoformat(timespec='milliseconds')",
       "('12:00:00', '12:00:00.001')"},
      {"datetime(2024, 6, 5, 13).isoformat(' ', 'hours'), "
       "date(2024, 6, 5).isoformat(timespec='nonsense')",
       "('2024-06-05 13', '2024-06-05')"},
      {"datetime(2024, 6, 5).isoformat(timespec='nonsense')", "ValueError: Unknown timespec value"},
      {"datetime(2024, 6, 5).isoformat(5)", "TypeError: isoformat() 的参数 sep 要是 str，不是 int"},
      // A passed sep or timespec must be a str, None too; a time takes a sep it does not read.
      {"datetime(2024, 6, 5).isoformat(sep=None)", "TypeError: isoformat() 的参数 sep 要是 str，不是 NoneType"},
      {"datetime(2024, 6, 5).isoformat(timespec=None)",
       "TypeError: isoformat() 的参数 timespec 要是 str，不是 NoneType"},
      {"time(12, 30).isoformat(' ', 'minutes'), time(12, 30).isoformat(sep=5), time(12, 30).isoformat('hours')",
       "('12:30', '12:30:00', '12:30:00')"},
      {"date(2024, 6, 5).isoformat(None), date(2024, 6, 5).isoformat(sep=1)", "('2024-06-05', '2024-06-05')"},
      {"datetime(5, 6, 5, tzinfo=timezone(-timedelta(hours=3, minutes=30))).isoformat()",
       "0005-06-05T00:00:00-03:30"},
      {"date(2024, 1, 31).replace(month=2)",
       "ValueError: day 31 must be in range 1..29 for month 2 in year 2024"},
      {"time(1, 2).replace(year=2000)",
       "TypeError: 'year' is an invalid keyword argument for replace()"},
      {"date(2024, 1, 1).replace(hour=None)", "2024-01-01"},
      {"datetime(2024, 1, 1, tzinfo=timezone.utc).replace(tzinfo=None).tzinfo, "
       "datetime(2024, 1, 1, tzinfo=timezone.utc).replace(day=2).tzinfo",
       "(None, datetime.timezone.utc)"},
      {"date(2024, 12, 31).timetuple()",
       "time.struct_time(tm_year=2024, tm_mon=12, tm_mday=31, tm_hour=0, tm_min=0, tm_sec=0, "
       "tm_wday=1, tm_yday=366, tm_isdst=-1)"},
      {"datetime(2024, 6, 5, 13, 0, 7).ctime()", "Wed Jun  5 13:00:07 2024"},
  });
}

TEST(Formatting, DirectivesOfValuesAndZones) {
  // 5 June 2024 is day 31 + 29 + 31 + 30 + 31 + 5 = 157. A zone name is inserted as finished text,
  // so the percent sign in '50%' must not be read again as the start of a directive. Bad formats
  // have three outcomes: an unknown letter is quoted with its percent sign, a colon without z is
  // quoted as '%:' without the letter after it, and a percent sign at the very end gets the bare
  // message.
  expect_cases(kImports, {
      {"datetime(2024, 6, 5, 13, 0, 7).strftime('%c|%Z|%j')", "06/05/24 13:00:07||157"},
      {"date(2024, 6, 5).strftime('%f'), datetime(2024, 6, 5, 1, 2, 3, 45).strftime('%S.%f')",
       "('000000', '03.000045')"},
      {"datetime(2024, 1, 1, tzinfo=timezone(timedelta(hours=5, minutes=30)))"
       ".strftime('%z %:z %Z')",
       "+0530 +05:30 UTC+05:30"},
      {"repr(datetime(2024, 1, 1).strftime('%z%:z%Z'))", "''"},
      {"datetime(2024, 1, 1, tzinfo=timezone(timedelta(0), '50%')).strftime('%Z')", "50%"},
      {"time(13, 5).strftime('%Y-%m-%d %H:%M')", "1900-01-01 13:05"},
      {"datetime(2024, 1, 1).strftime('%:x')", "ValueError: Invalid format string（%:）"},
      {"datetime(2024, 1, 1).strftime('%Q')", "ValueError: Invalid format string（%Q）"},
      {"datetime(2024, 1, 1).strftime('abc%')", "ValueError: Invalid format string"},
      {"datetime(2024, 1, 1).strftime('年%Y月')", "年2024月"},
      {"f'{datetime(2024, 6, 5, 13):%H时} {date(2024, 6, 5)}'", "13时 2024-06-05"},
  });
}

// Rows that convert between zones name their zone explicitly, so the expected texts do not depend
// on the zone of the environment that expect_cases uses here. Conversions through the local zone
// are checked in time_test.cpp, where TZ is set for the run.
TEST(Timezones, NamesFormsAndConversions) {
  // A default name is built from the offset and shows seconds only when they are not zero.
  // Equality and hashing use the offset and ignore the name, so zones 'A' and 'B' collapse to one
  // set element, while repr still tells a named zero offset from timezone.utc. The constructor
  // accepts offsets strictly inside 24 hours; timezone.max and timezone.min are 23:59 either way,
  // 86340 seconds. Midnight at +01:00 falls an hour before the epoch, hence -3600.0. In
  // astimezone, 12:00 at +08:00 is 04:00 UTC, which at -05:00 is 23:00 on the previous day.
  expect_cases(kImports, {
      {"timezone(timedelta(hours=5, minutes=30)).tzname(None), "
       "timezone(timedelta(hours=-8)).tzname(None), timezone(timedelta(0)).tzname(None), "
       "timezone(timedelta(seconds=30)).tzname(None)",
       "('UTC+05:30', 'UTC-08:00', 'UTC', 'UTC+00:00:30')"},
      {"repr(timezone(timedelta(0))), repr(timezone(timedelta(0), 'UTC'))",
       "('datetime.timezone.utc', \"datetime.timezone(datetime.timedelta(0), 'UTC')\")"},
      {"timezone(timedelta(hours=1), 'A') == timezone(timedelta(hours=1), 'B'), "
       "timezone.utc == timedelta(0), len({timezone(timedelta(hours=1), 'A'), "
       "timezone(timedelta(hours=1), 'B')})",
       "(True, False, 1)"},
      // The module's constants are new objects at every read, equal but not the same object.
      {"dtm.UTC is dtm.UTC, dtm.UTC == dtm.UTC, timezone.utc is timezone.utc, dtm.UTC is timezone.utc",
       "(False, True, False, False)"},
      {"date.max is date.max, date.max == date.max, timedelta.max is timedelta.max, dtm.MAXYEAR",
       "(False, True, False, 9999)"},
      // The classes stay one object each, and type() of a value is its class.
      {"dtm.datetime is datetime, type(datetime(2020, 1, 2)) is datetime, type(datetime(2020, 1, 2)), "
       "type(date.max), type(timezone.utc), type(datetime), __typename__(timedelta)",
       "(True, True, <class 'datetime'>, <class 'date'>, <class 'timezone'>, <class 'type'>, 'type')"},
      {"isinstance(datetime(2020, 1, 2), (int, date)), isinstance(timezone.utc, timedelta)", "(True, False)"},
      {"isinstance(date(2020, 1, 2), date.today)",
       "TypeError: isinstance() arg 2 must be a type, a tuple of types, or a union"},
      {"timezone.max, timezone.min", "(datetime.timezone(datetime.timedelta(seconds=86340)), "
       "datetime.timezone(datetime.timedelta(days=-1, seconds=60)))"},
      {"timezone(timedelta(hours=24))",
       "ValueError: offset must be a timedelta strictly between -timedelta(hours=24) and "
       "timedelta(hours=24), not datetime.timedelta(days=1)"},
      {"timezone(timedelta(hours=1), 5)", "TypeError: timezone() argument 2 must be str, not int"},
      {"timezone(3600)", "TypeError: timezone() argument 1 must be datetime.timedelta, not int"},
      {"format(timezone(timedelta(hours=1)), 'x')",
       "TypeError: unsupported format string passed to datetime.timezone.__format__"},
      {"timezone(timedelta(hours=1)).utcoffset(12345), timezone.utc.dst(1)",
       "(datetime.timedelta(seconds=3600), None)"},
      {"datetime(2024, 1, 1).utcoffset(), datetime(2024, 1, 1, tzinfo=timezone.utc).dst()",
       "(None, datetime.timedelta(0))"},
      {"datetime(1970, 1, 1, tzinfo=timezone(timedelta(hours=1))).timestamp(), "
       "datetime(2000, 1, 1, 0, 0, 0, 500000, tzinfo=timezone.utc).timestamp()",
       "(-3600.0, 946684800.5)"},
      {"datetime(2024, 1, 1, 12, tzinfo=timezone(timedelta(hours=8)))"
       ".astimezone(timezone(timedelta(hours=-5)))",
       "2023-12-31 23:00:00-05:00"},
      {"datetime(2024, 1, 1).astimezone(3)",
       "TypeError: tzinfo argument must be None or of a tzinfo subclass, not type 'int'"},
      {"datetime.fromtimestamp(0, timezone(timedelta(hours=8)))", "1970-01-01 08:00:00+08:00"},
      {"datetime.combine(date(2024, 1, 1), time(1, tzinfo=timezone.utc)), "
       "datetime.combine(datetime(2024, 1, 1, 5), time(1), tzinfo=None)",
       "(datetime.datetime(2024, 1, 1, 1, 0, tzinfo=datetime.timezone.utc), "
       "datetime.datetime(2024, 1, 1, 1, 0))"},
      {"datetime.combine(time(1), date(2024, 1, 1))",
       "TypeError: combine() argument 1 must be datetime.date and argument 2 must be "
       "datetime.time"},
  });
}

// The parsers fold several failures into one text: a malformed string, a day that does not exist
// such as 30 February, and an hour of 25 all report the whole input as an invalid isoformat
// string. A non-str argument is a TypeError instead, even when its digits would form a date, as
// 20240305 would.
TEST(Parsing, IsoFormsAndTimestamps) {
  // A date takes both dashes or neither, and date.fromisoformat refuses a trailing time. Between
  // date and time a datetime accepts even 'X'. Fraction digits are padded on the right, so ',5' is
  // 500000 microseconds, and digits after the sixth are dropped. Timestamps round to the nearest
  // microsecond and may carry: 0.9999996 becomes a full second. Negative ones split downwards, so
  // -1.5 is second -2 plus 500000 microseconds, or 23:59:58.5, which keeps the microsecond field
  // from going negative.
  expect_cases(kImports, {
      {"date.fromisoformat('2024-03-05') == date.fromisoformat('20240305')", "True"},
      {"date.fromisoformat('2024-0305')", "ValueError: Invalid isoformat string: '2024-0305'"},
      {"date.fromisoformat('2024-03-05T00:00')",
       "ValueError: Invalid isoformat string: '2024-03-05T00:00'"},
      {"date.fromisoformat('2024-02-30')", "ValueError: Invalid isoformat string: '2024-02-30'"},
      {"date.fromisoformat(20240305)", "TypeError: fromisoformat: argument must be str"},
      {"datetime.fromisoformat('2024-03-05X12')", "2024-03-05 12:00:00"},
      {"datetime.fromisoformat('2024-03-05T12:30:45.1234567+05:30')",
       "2024-03-05 12:30:45.123456+05:30"},
      {"datetime.fromisoformat('2024-03-05T12:30Z').utcoffset(), "
       "datetime.fromisoformat('2024-03-05T12:00+25:00').utcoffset()",
       "(datetime.timedelta(0), datetime.timedelta(days=1, seconds=3600))"},
      {"time.fromisoformat('12:30:45,5')", "12:30:45.500000"},
      {"time.fromisoformat('1230')", "ValueError: Invalid isoformat string: '1230'"},
      {"time.fromisoformat('25:00')", "ValueError: Invalid isoformat string: '25:00'"},
      {"datetime.utcfromtimestamp(0.5), datetime.utcfromtimestamp(-1.5)",
       "(datetime.datetime(1970, 1, 1, 0, 0, 0, 500000), "
       "datetime.datetime(1969, 12, 31, 23, 59, 58, 500000))"},
      {"datetime.utcfromtimestamp(0.9999996)", "1970-01-01 00:00:01"},
      {"datetime.fromtimestamp(float('nan'))", "ValueError: Invalid value NaN (not a number)"},
      {"datetime.utcfromtimestamp('0')", "TypeError: must be real number, not str（timestamp）"},
      {"datetime.utcfromtimestamp(1e20)", "OverflowError: date value out of range"},
  });
}

// Fields the format does not mention keep the defaults of 1900-01-01 00:00:00, which is what an
// empty format with an empty string returns. Text that does not fit the format, text left over
// after it, and a faulty directive each have their own message.
TEST(Parsing, Strptime) {
  expect_cases(kImports, {
      {"datetime.strptime('2023 366', '%Y %j'), datetime.strptime('2024 60', '%Y %j')",
       "(datetime.datetime(2024, 1, 1, 0, 0), datetime.datetime(2024, 2, 29, 0, 0))"},
      {"datetime.strptime('', ''), datetime.strptime('12 am', '%I %p')",
       "(datetime.datetime(1900, 1, 1, 0, 0), datetime.datetime(1900, 1, 1, 0, 0))"},
      {"datetime.strptime('x', '')", "ValueError: unconverted data remains: x"},
      {"datetime.strptime('12 PM', '%I %p').hour, datetime.strptime('13 PM', '%H %p').hour",
       "(12, 13)"},
      {"datetime.strptime('13 PM', '%I %p')",
       "ValueError: time data '13 PM' does not match format '%I %p'"},
      {"datetime.strptime('23:59:60', '%H:%M:%S').second", "59"},
      {"datetime.strptime('23:59:62', '%H:%M:%S')",
       "ValueError: time data '23:59:62' does not match format '%H:%M:%S'"},
      {"datetime.strptime('68', '%y').year, datetime.strptime('69', '%y').year, "
       "datetime.strptime('5', '%f').microsecond",
       "(2068, 1969, 500000)"},
      {"datetime.strptime('mArCh', '%B').month, datetime.strptime('mar', '%b').month", "(3, 3)"},
      {"datetime.strptime('2024', '%Y %')", "ValueError: stray % in format ''"},
      {"datetime.strptime('2024', '%Q')", "ValueError: 'Q' is a bad directive in format '%Q'"},
      {"datetime.strptime('1  2', '%d %m')", "1900-02-01 00:00:00"},
      {"datetime.strptime('12', '%d %m')",
       "ValueError: time data '12' does not match format '%d %m'"},
      {"datetime.strptime('2024-02-30', '%Y-%m-%d')",
       "ValueError: day 30 must be in range 1..29 for month 2 in year 2024"},
      {"datetime.strptime('05/06/2024 13:00:07 +05:30', '%d/%m/%Y %H:%M:%S %z')",
       "2024-06-05 13:00:07+05:30"},
      {"datetime.strptime('2024年6月5日', '%Y年%m月%d日')", "2024-06-05 00:00:00"},
      {"datetime.strptime(5, '%Y')",
       "TypeError: datetime.strptime() 的参数 date_string 要是 str，不是 int"},
  });
}

}  // namespace
}  // namespace time_tests
