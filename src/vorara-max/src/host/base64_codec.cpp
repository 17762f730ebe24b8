// Standard base64, with the permissive and the validating decoder of Python's base64 module.
#include "vorara-max/host/base64_codec.h"

#include <array>

namespace vorara_max {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_decode_table() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kDecode = make_decode_table();

}  // namespace

std::string base64_encode_bytes(std::span<const uint8_t> bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

void append_base64(std::string& out, std::span<const uint8_t> bytes) {
  // Written through a pointer into the sized text: video frames pass a megabyte at a time.
  const size_t start = out.size();
  out.resize(start + base64_encoded_size(bytes.size()));
  base64_encode_into(out.data() + start, bytes);
}

size_t base64_encoded_size(size_t bytes) { return (bytes + 2) / 3 * 4; }

void base64_encode_into(char* p, std::span<const uint8_t> bytes) {
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t g = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    p[0] = kAlphabet[g >> 18];
    p[1] = kAlphabet[(g >> 12) & 63];
    p[2] = kAlphabet[(g >> 6) & 63];
    p[3] = kAlphabet[g & 63];
    p += 4;
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    const uint32_t g = (uint32_t{bytes[i]} << 16) | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
    p[0] = kAlphabet[g >> 18];
    p[1] = kAlphabet[(g >> 12) & 63];
    p[2] = rest == 2 ? kAlphabet[(g >> 6) & 63] : '=';
    p[3] = '=';
  }
}

vesk_pal::Result<std::vector<uint8_t>> base64_decode_text(std::string_view text, bool validate) {
  // Sized for the most the text can hold (three bytes for every four characters) and written
  // through a pointer; cut to what was written at the end.
  const size_t n = text.size();
  std::vector<uint8_t> out(n / 4 * 3 + 3);
  uint8_t* o = out.data();
  const auto written = [&]() -> std::vector<uint8_t>&& {
    out.resize(static_cast<size_t>(o - out.data()));
    return std::move(out);
  };
  const auto at = [&](size_t i) { return kDecode[static_cast<uint8_t>(text[i])]; };
  int q = 0;           // data characters in the current group of four
  int pads = 0;        // "=" counted in the current group
  bool padded = false;  // any "=" met
  size_t count = 0;    // data characters met
  uint32_t acc = 0;
  for (size_t i = 0; i < n; ++i) {
    // Whole groups of four data characters, the bulk of every text, are taken four at a
    // time; anything else (padding, other bytes, a group cut by them) one at a time below.
    if (q == 0 && !padded) {
      for (; i + 4 <= n; i += 4) {
        const int v0 = at(i), v1 = at(i + 1), v2 = at(i + 2), v3 = at(i + 3);
        if ((v0 | v1 | v2 | v3) < 0) break;
        const uint32_t g = static_cast<uint32_t>(v0) << 18 | static_cast<uint32_t>(v1) << 12 |
                           static_cast<uint32_t>(v2) << 6 | static_cast<uint32_t>(v3);
        o[0] = static_cast<uint8_t>(g >> 16);
        o[1] = static_cast<uint8_t>(g >> 8);
        o[2] = static_cast<uint8_t>(g);
        o += 3;
        count += 4;
      }
      if (i == n) break;
    }
    const uint8_t c = static_cast<uint8_t>(text[i]);
    const int v = kDecode[c];
    if (validate && padded) {
      if (v >= 0) return vesk_pal::fail("Discontinuous padding not allowed");
      if (c != '=') return vesk_pal::fail("Only base64 data is allowed");
    }
    if (v >= 0) {
      ++count;
      pads = 0;
      acc = (acc << 6) | static_cast<uint32_t>(v);
      switch (q) {
        case 1: *o++ = static_cast<uint8_t>(acc >> 4); break;
        case 2: *o++ = static_cast<uint8_t>(acc >> 2); break;
        case 3: *o++ = static_cast<uint8_t>(acc); acc = 0; break;
        default: break;
      }
      q = (q + 1) & 3;
      continue;
    }
    if (c == '=') {
      if (validate && q == 0)
        return vesk_pal::fail(i == 0 ? "Leading padding not allowed" : "Excess padding not allowed");
      padded = true;
      if (q <= 1) continue;
      if (q + pads + 1 >= 4) {
        if (validate && i + 1 != n) return vesk_pal::fail("Excess data after padding");
        return written();
      }
      ++pads;
      continue;
    }
    if (validate) return vesk_pal::fail("Only base64 data is allowed");
  }
  if (q == 1) {
    return vesk_pal::fail("Invalid base64-encoded string: number of data characters (" +
                          std::to_string(count) + ") cannot be 1 more than a multiple of 4");
  }
  if (q != 0) return vesk_pal::fail("Incorrect padding");
  return written();
}

}  // namespace vorara_max
