// Numbers between JSON values and device bytes for the S7, FINS and MC drivers.
#include "codec.h"

#include <bit>
#include <cmath>
#include <limits>

#include "../numbers.h"
#include "vesk-pal/text.h"

namespace vesk_comm {
namespace {

using vesk_pal::cat;

std::string_view type_label(BusType t) {
  switch (t) {
    case BusType::I16: return "I16";
    case BusType::U16: return "U16";
    case BusType::I32: return "I32";
    case BusType::U32: return "U32";
    case BusType::I64: return "I64";
    case BusType::U64: return "U64";
    case BusType::F64: return "F64";
    default: return "FLOAT32";
  }
}

size_t type_bytes(BusType t) {
  switch (t) {
    case BusType::I16:
    case BusType::U16: return 2;
    case BusType::I32:
    case BusType::U32: return 4;
    default: return 8;
  }
}

uint64_t load(std::span<const uint8_t> data, size_t n, bool big_endian) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = big_endian ? data[i] : data[n - 1 - i];
    v = (v << 8) | b;
  }
  return v;
}

Bytes store(uint64_t v, size_t n, bool big_endian) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[big_endian ? n - 1 - i : i] = static_cast<uint8_t>(v >> (8 * i));
  return out;
}

Json float_json(double v) {
  return std::isfinite(v) ? Json(v) : Json();
}

}  // namespace

BusType bus_type_of(std::string_view data_type) {
  const std::string t = vesk_pal::ascii_lower(data_type);
  if (t == "bool") return BusType::Bool;
  if (t == "i16" || t == "int16") return BusType::I16;
  if (t == "u16" || t == "uint16" || t == "word") return BusType::U16;
  if (t == "i32" || t == "int32" || t == "int") return BusType::I32;
  if (t == "u32" || t == "uint32" || t == "dword") return BusType::U32;
  if (t == "i64" || t == "int64") return BusType::I64;
  if (t == "u64" || t == "uint64") return BusType::U64;
  if (t == "f64" || t == "float64" || t == "double") return BusType::F64;
  if (t == "string" || t == "str" || t == "text") return BusType::Str;
  if (t == "f32" || t == "float32" || t == "float" || t == "real") return BusType::Single;
  return BusType::Other;
}

uint16_t bus_type_words(BusType type) {
  switch (type) {
    case BusType::I32:
    case BusType::U32:
    case BusType::Single: return 2;
    case BusType::I64:
    case BusType::U64:
    case BusType::F64: return 4;
    default: return 1;
  }
}

BusResult<Json> decode_bus_number(const BusCodec& codec, BusType type,
                                  std::span<const uint8_t> data) {
  const bool be = codec.big_endian;
  if (type == BusType::Single || type == BusType::Other || type == BusType::Bool ||
      type == BusType::Str) {
    if (data.size() >= 4)
      return float_json(widen_single(std::bit_cast<float>(static_cast<uint32_t>(load(data, 4, be)))));
    if (data.size() >= 2) return Json(load(data, 2, be));
    if (codec.other_reads_byte && data.size() == 1) return Json(data[0]);
    return bus_fail(BusErrorKind::Protocol, std::string(codec.other_short));
  }
  const size_t n = type_bytes(type);
  if (data.size() < n)
    return bus_fail(BusErrorKind::Protocol,
                    cat(codec.short_prefix, type_label(type), codec.short_suffix));
  const uint64_t raw = load(data, n, be);
  switch (type) {
    case BusType::I16: return Json(static_cast<int16_t>(raw));
    case BusType::U16: return Json(static_cast<uint16_t>(raw));
    case BusType::I32: return Json(static_cast<int32_t>(raw));
    case BusType::U32: return Json(static_cast<uint32_t>(raw));
    case BusType::I64: return Json(static_cast<int64_t>(raw));
    case BusType::U64: return Json(raw);
    default: return float_json(std::bit_cast<double>(raw));
  }
}

BusResult<Bytes> encode_bus_number(const BusCodec& codec, BusType type, const Json& v) {
  const std::string wrong = cat("期望 ", type_label(type));
  if (type == BusType::F64) {
    if (!v.is_number()) return bus_fail(BusErrorKind::Config, wrong);
    return store(std::bit_cast<uint64_t>(v.get<double>()), 8, codec.big_endian);
  }
  if (type != BusType::I16 && type != BusType::U16 && type != BusType::I32 &&
      type != BusType::U32 && type != BusType::I64 && type != BusType::U64) {
    if (!v.is_number()) return bus_fail(BusErrorKind::Config, "期望 FLOAT32");
    return store(std::bit_cast<uint32_t>(nearest_single(v.get<double>())), 4, codec.big_endian);
  }
  if (!v.is_number_integer()) return bus_fail(BusErrorKind::Config, wrong);
  const bool is_unsigned_type =
      type == BusType::U16 || type == BusType::U32 || type == BusType::U64;
  const bool negative = !v.is_number_unsigned() && v.get<int64_t>() < 0;
  const std::string range = cat(type_label(type), " 越界");
  if (is_unsigned_type && negative)
    return bus_fail(BusErrorKind::Config, codec.negative_is_range ? range : wrong);
  const size_t n = type_bytes(type);
  if (is_unsigned_type) {
    const uint64_t u = v.is_number_unsigned() ? v.get<uint64_t>() : static_cast<uint64_t>(v.get<int64_t>());
    const uint64_t max = n == 8 ? UINT64_MAX : (uint64_t{1} << (8 * n)) - 1;
    if (u > max) return bus_fail(BusErrorKind::Config, range);
    return store(u, n, codec.big_endian);
  }
  if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t{INT64_MAX})
    return bus_fail(BusErrorKind::Config, range);
  const int64_t i = v.get<int64_t>();
  const int64_t lo = n == 8 ? INT64_MIN : -(int64_t{1} << (8 * n - 1));
  const int64_t hi = n == 8 ? INT64_MAX : (int64_t{1} << (8 * n - 1)) - 1;
  if (i < lo || i > hi) return bus_fail(BusErrorKind::Config, range);
  return store(static_cast<uint64_t>(i), n, codec.big_endian);
}

std::optional<bool> bus_bool_value(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_unsigned()) return v.get<uint64_t>() != 0;
  if (v.is_number_integer()) return v.get<int64_t>() != 0;
  return std::nullopt;
}

}  // namespace vesk_comm
