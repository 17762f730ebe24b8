// Boxes, supports and masses of the 2D shapes.
#include "veskphy2d/shape.h"

#include <cmath>

#include "shape_sizes.h"

namespace veskphy2d {

using veskgeom::rotate2_inverse;
using veskgeom::transform2_point;
using veskgeom::vec2_normalize_or_zero;

namespace {

Aabb2 point_box(Vec2 p) { return {p, p}; }
// fmin and fmax return the other operand when one is NaN, so a NaN coordinate leaves the box's
// bound as it was.
Aabb2 grow(Aabb2 b, Vec2 p) {
  return {{std::fmin(b.min.x, p.x), std::fmin(b.min.y, p.y)},
          {std::fmax(b.max.x, p.x), std::fmax(b.max.y, p.y)}};
}
Aabb2 enlarge(Aabb2 b, float by) { return {{b.min.x - by, b.min.y - by}, {b.max.x + by, b.max.y + by}}; }

}  // namespace

Aabb2 shape2d_aabb(const Shape2D& shape, const Transform2D& xf) {
  const Vec2 p = xf.position;
  switch (shape_kind(shape)) {
    case ShapeKind::Circle: {
      float r = size_of(std::get<Circle>(shape).radius);
      return {{p.x - r, p.y - r}, {p.x + r, p.y + r}};
    }
    case ShapeKind::Box: {
      const Box& b = std::get<Box>(shape);
      float hw = size_of(b.half_width), hh = size_of(b.half_height);
      float c = std::fabs(veskgeom::cos_f32(xf.angle)), s = std::fabs(veskgeom::sin_f32(xf.angle));
      // The half extents of the turned box; the absolute values make each corner's reach count as
      // positive. Half sizes (2, 1) turned by 90° give (1, 2).
      Vec2 e{c * hw + s * hh, s * hw + c * hh};
      return {p - e, p + e};
    }
    case ShapeKind::Capsule: {
      const Capsule& c = std::get<Capsule>(shape);
      float hl = size_of(c.half_length);
      // The box of the two end centres, widened by the radius on all sides, is exact at every
      // angle because the ends are round.
      Aabb2 b = grow(point_box(transform2_point(xf, {0, -hl})), transform2_point(xf, {0, hl}));
      return enlarge(b, size_of(c.radius));
    }
    case ShapeKind::Polygon: {
      Aabb2 b = Aabb2::empty();
      for (Vec2 v : std::get<Polygon>(shape).vertices) b = grow(b, transform2_point(xf, v));
      return b;
    }
    case ShapeKind::Segment: {
      const Segment& s = std::get<Segment>(shape);
      Aabb2 b = grow(point_box(transform2_point(xf, s.a)), transform2_point(xf, s.b));
      // A segment has no thickness, and one parallel to an axis would give a box of zero width or
      // height; the margin gives it some.
      return enlarge(b, 0.02f);
    }
  }
  return Aabb2::empty();
}

// Turns the direction into the body's frame, picks the farthest local point there and places it in
// the world. Turning keeps dot products, so the choice holds in both frames, and the direction
// need not be a unit vector.
Vec2 shape_support(const Shape2D& shape, const Transform2D& xf, Vec2 direction) {
  const Vec2 l = rotate2_inverse(xf.angle, direction);
  Vec2 local{0, 0};
  switch (shape_kind(shape)) {
    case ShapeKind::Circle:
      local = vec2_normalize_or_zero(l) * size_of(std::get<Circle>(shape).radius);
      break;
    case ShapeKind::Box: {
      const Box& b = std::get<Box>(shape);
      float hw = size_of(b.half_width), hh = size_of(b.half_height);
      local = {l.x >= 0 ? hw : -hw, l.y >= 0 ? hh : -hh};
      break;
    }
    case ShapeKind::Capsule: {
      const Capsule& c = std::get<Capsule>(shape);
      float hl = size_of(c.half_length);
      // The end centre on the direction's side plus the radius along the direction. A zero
      // direction gives the upper end centre without the radius.
      local = vec2_normalize_or_zero(l) * size_of(c.radius) + Vec2{0, l.y >= 0 ? hl : -hl};
      break;
    }
    case ShapeKind::Polygon: {
      const auto& vertices = std::get<Polygon>(shape).vertices;
      // A polygon without vertices keeps local (0, 0), so its support is the body's position.
      if (!vertices.empty()) {
        local = vertices[0];
        float best = dot(l, vertices[0]);
        for (std::size_t k = 1; k < vertices.size(); ++k) {
          float d = dot(l, vertices[k]);
          if (d > best) {
            best = d;
            local = vertices[k];
          }
        }
      }
      break;
    }
    case ShapeKind::Segment: {
      const Segment& s = std::get<Segment>(shape);
      local = dot(l, s.a) >= dot(l, s.b) ? s.a : s.b;
      break;
    }
  }
  return transform2_point(xf, local);
}

ShapeMass shape_mass(const Shape2D& shape, float density) {
  const float rho = density > 0.001f ? density : 0.001f;  // NaN → 0.001
  // A NaN also gives the lower limit, since it compares false. The limit keeps inertia above zero
  // for a shape of no size, though a circle of radius 0 or a flat box still has mass 0.
  auto at_least = [](float v, float lo) { return v > lo ? v : lo; };
  switch (shape_kind(shape)) {
    case ShapeKind::Circle: {
      float r = size_of(std::get<Circle>(shape).radius);
      float mass = rho * kPi * r * r;
      return {mass, at_least(0.5f * mass * r * r, 1e-4f)};
    }
    case ShapeKind::Box: {
      const Box& b = std::get<Box>(shape);
      float w = 2 * size_of(b.half_width), h = 2 * size_of(b.half_height);
      float mass = rho * w * h;
      return {mass, at_least(mass * (w * w + h * h) / 12, 1e-4f)};
    }
    case ShapeKind::Capsule: {
      const Capsule& c = std::get<Capsule>(shape);
      float r = size_of(c.radius), hl = size_of(c.half_length);
      // The area is a full circle plus a rectangle of 2r by 2hl. The inertia below is that of the
      // enclosing rectangle, len by 2r, with the same mass: radius 0.5, half length 1 and density
      // 1 give mass 2.785, len 3 and inertia 2.785·10/12 ≈ 2.32.
      float mass = rho * (kPi * r * r + 4 * r * hl);
      float len = 2 * hl + 2 * r;
      return {mass, at_least(mass * (len * len + 4 * r * r) / 12, 1e-4f)};
    }
    case ShapeKind::Polygon: {
      const auto& v = std::get<Polygon>(shape).vertices;
      // Fewer than three vertices enclose no area, so fixed values are returned, whatever the
      // density.
      if (v.size() < 3) return {1, 1};
      float area2 = 0, inertia12 = 0;
      for (std::size_t i = 0; i < v.size(); ++i) {
        Vec2 a = v[i], b = v[(i + 1) % v.size()];
        // Sums signed triangles from the body origin to each edge; the absolute values taken
        // afterwards make the winding irrelevant. The unit square with a corner at the origin
        // gives area2 = 2 and inertia12 = 8, so area 1 and inertia 8/12 at density 1, about that
        // corner and not the centroid.
        float c = cross(a, b);
        area2 += c;
        inertia12 += c * (dot(a, a) + dot(a, b) + dot(b, b));
      }
      float area = std::fabs(area2) / 2;
      return {rho * at_least(area, 1e-4f), at_least(rho * std::fabs(inertia12) / 12, 1e-4f)};
    }
    case ShapeKind::Segment:
      // A segment has no area and so no mass; code that inverts the mass has to test for zero.
      return {0, 0};
  }
  return {0, 0};
}

}  // namespace veskphy2d
