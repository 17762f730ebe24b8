// Shape draws on a canvas. Each tries its routes cheapest first (GPU batch, direct opaque fill,
// cached rounded-rectangle coverage, blur and shadow effects, the clip-mask raster route); none
// of them fails: what cannot be drawn is skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <nlohmann/json_fwd.hpp>

#include "vesk-render/canvas.h"
#include "vesk-render/path.h"

namespace vesk_render {

struct RoundedRect {
  float left = 0, top = 0, right = 0, bottom = 0, rx = 0, ry = 0;
};

// Fills, or strokes when paint.stroke is set, a rectangle.
void portable_fill_rect(Canvas& canvas, const Rect& rect, const CanvasPaint& paint);
// A rounded rectangle; radii that are not both positive draw as portable_fill_rect.
void canvas_draw_rrect(Canvas& canvas, const RoundedRect& rrect, const CanvasPaint& paint);
// Fills with the path's fill rule, or strokes; none draws nothing.
void canvas_draw_path(Canvas& canvas, const Path* path, const CanvasPaint& paint);
// Fills the polygon through the points (closed from the last back to the first, non-zero), as
// canvas_draw_path fills the same points as one closed contour; solid anti-aliased fills are drawn
// in spans without building a path. Fewer than three points, or one not finite, draw nothing.
void canvas_fill_polygon(Canvas& canvas, std::span<const Point> points, const CanvasPaint& paint);
// Strokes a segment whatever paint.stroke says.
void portable_stroke_line(Canvas& canvas, float x0, float y0, float x1, float y1,
                          const CanvasPaint& paint);
// The rounded rectangle (cx − r, cy − r, cx + r, cy + r) with radii r, when 0 < r < ∞.
void draw_circle(Canvas& canvas, float cx, float cy, float r, const CanvasPaint& paint);

// Overwrites a pixel-aligned rectangle under an exact, axis-aligned clip with the colour.
// True when handled (drawn, or nothing to draw); false when another route must draw it.
bool fill_solid_rect_fast(Canvas& canvas, const Rect& rect, ArgbColor color);
// Blends `rgba` into the pixels by coverage, channel by channel.
void coverage_blend_row(std::span<uint8_t> pixels, std::span<const uint8_t> coverage,
                        const uint8_t rgba[4]);

// A colour value of a property or a JSON document: "#"/"$"/"0x" hexadecimal (six digits or
// fewer get alpha 0xFF), a colour name, or a number (below 0x1000000 gets alpha 0xFF).
// Empty, "transparent", "null", "theme default", other words and other kinds give none.
std::optional<ArgbColor> parse_color(const nlohmann::ordered_json& value);

}  // namespace vesk_render
