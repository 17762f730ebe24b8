// Shape draws and their routes, cheapest first: the GPU batch, the direct opaque fill, the cached rounded-rectangle coverage, the effect route for blur and
// shadow, and the clip-mask raster route.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "internal.h"
#include "vesk-render/draw.h"
#include "vesk-render/effects.h"

namespace vesk_render {

using detail::div255;

namespace {

// Looks at blur alone; a shadow has to be tested separately, as solid_opaque does.
bool has_no_effect(const CanvasPaint& paint, const Transform& t) {
  auto o = effect_outset(blur_radii(paint, t));
  return o[0] == 0 && o[1] == 0;
}

// A solid opaque source-over fill without effects: what the direct and cached routes take.
bool solid_opaque(const CanvasPaint& paint, const Transform& t) {
  // Alpha must be 255 because both routes overwrite fully covered pixels without reading them, and
  // a gradient has no single colour to write.
  return paint.blend == 0 && !paint.has_gradient() && (paint_effective_color(paint) >> 24) == 255 &&
         !paint.shadow && has_no_effect(paint, t);
}

// Also true for a paint with no blur at all, so canvas_draw_rrect tests has_no_effect as well.
bool blur_only(const CanvasPaint& paint) {
  return paint.blur_mode != 2 && !paint.shadow && !paint.has_gradient();
}

// Steps 4 to 6 of every shape draw: planning, the effect route, the raster route. `cache_shape`
// is given for rectangle and rounded-rectangle fills, whose blur-only results are cached.
void draw_general(Canvas& canvas, const Path& path, const CanvasPaint& paint, bool stroke,
                  const float* cache_shape) {
  Rect user = path.bounds;
  if (stroke) {
    // max(miter limit, 2) × width / 2, at least 1: the miter limit is 4.
    float g = std::max(4.0f * std::max(paint.stroke_width, 0.0f) * 0.5f, 1.0f);
    user = detail::grow(user, g, g);
  }
  // The shape is passed on only for a blur-only fill, since its six floats say nothing of a
  // stroke, shadow or gradient. The callback draws with the target, transform and bounds it is
  // handed, not with the canvas's own.
  detail::raster_routes(canvas, user, paint, cache_shape && !stroke && blur_only(paint) ? cache_shape : nullptr,
                        [&](PixelBuffer& target, const Transform& t, const IRect& bounds,
                            const ClipMask* mask, uint8_t blend) {
                          detail::raster_draw_path(target, path, paint, stroke, t, bounds, mask, blend);
                        });
}

// ---- the rounded-rectangle coverage cache ----------------------------------------------------------

struct RowSpan {
  // Half-open column ranges: outside [first, end) coverage is 0, and inside [full_start, full_end)
  // it is 255. A row 0 0 128 255 255 64 0 gives first 2, full_start 3, full_end 5 and end 6. An
  // empty row keeps all zeros.
  uint32_t first = 0, full_start = 0, full_end = 0, end = 0;
};

// Coverage of one shape over one device area, with rows packed at `width` bytes. It is shared as
// const once built, so its cost stays the same between insertion and eviction, which the cache's
// byte count relies on.
struct Coverage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
  std::vector<RowSpan> spans;
  // A budget figure, not an exact size: 100 by 50 pixels count as 5000 + 32 * 50 = 6600.
  size_t cost() const { return bytes.size() + 32 * spans.size(); }
};

// Floats are compared by their bits, so 0 and -0 are different keys, while a NaN matches the same
// NaN. Comparing member by member keeps the padding after anti_alias out of it.
struct CoverageKey {
  uint32_t bits[10];
  int32_t area[4];
  uint8_t anti_alias;
  bool operator==(const CoverageKey& o) const {
    return std::memcmp(bits, o.bits, sizeof bits) == 0 &&
           std::memcmp(area, o.area, sizeof area) == 0 && anti_alias == o.anti_alias;
  }
};

// Mixes the very fields that operator== compares. A field added to one must be added to the other,
// or equal keys could hash differently.
struct CoverageKeyHash {
  size_t operator()(const CoverageKey& k) const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint32_t v) { h = (h ^ v) * 1099511628211ull; };
    for (uint32_t b : k.bits) mix(b);
    for (int32_t a : k.area) mix(static_cast<uint32_t>(a));
    mix(k.anti_alias);
    return static_cast<size_t>(h);
  }
};

