// Images, external GPU textures, save layers and the collection of a frame's layers.
//
// External textures are never drawn into pixels: each becomes a GpuImage layer of its own
// between the raster and batched parts of the frame, under rules checked in a fixed order; the
// first rule that fails is kept as the frame's error and the texture is left out. A texture whose
// pixels the backend can read is the exception inside a save layer: it is drawn into the layer's
// buffer like a raster image, so a faded 3D view or video still composes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "internal.h"
#include "vesk-render/effects.h"
#include "vesk-render/layers.h"

namespace vesk_render {

const char* frame_layer_kind(const FrameLayer& layer) {
  static constexpr const char* kNames[] = {"Backdrop", "RasterTile", "GpuBatch", "GpuImage"};
  return kNames[layer.index()];
}

namespace {

bool whole_edges(const Rect& r) {
  return detail::is_whole(r.left) && detail::is_whole(r.top) && detail::is_whole(r.right) &&
         detail::is_whole(r.bottom);
}

Rect to_rect(const IRect& r) {
  return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.right()),
          static_cast<float>(r.bottom())};
}

// The source rectangle (default: the whole picture) cut to the picture, and the destination
// shrunk in proportion.
struct Fit {
  Rect source;  // as given
  Rect clamped;
  Rect drawn;
  float sx = 1, sy = 1;
};

std::optional<Fit> fit(const std::optional<Rect>& source, const Rect& dest, float w, float h) {
  const Rect s = source.value_or(Rect{0, 0, w, h});
  if (!rect_from_ltrb(s.left, s.top, s.right, s.bottom) ||
      !rect_from_ltrb(dest.left, dest.top, dest.right, dest.bottom))
    return std::nullopt;
  Fit f;
  f.source = s;
  f.clamped = {std::max(s.left, 0.0f), std::max(s.top, 0.0f), std::min(s.right, w),
               std::min(s.bottom, h)};
  if (!(f.clamped.left < f.clamped.right && f.clamped.top < f.clamped.bottom)) return std::nullopt;
  f.sx = (dest.right - dest.left) / (s.right - s.left);
  f.sy = (dest.bottom - dest.top) / (s.bottom - s.top);
  f.drawn = {dest.left + (f.clamped.left - s.left) * f.sx, dest.top + (f.clamped.top - s.top) * f.sy,
             dest.left + (f.clamped.right - s.left) * f.sx,
             dest.top + (f.clamped.bottom - s.top) * f.sy};
  return f;
}

struct Pixels {
  const uint8_t* data = nullptr;
  uint32_t width = 0, height = 0;
};

// The raster route of an image: backdrop planning, the effect route for blur and shadow
// (uncached), otherwise the clip-mask route.
void raster_image_route(Canvas& canvas, Pixels px, const ImageDrawRecord& record,
                        const CanvasPaint& paint) {
  detail::raster_routes(canvas, record.dest, paint, nullptr,
                        [&](PixelBuffer& target, const Transform& t, const IRect& bounds,
                            const ClipMask* mask, uint8_t blend) {
                          detail::raster_fill_image(target, px.data, px.width, px.height, t, record,
                                                    blend, bounds, mask);
                        });
}

// Whether a whole image may join the open batch, and the clip it is cut to there.
std::optional<IRect> image_batch_clip(const Canvas& canvas, const Rect& dev, const Transform& lt,
                                      const ImageDrawRecord& record, const CanvasPaint& paint,
                                      uint32_t width, uint32_t height) {
  if (!canvas.layers.empty() || !canvas.segments || !canvas.segments->active) return std::nullopt;
  if (!canvas.clip.device_rect || !paint.plain() || !lt.axis_aligned() || !(lt.sx > 0) ||
      !(lt.sy > 0) || !std::isfinite(record.opacity))
    return std::nullopt;
  if (!whole_edges(dev) &&
      !(record.linear_filtering && !record.anti_alias && (lt.sx != 1 || lt.sy != 1)))
    return std::nullopt;
  if (!record.linear_filtering &&
      (dev.right - dev.left != static_cast<float>(width) || dev.bottom - dev.top != static_cast<float>(height)))
    return std::nullopt;
  const ClipState& clip = canvas.clip;
  if (clip.exact) return clip.device_rect;
  if (!clip.rects) return std::nullopt;
  const ClipRects& r = *clip.rects;
  const double l = std::floor(double{dev.left}), t = std::floor(double{dev.top});
  const double rt = std::ceil(double{dev.right}), b = std::ceil(double{dev.bottom});
  if (l < r.inner_left || t < r.inner_top || rt > r.inner_right || b > r.inner_bottom)
    return std::nullopt;
  return detail::irect_from_edges(r.inner_left, r.inner_top, r.inner_right, r.inner_bottom);
}

