// libFuzzer target: bytes through decode_image (every format branch, APNG splitting, GIF and
// WebP animations, the BMP and icon parser). An accepted picture must be consistent: frames of
// the picture's size, within the pixel limits.
//
// A few dozen header bytes can declare a canvas of hundreds of megabytes that the decoders
// accept (it is within their limits) and then fill: under ASan one such input takes most of a
// second, and its mutants the same, so a corpus holding one runs at a few hundred inputs a
// second; even a few million pixels cost more in page faults than the whole decode of the
// tree's pictures (the largest is 980 × 560). Inputs declaring more than kFuzzPixels that a
// decoder could still accept are skipped before decoding. Headers past every decoder's limit
// (more than a third of kMaxDecodedBytes in pixels, RGB WebP being the densest) still go
// through, so that the decoders' own size checks stay fuzzed: they refuse before allocating.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "vesk2d/codec.h"

namespace {

constexpr uint64_t kFuzzPixels = uint64_t{1} << 20;

uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t le16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t le24(const uint8_t* p) { return le16(p) | uint32_t{p[2]} << 16; }
uint32_t le32(const uint8_t* p) { return le24(p) | uint32_t{p[3]} << 24; }

bool too_big(uint64_t w, uint64_t h) {
  return w * h > kFuzzPixels && w * h <= vesk2d::kMaxDecodedBytes / 3;
}

bool starts(std::span<const uint8_t> b, const char* magic, size_t n, size_t at = 0) {
  return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
}

// The largest canvas the header declares, by the same leading bytes decode_image goes by.
// BMP pixels must all be present in the file, so a BMP (or an icon's BMP) is bounded by the
// input's own length and needs no look.
bool declares_too_much(std::span<const uint8_t> b) {
  const size_t n = b.size();
  if (starts(b, "\x89PNG\r\n\x1a\n", 8)) return n >= 24 && too_big(be32(&b[16]), be32(&b[20]));
  if (starts(b, "GIF87a", 6) || starts(b, "GIF89a", 6))
    return n >= 10 && too_big(le16(&b[6]), le16(&b[8]));
  if (starts(b, "\xff\xd8\xff", 3)) {
    // Every start-of-frame marker's height and width (the first one found is not necessarily
    // the one the decoder keeps).
    for (size_t i = 2; i + 9 <= n; ++i) {
      if (b[i] != 0xFF) continue;
      const uint8_t m = b[i + 1];
      const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
      if (sof && too_big(uint32_t{b[i + 5]} << 8 | b[i + 6], uint32_t{b[i + 7]} << 8 | b[i + 8]))
        return true;
    }
    return false;
  }
  if (starts(b, "RIFF", 4) && starts(b, "WEBP", 4, 8)) {
    // Each chunk that carries a size: the extended header's canvas, a still's frame header, a
    // lossless stream's packed size, an animation frame's rectangle.
    for (size_t at = 12; at + 8 <= n;) {
      const uint8_t* c = &b[at];
      const uint64_t len = le32(c + 4);
      const uint8_t* d = c + 8;
      const size_t have = n - at - 8;
      if (std::memcmp(c, "VP8X", 4) == 0 && have >= 10 &&
          too_big(uint64_t{le24(d + 4)} + 1, uint64_t{le24(d + 7)} + 1))
        return true;
      if (std::memcmp(c, "VP8 ", 4) == 0 && have >= 10 &&
          too_big(le16(d + 6) & 0x3FFF, le16(d + 8) & 0x3FFF))
        return true;
      if (std::memcmp(c, "VP8L", 4) == 0 && have >= 5) {
        const uint32_t bits = le32(d + 1);
        if (too_big((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1)) return true;
      }
      if (std::memcmp(c, "ANMF", 4) == 0 && have >= 12 &&
          too_big(uint64_t{le24(d + 6)} + 1, uint64_t{le24(d + 9)} + 1))
        return true;
      // Animation frames hold their own chunks: look inside them as well.
      at += std::memcmp(c, "ANMF", 4) == 0 ? 8 + 16 : 8 + len + (len & 1);
    }
    return false;
  }
  if ((starts(b, "\0\0\1\0", 4) || starts(b, "\0\0\2\0", 4)) && n >= 6) {
    const uint64_t count = le16(&b[4]);
    for (uint64_t i = 0; i < count && 6 + 16 * (i + 1) <= n; ++i) {
      const uint8_t* e = &b[6 + 16 * i];
      const uint64_t size = le32(e + 8), offset = le32(e + 12);
      if (offset > n || size > n - offset) continue;
      const auto entry = b.subspan(offset, size);
      if (starts(entry, "\x89PNG\r\n\x1a\n", 8) && declares_too_much(entry)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (declares_too_much({data, size})) return -1;  // not kept in the corpus
  auto image = vesk2d::decode_image({data, size});
  if (!image) return 0;
  const uint64_t bytes = uint64_t{image->width} * image->height * 4;
  if (image->frames.empty() || bytes == 0 || bytes > vesk2d::kMaxDecodedBytes) std::abort();
  for (const vesk2d::ImageFrame& f : image->frames)
    if (f.rgba.size() != bytes || f.delay_ms < 10) std::abort();
  return 0;
}
