// The canvas record: creation, transforms, save and restore, rectangular and path clips, clip
// masks and clip coverage.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "internal.h"

namespace vesk_render {

using detail::saturate_i32;

// The test is a negated "less than" on both axes, so a NaN edge fails it just as an inverted or
// zero-sized rectangle does: left 5, right 5 gives no rectangle.
std::optional<Rect> rect_from_ltrb(float left, float top, float right, float bottom) {
  if (!(left < right && top < bottom)) return std::nullopt;
  return Rect{left, top, right, bottom};
}

// The right and bottom edges are rounded up on their own (not the width), so the integer
// rectangle always contains the rectangle: a fractional clip keeps its last partial column.
IRect round_out(const Rect& r) {
  IRect out;
  out.x = saturate_i32(std::floor(double{r.left}));
  out.y = saturate_i32(std::floor(double{r.top}));
  // lo is the already floored edge and hi is rounded up: 2.3 to 5.1 gives x 2 and width 6 - 2 = 4.
  // The size is at least 1, also for NaN, and is capped before the cast because converting an
  // out-of-range double is undefined.
  auto extent = [](double lo, double hi) -> uint32_t {
    double w = std::ceil(hi) - lo;
    if (!(w >= 1)) return 1;
    if (w >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(w);
  };
  out.width = extent(out.x, r.right);
  out.height = extent(out.y, r.bottom);
  return out;
}

// Edges are half-open, so rectangles that merely touch do not meet: 0..10 and 10..20 give left 10,
// right 10 and therefore no result.
std::optional<IRect> irect_intersect(const IRect& a, const IRect& b) {
  return detail::irect_from_edges(std::max<int64_t>(a.x, b.x), std::max<int64_t>(a.y, b.y),
                                  std::min(a.right(), b.right()), std::min(a.bottom(), b.bottom()));
}

// All four corners are mapped because rotation, skew or a negative scale can make a different
// corner the extreme one: with sx -1, the span 0..10 becomes -10..0. A corner that is not finite
// gives no bounds, which the clip functions treat as an empty clip. The result may have zero width
// or height.
std::optional<Rect> transform_rect_bounds(const Rect& r, const Transform& t) {
  const float xs[4] = {r.left, r.right, r.right, r.left};
  const float ys[4] = {r.top, r.top, r.bottom, r.bottom};
  float l = 0, tp = 0, rt = 0, b = 0;
  for (int i = 0; i < 4; ++i) {
    float x = t.sx * xs[i] + t.kx * ys[i] + t.tx;
    float y = t.ky * xs[i] + t.sy * ys[i] + t.ty;
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    // The first corner seeds the bounds. Starting from the zeros above would pull the origin into
    // the result.
    if (i == 0) {
      l = rt = x;
      tp = b = y;
    } else {
      l = std::min(l, x);
      rt = std::max(rt, x);
      tp = std::min(tp, y);
      b = std::max(b, y);
    }
  }
  return Rect{l, tp, rt, b};
}

// A zero side or a failed allocation is reported as no buffer, not as an exception. The pixels
// start as zeros, which is fully transparent.
std::optional<PixelBuffer> PixelBuffer::make(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  uint64_t bytes = uint64_t{width} * height * 4;
  if (bytes > std::numeric_limits<size_t>::max() / 2) return std::nullopt;
  PixelBuffer b;
  try {
    b.pixels.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  b.width = width;
  b.height = height;
  return b;
}

SharedImage image_from_rgba(std::span<const uint8_t> bytes, uint32_t width, uint32_t height,
                            bool premultiplied) {
  if (width == 0 || height == 0) return nullptr;
  uint64_t n = uint64_t{width} * height;
  // The product of two 32-bit sides fits in 64 bits, but four times it may not. Checking before
  // the multiplication matters, as a wrapped n could pass the size test below with far too few
  // bytes.
  if (n > std::numeric_limits<uint64_t>::max() / 4) return nullptr;
  n *= 4;
  // A longer span is accepted and its tail ignored. Staying under half of size_t keeps n
  // representable as the ptrdiff_t used to advance the iterator.
  if (bytes.size() < n || n > std::numeric_limits<size_t>::max() / 2) return nullptr;
  auto image = std::make_shared<CanvasImage>();
  try {
    image->pixels.assign(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  image->width = width;
  image->height = height;
  if (!premultiplied) {
    uint8_t* p = image->pixels.data();
    for (uint64_t i = 0; i < n; i += 4) {
      uint32_t a = p[i + 3];
      // Colour channels are scaled by alpha, with 127 added for rounding: 200 at alpha 128 gives
      // (25600 + 127) / 255 = 100. Alpha itself stays as it was, and alpha 0 clears the colour.
      for (int c = 0; c < 3; ++c) p[i + c] = static_cast<uint8_t>((p[i + c] * a + 127) / 255);
    }
  }
  return image;
}

void stroke_set_dash(CanvasPaint& paint, float on, float off, float offset) {
  paint.dash = std::vector<float>{on, off};
  paint.dash_offset = offset;
}

// Opacity replaces the alpha of the colour and is not multiplied into it: 0x40FF0000 with opacity
// 0.5 gives 127.5, rounded to 128, so 0x80FF0000. Without an opacity the colour keeps its own
// alpha.
ArgbColor paint_effective_color(const CanvasPaint& paint) {
  if (!paint.opacity) return paint.color;
  float o = *paint.opacity;
  if (!(o > 0)) o = 0;  // NaN counts as 0
  o = std::min(o, 1.0f);
  uint32_t a = static_cast<uint32_t>(detail::round_half_away(o * 255.0f));
  return (paint.color & 0x00FFFFFFu) | (a << 24);
}

// ---- creation and the save stack ----------------------------------------------------------

namespace {

// A target without pixels leaves device_rect unset, which the clip functions read as "nothing can
// be drawn".
ClipState whole_target_clip(const PixelBuffer& target) {
  ClipState clip;
  if (target.width > 0 && target.height > 0) clip.device_rect = IRect{target.width, target.height, 0, 0};
  return clip;
}

// The clip functions here return early when device_rect is unset, so further clipping cannot
// reopen an empty clip; restoring a saved state can.
void make_clip_empty(ClipState& clip) { clip = ClipState{}; }

}  // namespace

// The canvas keeps a pointer to the target, so the target must outlive it and stay at the same
// address.
Canvas canvas_new(PixelBuffer& target) {
  Canvas c;
  c.target = &target;
  c.clip = whole_target_clip(target);
  return c;
}

Canvas canvas_new_segmented(PixelBuffer& target) {
  Canvas c = canvas_new(target);
  c.segmented = true;
  return c;
}

// A present segments state is what turns on damage tracking and raster groups. The cache is held
// by pointer, like the target, and must outlive the canvas.
Canvas canvas_new_batched(PixelBuffer& target, BatchCache& cache) {
  Canvas c = canvas_new_segmented(target);
  c.segments = SegmentState{};
  c.batch_cache = &cache;
  return c;
}

// Kind 0 marks a plain save, for which canvas_restore does not close a layer. The clip's
// rectangles and masks are shared with the saved copy, so clip changes must install new objects
// and not edit the old ones.
void canvas_save(Canvas& canvas) {
  canvas.saves.push_back(SaveEntry{canvas.transform, canvas.clip, 0});
}

// A restore without a matching save is ignored. Transform and clip are put back before close_layer
// runs, so it sees the state from outside the layer.
void canvas_restore(Canvas& canvas) {
  if (canvas.saves.empty()) return;
  SaveEntry entry = std::move(canvas.saves.back());
  canvas.saves.pop_back();
  canvas.transform = entry.transform;
  canvas.clip = std::move(entry.clip);
  if (entry.kind == 1) detail::close_layer(canvas);
}

// The offset passes through the current matrix, so it counts in local units: under a scale of 2,
// moving by 10 adds 20 to tx. Updating in place works because ty does not depend on tx.
void canvas_translate(Canvas& canvas, float tx, float ty) {
  Transform& t = canvas.transform;
  t.tx = t.sx * tx + t.kx * ty + t.tx;
  t.ty = t.ky * tx + t.sy * ty + t.ty;
}

// The scale applies before the existing transform: sx multiplies the two factors of x, sy those of
// y. tx and ty stay, so scaling is about the local origin.
void canvas_scale(Canvas& canvas, float sx, float sy) {
  Transform& t = canvas.transform;
  t.sx *= sx;
  t.ky *= sx;
  t.kx *= sy;
  t.sy *= sy;
}

// A layer's buffer starts at its own origin, so that origin is subtracted: with origin (100, 50),
// a point at (120, 60) lands on layer pixel (20, 10). Clips set inside a layer use this transform
// and so are in layer pixels.
Transform canvas_layer_transform(const Canvas& canvas) {
  if (canvas.layers.empty()) return canvas.transform;
  const LayerEntry& layer = canvas.layers.back();
  return detail::shifted(canvas.transform, -static_cast<float>(layer.origin_x),
                         -static_cast<float>(layer.origin_y));
}

namespace {

// The buffer draws go to, left as it is (its size is wanted, not its pixels).
const PixelBuffer* current_buffer(const Canvas& canvas) {
  // With a layer open, the innermost one decides alone. If it has no pixels the result is null,
  // with no fallback to the target underneath.
  if (!canvas.layers.empty()) {
    const auto& px = canvas.layers.back().pixels;
    return px ? &*px : nullptr;
  }
  return canvas.target;
}

}  // namespace

PixelBuffer* canvas_current_target(Canvas& canvas) {
  if (!canvas.layers.empty()) {
    auto& px = canvas.layers.back().pixels;
    return px ? &*px : nullptr;
  }
  // Whoever reaches the target sees what it shows so far.
  detail::write_placed_keep(canvas);
  return canvas.target;
}

// ---- clip coverage ---------------------------------------------------------------------------

namespace {

// Coverage is the overlap area of the pixel square with each rectangle, multiplied together. A
// left edge at 2.5 gives pixel 2 half its width, so k is 128; a second such rectangle makes it
// (128 * 128 + 127) / 255 = 64.
uint8_t clip_rects_coverage(const ClipRects& rects, int32_t x, int32_t y) {
  uint32_t c = 255;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  for (const Rect& r : rects.rects) {
    // The overlap is negative for a pixel beyond an edge, and the clamp turns that into 0.
    float h = std::clamp(std::min(r.bottom, fy + 1) - std::max(r.top, fy), 0.0f, 1.0f);
    float w = std::clamp(std::min(r.right, fx + 1) - std::max(r.left, fx), 0.0f, 1.0f);
    float k = std::clamp(detail::round_half_away(h * w * 255.0f), 0.0f, 255.0f);
    c = (c * static_cast<uint32_t>(k) + 127) / 255;
  }
  return static_cast<uint8_t>(c);
}

uint8_t path_mask_coverage(const PathMask& pm, int32_t x, int32_t y) {
  // The subtraction is done in 64 bits because the difference of two int32 values may overflow.
  // Pixels outside the mask have no coverage.
  int64_t mx = int64_t{x} - pm.x, my = int64_t{y} - pm.y;
  if (mx < 0 || my < 0 || mx >= pm.mask.width || my >= pm.mask.height) return 0;
  return pm.mask.at(static_cast<uint32_t>(mx), static_cast<uint32_t>(my));
}

}  // namespace

// The device rectangle is not tested here, so a caller must already have limited x and y to it.
// The clip functions in this file leave at most one of rects and path_mask set.
uint8_t clip_coverage_at(const ClipState& clip, int32_t x, int32_t y) {
  if (clip.rects) return clip_rects_coverage(*clip.rects, x, y);
  if (clip.path_mask) return path_mask_coverage(*clip.path_mask, x, y);
  return 255;
}

// ---- rectangular and path clips ------------------------------------------------------------------

namespace {

// new_rect must already be cut to the old device rectangle. fractional carries the unrounded
// rectangle when its edges need partial coverage.
void apply_clip_rect(ClipState& clip, const std::optional<IRect>& new_rect,
                     const std::optional<Rect>& fractional) {
  if (!new_rect) {
    make_clip_empty(clip);
    return;
  }
  std::vector<Rect> list;
  if (clip.rects) list = clip.rects->rects;  // copied: saved states keep theirs
  if (fractional) list.push_back(*fractional);
  const IRect& d = *new_rect;
  // A rectangle that contains the whole new device area gives full coverage there and can go. One
  // spanning 0.5..20.5 is dropped once the clip narrows to 5..10, which can make the clip exact
  // again.
  std::erase_if(list, [&](const Rect& r) {
    return r.left <= d.x && r.top <= d.y && r.right >= d.right() && r.bottom >= d.bottom();
  });
  clip.device_rect = d;
  // The cached mask describes the previous clip. Resetting the pointer leaves a saved state's own
  // reference intact.
  clip.mask_cache.reset();
  clip.path_mask.reset();
  if (list.empty()) {
    clip.rects.reset();
    clip.exact = true;
    return;
  }
  auto rects = std::make_shared<ClipRects>();
  // The inner area holds the pixels that all rectangles cover fully, so left and top round up and
  // right and bottom round down: 2.3..7.6 gives 3..7. It may come out inverted for a rectangle
  // thinner than a pixel, and readers have to allow for that.
  int64_t il = d.x, it = d.y, ir = d.right(), ib = d.bottom();
  for (const Rect& r : list) {
    il = std::max<int64_t>(il, saturate_i32(std::ceil(double{r.left})));
    it = std::max<int64_t>(it, saturate_i32(std::ceil(double{r.top})));
    ir = std::min<int64_t>(ir, saturate_i32(std::floor(double{r.right})));
    ib = std::min<int64_t>(ib, saturate_i32(std::floor(double{r.bottom})));
  }
  rects->inner_left = static_cast<int32_t>(il);
  rects->inner_top = static_cast<int32_t>(it);
  rects->inner_right = static_cast<int32_t>(ir);
  rects->inner_bottom = static_cast<int32_t>(ib);
  rects->rects = std::move(list);
  clip.rects = std::move(rects);
  clip.exact = false;
}

}  // namespace

void portable_push_clip(Canvas& canvas, const Rect& rect, bool anti_alias) {
  if (!canvas.clip.device_rect) return;
  auto r = rect_from_ltrb(rect.left, rect.top, rect.right, rect.bottom);
  if (!r) {
    make_clip_empty(canvas.clip);
    return;
  }
  Transform t = canvas_layer_transform(canvas);
  // A rotated rectangle cannot be held in the list, and apply_clip_rect would discard an existing
  // path mask. Both cases therefore go through the path clip, which multiplies into the old
  // coverage.
  if (!t.axis_aligned() || canvas.clip.path_mask) {
    Path p = detail::rect_path(*r);
    canvas_clip_path(canvas, &p, anti_alias);
    return;
  }
  auto dev = transform_rect_bounds(*r, t);
  if (!dev) {
    make_clip_empty(canvas.clip);
    return;
  }
  const IRect& d = *canvas.clip.device_rect;
  // A rectangle that contains the current clip changes nothing, and returning here also keeps the
  // cached mask usable.
  if (dev->left <= d.x && dev->top <= d.y && dev->right >= d.right() && dev->bottom >= d.bottom())
    return;
  auto snapped = [&](double l, double t, double rr, double b) {
    return detail::irect_from_edges(std::max<int64_t>(saturate_i32(l), d.x),
                                    std::max<int64_t>(saturate_i32(t), d.y),
                                    std::min<int64_t>(saturate_i32(rr), d.right()),
                                    std::min<int64_t>(saturate_i32(b), d.bottom()));
  };
  if (detail::is_whole(dev->left) && detail::is_whole(dev->top) && detail::is_whole(dev->right) &&
      detail::is_whole(dev->bottom)) {
    apply_clip_rect(canvas.clip, snapped(dev->left, dev->top, dev->right, dev->bottom), std::nullopt);
  } else if (anti_alias) {
    // The device rectangle grows to whole pixels while dev itself goes along for the partial
    // edges: 2.3..7.6 becomes 2..8 with soft outer columns.
    apply_clip_rect(canvas.clip, irect_intersect(round_out(*dev), d), *dev);
  } else {
    // Without anti-aliasing the edges go to the nearest pixel boundary. A sliver such as 2.6..3.2
    // rounds to 3..3 and so empties the clip.
    apply_clip_rect(canvas.clip,
                    snapped(std::round(dev->left), std::round(dev->top), std::round(dev->right),
                            std::round(dev->bottom)),
                    std::nullopt);
  }
}

// A null path, or one whose transformed bounds are not finite or miss the clip, empties the clip.
void canvas_clip_path(Canvas& canvas, const Path* path, bool anti_alias) {
  ClipState& clip = canvas.clip;
  if (!clip.device_rect) return;
  std::optional<IRect> area;
  Transform t = canvas_layer_transform(canvas);
  if (path) {
    if (auto dev = transform_rect_bounds(path->bounds, t))
      area = irect_intersect(round_out(*dev), *clip.device_rect);
  }
  if (!area) {
    make_clip_empty(clip);
    return;
  }
  // Without memory for the mask the clip stays as it was rather than hiding everything after.
  std::optional<ByteMask> mask = detail::make_byte_mask(area->width, area->height);
  if (!mask) return;
  // Mask pixel (0, 0) stands for device pixel (area->x, area->y), hence the shifted transform.
  detail::raster_fill_mask(*mask, *path,
                           detail::shifted(t, -static_cast<float>(area->x), -static_cast<float>(area->y)),
                           anti_alias);
  int64_t l = INT64_MAX, tp = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
  bool all_full = true;
  for (uint32_t y = 0; y < area->height; ++y) {
    uint8_t* row = mask->bytes.data() + size_t{y} * mask->stride;
    int32_t dy = area->y + static_cast<int32_t>(y);
    for (uint32_t x = 0; x < area->width; ++x) {
      if (row[x] == 0) continue;
      // This reads the old clip's coverage, so clip must stay unmodified until the loop is done.
      // Path coverage 128 under old coverage 128 leaves 64.
      uint32_t k = clip_coverage_at(clip, area->x + static_cast<int32_t>(x), dy);
      row[x] = detail::div255(row[x] * k);
      if (row[x] == 0) continue;
      l = std::min<int64_t>(l, x);
      r = std::max<int64_t>(r, x + 1);
      tp = std::min<int64_t>(tp, y);
      b = std::max<int64_t>(b, y + 1);
    }
  }
  auto box = detail::irect_from_edges(area->x + l, area->y + tp, area->x + r, area->y + b);
  if (!box) {
    make_clip_empty(clip);
    return;
  }
  // Only the box of surviving pixels is checked, as the zeros around it would fail the test. If
  // all of it is 255 the path was a plain pixel rectangle, and the clip can stay exact without a
  // mask.
  for (int64_t y = tp; y < b && all_full; ++y) {
    const uint8_t* row = mask->bytes.data() + size_t(y) * mask->stride;
    for (int64_t x = l; x < r; ++x)
      if (row[x] != 255) {
        all_full = false;
        break;
      }
  }
  clip.device_rect = box;
  clip.rects.reset();
  clip.mask_cache.reset();
  if (all_full) {
    clip.path_mask.reset();
    clip.exact = true;
  } else {
    auto pm = std::make_shared<PathMask>();
    pm->mask = std::move(*mask);
    // The mask was made for area, not for the tighter box, so its origin must be that of area.
    pm->x = area->x;
    pm->y = area->y;
    clip.path_mask = std::move(pm);
    clip.exact = false;
  }
}

// An empty clip, bounds outside it, a missing buffer or a failed mask allocation give the default
// decision. Otherwise the first field is false, and a null mask means that full coverage applies.
ClipDecision canvas_clip_mask(Canvas& canvas, const std::optional<IRect>& bounds) {
  ClipState& clip = canvas.clip;
  if (!clip.device_rect) return {};
  const IRect& d = *clip.device_rect;
  std::optional<IRect> area = d;
  if (bounds) {
    // This is the region where coverage is known to be 255. Drawing that stays inside it needs no
    // mask, even if the clip has soft edges elsewhere. A path mask offers no such region.
    std::optional<IRect> exact_region;
    if (clip.exact) {
      exact_region = d;
    } else if (clip.rects) {
      exact_region = detail::irect_from_edges(clip.rects->inner_left, clip.rects->inner_top,
                                              clip.rects->inner_right, clip.rects->inner_bottom);
    }
    if (exact_region && bounds->x >= exact_region->x && bounds->y >= exact_region->y &&
        bounds->right() <= exact_region->right() && bounds->bottom() <= exact_region->bottom())
      return {false, nullptr};
    area = irect_intersect(*bounds, d);
  }
  if (!area) return {};
  // A cached mask is valid just for the area it was filled for. With columns 0..50 cached, a
  // request for 10..20 reuses it, while 40..60 builds a new one that replaces it.
  if (clip.mask_cache) {
    const IRect& f = clip.mask_cache->area;
    if (area->x >= f.x && area->y >= f.y && area->right() <= f.right() &&
        area->bottom() <= f.bottom())
      return {false, clip.mask_cache};
  }
  const PixelBuffer* target = current_buffer(canvas);
  if (!target) return {};
  if (clip.exact && d.x == 0 && d.y == 0 && d.width == target->width && d.height == target->height)
    return {false, nullptr};
  // The mask has the size of the whole buffer so that it can be indexed with buffer coordinates,
  // but only area is filled and the rest stays 0.
  auto bytes = detail::make_byte_mask(target->width, target->height);
  if (!bytes) return {};
  auto mask = std::make_shared<ClipMask>();
  mask->mask = std::move(*bytes);
  mask->area = *area;
  // The area lies inside the clip's device rectangle, which lies inside the target.
  for (int64_t y = area->y; y < area->bottom(); ++y) {
    uint8_t* row = mask->mask.bytes.data() + size_t(y) * mask->mask.stride;
    int32_t iy = static_cast<int32_t>(y);
    if (clip.rects) {
      const ClipRects& cr = *clip.rects;
      // A row splits into a left border, a middle run and a right border. Clamping run_r to at
      // least run_l turns an inverted inner area into an empty run, and the two border loops then
      // cover the whole row.
      int64_t run_l = std::clamp<int64_t>(cr.inner_left, area->x, area->right());
      int64_t run_r = std::clamp<int64_t>(cr.inner_right, run_l, area->right());
      for (int64_t x = area->x; x < run_l; ++x)
        row[x] = clip_rects_coverage(cr, static_cast<int32_t>(x), iy);
      for (int64_t x = run_r; x < area->right(); ++x)
        row[x] = clip_rects_coverage(cr, static_cast<int32_t>(x), iy);
      if (run_l < run_r) {
        // Across the run the rectangles cover the full pixel width, so coverage depends on the row
        // alone. One sample serves the whole run above and below the inner rows.
        uint8_t v = (y >= cr.inner_top && y < cr.inner_bottom)
                        ? 255
                        : clip_rects_coverage(cr, static_cast<int32_t>(run_l), iy);
        std::memset(row + run_l, v, size_t(run_r - run_l));
      }
    } else if (clip.path_mask) {
      for (int64_t x = area->x; x < area->right(); ++x)
        row[x] = path_mask_coverage(*clip.path_mask, static_cast<int32_t>(x), iy);
    } else {
      std::memset(row + area->x, 255, area->width);
    }
  }
  clip.mask_cache = mask;
  return {false, std::move(mask)};
}

// ---- small helpers ---------------------------------------------------------------------------

namespace detail {

// Edges are 64-bit so that callers can add and subtract without overflow. Left and top are clamped
// before the size is taken: left -3000000000 with right 10 starts at -2147483648 and is 2147483658
// wide.
std::optional<IRect> irect_from_edges(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  if (right <= left || bottom <= top) return std::nullopt;
  left = std::clamp<int64_t>(left, INT32_MIN, INT32_MAX);
  top = std::clamp<int64_t>(top, INT32_MIN, INT32_MAX);
  return IRect{static_cast<uint32_t>(std::min<int64_t>(right - left, UINT32_MAX)),
               static_cast<uint32_t>(std::min<int64_t>(bottom - top, UINT32_MAX)),
               static_cast<int32_t>(left), static_cast<int32_t>(top)};
}

Rect grow(const Rect& r, float dx, float dy) {
  return Rect{r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

// Capping the growth at 2^30 keeps a huge unsigned value from turning negative in the cast, which
// would shrink the clip.
std::optional<IRect> grown_device_clip(const IRect& d, uint64_t ox, uint64_t oy) {
  int64_t gx = static_cast<int64_t>(std::min<uint64_t>(ox, 1u << 30));
  int64_t gy = static_cast<int64_t>(std::min<uint64_t>(oy, 1u << 30));
  return irect_from_edges(d.x - gx, d.y - gy, d.right() + gx, d.bottom() + gy);
}

// The pixel storage is moved, not copied, so the buffer must not be read as an image afterwards
// although its width and height remain.
SharedImage to_image(PixelBuffer&& buffer) {
  auto image = std::make_shared<CanvasImage>();
  image->width = buffer.width;
  image->height = buffer.height;
  image->pixels = std::move(buffer.pixels);
  return image;
}

// The result is dereferenced unchecked, so both inputs must have a non-zero size. Any gap between
// them becomes part of the union.
IRect irect_union(const IRect& a, const IRect& b) {
  return *irect_from_edges(std::min<int64_t>(a.x, b.x), std::min<int64_t>(a.y, b.y),
                           std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()));
}

// The shift applies after t, in device pixels: under a scale of 2, dx 10 moves by 10, where
// canvas_translate would move by 20.
Transform shifted(const Transform& t, float dx, float dy) {
  Transform r = t;
  r.tx += dx;
  r.ty += dy;
  return r;
}

// The result applies b first and then a, so swapping the arguments gives a different transform in
// general.
Transform concat(const Transform& a, const Transform& b) {
  Transform r;
  r.sx = a.sx * b.sx + a.kx * b.ky;
  r.kx = a.sx * b.kx + a.kx * b.sy;
  r.ky = a.ky * b.sx + a.sy * b.ky;
  r.sy = a.ky * b.kx + a.sy * b.sy;
  r.tx = a.sx * b.tx + a.kx * b.ty + a.tx;
  r.ty = a.ky * b.tx + a.sy * b.ty + a.ty;
  return r;
}

// Rows are padded to a multiple of 4, so width 5 has stride 8 and rows must be stepped by stride.
// The width limit keeps the + 3 from wrapping. New masks are all zero, meaning no coverage.
std::optional<ByteMask> make_byte_mask(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > UINT32_MAX - 3) return std::nullopt;
  ByteMask m;
  m.width = width;
  m.height = height;
  m.stride = (width + 3) & ~3u;
  uint64_t n = uint64_t{m.stride} * height;
  if (n > std::numeric_limits<size_t>::max() / 2) return std::nullopt;
  try {
    m.bytes.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return m;
}

}  // namespace detail

}  // namespace vesk_render
