// Image decoding and PNG encoding. Every picture the system shows is turned from file bytes into
// straight 8-bit RGBA frames by decode_image, which recognises PNG (and APNG), GIF, JPEG, WebP,
// BMP and ICO/CUR from the leading bytes. Animations are flattened into complete frames with
// display times. Every failure (unknown format, damage, truncation, a size limit) gives none;
// nothing is reported and no partial picture is returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vesk2d {

// One complete picture: width × height × 4 bytes R, G, B, A, straight alpha, rows top down.
struct ImageFrame {
  std::vector<uint8_t> rgba;
  uint32_t delay_ms = 100;  // how long the frame shows; 100 for still pictures
};

struct DecodedImage {
  uint32_t width = 0, height = 0;
  std::vector<ImageFrame> frames;  // never empty, all of the image's size
};

struct RgbaImage {
  int32_t width = 0, height = 0;
  std::vector<ImageFrame> frames;
};

// A picture (an animation's canvas) holds at most this many bytes of decoded pixels, and so do
// an animation's frames together.
inline constexpr uint64_t kMaxDecodedBytes = 536870912;
// The GIF form of the same limit.
inline constexpr uint64_t kMaxGifPixels = 134217728;

std::optional<DecodedImage> decode_image(std::span<const uint8_t> bytes);
// decode_image for callers that keep sizes in signed 32-bit integers.
std::optional<RgbaImage> image_decode_rgba(std::span<const uint8_t> bytes);

// PNG file bytes of premultiplied RGBA pixels (rows `stride` bytes apart), un-premultiplied on
// the way; none for a bad size or stride or a short buffer.
std::optional<std::vector<uint8_t>> encode_png_premultiplied(std::span<const uint8_t> pixels,
                                                             uint32_t width, uint32_t height,
                                                             size_t stride);
std::optional<std::vector<uint8_t>> encode_png_rgba(std::span<const uint8_t> pixels,
                                                    uint32_t width, uint32_t height);

// Places a frame's straight RGBA pixels (w × h) at (x, y) of an animation canvas (cw × ch):
// replacing, or blending over what is there. Only pixels inside both rectangles are touched.
void composite_frame(std::span<uint8_t> canvas, uint32_t cw, uint32_t ch,
                     std::span<const uint8_t> frame, uint32_t x, uint32_t y, uint32_t w,
                     uint32_t h, bool blend);
// Clears a rectangle of the canvas to transparent black.
void clear_frame_rect(std::span<uint8_t> canvas, uint32_t cw, uint32_t ch, uint32_t x, uint32_t y,
                      uint32_t w, uint32_t h);

}  // namespace vesk2d
