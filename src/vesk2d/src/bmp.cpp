// BMP and icon/cursor files, parsed here rather than by a decoder package: 8-bit palette and 24-
// and 32-bit direct colour, bottom-up or top-down, uncompressed (or bit fields read as plain).
// Every size is checked against the bytes at hand before anything is allocated, and the output
// is held to the codec's pixel limit, so a header claiming 65535 × 65535 costs nothing.
#include <cstring>
#include <new>

#include "codec_internal.h"

namespace vesk2d::detail {

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// A device-independent bitmap; `pixel_offset` is used only after a file header.
std::optional<DecodedImage> decode_dib(std::span<const uint8_t> bm, bool file_header,
                                       uint64_t pixel_offset, bool icon) {
  const uint64_t size = bm.size();
  if (size < 40) return std::nullopt;
  const uint8_t* p = bm.data();
  const uint32_t header_size = le32(p);
  const int32_t width = static_cast<int32_t>(le32(p + 4));
  const int32_t height = static_cast<int32_t>(le32(p + 8));
  const uint16_t bpp = le16(p + 14);
  const uint32_t compression = le32(p + 16);
  const uint32_t colors_used = le32(p + 32);
  if (header_size < 40 || header_size > size || width <= 0 || height == 0) return std::nullopt;
  if (bpp != 8 && bpp != 24 && bpp != 32) return std::nullopt;
  if (compression != 0 && compression != 3) return std::nullopt;

  uint64_t rows = height < 0 ? uint64_t(-int64_t{height}) : uint64_t(height);
  if (icon) rows >>= 1;
  if (rows == 0) return std::nullopt;
  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t header_end = uint64_t{header_size} + (compression == 3 && header_size == 40 ? 12 : 0);
  const uint64_t palette_len = (colors_used != 0 || bpp > 8) ? colors_used : (1u << bpp);
  const uint64_t palette_bytes = 4 * palette_len;
  const uint64_t start = file_header ? pixel_offset : header_end + palette_bytes;
  const uint64_t row_len = (w * (bpp / 8) + 3) & ~uint64_t{3};

  // Everything the pixels need must be in the file before the output is allocated.
  if (bpp == 8 && (header_end > size || palette_bytes > size - header_end)) return std::nullopt;
  if (start > size || rows > (size - start) / row_len) return std::nullopt;
  if (w > kMaxDecodedBytes / 4 / rows) return std::nullopt;

  std::vector<uint8_t> out;
  try {
    out.assign(static_cast<size_t>(w * rows * 4), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  bool any_alpha = false;
  for (uint64_t r = 0; r < rows; ++r) {
    const uint64_t stored = height < 0 ? r : rows - 1 - r;
    const uint8_t* src = p + start + stored * row_len;
    uint8_t* dst = out.data() + r * w * 4;
    for (uint64_t x = 0; x < w; ++x, dst += 4) {
      if (bpp == 8) {
        const uint32_t index = src[x];
        if (index >= palette_len) continue;  // stays transparent black
        const uint8_t* entry = p + header_end + 4 * index;
        dst[0] = entry[2];
        dst[1] = entry[1];
        dst[2] = entry[0];
        dst[3] = 255;
      } else {
        const uint8_t* s = src + x * (bpp / 8);
        dst[0] = s[2];
        dst[1] = s[1];
        dst[2] = s[0];
        dst[3] = bpp == 32 ? s[3] : 255;
        if (bpp == 32 && s[3] != 0) any_alpha = true;
      }
    }
  }
  // A 32-bit bitmap whose fourth bytes are all 0 does not use them as alpha.
  if (bpp == 32 && !any_alpha)
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  DecodedImage d;
  d.width = static_cast<uint32_t>(w);
  d.height = static_cast<uint32_t>(rows);
  d.frames.push_back(ImageFrame{std::move(out), 100});
  return d;
}

}  // namespace

std::optional<DecodedImage> decode_bmp(std::span<const uint8_t> bytes) {
  if (bytes.size() < 54) return std::nullopt;
  const uint32_t offset = le32(bytes.data() + 10);
  return decode_dib(bytes.subspan(14), true, offset < 14 ? 0 : uint64_t{offset} - 14, false);
}

std::optional<DecodedImage> decode_icon(std::span<const uint8_t> bytes) {
  const uint64_t size = bytes.size();
  if (size <= 5) return std::nullopt;
  const uint8_t* p = bytes.data();
  const uint32_t count = le16(p + 4);
  if (count == 0 || 6 + 16 * uint64_t{count} > size) return std::nullopt;
  int best = -1;
  uint64_t best_area = 0, best_offset = 0, best_size = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = p + 6 + 16 * i;
    const uint64_t data_size = le32(e + 8), data_offset = le32(e + 12);
    if (data_offset > size || data_size > size - data_offset) continue;
    const uint64_t w = e[0] == 0 ? 256 : e[0], h = e[1] == 0 ? 256 : e[1];
    if (best < 0 || w * h > best_area) {
      best = static_cast<int>(i);
      best_area = w * h;
      best_offset = data_offset;
      best_size = data_size;
    }
  }
  if (best < 0) return std::nullopt;
  auto data = bytes.subspan(static_cast<size_t>(best_offset), static_cast<size_t>(best_size));
  if (data.size() >= 8 && std::memcmp(data.data(), kPngSignature, 8) == 0)
    return decode_png_file(data);
  return decode_dib(data, false, 0, true);
}

}  // namespace vesk2d::detail
