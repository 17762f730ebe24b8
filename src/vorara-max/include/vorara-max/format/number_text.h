// Reading numbers from text: the integer grammars of int() and of the program loader, the
// float grammar of float(), and the quoting of the text in their error messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vorara-max/bigint.h"
#include "vorara/debug/number_text.h"

namespace vorara_max {

// int(text): Unicode white space around, one optional '+' or '-', ASCII digits with single
// underscores between digits. Leading zeros are allowed; anything else fails.
std::optional<BigInt> parse_decimal_int(std::string_view text);
// The same grammar with no white space allowed: integer constants of a program image.
std::optional<BigInt> parse_decimal_digits(std::string_view text);

// int(text, base), base 0 or 2..36: white space around, a sign, a "0x" / "0o" / "0b" prefix
// (base 0 chooses by it; base 16 / 8 / 2 may carry its own), then digits of the base with
// single underscores between them. Base 0 without a prefix refuses leading zeros ("012").
std::optional<BigInt> parse_int_literal(std::string_view text, int base);

// float(text): the one float-text reader of the system (white space around, '_' between
// digits, at most one sign; correctly rounded).
inline std::optional<double> float_from_text(std::string_view text) {
  return vorara::debug::parse_float_text(text);
}

// The text between single quotes (each ' escaped), or between double quotes when it holds a
// ' and no "; nothing else is escaped.
std::string quote_for_message(std::string_view text);

}  // namespace vorara_max
