// Byte data inside JSON ({"$bytes": base64}), the readers of method arguments and the readers
// of a control's settings, shared by every comm component.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vesk-comm/comm.h"

namespace vesk_comm {

// {"$bytes": standard base64 with "=" padding}.
Json bytes_to_json(std::span<const uint8_t> bytes);
std::string base64_encode(std::span<const uint8_t> bytes);

// Method arguments; an index past the end reads as missing.
// Bytes: null none, a string its UTF-8, {"$bytes": …} decoded (blanks, line breaks and "="
// skipped), anything else its compact JSON text. "缺少数据参数" when missing,
// "bytes 数据不是合法的 base64" for a stray character.
vesk_pal::Result<Bytes> bytes_arg(std::span<const Json> args, size_t index);
// A decimal string, a number (rounded half away from zero, saturated) or a boolean.
int64_t int_arg(std::span<const Json> args, size_t index, int64_t fallback);
// "true"/"1" in any case, a non-zero number, or the boolean itself; else false.
bool bool_arg(std::span<const Json> args, size_t index);
// A string as it is; missing or null the fallback; anything else its compact JSON text.
std::string method_arg_text(std::span<const Json> args, size_t index, std::string_view fallback);

// Settings: each reads `key` of the settings object and falls back to `fallback` when the key
// is missing or its value is of no usable kind.
std::string setting_text(const Json& settings, std::string_view key, std::string_view fallback);
int64_t setting_int(const Json& settings, std::string_view key, int64_t fallback);
bool setting_flag(const Json& settings, std::string_view key, bool fallback);
bool setting_bool(const Json& settings, std::string_view key, bool fallback);
uint64_t setting_u64(const Json& settings, std::string_view key, uint64_t fallback);
std::string setting_str_nonempty(const Json& settings, std::string_view key,
                                 std::string_view fallback);

// Compact JSON text, with invalid UTF-8 in strings replaced rather than refused.
std::string compact_json(const Json& value);

// Whether a value changed: the same kind and contents, integers and floats never equal (1 and
// 1.0 differ), arrays element by element, objects by their members in any order.
bool json_values_equal(const Json& a, const Json& b);

}  // namespace vesk_comm
