// Character classes and full case mappings over ICU, with ASCII answered without it.
#include "cont/str_chars.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

#include "vesk-pal/text.h"

namespace vorara_max::str_chars {
namespace {

// Gates the fast paths in to_upper and to_lower; empty text passes as ASCII, so it never reaches
// ICU.
bool ascii_text(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  // The byte count is enough units: UTF-8 sequences of one to three bytes become one unit, and
  // four bytes become two.
  out.reserve(text.size());
  for (size_t p = 0; p < text.size();) {
    char32_t c = vesk_pal::utf8_next(text, p);
    if (c >= 0x10000) {
      // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same addition:
      // U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 | 0x200 = 0xDE00.
      out.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

void append_utf16(std::string& out, const std::u16string& units) {
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) {
      // Undoes the split in to_utf16: 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // extra increment then skips the second unit.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    vesk_pal::utf8_append(out, c);
  }
}

using CaseFn = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

void map_case(std::string& out, std::string_view text, CaseFn fn) {
  std::u16string src = to_utf16(text);
  // Mappings can lengthen text (ß becomes SS), so eight spare units usually avoid a second call.
  std::u16string dst(src.size() + 8, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = fn(reinterpret_cast<UChar*>(dst.data()), static_cast<int32_t>(dst.size()),
                 reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()), "", &err);
  // On overflow ICU returns the full length needed, so one retry suffices: ten U+0390 get 18 units
  // but uppercase to 30. The error must be cleared first, since ICU functions return at once when
  // handed a failure code.
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    dst.assign(static_cast<size_t>(n), u'\0');
    err = U_ZERO_ERROR;
    n = fn(reinterpret_cast<UChar*>(dst.data()), static_cast<int32_t>(dst.size()),
           reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()), "", &err);
  }
  // On failure the text is appended unmapped, so callers always get output and no error.
  if (U_FAILURE(err)) {
    out.append(text);
    return;
  }
  // Cuts the unused tail, which would otherwise be appended as NUL characters.
  dst.resize(static_cast<size_t>(n));
  append_utf16(out, dst);
}

}  // namespace

bool is_space(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}
bool is_alpha(char32_t c) {
  // Setting bit 0x20 folds both cases into one range; the neighbours '@' and '[' become 0x60 and
  // 0x7B, just outside it.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}
bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  // Decided by general category, so ½ counts, while the ideograph 一, a letter by category, does
  // not.
  int8_t t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}
bool is_upper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  // The property is wider than the uppercase letter category: the Roman numeral Ⅰ (U+2160) is both
  // upper and numeric here.
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}
bool is_lower(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

namespace {

// Code points that no case mapping changes and that no neighbour's mapping looks at: CJK
// punctuation, kana, CJK ideographs (with extension A) and Hangul syllables.
bool uncased_cjk(char32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3);
}

// The mapping of a text made of ASCII and such CJK characters only (mixed Chinese and Latin
// labels), character by character; false, with `out` untouched, for any other text, which
// then takes the full mapping.
bool map_ascii_cjk(std::string& out, std::string_view text, bool upper) {
  // The whole text is checked before anything is written, so the caller can still run map_case on
  // the same `out`.
  for (size_t p = 0; p < text.size();) {
    if (static_cast<unsigned char>(text[p]) < 0x80) {
      ++p;
      continue;
    }
    if (!uncased_cjk(vesk_pal::utf8_next(text, p))) return false;
  }
  out.reserve(text.size());
  // Going byte by byte is enough: bytes of multibyte characters lie outside both letter ranges and
  // are copied as they are.
  for (char c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    out.push_back(c);
  }
  return true;
}

}  // namespace

std::string to_upper(std::string_view text) {
  if (ascii_text(text)) return vesk_pal::ascii_upper(text);
  std::string out;
  if (!map_ascii_cjk(out, text, true)) map_case(out, text, u_strToUpper);
  return out;
}
std::string to_lower(std::string_view text) {
  if (ascii_text(text)) return vesk_pal::ascii_lower(text);
  std::string out;
  if (!map_ascii_cjk(out, text, false)) map_case(out, text, u_strToLower);
  return out;
}

void append_upper(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
    return;
  }
  std::string one;
  vesk_pal::utf8_append(one, c);
  map_case(out, one, u_strToUpper);
}
// The character is mapped without its neighbours, so Σ always gives σ, whereas to_lower gives ς at
// the end of a word.
void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    return;
  }
  std::string one;
  vesk_pal::utf8_append(one, c);
  map_case(out, one, u_strToLower);
}

}  // namespace vorara_max::str_chars
