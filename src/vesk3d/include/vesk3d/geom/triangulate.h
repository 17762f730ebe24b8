// Triangulation of simple polygons with holes (holes bridged to the outline, then ear clipping)
// and the planar predicates it is built from. Arithmetic is f64 whatever the input.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk3d/geom/math.h"

namespace vesk3d {

struct Point2d {
  double x = 0, y = 0;
};

using Triangle = std::array<uint32_t, 3>;

// Triangles as indices into the outline's points followed by each hole's points, in the order
// given; rings of fewer than three points give no triangles. Fails with the Chinese message of an
// unbridgeable hole or of an outline that crosses itself or folds back.
vesk_pal::Result<std::vector<Triangle>> triangulate_polygon(std::span<const Vec2> outline,
                                                            std::span<const std::vector<Vec2>> holes);

// Half the shoelace sum over the closed ring: positive for counter-clockwise rings.
double signed_area(std::span<const Vec2> points);
// Even-odd rule with a ray towards +x.
bool point_in_polygon(std::span<const Vec2> points, double x, double y);
// Whether p1p2 and q1q2 cross; with `include_touching` also when an end point lies on the other
// segment (within 1e-9).
bool segments_intersect(Point2d p1, Point2d p2, Point2d q1, Point2d q2, bool include_touching);

}  // namespace vesk3d
