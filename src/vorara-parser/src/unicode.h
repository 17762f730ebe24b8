// Strict UTF-8 decoding and the character classes of VoraRa identifiers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorara_parser {

// Decodes the scalar value at `pos`. On success sets `cp` and `len` (1 to 4) and returns true;
// on an invalid sequence (overlong, surrogate, above U+10FFFF, truncated, stray byte) sets len
// to 1 and returns false.
bool decode_utf8(std::string_view text, size_t pos, char32_t& cp, uint32_t& len);

bool is_identifier_start(char32_t cp);     // `_` or alphabetic
bool is_identifier_continue(char32_t cp);  // `_`, alphabetic or numeric

// Source text made safe to quote in a message: invalid UTF-8 bytes become U+FFFD, control
// characters other than tab and line breaks their U+XXXX name.
std::string display_text(std::string_view text);

// Text with every invalid UTF-8 sequence replaced by U+FFFD (for values taken from the source).
std::string sanitize_utf8(std::string_view text);

}  // namespace vorara_parser
