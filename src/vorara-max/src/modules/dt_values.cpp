// The datetime value classes: calendar arithmetic, construction of heap objects, the field
// checks, text forms, attributes and dict keys of Dt, Delta and the zone object.
#include "modules/dt_values.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "vesk-pal/text.h"
#include "vorara-max/machine.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

// --- calendar ------------------------------------------------------------------------------

i128 floor_div(i128 a, i128 b) {
  // Integer division in C++ truncates toward zero, so an inexact quotient with operands of
  // opposite sign is one too high and steps down. For a = -1 and b = 86400000000, q starts at 0
  // with remainder -1 and becomes -1. The remainder a - q * b is then never negative for a
  // positive b, and the day splits below rely on that. b must not be zero.
  i128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

namespace {
// The same floor rule in 64 bits, used by the calendar and by the common path of
// delta_from_micros, where 128-bit division isn't needed.
int64_t fdiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
}  // namespace

bool is_leap_year(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// The month must be at least 1. The modulo brings 13 back to January, but a month of 0 would index
// before the table, so check_date_fields tests the month before it calls this.
int64_t days_in_month(int64_t y, int64_t m) {
  static constexpr int8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && is_leap_year(y)) return 29;
  return kDays[(m - 1) % 12];
}

// Counts in years that begin in March, so the leap day falls at the very end of a year and no
// month start depends on it. The day is simply added, without a range check.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  const int64_t y = month <= 2 ? year - 1 : year;
  // Gregorian leap years repeat every 400 years, which is 146097 days. Flooring keeps yoe in
  // 0..399 even for a negative y.
  const int64_t era = fdiv(y, 400);
  const int64_t yoe = y - era * 400;
  // (153 * k + 2) / 5 gives the days before month k, with March as 0: April gives 155 / 5 = 31,
  // May 308 / 5 = 61, January (k = 10) 1532 / 5 = 306.
  const int64_t doy = (153 * (month <= 2 ? month + 9 : month - 3) + 2) / 5 + day - 1;
  // The 305 makes 0001-01-01 day 1: January belongs to March-based year 0, so era and yoe are 0,
  // doy is 306, and 306 - 305 = 1.
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 305;
}

