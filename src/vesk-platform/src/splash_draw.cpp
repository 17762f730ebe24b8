// Drawing the splash card in software: the picture scaled into a 16:9 area, a rounded card with a
// thin light rim and a soft shadow below it, and the smoothstep cross-fade.
#include "splash_draw.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "platform-image/decode.h"

namespace vesk_platform::splash {

int round_px(double v) {
  double r = std::round(v);  // halves away from zero
  // Casting a double outside the int range is undefined, so the value is held to the limits first.
  // The negated test also catches NaN, which ends up as the maximum.
  if (!(r < static_cast<double>(std::numeric_limits<int32_t>::max())))
    return std::numeric_limits<int32_t>::max();
  if (r < static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int>(r);
}

Geometry geometry(int screen_w, int screen_h, double dpi) {
  Geometry g;
  // A DPI below 96 counts as 96, so the scale is at least 1; 144 DPI gives 1.5.
  g.scale = std::max(dpi, 96.0) / 96.0;
  g.screen_w = std::max(screen_w, 800);
  g.screen_h = std::max(screen_h, 600);
  // Whole part of 0.7 × the screen side, in integers so that no rounding of 0.7 creeps in.
  const int max_w = static_cast<int>(static_cast<int64_t>(g.screen_w) * 7 / 10);
  const int max_h = static_cast<int>(static_cast<int64_t>(g.screen_h) * 7 / 10);
  int w = round_px(768 * g.scale);
  int h = round_px(432 * g.scale);
  // Each limit that is exceeded shrinks both sides to keep 16:9. For 1920 × 1080 at 192 DPI the
  // wanted 1536 × 864 exceeds the width limit of 1344 and becomes 1344 × 756, which just meets the
  // height limit of 756. The second step only shrinks further, so it cannot break the first limit.
  if (w > max_w) {
    h = static_cast<int>(static_cast<int64_t>(max_w) * 9 / 16);
    w = max_w;
  }
  if (h > max_h) {
    w = static_cast<int>(static_cast<int64_t>(max_h) * 16 / 9);
    h = max_h;
  }
  g.picture_w = std::max(w, 320);
  g.picture_h = std::max(h, 180);
  g.margin = round_px(18 * g.scale);
  // The margin on each side leaves room for the shadow. On 1920 × 1080 at 96 DPI the picture is
  // 768 × 432 and the margin 18, so the window is 804 × 468 at (558, 306).
  g.window_w = g.picture_w + 2 * g.margin;
  g.window_h = g.picture_h + 2 * g.margin;
  g.x = (g.screen_w - g.window_w) / 2;
  g.y = (g.screen_h - g.window_h) / 2;
  return g;
}

std::vector<uint8_t> picture_bitmap(const platform_image::RgbaImage& image, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  const int sw = static_cast<int>(image.width), sh = static_cast<int>(image.height);
  // Without source pixels the result stays all zero, that is, fully transparent.
  if (sw <= 0 || sh <= 0) return out;
  auto src = [&](int x, int y, int ch) {
    return static_cast<double>(image.pixels[(static_cast<size_t>(y) * sw + x) * 4 + ch]);
  };
  for (int y = 0; y < h; ++y) {
    // Maps the centre of a target pixel to source coordinates and holds it inside the image. With
    // 4 source rows on 2 target rows, row 0 gives 0.5 × 4 / 2 - 0.5 = 0.5, an equal mix of source
    // rows 0 and 1.
    double v = std::clamp((y + 0.5) * sh / h - 0.5, 0.0, static_cast<double>(sh - 1));
    int y0 = static_cast<int>(std::floor(v));
    // On the last row both neighbours are the same row, which keeps the read inside the image.
    int y1 = std::min(y0 + 1, sh - 1);
    double fy = v - y0;
    for (int x = 0; x < w; ++x) {
      double u = std::clamp((x + 0.5) * sw / w - 0.5, 0.0, static_cast<double>(sw - 1));
      int x0 = static_cast<int>(std::floor(u));
      int x1 = std::min(x0 + 1, sw - 1);
      double fx = u - x0;
      uint8_t rgb[3];
      for (int ch = 0; ch < 3; ++ch) {
        double top = src(x0, y0, ch) * (1 - fx) + src(x1, y0, ch) * fx;
        double bottom = src(x0, y1, ch) * (1 - fx) + src(x1, y1, ch) * fx;
        rgb[ch] = static_cast<uint8_t>(std::clamp(std::round(top * (1 - fy) + bottom * fy), 0.0, 255.0));
      }
      uint8_t* p = &out[(static_cast<size_t>(y) * w + x) * 4];
      // Red and blue swap places, since the drawing and presenting steps take BGRA. The source
      // alpha is not used: the picture comes out opaque.
      p[0] = rgb[2];
      p[1] = rgb[1];
      p[2] = rgb[0];
      p[3] = 255;
    }
  }
  return out;
}

void draw_caption(std::vector<uint8_t>& picture, int w, int h, double scale, const std::string& caption) {
  if (caption.empty() || w <= 0 || h <= 0) return;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  // The buffer has no padding between rows, so cairo's stride must be exactly w * 4; the size test
  // keeps cairo from writing past the end.
  if (stride != w * 4 || picture.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) return;
  // Opaque BGRA bytes are cairo's native-endian ARGB32 (premultiplying changes nothing).
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(picture.data(), CAIRO_FORMAT_ARGB32, w, h, stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // One line: line breaks in the caption do not start new lines.
  std::string line = caption;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  pango_layout_set_text(layout, line.data(), static_cast<int>(line.size()));
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  // Segoe UI where it is installed, else the system's sans-serif face; the size is the
  // character height in pixels.
  PangoFontDescription* font = pango_font_description_from_string("Segoe UI, Sans");
  pango_font_description_set_weight(font, PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(font, std::max(round_px(13 * scale), 11) * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  // The layout keeps its own copy of the description, so this one can be freed at once.
  pango_font_description_free(font);
  // At scale 1 and a height of 432 the text starts at x = 22, y = 432 - 18 - 20 = 394.
  const int left = round_px(22 * scale);
  const int bottom = h - round_px(18 * scale);
  const int top = bottom - round_px(20 * scale);
  // Left and top aligned in the box [left, W / 2] × [top, bottom], not clipped to it.
  cairo_set_source_rgb(cr, 114 / 255.0, 146 / 255.0, 192 / 255.0);
  cairo_move_to(cr, left, top);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  // Makes sure that pending drawing has reached the picture bytes before the caller reads them.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

namespace {

// Signed distance from (px, py) to the rounded card: negative inside, 0 on the edge.
double card_distance(double px, double py, double cx, double cy, double hw, double hh, double r) {
  // qx and qy measure how far the point lies beyond the inner rectangle whose corners are the
  // centres of the rounding. At the centre of a 768 × 432 card with r = 12 they are -372 and -204,
  // and the result is -204 - 12 = -216, the distance to the nearest edge.
  double qx = std::fabs(px - cx) - hw + r;
  double qy = std::fabs(py - cy) - hh + r;
  return std::min(std::max(qx, qy), 0.0) + std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) - r;
}

uint8_t to_byte(double v) { return static_cast<uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

}  // namespace

std::vector<uint8_t> window_bitmap(const std::vector<uint8_t>& picture, const Geometry& g) {
  const int W = g.picture_w, H = g.picture_h, d = g.margin;
  const int ww = g.window_w, wh = g.window_h;
  const double s = g.scale;
  const double cx = W / 2.0 + d, cy = H / 2.0 + d, hw = W / 2.0, hh = H / 2.0;
  const double r = 12 * s;
  const double sigma = std::max(7.5 * s, 4.0);
  const double shadow_drop = 4 * s;
  std::vector<uint8_t> out(static_cast<size_t>(ww) * static_cast<size_t>(wh) * 4);
  for (int y = 0; y < wh; ++y) {
    for (int x = 0; x < ww; ++x) {
      double px = x + 0.5, py = y + 0.5;
      double dist = card_distance(px, py, cx, cy, hw, hh, r);
      // The share of the pixel that the card covers, which smooths the edge over one pixel: a
      // distance of 0.2 gives 0.3, and half a pixel or more outside gives 0.
      double c = std::clamp(0.5 - dist, 0.0, 1.0);
      double a = 0;
      if (c != 1.0) {
        // Sampling higher up by shadow_drop moves the shadow down by that amount. Fully covered
        // pixels skip this, as the card hides the shadow there.
        double sd = card_distance(px, py - shadow_drop, cx, cy, hw, hh, r);
        // Full strength under the shadow's own shape, then a Gaussian fall-off: at scale 1, 7.5
        // pixels outside leaves 0.26 × exp(-0.5), about 0.16.
        a = sd <= 0 ? 0.26 : 0.26 * std::exp(-(sd * sd) / (2 * sigma * sigma));
      }
      uint8_t* p = &out[(static_cast<size_t>(y) * ww + x) * 4];
      if (c == 0.0) {
        // The shadow is black, so its premultiplied colour is 0 and only alpha carries it.
        p[0] = p[1] = p[2] = 0;
        p[3] = to_byte(255 * a);
        continue;
      }
      int sx = std::clamp(x - d, 0, W - 1), sy = std::clamp(y - d, 0, H - 1);
      const uint8_t* q = &picture[(static_cast<size_t>(sy) * W + sx) * 4];
      bool rim = dist > -1.2 && dist < 0;
      for (int ch = 0; ch < 3; ++ch) {
        double v = q[ch];
        // Moves the colour a tenth of the way to white, so 100 becomes 115.5 before rounding.
        if (rim) v = v + (255 - v) * 0.1;
        p[ch] = to_byte(v * c);
      }
      // The card lies over the shadow, which shows only through the uncovered share: c = 0.5 and a
      // = 0.26 give 0.63, stored as 161. The colours above are multiplied by c alone, because
      // black adds nothing.
      p[3] = to_byte(255 * (c + (1 - c) * a));
    }
  }
  return out;
}

bool Fade::request(std::shared_ptr<platform_window::Mailbox> target, uint64_t now_ms) {
  // The first request wins; a later one can neither restart the fade nor change its target.
  if (fading_) return false;
  fading_ = true;
  start_ms_ = now_ms;
  target_ = std::move(target);
  return true;
}

Fade::Step Fade::step(uint64_t now_ms) const {
  // A time before the start counts as 0, as the unsigned subtraction would wrap.
  double elapsed = now_ms > start_ms_ ? static_cast<double>(now_ms - start_ms_) : 0.0;
  double t = std::min(elapsed / kDurationMs, 1.0);
  // Smoothstep, slow at both ends: t = 0.25 gives e = 0.15625, so the splash gets alpha 215 and
  // the target 40. The step depends only on the time, so a late tick does not lengthen the fade.
  double e = t * t * (3 - 2 * t);
  Step s;
  s.splash_alpha = to_byte(255 * (1 - e));
  s.target_alpha = to_byte(255 * e);
  s.done = t >= 1.0;
  return s;
}

}  // namespace vesk_platform::splash
