// The few Unicode facts the `.fm` format needs: character classes, case mapping, UTF-8 checks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk_fm::unicode {

// Decodes one code point of UTF-8 at `pos` and advances past it (an invalid sequence gives
// some code point but never moves past the end).
inline char32_t next(std::string_view s, size_t& pos) {
  unsigned char c = static_cast<unsigned char>(s[pos]);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  char32_t cp = c & (0x7F >> n);
  for (int i = 1; i < n && pos + i < s.size(); ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  pos += n;
  if (pos > s.size()) pos = s.size();  // never past the end, even on a cut sequence
  return cp;
}

bool is_alphabetic(char32_t cp);
bool is_numeric(char32_t cp);  // general categories Nd, Nl and No
bool is_uppercase(char32_t cp);
bool is_white_space(char32_t cp);

// Appends the full lower-case mapping of one character (context-free).
void append_lower(std::string& out, char32_t cp);

// Full lower-casing of a text, with the context rules (final sigma).
std::string lower(std::string_view text);

// Why `text` is not UTF-8, in the form "invalid utf-8 sequence of N bytes from index K" or
// "incomplete utf-8 byte sequence from index K"; none when it is valid.
std::optional<std::string> utf8_error(std::string_view text);

// Number of code points in valid UTF-8 text.
size_t count_chars(std::string_view text);

}  // namespace vesk_fm::unicode
