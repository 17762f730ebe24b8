// The splash's first-frame decoder: PNG through libpng's simplified reader, JPEG through the
// frame decoders' JPEG reader, both held to the splash's own size limits.
#include "platform-image/decode.h"

#include <algorithm>
#include <cstring>

#include <png.h>

#include "platform-image/frames.h"

namespace platform_image {

namespace {

// Picks a decoder by the leading signature bytes, so neither library sees data of another kind.
// Both paths apply the same size test, but at different points: PNG right after its header is read
// and before any pixel memory is taken, JPEG once the decoded picture is back.
bool size_acceptable(uint64_t w, uint64_t h) {
  // The product is taken in 64 bits. 8192 × 8192 is exactly 67108864 and passes; 16384 × 16384
  // passes both side tests but fails this one.
  return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels;
}

std::optional<RgbaImage> decode_png(std::span<const uint8_t> bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  if (!size_acceptable(image.width, image.height)) {
    png_image_free(&image);
    return std::nullopt;
  }
  // The format must be set before PNG_IMAGE_SIZE, which derives the buffer size from it; RGBA
  // gives width × height × 4.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  png_image_free(&image);
  return out;
}

std::optional<RgbaImage> decode_jpeg(std::span<const uint8_t> bytes) {
  // The byte budget bounds the area only. A 20000 × 100 picture fits it and is turned down by the
  // side limit below.
  auto image = jpeg_decode_rgba(bytes, kMaxImagePixels * 4);
  if (!image || !size_acceptable(image->width, image->height)) return std::nullopt;
  return RgbaImage{image->width, image->height, std::move(image->rgba)};
}

bool starts_with(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> sig) {
  if (bytes.size() < sig.size()) return false;
  return std::equal(sig.begin(), sig.end(), bytes.begin());
}

}  // namespace

std::optional<RgbaImage> image_decode_rgba(std::span<const uint8_t> bytes) {
  if (starts_with(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return decode_png(bytes);
  if (starts_with(bytes, {0xFF, 0xD8, 0xFF})) return decode_jpeg(bytes);
  return std::nullopt;
}

}  // namespace platform_image
