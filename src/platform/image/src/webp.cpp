// WebP through libwebp: still pictures with WebPDecode*Into, animations with WebPAnimDecoder,
// which composes every frame onto its own canvas.
#include <webp/decode.h>
#include <webp/demux.h>

#include <limits>
#include <new>

#include "platform-image/frames.h"

namespace platform_image {

// Reads WebP data into plain RGB or RGBA bytes. webp_info looks at the header alone, and
// webp_decode_still uses it to size the output and to turn animations away. Those go through
// WebpAnimReader::open, whose reader is then asked for one full canvas after another until it
// reports End or Error.
std::optional<WebpInfo> webp_info(std::span<const uint8_t> bytes) {
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &f) != VP8_STATUS_OK) return std::nullopt;
  if (f.width <= 0 || f.height <= 0) return std::nullopt;
  return WebpInfo{static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.height),
                  f.has_alpha != 0, f.has_animation != 0};
}

bool webp_decode_still(std::span<const uint8_t> bytes, bool with_alpha, std::vector<uint8_t>& out) {
  auto info = webp_info(bytes);
  if (!info || info->animated) return false;
  const uint64_t channels = with_alpha ? 4 : 3;
  const uint64_t stride = uint64_t{info->width} * channels;
  const uint64_t size = stride * info->height;
  // The decoder takes the stride as an int. A 100 by 50 picture with alpha has a stride of 400 and
  // needs 20000 bytes.
  if (stride > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
  try {
    out.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint8_t* r = with_alpha
                   ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.data(), out.size(),
                                        static_cast<int>(stride))
                   : WebPDecodeRGBInto(bytes.data(), bytes.size(), out.data(), out.size(),
                                       static_cast<int>(stride));
  return r != nullptr;
}

namespace {

class AnimReader final : public WebpAnimReader {
 public:
  // Also runs when start fails half-way; decoder_ stays null until the decoder exists.
  ~AnimReader() override {
    if (decoder_) WebPAnimDecoderDelete(decoder_);
  }

  bool start(std::span<const uint8_t> bytes) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return false;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    // The decoder refers to these bytes without copying them, so the caller must keep them
    // unchanged for as long as the reader lives.
    WebPData data{bytes.data(), bytes.size()};
    decoder_ = WebPAnimDecoderNew(&data, &options);
    if (!decoder_) return false;
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder_, &info)) return false;
    width_ = info.canvas_width;
    height_ = info.canvas_height;
    return width_ > 0 && height_ > 0;
  }

  uint32_t width() const override { return width_; }
  uint32_t height() const override { return height_; }

  Next next(std::vector<uint8_t>& rgba, int64_t& end_ms) override {
    if (!WebPAnimDecoderHasMoreFrames(decoder_)) return Next::End;
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    // The timestamp is the end of the frame counted from the start of the animation: frames of 100
    // ms and 50 ms give 100 and 150.
    if (!WebPAnimDecoderGetNext(decoder_, &canvas, &timestamp) || !canvas) return Next::Error;
    try {
      // The canvas belongs to the decoder, which draws the next frame over it, so the pixels are
      // copied out. MODE_RGBA makes it four bytes a pixel.
      rgba.assign(canvas, canvas + size_t{width_} * height_ * 4);
    } catch (const std::bad_alloc&) {
      return Next::Error;
    }
    end_ms = timestamp;
    return Next::Frame;
  }

 private:
  WebPAnimDecoder* decoder_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<WebpAnimReader> WebpAnimReader::open(std::span<const uint8_t> bytes) {
  try {
    auto r = std::make_unique<AnimReader>();
    // On failure the unique_ptr destroys the reader and, with it, any decoder already made.
    if (!r->start(bytes)) return nullptr;
    return r;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace platform_image
