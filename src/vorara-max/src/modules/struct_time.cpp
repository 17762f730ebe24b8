// struct_time and the one strftime formatter that the time and datetime modules share.
#include <algorithm>
#include <array>

#include "modules/dt_values.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/modules/data_args.h"
#include "vorara-max/objects.h"

namespace vorara_max {
namespace {

constexpr std::array<std::string_view, 7> kDays = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                                   "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 9> kFieldNames = {
    "tm_year", "tm_mon", "tm_mday", "tm_hour", "tm_min", "tm_sec", "tm_wday", "tm_yday", "tm_isdst"};

int64_t nonneg_mod(int64_t a, int64_t n) {
  const int64_t r = a % n;
  return r < 0 ? r + n : r;
}

size_t day_index(int64_t wday) { return static_cast<size_t>(nonneg_mod(wday, 7)); }
size_t month_index(int64_t mon) {
  return static_cast<size_t>(mon < 1 ? 0 : mon > 12 ? 11 : mon - 1);
}

// At least `width` characters, zero-padded; a negative number keeps its sign within the width.
void put(std::string& out, int64_t v, int width) {
  const std::string digits = std::to_string(v < 0 ? 0 - static_cast<uint64_t>(v)
                                                  : static_cast<uint64_t>(v));
  int len = static_cast<int>(digits.size());
  if (v < 0) {
    out += '-';
    ++len;
  }
  if (len < width) out.append(static_cast<size_t>(width - len), '0');
  out += digits;
}

VmResult<Value> struct_time_getitem(Machine& m, Value receiver, const BoundArgs& args) {
  const StructTime* t = as_struct_time(m.heap, receiver);
  const Value key = bound_args_get(args, "key").value_or(Value::none());
  if (heap_kind(m.heap, key) == HeapKind::Slice) {
    std::vector<Value> items;
    for (int64_t v : t->f) items.push_back(int_value(m.heap, v));
    const Value tuple = heap_new_tuple(m.heap, std::move(items));
    VmResult<Value> out = get_item(m, tuple, key);
    value_decref(m.heap, tuple);
    return out;
  }
  int64_t i = VESK_TRY(arg_to_i64(m.heap, key, "struct_time 的下标"));
  if (i < 0) i += 9;
  if (i < 0 || i > 8) return vesk_pal::fail(PyErr{"tuple index out of range", "IndexError"});
  return int_value(m.heap, t->f[static_cast<size_t>(i)]);
}

constexpr NativeMethod kStructTimeMethods[] = {
    {"__getitem__", "__getitem__(key, /)", &struct_time_getitem},
};

}  // namespace

std::string StructTime::repr() const {
  std::string out = "time.struct_time(";
  for (size_t i = 0; i < 9; ++i) {
    if (i) out += ", ";
    out += vesk_pal::cat(kFieldNames[i], "=", f[i]);
  }
  return out + ")";
}

NativeIterStep StructTime::iterate(uint64_t position) const {
  if (position >= 9) return {NativeIterStep::Kind::End, {}};
  // Iteration has no heap to box a big integer on: a field beyond ±2^47 (only a struct_time
  // built from such a sequence holds one) is read at the nearest end of that range; item
  // access and the attributes give the exact value.
  const int64_t v = std::clamp(f[position], Value::kSmallIntMin, Value::kSmallIntMax);
  return {NativeIterStep::Kind::Item, Value::small_int(v)};
}

std::optional<NativeAttrValue> StructTime::get_attr(std::string_view name) const {
  for (size_t i = 0; i < 9; ++i)
    if (kFieldNames[i] == name) return NativeAttrValue{f[i]};
  if (name == "tm_zone") return NativeAttrValue{zone};
  if (name == "tm_gmtoff") return NativeAttrValue{gmtoff};
  return std::nullopt;
}

std::span<const NativeMethod> StructTime::methods() const { return kStructTimeMethods; }

