// Code page 936 over ICU's converter (stopping at the first unmappable unit), read once into
// tables for the BMP and for every lead/trail pair, which then answer every conversion.
#include "platform-codepage/cp936.h"

#include <memory>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace platform_codepage {
namespace {

// Owns one ICU converter handle. A null cnv means the open failed, and both icu_ functions then
// answer none. Copying is deleted because two owners would close the same handle twice.
struct Converter {
  UConverter* cnv = nullptr;
  Converter() {
    UErrorCode err = U_ZERO_ERROR;
    cnv = ucnv_open("windows-936-2000", &err);
    if (U_FAILURE(err)) {
      cnv = nullptr;
      return;
    }
    // Unmappable input is an error, never a substitute character.
    err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    err = U_ZERO_ERROR;
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  }
  ~Converter() {
    if (cnv) ucnv_close(cnv);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
};

// Each thread gets its own converter, since a UConverter carries conversion state and must not be
// used by two threads at once. The reset drops state left by an earlier call. The handle stays
// owned by the thread's Converter, so callers must not close it.
UConverter* converter() {
  thread_local Converter c;
  if (c.cnv) ucnv_reset(c.cnv);
  return c.cnv;
}

std::optional<std::array<uint8_t, 2>> icu_encode_char(char32_t c) {
  UConverter* cnv = converter();
  if (!cnv || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  UChar units[2];
  int32_t n = 0;
  if (c >= 0x10000) {
    // The 0xD7C0 is 0xD800 - (0x10000 >> 10), which folds the subtraction of 0x10000 into the
    // constant: U+20000 gives 0xD7C0 + 0x80 = 0xD840, then 0xDC00.
    units[0] = static_cast<UChar>(0xD7C0 + (c >> 10));
    units[1] = static_cast<UChar>(0xDC00 | (c & 0x3FF));
    n = 2;
  } else {
    units[0] = static_cast<UChar>(c);
    n = 1;
  }
  char out[4];
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = ucnv_fromUChars(cnv, out, sizeof out, units, n, &err);
  // The length test also turns away characters that convert to a single byte.
  if (U_FAILURE(err) || len != 2) return std::nullopt;
  return std::array<uint8_t, 2>{static_cast<uint8_t>(out[0]), static_cast<uint8_t>(out[1])};
}

std::optional<char16_t> icu_decode_pair(uint8_t lead, uint8_t trail) {
  UConverter* cnv = converter();
  if (!cnv) return std::nullopt;
  const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  UChar out[4];
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = ucnv_toUChars(cnv, out, 4, in, 2, &err);
  // Two bytes that are each a character of their own, such as 0x41 0x42, give two units and are
  // refused here.
  if (U_FAILURE(err) || len != 1) return std::nullopt;
  char16_t u = out[0];
  if ((u >= 0xD800 && u <= 0xDFFF) || (u >= 0xE000 && u <= 0xF8FF)) return std::nullopt;
  return u;
}

// Every answer of the converter for the BMP and for the lead bytes 0x81..0xFE with the trail
// bytes 0x40..0xFE; 0 stands for none (no pair gives U+0000, no character the bytes 00 00).
constexpr unsigned kLeads = 0xFE - 0x81 + 1;
constexpr unsigned kTrails = kCp936Trails;
struct Tables {
  uint16_t encoded[0x10000] = {};
  char16_t decoded[kLeads * kTrails] = {};
  Tables() {
    // Entries below 0x80 are never filled and stay 0, so cp936_encode_char answers none for ASCII.
    // Surrogates are refused by icu_encode_char and stay 0 too.
    for (char32_t c = 0x80; c < 0x10000; ++c)
      if (auto pair = icu_encode_char(c)) encoded[c] = static_cast<uint16_t>((*pair)[0] << 8 | (*pair)[1]);
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
        if (auto unit = icu_decode_pair(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)))
          decoded[(lead - 0x81) * kTrails + (trail - 0x40)] = *unit;
  }
};
// Built on the first call, with other threads waiting until it is complete. The tables live on the
// heap until static destruction, which also bounds the pointers cp936_tables hands out.
const Tables& tables() {
  static const std::unique_ptr<const Tables> t = std::make_unique<const Tables>();
  return *t;
}

}  // namespace

Cp936Tables cp936_tables() {
  const Tables& t = tables();
  return Cp936Tables{t.encoded, t.decoded};
}

std::optional<std::array<uint8_t, 2>> cp936_encode_char(char32_t c) {
  // The table ends at U+FFFF, so a larger index would read past it.
  if (c >= 0x10000) return icu_encode_char(c);
  const uint16_t v = tables().encoded[c];
  if (v == 0) return std::nullopt;
  return std::array<uint8_t, 2>{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF)};
}

std::optional<char16_t> cp936_decode_pair(uint8_t lead, uint8_t trail) {
  // This check keeps the index in bounds: 0x81 0x40 maps to 0 and 0xFE 0xFE to 125 * 191 + 190 =
  // 24065, the last entry.
  if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return icu_decode_pair(lead, trail);
  const char16_t u = tables().decoded[(lead - 0x81) * kTrails + (trail - 0x40)];
  if (u == 0) return std::nullopt;
  return u;
}

}  // namespace platform_codepage
