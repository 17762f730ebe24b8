// Values of literal tokens: numbers, string and bytes bodies, escapes (private).
//
// Conversions never fail: a number that does not fit is kept as text, a float that cannot be
// converted is 0.0, a bad text escape is dropped.
#pragma once

#include <string>
#include <string_view>

#include "vorara-parser/ast.h"

namespace vorara_parser {

NumberValue integer_value(std::string_view text);
NumberValue float_value(std::string_view text);
NumberValue imaginary_value(std::string_view text);

// The text between the quotes of a string or bytes token, and whether its prefix is raw.
std::string_view literal_body(std::string_view token, bool& raw);
bool prefix_is_raw(std::string_view prefix);

std::string decode_text_escapes(std::string_view body);
std::string decode_bytes_escapes(std::string_view body);
// F-string literal text: `{{` and `}}` become single braces, then text escapes unless raw.
std::string decode_fstring_text(std::string_view text, bool raw);

}  // namespace vorara_parser
