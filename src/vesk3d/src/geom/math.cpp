// Vector, matrix, quaternion and box math.
#include "vesk3d/geom/math.h"

#include <algorithm>
#include <cmath>

namespace vesk3d {

namespace {

// Element (row r, column c) of a column-major matrix.
inline float at(const Mat4& m, int r, int c) { return m[static_cast<size_t>(4 * c + r)]; }

}  // namespace

// A zero vector comes back unchanged instead of being divided by zero, so callers can get a result
// that is not of unit length.
Vec3 normalize(const Vec3& v) {
  float len = length(v);
  return len > 0.0f ? v * (1.0f / len) : v;
}

// With column vectors the product applies b first and then a, which is why screen_ray passes proj
// before view.
Mat4 mat4_mul(const Mat4& a, const Mat4& b) {
  Mat4 out{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += at(a, r, k) * at(b, k, c);
      out[static_cast<size_t>(4 * c + r)] = sum;
    }
  }
  return out;
}

Mat4 mat4_translation(const Vec3& t) {
  Mat4 m = kIdentity;
  m[12] = t[0];
  m[13] = t[1];
  m[14] = t[2];
  return m;
}

Mat4 mat4_scale(const Vec3& s) {
  Mat4 m = kIdentity;
  m[0] = s[0];
  m[5] = s[1];
  m[10] = s[2];
  return m;
}

Vec4 mat4_mul_vec4(const Mat4& m, const Vec4& v) {
  Vec4 out{};
  for (int r = 0; r < 4; ++r) {
    out[static_cast<size_t>(r)] =
        at(m, r, 0) * v[0] + at(m, r, 1) * v[1] + at(m, r, 2) * v[2] + at(m, r, 3) * v[3];
  }
  return out;
}

// General inverse that also handles projection matrices, unlike mat4_affine_inverse, which ignores
// the bottom row. The work is done in double and narrowed to float only at the end.
std::optional<Mat4> mat4_inverse(const Mat4& m) {
  // Cofactors of the 2×2 minors of the top two and bottom two rows (Laplace expansion).
  double a[16];
  for (size_t i = 0; i < 16; ++i) a[i] = m[i];
  auto e = [&](int r, int c) { return a[4 * c + r]; };
  // s0 to s5 are the minors of rows 0 and 1, c0 to c5 those of rows 2 and 3, numbered by the same
  // column pairs: 01, 02, 03, 12, 13, 23.
  double s0 = e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1);
  double s1 = e(0, 0) * e(1, 2) - e(1, 0) * e(0, 2);
  double s2 = e(0, 0) * e(1, 3) - e(1, 0) * e(0, 3);
  double s3 = e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2);
  double s4 = e(0, 1) * e(1, 3) - e(1, 1) * e(0, 3);
  double s5 = e(0, 2) * e(1, 3) - e(1, 2) * e(0, 3);
  double c5 = e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3);
  double c4 = e(2, 1) * e(3, 3) - e(3, 1) * e(2, 3);
  double c3 = e(2, 1) * e(3, 2) - e(3, 1) * e(2, 2);
  double c2 = e(2, 0) * e(3, 3) - e(3, 0) * e(2, 3);
  double c1 = e(2, 0) * e(3, 2) - e(3, 0) * e(2, 2);
  double c0 = e(2, 0) * e(3, 1) - e(3, 0) * e(2, 1);
  // Each s is paired with the c of the two columns it does not use, such as s0 (columns 0 and 1)
  // with c5 (columns 2 and 3).
  double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // The negated comparison also rejects a NaN determinant, which a plain "less than" test would
  // let through.
  if (!(std::fabs(det) >= 1e-20)) return std::nullopt;
  double inv = 1.0 / det;
  double r[4][4];  // r[row][col]
  r[0][0] = (e(1, 1) * c5 - e(1, 2) * c4 + e(1, 3) * c3) * inv;
  r[0][1] = (-e(0, 1) * c5 + e(0, 2) * c4 - e(0, 3) * c3) * inv;
  r[0][2] = (e(3, 1) * s5 - e(3, 2) * s4 + e(3, 3) * s3) * inv;
  r[0][3] = (-e(2, 1) * s5 + e(2, 2) * s4 - e(2, 3) * s3) * inv;
  r[1][0] = (-e(1, 0) * c5 + e(1, 2) * c2 - e(1, 3) * c1) * inv;
  r[1][1] = (e(0, 0) * c5 - e(0, 2) * c2 + e(0, 3) * c1) * inv;
  r[1][2] = (-e(3, 0) * s5 + e(3, 2) * s2 - e(3, 3) * s1) * inv;
  r[1][3] = (e(2, 0) * s5 - e(2, 2) * s2 + e(2, 3) * s1) * inv;
  r[2][0] = (e(1, 0) * c4 - e(1, 1) * c2 + e(1, 3) * c0) * inv;
  r[2][1] = (-e(0, 0) * c4 + e(0, 1) * c2 - e(0, 3) * c0) * inv;
  r[2][2] = (e(3, 0) * s4 - e(3, 1) * s2 + e(3, 3) * s0) * inv;
  r[2][3] = (-e(2, 0) * s4 + e(2, 1) * s2 - e(2, 3) * s0) * inv;
  r[3][0] = (-e(1, 0) * c3 + e(1, 1) * c1 - e(1, 2) * c0) * inv;
  r[3][1] = (e(0, 0) * c3 - e(0, 1) * c1 + e(0, 2) * c0) * inv;
  r[3][2] = (-e(3, 0) * s3 + e(3, 1) * s1 - e(3, 2) * s0) * inv;
  r[3][3] = (e(2, 0) * s3 - e(2, 1) * s1 + e(2, 2) * s0) * inv;
  Mat4 out{};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      out[static_cast<size_t>(4 * col + row)] = static_cast<float>(r[row][col]);
  return out;
}

