// The value classes of the datetime and time modules: Dt (date, datetime, time), Delta, the
// fixed-offset zone object, StructTime, and the calendar arithmetic they share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/native.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Heap;
struct Machine;
struct BoundArgs;

using i128 = __int128;

inline constexpr int64_t kMicrosPerDay = 86400000000;
inline constexpr int64_t kMaxDeltaDays = 999999999;
inline constexpr int64_t kMaxOrdinal = 3652059;  // 9999-12-31
// Microseconds from 0001-01-01 to 1970-01-01.
inline constexpr int64_t kEpochMicros = 62135596800000000;

// --- calendar ------------------------------------------------------------------------------

bool is_leap_year(int64_t y);
int64_t days_in_month(int64_t y, int64_t m);
// Day 1 is 0001-01-01 of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d);
struct CivilDate {
  int64_t y, m, d;
};
CivilDate civil_from_days(int64_t ordinal);
int64_t weekday_of(int64_t ordinal);  // Monday 0
int64_t day_of_year(int64_t y, int64_t m, int64_t d);

i128 floor_div(i128 a, i128 b);

// --- records -------------------------------------------------------------------------------

enum class DtKind : uint8_t { Date = 0, DateTime = 1, Time = 2 };

struct DtFields {
  int64_t y = 1, m = 1, d = 1, h = 0, mi = 0, s = 0, us = 0;
};

struct Tz {
  int64_t off = 0;  // microseconds east of UTC
  std::optional<std::string> name;
};

class Dt final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7a61d4e1c3b2a091ull, 0x44415445'54494d45ull};
  DtKind kind = DtKind::Date;
  DtFields f;
  std::optional<Tz> tz;
  Value tz_obj = Value::none();  // the zone object (one reference held), None while there is none

  // Kept for reuse per thread: date arithmetic makes and drops one per operation.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override;
  std::string repr() const override;
  void references(std::vector<Value>& out) const override;
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
  std::optional<VmResult<std::string>> format(std::string_view spec) const override;
  std::optional<DictKey> dict_key() const override;
  std::span<const NativeMethod> methods() const override;
  std::vector<std::string_view> extra_class_names() const override;
};

class Delta final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7a61d4e1c3b2a092ull, 0x44454c5441000000ull};
  int64_t days = 0, secs = 0, us = 0;

  i128 total() const { return i128{days} * kMicrosPerDay + i128{secs} * 1000000 + us; }
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "timedelta"; }
  std::string repr() const override;
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
  std::optional<VmResult<std::string>> format(std::string_view spec) const override;
  std::optional<DictKey> dict_key() const override;
  std::span<const NativeMethod> methods() const override;
  std::string str() const;
};

class TzObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7a61d4e1c3b2a093ull, 0x545a000000000000ull};
  Tz tz;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "timezone"; }
  std::string repr() const override;
  std::optional<VmResult<std::string>> format(std::string_view spec) const override;
  std::optional<DictKey> dict_key() const override;
  std::span<const NativeMethod> methods() const override;
};

class StructTime final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7a61d4e1c3b2a094ull, 0x5354525543540000ull};
  // tm_year, tm_mon, tm_mday, tm_hour, tm_min, tm_sec, tm_wday, tm_yday, tm_isdst
  std::array<int64_t, 9> f{};
  std::string zone;
  int64_t gmtoff = 0;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "struct_time"; }
  std::string repr() const override;
  std::optional<uint64_t> length() const override { return 9; }
  NativeIterStep iterate(uint64_t position) const override;
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
  std::span<const NativeMethod> methods() const override;
};

// The record behind a value of that class, or null.
const Dt* as_dt(const Heap& heap, Value v);
const Delta* as_delta(const Heap& heap, Value v);
const TzObject* as_tz(const Heap& heap, Value v);
const StructTime* as_struct_time(const Heap& heap, Value v);

// --- shared operations ---------------------------------------------------------------------

// A new heap object for `dt`: a zone record without an object gets a new zone object; a zone
// object gets one more reference.
Value dt_new_object(Machine& m, const Dt& dt);
Value tz_new_object(Machine& m, Tz tz);
Value struct_time_new_object(Machine& m, const StructTime& t);
VmResult<Value> delta_from_micros(Machine& m, i128 total);
// Adds microseconds on the value's own wall clock; a date moves by whole days.
VmResult<Value> dt_add_micros(Machine& m, const Dt& dt, i128 delta);
// The civil date and time of microseconds since 0001-01-01 00:00, or "date value out of range".
VmResult<DtFields> fields_from_micros(i128 micros);
// Microseconds since 0001-01-01 00:00 on the value's own clock (the time of day for a time).
i128 dt_local_micros(const Dt& dt);
// The instant that comparisons and subtraction use: the local micros minus the offset.
i128 dt_utc_micros(const Dt& dt);

VmResult<void> check_date_fields(int64_t y, int64_t m, int64_t d);
VmResult<void> check_time_fields(int64_t h, int64_t mi, int64_t s, int64_t us);

struct TzArg {
  std::optional<Tz> tz;
  Value obj = Value::none();  // borrowed
};
// None or absent: naive; a zone object: its record; anything else the TypeError.
VmResult<TzArg> tzinfo_arg(const Heap& heap, std::optional<Value> value);

PyErr binop_type_error(const Heap& heap, std::string_view op, Value left, Value right);
PyErr compare_type_error(const Heap& heap, std::string_view op, Value left, Value right);

// "+05:30" / "+0530", with seconds and microseconds when the offset has them.
std::string utc_offset_text(int64_t micros, bool colon);
// The zone's name: its own, "UTC" for offset 0, else "UTC" and the offset with colons.
std::string tz_name(const Tz& tz);
// The isoformat of a value; ValueError "Unknown timespec value".
VmResult<std::string> dt_isoformat(const Dt& dt, std::string_view sep, std::string_view timespec);

// --- formatting (struct_time) ----------------------------------------------------------------

VmResult<std::string> strftime_format(std::string_view format, const StructTime& t);
VmResult<std::string> dt_strftime(const Dt& dt, std::string_view format);
StructTime dt_timetuple(const Dt& dt);
// "Wed Jun  5 13:00:07 2024" of a record, with the weekday and month read leniently.
std::string asctime_text(const StructTime& t);

// --- local time ------------------------------------------------------------------------------

// Seconds east of UTC of the local zone at `seconds` (0 when the runtime refuses it).
int64_t local_utc_offset(int64_t seconds);
// "UTC", "UTC+08", "UTC+05:30" for an offset in seconds.
std::string local_zone_name(int64_t offset_seconds);
// The current time in whole seconds since 1970 (0 before 1970) and its microseconds.
int64_t now_seconds();
// A struct_time of local time (or UTC), or OSError "[Errno 22] Invalid argument".
VmResult<StructTime> local_struct_time(int64_t seconds, bool utc);

}  // namespace vorara_max

namespace vorara_max {

// An int, bool or big int that fits in 128 bits; absent otherwise (floats included).
std::optional<i128> value_to_i128(const Heap& heap, Value v);
BigInt i128_to_bigint(i128 v);
Value i128_to_value(Heap& heap, i128 v);
Value int_value(Heap& heap, int64_t v);
// A double rounded half to even and saturated to 128 bits; NaN gives 0.
i128 round_to_i128(double d);

}  // namespace vorara_max
