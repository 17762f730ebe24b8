// Solid polygon fills in spans. The 3D views paint hundreds of small faces a frame, and handing each
// to cairo costs more in setting up a context, a polygon and per-row compositing than the pixels
// themselves. Here a face is clipped to its draw bounds, its exact area coverage is accumulated
// into one row buffer per scanline and the rows are blended straight into the target.
//
// The vertices are first placed on the grid cairo puts path vertices on, so that a face drawn here
// covers what the same face drawn as a path covers. Coverage is the exact area where cairo's scan
// converter samples slanted edges in fifteenths of a row: edge pixels may differ by up to a
// fifteenth of coverage either way, which does not show; axis-aligned edges come out the same.
#include <algorithm>
#include <cmath>
#include <vector>

#include "internal.h"
#include "vesk-render/draw.h"

namespace vesk_render {

namespace detail {

namespace {

struct DPoint {
  double x, y;
};

// Sutherland–Hodgman against one side of the rectangle: `inside` tells whether a point is kept,
// `cut` where an edge crosses the side.
template <class Inside, class Cut>
void clip_side(const std::vector<DPoint>& in, std::vector<DPoint>& out, Inside inside, Cut cut) {
  out.clear();
  const size_t n = in.size();
  for (size_t i = 0; i < n; ++i) {
    const DPoint& p = in[i];
    const DPoint& q = in[(i + 1) % n];
    const bool pin = inside(p), qin = inside(q);
    if (pin) out.push_back(p);
    if (pin != qin) out.push_back(cut(p, q));
  }
}

// The cells of a row that edges have touched, [first, end).
struct RowCells {
  size_t first, end;
};

// Adds the signed area the edge p → q covers to the accumulation rows (width w + 2 each): every
// cell gets the area to its left that the edge bounds within the cell's row, so that a running
// sum along a row gives each pixel's winding-weighted coverage. The edges of a closed polygon add
// up to nothing along a row, so the sum is 0 outside the cells they touched.
void accumulate_edge(float* acc, RowCells* cells, size_t stride, DPoint p, DPoint q) {
  if (p.y == q.y) return;
  double dir = 1;
  if (p.y > q.y) {
    std::swap(p, q);
    dir = -1;
  }
  const double dxdy = (q.x - p.x) / (q.y - p.y);
  double x = p.x;
  const auto y_first = static_cast<size_t>(p.y);
  const auto y_end = static_cast<size_t>(std::ceil(q.y));
  for (size_t y = y_first; y < y_end; ++y) {
    float* row = acc + y * stride;
    const double dy = std::min(static_cast<double>(y + 1), q.y) - std::max(static_cast<double>(y), p.y);
    const double x_next = x + dxdy * dy;
    const double d = dy * dir;
    const double x0 = std::min(x, x_next), x1 = std::max(x, x_next);
    const double x0_floor = std::floor(x0);
    const auto x0i = static_cast<size_t>(x0_floor);
    const double x1_ceil = std::ceil(x1);
    const auto x1i = static_cast<size_t>(x1_ceil);
    cells[y].first = std::min(cells[y].first, x0i);
    cells[y].end = std::max(cells[y].end, std::max(x1i, x0i + 1) + 1);
    if (x1i <= x0i + 1) {
      // Within one cell: the part right of the edge's mean x is covered in this cell, the rest
      // carries to the next.
      const double xm = 0.5 * (x + x_next) - x0_floor;
      row[x0i] += static_cast<float>(d - d * xm);
      row[x0i + 1] += static_cast<float>(d * xm);
    } else {
      const double s = 1.0 / (x1 - x0);
      const double x0f = x0 - x0_floor;
      const double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
      const double x1f = x1 - x1_ceil + 1;
      const double am = 0.5 * s * x1f * x1f;
      row[x0i] += static_cast<float>(d * a0);
      if (x1i == x0i + 2) {
        row[x0i + 1] += static_cast<float>(d * (1 - a0 - am));
      } else {
        const double a1 = s * (1.5 - x0f);
        row[x0i + 1] += static_cast<float>(d * (a1 - a0));
        for (size_t xi = x0i + 2; xi + 1 < x1i; ++xi) row[xi] += static_cast<float>(d * s);
        const double a2 = a1 + static_cast<double>(x1i - x0i - 3) * s;
        row[x1i - 1] += static_cast<float>(d * (1 - a2 - am));
      }
      row[x1i] += static_cast<float>(d * am);
    }
    x = x_next;
  }
}

// A device coordinate on the grid cairo puts path vertices on: 256ths of a pixel.
double on_grid(double v) { return std::nearbyint(v * 256) / 256; }

}  // namespace

void raster_fill_polygon(PixelBuffer& dst, std::span<const Point> points, const Transform& t, ArgbColor color,
                         const IRect& bounds) {
  auto area = irect_intersect(bounds, IRect{dst.width, dst.height, 0, 0});
  if (!area || points.size() < 3 || dst.pixels.size() < size_t{dst.width} * dst.height * 4) return;
  const double left = area->x, top = area->y, right = static_cast<double>(area->right()),
               bottom = static_cast<double>(area->bottom());
  thread_local std::vector<DPoint> a, b;
  a.clear();
  for (const Point& p : points) {
    const double x = double{t.sx} * p.x + double{t.kx} * p.y + t.tx;
    const double y = double{t.ky} * p.x + double{t.sy} * p.y + t.ty;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    a.push_back({x, y});
  }
  // Clipped to the draw bounds first, so that far-away vertices neither overflow the grid nor
  // widen the rows; the cut points lie on whole pixel lines, which the grid keeps.
  const bool inside = std::all_of(a.begin(), a.end(), [&](const DPoint& p) {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
  });
  if (!inside) {
    clip_side(a, b, [&](const DPoint& p) { return p.x >= left; },
              [&](const DPoint& p, const DPoint& q) { return DPoint{left, p.y + (q.y - p.y) * (left - p.x) / (q.x - p.x)}; });
    clip_side(b, a, [&](const DPoint& p) { return p.x <= right; },
              [&](const DPoint& p, const DPoint& q) { return DPoint{right, p.y + (q.y - p.y) * (right - p.x) / (q.x - p.x)}; });
    clip_side(a, b, [&](const DPoint& p) { return p.y >= top; },
              [&](const DPoint& p, const DPoint& q) { return DPoint{p.x + (q.x - p.x) * (top - p.y) / (q.y - p.y), top}; });
    clip_side(b, a, [&](const DPoint& p) { return p.y <= bottom; },
              [&](const DPoint& p, const DPoint& q) { return DPoint{p.x + (q.x - p.x) * (bottom - p.y) / (q.y - p.y), bottom}; });
  }
  if (a.size() < 3) return;
  const uint32_t w = area->width, h = area->height;
  for (DPoint& p : a) {
    // Local to the area, whose origin is a whole pixel and so on the grid.
    p.x = std::clamp(on_grid(p.x) - left, 0.0, static_cast<double>(w));
    p.y = std::clamp(on_grid(p.y) - top, 0.0, static_cast<double>(h));
  }
  const size_t stride = size_t{w} + 2;
  thread_local std::vector<float> acc;
  thread_local std::vector<RowCells> cells;
  // The rows are all zero between fills: each fill clears the cells its edges touched once it has
  // blended them, so that a long slanted face (a grid line) does not clear its whole bounding box.
  if (acc.size() < stride * h) acc.assign(stride * h, 0.0f);
  cells.assign(h, RowCells{stride, 0});
  for (size_t i = 0; i < a.size(); ++i)
    accumulate_edge(acc.data(), cells.data(), stride, a[i], a[(i + 1) % a.size()]);

  // The colour premultiplied, R, G, B, A as the target holds it.
  const uint32_t alpha = color >> 24;
  uint32_t rgba[4] = {(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, alpha};
  for (int k = 0; k < 3; ++k) rgba[k] = div255(rgba[k] * alpha);
  const uint8_t solid[4] = {static_cast<uint8_t>(rgba[0]), static_cast<uint8_t>(rgba[1]),
                            static_cast<uint8_t>(rgba[2]), static_cast<uint8_t>(rgba[3])};
  // Fully covered pixels of a translucent colour: the backdrop's share of each channel from a
  // table, made on the first such pixel (the same sums as below, once per value).
  uint8_t backdrop[256];
  bool have_backdrop = false;
  for (uint32_t y = 0; y < h; ++y) {
    float* row = acc.data() + size_t{y} * stride;
    const size_t first = cells[y].first, end = std::min<size_t>(cells[y].end, w);
    uint8_t* px = dst.pixels.data() + ((size_t(area->y) + y) * dst.width + size_t(area->x) + first) * 4;
    float sum = 0;
    for (size_t x = first; x < end; ++x, px += 4) {
      sum += row[x];
      const float cover = std::min(std::fabs(sum), 1.0f);
      const auto c = static_cast<uint32_t>(cover * 255.0f + 0.5f);
      if (c == 0) continue;
      if (c == 255 && alpha == 255) {
        std::copy(solid, solid + 4, px);
        continue;
      }
      if (c == 255) {
        if (!have_backdrop) {
          for (uint32_t v = 0; v < 256; ++v) backdrop[v] = div255(v * (255 - alpha));
          have_backdrop = true;
        }
        for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>(solid[k] + backdrop[px[k]]);
        continue;
      }
      // Source-over of the colour scaled by the coverage.
      const uint32_t sa = div255(alpha * c);
      for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>(div255(rgba[k] * c) + div255(px[k] * (255 - sa)));
    }
    if (first < cells[y].end) std::fill(row + first, row + cells[y].end, 0.0f);
  }
}

}  // namespace detail

void canvas_fill_polygon(Canvas& canvas, std::span<const Point> points, const CanvasPaint& paint) {
  if (points.size() < 3) return;
  Rect user{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Point& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    user.left = std::min(user.left, p.x), user.right = std::max(user.right, p.x);
    user.top = std::min(user.top, p.y), user.bottom = std::max(user.bottom, p.y);
  }
  auto as_path = [&] {
    Path path;
    path.verbs.reserve(points.size() + 1);
    path.verbs.push_back(PathVerb::Move);
    path.verbs.insert(path.verbs.end(), points.size() - 1, PathVerb::Line);
    path.verbs.push_back(PathVerb::Close);
    path.points.assign(points.begin(), points.end());
    path.bounds = user;
    return path;
  };
  // Strokes, gradients, effects and aliased fills take the path route.
  if (paint.stroke || !paint.plain() || !paint.anti_alias) {
    const Path path = as_path();
    canvas_draw_path(canvas, &path, paint);
    return;
  }
  detail::raster_routes(canvas, user, paint, nullptr,
                        [&](PixelBuffer& target, const Transform& t, const IRect& bounds, const ClipMask* mask,
                            uint8_t blend) {
                          if (mask || blend != 0 || !detail::transform_usable(t)) {
                            detail::raster_draw_path(target, as_path(), paint, false, t, bounds, mask, blend);
                            return;
                          }
                          detail::raster_fill_polygon(target, points, t, paint_effective_color(paint), bounds);
                        });
}

}  // namespace vesk_render
