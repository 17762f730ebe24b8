// The time module: the wall and monotonic clocks, sleep, local and UTC struct_time, mktime,
// strftime, asctime and ctime.
#include <cmath>
#include <limits>

#include "modules/dt_values.h"
#include "modules/module_rows.h"
#include "platform-clock/clock.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/clock.h"
#include "vorara-max/modules/data_args.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/collect.h"

namespace vorara_max {

// --- local time, shared with datetime ------------------------------------------------------

int64_t local_utc_offset(int64_t seconds) { return platform_clock::local_utc_offset(seconds); }

// Builds the name from the offset alone: 19800 gives "UTC+05:30", -12600 gives "UTC-03:30", and
// 28800 gives "UTC+08" because zero minutes are left out. Seconds below a whole minute are
// dropped.
std::string local_zone_name(int64_t off) {
  if (off == 0) return "UTC";
  // Dividing the magnitude keeps the hour and minute parts non-negative; the sign is already in
  // the prefix.
  const int64_t a = off < 0 ? -off : off;
  std::string out = off < 0 ? "UTC-" : "UTC+";
  auto two = [&](int64_t v) {
    if (v < 10) out += '0';
    out += std::to_string(v);
  };
  two(a / 3600);
  if (a % 3600 / 60 != 0) {
    out += ':';
    two(a % 3600 / 60);
  }
  return out;
}

int64_t now_seconds() { return platform_clock::wall_time_now().seconds; }

// Breaks an instant into the nine tuple fields plus zone data. An instant the platform cannot
// convert becomes an OSError instead of a partly filled result.
VmResult<StructTime> local_struct_time(int64_t seconds, bool utc) {
  const std::optional<platform_clock::BrokenDown> b =
      utc ? platform_clock::utc_time(seconds) : platform_clock::local_time(seconds);
  if (!b) return vesk_pal::fail(PyErr{"[Errno 22] Invalid argument", "OSError"});
  StructTime t;
  // The positions matter: time_mktime reads these fields back by index, with month and day of year
  // counted from 1.
  t.f = {b->year, b->month, b->day, b->hour, b->minute, b->second, b->weekday, b->yearday, b->isdst};
  if (utc) {
    t.zone = "UTC";
  } else {
    // The offset belongs to this very instant, not to now, and must be set first because the zone
    // name is made from it.
    t.gmtoff = platform_clock::utc_offset_of(*b, seconds);
    t.zone = local_zone_name(t.gmtoff);
  }
  return t;
}

namespace {

// The seconds argument: None or absent is now; NaN and infinities refused; floored and
// saturated to 64 bits.
VmResult<int64_t> seconds_arg(const Heap& heap, std::optional<Value> v) {
  if (!v || v->is_none()) return now_seconds();
  const double d = VESK_TRY(arg_to_f64(heap, *v, "秒数"));
  if (!std::isfinite(d))
    return vesk_pal::fail(PyErr{"Invalid value NaN (not a number)", "ValueError"});
  // Flooring sends -0.5 to -1, the second that contains it; a plain cast would truncate towards
  // zero and give 0.
  const double f = std::floor(d);
  // As a double this bound rounds up to 2^63, hence >= rather than >. Casting a double outside the
  // int64_t range is undefined, so both ends are caught before the cast.
  if (f >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (f <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(f);
}

}  // namespace

// A struct_time, or the first nine integers of an iterable, as a time tuple.
VmResult<StructTime> time_tuple_arg(Heap& heap, Value v, std::string_view name) {
  // An existing struct_time is copied whole, zone data included; the path through an iterable
  // fills only the nine numbers.
  if (const StructTime* t = as_struct_time(heap, v)) return *t;
  VmResult<std::vector<Value>> items = collect_iterable(heap, v);
  if (!items)
    return vesk_pal::fail(PyErr{
        vesk_pal::cat("Tuple or struct_time argument required（", name, "）"), "TypeError"});
  StructTime t;
  // An element error is held back instead of returned at once, since the collected items still
  // have to be released. With several bad elements, the last one read is reported.
  std::optional<PyErr> failed;
  for (size_t i = 0; i < items->size() && i < 9; ++i) {
    VmResult<int64_t> n = arg_to_i64(heap, (*items)[i], name);
    if (n)
      t.f[i] = *n;
    else
      failed = std::move(n.error());
  }
  // Counts everything collected, not just what the loop read, so ten items are refused too. A
  // wrong length is reported ahead of a bad element.
  const size_t count = items->size();
  // The collected items carry references owned here; this runs before both error returns below, so
  // neither leaks them.
  for (Value item : *items) value_decref(heap, item);
  if (count != 9)
    return vesk_pal::fail(PyErr{vesk_pal::cat(name, "(): illegal time tuple argument（要 9 个数，给了 ",
                                              count, " 个）"),
                                "TypeError"});
  if (failed) return vesk_pal::fail(std::move(*failed));
  return t;
}

namespace {

VmResult<Value> time_time(Machine&, const BoundArgs&) {
  const platform_clock::WallTime w = platform_clock::wall_time_now();
  // A double near 1.7e9 has steps of about 2.4e-7, so the last digits of the nanoseconds are lost
  // here; time_time_ns keeps them.
  return Value::from_double(static_cast<double>(w.seconds) + static_cast<double>(w.nanos) / 1e9);
}

VmResult<Value> time_time_ns(Machine& m, const BoundArgs&) {
  const platform_clock::WallTime w = platform_clock::wall_time_now();
  // Big integers avoid a 64-bit limit: seconds times 10^9 would overflow int64_t past about 9.22e9
  // seconds.
  BigInt n(w.seconds);
  mpz_mul_ui(n.raw(), n.raw(), 1000000000u);
  mpz_add_ui(n.raw(), n.raw(), static_cast<unsigned long>(w.nanos));
  return bigint_to_value(m.heap, std::move(n));
}

// A clock set on the machine (a test's fake one) is read as it is; the system clock counts
// from the process reference instant.
VmResult<Value> time_monotonic(Machine& m, const BoundArgs&) {
  if (m.clock) return Value::from_double(monotonic_seconds(m));
  return Value::from_double(process_reference_seconds());
}

VmResult<Value> time_sleep(Machine& m, const BoundArgs& args) {
  const Value v = bound_args_get(args, "secs").value_or(Value::none());
  double secs = VESK_TRY(arg_to_f64(m.heap, v, "sleep() 的参数"));
  // NaN needs its own test, because it compares false with both limits below and would reach
  // vm_sleep.
  if (std::isnan(secs))
    return vesk_pal::fail(PyErr{"Invalid value NaN (not a number)", "ValueError"});
  if (secs < 0) return vesk_pal::fail(PyErr{"sleep length must be non-negative", "ValueError"});
  // One call waits an hour at most: sleep(7200) asks for 3600 seconds, and so does infinity.
  if (secs > 3600) secs = 3600;
  // Inside a green task the task parks; elsewhere the other tasks run meanwhile and the
  // host's cancel flag ends the wait.
  VESK_TRY(vm_sleep(m, secs));
  return Value::none();
}

// The shared body of localtime and gmtime, which differ only in the utc flag.
VmResult<Value> broken_down(Machine& m, const BoundArgs& args, bool utc) {
  const int64_t s = VESK_TRY(seconds_arg(m.heap, bound_args_get(args, "seconds")));
  const StructTime t = VESK_TRY(local_struct_time(s, utc));
  return struct_time_new_object(m, t);
}

VmResult<Value> time_localtime(Machine& m, const BoundArgs& args) {
  return broken_down(m, args, false);
}
VmResult<Value> time_gmtime(Machine& m, const BoundArgs& args) { return broken_down(m, args, true); }

// Turns a local time tuple back into seconds, by shifting the fields to the C tm conventions and
// leaving the conversion to the platform.
VmResult<Value> time_mktime(Machine& m, const BoundArgs& args) {
  const Value v = bound_args_get(args, "t").value_or(Value::none());
  const StructTime t = VESK_TRY(time_tuple_arg(m.heap, v, "mktime"));
  // A field that the runtime's int cannot hold would wrap to another, plausible time.
  auto narrow = [](int64_t x, int64_t shift, int& out) {
    const int64_t y = x - shift;
    // Both the given and the shifted value must fit: a year of INT_MIN passes the first test, but
    // taking off 1900 pushes it below the range.
    if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max() ||
        y < std::numeric_limits<int>::min() || y > std::numeric_limits<int>::max())
      return false;
    out = static_cast<int>(y);
    return true;
  };
  platform_clock::MkTimeFields f;
  // Year 2024 becomes 124, and January and the first day of the year become 0. The weekday,
  // t.f[6], is not passed on. The chain stops at the first misfit, and f is then not used.
  const bool ok = narrow(t.f[0], 1900, f.tm_year) && narrow(t.f[1], 1, f.tm_mon) &&
                  narrow(t.f[2], 0, f.tm_mday) && narrow(t.f[3], 0, f.tm_hour) &&
                  narrow(t.f[4], 0, f.tm_min) && narrow(t.f[5], 0, f.tm_sec) &&
                  narrow(t.f[7], 1, f.tm_yday) && narrow(t.f[8], 0, f.tm_isdst);
  // A field that does not fit and a time the platform cannot represent end in the same
  // OverflowError.
  const std::optional<int64_t> r = ok ? platform_clock::make_local_time(f) : std::nullopt;
  if (!r) return vesk_pal::fail(PyErr{"mktime argument out of range", "OverflowError"});
  return Value::from_double(static_cast<double>(*r));
}

// The tuple argument `name` when present and not None, else the local time of now.
VmResult<StructTime> tuple_or_now(Machine& m, const BoundArgs& args, std::string_view param,
                                  std::string_view name) {
  const std::optional<Value> v = bound_args_get(args, param);
  if (v && !v->is_none()) return time_tuple_arg(m.heap, *v, name);
  return local_struct_time(now_seconds(), false);
}

VmResult<Value> time_strftime(Machine& m, const BoundArgs& args) {
  // Converted ahead of the tuple, so a bad format is the error reported when both arguments are
  // wrong.
  const std::string format = VESK_TRY(arg_to_string(args, m.heap, "format"));
  const StructTime t = VESK_TRY(tuple_or_now(m, args, "t", "strftime"));
  std::string text = VESK_TRY(strftime_format(format, t));
  return heap_new_str(m.heap, std::move(text));
}

VmResult<Value> time_asctime(Machine& m, const BoundArgs& args) {
  const StructTime t = VESK_TRY(tuple_or_now(m, args, "t", "asctime"));
  return heap_new_str(m.heap, asctime_text(t));
}

// Gives the same text as asctime(localtime(seconds)), without creating the struct_time object in
// between.
VmResult<Value> time_ctime(Machine& m, const BoundArgs& args) {
  const int64_t s = VESK_TRY(seconds_arg(m.heap, bound_args_get(args, "seconds")));
  const StructTime t = VESK_TRY(local_struct_time(s, false));
  return heap_new_str(m.heap, asctime_text(t));
}

VmResult<Value> time_struct_time(Machine& m, const BoundArgs& args) {
  const Value v = bound_args_get(args, "sequence").value_or(Value::none());
  const StructTime t = VESK_TRY(time_tuple_arg(m.heap, v, "struct_time"));
  return struct_time_new_object(m, t);
}

// The parameter names in these signatures are the keys the functions pass to bound_args_get and
// arg_to_string, so rename both together. The three entries sharing time_monotonic read one clock,
// which makes their values comparable.
constexpr NativeEntry kTimeEntries[] = {
    {"time()", &time_time},
    {"time_ns()", &time_time_ns},
    {"monotonic()", &time_monotonic},
    {"perf_counter()", &time_monotonic},
    {"process_time()", &time_monotonic},
    {"sleep(secs, /)", &time_sleep},
    {"localtime(seconds=None, /)", &time_localtime},
    {"gmtime(seconds=None, /)", &time_gmtime},
    {"mktime(t, /)", &time_mktime},
    {"strftime(format, t=None, /)", &time_strftime},
    {"asctime(t=None, /)", &time_asctime},
    {"ctime(seconds=None, /)", &time_ctime},
    {"struct_time(sequence, /)", &time_struct_time, true},
};

}  // namespace

std::span<const NativeEntry> time_module_entries() { return kTimeEntries; }

// Computes the attribute at each call instead of storing it; any other name yields nullopt.
std::optional<Value> time_module_attr(Machine& m, std::string_view name) {
  if (name == "timezone" || name == "altzone") {
    // Counted in seconds west of UTC, the opposite sign to the offset: at UTC+8, timezone is
    // -28800 and altzone, one hour further east, is -32400.
    const int64_t west = -local_utc_offset(now_seconds());
    return int_value(m.heap, name == "timezone" ? west : west - 3600);
  }
  if (name == "daylight") return Value::small_int(0);
  return std::nullopt;
}

}  // namespace vorara_max
