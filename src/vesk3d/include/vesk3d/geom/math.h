// Vector, matrix, quaternion and box math shared by the world, the renderer and the scene
// language.
//
// Matrices are 4×4 f32, column-major (element (row r, column c) at index 4c + r, translation in
// 12..14), applied to column vectors: in a·b the transform b acts first. Views are right-handed,
// projections map depth to 0..1. Quaternions are (x, y, z, w). A box is empty when min.x > max.x;
// the empty box is min (+∞, +∞, +∞), max (−∞, −∞, −∞).
#pragma once

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vesk3d {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;
using Quat = std::array<float, 4>;
using Mat4 = std::array<float, 16>;

struct Aabb {
  Vec3 min{kEmptyMin, kEmptyMin, kEmptyMin};
  Vec3 max{kEmptyMax, kEmptyMax, kEmptyMax};

  static constexpr float kEmptyMin = std::numeric_limits<float>::infinity();
  static constexpr float kEmptyMax = -std::numeric_limits<float>::infinity();

  bool empty() const { return min[0] > max[0]; }
  bool operator==(const Aabb&) const = default;
};

// --- vectors ---------------------------------------------------------------------------------
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 operator*(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline float length(const Vec3& v) { return std::sqrt(dot(v, v)); }
// v divided by its length; a zero vector stays zero.
Vec3 normalize(const Vec3& v);

// --- matrices --------------------------------------------------------------------------------
constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Mat4 mat4_mul(const Mat4& a, const Mat4& b);
Mat4 mat4_translation(const Vec3& t);
Mat4 mat4_scale(const Vec3& s);
Vec4 mat4_mul_vec4(const Mat4& m, const Vec4& v);
// M·(p, 1) without the division by w. (Inline, like the other per-vertex helpers below: frames
// and picking call them for every object and corner.)
inline Vec3 mat4_transform_point(const Mat4& m, const Vec3& p) {
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
          m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}
// The upper 3×3 block applied to a direction.
inline Vec3 mat4_transform_dir(const Mat4& m, const Vec3& d) {
  return {m[0] * d[0] + m[4] * d[1] + m[8] * d[2], m[1] * d[0] + m[5] * d[1] + m[9] * d[2],
          m[2] * d[0] + m[6] * d[1] + m[10] * d[2]};
}
// The general cofactor inverse; none when |det| < 1e-20.
std::optional<Mat4> mat4_inverse(const Mat4& m);
// The inverse of an affine matrix (3×3 adjugate, translation −R⁻¹t); none when the 3×3
// determinant has magnitude below 1e-12.
std::optional<Mat4> mat4_affine_inverse(const Mat4& m);
// The three rows of the transposed affine inverse (identity rows when there is none), each with
// w = 0: carries surface normals into world space.
std::array<Vec4, 3> normal_matrix(const Mat4& m);
// The rotation about x, taking (x, y, z) to (x, y·cos a − z·sin a, y·sin a + z·cos a).
Mat4 rotation_x_matrix(float radians);
// T(position) · R(q) · S(scale), with q normalised first.
Mat4 compose_trs(const Vec3& position, const Quat& rotation, const Vec3& scale);
// The rotation matrix of a unit quaternion.
Mat4 quat_matrix(const Quat& q);

// --- cameras ---------------------------------------------------------------------------------
Mat4 look_at_rh(const Vec3& eye, const Vec3& target, const Vec3& up);
Mat4 ortho_rh(float height, float aspect, float near, float far);
Mat4 perspective_rh(float fov_y, float aspect, float near, float far);
// p = M·(x, y, z, 1) divided by w; none when |w| ≤ 1e-12.
std::optional<Vec3> unproject_ndc(const Mat4& inverse_view_proj, float x, float y, float depth);
struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length, or zero
};
// The ray through a point of normalised device coordinates; none when proj × view is singular.
std::optional<Ray> screen_ray(const Mat4& view, const Mat4& proj, float ndc_x, float ndc_y);

// --- quaternions -----------------------------------------------------------------------------
// q divided by its length; the identity when the length is 1e-12 or less.
Quat quat_normalize(const Quat& q);
// The Hamilton product a·b.
Quat quat_mul(const Quat& a, const Quat& b);
// quat_normalize(qx · qy · qz) for the angles (radians) about X, Y and Z: the matrix Rx·Ry·Rz.
Quat quat_from_euler(const Vec3& radians);

// --- boxes -----------------------------------------------------------------------------------
// The box grown to hold p; NaN coordinates leave their axis unchanged.
inline void aabb_extend_point(Aabb& box, const Vec3& p) {
  for (size_t i = 0; i < 3; ++i) {
    if (std::isnan(p[i])) continue;
    box.min[i] = p[i] < box.min[i] ? p[i] : box.min[i];
    box.max[i] = p[i] > box.max[i] ? p[i] : box.max[i];
  }
}
Vec3 aabb_size(const Aabb& box);
Aabb aabb_transform(const Aabb& box, const Mat4& m);
Aabb aabb_union(const Aabb& a, const Aabb& b);

// --- scene axes and polylines ----------------------------------------------------------------
enum class UpAxis : unsigned char { Y, Z };
// The identity for y; for z the rotation taking a scene point (x, y, z) to (x, z, −y).
Mat4 axis_matrix(UpAxis up);
Vec3 point_to_scene_axes(UpAxis up, const Vec3& p);
Aabb box_to_scene_axes(UpAxis up, const Aabb& box);
// Element i is the sum of the lengths before i.
std::vector<float> cumulative_offsets(std::span<const float> lengths);
// Rounds every interior corner into an arc of radius up to `radius` tangent to both segments.
std::vector<Vec3> fillet_polyline(std::span<const Vec3> points, float radius);

}  // namespace vesk3d
