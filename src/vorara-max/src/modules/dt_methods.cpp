// The methods of dates, datetimes and times (one shared set, three tables by kind) and of the
// fixed-offset zone.
#include <cmath>

#include "modules/dt_values.h"
#include "platform-clock/clock.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"
#include "vorara-max/modules/data_args.h"
#include "vorara-max/objects.h"

namespace vorara_max {
namespace {

// Every method taking an operand has the one parameter "other": its first slot.
Value arg_other(const BoundArgs& args) { return args.slots[0].value_or(Value::none()); }

// The record behind the receiver. It lives in its own allocation, and the receiver is held by
// the caller for the whole call, so the reference stays valid while the heap grows.
const Dt& self_dt(Machine& m, Value receiver) { return *as_dt(m.heap, receiver); }

// Op picks the operator by its index in kOps, where 0 is equality. Operands that cannot be
// compared give False for equality, while the four orderings raise TypeError.
template <int Op>
VmResult<Value> dt_compare(Machine& m, Value self, const BoundArgs& args) {
  static constexpr std::string_view kOps[] = {"==", "<", "<=", ">", ">="};
  const Value other = arg_other(args);
  const Dt& a = *as_dt(m.heap, self);
  const Dt* b = as_dt(m.heap, other);
  // The kinds must match exactly, so a date and a datetime are never equal and never ordered, even
  // on the same day.
  if (!b || b->kind != a.kind) {
    if (Op == 0) return Value::from_bool(false);
    return vesk_pal::fail(compare_type_error(m.heap, kOps[Op], self, other));
  }
  // One operand with a zone and one without share no common time line, so this has to be settled
  // before the numbers below are compared.
  if (a.tz.has_value() != b->tz.has_value()) {
    if (Op == 0) return Value::from_bool(false);
    return vesk_pal::fail(PyErr{vesk_pal::cat("can't compare offset-naive and offset-aware ",
                                              a.kind == DtKind::Time ? "times" : "datetimes"),
                                "TypeError"});
  }
  const i128 x = dt_utc_micros(a), y = dt_utc_micros(*b);
  switch (Op) {
    case 0: return Value::from_bool(x == y);
    case 1: return Value::from_bool(x < y);
    case 2: return Value::from_bool(x <= y);
    case 3: return Value::from_bool(x > y);
    default: return Value::from_bool(x >= y);
  }
}

// isoformat(sep='T', timespec='auto') of all three kinds: sep first, timespec second. Only a
// datetime reads its sep; a sep or timespec that is passed must be a str, None included.
VmResult<Value> dt_isoformat_method(Machine& m, Value self, const BoundArgs& args) {
  const Dt& dt = self_dt(m, self);
  std::string sep = "T", timespec = "auto";
  if (dt.kind == DtKind::DateTime && args.slots[0]) sep = VESK_TRY(arg_to_string(args, m.heap, "sep"));
  // An omitted argument leaves its slot empty and the default set above stands. The slots are
  // tested by position but read by name, so the order in the signature string must stay sep, then
  // timespec.
  if (args.slots[1]) timespec = VESK_TRY(arg_to_string(args, m.heap, "timespec"));
  std::string text = VESK_TRY(dt_isoformat(dt, sep, timespec));
  return heap_new_str(m.heap, std::move(text));
}

VmResult<Value> dt_strftime_method(Machine& m, Value self, const BoundArgs& args) {
  const std::string format = VESK_TRY(arg_to_string(args, m.heap, "format"));
  std::string text = VESK_TRY(dt_strftime(self_dt(m, self), format));
  return heap_new_str(m.heap, std::move(text));
}

// Edits a copy of the record and builds a new object from it, so the receiver keeps its value even
// when a later check fails.
VmResult<Value> dt_replace(Machine& m, Value self, const BoundArgs& args) {
  Dt dt = self_dt(m, self);
  struct Field {
    std::string_view name;
    // A pointer to member, which lets one loop write whichever field the row names.
    int64_t DtFields::*slot;
    bool date_field;
  };
  static constexpr Field kFields[] = {
      {"year", &DtFields::y, true},    {"month", &DtFields::m, true},
      {"day", &DtFields::d, true},     {"hour", &DtFields::h, false},
      {"minute", &DtFields::mi, false}, {"second", &DtFields::s, false},
      {"microsecond", &DtFields::us, false}};
  for (const Field& f : kFields) {
    const std::optional<Value> v = bound_args_get(args, f.name);
    // An omitted argument and an explicit None both keep the receiver's own field.
    if (!v || v->is_none()) continue;
    const bool has = f.date_field ? dt.kind != DtKind::Time : dt.kind != DtKind::Date;
    if (!has)
      return vesk_pal::fail(PyErr{
          vesk_pal::cat("'", f.name, "' is an invalid keyword argument for replace()"),
          "TypeError"});
    dt.f.*f.slot = VESK_TRY(arg_to_i64(m.heap, *v, f.name));
  }
  // The check waits until every field is in place because a day is only valid together with its
  // month and year. Replacing January 31 with month=2 and day=28 is thus never judged as February
  // 31.
  if (dt.kind != DtKind::Time) VESK_TRY(check_date_fields(dt.f.y, dt.f.m, dt.f.d));
  VESK_TRY(check_time_fields(dt.f.h, dt.f.mi, dt.f.s, dt.f.us));
  // Here None is not skipped as it is in the loop above: tzinfo is handed to tzinfo_arg whenever
  // it was passed, and only leaving it out keeps the receiver's zone.
  if (dt.kind != DtKind::Date)
    if (std::optional<Value> tz = bound_args_get(args, "tzinfo")) {
      const TzArg z = VESK_TRY(tzinfo_arg(m.heap, tz));
      // The offset used for arithmetic and the zone object belong to the same zone, so they are
      // replaced together.
      dt.tz = z.tz;
      dt.tz_obj = z.obj;
    }
  return dt_new_object(m, dt);
}

// Serves both __add__ and __radd__, so a delta may stand on either side. Only a delta is accepted;
// the shift is made in microseconds.
VmResult<Value> dt_add(Machine& m, Value self, const BoundArgs& args) {
  const Value other = arg_other(args);
  if (const Delta* d = as_delta(m.heap, other)) return dt_add_micros(m, self_dt(m, self), d->total());
  return vesk_pal::fail(binop_type_error(m.heap, "+", self, other));
}

// The operand decides the result: taking away a delta gives a shifted value, taking away a value
// of the same kind gives a delta, and everything else is a TypeError.
VmResult<Value> dt_sub(Machine& m, Value self, const BoundArgs& args) {
  const Value other = arg_other(args);
  const Dt& dt = self_dt(m, self);
  if (const Delta* d = as_delta(m.heap, other)) return dt_add_micros(m, dt, -d->total());
  if (const Dt* o = as_dt(m.heap, other); o && o->kind == dt.kind) {
    if (dt.tz.has_value() != o->tz.has_value())
      return vesk_pal::fail(
          PyErr{"can't subtract offset-naive and offset-aware datetimes", "TypeError"});
    return delta_from_micros(m, dt_utc_micros(dt) - dt_utc_micros(*o));
  }
  return vesk_pal::fail(binop_type_error(m.heap, "-", self, other));
}

// Day number of the date fields alone, ignoring time of day and zone. It needs real date fields,
// which is why its callers are listed only in the date and datetime tables.
int64_t ordinal_of(const Dt& dt) { return days_from_civil(dt.f.y, dt.f.m, dt.f.d); }

VmResult<Value> dt_weekday(Machine& m, Value self, const BoundArgs&) {
  return Value::small_int(weekday_of(ordinal_of(self_dt(m, self))));
}
// ISO numbering runs from Monday as 1 to Sunday as 7, one above weekday().
VmResult<Value> dt_isoweekday(Machine& m, Value self, const BoundArgs&) {
  return Value::small_int(weekday_of(ordinal_of(self_dt(m, self))) + 1);
}
VmResult<Value> dt_toordinal(Machine& m, Value self, const BoundArgs&) {
  return Value::small_int(ordinal_of(self_dt(m, self)));
}

// The Monday that starts ISO week 1 of `year`: the week holding January 4.
int64_t iso_week1_monday(int64_t year) {
  // January 4, 2024 is a Thursday, weekday 3, so week 1 starts three days earlier on January 1. In
  // 2021 it is itself a Monday and nothing is subtracted.
  const int64_t jan4 = days_from_civil(year, 1, 4);
  return jan4 - weekday_of(jan4);
}

// Finds the ISO year first, since it can differ from the calendar year around New Year, then
// counts whole weeks from that year's first Monday.
VmResult<Value> dt_isocalendar(Machine& m, Value self, const BoundArgs&) {
  const Dt& dt = self_dt(m, self);
  const int64_t ord = ordinal_of(dt);
  int64_t year = dt.f.y;
  int64_t start = iso_week1_monday(year);
  // The first days of January can belong to the last week of the year before. 2021-01-01 lies
  // before January 4, 2021, so the count starts at 2019-12-30: 368 / 7 + 1 gives (2020, 53, 5).
  if (ord < start) {
    --year;
    start = iso_week1_monday(year);
  } else if (const int64_t next = iso_week1_monday(year + 1); ord >= next) {
    // The last days of December can already be in week 1 of the next year: 2024-12-30 is the
    // Monday that starts it, giving (2025, 1, 1).
    ++year;
    start = next;
  }
  // After the branches above, ord is never before start, so the division cannot meet a negative
  // number.
  std::vector<Value> items{Value::small_int(year), Value::small_int((ord - start) / 7 + 1),
                           Value::small_int(weekday_of(ord) + 1)};
  return heap_new_tuple(m.heap, std::move(items));
}

VmResult<Value> dt_timetuple_method(Machine& m, Value self, const BoundArgs&) {
  return struct_time_new_object(m, dt_timetuple(self_dt(m, self)));
}

// Formats the same broken-down time that timetuple() returns, so the two cannot disagree about the
// fields.
VmResult<Value> dt_ctime(Machine& m, Value self, const BoundArgs&) {
  return heap_new_str(m.heap, asctime_text(dt_timetuple(self_dt(m, self))));
}

VmResult<Value> dt_date(Machine& m, Value self, const BoundArgs&) {
  const Dt& dt = self_dt(m, self);
  // Starts from a fresh record instead of a copy, so no time of day or zone is carried into the
  // date.
  Dt out;
  out.kind = DtKind::Date;
  out.f.y = dt.f.y, out.f.m = dt.f.m, out.f.d = dt.f.d;
  return dt_new_object(m, out);
}

// Common body of time() and timetz(), which differ only in whether the zone goes along with the
// clock fields.
VmResult<Value> time_part(Machine& m, Value self, bool keep_zone) {
  const Dt& dt = self_dt(m, self);
  Dt out;
  out.kind = DtKind::Time;
  out.f.h = dt.f.h, out.f.mi = dt.f.mi, out.f.s = dt.f.s, out.f.us = dt.f.us;
  if (keep_zone) {
    out.tz = dt.tz;
    out.tz_obj = dt.tz_obj;
  }
  return dt_new_object(m, out);
}
VmResult<Value> dt_time(Machine& m, Value self, const BoundArgs&) { return time_part(m, self, false); }
VmResult<Value> dt_timetz(Machine& m, Value self, const BoundArgs&) { return time_part(m, self, true); }

// Seconds since the epoch of a naive value read as local time, through the C runtime.
VmResult<int64_t> naive_local_seconds(const Dt& dt) {
  platform_clock::MkTimeFields f;
  // The C runtime counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  // Microseconds have no place in these fields; both callers add them afterwards.
  f.tm_year = static_cast<int>(dt.f.y - 1900);
  f.tm_mon = static_cast<int>(dt.f.m - 1);
  f.tm_mday = static_cast<int>(dt.f.d);
  f.tm_hour = static_cast<int>(dt.f.h);
  f.tm_min = static_cast<int>(dt.f.mi);
  f.tm_sec = static_cast<int>(dt.f.s);
  // A negative value asks the runtime to work out for itself whether daylight saving time applies.
  f.tm_isdst = -1;
  if (std::optional<int64_t> r = platform_clock::make_local_time(f)) return *r;
  return vesk_pal::fail(PyErr{"timestamp out of range for platform time_t", "OverflowError"});
}

// A naive value is read as local time through the C runtime; an aware one needs only its own
// offset and never consults the machine's zone.
VmResult<Value> dt_timestamp(Machine& m, Value self, const BoundArgs&) {
  const Dt& dt = self_dt(m, self);
  if (!dt.tz) {
    const int64_t s = VESK_TRY(naive_local_seconds(dt));
    return Value::from_double(static_cast<double>(s) + static_cast<double>(dt.f.us) / 1e6);
  }
  // Subtracting the offset turns local time into UTC, and subtracting kEpochMicros moves the zero
  // point to the epoch. For 1970-01-01 02:00 at +02:00 the result is 0. The integer arithmetic is
  // exact, so rounding can occur only in the conversion to double.
  const i128 micros = dt_local_micros(dt) - dt.tz->off - kEpochMicros;
  return Value::from_double(static_cast<double>(micros) / 1e6);
}

// A naive value answers None, which keeps it distinct from an aware value whose offset is zero.
VmResult<Value> dt_utcoffset(Machine& m, Value self, const BoundArgs&) {
  const Dt& dt = self_dt(m, self);
  if (!dt.tz) return Value::none();
  return delta_from_micros(m, dt.tz->off);
}

VmResult<Value> dt_tzname(Machine& m, Value self, const BoundArgs&) {
  const Dt& dt = self_dt(m, self);
  if (!dt.tz) return Value::none();
  return heap_new_str(m.heap, tz_name(*dt.tz));
}

VmResult<Value> dt_dst(Machine& m, Value self, const BoundArgs&) {
  const Dt& dt = self_dt(m, self);
  if (!dt.tz) return Value::none();
  return delta_from_micros(m, 0);
}

// Works in two steps: reduce the receiver to a UTC instant in microseconds, then add the target
// zone's offset and split the sum into fields again.
VmResult<Value> dt_astimezone(Machine& m, Value self, const BoundArgs& args) {
  const Dt& dt = self_dt(m, self);
  i128 instant;
  if (!dt.tz) {
    const int64_t s = VESK_TRY(naive_local_seconds(dt));
    // Widened to i128 before the multiplication so that the product cannot overflow 64 bits.
    // Adding kEpochMicros puts it on the same scale as dt_local_micros, which the other branch
    // uses.
    instant = i128{s} * 1000000 + dt.f.us + kEpochMicros;
    VESK_TRY(fields_from_micros(instant));  // the instant itself must be a civil date
  } else {
    instant = dt_local_micros(dt) - dt.tz->off;
  }
  Dt out;
  out.kind = DtKind::DateTime;
  // None counts as omitted and leads to the machine's local zone, so tzinfo_arg sees only a real
  // argument here.
  if (std::optional<Value> tz = bound_args_get(args, "tz"); tz && !tz->is_none()) {
    const TzArg z = VESK_TRY(tzinfo_arg(m.heap, tz));
    out.tz = z.tz;
    out.tz_obj = z.obj;
  } else {
    // Floor division matters before the epoch: half a second earlier must give second -1, where
    // plain division would round to 0. The offset is looked up for this very instant, as local
    // offsets change over the year.
    const i128 secs = floor_div(instant - kEpochMicros, 1000000);
    out.tz = Tz{local_utc_offset(static_cast<int64_t>(secs)) * 1000000, std::nullopt};
  }
  // Can still fail though the instant is valid, when the offset pushes it past the supported
  // dates, as with 9999-12-31 23:30 UTC moved to +01:00.
  out.f = VESK_TRY(fields_from_micros(instant + out.tz->off));
  return dt_new_object(m, out);
}

// The rows common to all three kinds. The names in each signature string are the ones the handlers
// look up, such as "tzinfo" in dt_replace, so rename both together.
#define DT_SHARED_HEAD(isoformat_row)                                                        \
  {"__eq__", "__eq__(other)", &dt_compare<0>}, {"__lt__", "__lt__(other)", &dt_compare<1>},    \
      {"__le__", "__le__(other)", &dt_compare<2>}, {"__gt__", "__gt__(other)", &dt_compare<3>}, \
      {"__ge__", "__ge__(other)", &dt_compare<4>}, isoformat_row,                              \
      {"strftime", "strftime(format)", &dt_strftime_method},                                   \
      {"replace",                                                                              \
       "replace(year=None, month=None, day=None, hour=None, minute=None, second=None, "        \
       "microsecond=None, tzinfo=True, *, fold=0)",                                            \
       &dt_replace}
// Rows that need a calendar date, used for dates and datetimes but not for times.
#define DT_DATE_TAIL                                                                          \
  {"__add__", "__add__(other)", &dt_add}, {"__radd__", "__radd__(other)", &dt_add},           \
      {"__sub__", "__sub__(other)", &dt_sub}, {"weekday", "weekday()", &dt_weekday},           \
      {"isoweekday", "isoweekday()", &dt_isoweekday},                                          \
      {"toordinal", "toordinal()", &dt_toordinal},                                             \
      {"isocalendar", "isocalendar()", &dt_isocalendar},                                       \
      {"timetuple", "timetuple()", &dt_timetuple_method}, {"ctime", "ctime()", &dt_ctime}
// Rows for the kinds that can carry a zone, datetimes and times.
#define DT_ZONE_TAIL                                                                          \
  {"utcoffset", "utcoffset()", &dt_utcoffset}, {"tzname", "tzname()", &dt_tzname},             \
      {"dst", "dst()", &dt_dst}

// A macro of its own because the preprocessor splits arguments at commas even inside braces;
// written out in the call, this row would count as several arguments.
#define DT_ISOFORMAT {"isoformat", "isoformat(sep='T', timespec='auto')", &dt_isoformat_method}
constexpr NativeMethod kDateMethods[] = {DT_SHARED_HEAD(DT_ISOFORMAT), DT_DATE_TAIL};
constexpr NativeMethod kDateTimeMethods[] = {
    DT_SHARED_HEAD(DT_ISOFORMAT), DT_DATE_TAIL,
    {"date", "date()", &dt_date}, {"time", "time()", &dt_time}, {"timetz", "timetz()", &dt_timetz},
    {"timestamp", "timestamp()", &dt_timestamp}, DT_ZONE_TAIL,
    {"astimezone", "astimezone(tz=None)", &dt_astimezone}};
constexpr NativeMethod kTimeMethods[] = {DT_SHARED_HEAD(DT_ISOFORMAT), DT_ZONE_TAIL};

#undef DT_ISOFORMAT
#undef DT_SHARED_HEAD
#undef DT_DATE_TAIL
#undef DT_ZONE_TAIL

// Eight shared rows plus nine date rows make 17 for dates, eight more make 25 for datetimes, and
// eight plus three make 11 for times. Adding or removing a row means updating these numbers.
static_assert(std::size(kDateMethods) == 17 && std::size(kDateTimeMethods) == 25 &&
              std::size(kTimeMethods) == 11);

// --- the zone ------------------------------------------------------------------------------

VmResult<Value> tz_eq(Machine& m, Value self, const BoundArgs& args) {
  // Only the offset decides equality, so two zones with different names but the same offset are
  // equal. An operand that is not a zone gives False, not an error.
  const TzObject* o = as_tz(m.heap, arg_other(args));
  return Value::from_bool(o && o->tz.off == as_tz(m.heap, self)->tz.off);
}
// The signature demands a dt argument, but the offset is fixed, so its value is not looked at. The
// same holds for tzname.
VmResult<Value> tz_utcoffset(Machine& m, Value self, const BoundArgs&) {
  return delta_from_micros(m, as_tz(m.heap, self)->tz.off);
}
VmResult<Value> tz_tzname(Machine& m, Value self, const BoundArgs&) {
  return heap_new_str(m.heap, tz_name(as_tz(m.heap, self)->tz));
}
VmResult<Value> tz_dst(Machine&, Value, const BoundArgs&) { return Value::none(); }

constexpr NativeMethod kTzMethods[] = {
    {"__eq__", "__eq__(other)", &tz_eq},
    {"utcoffset", "utcoffset(dt)", &tz_utcoffset},
    {"tzname", "tzname(dt)", &tz_tzname},
    {"dst", "dst(dt)", &tz_dst},
};

}  // namespace

// Chooses the table by kind, so a method missing from a kind's table does not exist for it. The
// spans point at constants with static storage and stay valid for the whole run.
std::span<const NativeMethod> Dt::methods() const {
  switch (kind) {
    case DtKind::Date: return kDateMethods;
    case DtKind::DateTime: return kDateTimeMethods;
    case DtKind::Time: break;
  }
  return kTimeMethods;
}

std::span<const NativeMethod> TzObject::methods() const { return kTzMethods; }

}  // namespace vorara_max
