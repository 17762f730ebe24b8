// Batch geometry: the shelf packer, the window atlas cache and the triangle generators.
#include "vesk2d/batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace vesk2d {

namespace {

// The generators test this first: a NaN edge would otherwise fail the comparison in clip_rect and
// come back as Nothing, counted as drawn, instead of Refused.
bool finite(const DeviceRect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
         std::isfinite(r.bottom);
}

// Infinity passes this test as well, so callers rule it out with finite() first.
bool is_whole(float v) { return std::floor(v) == v; }

// The rectangle intersected with the clip, in f32; none when nothing is left.
std::optional<DeviceRect> clip_rect(const DeviceRect& r, const ClipBox& clip) {
  // Clip edges are whole numbers, so clipping never adds a new fractional edge.
  DeviceRect c{std::max(r.left, static_cast<float>(clip.left)),
               std::max(r.top, static_cast<float>(clip.top)),
               std::min(r.right, static_cast<float>(clip.right)),
               std::min(r.bottom, static_cast<float>(clip.bottom))};
  // Written as a negation so that NaN also ends here. Rectangles that only touch the clip, or have
  // no area, give none.
  if (!(c.left < c.right && c.top < c.bottom)) return std::nullopt;
  return c;
}

// A negative d shrinks the rectangle; callers limit it to half the shorter side so that the edges
// do not cross.
DeviceRect grow(const DeviceRect& r, float d) {
  return {r.left - d, r.top - d, r.right + d, r.bottom + d};
}

bool transparent(ArgbColor color) { return (color >> 24) == 0; }

// Colours are premultiplied, so coverage multiplies all four channels, not just alpha.
PremulColor scaled(const PremulColor& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }

// Six vertices: (x0, y0) (x1, y0) (x0, y1) and (x1, y0) (x1, y1) (x0, y1).
void push_quad(std::vector<BatchVertex>& out, const DeviceRect& r, const DeviceRect& uv,
               const PremulColor& c) {
  // The parameter w is the texture's v coordinate, not a width.
  auto v = [&](float x, float y, float u, float w) {
    out.push_back(BatchVertex{x, y, u, w, c.r, c.g, c.b, c.a});
  };
  v(r.left, r.top, uv.left, uv.top);
  v(r.right, r.top, uv.right, uv.top);
  v(r.left, r.bottom, uv.left, uv.bottom);
  v(r.right, r.top, uv.right, uv.top);
  v(r.right, r.bottom, uv.right, uv.bottom);
  v(r.left, r.bottom, uv.left, uv.bottom);
}

// All four edges are the same point, so every corner of a solid quad samples the centre of the
// white texel and the colour comes from the vertices alone.
constexpr DeviceRect kWhiteTexel{0.5f, 0.5f, 0.5f, 0.5f};

// ---- triangles with coverage ---------------------------------------------------------------

Geometry add_triangle(BatchBuilder& batch, const CoveragePoint& a, const CoveragePoint& b,
                      const CoveragePoint& c, const PremulColor& color) {
  // Checked before the first push, so a triangle is appended whole or not at all. With 98301
  // vertices the last triangle still fits.
  if (batch.vertices.size() > kBatchMaxVertices - 3) return Geometry::NoRoom;
  for (const CoveragePoint* p : {&a, &b, &c}) {
    PremulColor k = scaled(color, p->coverage);
    batch.vertices.push_back(BatchVertex{p->x, p->y, 0.5f, 0.5f, k.r, k.g, k.b, k.a});
  }
  return Geometry::Added;
}

// Coverage is interpolated along with the position, so an edge ramp cut by the clip keeps its
// slope.
CoveragePoint lerp(const CoveragePoint& a, const CoveragePoint& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.coverage + (b.coverage - a.coverage) * t};
}

// A triangle clipped by four planes has at most seven corners.
struct Polygon {
  // Cutting a convex polygon by one plane adds at most one corner, so 3 + 4 = 7 entries are
  // enough. clip_polygon appends without a bounds check and relies on this.
  CoveragePoint p[8];
  size_t n = 0;
};

// One Sutherland–Hodgman step: keeps the part of the polygon where inside(p) holds; `cut` gives
// the parameter along a segment where it crosses the boundary.
template <class Inside, class Cut>
void clip_polygon(Polygon& poly, Inside inside, Cut cut) {
  // The result is built apart because p and q still refer to the input corners while it grows.
  Polygon out;
  for (size_t i = 0; i < poly.n; ++i) {
    const CoveragePoint& p = poly.p[i];
    const CoveragePoint& q = poly.p[(i + 1) % poly.n];
    const bool pin = inside(p), qin = inside(q);
    if (pin) out.p[out.n++] = p;
    // Exactly one end is inside here, so the two ends differ in the tested coordinate and the
    // division in `cut` never has a zero divisor. With l = 10, p.x = 8 and q.x = 12, t = (10 - 8)
    // / (12 - 8) = 0.5.
    if (pin != qin) out.p[out.n++] = lerp(p, q, cut(p, q));
  }
  poly = out;
}

