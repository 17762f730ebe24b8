// Decoding encoded image bytes into 8-bit RGBA pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform_image {

// An image of width × height pixels, 4 bytes each (red, green, blue, alpha), rows top down.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

// The largest side and pixel count accepted, so that a crafted header cannot ask for gigabytes.
inline constexpr uint32_t kMaxImageSide = 16384;
inline constexpr uint64_t kMaxImagePixels = 64ull * 1024 * 1024;

// Decodes the first frame of a PNG or JPEG picture, recognised by its signature. Any decoding
// failure (unknown format, damaged data, a size beyond the limits) gives none.
std::optional<RgbaImage> image_decode_rgba(std::span<const uint8_t> bytes);

}  // namespace platform_image
