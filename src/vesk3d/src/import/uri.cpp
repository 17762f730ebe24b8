// base64 (standard and URL-safe alphabets, padding optional) and percent decoding of glTF URIs.
#include "vesk3d/import/uri.h"

#include "vesk-pal/text.h"

namespace vesk3d {

namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Bytes> base64_decode(std::string_view text) {
  Bytes out;
  // Four characters give three bytes; the extra 3 cover a short last group.
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t group = 0;
  int count = 0;
  for (char c : text) {
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '=') continue;
    int v = base64_value(c);
    if (v < 0) return std::nullopt;
    // Each character adds 6 bits, so four fill 24 bits, or three bytes. "TWFu" has the values 19,
    // 22, 5, 46 and gives the bytes 77, 97, 110.
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<uint8_t>(group >> 16));
      out.push_back(static_cast<uint8_t>(group >> 8));
      out.push_back(static_cast<uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  // A short last group of n characters gives n − 1 bytes.
  if (count == 2) {
    // Two characters hold 12 bits, of which the low 4 are filler: "TQ" gives 1232, and 1232 >> 4
    // is 77.
    out.push_back(static_cast<uint8_t>(group >> 4));
  } else if (count == 3) {
    // Three characters hold 18 bits, of which the low 2 are filler.
    out.push_back(static_cast<uint8_t>(group >> 10));
    out.push_back(static_cast<uint8_t>(group >> 2));
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text and be hexadecimal; otherwise the percent sign is kept
    // as it stands, so "100%" comes through unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  // The conversion runs on the finished string because one character may be spread over several
  // escapes, as in %E4%BD%A0.
  return vesk_pal::utf8_lossy(out);
}

}  // namespace vesk3d
