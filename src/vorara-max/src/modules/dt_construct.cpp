// The datetime module table: constructors, clock readings, timestamps and ordinals, the ISO
// parsers, strptime, combine, and the module's constants.
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include <unicode/uchar.h>

#include "modules/dt_values.h"
#include "modules/module_rows.h"
#include "platform-clock/clock.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"
#include "vorara-max/modules/data_args.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

// Builds the values of the datetime module from numbers, clock readings, timestamps, ordinals and
// text. Whatever the source, an entry function gathers calendar fields in a DtFields, has them
// checked or derives them from a bounded count, and hands them to new_dt, which makes the heap
// object. Time zones travel beside the fields as an offset plus, where the script supplied one,
// its object. The ISO and strptime readers walk a position through the text and build nothing
// until the whole text is accepted. Two functions at the end expose the entry table and the
// constants.
VmResult<Value> timedelta_new(Machine& m, const BoundArgs& args);  // delta.cpp

namespace {

// An absent argument and an explicit None both take the fallback. A value of the wrong type fails
// in arg_to_i64 under the parameter's name.
VmResult<int64_t> int_param(Machine& m, const BoundArgs& args, std::string_view name,
                            int64_t fallback) {
  const std::optional<Value> v = bound_args_get(args, name);
  if (!v || v->is_none()) return fallback;
  return arg_to_i64(m.heap, *v, name);
}

// The one place here where dates, times and datetimes become heap objects. It checks nothing, so
// the fields must already be valid for the kind.
Value new_dt(Machine& m, DtKind kind, const DtFields& f, std::optional<Tz> tz = std::nullopt,
             Value tz_obj = Value::none()) {
  Dt dt;
  dt.kind = kind;
  dt.f = f;
  dt.tz = std::move(tz);
  dt.tz_obj = tz_obj;
  return dt_new_object(m, dt);
}

// Year, month and day are required: a missing one is passed on as None to the integer conversion.
// The date is checked as a whole at the end, since the last valid day depends on month and year.
VmResult<DtFields> date_params(Machine& m, const BoundArgs& args) {
  DtFields f;
  f.y = VESK_TRY(arg_to_i64(m.heap, bound_args_get(args, "year").value_or(Value::none()), "year"));
  f.m = VESK_TRY(arg_to_i64(m.heap, bound_args_get(args, "month").value_or(Value::none()), "month"));
  f.d = VESK_TRY(arg_to_i64(m.heap, bound_args_get(args, "day").value_or(Value::none()), "day"));
  VESK_TRY(check_date_fields(f.y, f.m, f.d));
  return f;
}

// Writes into the caller's fields, leaving the date part as it was, so datetime_new can run it on
// top of date_params.
VmResult<void> time_params(Machine& m, const BoundArgs& args, DtFields& f) {
  f.h = VESK_TRY(int_param(m, args, "hour", 0));
  f.mi = VESK_TRY(int_param(m, args, "minute", 0));
  f.s = VESK_TRY(int_param(m, args, "second", 0));
  f.us = VESK_TRY(int_param(m, args, "microsecond", 0));
  return check_time_fields(f.h, f.mi, f.s, f.us);
}

VmResult<Value> date_new(Machine& m, const BoundArgs& args) {
  const DtFields f = VESK_TRY(date_params(m, args));
  return new_dt(m, DtKind::Date, f);
}

VmResult<Value> datetime_new(Machine& m, const BoundArgs& args) {
  DtFields f = VESK_TRY(date_params(m, args));
  VESK_TRY(time_params(m, args, f));
  const TzArg z = VESK_TRY(tzinfo_arg(m.heap, bound_args_get(args, "tzinfo")));
  return new_dt(m, DtKind::DateTime, f, z.tz, z.obj);
}

VmResult<Value> time_new(Machine& m, const BoundArgs& args) {
  // A plain time sets no date, so the year, month and day keep the defaults of DtFields.
  DtFields f;
  VESK_TRY(time_params(m, args, f));
  const TzArg z = VESK_TRY(tzinfo_arg(m.heap, bound_args_get(args, "tzinfo")));
  return new_dt(m, DtKind::Time, f, z.tz, z.obj);
}

VmResult<Value> timezone_new(Machine& m, const BoundArgs& args) {
  const Value offset = bound_args_get(args, "offset").value_or(Value::none());
  const Delta* d = as_delta(m.heap, offset);
  if (!d)
    return vesk_pal::fail(PyErr{vesk_pal::cat("timezone() argument 1 must be datetime.timedelta, not ",
                                              type_name(m.heap, offset)),
                                "TypeError"});
  const i128 total = d->total();
  // Both ends are excluded: exactly 24 hours is refused in either direction. The check runs on the
  // 128-bit total, so the narrowing to 64 bits below cannot lose anything.
  if (total <= -kMicrosPerDay || total >= kMicrosPerDay)
    return vesk_pal::fail(PyErr{
        vesk_pal::cat("offset must be a timedelta strictly between -timedelta(hours=24) and "
                      "timedelta(hours=24), not ",
                      d->repr()),
        "ValueError"});
  Tz tz;
  tz.off = static_cast<int64_t>(total);
  if (std::optional<Value> name = bound_args_get(args, "name"); name && !name->is_none()) {
    const StrObject* s = heap_get<StrObject>(m.heap, *name);
    if (!s)
      return vesk_pal::fail(PyErr{
          vesk_pal::cat("timezone() argument 2 must be str, not ", type_name(m.heap, *name)),
          "TypeError"});
    tz.name = s->text;
  }
  return tz_new_object(m, std::move(tz));
}

// --- clocks and timestamps -----------------------------------------------------------------

struct Now {
  // Micros is the part within the second, counted forward from seconds.
  int64_t seconds, micros;
};
Now now() {
  const platform_clock::WallTime w = platform_clock::wall_time_now();
  // Nanoseconds are cut, not rounded, so the microseconds cannot reach 1000000 and need no carry.
  return {w.seconds, w.nanos / 1000};
}

// Turns Unix seconds into local wall-clock fields by the platform's zone data. It knows whole
// seconds only; callers that want microseconds set them afterwards.
VmResult<DtFields> local_fields(int64_t seconds) {
  const std::optional<platform_clock::BrokenDown> b = platform_clock::local_time(seconds);
  if (!b) return vesk_pal::fail(PyErr{"[Errno 22] Invalid argument", "OSError"});
  DtFields f;
  f.y = b->year, f.m = b->month, f.d = b->day, f.h = b->hour, f.mi = b->minute, f.s = b->second;
  // A year the calendar cannot hold is refused like any value the runtime refuses.
  if (check_date_fields(f.y, f.m, f.d).has_value() == false)
    return vesk_pal::fail(PyErr{"[Errno 22] Invalid argument", "OSError"});
  // The clamp comes last, after the date check, because the fields have no room for second 60.
  if (f.s > 59) f.s = 59;  // a leap second of the zone data
  return f;
}

VmResult<Value> date_today(Machine& m, const BoundArgs&) {
  DtFields f = VESK_TRY(local_fields(now().seconds));
  // A date carries no time of day, so the clock part of the reading is cleared.
  f.h = f.mi = f.s = 0;
  return new_dt(m, DtKind::Date, f);
}

VmResult<Value> datetime_today(Machine& m, const BoundArgs&) {
  // The clock is read once, so that seconds and microseconds belong to the same instant even when
  // a second is just ending.
  const Now n = now();
  DtFields f = VESK_TRY(local_fields(n.seconds));
  f.us = n.micros;
  return new_dt(m, DtKind::DateTime, f);
}

// With a zone, the instant is counted in UTC and then shifted by the offset. Without one, the
// platform's local time gives the fields and the result has no zone attached.
VmResult<Value> from_seconds(Machine& m, int64_t seconds, int64_t micros, std::optional<Value> tz) {
  const TzArg z = VESK_TRY(tzinfo_arg(m.heap, tz));
  if (z.tz) {
    // Widening to 128 bits first keeps the product from overflowing, since a timestamp may have
    // been saturated to the 64-bit limits. kEpochMicros moves the count from the Unix epoch to the
    // origin fields_from_micros uses.
    const i128 utc = i128{seconds} * 1000000 + micros + kEpochMicros;
    // Only the check matters here, the fields are thrown away: the UTC instant itself must lie in
    // the calendar, even if the offset would bring the local time back into it.
    VESK_TRY(fields_from_micros(utc));
    const DtFields f = VESK_TRY(fields_from_micros(utc + z.tz->off));
    return new_dt(m, DtKind::DateTime, f, z.tz, z.obj);
  }
  DtFields f = VESK_TRY(local_fields(seconds));
  f.us = micros;
  return new_dt(m, DtKind::DateTime, f);
}

VmResult<Value> datetime_now(Machine& m, const BoundArgs& args) {
  const Now n = now();
  return from_seconds(m, n.seconds, n.micros, bound_args_get(args, "tz"));
}

VmResult<Value> datetime_utcnow(Machine& m, const BoundArgs&) {
  const Now n = now();
  const DtFields f =
      VESK_TRY(fields_from_micros(i128{n.seconds} * 1000000 + n.micros + kEpochMicros));
  // The fields are UTC but the value is naive: no zone is attached to say so.
  return new_dt(m, DtKind::DateTime, f);
}

// Converting a double outside the 64-bit range to an integer is undefined in C++, so such values
// are pinned to the limits first.
int64_t saturate(double d) {
  if (std::isnan(d)) return 0;
  // As a double this constant is 2^63, one above the largest int64_t, so equality has to count as
  // too large.
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

VmResult<Now> timestamp_arg(Machine& m, const BoundArgs& args) {
  const Value v = bound_args_get(args, "timestamp").value_or(Value::none());
  const double t = VESK_TRY(arg_to_f64(m.heap, v, "timestamp"));
  if (!std::isfinite(t))
    return vesk_pal::fail(PyErr{"Invalid value NaN (not a number)", "ValueError"});
  // Floor keeps the fraction non-negative: -0.5 becomes second -1 plus 500000 microseconds.
  const double fl = std::floor(t);
  int64_t secs = saturate(fl);
  int64_t micros = saturate(std::nearbyint((t - fl) * 1000000.0));
  // Rounding can fill the whole second: 1.9999999 gives second 1 and 1000000 microseconds, which
  // carries to second 2 and 0. The inner test keeps a saturated second from overflowing.
  if (micros >= 1000000) {
    if (secs < std::numeric_limits<int64_t>::max()) ++secs;
    micros = 0;
  }
  return Now{secs, micros};
}

VmResult<Value> date_fromtimestamp(Machine& m, const BoundArgs& args) {
  const Now n = VESK_TRY(timestamp_arg(m, args));
  DtFields f = VESK_TRY(local_fields(n.seconds));
  // Only the local calendar day of the instant is kept.
  f.h = f.mi = f.s = 0;
  return new_dt(m, DtKind::Date, f);
}

VmResult<Value> datetime_fromtimestamp(Machine& m, const BoundArgs& args) {
  const Now n = VESK_TRY(timestamp_arg(m, args));
  return from_seconds(m, n.seconds, n.micros, bound_args_get(args, "tz"));
}

VmResult<Value> datetime_utcfromtimestamp(Machine& m, const BoundArgs& args) {
  const Now n = VESK_TRY(timestamp_arg(m, args));
  // Goes through the 128-bit count instead of the platform's local time, so the machine's zone has
  // no influence.
  const DtFields f =
      VESK_TRY(fields_from_micros(i128{n.seconds} * 1000000 + n.micros + kEpochMicros));
  return new_dt(m, DtKind::DateTime, f);
}

VmResult<Value> from_ordinal(Machine& m, const BoundArgs& args, DtKind kind) {
  const int64_t n =
      VESK_TRY(arg_to_i64(m.heap, bound_args_get(args, "n").value_or(Value::none()), "n"));
  // Ordinals count days from 1, which is 1 January of year 1. Both ends are checked before the
  // conversion; a number past the last day gets the same message.
  if (n < 1 || n > kMaxOrdinal) return vesk_pal::fail(PyErr{"ordinal must be >= 1", "ValueError"});
  const CivilDate c = civil_from_days(n);
  DtFields f;
  f.y = c.y, f.m = c.m, f.d = c.d;
  return new_dt(m, kind, f);
}
VmResult<Value> date_fromordinal(Machine& m, const BoundArgs& args) {
  return from_ordinal(m, args, DtKind::Date);
}
VmResult<Value> datetime_fromordinal(Machine& m, const BoundArgs& args) {
  return from_ordinal(m, args, DtKind::DateTime);
}

// --- ISO forms -----------------------------------------------------------------------------

struct IsoReader {
  // A view, so the text it reads must outlive the reader.
  std::string_view s;
  size_t pos = 0;

  bool at_end() const { return pos >= s.size(); }
  bool peek(char c) const { return pos < s.size() && s[pos] == c; }
  // Reads exactly n digits. On failure neither the position nor out has changed.
  bool digits(size_t n, int64_t& out) {
    if (pos + n > s.size()) return false;
    int64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
      const char c = s[pos + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    pos += n;
    out = v;
    return true;
  }
  bool date(DtFields& f) {
    if (!digits(4, f.y)) return false;
    // A dash after the year commits to the dashed form, so the second dash is required too:
    // 2024-05-06 and 20240506 are read, 2024-0506 is refused.
    if (peek('-')) {
      ++pos;
      if (!digits(2, f.m) || !peek('-')) return false;
      ++pos;
      return digits(2, f.d);
    }
    return digits(2, f.m) && digits(2, f.d);
  }
  // hour[:minute[:second[(.|,)fraction]]], then an optional offset; `depth` 1 for the nested
  // reading of an offset, whose own offset is consumed and dropped.
  bool time(DtFields& f, std::optional<int64_t>& offset, int depth = 0) {
    if (!digits(2, f.h)) return false;
    // Each finer part is looked for only after the coarser one and its colon, so 14 and 14:30 are
    // complete times. Digits that follow the hour without a colon stay unread, and iso_parse
    // refuses the leftover.
    if (peek(':')) {
      ++pos;
      if (!digits(2, f.mi)) return false;
      if (peek(':')) {
        ++pos;
        if (!digits(2, f.s)) return false;
        if (peek('.') || peek(',')) {
          ++pos;
          size_t n = 0;
          int64_t frac = 0;
          while (!at_end() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits past the sixth are consumed but dropped, so .1234567 gives 123456 without
            // rounding.
            if (n < 6) frac = frac * 10 + (s[pos] - '0');
            ++n, ++pos;
          }
          if (n == 0) return false;
          // Pads a short fraction to microseconds: .5 starts as 5 and becomes 500000.
          for (size_t i = n; i < 6; ++i) frac *= 10;
          f.us = frac;
        }
      }
    }
    if (peek('Z')) {
      ++pos;
      offset = 0;
    } else if (peek('+') || peek('-')) {
      const int64_t sign = s[pos] == '-' ? -1 : 1;
      ++pos;
      DtFields o;
      std::optional<int64_t> ignored;
      if (!time(o, ignored, depth + 1)) return false;
      // The sign covers the whole offset: -05:30 is -(18000 + 1800) seconds, or -19800000000
      // microseconds.
      offset = sign * ((o.h * 3600 + o.mi * 60 + o.s) * 1000000 + o.us);
    }
    return true;
  }
};

VmResult<std::string> iso_text(Machine& m, const BoundArgs& args, std::string_view name) {
  const Value v = bound_args_get(args, name).value_or(Value::none());
  const StrObject* s = heap_get<StrObject>(m.heap, v);
  if (!s) return vesk_pal::fail(PyErr{"fromisoformat: argument must be str", "TypeError"});
  return s->text;
}

PyErr invalid_iso(std::string_view text) {
  return PyErr{"Invalid isoformat string: " + str_repr(text), "ValueError"};
}

// Shared by the three fromisoformat entries. Once the argument is known to be a string, every
// refusal, whether of shape or of range, gives the same error quoting the full text.
VmResult<Value> iso_parse(Machine& m, const BoundArgs& args, DtKind kind) {
  const std::string text =
      VESK_TRY(iso_text(m, args, kind == DtKind::Time ? "time_string" : "date_string"));
  IsoReader r{text};
  DtFields f;
  std::optional<int64_t> offset;
  if (kind != DtKind::Time) {
    if (!r.date(f) || !check_date_fields(f.y, f.m, f.d)) return vesk_pal::fail(invalid_iso(text));
    // A datetime may consist of the date alone. For a plain date this branch is skipped, and
    // anything after the day fails the end test below.
    if (kind == DtKind::DateTime && !r.at_end()) {
      // The separator may be any one character (a whole UTF-8 sequence).
      const auto lead = static_cast<unsigned char>(text[r.pos]);
      // The length comes from the lead byte alone. If the text ends within the character, the
      // position passes its end and the digit reader refuses.
      r.pos += lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (!r.time(f, offset)) return vesk_pal::fail(invalid_iso(text));
    }
  } else if (!r.time(f, offset)) {
    return vesk_pal::fail(invalid_iso(text));
  }
  if (!r.at_end() || !check_time_fields(f.h, f.mi, f.s, f.us))
    return vesk_pal::fail(invalid_iso(text));
  std::optional<Tz> tz;
  // An offset read from text makes a zone without a name; without an offset the value stays naive.
  if (offset) tz = Tz{*offset, std::nullopt};
  return new_dt(m, kind, f, tz);
}

VmResult<Value> date_fromisoformat(Machine& m, const BoundArgs& args) {
  return iso_parse(m, args, DtKind::Date);
}
VmResult<Value> datetime_fromisoformat(Machine& m, const BoundArgs& args) {
  return iso_parse(m, args, DtKind::DateTime);
}
VmResult<Value> time_fromisoformat(Machine& m, const BoundArgs& args) {
  return iso_parse(m, args, DtKind::Time);
}

// --- strptime ------------------------------------------------------------------------------

constexpr std::string_view kDayNames[] = {"monday", "tuesday", "wednesday", "thursday",
                                          "friday", "saturday", "sunday"};
// Names are in lower case because starts_with lowers only the input. A name's index gives the
// month, so the order counts.
constexpr std::string_view kMonthNames[] = {"january", "february", "march",     "april",
                                            "may",     "june",     "july",      "august",
                                            "september", "october", "november", "december"};

// Maps one character to one character, so positions and lengths stay comparable after lowering.
// ASCII takes the short path and characters from 192 up go to ICU.
UChar32 lower_char(UChar32 c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 192) return u_tolower(c);
  return c;
}

bool is_space(UChar32 c) { return (c >= 9 && c <= 13) || c == 32 || (c > 127 && u_isUWhiteSpace(c)); }

// Splits UTF-8 into code points so the strptime reader can step by character. The bytes C3 A9 give
// (3 << 6) | 0x29 = 0xE9.
std::vector<UChar32> decode(std::string_view text) {
  std::vector<UChar32> out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the text is taken byte by byte, which keeps the loop below
    // from reading past the end.
    if (i + len > text.size()) len = 1;
    UChar32 c = len == 1 ? b : b & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += len;
  }
  return out;
}

// Turns the characters from index `from` to the end back into UTF-8, for error messages: 0xE9
// becomes C3 A9 again.
std::string encode(const std::vector<UChar32>& chars, size_t from) {
  std::string out;
  for (size_t i = from; i < chars.size(); ++i) {
    const UChar32 c = chars[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Holds what the directives have read until the format is finished. A 12-hour value, the AM/PM
// mark and a day of the year are kept apart because they can only be resolved once the other
// fields are known.
struct Parsed {
  DtFields f;
  std::optional<int64_t> yday, hour12;
  bool pm = false;
  std::optional<int64_t> offset;
};

struct StrpReader {
  // A reference, so the decoded input has to live as long as the reader.
  const std::vector<UChar32>& in;
  size_t pos = 0;

  // Takes as many digits as are there, up to the maximum, and needs at least one. Adjacent
  // directives therefore depend on zero padding: %H%M reads 0930 as 9 and 30, but 930 as 93 and 0,
  // which the final range check refuses.
  bool number(size_t max_digits, int64_t& out, size_t* count = nullptr) {
    size_t n = 0;
    int64_t v = 0;
    while (n < max_digits && pos < in.size() && in[pos] >= '0' && in[pos] <= '9') {
      v = v * 10 + (in[pos] - '0');
      ++pos, ++n;
    }
    if (n == 0) return false;
    out = v;
    if (count) *count = n;
    return true;
  }
  bool starts_with(std::string_view lower_name) const {
    if (pos + lower_name.size() > in.size()) return false;
    for (size_t i = 0; i < lower_name.size(); ++i)
      if (lower_char(in[pos + i]) != static_cast<unsigned char>(lower_name[i])) return false;
    return true;
  }
  template <size_t N>
  std::optional<size_t> name(const std::string_view (&names)[N]) {
    // Full names are tried before three-letter forms. The other way round, Monday would match as
    // Mon and leave "day" behind in the input.
    for (size_t i = 0; i < N; ++i)
      if (starts_with(names[i])) {
        pos += names[i].size();
        return i;
      }
    for (size_t i = 0; i < N; ++i)
      if (starts_with(names[i].substr(0, 3))) {
        pos += 3;
        return i;
      }
    return std::nullopt;
  }
};

VmResult<Value> datetime_strptime(Machine& m, const BoundArgs& args) {
  const std::string text = VESK_TRY(arg_to_string(args, m.heap, "date_string"));
  const std::string format_text = VESK_TRY(arg_to_string(args, m.heap, "format"));
  const std::vector<UChar32> in = decode(text), fmt = decode(format_text);
  auto mismatch = [&] {
    return PyErr{vesk_pal::cat("time data ", str_repr(text), " does not match format ",
                               str_repr(format_text)),
                 "ValueError"};
  };
  // The format's own faults are reported before any input is read.
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    if (i + 1 == fmt.size()) return vesk_pal::fail(PyErr{"stray % in format ''", "ValueError"});
    // Steps over the directive letter as well, so the second half of %% is not taken for the start
    // of another directive.
    const UChar32 d = fmt[++i];
    // The test for 128 comes first so that only ASCII characters are looked up in the list.
    if (d >= 128 || !std::strchr("%aAbBhdfHIjmMpSyYzZ", static_cast<int>(d)))
      return vesk_pal::fail(PyErr{vesk_pal::cat("'", encode({d}, 0),
                                                "' is a bad directive in format ",
                                                str_repr(format_text)),
                                  "ValueError"});
  }
  Parsed p;
  // The year used when the format has no year directive.
  p.f.y = 1900;
  StrpReader r{in};
  for (size_t i = 0; i < fmt.size(); ++i) {
    const UChar32 c = fmt[i];
    // One blank in the format needs at least one in the input and takes the whole run of them.
    if (is_space(c)) {
      if (r.pos >= in.size() || !is_space(in[r.pos])) return vesk_pal::fail(mismatch());
      while (r.pos < in.size() && is_space(in[r.pos])) ++r.pos;
      continue;
    }
    if (c != '%') {
      // Literal characters match without regard to case, so a T in the format accepts t.
      if (r.pos >= in.size() || lower_char(in[r.pos]) != lower_char(c))
        return vesk_pal::fail(mismatch());
      ++r.pos;
      continue;
    }
    if (i + 1 == fmt.size()) return vesk_pal::fail(PyErr{"stray % in format ''", "ValueError"});
    const UChar32 d = fmt[++i];
    bool ok = true;
    int64_t v = 0;
    switch (d) {
      case '%':
        ok = r.pos < in.size() && in[r.pos] == '%';
        if (ok) ++r.pos;
        break;
      case 'a':
      // The weekday must be a known name, but its value is dropped and not compared with the date.
      case 'A': ok = r.name(kDayNames).has_value(); break;
      case 'b':
      case 'B':
      case 'h':
        if (std::optional<size_t> mo = r.name(kMonthNames))
          p.f.m = static_cast<int64_t>(*mo) + 1;
        else
          ok = false;
        break;
      case 'd': ok = r.number(2, p.f.d); break;
      case 'f': {
        size_t n = 0;
        ok = r.number(6, v, &n);
        if (ok) {
          // Scales by the number of digits read: 5 becomes 500000, while 000123 stays 123.
          for (size_t k = n; k < 6; ++k) v *= 10;
          p.f.us = v;
        }
        break;
      }
      case 'H': ok = r.number(2, p.f.h); break;
      case 'I':
        ok = r.number(2, v);
        // Kept out of the hour field until the end, because AM or PM may come after it or be
        // absent.
        if (ok) p.hour12 = v;
        break;
      case 'j':
        ok = r.number(3, v);
        if (ok) p.yday = v;
        break;
      case 'm': ok = r.number(2, p.f.m); break;
      case 'M': ok = r.number(2, p.f.mi); break;
      case 'p': {
        std::string two;
        for (size_t k = 0; k < 2 && r.pos < in.size(); ++k, ++r.pos) {
          const UChar32 ch = in[r.pos];
          // Upper-cases ASCII letters, and turns anything beyond ASCII into a question mark so it
          // cannot match by being cut to a byte.
          two += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : (ch < 128 ? ch : '?'));
        }
        if (two == "AM")
          p.pm = false;
        else if (two == "PM")
          p.pm = true;
        else
          ok = false;
        break;
      }
      case 'S': ok = r.number(2, p.f.s); break;
      case 'y':
        ok = r.number(2, v);
        // Two-digit years turn at 69: 68 means 2068 and 69 means 1969.
        if (ok) p.f.y = v < 69 ? v + 2000 : v + 1900;
        break;
      case 'Y': ok = r.number(4, p.f.y); break;
      case 'z': {
        if (r.pos < in.size() && in[r.pos] == 'Z') {
          ++r.pos;
          p.offset = 0;
          break;
        }
        if (r.pos >= in.size() || (in[r.pos] != '+' && in[r.pos] != '-')) {
          ok = false;
          break;
        }
        const int64_t sign = in[r.pos] == '-' ? -1 : 1;
        ++r.pos;
        int64_t hh = 0, mm = 0, ss = 0;
        ok = r.number(2, hh);
        // The colon is optional, so +05:30 and +0530 read alike.
        if (ok && r.pos < in.size() && in[r.pos] == ':') ++r.pos;
        ok = ok && r.number(2, mm);
        // Seconds are optional, but a colon or digit right after the minutes commits to them; a
        // colon with no digit behind it is a mismatch.
        if (ok && r.pos < in.size() && (in[r.pos] == ':' || (in[r.pos] >= '0' && in[r.pos] <= '9'))) {
          if (in[r.pos] == ':') ++r.pos;
          ok = r.number(2, ss);
        }
        if (ok) p.offset = sign * (hh * 3600 + mm * 60 + ss) * 1000000;
        break;
      }
      case 'Z': {
        const size_t start = r.pos;
        // Skips a zone name of ASCII letters without storing it, so this directive adds no zone to
        // the result. The test for 128 keeps isalpha within the range it is defined for.
        while (r.pos < in.size() && in[r.pos] < 128 && std::isalpha(static_cast<int>(in[r.pos])))
          ++r.pos;
        ok = r.pos > start;
        break;
      }
      default:
        return vesk_pal::fail(PyErr{vesk_pal::cat("'", encode({d}, 0), "' is a bad directive in format ",
                                                  str_repr(format_text)),
                                    "ValueError"});
    }
    if (!ok) return vesk_pal::fail(mismatch());
  }
  // The format is used up; leftover input gets its own error, which quotes only the unread part.
  if (r.pos < in.size())
    return vesk_pal::fail(
        PyErr{"unconverted data remains: " + encode(in, r.pos), "ValueError"});
  if (p.hour12) {
    if (*p.hour12 < 1 || *p.hour12 > 12) return vesk_pal::fail(mismatch());
    p.f.h = *p.hour12 % 12 + (p.pm ? 12 : 0);
  }
  if (p.yday) {
    // The year must be one the calendar holds before counting days from its January 1.
    if (p.f.y < 1 || p.f.y > 9999) VESK_TRY(check_date_fields(p.f.y, 1, 1));
    // Day 1 is 1 January itself, hence the minus one. In 2024, day 60 is 31 days of January plus
    // 29, so 29 February. It waits until here so that %j may stand before the year in the format.
    const int64_t ord = days_from_civil(p.f.y, 1, 1) + *p.yday - 1;
    if (ord < 1 || ord > kMaxOrdinal)
      return vesk_pal::fail(PyErr{"date value out of range", "OverflowError"});
    const CivilDate c = civil_from_days(ord);
    // The day of the year wins over any month and day the format also read.
    p.f.y = c.y, p.f.m = c.m, p.f.d = c.d;
  }
  // These coarse limits report a mismatch. A date such as 30 February passes them and is refused
  // by check_date_fields, with that function's own error. No lower bound is needed for the clock
  // fields, as the reader yields no negative numbers.
  if (p.f.m < 1 || p.f.m > 12 || p.f.d < 1 || p.f.d > 31 || p.f.h > 23 || p.f.mi > 59 ||
      p.f.s > 61)
    return vesk_pal::fail(mismatch());
  VESK_TRY(check_date_fields(p.f.y, p.f.m, p.f.d));
  // Seconds 60 and 61 are accepted as leap seconds and stored as 59.
  if (p.f.s > 59) p.f.s = 59;
  std::optional<Tz> tz;
  if (p.offset) tz = Tz{*p.offset, std::nullopt};
  return new_dt(m, DtKind::DateTime, p.f, tz);
}

VmResult<Value> datetime_combine(Machine& m, const BoundArgs& args) {
  const Dt* d = as_dt(m.heap, bound_args_get(args, "date").value_or(Value::none()));
  const Dt* t = as_dt(m.heap, bound_args_get(args, "time").value_or(Value::none()));
  // Either a date or a datetime will do for the first argument; the second must be a plain time.
  if (!d || d->kind == DtKind::Time || !t || t->kind != DtKind::Time)
    return vesk_pal::fail(PyErr{
        "combine() argument 1 must be datetime.date and argument 2 must be datetime.time",
        "TypeError"});
  // Starts from the time's fields and overwrites the date part, so the clock part of a datetime
  // given first is ignored.
  DtFields f = t->f;
  f.y = d->f.y, f.m = d->f.m, f.d = d->f.d;
  // A tzinfo that is present decides the zone; only when it is absent does the time keep its own
  // offset and zone object.
  if (std::optional<Value> tz = bound_args_get(args, "tzinfo")) {
    const TzArg z = VESK_TRY(tzinfo_arg(m.heap, tz));
    return new_dt(m, DtKind::DateTime, f, z.tz, z.obj);
  }
  return new_dt(m, DtKind::DateTime, f, t->tz, t->tz_obj);
}

// The parameter names in these signatures must agree with the strings the functions pass to
// bound_args_get. The five rows marked true are the types themselves; dotted names are functions
// reached through a type.
constexpr NativeEntry kDatetimeEntries[] = {
    {"date(year, month, day)", &date_new, true},
    {"datetime(year, month, day, hour=0, minute=0, second=0, microsecond=0, tzinfo=None, *, "
     "fold=0)",
     &datetime_new, true},
    {"time(hour=0, minute=0, second=0, microsecond=0, tzinfo=None, *, fold=0)", &time_new, true},
    {"timedelta(days=0, seconds=0, microseconds=0, milliseconds=0, minutes=0, hours=0, weeks=0)",
     &timedelta_new, true},
    {"timezone(offset, name=None)", &timezone_new, true},
    {"date.today()", &date_today},
    {"date.fromtimestamp(timestamp)", &date_fromtimestamp},
    {"date.fromordinal(n)", &date_fromordinal},
    {"date.fromisoformat(date_string)", &date_fromisoformat},
    {"datetime.now(tz=None)", &datetime_now},
    {"datetime.today()", &datetime_today},
    {"datetime.utcnow()", &datetime_utcnow},
    {"datetime.fromtimestamp(timestamp, tz=None)", &datetime_fromtimestamp},
    {"datetime.utcfromtimestamp(timestamp)", &datetime_utcfromtimestamp},
    {"datetime.fromordinal(n)", &datetime_fromordinal},
    {"datetime.fromisoformat(date_string)", &datetime_fromisoformat},
    {"datetime.strptime(date_string, format)", &datetime_strptime},
    {"datetime.combine(date, time, tzinfo=None)", &datetime_combine},
    {"time.fromisoformat(time_string)", &time_fromisoformat},
};

// Sets the parts directly, without splitting a total, so callers must pass them in normal form:
// seconds below 86400 and microseconds below 1000000, neither negative.
Value delta_const(Machine& m, int64_t days, int64_t secs, int64_t us) {
  auto obj = std::make_unique<Delta>();
  obj->days = days, obj->secs = secs, obj->us = us;
  return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
}

}  // namespace

std::span<const NativeEntry> datetime_module_entries() { return kDatetimeEntries; }

// Builds a new object at each lookup of a constant other than the two year limits. An unknown name
// gives nullopt.
std::optional<Value> datetime_module_attr(Machine& m, std::string_view name) {
  if (name == "MINYEAR") return Value::small_int(1);
  if (name == "MAXYEAR") return Value::small_int(9999);
  if (name == "UTC" || name == "timezone.utc") return tz_new_object(m, Tz{});
  // 86340000000 microseconds are 86340 seconds, or 23 hours 59 minutes, the last whole minute
  // inside the open 24-hour limit timezone_new enforces.
  if (name == "timezone.min") return tz_new_object(m, Tz{-86340000000, std::nullopt});
  if (name == "timezone.max") return tz_new_object(m, Tz{86340000000, std::nullopt});
  auto fields = [](int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s,
                   int64_t us) {
    DtFields f;
    f.y = y, f.m = mo, f.d = d, f.h = h, f.mi = mi, f.s = s, f.us = us;
    return f;
  };
  if (name == "date.min") return new_dt(m, DtKind::Date, fields(1, 1, 1, 0, 0, 0, 0));
  if (name == "date.max") return new_dt(m, DtKind::Date, fields(9999, 12, 31, 0, 0, 0, 0));
  if (name == "datetime.min") return new_dt(m, DtKind::DateTime, fields(1, 1, 1, 0, 0, 0, 0));
  if (name == "datetime.max")
    return new_dt(m, DtKind::DateTime, fields(9999, 12, 31, 23, 59, 59, 999999));
  if (name == "time.min") return new_dt(m, DtKind::Time, fields(1, 1, 1, 0, 0, 0, 0));
  if (name == "time.max") return new_dt(m, DtKind::Time, fields(1, 1, 1, 23, 59, 59, 999999));
  if (name == "timedelta.min") return delta_const(m, -kMaxDeltaDays, 0, 0);
  // The largest duration is the last allowed day filled to its final microsecond, while the
  // smallest is the bare negative day count. This matches the floored-day check in the timedelta
  // constructor.
  if (name == "timedelta.max") return delta_const(m, kMaxDeltaDays, 86399, 999999);
  if (name == "timedelta.resolution" || name == "datetime.resolution" ||
      name == "time.resolution")
    return delta_const(m, 0, 0, 1);
  if (name == "date.resolution") return delta_const(m, 1, 0, 0);
  return std::nullopt;
}

}  // namespace vorara_max