Geometry add_triangle_clipped(BatchBuilder& batch, const CoveragePoint& a, const CoveragePoint& b,
                              const CoveragePoint& c, const PremulColor& color,
                              const ClipBox& clip) {
  const float l = static_cast<float>(clip.left), t = static_cast<float>(clip.top);
  const float r = static_cast<float>(clip.right), btm = static_cast<float>(clip.bottom);
  // The bounds are inclusive on all sides, so a triangle whose corners lie on the clip edge is
  // passed on unchanged.
  auto in = [&](const CoveragePoint& p) { return l <= p.x && p.x <= r && t <= p.y && p.y <= btm; };
  // Triangles wholly inside skip the polygon work and keep their exact corners.
  if (in(a) && in(b) && in(c)) return add_triangle(batch, a, b, c, color);
  Polygon poly;
  poly.p[0] = a;
  poly.p[1] = b;
  poly.p[2] = c;
  poly.n = 3;
  clip_polygon(poly, [&](const CoveragePoint& p) { return p.x >= l; },
               [&](const CoveragePoint& p, const CoveragePoint& q) { return (l - p.x) / (q.x - p.x); });
  clip_polygon(poly, [&](const CoveragePoint& p) { return p.y >= t; },
               [&](const CoveragePoint& p, const CoveragePoint& q) { return (t - p.y) / (q.y - p.y); });
  clip_polygon(poly, [&](const CoveragePoint& p) { return p.x <= r; },
               [&](const CoveragePoint& p, const CoveragePoint& q) { return (r - p.x) / (q.x - p.x); });
  clip_polygon(poly, [&](const CoveragePoint& p) { return p.y <= btm; },
               [&](const CoveragePoint& p, const CoveragePoint& q) { return (btm - p.y) / (q.y - p.y); });
  // The triangle lay outside the clip. Fan and ring loops go on after Nothing and stop only for
  // NoRoom.
  if (poly.n < 3) return Geometry::Nothing;
  // The clipped polygon is convex, so a fan from its first corner covers it: five corners give
  // three triangles. NoRoom can come after some of them were appended; finish_shape removes those.
  for (size_t i = 1; i + 1 < poly.n; ++i)
    if (add_triangle(batch, poly.p[0], poly.p[i], poly.p[i + 1], color) == Geometry::NoRoom)
      return Geometry::NoRoom;
  return Geometry::Added;
}

CoveragePoint with_coverage(CoveragePoint p, float c) {
  p.coverage = c;
  return p;
}

// Triangles (centre, p_i, p_i+1), the last point joining the first.
Geometry batch_fan(BatchBuilder& batch, CoveragePoint centre, const std::vector<CoveragePoint>& contour,
                   float coverage, const PremulColor& color, const ClipBox& clip) {
  // The contour must be convex with the centre inside it, or the triangles would overlap and
  // translucent colours would blend twice.
  centre.coverage = coverage;
  const size_t n = contour.size();
  for (size_t i = 0; i < n; ++i)
    if (add_triangle_clipped(batch, centre, with_coverage(contour[i], coverage),
                             with_coverage(contour[(i + 1) % n], coverage), color,
                             clip) == Geometry::NoRoom)
      return Geometry::NoRoom;
  return Geometry::Added;
}

// The band between two contours of equal length, as two triangles per pair of points.
Geometry batch_ring(BatchBuilder& batch, const std::vector<CoveragePoint>& inner, float ci,
                    const std::vector<CoveragePoint>& outer, float co, const PremulColor& color,
                    const ClipBox& clip) {
  // Contours made from the same CornerSegments have equal lengths, and point i lies at the same
  // place along the walk on both. That pairing keeps the band from twisting.
  const size_t n = std::min(inner.size(), outer.size());
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    // Interpolating from ci on the inner contour to co on the outer one is what makes the soft
    // edge; equal values make a solid band.
    const CoveragePoint ii = with_coverage(inner[i], ci), ij = with_coverage(inner[j], ci);
    const CoveragePoint oi = with_coverage(outer[i], co), oj = with_coverage(outer[j], co);
    // The two triangles share the diagonal from ii to oj, so they cover the four-sided piece
    // without gap or overlap.
    if (add_triangle_clipped(batch, ii, oi, oj, color, clip) == Geometry::NoRoom ||
        add_triangle_clipped(batch, ii, oj, ij, color, clip) == Geometry::NoRoom)
      return Geometry::NoRoom;
  }
  return Geometry::Added;
}

// Scales all radii by one factor so that the corners of every side fit it.
void normalise_radii(CornerRadii& radii, double width, double height) {
  // The factor starts at 1, so radii are only ever reduced. With a width of 10 and two top radii
  // of 8, the sum is 16 and s = 0.625, which turns every radius of 8 into 5, vertical ones
  // included; corners keep their proportions.
  double s = 1;
  auto side = [&](double length, float a, float b) {
    double sum = double{a} + b;
    // A side with two square corners sets no limit, and skipping it avoids a division by zero.
    if (sum > 0) s = std::min(s, length / sum);
  };
  // The order is top, bottom, left, right; the indexes follow the clockwise corner order of
  // CornerRadii.
  side(width, radii.rx[0], radii.rx[1]);
  side(width, radii.rx[3], radii.rx[2]);
  side(height, radii.ry[0], radii.ry[3]);
  side(height, radii.ry[1], radii.ry[2]);
  if (s < 1)
    for (int i = 0; i < 4; ++i) {
      radii.rx[i] = static_cast<float>(radii.rx[i] * s);
      radii.ry[i] = static_cast<float>(radii.ry[i] * s);
    }
}