constexpr size_t kCoverageCacheBytes = 4194304;
constexpr size_t kCoverageCacheEntries = 128;
// 262144 pixels, such as 512 by 512, which cost 262144 + 32 * 512 = 278528; fifteen of those fit
// in the byte limit.
constexpr uint64_t kCoverageMaxPixels = 0x40000;

// Each key in `map` stands once in `order`, and `bytes` is the sum of the costs held. Eviction
// goes by age of insertion: a hit does not move its key to the back.
struct CoverageCache {
  std::unordered_map<CoverageKey, std::shared_ptr<const Coverage>, CoverageKeyHash> map;
  std::deque<CoverageKey> order;
  size_t bytes = 0;
  uint64_t hits = 0, misses = 0;

  // False when the coverage cannot be held even after evicting everything.
  bool insert(const CoverageKey& key, std::shared_ptr<const Coverage> cov) {
    // Taken before `cov` is moved into the map, where the pointer would no longer be usable.
    const size_t n = cov->cost();
    // An entry under the same key is taken out first, so that its cost is not counted twice and
    // its key does not stand twice in `order`.
    if (auto it = map.find(key); it != map.end()) {
      bytes -= it->second->cost();
      map.erase(it);
      std::erase(order, key);
    }
    // Evicts the oldest entries until both limits leave room for one more; with 128 entries, one
    // goes even if bytes are plentiful. An empty `order` here means the new coverage alone is over
    // the byte limit.
    while (bytes + n > kCoverageCacheBytes || map.size() >= kCoverageCacheEntries) {
      if (order.empty()) return false;
      auto it = map.find(order.front());
      if (it != map.end()) {
        bytes -= it->second->cost();
        map.erase(it);
      }
      order.pop_front();
    }
    map.emplace(key, std::move(cov));
    order.push_back(key);
    bytes += n;
    return true;
  }
};

CoverageCache& coverage_cache() {
  // One cache per thread, so no locking is needed, and the hits and misses count the calling
  // thread's draws only.
  thread_local CoverageCache cache;
  return cache;
}

uint32_t float_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Rasterises the shape into a mask the size of `area`, copies it without the mask's stride padding
// and finds the spans of each row. Null means the mask or the path could not be made.
std::shared_ptr<const Coverage> build_coverage(const RoundedRect& rr, const Transform& t,
                                               const IRect& area, bool anti_alias) {
  auto mask = detail::make_byte_mask(area.width, area.height);
  if (!mask) return nullptr;
  PathBuilder b;
  path_builder_push_rrect(b, {rr.left, rr.top, rr.right, rr.bottom}, rr.rx, rr.ry);
  auto path = b.finish();
  if (!path) return nullptr;
  // Moves the area's top-left corner to the mask's origin: with area.x 100, device x 103 falls in
  // mask column 3.
  detail::raster_fill_mask(*mask, *path,
                           detail::shifted(t, -static_cast<float>(area.x), -static_cast<float>(area.y)),
                           anti_alias);
  auto cov = std::make_shared<Coverage>();
  cov->width = area.width;
  cov->height = area.height;
  cov->bytes.resize(size_t{area.width} * area.height);
  cov->spans.resize(area.height);
  for (uint32_t y = 0; y < area.height; ++y) {
    const uint8_t* src = mask->bytes.data() + size_t{y} * mask->stride;
    uint8_t* row = cov->bytes.data() + size_t{y} * area.width;
    std::memcpy(row, src, area.width);
    RowSpan s;
    // These starting values cross, so a row without coverage fails the test below and keeps its
    // zero span.
    uint32_t first = area.width, last = 0;
    for (uint32_t x = 0; x < area.width; ++x)
      if (row[x]) {
        first = std::min(first, x);
        last = x + 1;
      }
    if (first < last) {
      s.first = first;
      s.end = last;
      // An empty full range at `first`, for rows that never reach 255: the whole row is then
      // blended.
      s.full_start = s.full_end = first;
      uint32_t x = first;
      while (x < last && row[x] != 255) ++x;
      // Only the first run of 255 is recorded. Any later one is blended, which gives the same
      // colour, since full coverage leaves nothing of the destination.
      if (x < last) {
        s.full_start = x;
        while (x < last && row[x] == 255) ++x;
        s.full_end = x;
      }
    }
    cov->spans[y] = s;
  }
  return cov;
}

