// 2D GJK and EPA.
#include <cstddef>

#include "veskgeom/gjk.h"

namespace veskgeom {

namespace {

// Bounds both the GJK search and the EPA insertions; the polytope array is sized from it.
constexpr int kMaxIterations = 32;
// Contacts no deeper than this are reported as no contact, so shapes that merely touch do not
// collide.
constexpr float kMinDepth = 1e-5f;

// The polytope grows by one vertex per EPA insertion, from a triangle.
constexpr std::size_t kMaxPolytope = 3 + kMaxIterations;

// A closed ring of vertices kept in counter-clockwise order; closest_edge relies on that order for
// outward normals. The array holds 3 + 32 = 35 points, which matches the insertion limit in epa.
struct Polytope {
  SupportPoint2 p[kMaxPolytope];
  std::size_t n = 0;

  // Shifts from the back so that no vertex is overwritten before it is moved.
  void insert(std::size_t at, const SupportPoint2& s) {
    for (std::size_t k = n; k > at; --k) p[k] = p[k - 1];
    p[at] = s;
    ++n;
  }
};

struct Edge {
  std::size_t i = 0;
  Vec2 normal;
  float distance = 0;
};

// The edge nearest the origin among those longer than 1e-6 (ties keep the earlier edge);
// false when there is none.
bool closest_edge(const Polytope& poly, Edge& out) {
  bool found = false;
  for (std::size_t i = 0; i < poly.n; ++i) {
    std::size_t j = (i + 1) % poly.n;
    Vec2 e = poly.p[j].point - poly.p[i].point;
    float len = length(e);
    // Written as a negated comparison so that a NaN length is skipped too.
    if (!(len > 1e-6f)) continue;
    // The right-hand perpendicular, which points outward on a counter-clockwise ring. Example: the
    // bottom edge from (0, 0) to (1, 0) gives (0, -1).
    Vec2 normal{e.y / len, -e.x / len};
    float distance = dot(poly.p[i].point, normal);
    if (!found || distance < out.distance) {
      out = {i, normal, distance};
      found = true;
    }
  }
  return found;
}

// Pushes the polytope outward from the simplex until its nearest edge lies on the boundary of the
// shape that `support` describes. That edge gives the normal and depth, and its end points give
// the contact point.
std::optional<GjkContact<Vec2>> epa(const SupportPoint2* simplex, std::size_t count,
                                   Support2 support) {
  Polytope poly;
  for (std::size_t k = 0; k < count; ++k) poly.p[poly.n++] = simplex[k];
  // GJK hands over two points when the origin lies on their line; a support point perpendicular to
  // the segment completes the triangle. A segment of almost no length has no usable perpendicular,
  // so +y is taken.
  while (poly.n < 3) {
    Vec2 e = poly.n >= 2 ? poly.p[1].point - poly.p[0].point : Vec2{0, 0};
    Vec2 d = length_squared(e) <= 1e-6f ? Vec2{0, 1} : Vec2{-e.y, e.x};
    poly.p[poly.n++] = support(d);
  }
  // A negative cross product means clockwise order; swapping two vertices restores the order the
  // normals need.
  if (cross(poly.p[1].point - poly.p[0].point, poly.p[2].point - poly.p[0].point) < 0)
    std::swap(poly.p[1], poly.p[2]);

  Edge edge;
  for (int inserted = 0;; ++inserted) {
    // With every edge degenerate there is no direction to push along: no contact.
    if (!closest_edge(poly, edge)) return std::nullopt;
    // Tested after closest_edge, so the result comes from the final polytope and the array cannot
    // overflow.
    if (inserted == kMaxIterations) break;
    SupportPoint2 s = support(edge.normal);
    // The support point lies hardly farther out than the edge, so the edge is already on the
    // boundary.
    if (dot(s.point, edge.normal) - edge.distance < 1e-4f) break;
    // The new vertex goes between the edge's two ends. For the last edge the index wraps to 0,
    // which is still between them in the ring.
    poly.insert((edge.i + 1) % poly.n, s);
  }

  const SupportPoint2& pi = poly.p[edge.i];
  const SupportPoint2& pj = poly.p[(edge.i + 1) % poly.n];
  Vec2 e = pj.point - pi.point;
  float e2 = length_squared(e);
  // Where the origin projects onto the edge, clamped to its ends. Example: pi = (-1, -1) and pj =
  // (3, -1) give t = 4 / 16 = 0.25, the point (0, -1).
  float t = 0;
  if (e2 > 1e-6f) {
    t = -dot(pi.point, e) / e2;
    t = t > 0 ? (t < 1 ? t : 1) : 0;
  }
  Vec2 witness_a = pi.on_a + (pj.on_a - pi.on_a) * t;
  Vec2 witness_b = pi.on_b + (pj.on_b - pi.on_b) * t;
  float depth = edge.distance > 0 ? edge.distance : 0;
  GjkContact<Vec2> contact{edge.normal, depth, (witness_a + witness_b) * 0.5f};
  // The negated test also rejects a NaN depth.
  if (!(depth > kMinDepth) || !std::isfinite(depth) || !is_finite(contact.normal) ||
      !is_finite(contact.point))
    return std::nullopt;
  return contact;
}

}  // namespace

// Searches for a simplex around the origin, adding one support point at a time in the direction of
// the origin. Newest points are stored last, and epa takes over once the origin is enclosed or
// lies on a segment.
std::optional<GjkContact<Vec2>> gjk2_contact(Support2 support) {
  SupportPoint2 simplex[3];
  std::size_t n = 0;
  simplex[n++] = support({1, 0});
  Vec2 d = length_squared(simplex[0].point) < 1e-6f ? Vec2{0, 1} : -simplex[0].point;
  for (int added = 0; added < kMaxIterations; ++added) {
    SupportPoint2 s = support(d);
    // Even the farthest point in direction d falls short of the origin, so the shapes are apart. A
    // value of exactly 0 carries on.
    if (dot(s.point, d) < 0) return std::nullopt;
    simplex[n++] = s;
    Vec2 a = s.point;
    Vec2 ao = -a;
    if (n == 2) {
      Vec2 ab = simplex[0].point - a;
      d = triple2(ab, ao, ab);
      // No side of the segment faces the origin, so there is no direction left to search and epa
      // completes the triangle.
      if (length_squared(d) < 1e-6f) return epa(simplex, n, support);
    } else {
      // Here a is the newest point, simplex[1] is b and simplex[0] is c. The edge between b and c
      // needs no test, because the search just came from it towards the origin.
      Vec2 ab = simplex[1].point - a;
      Vec2 ac = simplex[0].point - a;
      Vec2 ab_perp = triple2(ac, ab, ab);
      Vec2 ac_perp = triple2(ab, ac, ac);
      if (dot(ab_perp, ao) > 0) {
        // The origin lies beyond ab, so c is dropped while the newest point stays last.
        simplex[0] = simplex[1];
        simplex[1] = simplex[2];
        n = 2;
        d = ab_perp;
      } else if (dot(ac_perp, ao) > 0) {
        simplex[1] = simplex[2];
        n = 2;
        d = ac_perp;
      } else {
        return epa(simplex, n, support);
      }
    }
  }
  // No decision within the iteration limit counts as no contact.
  return std::nullopt;
}

}  // namespace veskgeom
