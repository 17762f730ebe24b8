// Standard base64 encoding and the lenient and checked decoders.
#include "vesk-pal/base64.h"

#include <bit>
#include <cstring>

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

constexpr uint32_t kBad = 0x01000000;  // above the three bytes a group of four gives

// For each of the four places in a group of four characters, the bits a character adds to
// the group's three bytes, already placed as they are stored (first byte lowest), or kBad for
// a character outside the alphabet: a group is then the OR of four lookups, checked once.
struct GroupTables {
  uint32_t place[4][256];
  constexpr GroupTables() : place() {
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 256; ++c) place[k][c] = kBad;
    for (uint32_t v = 0; v < 64; ++v) {
      const auto c = static_cast<unsigned char>(kAlphabet[v]);
      place[0][c] = v << 2;
      place[1][c] = (v >> 4) | ((v & 15) << 12);
      place[2][c] = ((v >> 2) << 8) | ((v & 3) << 22);
      place[3][c] = v << 16;
    }
  }
};
constexpr GroupTables kGroups;

inline uint32_t group_of(const unsigned char* p) {
  return kGroups.place[0][p[0]] | kGroups.place[1][p[1]] | kGroups.place[2][p[2]] | kGroups.place[3][p[3]];
}

// Six bits per alphabet character, a byte out per eight collected, leftover bits dropped;
// `other` decides for every character outside the alphabet: true skips it, false fails.
// Runs of alphabet characters, the common case, go eight characters (six bytes, one store)
// at a time where they can, else four; the output keeps eight bytes of room past the last
// whole group for the wide store.
template <typename Other>
std::optional<std::vector<uint8_t>> decode(std::string_view text, Other other) {
  std::vector<uint8_t> out(text.size() / 4 * 3 + 8);
  uint8_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  uint32_t acc = 0;
  int bits = 0;
  while (p < end) {
    if (bits == 0) {
      while (end - p >= 8) {
        const uint32_t g0 = group_of(p), g1 = group_of(p + 4);
        if ((g0 | g1) & kBad) break;
        if constexpr (std::endian::native == std::endian::little) {
          const uint64_t six = uint64_t{g0} | (uint64_t{g1} << 24);
          std::memcpy(o, &six, sizeof six);
        } else {
          for (int i = 0; i < 3; ++i) o[i] = static_cast<uint8_t>(g0 >> (8 * i));
          for (int i = 0; i < 3; ++i) o[3 + i] = static_cast<uint8_t>(g1 >> (8 * i));
        }
        o += 6;
        p += 8;
      }
      if (end - p >= 4) {
        const uint32_t g = group_of(p);
        if (!(g & kBad)) {
          for (int i = 0; i < 3; ++i) o[i] = static_cast<uint8_t>(g >> (8 * i));
          o += 3;
          p += 4;
          continue;
        }
      }
      if (p == end) break;
    }
    const int d = base64_digit(static_cast<char>(*p));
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