// Inverts the upper 3×3 block and the translation, taking the bottom row to be 0, 0, 0, 1 without
// reading it. A matrix with a perspective row needs mat4_inverse. The determinant limit is also
// stricter here: a uniform scale of 1e-5 has determinant 1e-15, which this function refuses and
// mat4_inverse accepts.
std::optional<Mat4> mat4_affine_inverse(const Mat4& m) {
  double a = m[0], b = m[4], c = m[8];  // row 0
  double d = m[1], e = m[5], f = m[9];  // row 1
  double g = m[2], h = m[6], i = m[10];  // row 2
  double co00 = e * i - f * h, co01 = f * g - d * i, co02 = d * h - e * g;
  double det = a * co00 + b * co01 + c * co02;
  if (!(std::fabs(det) >= 1e-12)) return std::nullopt;
  double inv = 1.0 / det;
  // R⁻¹ = adjugate / det; the adjugate is the transposed cofactor matrix.
  double r00 = co00 * inv, r01 = (c * h - b * i) * inv, r02 = (b * f - c * e) * inv;
  double r10 = co01 * inv, r11 = (a * i - c * g) * inv, r12 = (c * d - a * f) * inv;
  double r20 = co02 * inv, r21 = (b * g - a * h) * inv, r22 = (a * e - b * d) * inv;
  double tx = m[12], ty = m[13], tz = m[14];
  // Written column by column. The last column is the inverse block applied to the negated
  // translation, because undoing the transform removes the translation first.
  Mat4 out = {static_cast<float>(r00), static_cast<float>(r10), static_cast<float>(r20), 0.0f,
              static_cast<float>(r01), static_cast<float>(r11), static_cast<float>(r21), 0.0f,
              static_cast<float>(r02), static_cast<float>(r12), static_cast<float>(r22), 0.0f,
              static_cast<float>(-(r00 * tx + r01 * ty + r02 * tz)),
              static_cast<float>(-(r10 * tx + r11 * ty + r12 * tz)),
              static_cast<float>(-(r20 * tx + r21 * ty + r22 * tz)), 1.0f};
  return out;
}

// Uses the inverse transpose, which keeps normals perpendicular to their surface under uneven
// scaling. The rows are not normalised: a uniform scale of 2 puts 0.5 on the diagonal, so
// transformed normals change length. A matrix that cannot be inverted gives identity rows.
std::array<Vec4, 3> normal_matrix(const Mat4& m) {
  Mat4 inv = mat4_affine_inverse(m).value_or(kIdentity);
  // Row i of the transpose is column i of the inverse.
  std::array<Vec4, 3> rows{};
  for (size_t i = 0; i < 3; ++i) rows[i] = {inv[4 * i], inv[4 * i + 1], inv[4 * i + 2], 0.0f};
  return rows;
}

// Positive angles turn +y towards +z: (0, 1, 0) becomes (0, c, s).
Mat4 rotation_x_matrix(float radians) {
  float c = std::cos(radians), s = std::sin(radians);
  Mat4 m = kIdentity;
  m[5] = c;
  m[6] = s;
  m[9] = -s;
  m[10] = c;
  return m;
}

// Expects a unit quaternion in x, y, z, w order. Any other length would distort the result, so
// compose_trs normalises before calling.
Mat4 quat_matrix(const Quat& q) {
  float x = q[0], y = q[1], z = q[2], w = q[3];
  return {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
          2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
          2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
          0,                       0,                       0,                       1};
}

