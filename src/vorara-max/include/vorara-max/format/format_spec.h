// The format-spec mini-language: parsing a spec, formatting a builtin value by it,
// float digits correctly rounded from the exact binary value, and padding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Heap;

struct FormatSpec {
  std::optional<uint64_t> precision;
  uint64_t width = 0;
  char32_t fill = ' ';
  char sign = '-';
  std::optional<char> align;
  std::optional<char> grouping;
  std::optional<char32_t> type;
  bool alternate = false;
};

// The largest float precision the formatter writes; a larger one is ValueError
// "格式精度太大（最多 65535）".
inline constexpr uint64_t kMaxFloatPrecision = 65535;

VmResult<FormatSpec> parse_format_spec(std::string_view spec);
// The same, remembered in the heap for short formats: a format met again is not parsed again.
VmResult<FormatSpec> format_spec_of(const Heap& heap, std::string_view spec);

// format(value, spec) for builtin values (the __vp_value__ of a builtin subclass instance,
// a native object's own answer, else the int / float / text rules).
VmResult<std::string> format_value(const Heap& heap, Value value, std::string_view spec);
// The same text appended to `out`: a field of a longer text is written where it ends up.
// On an error `out` may hold part of the field.
VmResult<void> append_format_value(std::string& out, const Heap& heap, Value value,
                                   std::string_view spec);

// The digits of a non-negative float (or NaN) by `spec`, without sign or padding.
VmResult<std::string> format_float_text(const FormatSpec& spec, double magnitude);

// Prefix and body padded to the format spec's width by its alignment, else `default_align`.
// MemoryError "字符串太长" when the result would reach the text size limit.
VmResult<std::string> pad_to_width(const FormatSpec& spec, std::string_view prefix,
                                   std::string_view body, char default_align);
// The same, appended to `out`.
VmResult<void> append_padded(std::string& out, const FormatSpec& spec, std::string_view prefix,
                             std::string_view body, char default_align);

// `sep` between groups of three characters counted from the right: "1234567" -> "1,234,567".
std::string insert_group_separators(std::string_view digits, char sep);

// Scientific notation with `decimals` digits after the point and at least two exponent
// digits: (1.5, 6) -> "1.500000e+00"; upper-cased with `upper`.
std::string format_exponent_text(double magnitude, uint32_t decimals, bool upper);

// OverflowError "%c arg not in range(0x110000)".
PyErr char_arg_range_error();

}  // namespace vorara_max