// Mixes destination and colour by coverage, alpha included, so rgba must be premultiplied. With px
// 100, colour 200 and c 51, the result is 100 * 204 / 255 + 200 * 51 / 255 = 80 + 40 = 120.
void blend_coverage(uint8_t* px, uint8_t c, const uint8_t rgba[4]) {
  for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>(div255(px[k] * (255u - c)) + div255(rgba[k] * uint32_t{c}));
}

// True when the draw was handled here (drawn or nothing to draw).
bool rrect_coverage_route(Canvas& canvas, const RoundedRect& rr, const CanvasPaint& paint,
                          const Transform& lt) {
  // Coverage is cut only by a device rectangle, so any other clip, or a rotated shape, goes to the
  // general route.
  if (!canvas.clip.exact || !lt.axis_aligned() || !canvas.clip.device_rect) return false;
  auto dev = transform_rect_bounds({rr.left, rr.top, rr.right, rr.bottom}, lt);
  if (!dev) return true;
  // One pixel more on each side leaves room for anti-aliased edges; the clip then cuts it to what
  // can be seen.
  auto area = irect_intersect(round_out(detail::grow(*dev, 1, 1)), *canvas.clip.device_rect);
  if (!area) return true;
  if (uint64_t{area->width} * area->height > kCoverageMaxPixels) return false;

  CoverageKey key{};
  // The translation is taken relative to the area, but the area's own edges are in the key too, so
  // a moved or differently clipped shape gets its own entry. Colour is left out: the same shape in
  // another colour is a hit.
  const float f[10] = {rr.left, rr.top, rr.right, rr.bottom, rr.rx, rr.ry, lt.sx, lt.sy,
                       lt.tx - static_cast<float>(area->x), lt.ty - static_cast<float>(area->y)};
  for (int i = 0; i < 10; ++i) key.bits[i] = float_bits(f[i]);
  key.area[0] = area->x;
  key.area[1] = area->y;
  key.area[2] = static_cast<int32_t>(area->right());
  key.area[3] = static_cast<int32_t>(area->bottom());
  key.anti_alias = paint.anti_alias ? 1 : 0;

  CoverageCache& cache = coverage_cache();
  std::shared_ptr<const Coverage> cov;
  if (auto it = cache.map.find(key); it != cache.map.end()) {
    cov = it->second;
    ++cache.hits;
  } else {
    ++cache.misses;
    cov = build_coverage(rr, lt, *area, paint.anti_alias);
    // Nothing has been drawn or marked as damaged yet, so the caller can still take another route.
    if (!cov || !cache.insert(key, cov)) return false;
  }

  // From here on the draw counts as handled, and the function returns true even without a target.
  add_raster_damage(canvas, *area);
  PixelBuffer* target = canvas_current_target(canvas);
  if (!target) return true;
  ArgbColor c = paint_effective_color(paint);
  // solid_opaque has already ensured alpha 255, so the channels need no premultiplying.
  const uint8_t rgba[4] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                           static_cast<uint8_t>(c), 255};
  uint32_t pixel;
  std::memcpy(&pixel, rgba, 4);
  for (uint32_t y = 0; y < cov->height; ++y) {
    const RowSpan& s = cov->spans[y];
    const uint8_t* row = cov->bytes.data() + size_t{y} * cov->width;
    uint8_t* dst = target->pixels.data() +
                   (size_t(area->y + static_cast<int32_t>(y)) * target->width + size_t(area->x)) * 4;
    // The clamps keep the loops within the row: blended left edge, plain copy of the opaque
    // middle, blended right edge.
    const uint32_t end = std::min(s.end, cov->width);
    const uint32_t fs = std::min(s.full_start, end), fe = std::min(s.full_end, end);
    for (uint32_t x = std::min(s.first, end); x < fs; ++x) blend_coverage(dst + x * 4, row[x], rgba);
    for (uint32_t x = fs; x < fe; ++x) std::memcpy(dst + x * 4, &pixel, 4);
    for (uint32_t x = fe; x < end; ++x) blend_coverage(dst + x * 4, row[x], rgba);
  }
  return true;
}

}  // namespace

