// Boxes, supports and masses of the 3D shapes.
#include <cmath>

#include "pose.h"
#include "veskphy3d/shape.h"

namespace veskphy3d {

using veskgeom::max_ignoring_nan;
using veskgeom::min_ignoring_nan;
using veskgeom::quat_to_mat3;
using veskgeom::vec3_normalize_or_zero;

namespace {

// Stretches the box to take in p, component by component, so one NaN coordinate does not spoil the
// other axes.
Aabb grow(const Aabb& b, Vec3 p) {
  return {{min_ignoring_nan(b.min.x, p.x), min_ignoring_nan(b.min.y, p.y),
           min_ignoring_nan(b.min.z, p.z)},
          {max_ignoring_nan(b.max.x, p.x), max_ignoring_nan(b.max.y, p.y),
           max_ignoring_nan(b.max.z, p.z)}};
}

Aabb around(Vec3 c, Vec3 e) { return {c - e, c + e}; }

// The box of local points, NaN coordinates ignored.
Aabb local_bounds(const std::vector<Vec3>& points) {
  Aabb b = Aabb::empty();
  for (Vec3 p : points) b = grow(b, p);
  return b;
}

// A solid box about its centre. Each moment uses the two other sides: half extents of 1 at density
// 1 give mass 8 and 8 * (4 + 4) / 12 = 5.33 on each axis.
MassProperties3D box_mass(Vec3 half, float density) {
  float dx = 2 * half.x, dy = 2 * half.y, dz = 2 * half.z;
  float m = density * dx * dy * dz;
  return {m, {m * (dy * dy + dz * dz) / 12, m * (dz * dz + dx * dx) / 12,
              m * (dx * dx + dy * dy) / 12}};
}

float at_least(float v, float lo) { return v > lo ? v : lo; }  // NaN → lo

}  // namespace

// Takes full side lengths and stores halves, each at least 0.01: a side of 3 becomes 1.5, and a
// side that is zero, negative or NaN becomes 0.01.
Shape3D box_shape_from_size(Vec3 size) {
  return Box{{at_least(size.x * 0.5f, 0.01f), at_least(size.y * 0.5f, 0.01f),
              at_least(size.z * 0.5f, 0.01f)}};
}

// World bounds without any margin; add_body adds its own. Spheres, boxes and capsules go through
// size_of, as in the contact routines, so bounds and contacts agree on the size.
Aabb shape3d_aabb(const Shape3D& shape, const Pose3D& pose) {
  const Vec3 p = pose.position;
  switch (shape_kind(shape)) {
    case ShapeKind3D::Sphere: {
      float r = size_of(std::get<Sphere>(shape).radius);
      return around(p, {r, r, r});
    }
    case ShapeKind3D::Box: {
      Vec3 h = size_of(std::get<Box>(shape).half_extents);
      veskgeom::Mat3 m = quat_to_mat3(pose.rotation);
      // Sums what each turned half axis contributes to a world axis, absolute so that signs cannot
      // cancel. Half extents of 1 turned 45° about z reach 1.414 along x and y.
      Vec3 e{std::fabs(m.col[0].x) * h.x + std::fabs(m.col[1].x) * h.y + std::fabs(m.col[2].x) * h.z,
             std::fabs(m.col[0].y) * h.x + std::fabs(m.col[1].y) * h.y + std::fabs(m.col[2].y) * h.z,
             std::fabs(m.col[0].z) * h.x + std::fabs(m.col[1].z) * h.y + std::fabs(m.col[2].z) * h.z};
      return around(p, e);
    }
    case ShapeKind3D::Capsule: {
      const Capsule& c = std::get<Capsule>(shape);
      float hh = size_of(c.half_height), r = size_of(c.radius);
      Vec3 a = to_world(pose, {0, -hh, 0}), b = to_world(pose, {0, hh, 0});
      Aabb box = grow({a, a}, b);
      // Bounds the core segment first and then widens by the radius, which is the same in all
      // directions.
      return {box.min - Vec3{r, r, r}, box.max + Vec3{r, r, r}};
    }
    case ShapeKind3D::ConvexHull: {
      Aabb b = Aabb::empty();
      for (Vec3 v : std::get<ConvexHull>(shape).points) b = grow(b, to_world(pose, v));
      return b;
    }
    case ShapeKind3D::TriMesh: {
      const auto& mesh = std::get<TriMesh>(shape).mesh;
      Aabb b = Aabb::empty();
      // A missing or empty mesh has no root node to read, so it keeps the empty box.
      if (!mesh || mesh->nodes.empty()) return b;
      const Aabb& l = mesh->nodes[0].bounds;
      // Turns the eight corners of the root bounds rather than the vertices: constant cost, at the
      // price of a box that may be looser than the mesh.
      for (int i = 0; i < 8; ++i)
        b = grow(b, to_world(pose, {i & 1 ? l.max.x : l.min.x, i & 2 ? l.max.y : l.min.y,
                                    i & 4 ? l.max.z : l.min.z}));
      return b;
    }
  }
  return Aabb::empty();
}

// The farthest point of the shape along a world direction, which need not be of unit length. The
// search runs in local space and only the result is moved to the world.
Vec3 shape3d_support(const Shape3D& shape, const Pose3D& pose, Vec3 direction) {
  const Vec3 d = direction_to_local(pose, direction);
  Vec3 local{0, 0, 0};
  switch (shape_kind(shape)) {
    case ShapeKind3D::Sphere:
      // A zero direction leaves the centre as the answer.
      local = vec3_normalize_or_zero(d) * size_of(std::get<Sphere>(shape).radius);
      break;
    case ShapeKind3D::Box: {
      Vec3 h = size_of(std::get<Box>(shape).half_extents);
      // Zero components count as positive, so the result is a corner even for a direction along an
      // axis.
      local = {d.x >= 0 ? h.x : -h.x, d.y >= 0 ? h.y : -h.y, d.z >= 0 ? h.z : -h.z};
      break;
    }
    case ShapeKind3D::Capsule: {
      const Capsule& c = std::get<Capsule>(shape);
      float hh = size_of(c.half_height);
      // The end of the core segment on the side of d, plus the radius along d.
      local = vec3_normalize_or_zero(d) * size_of(c.radius) + Vec3{0, d.y >= 0 ? hh : -hh, 0};
      break;
    }
    case ShapeKind3D::ConvexHull: {
      const auto& points = std::get<ConvexHull>(shape).points;
      // Without points the local origin stands, so the result is the pose's position.
      if (points.empty()) break;
      local = points[0];
      float best = dot(points[0], d);
      for (std::size_t i = 1; i < points.size(); ++i) {
        float v = dot(points[i], d);
        // The self-comparison is true for NaN alone: if the first point gave NaN, the next one
        // replaces it instead of losing every comparison.
        if (v > best || best != best) {
          best = v;
          local = points[i];
        }
      }
      break;
    }
    case ShapeKind3D::TriMesh:
      // No search is made for a mesh and its position comes back; dispatch keeps meshes away from
      // GJK for this reason.
      break;
  }
  return to_world(pose, local);
}

// A support point of the shape A minus B: farthest on A along the direction and farthest on B
// against it. The two points are returned with their difference.
veskgeom::SupportPoint3 minkowski_support3d(const Shape3D& a, const Pose3D& pose_a,
                                            const Shape3D& b, const Pose3D& pose_b,
                                            Vec3 direction) {
  Vec3 on_a = shape3d_support(a, pose_a, direction);
  Vec3 on_b = shape3d_support(b, pose_b, -direction);
  return {on_a - on_b, on_a, on_b};
}

// Mass and the moments about the local axes. Density is at least 0.001, so a zero or NaN density
// still gives a positive mass.
MassProperties3D shape3d_mass_properties(const Shape3D& shape, float density) {
  const float rho = at_least(density, 0.001f);
  MassProperties3D out;
  switch (shape_kind(shape)) {
    case ShapeKind3D::Sphere: {
      float r = size_of(std::get<Sphere>(shape).radius);
      out.mass = rho * (4.0f / 3.0f) * kPi * r * r * r;
      float i = 0.4f * out.mass * r * r;
      out.inertia = {i, i, i};
      break;
    }
    case ShapeKind3D::Box:
      out = box_mass(size_of(std::get<Box>(shape).half_extents), rho);
      break;
    case ShapeKind3D::Capsule: {
      const Capsule& c = std::get<Capsule>(shape);
      float r = size_of(c.radius), l = 2 * size_of(c.half_height);
      out.mass = rho * ((4.0f / 3.0f) * kPi * r * r * r + kPi * r * r * l);
      // Mass is that of the cylinder plus the two caps, but the sideways moment is that of a solid
      // cylinder over the full length. With r = 0.5 and l = 1 the length is 2, giving mass * (4 +
      // 0.75) / 12.
      float side = out.mass * ((2 * r + l) * (2 * r + l) + 3 * r * r) / 12;
      out.inertia = {side, 0.5f * out.mass * r * r, side};
      break;
    }
    case ShapeKind3D::ConvexHull: {
      // A hull weighs as much as the local box around its points, with each side at least 0.02 so
      // that a flat hull keeps some volume.
      Aabb b = local_bounds(std::get<ConvexHull>(shape).points);
      Vec3 extent{at_least(b.max.x - b.min.x, 0.02f), at_least(b.max.y - b.min.y, 0.02f),
                  at_least(b.max.z - b.min.z, 0.02f)};
      out = box_mass(extent * 0.5f, rho);
      break;
    }
    case ShapeKind3D::TriMesh:
      // Returns at once, past the floor on the moments below.
      return {};
  }
  // The floor stays above the 1e-6 limit in add_body, so a tiny body can still turn about its
  // unlocked axes.
  out.inertia = {at_least(out.inertia.x, 1e-4f), at_least(out.inertia.y, 1e-4f),
                 at_least(out.inertia.z, 1e-4f)};
  return out;
}

// A point inside comes back unchanged, which is how the contact routines recognise it: its
// distance to the result is zero. NaN passes through.
Vec3 clamp_point_to_box(Vec3 p, Vec3 h) {
  auto clamp = [](float v, float hi) { return v < -hi ? -hi : (v > hi ? hi : v); };
  return {clamp(p.x, h.x), clamp(p.y, h.y), clamp(p.z, h.z)};
}

// Uses the half extents as given, without the minimum of size_of.
float box_projected_radius(Quat rotation, Vec3 half_extents, Vec3 axis) {
  veskgeom::Mat3 m = quat_to_mat3(rotation);
  return std::fabs(dot(m.col[0], axis)) * half_extents.x +
         std::fabs(dot(m.col[1], axis)) * half_extents.y +
         std::fabs(dot(m.col[2], axis)) * half_extents.z;
}

}  // namespace veskphy3d
