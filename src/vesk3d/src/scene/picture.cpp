// Pixel sizes of PNG and JPEG files from their headers alone (no decoder is needed to measure).
#include <algorithm>

#include "compiler.h"

namespace vesk3d::scene {

namespace {

// Most significant byte first: 00 00 01 00 is 256. Nothing is checked here; the caller must make
// sure that at + 3 is inside the span.
uint32_t be32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
uint32_t be16(std::span<const uint8_t> b, size_t at) { return uint32_t{b[at]} << 8 | b[at + 1]; }

}  // namespace

std::optional<std::pair<uint32_t, uint32_t>> picture_size(std::span<const uint8_t> b) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 24 && std::equal(std::begin(kPng), std::end(kPng), b.begin())) {
    uint32_t w = be32(b, 16), h = be32(b, 20);
    if (w == 0 || h == 0) return std::nullopt;
    return std::pair{w, h};
  }
  if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  size_t at = 2;
  // The guard covers the furthest byte read below, at + 8, the low byte of the width.
  while (at + 9 < b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (at + 4 > b.size()) return std::nullopt;
    uint32_t length = be16(b, at + 2);
    // C4, C8 and CC lie within the range but do not start a frame, so they carry no size.
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      uint32_t h = be16(b, at + 5), w = be16(b, at + 7);
      if (w == 0 || h == 0) return std::nullopt;
      return std::pair{w, h};
    }
    // The length counts its own two bytes but not the marker's two: a length of 16 moves 18 bytes
    // on.
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace vesk3d::scene
