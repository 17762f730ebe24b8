// The rules of image decoding on top of the platform decoders: format recognition, size limits,
// the flattening of APNG, GIF and WebP animations into complete frames with their delays, and
// PNG encoding of premultiplied pixels.
#include "vesk2d/codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "codec_internal.h"
#include "platform-image/frames.h"

namespace vesk2d {

namespace {

using platform_image::Next;

// The length test comes first, so an input too short for the signature answers false and is not
// read past its end; "WEBP" at 8 needs 12 bytes.
bool starts_with(std::span<const uint8_t> b, std::initializer_list<uint8_t> sig, size_t at = 0) {
  if (b.size() < at + sig.size()) return false;
  return std::equal(sig.begin(), sig.end(), b.begin() + static_cast<ptrdiff_t>(at));
}

// Delays of 0 to 10 ms become 10 and 11 stays 11, so no frame has a zero delay; the upper cap
// keeps the result within a signed 32-bit value.
uint32_t short_delay(uint64_t ms) {
  if (ms < 11) return 10;
  return static_cast<uint32_t>(std::min<uint64_t>(ms, 0x7FFFFFFF));
}

// An animation being flattened: the canvas, the frames so far and the total-size rule.
class Animation {
 public:
  Animation(uint32_t w, uint32_t h) : w_(w), h_(h) {}

