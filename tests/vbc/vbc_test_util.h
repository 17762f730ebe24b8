// Helpers of the VBC tests: assembling images and re-sealing hand-edited bytes.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "vorara/vbc.h"
#include "vorara/vbc_asm.h"

namespace vbc_test {

using Bytes = std::vector<uint8_t>;

inline vorara::VbcImage assemble(std::string_view text) {
  auto image = vorara::assemble_vbc(text);
  if (!image) {
    ADD_FAILURE() << "assembler: " << image.error();
    return {};
  }
  return std::move(image).value();
}

inline Bytes write(std::string_view text) { return vorara::write_vbc(assemble(text)); }

inline uint32_t get_u32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
inline void put_u32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_u16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline uint32_t crc_of(const uint8_t* data, size_t n) {
  return static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), data, n));
}

// Makes body_len and the trailer agree with the bytes: `b` is header + body (+ old trailer,
// dropped when `has_trailer`).
inline Bytes reseal(Bytes b, bool has_trailer = true) {
  if (has_trailer) b.resize(b.size() - 4);
  put_u32(b, 28, static_cast<uint32_t>(b.size() - 32));
  const uint32_t crc = crc_of(b.data(), b.size());
  b.resize(b.size() + 4);
  put_u32(b, b.size() - 4, crc);
  return b;
}

// Only the CRC is recomputed; body_len stays as it is.
inline void fix_crc(Bytes& b) {
  if (b.size() < 36) return;
  put_u32(b, b.size() - 4, crc_of(b.data(), b.size() - 4));
}

struct RawSection {
  uint8_t kind = 0;
  uint8_t flags = 0;
  uint16_t reserved = 0;
  Bytes body;
};

inline std::vector<RawSection> split_sections(const Bytes& image) {
  std::vector<RawSection> out;
  size_t pos = 32;
  const size_t end = image.size() - 4;
  while (pos + 8 <= end) {
    RawSection s;
    s.kind = image[pos];
    s.flags = image[pos + 1];
    s.reserved = static_cast<uint16_t>(image[pos + 2] | image[pos + 3] << 8);
    const uint32_t len = get_u32(image, pos + 4);
    s.body.assign(image.begin() + static_cast<long>(pos + 8), image.begin() + static_cast<long>(pos + 8 + len));
    out.push_back(std::move(s));
    pos += 8 + len;
  }
  return out;
}

// The header of `image` with `sections` as its body, sealed.
inline Bytes join(const Bytes& image, const std::vector<RawSection>& sections) {
  Bytes b(image.begin(), image.begin() + 32);
  for (const auto& s : sections) {
    b.push_back(s.kind);
    b.push_back(s.flags);
    b.push_back(static_cast<uint8_t>(s.reserved));
    b.push_back(static_cast<uint8_t>(s.reserved >> 8));
    const auto len = static_cast<uint32_t>(s.body.size());
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(len >> (8 * i)));
    b.insert(b.end(), s.body.begin(), s.body.end());
  }
  return reseal(b, false);
}

inline std::string read_error(const Bytes& b) {
  auto r = vorara::read_vbc(b);
  return r ? std::string("ok") : r.error().display();
}

// The smallest image the reader accepts: one module initialisation that returns.
inline constexpr std::string_view kMinimal = "func\n  RET\nend\n";

// An image with every section, symbols of both kinds and a little code in each function.
inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/vbc/" + name);
  std::stringstream text;
  text << in.rdbuf();
  if (text.str().empty()) ADD_FAILURE() << "missing fixture " << name;
  return text.str();
}
inline const std::string kFullImage = fixture("full.vasm");

}  // namespace vbc_test
