// Unicode character classes and case mapping through ICU, with ASCII fast paths; and the UTF-8
// check whose messages the parser reports (worded as every reader of text files words them).
#include "unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

#include "vesk-pal/text.h"

namespace vesk_fm::unicode {

bool is_alphabetic(char32_t cp) {
  if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC);
}

// Wider than the decimal digits: the superscript two, U+00B2, counts, so fm_is_identifier accepts
// it after the first character.
bool is_numeric(char32_t cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  int8_t type = u_charType(static_cast<UChar32>(cp));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_uppercase(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_UPPERCASE);
}

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace {

// Lower-cases UTF-16 through ICU's root locale; returns the UTF-8 result.
void lower_utf16(std::string& out, const std::u16string& src) {
  // Lowering can lengthen a text: U+0130 is one unit and becomes two, "i" and a combining dot.
  // Hence more room than the source takes.
  std::u16string dest(src.size() * 3 + 4, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = u_strToLower(reinterpret_cast<UChar*>(dest.data()), static_cast<int32_t>(dest.size()),
                             reinterpret_cast<const UChar*>(src.data()),
                             static_cast<int32_t>(src.size()), "", &err);
  if (U_FAILURE(err)) {
    // Cannot happen with the room given above; keep the text rather than lose it.
    for (size_t i = 0; i < src.size();) {
      UChar32 c;
      U16_NEXT(src.data(), i, src.size(), c);
      vesk_pal::utf8_append(out, static_cast<char32_t>(c));
    }
    return;
  }
  // Only the first len units are text; the rest of dest is unused padding.
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    U16_NEXT(dest.data(), i, len, c);
    vesk_pal::utf8_append(out, static_cast<char32_t>(c));
  }
}

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // Characters past U+FFFF become a surrogate pair. For U+1F600 the remainder is 0xF600: its
    // upper bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

// Each character is lowered on its own, so rules that depend on neighbouring letters cannot apply;
// lower is the one to use for whole words.
void append_lower(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
    return;
  }
  std::u16string src;
  append_utf16(src, cp);
  lower_utf16(out, src);
}

// Pure ASCII text is handled without ICU. Other text is converted whole and lowered in one call,
// because the final sigma rule has to see the letters around it.
std::string lower(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii &= static_cast<unsigned char>(c) < 0x80;
  std::string out;
  out.reserve(text.size());
  if (ascii) {
    for (char c : text) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    return out;
  }
  std::u16string src;
  for (size_t pos = 0; pos < text.size();) append_utf16(src, next(text, pos));
  lower_utf16(out, src);
  return out;
}

std::optional<std::string> utf8_error(std::string_view text) { return vesk_pal::utf8_error_text(text); }

size_t count_chars(std::string_view text) {
  size_t count = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so each character counts once, at
  // its first byte. A three-byte character followed by "a" is four bytes and counts as 2.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace vesk_fm::unicode
