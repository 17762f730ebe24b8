// Helpers shared by the format sources: error values, code-point text and the size limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vorara-max/bigint.h"
#include "vorara-max/errors.h"

namespace vorara_max {

// Texts the formatter builds stay below 2^30 bytes, the limit of str repetition.
inline constexpr uint64_t kMaxTextBytes = uint64_t{1} << 30;

// `kind` is a literal class name.
PyErr format_error(std::string_view kind, std::string message);
std::string code_point_text(char32_t c);

// Fixed notation of a finite non-negative double with `decimals` digits after the point,
// correctly rounded (ties to even) from its exact binary value.
std::string fixed_text(double magnitude, uint32_t decimals);

// A decimal integer text of at most 18 digits read without GMP: Ok with `out`, Fail when the
// text is certainly no integer, Long when only the general reader can tell (more digits, or
// bytes outside ASCII that may be white space). `trim` allows white space at both ends.
enum class ShortInt : uint8_t { Ok, Fail, Long };
ShortInt parse_short_decimal(std::string_view text, bool trim, int64_t& out);

struct FormatSpec;

// An integer operand read in place: a small value or a borrowed big one.
struct IntOperand {
  int64_t small = 0;
  const BigInt* big = nullptr;

  bool negative() const { return big ? big->sign() == BigIntSign::Minus : small < 0; }
};

// The integer and float rules of format_value on a parsed format spec.
VmResult<std::string> format_int(const FormatSpec& spec, const IntOperand& v);
VmResult<std::string> format_float(const FormatSpec& spec, double x);
VmResult<void> append_format_int(std::string& out, const FormatSpec& spec, const IntOperand& v);
VmResult<void> append_format_float(std::string& out, const FormatSpec& spec, double x);

}  // namespace vorara_max