// Resets the vertex list when a shape could not be finished.
Geometry finish_shape(BatchBuilder& batch, size_t start, Geometry g) {
  // Only NoRoom can leave a shape half appended. Cutting back to `start` lets the caller retry the
  // whole shape in a new batch without drawing part of it twice.
  if (g == Geometry::NoRoom) batch.vertices.resize(start);
  return g;
}

}  // namespace

PremulColor argb_to_premul_f32(ArgbColor color) {
  // Alpha scales the other channels: 0x80FF0000 gives a = 128 / 255, about 0.502, and r the same
  // value.
  const float a = static_cast<float>(color >> 24) / 255.0f;
  return {static_cast<float>((color >> 16) & 0xFF) / 255.0f * a,
          static_cast<float>((color >> 8) & 0xFF) / 255.0f * a,
          static_cast<float>(color & 0xFF) / 255.0f * a, a};
}

// ---- the shelf packer ------------------------------------------------------------------------

namespace {

// Gives 1 for 0 and 1, and 512 for 300. The doubling needs v to be at most 2^31; atlas_pack passes
// widths no larger than the atlas.
uint32_t next_power_of_two(uint32_t v) {
  if (v < 2) return 1;
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

void put_pixel(uint8_t* dst, const AtlasSource& image, bool one_byte, size_t index) {
  if (one_byte) {
    const uint8_t c = image.pixels[index];
    dst[0] = dst[1] = dst[2] = dst[3] = c;
  } else {
    std::memcpy(dst, image.pixels.data() + index * 4, 4);
  }
}

}  // namespace

PackResult atlas_pack(AtlasPacker& packer, const AtlasSource& image, uint32_t max_size) {
  const uint32_t w = image.width, h = image.height;
  // The test for max_size < 2 comes first so that max_size - 2 cannot wrap. The 2 is the border on
  // both sides: an atlas of 1024 takes images up to 1022 pixels a side. The empty result carries
  // Invalid.
  if (w == 0 || h == 0 || max_size < 2 || w > max_size - 2 || h > max_size - 2) return {};
  const uint64_t n = uint64_t{w} * h;
  // The format is told from the buffer length alone: one byte per pixel is a mask, four are
  // colour. Since n is above zero here, the two lengths cannot be confused.
  const bool one_byte = image.pixels.size() == n;
  if (!one_byte && image.pixels.size() != n * 4) return {};

  // Working copies: the packer itself is changed only once the place is certain and the memory is
  // there.
  uint32_t cursor_x = packer.cursor_x, shelf_y = packer.shelf_y;
  bool new_shelf = false;
  // With a limit of 1024 and the cursor at 1000, an image 30 wide needs 1032 and opens a new shelf
  // below the current one. Space left at the end of the old shelf is not used again.
  if (uint64_t{cursor_x} + w + 2 > max_size) {
    shelf_y += packer.shelf_height;
    cursor_x = 0;
    new_shelf = true;
  }
  // The packer is still unchanged, so a smaller image may be placed later.
  if (uint64_t{shelf_y} + h + 2 > max_size) return {PackStatus::Full, {}};

  const uint32_t used_width = std::max(packer.used_width, cursor_x + w + 2);
  const uint32_t used_height = std::max(packer.used_height, shelf_y + h + 2);
  // Rounding up to a power of two keeps the row length stable while the used width creeps up: 70
  // and 120 columns both use a stride of 128, so rows seldom have to be moved.
  const uint32_t stride = next_power_of_two(used_width);
  try {
    // A new row length moves the start of every row, so the old rows are copied one by one into a
    // new buffer. With the same stride, extra rows are simply added at the end.
    if (stride != packer.stride || packer.pixels.empty()) {
      std::vector<uint8_t> grown(size_t{used_height} * stride * 4, 0);
      // Counted from the buffer, so it is 0 before the first pack. Neither stride nor used height
      // ever falls, so the old rows fit the new buffer.
      const size_t old_rows = packer.pixels.size() / (size_t{packer.stride} * 4);
      for (size_t y = old_rows; y-- > 0;)
        std::memcpy(grown.data() + y * stride * 4, packer.pixels.data() + y * packer.stride * 4,
                    size_t{packer.stride} * 4);
      packer.pixels.swap(grown);
    } else {
      packer.pixels.resize(size_t{used_height} * stride * 4, 0);
    }
  } catch (const std::bad_alloc&) {
    // Failed memory is answered like a full atlas. The fields below are not yet assigned, so the
    // packer still matches its old pixels.
    return {PackStatus::Full, {}};
  }
  packer.stride = stride;
  packer.used_width = used_width;
  packer.used_height = used_height;
  // The tallest cell decides where the next shelf starts.
  packer.shelf_height = new_shelf ? h + 2 : std::max(packer.shelf_height, h + 2);
  packer.cursor_x = cursor_x + w + 2;
  packer.shelf_y = shelf_y;

  uint8_t* px = packer.pixels.data();
  // Cells never cover this pixel: the first shelf starts at x = 1, and a shelf starting at x = 0
  // lies at y = 1 or lower.
  std::memset(px, 255, 4);  // the white texel
  const size_t row_bytes = size_t{stride} * 4;
  const uint32_t cx = cursor_x, cy = shelf_y;  // the cell's top-left corner
  for (uint32_t y = 0; y < h; ++y) {
    // Points at the left border pixel of image row y; the extra 1 skips the top border row.
    uint8_t* row = px + (size_t{cy} + 1 + y) * row_bytes + size_t{cx} * 4;
    const size_t src = size_t{y} * w;
    if (one_byte) {
      for (uint32_t x = 0; x < w; ++x) put_pixel(row + (size_t{x} + 1) * 4, image, true, src + x);
    } else {
      std::memcpy(row + 4, image.pixels.data() + src * 4, size_t{w} * 4);
    }
    // The side borders must be filled before the top and bottom rows are copied below, because
    // those copies take the whole cell width and so fill the corner pixels too.
    std::memcpy(row, row + 4, 4);
    std::memcpy(row + (size_t{w} + 1) * 4, row + size_t{w} * 4, 4);
  }
  const size_t cell_bytes = (size_t{w} + 2) * 4;
  std::memcpy(px + size_t{cy} * row_bytes + size_t{cx} * 4,
              px + (size_t{cy} + 1) * row_bytes + size_t{cx} * 4, cell_bytes);
  std::memcpy(px + (size_t{cy} + h + 1) * row_bytes + size_t{cx} * 4,
              px + (size_t{cy} + h) * row_bytes + size_t{cx} * 4, cell_bytes);
  // The place is the image's own corner, inside the border. A first small image gets the cell at
  // (1, 0) and the place (2, 1).
  return {PackStatus::Placed, {cx + 1, cy + 1}};
}

// ---- the window atlas cache --------------------------------------------------------------------

BatchCache batch_cache_new() { return BatchCache{}; }

void batch_cache_reset_if_full(BatchCache& cache) {
  // Drops the pixels and both maps together, releases the kept owners and marks the white texel
  // dirty again. Places handed out earlier no longer hold, so no open batch may still sample the
  // window atlas.
  if (cache.full) cache = batch_cache_new();
}

std::optional<AtlasPlace> batch_cache_insert(BatchCache& cache, const AtlasSource& image) {
  // Once full, even an image that would still fit is turned away until the reset; places already
  // in the maps stay valid.
  if (cache.full) return std::nullopt;
  PackResult r = atlas_pack(cache.packer, image, kWindowAtlasSize);
  if (r.status == PackStatus::Full) {
    cache.full = true;
    return std::nullopt;
  }
  // An invalid image, such as one too large for this atlas, does not mark the cache full.
  if (r.status != PackStatus::Placed) return std::nullopt;
  // The border has to be uploaded as well. A 16 × 16 image at (2, 1) gives the cell (1, 0) to (19,
  // 18), and joined with the white texel the dirty rectangle becomes (0, 0) to (19, 18).
  AtlasRect cell{r.place.x - 1, r.place.y - 1, r.place.x + image.width + 1,
                 r.place.y + image.height + 1};
  if (cache.dirty) {
    AtlasRect& d = *cache.dirty;
    cell = {std::min(d.x0, cell.x0), std::min(d.y0, cell.y0), std::max(d.x1, cell.x1),
            std::max(d.y1, cell.y1)};
  }
  cache.dirty = cell;
  return r.place;
}

std::optional<DirtyPixels> batch_cache_dirty_pixels(const BatchCache& cache) {
  if (!cache.dirty) return std::nullopt;
  DirtyPixels out;
  out.rect = *cache.dirty;
  const AtlasPacker& p = cache.packer;
  // Before the first pack there is no buffer to copy from, so the white texel is made up here;
  // solid colours need it even when no image was ever placed.
  if (p.pixels.empty()) {
    out.rect = {0, 0, 1, 1};
    out.pixels.assign(4, 255);
    return out;
  }
  const AtlasRect& d = out.rect;
  const size_t w = d.x1 - d.x0;
  out.pixels.resize(w * (d.y1 - d.y0) * 4);
  // Source rows are `stride` pixels apart and the output rows are tight, so each row is copied on
  // its own.
  for (uint32_t y = d.y0; y < d.y1; ++y)
    std::memcpy(out.pixels.data() + (y - d.y0) * w * 4,
                p.pixels.data() + (size_t{y} * p.stride + d.x0) * 4, w * 4);
  return out;
}

void batch_cache_clear_dirty(BatchCache& cache) { cache.dirty.reset(); }

// ---- rectangles ---------------------------------------------------------------------------------

Geometry batch_add_rect(BatchBuilder& batch, const DeviceRect& rect, ArgbColor color,
                        const ClipBox& clip) {
  // Whole edges are not checked here: batch_add_rect_any does that, while batch_fill_rrect also
  // passes fractional ones when anti-aliasing is off.
  if (!finite(rect)) return Geometry::Refused;
  if (transparent(color)) return Geometry::Nothing;
  auto c = clip_rect(rect, clip);
  if (!c) return Geometry::Nothing;
  if (batch.vertices.size() > kBatchMaxVertices - 6) return Geometry::NoRoom;
  push_quad(batch.vertices, *c, kWhiteTexel, argb_to_premul_f32(color));
  return Geometry::Added;
}

namespace {

// A run of whole pixels from a to b that share one coverage along one axis.
struct Band {
  float a = 0, b = 0, coverage = 0;
};

// Splits [a, b] into whole-pixel bands with their coverage; bands with none are left out.
size_t split_bands(float a, float b, Band out[3]) {
  // From 1.25 to 4.5 the bands are 1 to 2 with 0.75, 2 to 4 with 1, and 4 to 5 with 0.5. A
  // whole-number end gives a band of coverage 0, which is dropped.
  size_t n = 0;
  auto push = [&](float lo, float hi, float c) {
    if (c > 0) out[n++] = {lo, hi, c};
  };
  const float fa = std::floor(a), ca = std::ceil(a), fb = std::floor(b), cb = std::ceil(b);
  // Both ends lie in the same pixel, so its coverage is the length itself: 1.25 to 1.75 gives 0.5.
  // Separate end bands would draw that pixel twice.
  if (cb - fa <= 1) {
    push(fa, cb, b - a);
  } else {
    push(fa, ca, ca - a);
    // With 1.5 to 2.5 there is no full pixel between the two end bands, and this one is left out.
    if (ca < fb) push(ca, fb, 1);
    push(fb, cb, b - fb);
  }
  return n;
}

}  // namespace

Geometry batch_add_rect_aa(BatchBuilder& batch, const DeviceRect& rect, ArgbColor color,
                           const ClipBox& clip) {
  if (!finite(rect)) return Geometry::Refused;
  if (transparent(color)) return Geometry::Nothing;
  auto c = clip_rect(rect, clip);
  if (!c) return Geometry::Nothing;
  Band xs[3], ys[3];
  const size_t nx = split_bands(c->left, c->right, xs), ny = split_bands(c->top, c->bottom, ys);
  // The bands are counted beforehand, at most 3 × 3 quads or 54 vertices, so nothing has to be
  // taken back.
  if (batch.vertices.size() + 6 * nx * ny > kBatchMaxVertices) return Geometry::NoRoom;
  const PremulColor base = argb_to_premul_f32(color);
  // Each quad's coverage is the product of its column and row: a corner pixel covered 0.75 across
  // and 0.5 down gets 0.375.
  for (size_t j = 0; j < ny; ++j)
    for (size_t i = 0; i < nx; ++i)
      push_quad(batch.vertices, {xs[i].a, ys[j].a, xs[i].b, ys[j].b}, kWhiteTexel,
                scaled(base, xs[i].coverage * ys[j].coverage));
  return nx * ny > 0 ? Geometry::Added : Geometry::Nothing;
}

Geometry batch_add_rect_any(BatchBuilder& batch, const DeviceRect& rect, ArgbColor color,
                            bool anti_alias, const ClipBox& clip) {
  if (!finite(rect)) return Geometry::Refused;
  // Whole edges need no partial coverage, so they are drawn even without anti-aliasing.
  if (is_whole(rect.left) && is_whole(rect.top) && is_whole(rect.right) && is_whole(rect.bottom))
    return batch_add_rect(batch, rect, color, clip);
  if (anti_alias) return batch_add_rect_aa(batch, rect, color, clip);
  return Geometry::Refused;
}

Geometry batch_stroke_rect(BatchBuilder& batch, const DeviceRect& rect, float width,
                           ArgbColor color, bool anti_alias, const ClipBox& clip) {
  // The negated comparison also refuses a NaN width.
  if (!(width > 0) || !std::isfinite(width) || !finite(rect)) return Geometry::Refused;
  if (transparent(color) || !(rect.left < rect.right && rect.top < rect.bottom))
    return Geometry::Nothing;
  const float h = width / 2;
  const float l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  // The stroke is centred on the edge. When its halves meet in the middle, as with width 10 on a
  // side of 10, no hole is left and the outer rectangle is filled instead.
  if (l + h >= r - h || t + h >= b - h)
    return batch_add_rect_any(batch, {l - h, t - h, r + h, b + h}, color, anti_alias, clip);
  // The top and bottom strips take the corners and the side strips run only between them.
  // Overlapping strips would darken the corners of a translucent stroke.
  const DeviceRect bands[4] = {{l - h, t - h, r + h, t + h},
                               {l - h, b - h, r + h, b + h},
                               {l - h, t + h, l + h, b - h},
                               {r - h, t + h, r + h, b - h}};
  const size_t start = batch.vertices.size();
  for (const DeviceRect& band : bands) {
    Geometry g = batch_add_rect_any(batch, band, color, anti_alias, clip);
    if (!geometry_drawn(g)) {
      batch.vertices.resize(start);
      return Geometry::NoRoom;
    }
  }
  // Strips outside the clip append nothing, so the count tells whether any part was visible.
  return batch.vertices.size() > start ? Geometry::Added : Geometry::Nothing;
}

// ---- rounded rectangles ---------------------------------------------------------------------

CornerSegments rrect_corner_segments(const DeviceRect& rect, const CornerRadii& radii,
                                     float margin) {
  CornerSegments out;
  out.radii = radii;
  // A corner with a zero, negative or NaN radius on either axis becomes square on both.
  for (int i = 0; i < 4; ++i)
    if (!(out.radii.rx[i] > 0) || !(out.radii.ry[i] > 0)) out.radii.rx[i] = out.radii.ry[i] = 0;
  normalise_radii(out.radii, double{rect.right} - rect.left, double{rect.bottom} - rect.top);
  for (int i = 0; i < 4; ++i) {
    const float rx = out.radii.rx[i], ry = out.radii.ry[i];
    if (rx == 0 && ry == 0) continue;
    // The gap between an arc and its chords grows with the radius and falls with the square of the
    // segment count, so the square root keeps it near 0.14 pixels until the limit of 64. Radius 8
    // with margin 0.5 gives 1.5 × 2.92 = 4.37, hence 5 segments.
    const double n = std::ceil(1.5 * std::sqrt(std::max(double{std::max(rx, ry)} + margin, 0.0)));
    out.segments[i] = static_cast<uint32_t>(std::clamp(n, 1.0, 64.0));
  }
  return out;
}

namespace {

// cos and sin of k × (π/2) / n for k = 0 … n, with the ends exact; one table per segment count.
struct CornerAngles {
  float cos[65], sin[65];
};

const CornerAngles& corner_angles(uint32_t n) {
  // Built once on first use and then only read. Entry 0 stays zeroed, as square corners never ask
  // for it.
  static const auto tables = [] {
    std::vector<CornerAngles> t(65);
    for (uint32_t m = 1; m <= 64; ++m)
      for (uint32_t k = 0; k <= m; ++k) {
        const double theta = double(k) * (M_PI / 2) / double(m);
        // Computed values for a right angle are not exactly 0, and the arc's ends would then miss
        // the straight sides slightly.
        t[m].cos[k] = k == 0 ? 1.0f : k == m ? 0.0f : static_cast<float>(std::cos(theta));
        t[m].sin[k] = k == 0 ? 0.0f : k == m ? 1.0f : static_cast<float>(std::sin(theta));
      }
    return t;
  }();
  return tables[std::min<uint32_t>(n, 64)];
}

}  // namespace

std::vector<CoveragePoint> rrect_contours(const DeviceRect& rect, const CornerSegments& corners,
                                          float d) {
  // Segment counts come from `corners` and do not depend on d, so contours of one shape at
  // different offsets always match point for point, as batch_ring needs.
  const DeviceRect g = grow(rect, d);
  CornerRadii radii = corners.radii;
  for (int i = 0; i < 4; ++i) {
    // A square corner stays square at every offset; only rounded corners change radius.
    if (radii.rx[i] == 0 && radii.ry[i] == 0) continue;
    radii.rx[i] = std::max(radii.rx[i] + d, 0.0f);
    radii.ry[i] = std::max(radii.ry[i] + d, 0.0f);
  }
  // Needed again because a radius held at 0 upsets the balance. With width 10, radii 9 and 1 and d
  // = -3, the radii become 6 and 0 but the side is only 4 long.
  normalise_radii(radii, double{g.right} - g.left, double{g.bottom} - g.top);
  std::vector<CoveragePoint> out;
  // A rounded corner adds its segments plus one point, a square corner one point.
  out.reserve(4 + corners.segments[0] + corners.segments[1] + corners.segments[2] + corners.segments[3]);
  const float corner_x[4] = {g.left, g.right, g.right, g.left};
  const float corner_y[4] = {g.top, g.top, g.bottom, g.bottom};
  for (int i = 0; i < 4; ++i) {
    const uint32_t n = corners.segments[i];
    if (n == 0) {
      // Coverage stays 0 in the contour; fan and ring set their own.
      out.push_back({corner_x[i], corner_y[i], 0});
      continue;
    }
    const float rx = radii.rx[i], ry = radii.ry[i];
    const float cx = (i == 0 || i == 3) ? g.left + rx : g.right - rx;
    const float cy = (i == 0 || i == 1) ? g.top + ry : g.bottom - ry;
    const CornerAngles& angles = corner_angles(n);
    for (uint32_t k = 0; k <= n; ++k) {
      const float cs = angles.cos[k], sn = angles.sin[k];
      // Sine and cosine change places from corner to corner so that each arc starts where the
      // clockwise walk arrives. The top-left arc runs from the left side to the top, and the
      // top-right arc from the top to the right side.
      switch (i) {
        case 0: out.push_back({cx - rx * cs, cy - ry * sn, 0}); break;
        case 1: out.push_back({cx + rx * sn, cy - ry * cs, 0}); break;
        case 2: out.push_back({cx + rx * cs, cy + ry * sn, 0}); break;
        default: out.push_back({cx - rx * sn, cy + ry * cs, 0}); break;
      }
    }
  }
  return out;
}

Geometry batch_fill_rrect(BatchBuilder& batch, const DeviceRect& rect, float rx, float ry,
                          ArgbColor color, bool anti_alias, const ClipBox& clip) {
  if (!finite(rect) || !std::isfinite(rx) || !std::isfinite(ry)) return Geometry::Refused;
  if (transparent(color) || !(rect.left < rect.right && rect.top < rect.bottom))
    return Geometry::Nothing;
  // The soft edge reaches half a pixel beyond the shape, so the visibility test and the segment
  // counts must include it.
  const float m = anti_alias ? 0.5f : 0.0f;
  if (!clip_rect(grow(rect, m), clip)) return Geometry::Nothing;
  CornerRadii radii;
  for (int i = 0; i < 4; ++i) {
    radii.rx[i] = rx;
    radii.ry[i] = ry;
  }
  const CornerSegments corners = rrect_corner_segments(rect, radii, m);
  if (std::all_of(std::begin(corners.segments), std::end(corners.segments),
                  [](uint32_t n) { return n == 0; }))
    return anti_alias ? batch_add_rect_aa(batch, rect, color, clip)
                      : batch_add_rect(batch, rect, color, clip);
  const PremulColor base = argb_to_premul_f32(color);
  const CoveragePoint centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, 0};
  const size_t start = batch.vertices.size();
  const float w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (!anti_alias)
    return finish_shape(batch, start,
                        batch_fan(batch, centre, rrect_contours(rect, corners, 0), 1, base, clip));
  // The edge ramp runs from u inside to 0.5 outside. The limit of half the shorter side keeps the
  // inner contour from turning inside out.
  const float u = std::min(0.5f, std::min(w, h) / 2);
  // Shapes thinner than a pixel get a lower peak: 0.6 × 20 gives u = 0.3 and c = 0.6.
  const float c = std::min(h, 1.0f) * std::min(w, 1.0f);
  auto inner = rrect_contours(rect, corners, -u);
  auto outer = rrect_contours(rect, corners, 0.5f);
  Geometry g = batch_fan(batch, centre, inner, c, base, clip);
  if (g != Geometry::NoRoom) g = batch_ring(batch, inner, c, outer, 0, base, clip);
  return finish_shape(batch, start, g);
}

