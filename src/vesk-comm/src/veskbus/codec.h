// The value codec the S7, FINS and MC drivers share: data types by name, word counts, and
// numbers to and from device bytes in either byte order. Booleans and strings differ from
// protocol to protocol and stay with their drivers.
#pragma once

#include <span>
#include <string_view>

#include "vesk-comm/veskbus/driver.h"

namespace vesk_comm {

// A data type by its name, lowered to ASCII. `Other` covers "f32", "float32", "float", "real"
// and every name of no codec of its own; `Single` is only the named single-float types.
enum class BusType : uint8_t { Bool, I16, U16, I32, U32, I64, U64, F64, Str, Single, Other };
BusType bus_type_of(std::string_view data_type);

// Words (16-bit) a type takes in word-addressed memory: 2 for the 32-bit types and singles,
// 4 for the 64-bit ones, else 1.
uint16_t bus_type_words(BusType type);

// The texts and rules in which the drivers differ.
struct BusCodec {
  bool big_endian = true;
  // A reply too short for the type gives `short_prefix`, the type's name ("I16" …) and
  // `short_suffix`: "FINS I16 长度不足", "MC I16 长度不足", "I16 响应长度不足".
  std::string_view short_prefix;
  std::string_view short_suffix;
  // Too short for any other type: FINS and MC need 2 bytes, S7 reads a lone byte as a number.
  std::string_view other_short;
  bool other_reads_byte = false;
  // A negative value for an unsigned type is out of range (FINS) rather than of the wrong kind.
  bool negative_is_range = false;
};

// The number of a reply's data; `type` is none of Bool and Str. A non-finite float is null.
BusResult<Json> decode_bus_number(const BusCodec& codec, BusType type,
                                  std::span<const uint8_t> data);
// The bytes of a number written as `type` (none of Bool and Str): "期望 I16" … for a value of
// the wrong kind, "I16 越界" … out of range, "期望 FLOAT32" for the single of any other type.
BusResult<Bytes> encode_bus_number(const BusCodec& codec, BusType type, const Json& value);

// A JSON boolean, or an integer (non-zero is on); none for any other value.
std::optional<bool> bus_bool_value(const Json& value);

}  // namespace vesk_comm
