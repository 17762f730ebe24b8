// Code page 936: one character to its two bytes, one byte pair to one UTF-16 unit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace platform_codepage {

// The two bytes of a character (U+0080 and above) in code page 936, without best-fit
// substitutes; none when the character has no two-byte form there.
std::optional<std::array<uint8_t, 2>> cp936_encode_char(char32_t c);
// The single UTF-16 unit of a lead/trail byte pair; none when the pair is invalid, gives more
// than one unit, a surrogate or a private-use unit (U+E000 to U+F8FF).
std::optional<char16_t> cp936_decode_pair(uint8_t lead, uint8_t trail);

// The tables behind both answers, for loops over long texts that would otherwise call the two
// functions above once per character. `encoded[c]` for c in U+0080..U+FFFF is lead << 8 |
// trail, 0 for none; `decoded[(lead - 0x81) * kCp936Trails + (trail - 0x40)]` for lead
// 0x81..0xFE and trail 0x40..0xFE is what cp936_decode_pair answers, 0 for none. Characters
// above U+FFFF and pairs outside those ranges still go to the functions.
constexpr unsigned kCp936Trails = 0xFE - 0x40 + 1;
struct Cp936Tables {
  const uint16_t* encoded;
  const char16_t* decoded;
};
Cp936Tables cp936_tables();

}  // namespace platform_codepage
