// Ear-clipping triangulation with hole bridges.
//
// The result is fully determined by the input order: holes are bridged in decreasing order of
// their largest x, each by its shortest valid bridge (the first in ring order among equals), and
// ear clipping always takes the first ear in ring order. Rings are index lists into the combined
// point list, so reversing or bridging never moves a point.
#include "vesk3d/geom/triangulate.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "vesk-pal/text.h"

namespace vesk3d {

namespace {

constexpr const char* kCrossingError = "多边形切不开：边互相交叉，或者折回去了";

inline double cross(Point2d o, Point2d a, Point2d b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

inline bool same_point(Point2d a, Point2d b) {
  return std::fabs(a.x - b.x) <= 1e-9 && std::fabs(a.y - b.y) <= 1e-9;
}

bool on_segment(Point2d a, Point2d b, Point2d p) {
  if (!(std::fabs(cross(a, b, p)) < 1e-9)) return false;
  return p.x >= std::min(a.x, b.x) - 1e-9 && p.x <= std::max(a.x, b.x) + 1e-9 &&
         p.y >= std::min(a.y, b.y) - 1e-9 && p.y <= std::max(a.y, b.y) + 1e-9;
}

inline bool opposite(double a, double b) { return (a > 0 && b < 0) || (a < 0 && b > 0); }

using Ring = std::vector<uint32_t>;

double ring_area(const std::vector<Point2d>& pts, const Ring& ring) {
  double sum = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    Point2d a = pts[ring[i]], b = pts[ring[(i + 1) % ring.size()]];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2;
}

bool ring_contains(const std::vector<Point2d>& pts, const Ring& ring, Point2d p) {
  bool inside = false;
  for (size_t i = 0, n = ring.size(); i < n; ++i) {
    Point2d a = pts[ring[i]], b = pts[ring[(i + 1) % n]];
    if ((a.y < p.y) != (b.y < p.y)) {
      double xc = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (p.x < xc) inside = !inside;
    }
  }
  return inside;
}

// Two edges of the ring that are not neighbours and cross properly: ear clipping would cut such
// a ring into triangles of which some are inverted, so it is refused before.
bool ring_crosses_itself(const std::vector<Point2d>& pts, const Ring& ring) {
  size_t n = ring.size();
  if (n < 4) return false;
  for (size_t i = 0; i < n; ++i) {
    Point2d a = pts[ring[i]], b = pts[ring[(i + 1) % n]];
    double min_x = std::min(a.x, b.x), max_x = std::max(a.x, b.x);
    double min_y = std::min(a.y, b.y), max_y = std::max(a.y, b.y);
    for (size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // the closing edge neighbours the first
      Point2d c = pts[ring[j]], d = pts[ring[(j + 1) % n]];
      if (std::max(c.x, d.x) < min_x || std::min(c.x, d.x) > max_x ||
          std::max(c.y, d.y) < min_y || std::min(c.y, d.y) > max_y) {
        continue;
      }
      if (segments_intersect(a, b, c, d, false)) return true;
    }
  }
  return false;
}

struct Edge {
  Point2d a, b;
};

void add_ring_edges(const std::vector<Point2d>& pts, const Ring& ring, std::vector<Edge>& out) {
  for (size_t i = 0, n = ring.size(); i < n; ++i) out.push_back({pts[ring[i]], pts[ring[(i + 1) % n]]});
}

bool bridge_is_clear(const std::vector<Edge>& obstacles, Point2d a, Point2d b) {
  double min_x = std::min(a.x, b.x), max_x = std::max(a.x, b.x);
  double min_y = std::min(a.y, b.y), max_y = std::max(a.y, b.y);
  for (const Edge& e : obstacles) {
    // A proper crossing needs overlapping boxes; this only skips edges that cannot cross.
    if (std::max(e.a.x, e.b.x) < min_x || std::min(e.a.x, e.b.x) > max_x ||
        std::max(e.a.y, e.b.y) < min_y || std::min(e.a.y, e.b.y) > max_y) {
      continue;
    }
    if (same_point(e.a, a) || same_point(e.a, b) || same_point(e.b, a) || same_point(e.b, b)) continue;
    if (segments_intersect(a, b, e.a, e.b, false)) return false;
  }
  return true;
}

// Joins `hole` into `outer` by its shortest clear bridge; false when there is none.
bool bridge_hole(const std::vector<Point2d>& pts, Ring& outer, const Ring& hole,
                 const std::vector<const Ring*>& later_holes) {
  std::vector<Edge> obstacles;
  add_ring_edges(pts, outer, obstacles);
  add_ring_edges(pts, hole, obstacles);
  for (const Ring* r : later_holes) add_ring_edges(pts, *r, obstacles);

  struct Candidate {
    double d2;
    uint32_t a, b;  // positions in outer and hole
  };
  std::vector<Candidate> candidates;
  candidates.reserve(outer.size() * hole.size());
  for (uint32_t i = 0; i < outer.size(); ++i) {
    Point2d a = pts[outer[i]];
    for (uint32_t j = 0; j < hole.size(); ++j) {
      Point2d b = pts[hole[j]];
      double d2 = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
      if (!std::isnan(d2)) candidates.push_back({d2, i, j});
    }
  }
  // The shortest accepted candidate, the first visited among equals: the same bridge as visiting
  // every pair in ring order and keeping strictly shorter ones, with far fewer candidates tested.
  // Candidates leave a heap shortest first (ties in visiting order) until one is accepted.
  auto later = [](const Candidate& l, const Candidate& r) {
    return l.d2 > r.d2 || (l.d2 == r.d2 && (l.a > r.a || (l.a == r.a && l.b > r.b)));
  };
  std::make_heap(candidates.begin(), candidates.end(), later);
  while (!candidates.empty()) {
    std::pop_heap(candidates.begin(), candidates.end(), later);
    Candidate c = candidates.back();
    candidates.pop_back();
    Point2d a = pts[outer[c.a]], b = pts[hole[c.b]];
    if (!bridge_is_clear(obstacles, a, b)) continue;
    Point2d mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    if (!ring_contains(pts, outer, mid) || ring_contains(pts, hole, mid)) continue;
    Ring joined;
    joined.reserve(outer.size() + hole.size() + 2);
    joined.insert(joined.end(), outer.begin(), outer.begin() + c.a + 1);
    joined.insert(joined.end(), hole.begin() + c.b, hole.end());
    joined.insert(joined.end(), hole.begin(), hole.begin() + c.b);
    joined.push_back(hole[c.b]);
    joined.push_back(outer[c.a]);
    joined.insert(joined.end(), outer.begin() + c.a + 1, outer.end());
    outer = std::move(joined);
    return true;
  }
  return false;
}

// Sign of a cross product with values within 1e-12 of zero counted as neither.
inline int fuzzy_sign(double v) { return v > 1e-12 ? 1 : (v < -1e-12 ? -1 : 0); }

// Ear clipping that always cuts the first ear in ring order. What is known of each corner is
// kept between passes, and stays true until the corner's neighbours change: a reflex corner stays
// reflex, and a corner blocked by a vertex stays blocked while that vertex is in the ring, so a
// pass mostly reads what it knew.
class EarClipper {
 public:
  EarClipper(const std::vector<Point2d>& pts, const Ring& ring) : ring_(ring) {
    size_t n = ring.size();
    at_.resize(n);
    prev_.resize(n);
    next_.resize(n);
    alive_.assign(n, 1);
    state_.assign(n, kUnknown);
    blocker_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
      at_[i] = pts[ring[i]];
      prev_[i] = static_cast<uint32_t>((i + n - 1) % n);
      next_[i] = static_cast<uint32_t>((i + 1) % n);
    }
    count_ = n;
  }

  vesk_pal::Result<std::vector<Triangle>> run() {
    std::vector<Triangle> out;
    if (count_ < 3) return out;
    out.reserve(count_);
    while (count_ > 3) {
      if (std::optional<uint32_t> ear = first_ear()) {
        uint32_t k = *ear;
        out.push_back({ring_[prev_[k]], ring_[k], ring_[next_[k]]});
        remove(k);
        continue;
      }
      // No ear: a collinear or doubled vertex is dropped without a triangle.
      std::optional<uint32_t> flat;
      for (uint32_t k = head_, seen = 0; seen < count_; k = next_[k], ++seen) {
        if (!(std::fabs(corner(k)) > 1e-12)) {
          flat = k;
          break;
        }
      }
      if (!flat) return vesk_pal::fail(kCrossingError);
      remove(*flat);
    }
    uint32_t a = head_, b = next_[a], c = next_[b];
    if (std::fabs(cross(at_[a], at_[b], at_[c])) > 1e-12) out.push_back({ring_[a], ring_[b], ring_[c]});
    return out;
  }

 private:
  enum : uint8_t { kUnknown, kReflex, kBlocked };

  double corner(uint32_t k) const { return cross(at_[prev_[k]], at_[k], at_[next_[k]]); }

  std::optional<uint32_t> first_ear() {
    for (uint32_t k = head_, seen = 0; seen < count_; k = next_[k], ++seen) {
      if (state_[k] == kReflex) continue;
      if (state_[k] == kBlocked && alive_[blocker_[k]]) continue;
      if (!(corner(k) > 1e-12)) {
        state_[k] = kReflex;
        continue;
      }
      std::optional<uint32_t> blocker = find_blocker(k);
      if (!blocker) return k;
      state_[k] = kBlocked;
      blocker_[k] = *blocker;
    }
    return std::nullopt;
  }

  // A vertex other than the corner's three that lies inside or on its triangle; points on an
  // edge block the ear, points within 1e-9 of a corner do not.
  std::optional<uint32_t> find_blocker(uint32_t k) const {
    uint32_t p = prev_[k], q = next_[k];
    Point2d a = at_[p], b = at_[k], c = at_[q];
    for (uint32_t w = 0; w < at_.size(); ++w) {
      if (!alive_[w] || w == p || w == k || w == q) continue;
      Point2d v = at_[w];
      int s1 = fuzzy_sign(cross(a, b, v)), s2 = fuzzy_sign(cross(b, c, v)), s3 = fuzzy_sign(cross(c, a, v));
      bool has_pos = s1 > 0 || s2 > 0 || s3 > 0, has_neg = s1 < 0 || s2 < 0 || s3 < 0;
      if (has_pos && has_neg) continue;
      if (same_point(v, a) || same_point(v, b) || same_point(v, c)) continue;
      return w;
    }
    return std::nullopt;
  }

  void remove(uint32_t k) {
    uint32_t p = prev_[k], q = next_[k];
    next_[p] = q;
    prev_[q] = p;
    alive_[k] = 0;
    state_[p] = state_[q] = kUnknown;  // their triangles changed
    if (head_ == k) head_ = q;
    --count_;
  }

  const Ring& ring_;
  std::vector<Point2d> at_;
  std::vector<uint32_t> prev_, next_, blocker_;
  std::vector<uint8_t> alive_, state_;
  uint32_t head_ = 0;
  size_t count_ = 0;
};

vesk_pal::Result<std::vector<Triangle>> clip_ears(const std::vector<Point2d>& pts, const Ring& ring) {
  return EarClipper(pts, ring).run();
}

}  // namespace

double signed_area(std::span<const Vec2> points) {
  double sum = 0;
  for (size_t i = 0, n = points.size(); i < n; ++i) {
    const Vec2 &a = points[i], &b = points[(i + 1) % n];
    sum += double{a[0]} * double{b[1]} - double{b[0]} * double{a[1]};
  }
  return sum / 2;
}

bool point_in_polygon(std::span<const Vec2> points, double x, double y) {
  std::vector<Point2d> pts(points.size());
  for (size_t i = 0; i < points.size(); ++i) pts[i] = {points[i][0], points[i][1]};
  Ring ring(points.size());
  std::iota(ring.begin(), ring.end(), 0u);
  return ring_contains(pts, ring, {x, y});
}

bool segments_intersect(Point2d p1, Point2d p2, Point2d q1, Point2d q2, bool include_touching) {
  double o1 = cross(p1, p2, q1), o2 = cross(p1, p2, q2);
  if (opposite(o1, o2)) {
    double o3 = cross(q1, q2, p1), o4 = cross(q1, q2, p2);
    if (opposite(o3, o4)) return true;
  }
  if (!include_touching) return false;
  return on_segment(p1, p2, q1) || on_segment(p1, p2, q2) || on_segment(q1, q2, p1) ||
         on_segment(q1, q2, p2);
}

vesk_pal::Result<std::vector<Triangle>> triangulate_polygon(
    std::span<const Vec2> outline, std::span<const std::vector<Vec2>> holes) {
  std::vector<Point2d> pts;
  size_t total = outline.size();
  for (const auto& h : holes) total += h.size();
  pts.reserve(total);
  for (const Vec2& p : outline) pts.push_back({p[0], p[1]});
  Ring outer(outline.size());
  std::iota(outer.begin(), outer.end(), 0u);
  std::vector<Ring> hole_rings;
  for (const auto& h : holes) {
    Ring ring(h.size());
    std::iota(ring.begin(), ring.end(), static_cast<uint32_t>(pts.size()));
    for (const Vec2& p : h) pts.push_back({p[0], p[1]});
    hole_rings.push_back(std::move(ring));
  }

  if (!(ring_area(pts, outer) > 0)) std::reverse(outer.begin(), outer.end());
  for (Ring& r : hole_rings)
    if (ring_area(pts, r) > 0) std::reverse(r.begin(), r.end());

  if (ring_crosses_itself(pts, outer)) return vesk_pal::fail(kCrossingError);
  for (const Ring& r : hole_rings)
    if (ring_crosses_itself(pts, r)) return vesk_pal::fail(kCrossingError);

  std::vector<size_t> order(hole_rings.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::vector<double> max_x(hole_rings.size(), -INFINITY);
  for (size_t h = 0; h < hole_rings.size(); ++h)
    for (uint32_t i : hole_rings[h]) max_x[h] = std::max(max_x[h], pts[i].x);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t l, size_t r) { return max_x[l] > max_x[r]; });

  for (size_t pos = 0; pos < order.size(); ++pos) {
    std::vector<const Ring*> later;
    for (size_t rest = pos + 1; rest < order.size(); ++rest) later.push_back(&hole_rings[order[rest]]);
    if (!bridge_hole(pts, outer, hole_rings[order[pos]], later)) {
      return vesk_pal::fail(vesk_pal::cat("第 ", pos + 1,
                                          " 个孔找不到通到轮廓的路（它被别的孔挡住了，或者在轮廓外面）"));
    }
  }
  return clip_ears(pts, std::move(outer));
}

}  // namespace vesk3d
