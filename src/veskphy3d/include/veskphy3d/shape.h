// The collision shapes of the 3D world and what is computed from one shape or one pair: the
// world box, the support point, the mass, and the contact manifold of two overlapping shapes.
//
// Sphere–sphere, sphere–box, capsule–box, box–box and sphere, box or capsule against a
// triangle mesh have their own routines; every other convex pair goes through GJK and EPA.
// Normals point from shape A towards shape B. A radius or half extent that is zero, negative
// or NaN is read as 1e-4 by every routine here (the stored shape keeps what it was given), so
// degenerate shapes never turn a box inside out; a manifold that is not finite is no contact.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "veskgeom/gjk.h"
#include "veskgeom/inline_list.h"
#include "veskgeom/math.h"
#include "veskgeom/tri_mesh.h"

namespace veskphy3d {

using veskgeom::Aabb;
using veskgeom::Quat;
using veskgeom::Vec3;

// The single-precision π of the mass formulas.
inline constexpr float kPi = 3.1415927f;

// A body's place: unit rotation and position. Local points go to the world by rotating and
// then adding the position.
struct Pose3D {
  Quat rotation;
  Vec3 position;
};

struct Sphere {
  float radius = 0;
};
struct Box {
  Vec3 half_extents;
};
// A segment along local y from (0, −half_height, 0) to (0, half_height, 0), thickened by the
// radius.
struct Capsule {
  float half_height = 0, radius = 0;
};
struct ConvexHull {
  std::vector<Vec3> points;
};
// A static triangle mesh, shared read-only by every body that uses it.
struct TriMesh {
  std::shared_ptr<const veskgeom::TriMesh> mesh;
};

// Tagged by kind; the tag is the variant index: 0 sphere, 1 box, 2 capsule, 3 hull, 4 mesh.
using Shape3D = std::variant<Sphere, Box, Capsule, ConvexHull, TriMesh>;

enum class ShapeKind3D : uint8_t { Sphere = 0, Box = 1, Capsule = 2, ConvexHull = 3, TriMesh = 4 };
inline ShapeKind3D shape_kind(const Shape3D& s) { return static_cast<ShapeKind3D>(s.index()); }

// A box whose half extent on each axis is max(size / 2, 0.01).
Shape3D box_shape_from_size(Vec3 size);

struct MassProperties3D {
  float mass = 0;
  Vec3 inertia;  // the diagonal of the local inertia tensor
};

// In this order: the impulses along the two tangents, the world point, the depth (positive
// when overlapping) and the normal impulse. Routines here leave the impulses at 0.
struct ContactPoint3D {
  float tangent_impulse1 = 0;
  float tangent_impulse2 = 0;
  Vec3 point;
  float depth = 0;
  float normal_impulse = 0;
};

using ContactPoints3D = veskgeom::InlineList<ContactPoint3D, 4>;

// One to four points and the unit normal from A towards B.
struct ContactManifold3D {
  Vec3 normal;
  ContactPoints3D points;
};

Aabb shape3d_aabb(const Shape3D& shape, const Pose3D& pose);
// The world point of the shape farthest along a world direction (a mesh gives its origin).
Vec3 shape3d_support(const Shape3D& shape, const Pose3D& pose, Vec3 direction);
// The support of A − B: A's support along d minus B's along −d.
veskgeom::SupportPoint3 minkowski_support3d(const Shape3D& a, const Pose3D& pose_a,
                                            const Shape3D& b, const Pose3D& pose_b,
                                            Vec3 direction);
// Mass and inertia at density max(density, 0.001), each inertia at least 1e-4; a mesh has
// mass and inertia 0.
MassProperties3D shape3d_mass_properties(const Shape3D& shape, float density);

std::optional<ContactManifold3D> collide3d(const Shape3D& a, const Pose3D& pose_a,
                                           const Shape3D& b, const Pose3D& pose_b);

// The routines behind collide3d, each with the normal from its first shape to its second.
std::optional<ContactManifold3D> sphere_box_contact(Vec3 centre, float radius,
                                                    const Pose3D& box_pose, Vec3 half_extents);
std::optional<ContactManifold3D> capsule_box_contact(const Pose3D& capsule_pose,
                                                     float half_height, float radius,
                                                     const Pose3D& box_pose, Vec3 half_extents);
std::optional<ContactManifold3D> box_box_contact(const Pose3D& pose_a, Vec3 half_a,
                                                 const Pose3D& pose_b, Vec3 half_b);
// A sphere, box or capsule against a mesh; other shapes give nothing.
std::optional<ContactManifold3D> trimesh_contact(const Shape3D& convex, const Pose3D& pose,
                                                 const veskgeom::TriMesh& mesh,
                                                 const Pose3D& mesh_pose);

// A box-local point with each coordinate clamped to [−half, +half].
Vec3 clamp_point_to_box(Vec3 p, Vec3 half_extents);
// The half length of the box's shadow on a unit axis: Σ |column_i · axis| · half_i.
float box_projected_radius(Quat rotation, Vec3 half_extents, Vec3 axis);

}  // namespace veskphy3d