Mat4 compose_trs(const Vec3& position, const Quat& rotation, const Vec3& scale) {
  Mat4 m = quat_matrix(quat_normalize(rotation));
  // Scaling the columns of the rotation means scale acts first, then rotation, then translation.
  // With scale 2, a quarter turn about z and position (5, 0, 0), the point (1, 0, 0) goes to (2,
  // 0, 0), then (0, 2, 0), then (5, 2, 0).
  for (size_t c = 0; c < 3; ++c)
    for (size_t r = 0; r < 3; ++r) m[4 * c + r] *= scale[c];
  m[12] = position[0];
  m[13] = position[1];
  m[14] = position[2];
  return m;
}

// Builds a view space that looks along -z, with s to the right and u upwards. The up vector must
// not be parallel to the view direction: the cross product would then be zero and the matrix
// singular.
Mat4 look_at_rh(const Vec3& eye, const Vec3& target, const Vec3& up) {
  Vec3 f = normalize(target - eye);
  Vec3 s = normalize(cross(f, up));
  Vec3 u = cross(s, f);
  return {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0,
          -dot(s, eye), -dot(u, eye), dot(f, eye), 1};
}

// The height is the full visible height, so y = height / 2 lands on 1. Depth runs from 0 at z =
// -near to 1 at z = -far.
Mat4 ortho_rh(float height, float aspect, float near, float far) {
  Mat4 m{};
  m[0] = 2.0f / (aspect * height);
  m[5] = 2.0f / height;
  m[10] = 1.0f / (near - far);
  m[14] = near / (near - far);
  m[15] = 1.0f;
  return m;
}

// The -1 in m[11] makes the output w equal to -z, and dividing by it gives depth 0 at the near
// plane and 1 at the far plane. With near 1 and far 3, m[10] and m[14] are both -1.5: z = -1 gives
// 0, and z = -3 gives 3, which divided by w = 3 is 1.
Mat4 perspective_rh(float fov_y, float aspect, float near, float far) {
  float f = 1.0f / std::tan(fov_y / 2.0f);
  Mat4 m{};
  m[0] = f / aspect;
  m[5] = f;
  m[10] = far / (near - far);
  m[11] = -1.0f;
  m[14] = near * far / (near - far);
  return m;
}

