// Quaternion and box operations shared by the world, its animations and the scene language:
// rotations given as Euler angles become unit quaternions before they are stored, boxes are
// united and grown by margins. The basic products (quat_mul, quat_normalize) are in math.h.
#pragma once

#include "vesk3d/geom/math.h"

namespace vesk3d {

// Degrees to radians as scripts and JSON give angles.
constexpr float kDegToRad = 0.017453292f;

// The rotation by `angle` radians about `axis` (normalised first; a zero axis stays zero, which
// gives a zero vector part).
Quat quat_from_axis_angle(const Vec3& axis, float angle);

inline float quat_dot(const Quat& a, const Quat& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// q of length 1, or the identity when q is no longer than 1e-12.
inline Quat quat_unit(const Quat& q) { return quat_normalize(q); }

// The unit quaternion qx · qy · qz of the angles (radians) about x, y and z: a vector is turned
// about z first, then y, then x (the matrix Rx · Ry · Rz).
inline Quat quat_from_euler_xyz(const Vec3& angles) { return quat_from_euler(angles); }

// Shortest-path spherical interpolation with t clamped to 0..1; nearly parallel quaternions
// (dot above 0.9995) are lerped and normalised.
Quat quat_slerp(const Quat& a, const Quat& b, float t);

// min − margin and max + margin on every axis; a negative margin shrinks the box (which may then
// count as empty). The box is not tested for emptiness.
Aabb aabb_expand(const Aabb& box, float margin);

}  // namespace vesk3d