namespace detail {

// The rectangle a straight stroke covers, or nothing when it would not be one: dashes, round caps,
// slanted lines, a width that is not positive and finite, or a line of no length. From (10, 5) to
// (20, 5) at width 4 with square caps (2), e is 2 and the result is left 8, top 3, right 22,
// bottom 7.
std::optional<Rect> line_as_rect(float x0, float y0, float x1, float y1, const CanvasPaint& paint) {
  const float w = paint.stroke_width;
  if (paint.dash || !(w > 0) || !std::isfinite(w) || paint.line_cap == 1) return std::nullopt;
  const float e = paint.line_cap == 2 ? w / 2 : 0;
  const bool flat_y = std::fabs(y0 - y1) <= 0.0001f, flat_x = std::fabs(x0 - x1) <= 0.0001f;
  if (flat_y && !flat_x)
    return Rect{std::min(x0, x1) - e, y0 - w / 2, std::max(x0, x1) + e, y0 + w / 2};
  if (flat_x && !flat_y)
    return Rect{x0 - w / 2, std::min(y0, y1) - e, x0 + w / 2, std::max(y0, y1) + e};
  return std::nullopt;
}

CoverageCacheStats coverage_cache_stats() {
  auto& c = coverage_cache();
  return {c.map.size(), c.bytes, c.hits, c.misses};
}

}  // namespace detail

// Overwrites the pixels without blending, so a source-over caller must pass an opaque colour, as
// portable_fill_rect does. False means nothing was touched and another route is needed; true
// covers the cases with nothing to draw.
bool fill_solid_rect_fast(Canvas& canvas, const Rect& rect, ArgbColor color) {
  const Transform lt = canvas_layer_transform(canvas);
  if (!canvas.clip.exact || !lt.axis_aligned()) return false;
  auto dev = transform_rect_bounds(rect, lt);
  if (!dev) return false;
  // An edge at 10.5 would cover half a pixel, which a plain write cannot express.
  if (!detail::is_whole(dev->left) || !detail::is_whole(dev->top) || !detail::is_whole(dev->right) ||
      !detail::is_whole(dev->bottom))
    return false;
  if (!canvas.clip.device_rect) return true;
  auto r = detail::irect_from_edges(detail::saturate_i32(dev->left), detail::saturate_i32(dev->top),
                                    detail::saturate_i32(dev->right), detail::saturate_i32(dev->bottom));
  if (!r) return true;
  auto area = irect_intersect(*r, *canvas.clip.device_rect);
  if (!area) return true;
  add_raster_damage(canvas, *area);
  PixelBuffer* target = canvas_current_target(canvas);
  if (!target) return true;
  uint32_t a = color >> 24;
  uint32_t ch[3] = {(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF};
  if (a != 255)
    for (uint32_t& c : ch) {
      // Premultiplies with a rounded division by 255 in integers. For c 200 and a 128, v is 25728
      // and the result (25728 + 100) >> 8 = 100.
      uint32_t v = c * a + 128;
      c = (v + (v >> 8)) >> 8;
    }
  const uint8_t rgba[4] = {static_cast<uint8_t>(ch[0]), static_cast<uint8_t>(ch[1]),
                           static_cast<uint8_t>(ch[2]), static_cast<uint8_t>(a)};
  uint32_t pixel;
  std::memcpy(&pixel, rgba, 4);
  uint8_t* base = target->pixels.data();
  auto fill_run = [&](uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &pixel, 4);
  };
  // Full-width rows follow each other in memory without gaps, so they are filled as one run.
  if (area->x == 0 && area->width == target->width) {
    fill_run(base + size_t(area->y) * target->width * 4, size_t{area->width} * area->height);
  } else {
    for (uint32_t y = 0; y < area->height; ++y)
      fill_run(base + (size_t(area->y + static_cast<int32_t>(y)) * target->width + size_t(area->x)) * 4,
               area->width);
  }
  return true;
}

// Stops at the shorter of the two spans and ignores a trailing partial pixel.
void coverage_blend_row(std::span<uint8_t> pixels, std::span<const uint8_t> coverage,
                        const uint8_t rgba[4]) {
  const size_t n = std::min(pixels.size() / 4, coverage.size());
  for (size_t i = 0; i < n; ++i) blend_coverage(pixels.data() + i * 4, coverage[i], rgba);
}

