// The outline of a stroke as a fill path, for hit regions and region outlines (drawing strokes
// goes to the rasteriser's own stroker). The path is flattened and dashed, then every segment
// becomes a quadrilateral, every join a wedge and every cap a box or disc, each wound the same
// way, so that the non-zero rule fills their union.
#include <algorithm>
#include <cmath>

#include "internal.h"
#include "vesk-render/path.h"

namespace vesk_render {

namespace {

// Largest allowed ratio of miter tip distance to half width; join() falls back to a bevel beyond
// it.
constexpr float kMiterLimit = 4.0f;
constexpr float kFlatness = 0.1f;  // user units between a curve and its chords

// When closed is set, the edge from the last point back to the first is implied: the start point
// is not stored twice.
struct Polyline {
  std::vector<Point> points;
  bool closed = false;
};

// Dropping consecutive repeats avoids zero-length segments, which have no direction for normals or
// joins.
void push_distinct(std::vector<Point>& pts, Point p) {
  if (pts.empty() || pts.back() != p) pts.push_back(p);
}

// Appends the curve without p0, which the caller already has as the contour's last point. At t = 1
// the weights are 0, 0, 0, 1, so the final point is p3.
void flatten_cubic(std::vector<Point>& out, Point p0, Point p1, Point p2, Point p3) {
  float len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
              std::hypot(p3.x - p2.x, p3.y - p2.y);
  // The step count grows with the square root of the control polygon's length: length 10 gives
  // sqrt(10 / 0.1) = 10 chords. The clamp gives a degenerate curve one step and stops at 256.
  int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(len / kFlatness))), 1, 256);
  for (int i = 1; i <= n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
    float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    push_distinct(out, {a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                        a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
}

std::vector<Polyline> flatten(const Path& path) {
  std::vector<Polyline> lines;
  size_t i = 0;
  Point last{0, 0};
  // A drawing verb with no open contour, at the start or after a Close, begins a new one at the
  // current point.
  auto current = [&]() -> Polyline& {
    if (lines.empty() || lines.back().closed) lines.push_back({{last}, false});
    return lines.back();
  };
  for (PathVerb v : path.verbs) {
    switch (v) {
      case PathVerb::Move:
        last = path.points[i++];
        lines.push_back({{last}, false});
        break;
      case PathVerb::Line:
        last = path.points[i++];
        push_distinct(current().points, last);
        break;
      case PathVerb::Quad: {
        Point q = path.points[i], e = path.points[i + 1];
        i += 2;
        // Raises the quadratic to a cubic, with control points two thirds of the way from each end
        // to q. Ends (0,0) and (3,3) with q = (3,0) give (2,0) and (3,1).
        flatten_cubic(current().points, last,
                      {last.x + 2.0f / 3.0f * (q.x - last.x), last.y + 2.0f / 3.0f * (q.y - last.y)},
                      {e.x + 2.0f / 3.0f * (q.x - e.x), e.y + 2.0f / 3.0f * (q.y - e.y)}, e);
        last = e;
        break;
      }
      case PathVerb::Cubic: {
        Point a = path.points[i], b = path.points[i + 1], e = path.points[i + 2];
        i += 3;
        flatten_cubic(current().points, last, a, b, e);
        last = e;
        break;
      }
      case PathVerb::Close:
        if (!lines.empty() && !lines.back().closed) {
          Polyline& pl = lines.back();
          // A path that drew its way back to the start repeats that point. Left in, it would make
          // the wrap-around segment zero-length, and join() would skip the corner there.
          if (pl.points.size() > 1 && pl.points.back() == pl.points.front()) pl.points.pop_back();
          pl.closed = true;
          last = pl.points.front();
        }
        break;
    }
  }
  return lines;
}

// When this fails, stroke_outline draws the line solid. An odd number of intervals is refused, not
// doubled.
bool dash_valid(const CanvasPaint& paint) {
  if (!paint.dash || !std::isfinite(paint.dash_offset)) return false;
  const auto& d = *paint.dash;
  if (d.size() < 2 || d.size() % 2) return false;
  double sum = 0;
  for (float v : d) {
    // Written as a negation so that NaN fails too.
    if (!(v >= 0) || !std::isfinite(v)) return false;
    sum += v;
  }
  // A positive sum is what fmod needs as its divisor, and it lets the phase search in apply_dash
  // end.
  return std::isfinite(sum) && sum > 0;
}

// Cuts the polylines into their "on" pieces; each piece is open.
std::vector<Polyline> apply_dash(const std::vector<Polyline>& lines, const std::vector<float>& dash,
                                 float offset) {
  double total = 0;
  for (float v : dash) total += v;
  std::vector<Polyline> out;
  for (const Polyline& pl : lines) {
    std::vector<Point> pts = pl.points;
    // Repeating the start point puts the closing edge under the dash pattern as well.
    if (pl.closed && pts.size() > 1) pts.push_back(pts.front());
    if (pts.size() < 2) continue;
    // The dash pattern restarts on every contour at the offset.
    double phase = std::fmod(double{offset}, total);
    // fmod keeps the sign of the offset: with dashes {4, 2}, an offset of -3 becomes 3, one unit
    // before the first dash ends.
    if (phase < 0) phase += total;
    size_t k = 0;
    // Finds the interval holding the phase; even indices are dashes, odd ones gaps. With {4, 2}
    // and offset 5, phase becomes 1 in interval 1, so the contour starts in a gap with 1 left.
    while (phase >= dash[k]) {
      phase -= dash[k];
      k = (k + 1) % dash.size();
    }
    double left = dash[k] - phase;  // of the current interval
    bool on = k % 2 == 0;
    Polyline piece;
    if (on) piece.points.push_back(pts[0]);
    for (size_t s = 0; s + 1 < pts.size(); ++s) {
      Point a = pts[s], b = pts[s + 1];
      double len = std::hypot(double{b.x} - a.x, double{b.y} - a.y), pos = 0;
      // Cuts only strictly inside the segment. Length 10 with {4, 2} cuts at 4 and 6; the dash
      // from 6 ends exactly at 10 and is emitted by the next segment's first cut or after the
      // loop.
      while (len - pos > left) {
        pos += left;
        float t = static_cast<float>(pos / len);
        Point p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        if (on) {
          push_distinct(piece.points, p);
          // A zero-length dash has a single point and is dropped, so it gets no cap.
          if (piece.points.size() > 1) out.push_back(std::move(piece));
          piece = {};
        } else {
          piece.points = {p};
        }
        on = !on;
        k = (k + 1) % dash.size();
        left = dash[k];
      }
      // The rest of the interval carries into the next segment, so a dash can bend round a vertex
      // and get a join there.
      left -= len - pos;
      if (on) push_distinct(piece.points, b);
    }
    if (on && piece.points.size() > 1) out.push_back(std::move(piece));
  }
  return out;
}

class OutlineBuilder {
 public:
  explicit OutlineBuilder(float half_width) : hw_(half_width) {}

  // The sign of the shoelace sum gives the winding. Negative polygons are reversed, since opposite
  // windings could cancel where shapes overlap and leave holes.
  void polygon(std::vector<Point> pts) {
    if (pts.size() < 3) return;
    double area = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const Point& a = pts[i];
      const Point& b = pts[(i + 1) % pts.size()];
      area += double{a.x} * b.y - double{b.x} * a.y;
    }
    if (area == 0) return;
    if (area < 0) std::reverse(pts.begin(), pts.end());
    b_.move_to(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) b_.line_to(pts[i].x, pts[i].y);
    b_.close();
  }

  // A disc: four cubic arcs, wound the way positive sweeps run (as the polygons are).
  void disc(Point c) {
    path_builder_add_arc(b_, {c.x - hw_, c.y - hw_, c.x + hw_, c.y + hw_}, 0, 360, true);
    b_.close();
  }

  void segment(Point a, Point b) {
    Point n = normal(a, b);
    polygon({{a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}, {b.x - n.x, b.y - n.y},
             {a.x - n.x, a.y - n.y}});
  }

  void join(Point prev, Point v, Point next, uint8_t kind) {
    float d0x = v.x - prev.x, d0y = v.y - prev.y, d1x = next.x - v.x, d1y = next.y - v.y;
    float l0 = std::hypot(d0x, d0y), l1 = std::hypot(d1x, d1y);
    if (l0 == 0 || l1 == 0) return;
    d0x /= l0, d0y /= l0, d1x /= l1, d1y /= l1;
    float cross = d0x * d1y - d0y * d1x, dot = d0x * d1x + d0y * d1y;
    // A full reversal also has a cross product near zero; testing dot lets it through, so a round
    // join still gets its disc.
    if (std::fabs(cross) < 1e-6f && dot > 0) return;  // straight on
    if (kind == 1) {
      disc(v);
      return;
    }
    float s = cross > 0 ? -1.0f : 1.0f;  // towards the outer side of the turn
    Point a{v.x + s * -d0y * hw_, v.y + s * d0x * hw_};
    Point b{v.x + s * -d1y * hw_, v.y + s * d1x * hw_};
    if (kind == 0) {
      // Cosine of half the turn angle. A right-angle turn has dot 0, giving 0.707 and a tip 1.414
      // half widths from v. The limit of 4 admits turns with dot down to -0.875.
      float cos_half = std::sqrt(std::max(0.0f, (1 + dot) / 2));
      if (cos_half > 0 && 1 / cos_half <= kMiterLimit) {
        float mx = -d0y + -d1y, my = d0x + d1x, ml = std::hypot(mx, my);
        if (ml > 0) {
          float len = hw_ / cos_half;
          Point m{v.x + s * mx / ml * len, v.y + s * my / ml * len};
          polygon({v, a, m, b});
          return;
        }
      }
    }
    // The bevel, used for other join kinds and for miters past the limit. On a full reversal the
    // three points are collinear and polygon() can drop them.
    polygon({v, a, b});
  }

  // `toward` is the neighbouring point inside the line, so the box extends outwards by half a
  // width. Kind 0 adds nothing.
  void cap(Point end, Point toward, uint8_t kind) {
    if (kind == 1) {
      disc(end);
      return;
    }
    if (kind != 2) return;
    float dx = end.x - toward.x, dy = end.y - toward.y, l = std::hypot(dx, dy);
    if (l == 0) return;
    dx = dx / l * hw_, dy = dy / l * hw_;
    Point n = normal(toward, end);
    polygon({{end.x + n.x, end.y + n.y}, {end.x + n.x + dx, end.y + n.y + dy},
             {end.x - n.x + dx, end.y - n.y + dy}, {end.x - n.x, end.y - n.y}});
  }

  // A lone point has no direction, so its square is aligned to the axes.
  void point_cap(Point p, uint8_t kind) {
    if (kind == 1) disc(p);
    if (kind == 2) polygon({{p.x - hw_, p.y - hw_}, {p.x + hw_, p.y - hw_}, {p.x + hw_, p.y + hw_},
                            {p.x - hw_, p.y + hw_}});
  }

  std::optional<Path> finish() { return b_.finish(); }

 private:
  // The direction a to b turned to (-dy, dx) and scaled to the half width; zero for coincident
  // points, which collapses the segment's polygon.
  Point normal(Point a, Point b) const {
    float dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    if (l == 0) return {0, 0};
    return {-dy / l * hw_, dx / l * hw_};
  }

  float hw_;
  PathBuilder b_;
};

}  // namespace

