// Paints and small drawing steps the plant and media faces share.
#pragma once

#include <algorithm>
#include <cmath>
#include <string_view>

#include "vesk-text/text.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/faces.h"
#include "face_paint.h"

namespace vesk_ui::plant {

using detail::fill_paint;
using detail::stroke_paint;
// Small helpers turn plain coordinates, a width and a colour into a paint and calls on
// DrawContext, so what they draw is also recorded when a recording is attached. with_alpha
// replaces the top byte of a colour: 0xFF112233 with alpha 0x80 gives 0x80112233. Its alpha must
// stay within 0 to 255, since higher bits are shifted out and 256 would act as 0.
inline ArgbColor with_alpha(ArgbColor c, uint32_t alpha) { return (c & 0xFFFFFFu) | (alpha << 24); }
// NaN is caught first because std::clamp would hand it back unchanged.
inline float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

inline void line(DrawContext& ctx, float x0, float y0, float x1, float y1, float width, ArgbColor c) {
  ctx.stroke_line(x0, y0, x1, y1, stroke_paint(c, width));
}
inline void disc(DrawContext& ctx, float cx, float cy, float r, ArgbColor c) {
  ctx.draw_circle(cx, cy, r, fill_paint(c));
}
inline void ring(DrawContext& ctx, float cx, float cy, float r, float width, ArgbColor c) {
  ctx.draw_circle(cx, cy, r, stroke_paint(c, width));
}
inline void rrect_fill(DrawContext& ctx, float l, float t, float r, float b, float radius, ArgbColor c) {
  ctx.fill_rrect({l, t, r, b, radius, radius}, c);
}
// The corner radius comes before the stroke width; both are floats, so swapped arguments still
// compile.
inline void rrect_stroke(DrawContext& ctx, float l, float t, float r, float b, float radius, float w, ArgbColor c) {
  ctx.stroke_rrect({l, t, r, b, radius, radius}, w, c);
}
// The control's rounded card: filled, then outlined.
inline void card(DrawContext& ctx, const FaceBox& b, float radius, ArgbColor fill, float width, ArgbColor border) {
  // The fill comes first so that it cannot cover the outline.
  rrect_fill(ctx, b.x, b.y, b.right, b.bottom, radius, fill);
  rrect_stroke(ctx, b.x, b.y, b.right, b.bottom, radius, width, border);
}
inline vesk_text::TextBuffer ui_text(DrawContext& ctx, std::string_view text, float size,
                                     std::optional<float> width = std::nullopt,
                                     std::optional<vesk_text::TextAlign> align = std::nullopt) {
  return vesk_text::make_ui_text_buffer(ctx.text.engine, text, size, width, align);
}
inline vesk_text::TextBuffer semibold_text(DrawContext& ctx, std::string_view text, float size, float width) {
  return vesk_text::make_ui_semibold_text_buffer(ctx.text.engine, text, size, width);
}

}  // namespace vesk_ui::plant
