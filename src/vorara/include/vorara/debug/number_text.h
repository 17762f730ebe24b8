// Number texts of the devices and of float(): the one reader of a float written as text.
#pragma once

#include <optional>
#include <string_view>

namespace vorara::debug {

// White space (the Unicode White_Space characters) around the number is ignored, "_" may stand
// between two ASCII digits, at most one sign may lead; then a decimal number with an optional
// point and exponent, or inf, infinity or nan in any letter case. The nearest double (ties to
// even) with the sign of the text; beyond the range an infinity, below it a zero. Anything
// else fails, without a reason: the caller words its own error.
std::optional<double> parse_float_text(std::string_view text);

}  // namespace vorara::debug