VmResult<std::string> strftime_format(std::string_view format, const StructTime& t) {
  const int64_t year = t.f[0], mon = t.f[1], mday = t.f[2], hour = t.f[3], min = t.f[4],
                sec = t.f[5], wday = t.f[6], yday = t.f[7];
  const int64_t yy = nonneg_mod(year, 100);
  int64_t h12 = hour % 12;
  if (h12 == 0) h12 = 12;
  const std::string_view ampm = hour < 12 ? "AM" : "PM";
  const std::string_view day = kDays[day_index(wday)];
  const std::string_view month = kMonths[month_index(mon)];
  const int64_t wsun = (wday + 1) % 7;
  const int64_t week_u = (yday + 6 - wsun) / 7;
  const int64_t week_w = (yday - wday + 6) / 7;

  std::string out;
  out.reserve(format.size() + 16);
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 == format.size())
      return vesk_pal::fail(PyErr{"Invalid format string", "ValueError"});
    const char d = format[++i];
    switch (d) {
      case '%': out += '%'; break;
      case 'a': out += day.substr(0, 3); break;
      case 'A': out += day; break;
      case 'b':
      case 'h': out += month.substr(0, 3); break;
      case 'B': out += month; break;
      case 'c':
        put(out, mon, 2), out += '/', put(out, mday, 2), out += '/', put(out, yy, 2);
        out += ' ';
        put(out, hour, 2), out += ':', put(out, min, 2), out += ':', put(out, sec, 2);
        break;
      case 'd': put(out, mday, 2); break;
      case 'D':
      case 'x': put(out, mon, 2), out += '/', put(out, mday, 2), out += '/', put(out, yy, 2); break;
      case 'e':
        if (mday >= 0 && mday < 10) out += ' ';
        put(out, mday, 1);
        break;
      case 'F': put(out, year, 1), out += '-', put(out, mon, 2), out += '-', put(out, mday, 2); break;
      case 'H': put(out, hour, 2); break;
      case 'I': put(out, h12, 2); break;
      case 'j': put(out, yday, 3); break;
      case 'm': put(out, mon, 2); break;
      case 'M': put(out, min, 2); break;
      case 'p': out += ampm; break;
      case 'R': put(out, hour, 2), out += ':', put(out, min, 2); break;
      case 'S': put(out, sec, 2); break;
      case 'T':
      case 'X': put(out, hour, 2), out += ':', put(out, min, 2), out += ':', put(out, sec, 2); break;
      case 'u': put(out, wday + 1, 1); break;
      case 'U': put(out, week_u, 2); break;
      case 'w': put(out, wsun, 1); break;
      case 'W': put(out, week_w, 2); break;
      case 'y': put(out, yy, 2); break;
      case 'Y': put(out, year, 1); break;
      case 'z': {
        const int64_t off = t.zone.empty() ? local_utc_offset(now_seconds()) : t.gmtoff;
        const int64_t a = off < 0 ? -off : off;
        out += off < 0 ? '-' : '+';
        put(out, a / 3600, 2);
        put(out, a % 3600 / 60, 2);
        break;
      }
      case 'Z':
        out += t.zone.empty() ? local_zone_name(local_utc_offset(now_seconds())) : t.zone;
        break;
      default: {
        // The directive is one character of the text: a whole UTF-8 sequence.
        size_t len = 1;
        const auto lead = static_cast<unsigned char>(d);
        if (lead >= 0xF0) len = 4;
        else if (lead >= 0xE0) len = 3;
        else if (lead >= 0xC0) len = 2;
        return vesk_pal::fail(PyErr{
            vesk_pal::cat("Invalid format string（%", format.substr(i, len), "）"), "ValueError"});
      }
    }
  }
  return out;
}

StructTime dt_timetuple(const Dt& dt) {
  StructTime t;
  const int64_t y = dt.kind == DtKind::Time ? 1900 : dt.f.y;
  const int64_t mo = dt.f.m, d = dt.f.d;
  t.f = {y, mo, d, dt.f.h, dt.f.mi, dt.f.s, weekday_of(days_from_civil(y, mo, d)),
         day_of_year(y, mo, d), -1};
  return t;
}

VmResult<std::string> dt_strftime(const Dt& dt, std::string_view format) {
  std::string pre;
  pre.reserve(format.size() + 8);
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      pre += c;
      continue;
    }
    const char d = format[i + 1];
    if (d == 'f') {
      put(pre, dt.f.us, 6);
      ++i;
    } else if (d == 'z') {
      if (dt.tz) pre += utc_offset_text(dt.tz->off, false);
      ++i;
    } else if (d == ':') {
      if (i + 2 < format.size() && format[i + 2] == 'z') {
        if (dt.tz) pre += utc_offset_text(dt.tz->off, true);
        i += 2;
      } else {
        pre += "%:";
        ++i;
      }
    } else if (d == 'Z') {
      if (dt.tz)
        for (char z : tz_name(*dt.tz)) {
          pre += z;
          if (z == '%') pre += '%';
        }
      ++i;
    } else {
      pre += '%';
      pre += d;
      ++i;
    }
  }
  return strftime_format(pre, dt_timetuple(dt));
}

std::string asctime_text(const StructTime& t) {
  std::string out;
  out += kDays[day_index(t.f[6])].substr(0, 3);
  out += ' ';
  out += kMonths[month_index(t.f[1])].substr(0, 3);
  out += ' ';
  if (t.f[2] >= 0 && t.f[2] < 10) out += ' ';
  put(out, t.f[2], 1);
  out += ' ';
  put(out, t.f[3], 2), out += ':', put(out, t.f[4], 2), out += ':', put(out, t.f[5], 2);
  out += ' ';
  put(out, t.f[0], 1);
  return out;
}

}  // namespace vorara_max