Geometry batch_stroke_rrect(BatchBuilder& batch, const DeviceRect& rect, float radius,
                            float width, ArgbColor color, bool anti_alias, const ClipBox& clip) {
  if (!finite(rect) || !std::isfinite(radius) || !std::isfinite(width) || !(width > 0))
    return Geometry::Refused;
  if (transparent(color) || !(rect.left < rect.right && rect.top < rect.bottom))
    return Geometry::Nothing;
  const float h = width / 2;
  // The largest inset the rectangle can take before its sides cross.
  const float o = std::min(rect.right - rect.left, rect.bottom - rect.top) / 2;
  const float q = std::min(radius, o);
  // The inner edge of the stroke would lose its rounding, for example width 4 with radius 2, so
  // the caller draws it. A radius of zero or less ends here too.
  if (h >= q) return Geometry::Refused;
  const float m = anti_alias ? h + 0.5f : h;
  if (!clip_rect(grow(rect, m), clip)) return Geometry::Nothing;
  CornerRadii radii;
  for (int i = 0; i < 4; ++i) radii.rx[i] = radii.ry[i] = radius;
  const CornerSegments corners = rrect_corner_segments(rect, radii, m);
  const PremulColor base = argb_to_premul_f32(color);
  const size_t start = batch.vertices.size();
  if (!anti_alias)
    return finish_shape(batch, start,
                        batch_ring(batch, rrect_contours(rect, corners, -h), 1,
                                   rrect_contours(rect, corners, h), 1, base, clip));
  // A stroke thinner than a pixel keeps its place but is drawn fainter: width 0.5 peaks at 0.5.
  const float j = std::min(width, 1.0f);
  // Four contours from the inside out: coverage rises from c1 to c2, stays at j up to c3 and falls
  // to 0 at c4. Width 2 puts them at -1.5, -0.5, 0.5 and 1.5. Taking the absolute value keeps c2
  // inside c3 for strokes under one pixel.
  auto c1 = rrect_contours(rect, corners, -std::min(h + 0.5f, o));
  auto c2 = rrect_contours(rect, corners, -std::min(std::fabs(h - 0.5f), o));
  auto c3 = rrect_contours(rect, corners, std::fabs(h - 0.5f));
  auto c4 = rrect_contours(rect, corners, h + 0.5f);
  Geometry g = batch_ring(batch, c1, 0, c2, j, base, clip);
  // At width 1 the contours c2 and c3 coincide, and the solid band would have no area.
  if (g != Geometry::NoRoom && h - 0.5f != 0) g = batch_ring(batch, c2, j, c3, j, base, clip);
  if (g != Geometry::NoRoom) g = batch_ring(batch, c3, j, c4, 0, base, clip);
  return finish_shape(batch, start, g);
}