// A raster image: `whole` is the shared image when `px` is all of it (it may then be batched).
void draw_raster_image(Canvas& canvas, Pixels px, const SharedImage& whole,
                       const std::optional<Rect>& source, const Rect& dest, bool linear,
                       const CanvasPaint& paint) {
  auto f = fit(source, dest, static_cast<float>(px.width), static_cast<float>(px.height));
  if (!f) return;
  // The clamped source rounded outward to whole pixels.
  const uint32_t rl = static_cast<uint32_t>(std::floor(f->clamped.left));
  const uint32_t rt = static_cast<uint32_t>(std::floor(f->clamped.top));
  const uint32_t rr = static_cast<uint32_t>(std::min<double>(std::ceil(f->clamped.right), px.width));
  const uint32_t rb = static_cast<uint32_t>(std::min<double>(std::ceil(f->clamped.bottom), px.height));
  ImageDrawRecord record;
  record.dest = f->drawn;
  record.image_to_user = {f->sx, 0, 0, f->sy,
                          dest.left + (static_cast<float>(rl) - f->source.left) * f->sx,
                          dest.top + (static_cast<float>(rt) - f->source.top) * f->sy};
  record.opacity = detail::paint_opacity(paint);
  record.linear_filtering = linear;
  record.anti_alias = paint.anti_alias;

  const bool is_whole = rl == 0 && rt == 0 && rr == px.width && rb == px.height;
  if (!is_whole) {
    // Only the part inside the picture is copied, once, and drawn in raster.
    auto part = PixelBuffer::make(rr - rl, rb - rt);
    if (!part) return;
    const size_t row = size_t{part->width} * 4;
    for (uint32_t y = 0; y < part->height; ++y)
      std::memcpy(part->pixels.data() + y * row,
                  px.data + ((size_t{rt} + y) * px.width + rl) * 4, row);
    raster_image_route(canvas, Pixels{part->pixels.data(), part->width, part->height}, record, paint);
    return;
  }
  if (whole) {
    const Transform lt = canvas_layer_transform(canvas);
    auto dev = transform_rect_bounds(record.dest, lt);
    if (dev) {
      if (auto clip = image_batch_clip(canvas, *dev, lt, record, paint, px.width, px.height)) {
        if (detail::try_batch_image(canvas, whole, *dev, record.opacity, *clip, record)) return;
      }
    }
  }
  raster_image_route(canvas, px, record, paint);
}

// The clip of a placed texture: a clip rectangle, a coverage mask, both absent, or `dropped`
// when the clip hides it entirely.
struct TextureClip {
  std::optional<Rect> rect;
  std::optional<CoverageMask> mask;
  bool dropped = false;
  bool failed = false;  // the coverage could not be allocated
};