  // Must succeed before the canvas is drawn on. Allocating here and not in the constructor turns a
  // failed allocation into false; the canvas begins as transparent black.
  bool start() {
    try {
      canvas_.assign(bytes(), 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  std::vector<uint8_t>& canvas() { return canvas_; }
  uint64_t bytes() const { return uint64_t{w_} * h_ * 4; }

  // False when the frames would pass the limit: the whole animation is then dropped.
  bool append(uint32_t delay_ms) {
    // Counts the frames already kept plus the one about to be added, but not the working canvas
    // itself.
    if (bytes() + kept_ > kMaxDecodedBytes) return false;
    // The canvas is copied, not moved, because the next frame is drawn over what this one left.
    out_.frames.push_back(ImageFrame{canvas_, delay_ms});
    kept_ += bytes();
    return true;
  }

  // Moves the frames out, so it is the last call on the object. An animation that got no frame
  // gives none, not an empty image.
  std::optional<DecodedImage> finish() {
    if (out_.frames.empty()) return std::nullopt;
    out_.width = w_;
    out_.height = h_;
    return std::move(out_);
  }

 private:
  uint32_t w_, h_;
  std::vector<uint8_t> canvas_;
  uint64_t kept_ = 0;
  DecodedImage out_;
};

DecodedImage still(uint32_t w, uint32_t h, std::vector<uint8_t> rgba) {
  DecodedImage d;
  d.width = w;
  d.height = h;
  d.frames.push_back(ImageFrame{std::move(rgba), 100});
  return d;
}

// ---- PNG -----------------------------------------------------------------------------------

std::optional<DecodedImage> decode_png(std::span<const uint8_t> bytes) {
  auto reader = platform_image::PngFrameReader::open(bytes);
  if (!reader) return std::nullopt;
  const uint32_t w = reader->width(), h = reader->height();
  if (w == 0 || h == 0 || uint64_t{w} * h * 4 > kMaxDecodedBytes) return std::nullopt;
  platform_image::PngFrame frame;
  // A still PNG must deliver one frame covering the whole image; a smaller one is refused, as
  // nothing is composited here.
  if (!reader->animated()) {
    if (reader->next(frame) != Next::Frame || frame.width != w || frame.height != h)
      return std::nullopt;
    return still(w, h, std::move(frame.rgba));
  }
  Animation anim(w, h);
  if (!anim.start()) return std::nullopt;
  std::vector<uint8_t> previous;
  // Any answer but Frame ends the loop, whether end of data or an error, so frames completed
  // before the damage are still returned by finish().
  while (reader->next(frame) == Next::Frame) {
    platform_image::PngFrameControl c;
    uint32_t delay = 100;
    if (frame.control) {
      c = *frame.control;
      // A zero denominator counts as hundredths of a second: 3 over 0 gives 3 * 1000 / 100 = 30
      // ms.
      const uint64_t den = c.delay_den == 0 ? 100 : c.delay_den;
      delay = short_delay(uint64_t{c.delay_num} * 1000 / den);
    } else {
      // A frame without control data takes its size from its own pixels, which lets it pass the
      // size comparison below; its delay stays 100 ms.
      c.width = frame.width;
      c.height = frame.height;
    }
    if (c.width != frame.width || c.height != frame.height) break;
    std::vector<uint8_t>& canvas = anim.canvas();
    // Operation 2 restores what was there before this frame, so the copy has to be taken before
    // compositing.
    if (c.dispose_op == 2) previous = canvas;
    composite_frame(canvas, w, h, frame.rgba, c.x, c.y, c.width, c.height, c.blend_op == 1);
    // The append sits between drawing and disposal: the kept frame shows the canvas as drawn, and
    // disposal only prepares the ground for the next frame.
    if (!anim.append(delay)) return std::nullopt;
    if (c.dispose_op == 1) clear_frame_rect(canvas, w, h, c.x, c.y, c.width, c.height);
    // A swap is enough, since `previous` is overwritten before it is read again.
    if (c.dispose_op == 2) canvas.swap(previous);
  }
  return anim.finish();
}

// ---- GIF -----------------------------------------------------------------------------------

std::optional<DecodedImage> decode_gif(std::span<const uint8_t> bytes) {
  auto reader = platform_image::GifFrameReader::open(bytes);
  if (!reader) return std::nullopt;
  const uint32_t w = reader->screen_width(), h = reader->screen_height();
  if (w == 0 || h == 0 || uint64_t{w} * h > kMaxGifPixels) return std::nullopt;
  Animation anim(w, h);
  if (!anim.start()) return std::nullopt;
  std::vector<uint8_t> previous;
  platform_image::GifFrame frame;
  while (reader->next(frame) == Next::Frame) {
    std::vector<uint8_t>& canvas = anim.canvas();
    // Same order as for PNG: save, draw, append, dispose. Disposal 3 brings back the saved canvas,
    // and 2 clears the rectangle to transparent, not to a background colour.
    if (frame.disposal == 3) previous = canvas;
    composite_frame(canvas, w, h, frame.rgba, frame.left, frame.top, frame.width, frame.height,
                    true);
    // GIF delays are in hundredths of a second: 7 becomes 70 ms, and 0 ends up as the 10 ms
    // minimum.
    if (!anim.append(short_delay(uint64_t{frame.delay_cs} * 10))) return std::nullopt;
    if (frame.disposal == 2)
      clear_frame_rect(canvas, w, h, frame.left, frame.top, frame.width, frame.height);
    if (frame.disposal == 3) canvas.swap(previous);
  }
  return anim.finish();
}

// ---- JPEG and WebP ---------------------------------------------------------------------------

std::optional<DecodedImage> decode_jpeg(std::span<const uint8_t> bytes) {
  auto image = platform_image::jpeg_decode_rgba(bytes, kMaxDecodedBytes);
  // The buffer must be exactly four bytes per pixel, so the stated size can be relied on when
  // indexing the frame.
  if (!image || image->width == 0 || image->height == 0 ||
      image->rgba.size() != uint64_t{image->width} * image->height * 4)
    return std::nullopt;
  return still(image->width, image->height, std::move(image->rgba));
}

// Leftover bytes that make no full pixel are dropped: 7 bytes in give 2 pixels, 8 bytes out.
std::vector<uint8_t> rgb_to_rgba(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out(rgb.size() / 3 * 4);
  for (size_t i = 0, j = 0; i + 2 < rgb.size(); i += 3, j += 4) {
    out[j] = rgb[i];
    out[j + 1] = rgb[i + 1];
    out[j + 2] = rgb[i + 2];
    out[j + 3] = 255;
  }
  return out;
}

std::optional<DecodedImage> decode_webp(std::span<const uint8_t> bytes) {
  auto info = platform_image::webp_info(bytes);
  if (!info || info->width == 0 || info->height == 0) return std::nullopt;
  const uint32_t w = info->width, h = info->height;
  if (uint64_t{w} * h * (info->has_alpha ? 4 : 3) > kMaxDecodedBytes) return std::nullopt;
  if (!info->animated) {
    std::vector<uint8_t> px;
    // The alpha flag also sets the layout of `px`: four bytes per pixel with alpha, three without,
    // which is why the latter is expanded below.
    if (!platform_image::webp_decode_still(bytes, info->has_alpha, px)) return std::nullopt;
    return still(w, h, info->has_alpha ? std::move(px) : rgb_to_rgba(px));
  }
  auto reader = platform_image::WebpAnimReader::open(bytes);
  if (!reader || reader->width() != w || reader->height() != h) return std::nullopt;
  Animation anim(w, h);
  if (!anim.start()) return std::nullopt;
  int64_t last_end = 0, end = 0;
  // The reader fills the canvas with the whole picture, so there is no compositing or disposal
  // here. As it is handed the vector itself, the size is checked again before the copy.
  while (reader->next(anim.canvas(), end) == Next::Frame) {
    if (anim.canvas().size() != anim.bytes()) break;
    // `end` is a running timestamp, so the delay is the difference: ends of 40 and 100 give 40 and
    // 60 ms. A timestamp going backwards counts as 0, which short_delay raises to 10.
    const int64_t duration = std::max<int64_t>(end - last_end, 0);
    last_end = end;
    if (!anim.append(short_delay(static_cast<uint64_t>(duration)))) return std::nullopt;
  }
  return anim.finish();
}

// Only the leading bytes decide, not a file name or type. Each format's signature starts with a
// different byte, so the order of the tests does not matter.
std::optional<DecodedImage> decode_any(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  if (starts_with(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return decode_png(bytes);
  if (starts_with(bytes, {'G', 'I', 'F', '8', '7', 'a'}) ||
      starts_with(bytes, {'G', 'I', 'F', '8', '9', 'a'}))
    return decode_gif(bytes);
  if (starts_with(bytes, {0xFF, 0xD8, 0xFF})) return decode_jpeg(bytes);
  if (bytes.size() > 11 && starts_with(bytes, {'R', 'I', 'F', 'F'}) &&
      starts_with(bytes, {'W', 'E', 'B', 'P'}, 8))
    return decode_webp(bytes);
  if (starts_with(bytes, {'B', 'M'})) return detail::decode_bmp(bytes);
  if (starts_with(bytes, {0, 0, 1, 0}) || starts_with(bytes, {0, 0, 2, 0}))
    return detail::decode_icon(bytes);
  return std::nullopt;
}

}  // namespace

namespace detail {

// Gives the icon parser a way to decode_png, which is local to this source.
std::optional<DecodedImage> decode_png_file(std::span<const uint8_t> bytes) {
  return decode_png(bytes);
}

}  // namespace detail

// Catches allocation failures the decoders let through, such as the canvas copy in append(). A
// returned image has at least one frame.
std::optional<DecodedImage> decode_image(std::span<const uint8_t> bytes) {
  try {
    auto d = decode_any(bytes);
    if (!d || d->frames.empty()) return std::nullopt;
    return d;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<RgbaImage> image_decode_rgba(std::span<const uint8_t> bytes) {
  auto d = decode_image(bytes);
  // Sizes from 0x80000000 up would turn negative in the signed fields of the result.
  if (!d || d->width >= 0x80000000u || d->height >= 0x80000000u) return std::nullopt;
  return RgbaImage{static_cast<int32_t>(d->width), static_cast<int32_t>(d->height),
                   std::move(d->frames)};
}

// ---- compositing animation frames -------------------------------------------------------------

namespace {

// Clamped to 0..255, halves away from zero, in f32.
uint8_t round_byte(float v) {
  v = std::round(v);
  return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

void composite_frame(std::span<uint8_t> canvas, uint32_t cw, uint32_t ch,
                     std::span<const uint8_t> frame, uint32_t x, uint32_t y, uint32_t w,
                     uint32_t h, bool blend) {
  // Buffers too small for the stated sizes leave the canvas untouched, and the caller is not told.
  if (canvas.size() < uint64_t{cw} * ch * 4 || frame.size() < uint64_t{w} * h * 4) return;
  const uint32_t x1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{x} + w, cw));
  const uint32_t y1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{y} + h, ch));
  for (uint32_t cy = y; cy < y1; ++cy) {
    uint8_t* dst = canvas.data() + (size_t{cy} * cw + x) * 4;
    // Source rows are stepped by the full frame width even when the right edge is cut: at x 90,
    // width 20 on a canvas of 100, 10 pixels are drawn and 20 skipped.
    const uint8_t* src = frame.data() + size_t{cy - y} * w * 4;
    if (!blend) {
      std::memcpy(dst, src, size_t{x1 - x} * 4);
      continue;
    }
    for (uint32_t i = 0; i < x1 - x; ++i, dst += 4, src += 4) {
      const uint8_t sa = src[3], da = dst[3];
      if (sa == 0) continue;
      // An opaque source or an empty destination makes the result equal the source, so it is
      // copied without rounding.
      if (sa == 255 || da == 0) {
        std::memcpy(dst, src, 4);
        continue;
      }
      const float s = sa / 255.0f, d = da / 255.0f;
      // Source-over for straight alpha; `r` is the resulting alpha and cannot be 0, as `sa` is
      // not. With both alphas 128, r is about 0.752, stored as 192, and colour 200 over 0 gives
      // 134.
      const float r = (1 - s) * d + s;
      for (int c = 0; c < 3; ++c)
        dst[c] = round_byte((dst[c] * d * (1 - s) + src[c] * s) / r);
      dst[3] = round_byte(r * 255);
    }
  }
}

void clear_frame_rect(std::span<uint8_t> canvas, uint32_t cw, uint32_t ch, uint32_t x, uint32_t y,
                      uint32_t w, uint32_t h) {
  // With x beyond the canvas, x1 - x would wrap to a huge length. For y no test is needed, because
  // the row loop then does not run.
  if (canvas.size() < uint64_t{cw} * ch * 4 || x >= cw) return;
  const uint32_t x1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{x} + w, cw));
  const uint32_t y1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{y} + h, ch));
  for (uint32_t cy = y; cy < y1; ++cy)
    std::memset(canvas.data() + (size_t{cy} * cw + x) * 4, 0, size_t{x1 - x} * 4);
}

// ---- PNG encoding -----------------------------------------------------------------------------

std::optional<std::vector<uint8_t>> encode_png_premultiplied(std::span<const uint8_t> pixels,
                                                             uint32_t width, uint32_t height,
                                                             size_t stride) {
  const uint64_t row = uint64_t{width} * 4;
  if (height == 0 || width == 0 || stride < row) return std::nullopt;
  // The last row needs only its pixels, not a full stride: width 2, height 3, stride 12 needs 2 *
  // 12 + 8 = 32 bytes.
  const uint64_t rows_before = height - 1;
  // Tested by division so that the sum on the next line cannot overflow; a single row skips it,
  // which also avoids dividing by 0.
  if (rows_before != 0 && stride > (UINT64_MAX - row) / rows_before) return std::nullopt;
  if (rows_before * stride + row > pixels.size()) return std::nullopt;
  std::vector<uint8_t> straight;
  try {
    // row * height cannot overflow: stride is at least row, so the product is no more than the
    // size of `pixels`.
    straight.resize(static_cast<size_t>(row * height));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = pixels.data() + size_t{y} * stride;
    uint8_t* dst = straight.data() + size_t{y} * row;
    for (uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
      const uint32_t a = src[3];
      if (a == 255) {
        std::memcpy(dst, src, 4);
        continue;
      }
      // Colour cannot be recovered from alpha 0, and the division below would be by zero.
      if (a == 0) {
        std::memset(dst, 0, 4);
        continue;
      }
      // Undoes the premultiplication, rounding to nearest: 50 at alpha 100 gives (12750 + 50) /
      // 100 = 128. A colour above its alpha is not valid premultiplied data and is capped: 120 at
      // alpha 100 would give 306.
      for (int c = 0; c < 3; ++c)
        dst[c] = static_cast<uint8_t>(std::min<uint32_t>((src[c] * 255u + a / 2) / a, 255));
      dst[3] = static_cast<uint8_t>(a);
    }
  }
  return platform_image::png_encode_rgba(straight.data(), width, height, static_cast<size_t>(row));
}

// Tightly packed rows, otherwise the same path: the pixels are taken as premultiplied, so colours
// under partial alpha are divided by it.
std::optional<std::vector<uint8_t>> encode_png_rgba(std::span<const uint8_t> pixels,
                                                    uint32_t width, uint32_t height) {
  return encode_png_premultiplied(pixels, width, height, size_t{width} * 4);
}

}  // namespace vesk2d
