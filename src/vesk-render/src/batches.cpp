// Frame planning into GPU batches. On a batched canvas simple draws (plain rectangles, rounded
// rectangles and their borders, unscaled or linearly scaled whole images, glyph masks, effect
// results) go into the open batch instead of the raster target. Each batch keeps a raster replay
// list of the same draws, so that a later draw that must blend with the backdrop can turn every
// batch back into raster; after an external GPU image no replay is possible and such a draw is
// refused.
//
// Invariants: every GpuBatch layer pushed before a GPU image has exactly one replay list, at the
// same rank; a raster tile is cut before a batch keeps a draw, so raster content drawn earlier
// lies below it; while `active` is false nothing enters a batch.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "vesk-render/glyphs.h"

namespace vesk_render {

namespace detail {

void internal_error(const char* what) {
  std::fprintf(stderr, "internal error in the canvas: %s\n", what);
  std::abort();
}

}  // namespace detail

namespace {

vesk2d::ClipBox clip_box(const IRect& r) {
  return {r.x, r.y, static_cast<int32_t>(r.right()), static_cast<int32_t>(r.bottom())};
}

bool batch_has_vertices(const Canvas& canvas) {
  return !canvas.segments->batch.vertices.empty();
}

// Whether batched draws may happen at all right now.
bool batching_open(const Canvas& canvas) {
  return canvas.layers.empty() && canvas.segments && canvas.segments->active;
}

// The clip a batched draw covering `needed` (device pixels) is cut to: the device rectangle of
// an exact clip, else the inner bounds of the clip's rectangles when the draw lies within them.
std::optional<IRect> batch_clip_for(const Canvas& canvas, const IRect& needed) {
  const ClipState& clip = canvas.clip;
  if (!clip.device_rect) return std::nullopt;
  if (clip.exact) return clip.device_rect;
  auto area = irect_intersect(needed, *clip.device_rect);
  if (!area || !clip.rects) return std::nullopt;
  const ClipRects& r = *clip.rects;
  auto inner = detail::irect_from_edges(r.inner_left, r.inner_top, r.inner_right, r.inner_bottom);
  if (!inner || area->x < inner->x || area->y < inner->y || area->right() > inner->right() ||
      area->bottom() > inner->bottom())
    return std::nullopt;
  return inner;
}

// Runs a geometry step; when the batch has no room but holds something, closes it and runs the
// step once more in the fresh batch.
template <class Step>
bool with_retry(Canvas& canvas, Step step) {
  vesk2d::Geometry g = step(canvas.segments->batch);
  if (g == vesk2d::Geometry::NoRoom && batch_has_vertices(canvas)) {
    detail::close_batch(canvas);
    g = step(canvas.segments->batch);
  }
  return vesk2d::geometry_drawn(g);
}

// After a batch kept a draw: the raster below it becomes a tile, and the draw joins the replay
// list while replays are still possible.
void after_batched(Canvas& canvas, CanvasOp&& op) {
  ++canvas.segments->batched_draws;
  if (batch_has_vertices(canvas)) detail::commit_damage_tile(canvas);
  if (!canvas.gpu_image_drawn) canvas.segments->pending_ops.push_back(std::move(op));
}

vesk2d::DeviceRect device_rect_of(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

namespace detail {

bool try_batch_shape(Canvas& canvas, const float shape[6], const CanvasPaint& paint) {
  if (!batching_open(canvas) || !paint.plain()) return false;
  const Transform lt = canvas_layer_transform(canvas);
  if (!lt.axis_aligned() || !(lt.sx > 0) || !(lt.sy > 0)) return false;
  auto dev = transform_rect_bounds({shape[0], shape[1], shape[2], shape[3]}, lt);
  if (!dev) return false;
  if (!canvas.clip.device_rect) return true;  // clipped away: nothing to draw

  const float m = paint.stroke ? std::max(lt.sx, lt.sy) * paint.stroke_width * 0.5f + 0.5f : 0.5f;
  auto clip = batch_clip_for(canvas, round_out(detail::grow(*dev, m, m)));
  if (!clip) return false;
  const vesk2d::ClipBox box = clip_box(*clip);
  const float rx = shape[4] * lt.sx, ry = shape[5] * lt.sy;
  const bool radii = rx > 0 && ry > 0;
  const ArgbColor color = paint_effective_color(paint);
  const vesk2d::DeviceRect d = device_rect_of(*dev);
  const bool aa = paint.anti_alias;

  enum class Kind { StrokeRect, StrokeRrect, FillWhole, FillAa, FillRrect } kind;
  float width = 0;
  if (paint.stroke) {
    if (paint.dash || std::fabs(lt.sx - lt.sy) > 0.001f || !(paint.stroke_width > 0)) return false;
    width = lt.sx * paint.stroke_width;
    if (!radii) {
      if (paint.line_join != 0) return false;
      kind = Kind::StrokeRect;
    } else {
      if (std::fabs(rx - ry) > 0.001f ||
          2 * rx > std::min(d.right - d.left, d.bottom - d.top) + 0.001f)
        return false;
      kind = Kind::StrokeRrect;
    }
  } else if (!radii) {
    const bool whole = detail::is_whole(d.left) && detail::is_whole(d.top) &&
                       detail::is_whole(d.right) && detail::is_whole(d.bottom);
    if (!whole && !aa) return false;
    kind = whole ? Kind::FillWhole : Kind::FillAa;
  } else {
    kind = Kind::FillRrect;
  }
  auto step = [&](vesk2d::BatchBuilder& b) {
    switch (kind) {
      case Kind::StrokeRect: return vesk2d::batch_stroke_rect(b, d, width, color, aa, box);
      case Kind::StrokeRrect: return vesk2d::batch_stroke_rrect(b, d, rx, width, color, aa, box);
      case Kind::FillWhole: return vesk2d::batch_add_rect(b, d, color, box);
      case Kind::FillAa: return vesk2d::batch_add_rect_aa(b, d, color, box);
      case Kind::FillRrect: break;
    }
    return vesk2d::batch_fill_rrect(b, d, rx, ry, color, aa, box);
  };
  if (!with_retry(canvas, step)) return false;
  ShapeOp op;
  op.paint = paint;
  op.clip = *clip;
  std::memcpy(op.shape, shape, sizeof op.shape);
  op.transform = lt;
  after_batched(canvas, std::move(op));
  return true;
}

bool try_batch_image(Canvas& canvas, const SharedImage& image, const Rect& device, float opacity,
                     const IRect& batch_clip, const ImageDrawRecord& record) {
  if (!batching_open(canvas) || !image) return false;
  const vesk2d::AtlasSource src{image.get(), image, image->width, image->height, image->pixels};
  const vesk2d::DeviceRect d = device_rect_of(device);
  const vesk2d::ClipBox box = clip_box(batch_clip);
  if (!with_retry(canvas, [&](vesk2d::BatchBuilder& b) {
        return vesk2d::batch_add_image(b, canvas.batch_cache, src, d, opacity, box);
      }))
    return false;
  after_batched(canvas, ImageOp{batch_clip, canvas_layer_transform(canvas), image, record});
  return true;
}

bool try_batch_pixels(Canvas& canvas, const SharedImage& image, const IRect& dest, uint8_t blend) {
  if (blend != 0 || !batching_open(canvas) || !image) return false;
  auto clip = batch_clip_for(canvas, dest);
  if (!clip) return false;
  const vesk2d::AtlasSource src{image.get(), image, image->width, image->height, image->pixels};
  const vesk2d::DeviceRect d{static_cast<float>(dest.x), static_cast<float>(dest.y),
                             static_cast<float>(dest.right()), static_cast<float>(dest.bottom())};
  const vesk2d::ClipBox box = clip_box(*clip);
  if (!with_retry(canvas, [&](vesk2d::BatchBuilder& b) {
        return vesk2d::batch_add_image(b, canvas.batch_cache, src, d, 1.0f, box);
      }))
    return false;
  after_batched(canvas, PixelsOp{image, dest.x, dest.y, *clip});
  return true;
}

bool try_batch_glyph(Canvas& canvas, const std::shared_ptr<const GlyphMask>& mask, int32_t px,
                     int32_t py, ArgbColor color) {
  if (!batching_open(canvas) || !mask || mask->width == 0 || mask->height == 0) return false;
  if (!canvas.clip.device_rect) return false;
  const IRect glyph{mask->width, mask->height, px, py};
  std::optional<IRect> clip;
  if (canvas.clip.exact) {
    clip = canvas.clip.device_rect;
  } else {
    // A glyph reaching past the exact part of a soft clip takes the raster route in full.
    const ClipState& c = canvas.clip;
    if (!c.rects) return false;
    auto inner = detail::irect_from_edges(c.rects->inner_left, c.rects->inner_top,
                                          c.rects->inner_right, c.rects->inner_bottom);
    if (!inner || glyph.x < inner->x || glyph.y < inner->y || glyph.right() > inner->right() ||
        glyph.bottom() > inner->bottom())
      return false;
    clip = inner;
  }
  const vesk2d::AtlasSource src{mask.get(), mask, mask->width, mask->height, mask->coverage};
  const vesk2d::DeviceRect d{static_cast<float>(px), static_cast<float>(py),
                             static_cast<float>(glyph.right()), static_cast<float>(glyph.bottom())};
  const vesk2d::ClipBox box = clip_box(*clip);
  if (!with_retry(canvas, [&](vesk2d::BatchBuilder& b) {
        return vesk2d::batch_add_glyph(b, canvas.batch_cache, src, d, color, box);
      }))
    return false;
  after_batched(canvas, GlyphMaskOp{mask, px, py, color, *clip});
  return true;
}

void close_batch(Canvas& canvas) {
  if (!canvas.segments) return;
  SegmentState& seg = *canvas.segments;
  vesk2d::BatchBuilder batch = std::move(seg.batch);
  seg.batch = vesk2d::BatchBuilder{};
  if (batch.vertices.empty()) return;

  GpuBatchLayer layer;
  const bool own_pixels = !batch.atlas.pixels.empty();
  if (batch.uses_window_atlas || (!own_pixels && canvas.batch_cache)) {
    layer.uses_window_atlas = true;
    layer.atlas_width = layer.atlas_height = vesk2d::kWindowAtlasSize;
  } else if (own_pixels) {
    // Rows move from the power-of-two stride to exactly the used width.
    const vesk2d::AtlasPacker& a = batch.atlas;
    layer.atlas_width = a.used_width;
    layer.atlas_height = a.used_height;
    const size_t row = size_t{a.used_width} * 4;
    layer.atlas_pixels.resize(row * a.used_height);
    for (uint32_t y = 0; y < a.used_height; ++y)
      std::memcpy(layer.atlas_pixels.data() + y * row, a.pixels.data() + size_t{y} * a.stride * 4, row);
  } else {
    layer.atlas_pixels.assign(4, 255);  // the white texel alone
    layer.atlas_width = layer.atlas_height = 1;
  }
  const float inv_w = 1.0f / static_cast<float>(layer.atlas_width);
  const float inv_h = 1.0f / static_cast<float>(layer.atlas_height);
  for (BatchVertex& v : batch.vertices) {
    v.u *= inv_w;
    v.v *= inv_h;
  }
  layer.vertices = std::move(batch.vertices);
  if (!canvas.gpu_image_drawn) {
    seg.replays.push_back(std::move(seg.pending_ops));
    seg.pending_ops.clear();
  }
  canvas.frame_layers.emplace_back(std::move(layer));
}

}  // namespace detail

bool plan_batches(Canvas& canvas, uint8_t blend) {
  // A normal draw does not read the backdrop, and a layer has raster pixels of its own.
  if (blend == 0 || !canvas.layers.empty()) return true;
  if (canvas.gpu_image_drawn) {
    detail::record_error(canvas, "draw after a GPU image requires a backdrop blend");
    return false;
  }
  if (!canvas.segments || !canvas.segments->active) return true;
  SegmentState& seg = *canvas.segments;
  if (!seg.replays.empty() || !seg.batch.vertices.empty() || !seg.pending_ops.empty()) {
    detail::close_batch(canvas);
    detail::commit_damage_tile(canvas);
    std::vector<FrameLayer> layers = std::move(canvas.frame_layers);
    canvas.frame_layers.clear();
    std::vector<std::vector<CanvasOp>> replays = std::move(seg.replays);
    seg.replays.clear();
    size_t next_replay = 0;
    PixelBuffer& target = *canvas.target;
    const IRect whole{target.width, target.height, 0, 0};
    for (FrameLayer& layer : layers) {
      if (auto* tile = std::get_if<RasterTileLayer>(&layer)) {
        detail::raster_draw_pixels(target, tile->pixels.pixels.data(), tile->pixels.width,
                                   tile->pixels.height, Transform{1, 0, 0, 1, float(tile->x), float(tile->y)},
                                   false, 1.0f, 0, whole, nullptr);
      } else if (std::holds_alternative<GpuBatchLayer>(layer)) {
        if (next_replay >= replays.size()) detail::internal_error("each batch has a raster replay");
        for (const CanvasOp& op : replays[next_replay]) detail::replay_canvas_op(target, op);
        ++next_replay;
      } else {
        detail::internal_error("the raster backdrop precedes the first external GPU image");
      }
    }
    if (target.width > 0 && target.height > 0) {
      seg.damage = whole;
      seg.damage_parts.assign(1, whole);
    }
  }
  seg.active = false;
  return true;
}

}  // namespace vesk_render
