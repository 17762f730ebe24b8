// Picking: a ray from the camera through a point of normalised device coordinates (x right,
// y up, −1..1), tested against mesh bounds and then triangles, on a world (scripts, the JSON
// actions) or on a frame already built (the 3D views' mouse picking).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "vesk3d/geom/math.h"
#include "vesk3d/world/world.h"

namespace vesk3d {

struct RenderFrame;

struct WorldHit {
  std::string name;
  ObjectId id;
  float distance = 0;  // along the unit ray from the near-plane point, in world units
  Vec3 point{0, 0, 0};  // world space
  Vec3 normal{0, 0, 0};  // unit, world space
};

struct FrameHit {
  bool hit = false;
  uint64_t object_index = 0;  // of the draw item
  float distance = 0;
  Vec3 point{0, 0, 0};
};

// The nearest triangle of a visible, pickable mesh object under the point; none when nothing is
// hit or the camera cannot be inverted. Invisible objects hide their subtrees; an object that is
// not pickable still lets its children be hit.
std::optional<WorldHit> raycast(World3D& world, float ndc_x, float ndc_y, float aspect);
// The same over the pickable draw items of a frame, with the frame's own camera.
FrameHit frame_raycast(const RenderFrame& frame, float ndc_x, float ndc_y);

// (hit, entry distance ≥ 0) of a ray and a box by slabs; NaN slab distances are ignored.
std::pair<bool, float> ray_aabb_slab(const Vec3& origin, const Vec3& direction, const Aabb& box);
// Möller–Trumbore: the distance along the ray, when above 1e-6.
std::optional<float> ray_triangle(const Ray& ray, const Vec3& p0, const Vec3& p1, const Vec3& p2);

}  // namespace vesk3d