// ---- images and glyphs ------------------------------------------------------------------------

namespace {

// The texture rectangle of the clipped part of a destination rectangle.
DeviceRect image_quad_uv(AtlasPlace at, const DeviceRect& dest, uint32_t iw, uint32_t ih,
                         const DeviceRect& clipped) {
  // Neither can be zero, since the callers come here only after clip_rect found a visible part.
  const float dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  const float w = static_cast<float>(iw), h = static_cast<float>(ih);
  const float px = static_cast<float>(at.x), py = static_cast<float>(at.y);
  // The part cut off by the clip is skipped in the image too. A 32-pixel image drawn from 0 to 64
  // and clipped at 16 starts at 16 / 64 × 32 = 8 pixels into its place.
  return {(clipped.left - dest.left) / dw * w + px, (clipped.top - dest.top) / dh * h + py,
          (clipped.right - dest.left) / dw * w + px, (clipped.bottom - dest.top) / dh * h + py};
}

using AtlasMap = std::unordered_map<const void*, BatchCache::Entry>;

// Both routes of an atlas quad: the window atlas first (when `map` is given), then the batch's
// own atlas. `window_limit` leaves large images out of the window atlas.
Geometry add_atlas_quad(BatchBuilder& batch, BatchCache* cache, AtlasMap* map,
                        const AtlasSource& image, const DeviceRect& dest, const PremulColor& color,
                        bool visible_color, const ClipBox& clip, uint32_t window_limit) {
  if (!finite(dest)) return Geometry::Refused;
  auto clipped = clip_rect(dest, clip);
  if (cache && map) {
    if (!clipped || !visible_color) return Geometry::Nothing;
    // The window atlas is open only to a batch that has packed nothing into its own atlas, because
    // one batch can sample just one of them. Otherwise control falls through to the second route.
    if (batch.vertices.size() <= kBatchMaxVertices - 6 && batch.atlas.pixels.empty()) {
      std::optional<AtlasPlace> place;
      // Lookup is by identity alone, so a repeated image costs no packing, and a hit works even
      // when the cache is full.
      if (auto it = map->find(image.identity); it != map->end()) {
        place = it->second.place;
      } else if (std::max(image.width, image.height) <= window_limit) {
        place = batch_cache_insert(*cache, image);
        // Only successful placements are recorded. Holding the owner keeps its address from being
        // given to other pixels, which would then hit this entry.
        if (place) (*map)[image.identity] = BatchCache::Entry{*place, image.owner};
      }
      if (place) {
        batch.uses_window_atlas = true;
        push_quad(batch.vertices, *clipped,
                  image_quad_uv(*place, dest, image.width, image.height, *clipped), color);
        return Geometry::Added;
      }
    }
  }
  if (!clipped || !visible_color) return Geometry::Nothing;
  // After window atlas quads, an image that needs the batch's own atlas must wait for the next
  // batch.
  if (batch.vertices.size() > kBatchMaxVertices - 6 || batch.uses_window_atlas)
    return Geometry::NoRoom;
  PackResult r = atlas_pack(batch.atlas, image, kBatchAtlasMaxSize);
  if (r.status != PackStatus::Placed) return Geometry::NoRoom;
  push_quad(batch.vertices, *clipped, image_quad_uv(r.place, dest, image.width, image.height, *clipped),
            color);
  return Geometry::Added;
}

}  // namespace

Geometry batch_add_image(BatchBuilder& batch, BatchCache* cache, const AtlasSource& image,
                         const DeviceRect& dest, float opacity, const ClipBox& clip) {
  const float p = std::clamp(opacity, 0.0f, 1.0f);
  // Infinite opacity was already clamped to 0 or 1, so only NaN is refused here.
  if (!std::isfinite(p)) return Geometry::Refused;
  return add_atlas_quad(batch, cache, cache ? &cache->images : nullptr, image, dest, {p, p, p, p},
                        p > 0, clip, kWindowAtlasMaxImageSide);
}

Geometry batch_add_glyph(BatchBuilder& batch, BatchCache* cache, const AtlasSource& mask,
                         const DeviceRect& dest, ArgbColor color, const ClipBox& clip) {
  // Glyphs have their own map and no side limit, but atlas_pack still turns away masks too large
  // for the window atlas; these go to the batch's own atlas.
  return add_atlas_quad(batch, cache, cache ? &cache->glyphs : nullptr, mask, dest,
                        argb_to_premul_f32(color), !transparent(color), clip, UINT32_MAX);
}

}  // namespace vesk2d