// Inverse of days_from_civil. z counts days from March 1 of year 0, so ordinal 1 gives z = 306,
// then yoe 0, mp 10, d 1, m 1, and the year goes up by one because January belongs to the next
// calendar year.
CivilDate civil_from_days(int64_t ordinal) {
  const int64_t z = ordinal - 1 + 306;
  const int64_t era = fdiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // The terms take out the leap days before dividing by 365. The last one matters only on the
  // final day of an era: for doe = 146096 the sum is 146096 - 100 + 4 - 1 = 145999, which gives
  // year 399; without it the result would be 400, outside the era.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// Day 1 is a Monday: (1 + 6) % 7 = 0. The second + 7 and modulo keep the result in 0..6 for
// negative ordinals, where % alone gives a negative remainder.
int64_t weekday_of(int64_t ordinal) { return ((ordinal + 6) % 7 + 7) % 7; }

// Counts from 1, so January 1 gives 1 and December 31 gives 365 or 366.
int64_t day_of_year(int64_t y, int64_t m, int64_t d) {
  return days_from_civil(y, m, d) - days_from_civil(y, 1, 1) + 1;
}

// --- lookups -------------------------------------------------------------------------------

namespace {
// Two tests in a row: the value must refer to a native heap object, and that object must be of
// class T. Failing either gives null, so callers can probe a value of unknown type. The pointer is
// borrowed from the heap object and must not outlive it.
template <class T>
const T* as_native(const Heap& heap, Value v) {
  const NativeHeapObject* n = heap_get<NativeHeapObject>(heap, v);
  return n ? native_cast<T>(n->object.get()) : nullptr;
}
}  // namespace

const Dt* as_dt(const Heap& heap, Value v) { return as_native<Dt>(heap, v); }
const Delta* as_delta(const Heap& heap, Value v) { return as_native<Delta>(heap, v); }
const TzObject* as_tz(const Heap& heap, Value v) { return as_native<TzObject>(heap, v); }
const StructTime* as_struct_time(const Heap& heap, Value v) {
  return as_native<StructTime>(heap, v);
}

// --- objects -------------------------------------------------------------------------------

namespace {
// Freed blocks of one class, kept per thread up to a bound and reused before the allocator is
// asked. The pools are plain per-thread words (no guard on each use); the first block kept
// registers the thread's cleaner, which frees what is left at thread exit and closes the pools,
// so a block freed after that goes straight back to the allocator.
constexpr uint32_t kPoolLimit = 4096;
// A singly linked stack of freed blocks. The link to the next block is stored in the first word of
// the freed block itself, so the pool needs no memory of its own, and a block's contents are gone
// once it is given back.
struct BlockPool {
  void* head = nullptr;
  uint32_t count = 0;
  bool closed = false;
  bool registered = false;
};
thread_local BlockPool dt_pool;
thread_local BlockPool delta_pool;

// Marks the pool closed before freeing, so that a block given back later is not put on a list that
// nobody will empty again.
void drain(BlockPool& pool) {
  pool.closed = true;
  while (pool.head) {
    // The link lives inside the block, so it has to be read before the block is freed.
    void* next = *static_cast<void**>(pool.head);
    ::operator delete(pool.head);
    pool.head = next;
  }
  pool.count = 0;
}
// One cleaner serves both pools, which is why pool_give sets both registered flags whichever pool
// came first.
struct PoolCleaner {
  ~PoolCleaner() {
    drain(dt_pool);
    drain(delta_pool);
  }
};

// The size is ignored when a pooled block is reused. This holds because each pool serves a single
// final class, so all its blocks have the same size; sharing a pool between classes would break
// it. A drained pool has a null head and falls through to the allocator.
void* pool_take(BlockPool& pool, size_t size) {
  if (void* p = pool.head) {
    pool.head = *static_cast<void**>(p);
    --pool.count;
    return p;
  }
  return ::operator new(size);
}
void pool_give(BlockPool& pool, void* p) {
  if (pool.closed || pool.count >= kPoolLimit) {
    ::operator delete(p);
    return;
  }
  // The function-local thread_local object is constructed when control first reaches its
  // declaration, and its destructor then runs at thread exit. The flag spares later calls that
  // step.
  if (!pool.registered) {
    static thread_local PoolCleaner cleaner;
    (void)cleaner;
    dt_pool.registered = delta_pool.registered = true;
  }
  *static_cast<void**>(p) = pool.head;
  pool.head = p;
  ++pool.count;
}
}  // namespace

// These class-level operators are what std::make_unique picks up, so Dt and Delta objects on the
// heap go through the pools, while records on the stack, such as the one in dt_add_micros, don't
// touch them.
void* Dt::operator new(size_t size) { return pool_take(dt_pool, size); }
void Dt::operator delete(void* p, size_t) { pool_give(dt_pool, p); }
void* Delta::operator new(size_t size) { return pool_take(delta_pool, size); }
void Delta::operator delete(void* p, size_t) { pool_give(delta_pool, p); }

Value tz_new_object(Machine& m, Tz tz) {
  auto obj = std::make_unique<TzObject>();
  obj->tz = std::move(tz);
  return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
}

// Builds a fresh object from the fields of `dt`, which may be a temporary. A naive value leaves
// tz_obj at None.
Value dt_new_object(Machine& m, const Dt& dt) {
  auto obj = std::make_unique<Dt>();
  obj->kind = dt.kind;
  obj->f = dt.f;
  obj->tz = dt.tz;
  if (dt.tz) {
    if (dt.tz_obj.is_handle()) {
      // The new object holds a reference of its own, so the caller's zone handle may be merely
      // borrowed, as the one from tzinfo_arg is.
      incref(m.heap, dt.tz_obj);
      obj->tz_obj = dt.tz_obj;
    } else {
      obj->tz_obj = tz_new_object(m, *dt.tz);
    }
  }
  return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
}

Value struct_time_new_object(Machine& m, const StructTime& t) {
  auto obj = std::make_unique<StructTime>();
  obj->f = t.f;
  obj->zone = t.zone;
  obj->gmtoff = t.gmtoff;
  return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
}

// Brings a total into the one normal form: secs in 0..86399, us in 0..999999, and only days may be
// negative. A total of -1 becomes days -1, secs 86399, us 999999.
VmResult<Value> delta_from_micros(Machine& m, i128 total) {
  if (total > -(i128{1} << 62) && total < (i128{1} << 62)) {
    // The usual duration: within 2^62 microseconds (far inside the day limit) the parts are
    // found in 64 bits.
    const int64_t t = static_cast<int64_t>(total);
    const int64_t days = fdiv(t, kMicrosPerDay);
    // Because days is floored, rest lies in 0..kMicrosPerDay - 1, so plain / and % are enough for
    // the two parts below.
    const int64_t rest = t - days * kMicrosPerDay;
    auto obj = std::make_unique<Delta>();
    obj->days = days;
    obj->secs = rest / 1000000;
    obj->us = rest % 1000000;
    return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
  }
  const i128 days = floor_div(total, kMicrosPerDay);
  // The limit applies to the floored days alone, so at 999999999 days any time of day is still
  // accepted.
  if (days < -kMaxDeltaDays || days > kMaxDeltaDays) {
    // The floored days of a 128-bit total may exceed 64 bits: written out digit by digit.
    std::string digits;
    // The negation can't overflow, since days is already the quotient of a division by
    // kMicrosPerDay.
    i128 v = days < 0 ? -days : days;
    do {
      digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
      v /= 10;
    } while (v != 0);
    return vesk_pal::fail(PyErr{vesk_pal::cat("days=", days < 0 ? "-" : "", digits,
                                              "; must have magnitude <= 999999999"),
                                "OverflowError"});
  }
  const i128 rest = total - days * kMicrosPerDay;
  auto obj = std::make_unique<Delta>();
  obj->days = static_cast<int64_t>(days);
  obj->secs = static_cast<int64_t>(rest / 1000000);
  obj->us = static_cast<int64_t>(rest % 1000000);
  return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
}

// Ordinals start at 1, so one is taken off to make 0001-01-01 00:00 count as 0. For a time the
// date fields are ignored and the result stays below one day.
i128 dt_local_micros(const Dt& dt) {
  // The fields are in range, so the count stays below 2^59.
  const int64_t tod = (dt.f.h * 3600 + dt.f.mi * 60 + dt.f.s) * 1000000 + dt.f.us;
  if (dt.kind == DtKind::Time) return tod;
  return (days_from_civil(dt.f.y, dt.f.m, dt.f.d) - 1) * kMicrosPerDay + tod;
}

// An offset east of UTC is subtracted: 12:00 at +05:30 gives 06:30. A value without a zone counts
// as offset 0. For a time the result can be negative: 01:00 at +02:00 gives minus one hour.
i128 dt_utc_micros(const Dt& dt) { return dt_local_micros(dt) - (dt.tz ? dt.tz->off : 0); }

// Inverse of dt_local_micros for dates and datetimes. The range test comes before the narrowing
// cast, so the cast can't lose bits.
VmResult<DtFields> fields_from_micros(i128 x) {
  // Every valid instant lies in [0, 3652059 days): 64-bit arithmetic from here on.
  if (x < 0 || x >= i128{kMaxOrdinal} * kMicrosPerDay)
    return vesk_pal::fail(PyErr{"date value out of range", "OverflowError"});
  const int64_t micros = static_cast<int64_t>(x);
  const int64_t d = micros / kMicrosPerDay;
  // d counts from 0 while civil_from_days expects ordinals from 1.
  const CivilDate c = civil_from_days(d + 1);
  const int64_t r = micros - d * kMicrosPerDay;
  DtFields f;
  f.y = c.y;
  f.m = c.m;
  f.d = c.d;
  // r is less than one day, so the hour needs no modulo, while minutes and seconds do. For 47107
  // seconds into the day: 47107 / 3600 = 13, 785 % 60 = 5, 47107 % 60 = 7, thus 13:05:07.
  f.h = r / 3600000000;
  f.mi = r / 60000000 % 60;
  f.s = r / 1000000 % 60;
  f.us = r % 1000000;
  return f;
}

VmResult<Value> dt_add_micros(Machine& m, const Dt& dt, i128 delta) {
  // Flooring matches the days part of a normalized Delta: +36 hours moves a date by 1 day, -36
  // hours by -2 days.
  if (dt.kind == DtKind::Date) delta = floor_div(delta, kMicrosPerDay) * kMicrosPerDay;
  // A delta is at most ~2^66 microseconds, so the sum stays far inside 128 bits.
  DtFields f = VESK_TRY(fields_from_micros(dt_local_micros(dt) + delta));
  if (dt.kind == DtKind::Date) f.h = f.mi = f.s = f.us = 0;
  // The zone is carried over unchanged, since the offset is fixed and the sum is made on the local
  // clock. Copying tz_obj here takes no reference; dt_new_object does that for the object it
  // creates.
  Dt out;
  out.kind = dt.kind;
  out.f = f;
  out.tz = dt.tz;
  out.tz_obj = dt.tz_obj;
  return dt_new_object(m, out);
}

// Tests year, month and day in that order, so the first bad field is the one reported.
VmResult<void> check_date_fields(int64_t y, int64_t m, int64_t d) {
  if (y < 1 || y > 9999)
    return vesk_pal::fail(PyErr{vesk_pal::cat("year must be in 1..9999, not ", y), "ValueError"});
  if (m < 1 || m > 12)
    return vesk_pal::fail(PyErr{vesk_pal::cat("month must be in 1..12, not ", m), "ValueError"});
  // Looked up only after the month is known to be in 1..12, as days_in_month requires. For
  // 2023-02-29 this is 28 and the day is refused.
  const int64_t last = days_in_month(y, m);
  if (d < 1 || d > last)
    return vesk_pal::fail(PyErr{vesk_pal::cat("day ", d, " must be in range 1..", last,
                                              " for month ", m, " in year ", y),
                                "ValueError"});
  return {};
}

// Fields are tested from the largest to the smallest and the first bad one is reported. A second
// of 60 is refused, so leap seconds can't be represented.
VmResult<void> check_time_fields(int64_t h, int64_t mi, int64_t s, int64_t us) {
  if (h < 0 || h > 23)
    return vesk_pal::fail(PyErr{vesk_pal::cat("hour must be in 0..23, not ", h), "ValueError"});
  if (mi < 0 || mi > 59)
    return vesk_pal::fail(
        PyErr{vesk_pal::cat("minute must be in 0..59, not ", mi), "ValueError"});
  if (s < 0 || s > 59)
    return vesk_pal::fail(PyErr{vesk_pal::cat("second must be in 0..59, not ", s), "ValueError"});
  if (us < 0 || us > 999999)
    return vesk_pal::fail(
        PyErr{vesk_pal::cat("microsecond must be in 0..999999, not ", us), "ValueError"});
  return {};
}

// Returns the zone value along with a copy of its record, so that dt_new_object can share that
// object instead of making another. No reference is taken here.
VmResult<TzArg> tzinfo_arg(const Heap& heap, std::optional<Value> value) {
  if (!value || value->is_none()) return TzArg{};
  if (const TzObject* z = as_tz(heap, *value)) return TzArg{z->tz, *value};
  return vesk_pal::fail(
      PyErr{vesk_pal::cat("tzinfo argument must be None or of a tzinfo subclass, not type '",
                          type_name(heap, *value), "'"),
            "TypeError"});
}

namespace {
// Arithmetic errors put "datetime." before the names of Dt, Delta and zone values, for example
// 'datetime.date' and 'int'. compare_type_error uses the bare type names.
std::string operand_name(const Heap& heap, Value v) {
  const std::string_view name = type_name(heap, v);
  if (as_dt(heap, v) || as_delta(heap, v) || as_tz(heap, v))
    return vesk_pal::cat("datetime.", name);
  return std::string(name);
}
}  // namespace

PyErr binop_type_error(const Heap& heap, std::string_view op, Value left, Value right) {
  return PyErr{vesk_pal::cat("unsupported operand type(s) for ", op, ": '",
                             operand_name(heap, left), "' and '", operand_name(heap, right), "'"),
               "TypeError"};
}

PyErr compare_type_error(const Heap& heap, std::string_view op, Value left, Value right) {
  return PyErr{vesk_pal::cat("'", op, "' not supported between instances of '",
                             type_name(heap, left), "' and '", type_name(heap, right), "'"),
               "TypeError"};
}

// --- text forms ----------------------------------------------------------------------------

namespace {
// `v` in decimal, zero-filled to `width` (at most 7) characters counting a leading "-",
// written at `p`, which has room for 28 characters; the end of what was written.
char* put_padded(char* p, int64_t v, int width) {
  // The usual field, a value of exactly `width` digits with its leading zeros, is written
  // digit by digit.
  static constexpr int64_t kLimit[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  // The width test also keeps the table index in bounds. A value of 7 with width 2 is below 100
  // and is written from the right as "07"; negative or wider values take the general path.
  if (v >= 0 && width > 0 && width < 8 && v < kLimit[width]) {
    uint64_t a = static_cast<uint64_t>(v);
    for (int i = width - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + a % 10);
      a /= 10;
    }
    return p + width;
  }
  char digits[24];
  // Negating in unsigned arithmetic gives the right magnitude even for the smallest int64_t, whose
  // signed negation would overflow.
  const uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char* const end = std::to_chars(digits, digits + sizeof digits, a).ptr;
  // The sign counts toward the width: -5 at width 4 has len 2, so two zeros follow the "-" and the
  // text is "-005".
  const int len = static_cast<int>(end - digits) + (v < 0 ? 1 : 0);
  if (v < 0) *p++ = '-';
  for (int i = len; i < width; ++i) *p++ = '0';
  std::memcpy(p, digits, static_cast<size_t>(end - digits));
  return p + (end - digits);
}

void append_padded(std::string& out, int64_t v, int width) {
  char field[32];
  out.append(field, static_cast<size_t>(put_padded(field, v, width) - field));
}

std::string pad(int64_t v, int width) {
  std::string out;
  append_padded(out, v, width);
  return out;
}
}  // namespace

// Splits the magnitude and writes the sign separately, since flooring a negative offset would
// shift the hour. For -19800000000 the magnitude gives 5 hours and 19800 % 3600 / 60 = 30 minutes,
// thus "-05:30".
std::string utc_offset_text(int64_t micros, bool colon) {
  std::string out = micros < 0 ? "-" : "+";
  const uint64_t a = micros < 0 ? 0 - static_cast<uint64_t>(micros) : static_cast<uint64_t>(micros);
  const char* sep = colon ? ":" : "";
  const uint64_t secs = a / 1000000;
  out += pad(static_cast<int64_t>(a / 3600000000), 2);
  out += sep;
  out += pad(static_cast<int64_t>(secs % 3600 / 60), 2);
  // A fraction forces the seconds out even when they are zero: an offset of 500000 gives
  // "+00:00:00.500000".
  if (secs % 60 != 0 || a % 1000000 != 0) {
    out += sep;
    out += pad(static_cast<int64_t>(secs % 60), 2);
  }
  if (a % 1000000 != 0) out += vesk_pal::cat(".", pad(static_cast<int64_t>(a % 1000000), 6));
  return out;
}

std::string tz_name(const Tz& tz) {
  if (tz.name) return *tz.name;
  if (tz.off == 0) return "UTC";
  return "UTC" + utc_offset_text(tz.off, true);
}

// Turns timespec into the number of time fields and fraction digits first, then writes the parts
// that the kind has. The offset is added whatever the timespec is.
VmResult<std::string> dt_isoformat(const Dt& dt, std::string_view sep,
                                   std::string_view timespec) {
  std::string_view spec = timespec;
  if (spec == "auto") spec = dt.f.us == 0 ? "seconds" : "microseconds";
  // The time fields written: hours, minutes, seconds, then the fraction's digits.
  int fields = 0, fraction = 0;
  if (spec == "hours") {
    fields = 1;
  } else if (spec == "minutes") {
    fields = 2;
  } else if (spec == "seconds") {
    fields = 3;
  } else if (spec == "milliseconds") {
    fields = 3;
    fraction = 3;
  } else if (spec == "microseconds") {
    fields = 3;
    fraction = 6;
  } else if (dt.kind != DtKind::Date) {
    // A date writes no time fields, so an unknown timespec is an error only for a time or a
    // datetime.
    return vesk_pal::fail(PyErr{"Unknown timespec value", "ValueError"});
  }
  std::string out;
  out.reserve(32 + sep.size());
  // The date's and the time's fields are written into a buffer each (every field with its
  // separator takes at most 29 characters) and appended at once.
  char buf[128];
  char* p = buf;
  if (dt.kind != DtKind::Time) {
    p = put_padded(p, dt.f.y, 4);
    *p++ = '-';
    p = put_padded(p, dt.f.m, 2);
    *p++ = '-';
    p = put_padded(p, dt.f.d, 2);
    out.append(buf, static_cast<size_t>(p - buf));
  }
  if (dt.kind == DtKind::Date) return out;
  if (dt.kind == DtKind::DateTime) out += sep;
  // Writing starts again at the front of the buffer; the date part has already been appended to
  // out.
  p = put_padded(buf, dt.f.h, 2);
  if (fields >= 2) {
    *p++ = ':';
    p = put_padded(p, dt.f.mi, 2);
  }
  if (fields >= 3) {
    *p++ = ':';
    p = put_padded(p, dt.f.s, 2);
  }
  if (fraction) {
    *p++ = '.';
    // Milliseconds are cut off, not rounded, so 999999 gives "999" and never carries into the
    // seconds.
    p = put_padded(p, fraction == 3 ? dt.f.us / 1000 : dt.f.us, fraction);
  }
  out.append(buf, static_cast<size_t>(p - buf));
  if (dt.tz) out += utc_offset_text(dt.tz->off, true);
  return out;
}

// --- Dt ------------------------------------------------------------------------------------

std::string_view Dt::type_name() const {
  switch (kind) {
    case DtKind::Date: return "date";
    case DtKind::DateTime: return "datetime";
    case DtKind::Time: break;
  }
  return "time";
}

std::string Dt::repr() const {
  std::string out = vesk_pal::cat("datetime.", type_name(), "(");
  if (kind == DtKind::Date) return vesk_pal::cat(out, f.y, ", ", f.m, ", ", f.d, ")");
  if (kind == DtKind::DateTime) out += vesk_pal::cat(f.y, ", ", f.m, ", ", f.d, ", ");
  out += vesk_pal::cat(f.h, ", ", f.mi);
  // The arguments are positional, so a nonzero microsecond needs the second before it, even a zero
  // one: "datetime.time(1, 2, 0, 5)".
  if (f.us != 0)
    out += vesk_pal::cat(", ", f.s, ", ", f.us);
  else if (f.s != 0)
    out += vesk_pal::cat(", ", f.s);
  if (tz) {
    // A temporary zone object on the stack, made only to reuse its repr; it needs neither a heap
    // nor tz_obj.
    TzObject z;
    z.tz = *tz;
    out += ", tzinfo=" + z.repr();
  }
  return out + ")";
}

// Reports the one heap value that a Dt holds, the same handle that dt_new_object took a reference
// for or created.
void Dt::references(std::vector<Value>& out) const {
  if (tz_obj.is_handle()) out.push_back(tz_obj);
}

// An empty result means that this kind has no such attribute, for example "hour" on a date. It
// differs from the None value that "tzinfo" gives for a naive time or datetime.
std::optional<NativeAttrValue> Dt::get_attr(std::string_view name) const {
  if (kind != DtKind::Time) {
    if (name == "year") return NativeAttrValue{f.y};
    if (name == "month") return NativeAttrValue{f.m};
    if (name == "day") return NativeAttrValue{f.d};
  }
  if (kind != DtKind::Date) {
    if (name == "hour") return NativeAttrValue{f.h};
    if (name == "minute") return NativeAttrValue{f.mi};
    if (name == "second") return NativeAttrValue{f.s};
    if (name == "microsecond") return NativeAttrValue{f.us};
    if (name == "fold") return NativeAttrValue{int64_t{0}};
    if (name == "tzinfo") {
      if (tz && tz_obj.is_handle()) return NativeAttrValue{tz_obj};
      return NativeAttrValue{NativeAttrValue::None{}};
    }
  }
  return std::nullopt;
}

std::optional<VmResult<std::string>> Dt::format(std::string_view spec) const {
  if (spec.empty()) return dt_isoformat(*this, " ", "auto");
  return dt_strftime(*this, spec);
}

namespace {
// Builds a key as a tuple of class name and number, so that a date and a timedelta with equal
// numbers stay apart.
DictKey pair_key(std::string_view name, i128 v) {
  DictKey num;
  // A number that fits in 64 bits always takes the KeyInt form and only larger ones the big form,
  // so equal numbers never end up in two different forms.
  if (v >= INT64_MIN && v <= INT64_MAX) {
    num.v = KeyInt{static_cast<int64_t>(v)};
  } else {
    const bool neg = v < 0;
    const unsigned __int128 mag = neg ? -static_cast<unsigned __int128>(v)
                                      : static_cast<unsigned __int128>(v);
    // Lowest 64 bits first. The upper word is passed on below only when it is nonzero.
    const uint64_t digits[2] = {static_cast<uint64_t>(mag), static_cast<uint64_t>(mag >> 64)};
    num.v = KeyBigInt{BigInt(neg ? BigIntSign::Minus : BigIntSign::Plus,
                             std::span<const uint64_t>(digits, digits[1] ? 2 : 1))};
  }
  DictKey text;
  text.v = KeyStr{std::string(name)};
  DictKey out;
  out.v = KeyTuple{{std::move(text), std::move(num)}};
  return out;
}
}  // namespace

// Uses the UTC instant, so 12:00 at +02:00 and 10:00 at UTC on the same day share a key. The
// kind's name keeps a date apart from the datetime at its midnight.
std::optional<DictKey> Dt::dict_key() const { return pair_key(type_name(), dt_utc_micros(*this)); }

std::vector<std::string_view> Dt::extra_class_names() const {
  if (kind == DtKind::DateTime) return {"date"};
  return {};
}

// --- Delta ---------------------------------------------------------------------------------

std::string Delta::repr() const {
  std::string parts;
  // Zero parts are left out, and the parts are shown as normalized: minus one microsecond reads
  // "days=-1, seconds=86399, microseconds=999999".
  auto add = [&](std::string_view name, int64_t v) {
    if (v == 0) return;
    if (!parts.empty()) parts += ", ";
    parts += vesk_pal::cat(name, "=", v);
  };
  add("days", days);
  add("seconds", secs);
  add("microseconds", us);
  if (parts.empty()) return "datetime.timedelta(0)";
  return "datetime.timedelta(" + parts + ")";
}

// Only the days carry a sign: minus one microsecond reads "-1 day, 23:59:59.999999". The hour is
// not padded, and it stays below 24 for a normalized value.
std::string Delta::str() const {
  std::string out;
  if (days != 0)
    out = vesk_pal::cat(days, " day", (days == 1 || days == -1) ? "" : "s", ", ");
  out += vesk_pal::cat(secs / 3600, ":", pad(secs % 3600 / 60, 2), ":", pad(secs % 60, 2));
  if (us != 0) out += vesk_pal::cat(".", pad(us, 6));
  return out;
}

std::optional<NativeAttrValue> Delta::get_attr(std::string_view name) const {
  if (name == "days") return NativeAttrValue{days};
  if (name == "seconds") return NativeAttrValue{secs};
  if (name == "microseconds") return NativeAttrValue{us};
  return std::nullopt;
}

std::optional<VmResult<std::string>> Delta::format(std::string_view spec) const {
  if (spec.empty()) return VmResult<std::string>(str());
  return VmResult<std::string>(vesk_pal::fail(
      PyErr{"unsupported format string passed to datetime.timedelta.__format__", "TypeError"}));
}

// At the day limit the total is about 8.6e19 microseconds, beyond 64 bits, which is why pair_key
// has a big integer branch.
std::optional<DictKey> Delta::dict_key() const { return pair_key("timedelta", total()); }

// --- the zone object -----------------------------------------------------------------------

std::string TzObject::debug_text() const {
  return vesk_pal::cat("timezone(off=", tz.off, ", name=", tz.name ? *tz.name : "None", ")");
}

std::string TzObject::repr() const {
  // The short form is only for an unnamed zone; a named zone at offset 0 is written in full with
  // its name.
  if (!tz.name && tz.off == 0) return "datetime.timezone.utc";
  const i128 total = tz.off;
  // A stack Delta, split with the same floor rule as delta_from_micros, lends its repr. An offset
  // of -5 hours shows as days=-1, seconds=68400.
  Delta d;
  const i128 days = floor_div(total, kMicrosPerDay);
  const i128 rest = total - days * kMicrosPerDay;
  d.days = static_cast<int64_t>(days);
  d.secs = static_cast<int64_t>(rest / 1000000);
  d.us = static_cast<int64_t>(rest % 1000000);
  std::string out = "datetime.timezone(" + d.repr();
  if (tz.name) out += ", " + str_repr(*tz.name);
  return out + ")";
}

std::optional<VmResult<std::string>> TzObject::format(std::string_view spec) const {
  if (spec.empty()) return VmResult<std::string>(tz_name(tz));
  return VmResult<std::string>(vesk_pal::fail(
      PyErr{"unsupported format string passed to datetime.timezone.__format__", "TypeError"}));
}

// Only the offset enters the key, so zones with equal offsets and different names share it.
std::optional<DictKey> TzObject::dict_key() const { return pair_key("timezone", tz.off); }

}  // namespace vorara_max