std::optional<Path> stroke_outline(const Path& path, const CanvasPaint& paint) {
  if (!paint.stroke) return path;
  float width = std::max(paint.stroke_width, 0.0f);
  // Also catches a NaN width, which std::max passes through here.
  if (!(width > 0) || !std::isfinite(width)) return std::nullopt;
  std::vector<Polyline> lines = flatten(path);
  if (dash_valid(paint)) lines = apply_dash(lines, *paint.dash, paint.dash_offset);
  OutlineBuilder out(width / 2);
  for (const Polyline& pl : lines) {
    const auto& p = pl.points;
    if (p.size() == 1) {
      // A zero-length contour still shows its round or square cap.
      out.point_cap(p[0], paint.line_cap);
      continue;
    }
    const size_t n = p.size();
    // A closed contour has one more segment, from the last point to the first.
    const size_t segments = pl.closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) out.segment(p[i], p[(i + 1) % n]);
    if (pl.closed) {
      for (size_t i = 0; i < n; ++i) out.join(p[(i + n - 1) % n], p[i], p[(i + 1) % n], paint.line_join);
    } else {
      for (size_t i = 1; i + 1 < n; ++i) out.join(p[i - 1], p[i], p[i + 1], paint.line_join);
      out.cap(p[0], p[1], paint.line_cap);
      out.cap(p[n - 1], p[n - 2], paint.line_cap);
    }
  }
  auto result = out.finish();
  // Overlapping pieces would cut holes in each other under the even-odd rule.
  if (result) result->even_odd = false;
  return result;
}

}  // namespace vesk_render
