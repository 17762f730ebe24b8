// Helpers shared by the canvas sources, and the bridge to the rasteriser (cairo), which is the
// only place that knows cairo. Cairo's ARGB32 is B, G, R, A in memory on little-endian machines
// and its operators never mix channels, so the bridge hands it colours with R and B exchanged and
// the bytes land as R, G, B, A.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "vesk-render/canvas.h"
#include "vesk-render/effects.h"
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

// The clip's device rectangle grown by an effect outset.
std::optional<IRect> grown_device_clip(const IRect& d, uint64_t ox, uint64_t oy);
// The buffer's pixels as a shared image (moved, not copied).
SharedImage to_image(PixelBuffer&& buffer);
// The paint's opacity when present, else its colour's alpha / 255.
inline float paint_opacity(const CanvasPaint& paint) {
  return paint.opacity ? *paint.opacity : static_cast<float>(paint.color >> 24) / 255.0f;
}

// ---- the rasteriser bridge --------------------------------------------------------------

// A rectangle as a closed path.
Path rect_path(const Rect& r);

// Fills (or strokes) a path into premultiplied RGBA pixels: the paint's colour or gradient, its
// anti-alias flag and stroke geometry, the blend, the transform, within `bounds` and through the
// optional whole-target clip mask.
void raster_draw_path(PixelBuffer& dst, const Path& path, const CanvasPaint& paint, bool stroke,
                      const Transform& transform, const IRect& bounds, const ClipMask* mask,
                      uint8_t blend);

// Fills a polygon (closed from its last point back to the first, non-zero) with a solid colour,
// anti-aliased and source-over, into premultiplied RGBA pixels within `bounds`.
void raster_fill_polygon(PixelBuffer& dst, std::span<const Point> points, const Transform& transform,
                         ArgbColor color, const IRect& bounds);

// Fills a path with full coverage into a one-byte mask.
void raster_fill_mask(ByteMask& mask, const Path& path, const Transform& transform,
                      bool anti_alias);

// Draws premultiplied pixels through `image_to_device` with opacity and blend, within `bounds`
// and through the optional clip mask; `bilinear` picks the filter.
void raster_draw_pixels(PixelBuffer& dst, const uint8_t* pixels, uint32_t width, uint32_t height,
                        const Transform& image_to_device, bool bilinear, float opacity,
                        uint8_t blend, const IRect& bounds, const ClipMask* mask);

// Fills the user-space rectangle record.dest with the image (premultiplied pixels, width ×
// height) mapped through user_to_device ∘ record.image_to_user, its edge pixels repeated
// outwards, with the record's filter, anti-aliasing and clamped opacity.
void raster_fill_image(PixelBuffer& dst, const uint8_t* pixels, uint32_t width, uint32_t height,
                       const Transform& user_to_device, const ImageDrawRecord& record,
                       uint8_t blend, const IRect& bounds, const ClipMask* mask);

// ---- batching (batches.cpp) and raster tiles (coverage.cpp) ---------------------------------

bool try_batch_pixels(Canvas& canvas, const SharedImage& image, const IRect& dest, uint8_t blend);

// The last routes of every raster draw whose device bounds are `dev`: backdrop planning, the
// effect route when the paint's blur or shadow has an outset (results cached by `cache_shape`
// when given), otherwise the clip-mask route. `draw(target, transform, bounds, mask, blend)`
// puts the picture on a target.
template <class Draw>
void raster_routes(Canvas& canvas, const Rect& user_bounds, const CanvasPaint& paint,
                   const float* cache_shape, Draw draw) {
  if (!canvas.clip.device_rect) return;
  if (!plan_batches(canvas, paint.blend)) return;
  const IRect clip = *canvas.clip.device_rect;
  const Transform lt = canvas_layer_transform(canvas);
  auto dev = transform_rect_bounds(user_bounds, lt);
  if (!dev) return;
  const BlurRadii radii = blur_radii(paint, lt);
  const auto out = effect_outset(radii);
  if (out[0] != 0 || out[1] != 0) {
    auto grown = grown_device_clip(clip, out[0], out[1]);
    if (!grown) return;
    auto area = irect_intersect(
        round_out(grow(*dev, static_cast<float>(out[0] + 1), static_cast<float>(out[1] + 1))), *grown);
    if (!area) return;
    auto composite = [&](const SharedImage& image) {
      if (!try_batch_pixels(canvas, image, *area, paint.blend))
        composite_effect(canvas, area->x, area->y, *image, paint.blend, 1);
    };
    std::optional<EffectKey> key;
    if (cache_shape) {
      key = effect_key(paint, cache_shape, lt, *area);
      if (SharedImage hit = effect_cache_get(key)) return composite(hit);
    }
    auto buffer = PixelBuffer::make(area->width, area->height);
    if (!buffer) return;
    draw(*buffer, shifted(lt, -static_cast<float>(area->x), -static_cast<float>(area->y)),
         IRect{area->width, area->height, 0, 0}, nullptr, uint8_t{0});
    box_blur(radii, *buffer);
    SharedImage image = to_image(std::move(*buffer));
    if (key) effect_cache_put(*key, image);
    return composite(image);
  }
  auto bounds = irect_intersect(round_out(grow(*dev, 1, 1)), clip);
  if (!bounds) return;
  ClipDecision d = canvas_clip_mask(canvas, bounds);
  if (d.skip) return;
  add_raster_damage(canvas, *bounds);
  PixelBuffer* target = canvas_current_target(canvas);
  if (!target) return;
  draw(*target, lt, *bounds, d.mask.get(), paint.blend);
}

// A shape (l, t, r, b, rx, ry in user units; radii ≤ 0: a plain rectangle) into the open batch.
// True: the batch took it (or there is nothing to draw); false: draw it in raster.
bool try_batch_shape(Canvas& canvas, const float shape[6], const CanvasPaint& paint);
// A whole raster image at a device rectangle; the caller has checked that it may be batched.
bool try_batch_image(Canvas& canvas, const SharedImage& image, const Rect& device, float opacity,
                     const IRect& batch_clip, const ImageDrawRecord& record);
// (try_batch_pixels, above: an effect result drawn unscaled at an integer device rectangle.)
// A glyph mask at device (px, py) in a colour.
bool try_batch_glyph(Canvas& canvas, const std::shared_ptr<const GlyphMask>& mask, int32_t px,
                     int32_t py, ArgbColor color);
// Pushes the open batch as a GpuBatch layer (nothing when it is empty).
void close_batch(Canvas& canvas);
// Cuts the raster damage out of the target as a RasterTile layer and clears it there.
void commit_damage_tile(Canvas& canvas);
// Copies a kept raster group placed but not yet written into the target.
void write_placed_keep(Canvas& canvas);
// Draws a recorded batched draw in raster into the canvas target.
void replay_canvas_op(PixelBuffer& target, const CanvasOp& op);

// Records the frame's first failure.
inline void record_error(Canvas& canvas, const char* text) {
  if (!canvas.error) canvas.error = text;
}

// Ends the program on a broken invariant of the canvas state.
[[noreturn]] void internal_error(const char* what);

// Closes the innermost save layer at canvas_restore (layers.cpp).
void close_layer(Canvas& canvas);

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