namespace vorara_max {

std::optional<i128> value_to_i128(const Heap& heap, Value v) {
  if (v.is_small_int()) return i128{v.as_small_int()};
  if (v.is_bool()) return i128{v.as_bool()};
  const BigIntObject* b = heap_get<BigIntObject>(heap, v);
  if (!b) return std::nullopt;
  // Limits the magnitude to 127 bits, so neither the cast to i128 nor the negation below can
  // overflow. -2^127 has a 128-bit magnitude and is therefore refused too.
  if (mpz_sizeinbase(b->value.raw(), 2) > 127) return std::nullopt;
  const auto digits = b->value.digits();
  unsigned __int128 mag = 0;
  // The digits are 64-bit words, lowest first. A value without any leaves the magnitude at 0.
  if (digits.size() > 0) mag = digits[0];
  if (digits.size() > 1) mag |= static_cast<unsigned __int128>(digits[1]) << 64;
  const i128 s = static_cast<i128>(mag);
  return b->value.sign() == BigIntSign::Minus ? -s : s;
}

BigInt i128_to_bigint(i128 v) {
  const bool neg = v < 0;
  const unsigned __int128 mag =
      neg ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  // With zero handled here, at least one of the two words below is nonzero.
  if (mag == 0) return BigInt();
  const uint64_t digits[2] = {static_cast<uint64_t>(mag), static_cast<uint64_t>(mag >> 64)};
  return BigInt(neg ? BigIntSign::Minus : BigIntSign::Plus,
                std::span<const uint64_t>(digits, digits[1] ? 2 : 1));
}

// Uses the small form whenever the number fits and turns to a big integer only outside that range.
Value i128_to_value(Heap& heap, i128 v) {
  if (v >= Value::kSmallIntMin && v <= Value::kSmallIntMax)
    return Value::small_int(static_cast<int64_t>(v));
  return bigint_to_value(heap, i128_to_bigint(v));
}

// The 64-bit counterpart of i128_to_value, without the detour through 128 bits.
Value int_value(Heap& heap, int64_t v) {
  if (Value::fits_small_int(v)) return Value::small_int(v);
  return bigint_to_value(heap, BigInt(v));
}

i128 round_to_i128(double d) {
  // NaN is caught first because it fails both limit comparisons below and would reach the cast,
  // which is undefined for it.
  if (std::isnan(d)) return 0;
  const double r = std::nearbyint(d);  // the default rounding mode: halves to even
  constexpr double kLimit = 170141183460469231731687303715884105728.0;  // 2^127
  // Casting a double outside the i128 range is undefined, so such values, infinities included, are
  // clamped. The test is >= because 2^127 itself is already one above the largest i128.
  if (r >= kLimit) return static_cast<i128>((~static_cast<unsigned __int128>(0)) >> 1);
  // The smallest i128 is reached as minus the largest, minus one, since 2^127 can't be written as
  // a positive i128 and negated.
  if (r <= -kLimit) return -static_cast<i128>((~static_cast<unsigned __int128>(0)) >> 1) - 1;
  return static_cast<i128>(r);
}

}  // namespace vorara_max
