// The f32 geometry types of the physics and game code and their operations: vectors,
// quaternions, 3×3 rotations, boxes, 2D transforms, closest points and ray-box hits.
//
// Every operation works in 32-bit floats in a fixed order of operations, so that the physics
// texts built on them are the same on every machine (the component is compiled without
// floating-point contraction, and so is every target that includes this header).
#pragma once

#include <cmath>
#include <limits>

namespace veskgeom {

struct Vec2 {
  float x = 0, y = 0;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

// A rotation when of unit length; the identity is (0, 0, 0, 1).
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
};

// A 3×3 matrix stored column by column: col[c] is column c, so R[row][col] = col[c].{x,y,z}[row].
struct Mat3 {
  Vec3 col[3];
};

// Axis-aligned boxes, min first; intervals are closed (boxes that only touch overlap).
struct Aabb2 {
  Vec2 min, max;
  // The empty box, from +infinity to -infinity: every union with it is the other box.
  static Aabb2 empty() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf}, {-inf, -inf}};
  }
};

struct Aabb {
  Vec3 min, max;
  static Aabb empty() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf, inf}, {-inf, -inf, -inf}};
  }
};

// A body's place in the plane: position and counter-clockwise angle in radians.
struct Transform2D {
  Vec2 position;
  float angle = 0;
};

// --- Vec2 -------------------------------------------------------------------------------------

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline Vec2 operator*(float s, Vec2 a) { return {s * a.x, s * a.y}; }
inline Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
inline Vec2& operator+=(Vec2& a, Vec2 b) { return a = a + b; }
inline Vec2& operator-=(Vec2& a, Vec2 b) { return a = a - b; }
inline bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
// The z component of the 3D cross product of (a, 0) and (b, 0).
inline float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline float length_squared(Vec2 v) { return dot(v, v); }
inline float length(Vec2 v) { return std::sqrt(dot(v, v)); }
inline bool is_finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// --- Vec3 -------------------------------------------------------------------------------------

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }
inline Vec3& operator-=(Vec3& a, Vec3 b) { return a = a - b; }
inline bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length_squared(Vec3 v) { return dot(v, v); }
inline float length(Vec3 v) { return std::sqrt(dot(v, v)); }
inline bool is_finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// v / |v|; a vector of length at most 1e-6 becomes zero.
Vec2 vec2_normalize_or_zero(Vec2 v);
Vec3 vec3_normalize_or_zero(Vec3 v);

// --- Rotations --------------------------------------------------------------------------------

// q / |q|; a length of at most 1e-6 gives the identity.
Quat quat_normalize(Quat q);
// The Hamilton product a ⊗ b.
Quat quat_mul(Quat a, Quat b);
// v rotated by the unit quaternion q: v + w·t + (x, y, z) × t with t = 2·((x, y, z) × v).
Vec3 quat_rotate_vec3(Quat q, Vec3 v);
// The rotation about `axis` (normalised first; a near-zero axis gives the identity).
Quat quat_from_axis_angle(Vec3 axis, float angle);
Mat3 quat_to_mat3(Quat q);
// The unit quaternion of a rotation matrix.
Quat quat_from_rotation(const Mat3& m);
Vec3 mat3_mul_vec3(const Mat3& m, Vec3 v);
// Euler angles in degrees (about x, y, z) for the order R = Ry·Rx·Rz.
Vec3 quat_to_euler_deg(Quat q);
// Spherical blend along the shorter arc, t clamped to [0, 1].
Quat quat_slerp(Quat a, Quat b, float t);

struct Basis {
  Vec3 t, b;
};
// Two unit vectors t and b with n, t, b mutually perpendicular (b = n × t).
Basis orthonormal_basis(Vec3 n);

// --- 2D transforms ----------------------------------------------------------------------------

// sin and cos of an f32 angle, the same on every machine (unlike a C library's sinf, which may
// differ by processor or library); within one unit in the last place. NaN and the infinities
// give NaN.
float sin_f32(float x);
float cos_f32(float x);

inline Vec2 rotate2(float angle, Vec2 v) {
  float c = cos_f32(angle), s = sin_f32(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}
inline Vec2 rotate2_inverse(float angle, Vec2 v) {
  float c = cos_f32(angle), s = sin_f32(angle);
  return {v.x * c + v.y * s, -v.x * s + v.y * c};
}
// A local point in world space.
inline Vec2 transform2_point(const Transform2D& xf, Vec2 p) {
  return rotate2(xf.angle, p) + xf.position;
}
// A world point in local space.
inline Vec2 transform2_inverse_point(const Transform2D& xf, Vec2 p) {
  return rotate2_inverse(xf.angle, p - xf.position);
}
// b·(a·c) − a·(b·c), the 2D form of (a × b) × c.
inline Vec2 triple2(Vec2 a, Vec2 b, Vec2 c) { return b * dot(a, c) - a * dot(b, c); }

// --- Boxes ------------------------------------------------------------------------------------

inline bool aabb2_overlaps(const Aabb2& a, const Aabb2& b) {
  return a.max.x >= b.min.x && b.max.x >= a.min.x && a.max.y >= b.min.y && b.max.y >= a.min.y;
}
inline bool aabb3_overlaps(const Aabb& a, const Aabb& b) {
  return a.max.x >= b.min.x && b.max.x >= a.min.x && a.max.y >= b.min.y &&
         b.max.y >= a.min.y && a.max.z >= b.min.z && b.max.z >= a.min.z;
}

// The smaller and larger of two numbers, a NaN operand ignored in favour of the other.
inline float min_ignoring_nan(float a, float b) { return (b < a || a != a) ? b : a; }
inline float max_ignoring_nan(float a, float b) { return (b > a || a != a) ? b : a; }

// The component-wise union of two boxes; a NaN side is ignored in favour of the other box's.
inline Aabb2 aabb2_union(const Aabb2& a, const Aabb2& b) {
  return {{min_ignoring_nan(a.min.x, b.min.x), min_ignoring_nan(a.min.y, b.min.y)},
          {max_ignoring_nan(a.max.x, b.max.x), max_ignoring_nan(a.max.y, b.max.y)}};
}
inline Aabb aabb3_union(const Aabb& a, const Aabb& b) {
  return {{min_ignoring_nan(a.min.x, b.min.x), min_ignoring_nan(a.min.y, b.min.y),
           min_ignoring_nan(a.min.z, b.min.z)},
          {max_ignoring_nan(a.max.x, b.max.x), max_ignoring_nan(a.max.y, b.max.y),
           max_ignoring_nan(a.max.z, b.max.z)}};
}

// The point of triangle abc nearest to p.
Vec3 closest_point_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c);

// A ray against a box by slabs, from t = 0 to max_t. The normal is that of the face entered,
// or zero when the origin lies inside the box (t = 0). A NaN origin, direction or limit misses.
struct RayHit2 {
  bool hit = false;
  float t = 0;
  Vec2 point, normal;
};
struct RayHit3 {
  bool hit = false;
  float t = 0;
  Vec3 point, normal;
};
RayHit2 ray_aabb2_hit(Vec2 origin, Vec2 dir, const Aabb2& box, float max_t);
RayHit3 ray_aabb3_hit(Vec3 origin, Vec3 dir, const Aabb& box, float max_t);

}  // namespace veskgeom
