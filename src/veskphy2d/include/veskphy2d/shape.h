// The collision shapes of the 2D world and what is computed from a shape alone: its world
// box, its support point and its mass.
//
// Parameters are local to the body; the body's transform places them in the world. A size
// that is negative or NaN is read as 0, so a bad size gives a degenerate shape (a point or a
// line) that every query handles, never an inside-out box.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "veskgeom/math.h"

namespace veskphy2d {

using veskgeom::Aabb2;
using veskgeom::Transform2D;
using veskgeom::Vec2;

// The single-precision π of the mass formulas.
inline constexpr float kPi = 3.1415927f;

struct Circle {
  float radius = 0;
};
// A rectangle centred on the body.
struct Box {
  float half_width = 0, half_height = 0;
};
// A segment from (0, −half_length) to (0, half_length) along the local y axis, thickened by
// the radius.
struct Capsule {
  float half_length = 0, radius = 0;
};
struct Polygon {
  std::vector<Vec2> vertices;
};
// A line segment without thickness.
struct Segment {
  Vec2 a, b;
};

// Tagged by kind; the tag is the variant index: 0 circle, 1 box, 2 capsule, 3 polygon,
// 4 segment.
using Shape2D = std::variant<Circle, Box, Capsule, Polygon, Segment>;

enum class ShapeKind : uint8_t { Circle = 0, Box = 1, Capsule = 2, Polygon = 3, Segment = 4 };
inline ShapeKind shape_kind(const Shape2D& s) { return static_cast<ShapeKind>(s.index()); }

// The world box of the shape (a polygon without vertices gives the empty box).
Aabb2 shape2d_aabb(const Shape2D& shape, const Transform2D& xf);

// The world point of the shape farthest along a world direction.
Vec2 shape_support(const Shape2D& shape, const Transform2D& xf, Vec2 direction);

struct ShapeMass {
  float mass = 0;
  float inertia = 0;  // about the body origin
};
// Mass and rotational inertia with density max(density, 0.001).
ShapeMass shape_mass(const Shape2D& shape, float density);

}  // namespace veskphy2d
