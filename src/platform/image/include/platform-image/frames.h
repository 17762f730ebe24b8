// Frame-by-frame image decoders over libpng (with our own APNG splitter), giflib, libwebp and
// libjpeg, and the PNG writer. Every reader works on bytes the caller keeps alive for the
// reader's lifetime; pixels come out as 8-bit RGBA (or RGB where said), straight alpha, rows top
// down. Readers report the picture's size before decoding anything, so the caller can refuse
// sizes it will not hold; a damaged frame ends the reading with Next::Error, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform_image {

enum class Next : uint8_t { Frame, End, Error };

// ---- PNG and APNG ----------------------------------------------------------------------------

// An APNG frame control: where the frame goes on the canvas, how long it shows and what happens
// to it afterwards.
struct PngFrameControl {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  uint16_t delay_num = 0, delay_den = 0;
  uint8_t dispose_op = 0;  // 0 none, 1 background, 2 previous
  uint8_t blend_op = 0;    // 0 source, 1 over
};

struct PngFrame {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::optional<PngFrameControl> control;  // none for a default image outside the animation data
};

class PngFrameReader {
 public:
  // None when the bytes do not start with a PNG signature and a valid header.
  static std::unique_ptr<PngFrameReader> open(std::span<const uint8_t> bytes);
  virtual ~PngFrameReader() = default;
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  // An animation control chunk precedes the image data.
  virtual bool animated() const = 0;
  // The default image first, then each animation frame that follows it.
  virtual Next next(PngFrame& out) = 0;
};

// ---- GIF ---------------------------------------------------------------------------------

struct GifFrame {
  // The frame's rectangle, already cut to the logical screen.
  uint32_t left = 0, top = 0, width = 0, height = 0;
  uint16_t delay_cs = 0;  // hundredths of a second
  uint8_t disposal = 0;   // 2 restore to background, 3 restore previous
  std::vector<uint8_t> rgba;  // the transparent colour index has alpha 0
};

class GifFrameReader {
 public:
  static std::unique_ptr<GifFrameReader> open(std::span<const uint8_t> bytes);
  virtual ~GifFrameReader() = default;
  virtual uint32_t screen_width() const = 0;
  virtual uint32_t screen_height() const = 0;
  virtual Next next(GifFrame& out) = 0;
};

// Frames larger than this many pixels are refused whatever the screen size.
inline constexpr uint64_t kMaxGifFramePixels = 134217728;

// ---- WebP ----------------------------------------------------------------------------------

struct WebpInfo {
  uint32_t width = 0, height = 0;
  bool has_alpha = false;
  bool animated = false;
};
std::optional<WebpInfo> webp_info(std::span<const uint8_t> bytes);
// A still picture as RGBA (with_alpha) or RGB bytes; false when it does not decode.
bool webp_decode_still(std::span<const uint8_t> bytes, bool with_alpha, std::vector<uint8_t>& out);

// An animation composed frame by frame on the decoder's own canvas.
class WebpAnimReader {
 public:
  static std::unique_ptr<WebpAnimReader> open(std::span<const uint8_t> bytes);
  virtual ~WebpAnimReader() = default;
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  // The whole canvas after the next frame, and the frame's end time in milliseconds.
  virtual Next next(std::vector<uint8_t>& rgba, int64_t& end_ms) = 0;
};

// ---- JPEG ------------------------------------------------------------------------------------

struct JpegImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};
// None when the data is damaged or width × height × 4 exceeds max_bytes; libjpeg's own working
// memory is held to max_bytes as well.
std::optional<JpegImage> jpeg_decode_rgba(std::span<const uint8_t> bytes, uint64_t max_bytes);

// ---- PNG writing --------------------------------------------------------------------------

// An 8-bit RGBA PNG of straight pixels (rows `stride` bytes apart); none on failure.
std::optional<std::vector<uint8_t>> png_encode_rgba(const uint8_t* rgba, uint32_t width,
                                                    uint32_t height, size_t stride);

}  // namespace platform_image