TextureClip texture_clip(const Canvas& canvas, const Rect& dev) {
  TextureClip out;
  const ClipState& c = canvas.clip;
  if (c.exact) {
    out.rect = to_rect(*c.device_rect);
    return out;
  }
  auto f = irect_intersect(round_out(dev), *c.device_rect);
  if (!f) {
    out.dropped = true;
    return out;
  }
  bool coverage_needed;
  if (c.rects) {
    const ClipRects& r = *c.rects;
    coverage_needed = f->x < r.inner_left || f->y < r.inner_top || f->right() > r.inner_right ||
                      f->bottom() > r.inner_bottom;
  } else {
    coverage_needed = false;
    for (int64_t y = f->y; y < f->bottom() && !coverage_needed; ++y)
      for (int64_t x = f->x; x < f->right(); ++x)
        if (clip_coverage_at(c, static_cast<int32_t>(x), static_cast<int32_t>(y)) != 255) {
          coverage_needed = true;
          break;
        }
  }
  if (!coverage_needed) {
    if (dev.left < f->x || dev.top < f->y || dev.right > f->right() || dev.bottom > f->bottom())
      out.rect = to_rect(*f);
    return out;
  }
  CoverageMask mask;
  try {
    mask.pixels.resize(size_t{f->width} * f->height * 4);
  } catch (const std::bad_alloc&) {
    out.failed = true;
    return out;
  }
  bool any = false;
  uint8_t* p = mask.pixels.data();
  for (int64_t y = f->y; y < f->bottom(); ++y)
    for (int64_t x = f->x; x < f->right(); ++x, p += 4) {
      const uint8_t k = clip_coverage_at(c, static_cast<int32_t>(x), static_cast<int32_t>(y));
      std::memset(p, k, 4);
      any |= k != 0;
    }
  if (!any) {
    out.dropped = true;
    return out;
  }
  mask.x = f->x;
  mask.y = f->y;
  mask.width = f->width;
  mask.height = f->height;
  out.mask = std::move(mask);
  return out;
}

void place_texture(Canvas& canvas, const TextureSource& tex, const std::optional<Rect>& source,
                   const Rect& dest, bool linear, const CanvasPaint& paint) {
  if (tex.width <= 0 || tex.height <= 0) return;
  auto f = fit(source, dest, static_cast<float>(tex.width), static_cast<float>(tex.height));
  if (!f || !canvas.clip.device_rect) return;
  const Transform lt = canvas_layer_transform(canvas);
  auto dev = transform_rect_bounds(f->drawn, lt);
  if (!dev) return;
  const Rect clip = to_rect(*canvas.clip.device_rect);
  if (!(dev->left < clip.right && dev->right > clip.left && dev->top < clip.bottom &&
        dev->bottom > clip.top))
    return;
  const float opacity = detail::paint_opacity(paint);
  if (opacity <= 0) return;

  auto refuse = [&](const char* text) { detail::record_error(canvas, text); };
  // A texture with a CPU copy can be drawn as a picture where no frame layer can take it: on a
  // plain canvas (an offscreen preview) or inside a layer.
  if (!canvas.segmented || !canvas.layers.empty()) {
    if (tex.cpu_pixels)
      return draw_raster_image(canvas,
                               Pixels{tex.cpu_pixels, static_cast<uint32_t>(tex.width),
                                      static_cast<uint32_t>(tex.height)},
                               nullptr, source, dest, linear, paint);
    if (!canvas.segmented) return refuse("GPU images require a segmented canvas");
    return refuse("GPU images inside save_layer cannot be composited");
  }
  if (!(lt.kx == 0 && lt.ky == 0 && lt.sx > 0 && lt.sy > 0))
    return refuse("GPU images require an axis-aligned positive transform");
  const auto outset = effect_outset(blur_radii(paint, lt));
  if (!(opacity >= 1) || paint.blend != 0 || outset[0] != 0 || outset[1] != 0)
    return refuse("GPU images require an unfiltered source-over draw at full opacity");
  if (paint.anti_alias && !whole_edges(*dev))
    return refuse("GPU images cannot antialias fractional bounds");
  const Rect& c = f->clamped;
  const bool pixel_copy = whole_edges(c) && whole_edges(*dev) &&
                          c.right - c.left == dev->right - dev->left &&
                          c.bottom - c.top == dev->bottom - dev->top;
  if (!linear && !pixel_copy) return refuse("scaled GPU images require linear sampling");
  TextureClip tc = texture_clip(canvas, *dev);
  if (tc.failed) return refuse("could not allocate GPU image clip coverage");
  if (tc.dropped) return;

  if (canvas.segments) {
    // After a texture the batches can no longer be replayed into the raster target.
    detail::close_batch(canvas);
    detail::commit_damage_tile(canvas);
    canvas.segments->replays.clear();
    canvas.segments->pending_ops.clear();
  } else {
    // Without tiles, the target so far becomes the backdrop and drawing starts afresh above it.
    PixelBuffer& target = *canvas.target;
    auto overlay = PixelBuffer::make(target.width, target.height);
    if (!overlay) return refuse("could not allocate a raster overlay");
    canvas.frame_layers.emplace_back(BackdropLayer{std::move(target)});
    target = std::move(*overlay);
  }
  canvas.frame_layers.emplace_back(
      GpuImageLayer{tex.index, c, *dev, tc.rect, std::move(tc.mask)});
  canvas.gpu_image_drawn = true;
}

}  // namespace

