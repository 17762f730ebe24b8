// Contact routines of the 2D shapes and their dispatch table.
#include "veskphy2d/narrowphase.h"

#include <cmath>

#include "shape_sizes.h"
#include "veskgeom/gjk.h"

namespace veskphy2d {

using veskgeom::rotate2;
using veskgeom::transform2_inverse_point;
using veskgeom::transform2_point;
using veskgeom::vec2_normalize_or_zero;

namespace {

using Collider = std::optional<Manifold2D> (*)(const Shape2D&, const Transform2D&,
                                               const Shape2D&, const Transform2D&);

Manifold2D one_point(Vec2 normal, Vec2 point, float depth) {
  Manifold2D m;
  m.normal = normal;
  m.points.push_back({point, depth, 0, 0});
  return m;
}

std::optional<Manifold2D> circle_circle(const Shape2D& a, const Transform2D& xa,
                                        const Shape2D& b, const Transform2D& xb) {
  float ra = size_of(std::get<Circle>(a).radius), rb = size_of(std::get<Circle>(b).radius);
  Vec2 d = xb.position - xa.position;
  float sum = ra + rb;
  // Written as a negated "less than" so that a NaN distance is also no contact; circles that just
  // touch are none either.
  if (!(length_squared(d) < sum * sum)) return std::nullopt;
  float dist = length(d);
  // Centres that coincide have no direction between them, so +y stands in and the division by zero
  // is avoided.
  Vec2 normal = dist > 1e-6f ? d / dist : Vec2{0, 1};
  float depth = sum - dist;
  // The point lies halfway through the overlap: two circles of radius 1 with centres 1.5 apart
  // have depth 0.5, and the point is 0.75 from A's centre.
  return one_point(normal, xa.position + normal * (ra - depth / 2), depth);
}

// The circle as A: the normal points from the circle towards the box.
std::optional<Manifold2D> circle_in_box(float r, Vec2 c, const Box& box,
                                        const Transform2D& xbox) {
  Vec2 h{size_of(box.half_width), size_of(box.half_height)};
  Vec2 cl = transform2_inverse_point(xbox, c);
  // The box's nearest point to the circle's centre, in box coordinates; it equals cl when the
  // centre is inside, which makes d2 zero.
  Vec2 q{std::fmax(-h.x, std::fmin(cl.x, h.x)), std::fmax(-h.y, std::fmin(cl.y, h.y))};
  Vec2 diff = cl - q;
  float d2 = length_squared(diff);
  if (!(d2 < r * r)) return std::nullopt;
  Vec2 local_normal, local_point;
  float depth;
  if (d2 > 1e-8f) {
    float dist = std::sqrt(d2);
    local_normal = (q - cl) / dist;
    depth = r - dist;
    local_point = q;
  } else {
    // With the centre inside, or within 1e-4 of the box, the offset is too short to give a
    // direction, so the nearest face decides. For half sizes (2, 1), centre (1.5, 0) and radius
    // 0.5, dx = 0.5 and dy = 1: the normal is (−1, 0), the depth 1 and the point (2, 0). Moving
    // the circle by 1 against the normal makes it just touch that face.
    float dx = h.x - std::fabs(cl.x), dy = h.y - std::fabs(cl.y);
    if (dy > dx) {
      local_normal = {cl.x < 0 ? 1.0f : -1.0f, 0};
      depth = r + dx;
      local_point = {-local_normal.x * h.x, cl.y};
    } else {
      local_normal = {0, cl.y < 0 ? 1.0f : -1.0f};
      depth = r + dy;
      local_point = {cl.x, -local_normal.y * h.y};
    }
  }
  return one_point(vec2_normalize_or_zero(rotate2(xbox.angle, local_normal)),
                   transform2_point(xbox, local_point), depth);
}

std::optional<Manifold2D> circle_box(const Shape2D& a, const Transform2D& xa, const Shape2D& b,
                                     const Transform2D& xb) {
  return circle_in_box(size_of(std::get<Circle>(a).radius), xa.position, std::get<Box>(b), xb);
}

// The box as A: each point moves to the circle's deepest point and the normal turns round,
// so that it again points from A to B.
std::optional<Manifold2D> box_circle(const Shape2D& a, const Transform2D& xa, const Shape2D& b,
                                     const Transform2D& xb) {
  auto m = circle_in_box(size_of(std::get<Circle>(b).radius), xb.position, std::get<Box>(a), xa);
  if (!m) return m;
  // This needs the normal while it still points from circle to box, so the points move before it
  // is negated.
  for (ContactPoint2D& p : m->points) p.point = p.point + m->normal * p.depth;
  m->normal = -m->normal;
  return m;
}

// A placed box with its rotation worked out once: the same cos and sin that rotate2 and
// rotate2_inverse would compute, used in the same formulas.
struct Oriented {
  Vec2 centre;
  float c, s;
  float hw, hh;
  Vec2 x_axis() const { return {c, s}; }
  Vec2 y_axis() const { return {-s, c}; }
  // Half the length of the box's shadow on the direction u, which must be a unit vector for the
  // sum to be a distance.
  float radius_along(Vec2 u) const {
    return hw * std::fabs(dot(u, x_axis())) + hh * std::fabs(dot(u, y_axis()));
  }
  Vec2 to_local(Vec2 v) const { return {v.x * c + v.y * s, -v.x * s + v.y * c}; }
  Vec2 to_world(Vec2 p) const { return Vec2{p.x * c - p.y * s, p.x * s + p.y * c} + centre; }
};

Oriented oriented(const Box& b, const Transform2D& xf) {
  return {xf.position, veskgeom::cos_f32(xf.angle), veskgeom::sin_f32(xf.angle), size_of(b.half_width),
          size_of(b.half_height)};
}

std::optional<Manifold2D> box_box_oriented(const Oriented& a, const Oriented& b);

std::optional<Manifold2D> box_box(const Shape2D& sa, const Transform2D& xa, const Shape2D& sb,
                                  const Transform2D& xb) {
  return box_box_oriented(oriented(std::get<Box>(sa), xa), oriented(std::get<Box>(sb), xb));
}

// Finds the axis of least overlap, takes the box owning it as reference, and clips the facing edge
// of the other box to the width of the reference face. The ends that remain at or below that face
// become the contact points.
std::optional<Manifold2D> box_box_oriented(const Oriented& a, const Oriented& b) {
  const Vec2 between = b.centre - a.centre;

  // Separating axes: A's x and y, then B's.
  const Vec2 axes[4] = {a.x_axis(), a.y_axis(), b.x_axis(), b.y_axis()};
  float overlap[4], side[4];
  for (int k = 0; k < 4; ++k) {
    side[k] = dot(between, axes[k]);
    overlap[k] = a.radius_along(axes[k]) + b.radius_along(axes[k]) - std::fabs(side[k]);
    // One axis without overlap proves the boxes apart, and boxes that only touch count as apart.
    if (overlap[k] <= 0) return std::nullopt;
  }
  int best = overlap[1] < overlap[0] ? 1 : 0;
  // An axis of B must win by more than 1e-4. Boxes at equal angles have the same overlaps on both
  // sets of axes up to rounding, and the margin keeps A as reference there instead of letting
  // rounding choose.
  for (int k = 2; k < 4; ++k)
    if (overlap[best] > overlap[k] + 1e-4f) best = k;
  const Vec2 normal = side[best] >= 0 ? axes[best] : -axes[best];
  const bool reference_is_a = best < 2;
  const Oriented& ref = reference_is_a ? a : b;
  const Oriented& inc = reference_is_a ? b : a;
  // Outward from the reference box towards the incident one, whichever of them is A; the manifold
  // itself keeps the A-to-B normal.
  const Vec2 n_ref = reference_is_a ? normal : -normal;

  // The incident edge: the incident box's face most against n_ref.
  Vec2 l = inc.to_local(n_ref);
  Vec2 e0, e1;
  if (std::fabs(l.x) > std::fabs(l.y)) {
    float x = l.x > 0 ? -inc.hw : inc.hw;
    e0 = {x, -inc.hh};
    e1 = {x, inc.hh};
  } else {
    float y = l.y > 0 ? -inc.hh : inc.hh;
    e0 = {-inc.hw, y};
    e1 = {inc.hw, y};
  }
  e0 = inc.to_world(e0);
  e1 = inc.to_world(e1);

  // The reference face and its side planes.
  Vec2 lr = ref.to_local(n_ref);
  float extent, half_side;
  Vec2 t;
  // n_ref is plus or minus one of the reference box's own axes, so the larger local component
  // tells which half size reaches the face and which runs along it.
  if (std::fabs(lr.y) < std::fabs(lr.x)) {
    extent = ref.hw;
    half_side = ref.hh;
    t = ref.y_axis();
  } else {
    extent = ref.hh;
    half_side = ref.hw;
    t = ref.x_axis();
  }
  const Vec2 f = ref.centre + n_ref * extent;
  auto clipped = clip_segment(e0, e1, t, dot(t, f) + half_side);
  if (clipped.size() < 2) return std::nullopt;
  // The negated axis and offset keep the points with dot(t, p) at least dot(t, f) − half_side, so
  // the two clips together leave a strip of width 2·half_side centred on f.
  clipped = clip_segment(clipped[0], clipped[1], -t, -(dot(t, f) - half_side));
  if (clipped.size() < 2) return std::nullopt;

  Manifold2D m;
  m.normal = normal;
  for (Vec2 p : clipped) {
    float sep = dot(p - f, n_ref);
    // A point 0.2 below the face has sep = −0.2: it moves 0.1 outward, halfway between the two
    // surfaces, and gets depth 0.2. A point up to 1e-4 above the face is kept with depth 0.
    if (sep <= 1e-4f) m.points.push_back({p - n_ref * (sep / 2), std::fmax(-sep, 0.0f), 0, 0});
  }
  // A manifold must have at least one point, so when both ends lie above the face, the midpoint of
  // the centres stands in with the overlap of the chosen axis.
  if (m.points.empty())
    m.points.push_back({(a.centre + b.centre) * 0.5f, overlap[best], 0, 0});
  return m;
}

std::optional<Manifold2D> convex(const Shape2D& a, const Transform2D& xa, const Shape2D& b,
                                 const Transform2D& xb) {
  // The support of the difference A − B: A's farthest point along d minus B's farthest point along
  // −d. Both source points go along with it. Whatever the shapes, this route gives a single
  // contact point.
  auto support = [&](Vec2 d) {
    Vec2 on_a = shape_support(a, xa, d), on_b = shape_support(b, xb, -d);
    return veskgeom::SupportPoint2{on_a - on_b, on_a, on_b};
  };
  auto c = veskgeom::gjk2_contact(support);
  if (!c) return std::nullopt;
  return one_point(c->normal, c->point, c->depth);
}

// By the tags of A (row) and B (column).
constexpr Collider kDispatch[5][5] = {
    {circle_circle, circle_box, convex, convex, convex},
    {box_circle, box_box, convex, convex, convex},
    {convex, convex, convex, convex, convex},
    {convex, convex, convex, convex, convex},
    {convex, convex, convex, convex, convex},
};

bool finite(const Manifold2D& m) {
  if (!veskgeom::is_finite(m.normal)) return false;
  for (const ContactPoint2D& p : m.points)
    if (!veskgeom::is_finite(p.point) || !std::isfinite(p.depth)) return false;
  return true;
}

}  // namespace

// Gives 0 for an empty list, and a NaN depth is passed over because it compares false.
float deepest_depth(const ContactPoints& points) {
  float d = 0;
  for (const ContactPoint2D& p : points)
    if (p.depth > d) d = p.depth;
  return d;
}

veskgeom::InlineList<Vec2, 2> clip_segment(Vec2 p0, Vec2 p1, Vec2 normal, float offset) {
  veskgeom::InlineList<Vec2, 2> out;
  float d0 = dot(normal, p0) - offset, d1 = dot(normal, p1) - offset;
  if (d0 <= 0) out.push_back(p0);
  if (d1 <= 0) out.push_back(p1);
  // Strictly opposite signs make d0 − d1 nonzero, and an end exactly on the line is not added
  // twice. Clipping (0, 0)–(4, 0) with normal (1, 0) and offset 1 gives d0 = −1 and d1 = 3, so the
  // crossing is a quarter of the way along, at (1, 0).
  if (d0 * d1 < 0 && out.size() < 2) out.push_back(p0 + (p1 - p0) * (d0 / (d0 - d1)));
  return out;
}

std::optional<Manifold2D> collide(const Shape2D& a, const Transform2D& xa, const Shape2D& b,
                                  const Transform2D& xb) {
  // The rows and columns follow the order of the variant's alternatives, so a new shape kind needs
  // its own row and column at the matching index.
  auto m = kDispatch[a.index()][b.index()](a, xa, b, xb);
  if (m && !finite(*m)) return std::nullopt;
  return m;
}

// The turns are used for two boxes only, and the angles in xa and xb are then not read, so each
// turn must belong to its transform's angle. Other pairs go to collide, which works from the
// angles.
std::optional<Manifold2D> collide_turned(const Shape2D& a, const Transform2D& xa, Vec2 turn_a, const Shape2D& b,
                                         const Transform2D& xb, Vec2 turn_b) {
  if (shape_kind(a) != ShapeKind::Box || shape_kind(b) != ShapeKind::Box) return collide(a, xa, b, xb);
  const Box& ba = std::get<Box>(a);
  const Box& bb = std::get<Box>(b);
  auto m = box_box_oriented({xa.position, turn_a.x, turn_a.y, size_of(ba.half_width), size_of(ba.half_height)},
                            {xb.position, turn_b.x, turn_b.y, size_of(bb.half_width), size_of(bb.half_height)});
  if (m && !finite(*m)) return std::nullopt;
  return m;
}

}  // namespace veskphy2d
