// Drawing helpers of the view faces.
#include "view_draw.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "vesk-render/path.h"
#include "vesk-ui/game.h"
#include "vesk-text/text.h"

namespace vesk_ui::views {

using vesk_render::CanvasPaint;
using vesk_render::PathBuilder;
using vesk_render::Rect;
using vesk_render::RoundedRect;

namespace {

// Tests two values at once so that a caller can check a point per call. One NaN or infinite
// coordinate makes it false, and the shape is then dropped before it reaches the canvas.
bool finite(float a, float b) {
  return std::isfinite(a) && std::isfinite(b);
}

}  // namespace

CanvasPaint fill_paint(ArgbColor color) {
  CanvasPaint p;
  p.color = color;
  return p;
}

CanvasPaint stroke_paint(ArgbColor color, float width) {
  CanvasPaint p = fill_paint(color);
  p.stroke = true;
  p.stroke_width = width;
  return p;
}

void stroke_segment(DrawContext& ctx, float x0, float y0, float x1, float y1, ArgbColor color,
                    float width) {
  if (!finite(x0, y0) || !finite(x1, y1)) return;
  ctx.stroke_line(x0, y0, x1, y1, stroke_paint(color, width));
}

// Builds the rectangle by hand from the segment's direction and hands it over as a four-point
// polygon. The width test is written so that NaN fails it along with zero, negative and infinite
// widths.
void fill_segment(DrawContext& ctx, float x0, float y0, float x1, float y1, ArgbColor color, float width) {
  if (!finite(x0, y0) || !finite(x1, y1) || !(width > 0 && width < std::numeric_limits<float>::infinity()))
    return;
  // Widening to double before subtracting keeps the difference of two huge finite floats from
  // overflowing.
  const double dx = double{x1} - x0, dy = double{y1} - y0, len = std::hypot(dx, dy);
  // Coincident ends give no direction to divide by, so that case is left to the stroke.
  if (!(len > 0 && std::isfinite(len))) {
    stroke_segment(ctx, x0, y0, x1, y1, color, width);
    return;
  }
  // (nx, ny) is the segment's normal at half the width. From (0, 0) to (10, 0) at width 2 it is
  // (0, 1), which gives the corners (0, 1), (10, 1), (10, -1) and (0, -1).
  const double nx = -dy / len * width / 2, ny = dx / len * width / 2;
  const vesk_render::Point quad[4] = {
      {static_cast<float>(x0 + nx), static_cast<float>(y0 + ny)},
      {static_cast<float>(x1 + nx), static_cast<float>(y1 + ny)},
      {static_cast<float>(x1 - nx), static_cast<float>(y1 - ny)},
      {static_cast<float>(x0 - nx), static_cast<float>(y0 - ny)}};
  ctx.fill_polygon(quad, fill_paint(color));
}

// Copies and checks every point before drawing anything, so one bad point drops the whole polygon
// instead of leaving a partial fill. Fewer than three points draw nothing.
void fill_polygon(DrawContext& ctx, std::span<const ScreenPoint> points, ArgbColor fill,
                  std::optional<ArgbColor> outline, float outline_width) {
  if (points.size() < 3) return;
  // Faces come by the hundred a frame: the fill goes to the canvas as a polygon, and a path is
  // built only for an outline.
  thread_local std::vector<vesk_render::Point> pts;
  // The buffer outlives the call and may still hold points from a polygon abandoned halfway, so it
  // is emptied first; its capacity stays for the next face.
  pts.clear();
  for (const ScreenPoint& p : points) {
    if (!finite(p.x, p.y)) return;
    pts.push_back({p.x, p.y});
  }
  ctx.fill_polygon(pts, fill_paint(fill));
  if (!outline) return;
  PathBuilder b;
  b.move_to(pts[0].x, pts[0].y);
  for (size_t i = 1; i < pts.size(); ++i) b.line_to(pts[i].x, pts[i].y);
  b.close();
  if (auto path = b.finish()) ctx.draw_path(*path, stroke_paint(*outline, outline_width));
}

void fill_star(DrawContext& ctx, float cx, float cy, float outer, float inner, ArgbColor fill,
               std::optional<ArgbColor> outline, float outline_width) {
  const auto points = star_points(cx, cy, outer, inner);
  fill_polygon(ctx, points, fill, outline, outline_width);
}

// The radius test also turns away NaN, since every comparison with it is false.
void fill_disc(DrawContext& ctx, float cx, float cy, float r, ArgbColor color) {
  if (!finite(cx, cy) || !(r > 0 && r < std::numeric_limits<float>::infinity())) return;
  ctx.draw_circle(cx, cy, r, fill_paint(color));
}

void stroke_circle(DrawContext& ctx, float cx, float cy, float r, float width, ArgbColor color) {
  if (!finite(cx, cy) || !(r > 0 && r < std::numeric_limits<float>::infinity())) return;
  ctx.draw_circle(cx, cy, r, stroke_paint(color, width));
}

// The dots come in a second pass so that they cover the joints of the segments. A single point
// gives just a dot; a point that is not finite loses its dot and the segments touching it, while
// the rest still draw.
void polyline_with_dots(DrawContext& ctx, std::span<const ScreenPoint> points, ArgbColor color) {
  for (size_t i = 1; i < points.size(); ++i)
    stroke_segment(ctx, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, color, 2);
  for (const ScreenPoint& p : points) fill_disc(ctx, p.x, p.y, 2.8f, color);
}

float draw_ui_text(DrawContext& ctx, std::string_view text, float size, float x, float y,
                   ArgbColor color) {
  if (text.empty()) return 0;
  const vesk_text::TextBuffer buffer =
      vesk_text::make_ui_text_buffer(ctx.text.engine, text, size, std::nullopt, std::nullopt);
  ctx.draw_text(buffer, x, y, color);
  return vesk_text::text_buffer_width(buffer);
}

// Lays the text out with the same arguments as draw_ui_text, and the two must stay alike for the
// measured width to match the drawn one.
float measure_ui_text(DrawContext& ctx, std::string_view text, float size) {
  if (text.empty()) return 0;
  return vesk_text::text_buffer_width(
      vesk_text::make_ui_text_buffer(ctx.text.engine, text, size, std::nullopt, std::nullopt));
}

// Reorders the caller's vector in place. Fill and outline are drawn face by face, so a nearer face
// also covers the outlines of those behind it.
void draw_faces(DrawContext& ctx, std::vector<CameraFace>& faces, float outline_width) {
  game_sort_faces(faces);
  for (const CameraFace& f : faces) {
    const std::span<const ScreenPoint> pts(f.points.data(), f.triangle ? 3 : 4);
    fill_polygon(ctx, pts, f.fill,
                 f.outline ? std::optional<ArgbColor>(f.outline_color) : std::nullopt, outline_width);
  }
}

void draw_viewport_image(DrawContext& ctx, const ViewportImage& image, const Rect& dest) {
  CanvasPaint paint = fill_paint(0xFF000000);
  paint.anti_alias = false;
  // A texture goes to the canvas as its own frame layer; the recording has no op for it.
  vesk_render::draw_gpu_image(ctx.canvas, vesk_render::ImageSource(image.texture), std::nullopt,
                              dest, true, paint);
}

void draw_game_caption(DrawContext& ctx, const FaceBox& b, std::string_view text,
                       ArgbColor outline) {
  // Laid out once for its width and its drawing: the caption changes every frame.
  std::optional<vesk_text::TextBuffer> buffer;
  if (!text.empty()) buffer = vesk_text::make_ui_text_buffer(ctx.text.engine, text, 11, std::nullopt, std::nullopt);
  const float tw = buffer ? vesk_text::text_buffer_width(*buffer) : 0;
  // The box allows 8 of padding on each side of the text but is at most b.w - 16 wide. Text 100
  // wide gives a box of 116 in a face 300 wide, and of 84 in a face 100 wide. With empty text a
  // box 16 wide is still drawn.
  const RoundedRect box{b.x + 8, b.y + 8, b.x + 8 + std::min(tw + 16, b.w - 16), b.y + 30, 5, 5};
  ctx.fill_rrect(box, 0xCC0B101B);
  ctx.stroke_rrect(box, 1, outline);
  if (buffer) ctx.draw_text(*buffer, b.x + 16, b.y + 12, 0xFFE2E8F0);
}

void draw_name_tag(DrawContext& ctx, const FaceBox& b, std::string_view name) {
  if (name.empty()) return;
  const vesk_text::TextBuffer buffer =
      vesk_text::make_ui_text_buffer(ctx.text.engine, name, 10.5f, std::nullopt, std::nullopt);
  const float tw = vesk_text::text_buffer_width(buffer);
  // Right-aligned with a gap of 10, but never starting left of b.x + 8. With b.x 0 and b.right
  // 200, a name 50 wide starts at 140; one 195 wide would start at -5 and starts at 8 instead.
  ctx.draw_text(buffer, std::max(b.x + 8, b.right - tw - 10), b.bottom - 20, 0xAA94A3B8);
}

// Folds the value into the running state, so the order of the calls matters as well as the values.
// Both steps are reversible on 64 bits: from the same state, two different values cannot give the
// same result in one add.
GroupKey& GroupKey::add(uint64_t v) {
  h_ = (h_ ^ v) * 0x9E3779B97F4A7C15ull;
  h_ ^= h_ >> 31;
  return *this;
}

// Hashes the bit pattern, not the number: 0.0 and -0.0 give different keys, and a NaN matches
// itself when its bits are the same. The explicit uint64_t selects the integer overload.
GroupKey& GroupKey::add(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return add(uint64_t{bits});
}

std::string fmt_fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string fmt_shortest(float v) {
  char buf[64];
  // Writes the fewest digits that read back as the same float, so 0.1f gives "0.1". No terminator
  // is written, hence the string is built up to r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Rounds, then clamps before the cast, because converting NaN or an out-of-range float to an
// integer is undefined. As a float 2147483647 becomes 2147483648, so the upper test needs >=. The
// last step lifts everything below 2 to 1, including negatives and the 0 set for NaN: 59.6 gives
// 60, 1.4 gives 1.
int32_t shown_hz(float hz) {
  const float r = std::round(hz);
  int32_t v = 0;
  if (std::isnan(r))
    v = 0;
  else if (r >= 2147483647.0f)
    v = 2147483647;
  else if (r <= -2147483648.0f)
    v = -2147483647 - 1;
  else
    v = static_cast<int32_t>(r);
  return v < 2 ? 1 : v;
}

}  // namespace vesk_ui::views