void draw_gpu_image(Canvas& canvas, const ImageSource& image, const std::optional<Rect>& source,
                    const Rect& dest, bool linear_filtering, const CanvasPaint& paint) {
  if (const auto* raster = std::get_if<SharedImage>(&image)) {
    const SharedImage& img = *raster;
    if (!img || img->width == 0 || img->height == 0) return;
    draw_raster_image(canvas, Pixels{img->pixels.data(), img->width, img->height}, img, source,
                      dest, linear_filtering, paint);
    return;
  }
  place_texture(canvas, std::get<TextureSource>(image), source, dest, linear_filtering, paint);
}

// ---- save layers ------------------------------------------------------------------------------

void canvas_save_layer(Canvas& canvas, const std::optional<Rect>& bounds, const CanvasPaint& paint) {
  canvas.saves.push_back(SaveEntry{canvas.transform, canvas.clip, 1});
  std::optional<IRect> rect;
  if (canvas.clip.device_rect) {
    if (!bounds) {
      rect = canvas.clip.device_rect;
    } else if (auto r = rect_from_ltrb(bounds->left, bounds->top, bounds->right, bounds->bottom)) {
      if (auto dev = transform_rect_bounds(*r, canvas_layer_transform(canvas)))
        rect = irect_intersect(round_out(*dev), *canvas.clip.device_rect);
    }
  }
  LayerEntry layer;
  layer.paint = paint;
  const int64_t px = canvas.layers.empty() ? 0 : canvas.layers.back().origin_x;
  const int64_t py = canvas.layers.empty() ? 0 : canvas.layers.back().origin_y;
  layer.origin_x = detail::saturate_i32(static_cast<double>(px + (rect ? rect->x : 0)));
  layer.origin_y = detail::saturate_i32(static_cast<double>(py + (rect ? rect->y : 0)));
  if (rect) {
    layer.offset_x = rect->x;
    layer.offset_y = rect->y;
    layer.pixels = PixelBuffer::make(rect->width, rect->height);
  }
  // Inside, the clip is the whole buffer; without one everything drawn is dropped.
  canvas.clip = ClipState{};
  if (layer.pixels) canvas.clip.device_rect = IRect{layer.pixels->width, layer.pixels->height, 0, 0};
  canvas.layers.push_back(std::move(layer));
}

void canvas_save_layer_alpha(Canvas& canvas, const std::optional<Rect>& bounds, uint8_t alpha) {
  CanvasPaint paint;
  paint.opacity = static_cast<float>(alpha) / 255.0f;
  canvas_save_layer(canvas, bounds, paint);
}

namespace detail {

void close_layer(Canvas& canvas) {
  if (canvas.layers.empty()) internal_error("saved layer");
  LayerEntry layer = std::move(canvas.layers.back());
  canvas.layers.pop_back();
  if (!layer.pixels) return;
  const BlurRadii radii = blur_radii(layer.paint, canvas_layer_transform(canvas));
  box_blur(radii, *layer.pixels);
  const SharedImage image = to_image(std::move(*layer.pixels));
  // Composited like any raster draw: through the restored clip, as damage of the target.
  composite_effect(canvas, layer.offset_x, layer.offset_y, *image, layer.paint.blend,
                   paint_opacity(layer.paint));
}

}  // namespace detail

vesk_pal::Result<std::vector<FrameLayer>> canvas_collect_frame_layers(Canvas& canvas) {
  if (!canvas.layers.empty())
    return vesk_pal::fail("cannot collect frame layers before restoring save_layer");
  detail::close_batch(canvas);
  detail::commit_damage_tile(canvas);
  if (canvas.error) return vesk_pal::fail(canvas.error);
  std::vector<FrameLayer> layers = std::move(canvas.frame_layers);
  canvas.frame_layers.clear();
  return layers;
}

}  // namespace vesk_render
