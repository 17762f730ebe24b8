// Standard base64 encoding and the lenient and checked decoders.
#include "vesk-pal/base64.h"

namespace vesk_pal {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string base64_encode(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (const size_t rest = bytes.size() - i; rest > 0) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

namespace {

// The value of each byte as an alphabet character, -1 for any other.
struct DigitTable {
  int8_t value[256];
  constexpr DigitTable() : value() {
    for (int i = 0; i < 256; ++i) value[i] = -1;
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
};
constexpr DigitTable kDigits;

// Six bits per alphabet character, a byte out per eight collected, leftover bits dropped;
// `other` decides for every character outside the alphabet: true skips it, false fails.
// Runs of four alphabet characters, the common case, go three bytes at a time.
template <typename Other>
std::optional<std::vector<uint8_t>> decode(std::string_view text, Other other) {
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  uint8_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  uint32_t acc = 0;
  int bits = 0;
  while (p < end) {
    if (bits == 0 && end - p >= 4) {
      const int a = kDigits.value[p[0]], b = kDigits.value[p[1]], c = kDigits.value[p[2]], d = kDigits.value[p[3]];
      if ((a | b | c | d) >= 0) {
        const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
        o[0] = static_cast<uint8_t>(v >> 16);
        o[1] = static_cast<uint8_t>(v >> 8);
        o[2] = static_cast<uint8_t>(v);
        o += 3;
        p += 4;
        continue;
      }
    }
    const int d = kDigits.value[*p];
    if (d < 0) {
      if (!other(static_cast<char>(*p))) return std::nullopt;
      ++p;
      continue;
    }
    ++p;
    acc = (acc << 6) | static_cast<uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *o++ = static_cast<uint8_t>(acc >> bits);
      acc &= (1u << bits) - 1;
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

}  // namespace

std::vector<uint8_t> base64_decode_lenient(std::string_view text) {
  return *decode(text, [](char) { return true; });
}

std::optional<std::vector<uint8_t>> base64_decode_skipping(std::string_view text,
                                                           std::string_view skipped) {
  return decode(text, [&](char c) { return skipped.find(c) != std::string_view::npos; });
}

}  // namespace vesk_pal
