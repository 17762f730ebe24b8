// Helpers shared by the canvas sources, and the bridge to the rasteriser (cairo), which is the
// only place that knows cairo. Cairo's ARGB32 is B, G, R, A in memory on little-endian machines
// and its operators never mix channels, so the bridge hands it colours with R and B exchanged and
// the bytes land as R, G, B, A.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "vesk-render/canvas.h"
#include "vesk-render/path.h"

namespace vesk_render::detail {

inline int32_t saturate_i32(double v) {
  if (!(v == v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

inline uint8_t div255(uint32_t v) { return static_cast<uint8_t>((v + 127) / 255); }

inline bool is_whole(float v) { return std::isfinite(v) && std::floor(v) == v; }

// Half away from zero.
inline float round_half_away(float v) { return std::round(v); }

// An integer rectangle from edges; none when empty.
std::optional<IRect> irect_from_edges(int64_t left, int64_t top, int64_t right, int64_t bottom);
Rect grow(const Rect& r, float dx, float dy);
IRect irect_union(const IRect& a, const IRect& b);

Transform shifted(const Transform& t, float dx, float dy);
// a ∘ b: b applies first.
Transform concat(const Transform& a, const Transform& b);

// A byte mask of this size with a 4-aligned stride, all 0; none when it cannot be allocated.
std::optional<ByteMask> make_byte_mask(uint32_t width, uint32_t height);

// ---- the rasteriser bridge --------------------------------------------------------------

// A rectangle as a closed path.
Path rect_path(const Rect& r);

// Fills (or strokes) a path into premultiplied RGBA pixels: the paint's colour or gradient, its
// anti-alias flag and stroke geometry, the blend, the transform, within `bounds` and through the
// optional whole-target clip mask.
void raster_draw_path(PixelBuffer& dst, const Path& path, const CanvasPaint& paint, bool stroke,
                      const Transform& transform, const IRect& bounds, const ClipMask* mask,
                      uint8_t blend);

// Fills a path with full coverage into a one-byte mask.
void raster_fill_mask(ByteMask& mask, const Path& path, const Transform& transform,
                      bool anti_alias);

// Draws premultiplied pixels through `image_to_device` with opacity and blend, within `bounds`
// and through the optional clip mask; `bilinear` picks the filter.
void raster_draw_pixels(PixelBuffer& dst, const uint8_t* pixels, uint32_t width, uint32_t height,
                        const Transform& image_to_device, bool bilinear, float opacity,
                        uint8_t blend, const IRect& bounds, const ClipMask* mask);

// ---- shape routes, for tests ----------------------------------------------------------------

// The rectangle a solid, undashed, non-round-capped horizontal or vertical line would enter a
// GPU batch as; none for every other line.
std::optional<Rect> line_as_rect(float x0, float y0, float x1, float y1, const CanvasPaint& paint);

struct CoverageCacheStats {
  size_t entries = 0;
  size_t bytes = 0;
  uint64_t hits = 0;
  uint64_t misses = 0;
};
CoverageCacheStats coverage_cache_stats();

// Where a glyph at pen (x, y) in device space lands: the whole pixel and the quarter-pixel steps
// (horizontal 0..4, vertical −4..0) its mask is rendered at.
struct PenPlacement {
  float x0 = 0, y0 = 0;
  int8_t step_x = 0, step_y = 0;
};
PenPlacement pen_placement(float x, float y);

// Whether a transform can be handed to the rasteriser (finite and invertible).
bool transform_usable(const Transform& t);

}  // namespace vesk_render::detail
