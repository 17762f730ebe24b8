// The narrow phase of the 2D world: whether two placed shapes overlap, and the contact
// normal and points when they do.
//
// Circle pairs, circle–box and box–box have their own routines; every other pair goes through
// GJK and EPA on the shapes' supports. The normal is a unit vector from shape A towards
// shape B. A result that is not finite is no contact, so a shape with infinite or NaN
// parameters never pushes anything.
#pragma once

#include <optional>

#include "veskgeom/inline_list.h"
#include "veskphy2d/shape.h"

namespace veskphy2d {

struct ContactPoint2D {
  Vec2 point;       // world space
  float depth = 0;  // penetration, at least 0
  float normal_impulse = 0;
  float tangent_impulse = 0;
};

// A manifold has one or two points.
using ContactPoints = veskgeom::InlineList<ContactPoint2D, 2>;

struct Manifold2D {
  Vec2 normal;
  ContactPoints points;
};

// The largest depth of the points, at least 0.
float deepest_depth(const ContactPoints& points);

std::optional<Manifold2D> collide(const Shape2D& a, const Transform2D& xa, const Shape2D& b,
                                  const Transform2D& xb);
// The same as collide, given (cos_f32, sin_f32) of each transform's angle, which the world
// works out once per body and sub-step instead of once per pair.
std::optional<Manifold2D> collide_turned(const Shape2D& a, const Transform2D& xa, Vec2 turn_a, const Shape2D& b,
                                         const Transform2D& xb, Vec2 turn_b);

// The part of segment p0–p1 on the side normal·p − offset <= 0: p0 when inside, then p1 when
// inside, then the crossing point when the ends lie on both sides; the first two are kept.
veskgeom::InlineList<Vec2, 2> clip_segment(Vec2 p0, Vec2 p1, Vec2 normal, float offset);

}  // namespace veskphy2d
