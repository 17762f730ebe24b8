// Small drawing shorthands the standard faces share: stroke paints, segments, guarded circles
// and one-line UI texts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>

#include "vesk-ui/draw.h"

namespace vesk_ui::detail {

inline vesk_render::CanvasPaint fill_paint(ArgbColor color) {
  vesk_render::CanvasPaint p;
  p.color = color;
  return p;
}

inline vesk_render::CanvasPaint stroke_paint(ArgbColor color, float width) {
  vesk_render::CanvasPaint p;
  p.color = color;
  p.stroke = true;
  p.stroke_width = width;
  return p;
}

// The first row of a list worth drawing when its rows of height `row` are scrolled by `offset`:
// one before the first that shows, so that the caller's own edge tests decide.
inline size_t first_row_in_view(float offset, float row) {
  if (!(offset > 0) || !(row > 0)) return 0;
  const double n = std::floor(double{offset} / double{row});
  return n > 1 ? static_cast<size_t>(std::min(n, 1e15)) - 1 : 0;
}

inline void segment(DrawContext& ctx, float x0, float y0, float x1, float y1, float width, ArgbColor color) {
  ctx.stroke_line(x0, y0, x1, y1, stroke_paint(color, width));
}

// Nothing unless 0 < r < infinity.
inline void circle(DrawContext& ctx, float cx, float cy, float r, const vesk_render::CanvasPaint& paint) {
  if (r > 0 && std::isfinite(r)) ctx.draw_circle(cx, cy, r, paint);
}

// A UI text at (x, y); a size whose line rounds to nothing draws no text.
inline void ui_text(DrawContext& ctx, std::string_view text, float size, float x, float y, ArgbColor color,
                    std::optional<float> width = std::nullopt,
                    std::optional<vesk_text::TextAlign> align = std::nullopt) {
  if (text.empty() || !(vesk_text::text_line_height(size) > 0)) return;
  if (width && !(*width > 0)) width = 1.0f;
  ctx.draw_text(vesk_text::make_ui_text_buffer(ctx.text.engine, text, size, width, align), x, y, color);
}

}  // namespace vesk_ui::detail