// The batch is tried before anything is drawn here. The two zeros in `shape` are the corner radii.
// A stroke goes through canvas_draw_path, and a fill reaches draw_general only when the direct
// write declines.
void portable_fill_rect(Canvas& canvas, const Rect& rect, const CanvasPaint& paint) {
  auto r = rect_from_ltrb(rect.left, rect.top, rect.right, rect.bottom);
  if (!r) return;
  const float shape[6] = {r->left, r->top, r->right, r->bottom, 0, 0};
  if (detail::try_batch_shape(canvas, shape, paint)) return;
  Path path = detail::rect_path(*r);
  if (paint.stroke) {
    canvas_draw_path(canvas, &path, paint);
    return;
  }
  const Transform lt = canvas_layer_transform(canvas);
  if (solid_opaque(paint, lt) && fill_solid_rect_fast(canvas, *r, paint_effective_color(paint)))
    return;
  draw_general(canvas, path, paint, false, shape);
}

void canvas_draw_rrect(Canvas& canvas, const RoundedRect& rr, const CanvasPaint& paint) {
  // The negation also sends NaN radii to the plain rectangle; one radius of 0 is enough to make
  // the corners square.
  if (!(rr.rx > 0 && rr.ry > 0)) {
    portable_fill_rect(canvas, {rr.left, rr.top, rr.right, rr.bottom}, paint);
    return;
  }
  if (!rect_from_ltrb(rr.left, rr.top, rr.right, rr.bottom)) return;
  const float shape[6] = {rr.left, rr.top, rr.right, rr.bottom, rr.rx, rr.ry};
  if (detail::try_batch_shape(canvas, shape, paint)) return;
  PathBuilder b;
  path_builder_push_rrect(b, {rr.left, rr.top, rr.right, rr.bottom}, rr.rx, rr.ry);
  auto path = b.finish();
  if (!path) return;
  if (!paint.stroke) {
    const Transform lt = canvas_layer_transform(canvas);
    if (solid_opaque(paint, lt) && rrect_coverage_route(canvas, rr, paint, lt)) return;
    // This call hands over the shape so that the blurred result can be cached; canvas_draw_path
    // below passes none.
    if (blur_only(paint) && !has_no_effect(paint, lt)) {
      draw_general(canvas, *path, paint, false, shape);
      return;
    }
  }
  canvas_draw_path(canvas, &*path, paint);
}

void canvas_draw_path(Canvas& canvas, const Path* path, const CanvasPaint& paint) {
  if (!path) return;
  draw_general(canvas, *path, paint, paint.stroke, nullptr);
}

void portable_stroke_line(Canvas& canvas, float x0, float y0, float x1, float y1,
                          const CanvasPaint& paint) {
  // A horizontal or vertical solid line may enter the batch as a filled rectangle.
  if (auto r = detail::line_as_rect(x0, y0, x1, y1, paint)) {
    // The rectangle already includes the line width and caps, so the copy must be filled; stroking
    // it would outline it instead.
    CanvasPaint fill = paint;
    fill.stroke = false;
    const float shape[6] = {r->left, r->top, r->right, r->bottom, 0, 0};
    if (detail::try_batch_shape(canvas, shape, fill)) return;
  }
  PathBuilder b;
  b.move_to(x0, y0);
  b.line_to(x1, y1);
  auto path = b.finish();
  if (!path) return;
  // A line encloses no area, so it is stroked whatever the caller's paint says.
  CanvasPaint stroke = paint;
  stroke.stroke = true;
  canvas_draw_path(canvas, &*path, stroke);
}

// A circle is a rounded rectangle whose radii are half its sides: cx 10 and r 4 span 6 to 14. The
// test turns away zero, negative, infinite and NaN radii.
void draw_circle(Canvas& canvas, float cx, float cy, float r, const CanvasPaint& paint) {
  if (!(r > 0 && r < INFINITY)) return;
  canvas_draw_rrect(canvas, {cx - r, cy - r, cx + r, cy + r, r, r}, paint);
}

}  // namespace vesk_render
