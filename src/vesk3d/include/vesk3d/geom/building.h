// Building geometry on the ground plane: floor polygons with holes, extruded footprints and walls
// along a centre line with door and window cuts. 2D points are (x, z); heights go along +Y.
#pragma once

#include <span>
#include <vector>

#include "vesk3d/geom/mesh_key.h"
#include "vesk3d/geom/procedural.h"

namespace vesk3d {

// The two faces of a wall along its centre line, with mitred corners.
struct WallOutline {
  std::vector<Vec2> left, right;  // one point per path point
  std::vector<Vec2> dirs;  // one unit direction per segment
  std::vector<float> lengths;
  // Per segment: how far the corner points at its start and end reach along it (0 at open ends).
  std::vector<float> start_extensions, end_extensions;
  bool closed = false;
};

WallOutline wall_outline_from_path(std::span<const Vec2> points, bool closed, float thickness);

// Triangulates the polygon and adds it at height y with `normal`; a polygon that cannot be
// triangulated adds nothing.
void push_flat_face(MeshBuilder& builder, std::span<const Vec2> outline,
                    std::span<const Ring2> holes, float y, const Vec3& normal);

Mesh make_polygon(std::span<const Vec2> outline, std::span<const Ring2> holes);
Mesh make_extrude(std::span<const Vec2> outline, std::span<const Ring2> holes, float height);
Mesh make_wall(std::span<const Vec2> points, bool closed, float thickness, float height,
               std::span<const WallCut> cuts);

}  // namespace vesk3d