std::optional<Vec3> unproject_ndc(const Mat4& inverse_view_proj, float x, float y, float depth) {
  Vec4 p = mat4_mul_vec4(inverse_view_proj, {x, y, depth, 1.0f});
  // A w close to zero means a point at infinity, which has no finite position. The negated test
  // refuses NaN as well.
  if (!(std::fabs(p[3]) > 1e-12f)) return std::nullopt;
  return Vec3{p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

// Unprojects the same screen position at depth 0 and depth 1 and joins the two points, so one path
// serves both perspective and orthographic projections. The ray therefore starts on the near
// plane, not at the eye.
std::optional<Ray> screen_ray(const Mat4& view, const Mat4& proj, float ndc_x, float ndc_y) {
  std::optional<Mat4> inv = mat4_inverse(mat4_mul(proj, view));
  if (!inv) return std::nullopt;
  std::optional<Vec3> near = unproject_ndc(*inv, ndc_x, ndc_y, 0.0f);
  std::optional<Vec3> far = unproject_ndc(*inv, ndc_x, ndc_y, 1.0f);
  if (!near || !far) return std::nullopt;
  return Ray{*near, normalize(*far - *near)};
}

Quat quat_normalize(const Quat& q) {
  float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // A quaternion too short to have a direction, or with a NaN length, becomes the identity
  // rotation.
  if (!(len > 1e-12f)) return {0, 0, 0, 1};
  return {q[0] / len, q[1] / len, q[2] / len, q[3] / len};
}

// Hamilton product. As with mat4_mul, the combined rotation applies b first and then a.
Quat quat_mul(const Quat& a, const Quat& b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
          a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
          a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// The product qx · qy · qz turns a vector about z first, then y, then x. Changing the order of the
// factors changes the orientation for the same three angles.
Quat quat_from_euler(const Vec3& r) {
  Quat qx{std::sin(r[0] * 0.5f), 0, 0, std::cos(r[0] * 0.5f)};
  Quat qy{0, std::sin(r[1] * 0.5f), 0, std::cos(r[1] * 0.5f)};
  Quat qz{0, 0, std::sin(r[2] * 0.5f), std::cos(r[2] * 0.5f)};
  return quat_normalize(quat_mul(quat_mul(qx, qy), qz));
}

Vec3 aabb_size(const Aabb& box) {
  if (box.empty()) return {0, 0, 0};
  return box.max - box.min;
}

// The result is the axis-aligned box around the moved corners, so it can be larger than the
// content needs: a unit square turned by 45 degrees becomes about 1.41 wide. Transforming a box
// repeatedly can grow it each time, while one combined matrix avoids that.
Aabb aabb_transform(const Aabb& box, const Mat4& m) {
  if (box.empty()) return box;
  Aabb out;
  for (int corner = 0; corner < 8; ++corner) {
    // Bits 0, 1 and 2 of the counter choose the maximum on x, y and z. Corner 5, binary 101, is
    // max x, min y, max z.
    Vec3 p{(corner & 1) ? box.max[0] : box.min[0], (corner & 2) ? box.max[1] : box.min[1],
           (corner & 4) ? box.max[2] : box.min[2]};
    aabb_extend_point(out, mat4_transform_point(m, p));
  }
  return out;
}

// The early returns keep the corner values of an empty box out of the union.
Aabb aabb_union(const Aabb& a, const Aabb& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  Aabb out = a;
  aabb_extend_point(out, b.min);
  aabb_extend_point(out, b.max);
  return out;
}

Mat4 axis_matrix(UpAxis up) {
  // A quarter turn backwards about x carries +z onto +y, so Z-up content stands upright in Y-up
  // space.
  return up == UpAxis::Z ? rotation_x_matrix(-1.5707964f) : kIdentity;
}

// Goes the opposite way to axis_matrix: for Z-up, the point (0, 1, 0) becomes (0, 0, 1), apart
// from rounding.
Vec3 point_to_scene_axes(UpAxis up, const Vec3& p) {
  Mat4 inv = mat4_affine_inverse(axis_matrix(up)).value_or(kIdentity);
  return mat4_transform_point(inv, p);
}

Aabb box_to_scene_axes(UpAxis up, const Aabb& box) {
  if (box.empty() || up == UpAxis::Y) return box;
  return aabb_transform(box, mat4_affine_inverse(axis_matrix(up)).value_or(kIdentity));
}

// Each entry is the sum of the lengths before it, and the overall total is not stored: 2, 3, 4
// gives 0, 2, 5.
std::vector<float> cumulative_offsets(std::span<const float> lengths) {
  std::vector<float> out;
  out.reserve(lengths.size());
  float sum = 0.0f;
  for (float l : lengths) {
    out.push_back(sum);
    sum += l;
  }
  return out;
}

// Replaces each interior corner with an arc that touches both of its segments, and keeps the first
// and last points. With fewer than three points there is no corner to round, so the input is
// returned as it is.
std::vector<Vec3> fillet_polyline(std::span<const Vec3> points, float radius) {
  size_t n = points.size();
  if (n < 3 || radius <= 0.0001f) return {points.begin(), points.end()};
  std::vector<Vec3> out;
  out.push_back(points[0]);
  for (size_t i = 1; i + 1 < n; ++i) {
    const Vec3& p = points[i];
    Vec3 d1 = p - points[i - 1];
    Vec3 d2 = points[i + 1] - p;
    Vec3 u1 = normalize(d1), u2 = normalize(d2);
    float c = std::clamp(dot(u1, u2), -1.0f, 1.0f);
    float angle = std::acos(c);
    // The angle is the change of direction: 0 is straight on and π is a full reversal. Near 0
    // there is nothing to round, and near π the tangent of the half angle grows without bound, so
    // the point stays sharp.
    if (angle < 0.02f || angle > 3.0915928f) {
      out.push_back(p);
      continue;
    }
    // An inner segment is shared by two corners, so each may use only half of it and their arcs
    // cannot overlap. The first and last segments serve one corner each and may be used whole.
    float avail_in = i == 1 ? length(d1) : length(d1) / 2.0f;
    float avail_out = i == n - 2 ? length(d2) : length(d2) / 2.0f;
    float half_tan = std::tan(angle / 2.0f);
    // An arc of radius rho uses rho · half_tan of each segment, so this is the largest radius that
    // fits. For a right angle between two end segments of length 2, a requested radius of 5
    // shrinks to about 2.
    float limit = std::min(avail_in, avail_out) / half_tan;
    float rho = std::isnan(limit) ? radius : std::min(radius, limit);
    float tangent = rho * half_tan;
    if (tangent < 0.0001f) {
      out.push_back(p);
      continue;
    }
    // Removing the part of u2 along u1 leaves the direction at right angles to the incoming
    // segment on the inside of the bend, where the arc's centre lies.
    Vec3 m = normalize(u2 - u1 * c);
    Vec3 start = p - u1 * tangent;
    Vec3 centre = start + m * rho;
    // One step per 15 degrees, and at least two. A bend of 1 radian gives 3.82, rounded up to 4
    // steps and 5 points.
    int steps = std::max(2, static_cast<int>(std::ceil(angle / 0.2617994f)));
    for (int j = 0; j <= steps; ++j) {
      float theta = static_cast<float>(j) * angle / static_cast<float>(steps);
      // At theta 0 this is the start point, and at the full angle it is the point where the arc
      // meets the outgoing segment.
      out.push_back(centre + (start - centre) * std::cos(theta) + u1 * (rho * std::sin(theta)));
    }
  }
  out.push_back(points[n - 1]);
  return out;
}

}  // namespace vesk3d
