// Moving points and directions between a pose's local space and the world, and how the shape
// routines read a size.
#pragma once

#include "veskphy3d/shape.h"

namespace veskphy3d {

inline Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

inline Vec3 to_world(const Pose3D& pose, Vec3 local) {
  return veskgeom::quat_rotate_vec3(pose.rotation, local) + pose.position;
}
inline Vec3 to_local(const Pose3D& pose, Vec3 world) {
  return veskgeom::quat_rotate_vec3(conjugate(pose.rotation), world - pose.position);
}
inline Vec3 direction_to_world(const Pose3D& pose, Vec3 local) {
  return veskgeom::quat_rotate_vec3(pose.rotation, local);
}
inline Vec3 direction_to_local(const Pose3D& pose, Vec3 world) {
  return veskgeom::quat_rotate_vec3(conjugate(pose.rotation), world);
}

// Radii and half extents at least 1e-4; NaN reads as 1e-4, +∞ stays.
inline constexpr float kMinSize = 1e-4f;
inline float size_of(float v) { return v > kMinSize ? v : kMinSize; }
inline Vec3 size_of(Vec3 v) { return {size_of(v.x), size_of(v.y), size_of(v.z)}; }

}  // namespace veskphy3d
