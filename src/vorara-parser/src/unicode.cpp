// Strict UTF-8 decoding and identifier character classes (Unicode properties through ICU).
#include "unicode.h"

#include <unicode/uchar.h>

#include <cstdio>

#include "vesk-pal/text.h"

namespace vorara_parser {

bool decode_utf8(std::string_view text, size_t pos, char32_t& cp, uint32_t& len) {
  len = 1;
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = b(pos);
  if (c < 0x80) {
    cp = c;
    return true;
  }
  uint32_t need;
  char32_t value;
  char32_t min;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1, value = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2, value = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3, value = c & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (pos + need >= text.size()) return false;
  for (uint32_t i = 1; i <= need; ++i) {
    unsigned char n = b(pos + i);
    if ((n & 0xC0) != 0x80) return false;
    value = (value << 6) | (n & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  cp = value;
  len = need + 1;
  return true;
}

bool is_identifier_start(char32_t cp) {
  if (cp < 0x80) return cp == '_' || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC);
}

bool is_identifier_continue(char32_t cp) {
  if (cp < 0x80)
    return cp == '_' || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
           (cp >= '0' && cp <= '9');
  if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC)) return true;
  int8_t type = u_charType(static_cast<UChar32>(cp));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string display_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp;
    uint32_t len;
    if (!decode_utf8(text, pos, cp, len)) {
      vesk_pal::utf8_append(out, 0xFFFD);
    } else if ((cp < 0x20 && cp != '\n' && cp != '\r' && cp != '\t') || cp == 0x7F) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.append(text.substr(pos, len));
    }
    pos += len;
  }
  return out;
}

}  // namespace vorara_parser

namespace vorara_parser {

std::string sanitize_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp;
    uint32_t len;
    if (decode_utf8(text, pos, cp, len))
      out.append(text.substr(pos, len));
    else
      vesk_pal::utf8_append(out, 0xFFFD);
    pos += len;
  }
  return out;
}

}  // namespace vorara_parser
