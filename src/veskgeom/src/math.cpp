// Vector, rotation, closest-point and ray-box operations of the geometry kernel.
#include "veskgeom/math.h"

namespace veskgeom {

namespace {

constexpr float kRadToDeg = 57.29578f;

float clamp_unit(float t) { return t > 0 ? (t < 1 ? t : 1) : 0; }  // NaN → 0
// Here NaN gives -1, because the first comparison fails.
float clamp_signed_unit(float s) { return s > -1 ? (s < 1 ? s : 1) : -1; }

// a / b, or 0 when b is 0: the closest-point formulas divide by quantities that vanish only
// for degenerate triangles, which then fall back to an end point instead of NaN.
float ratio(float a, float b) { return b != 0 ? a / b : 0; }

float quat_dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// One slab of the ray-box test: narrows [t_enter, t_exit] and sets entered_sign to the side
// (-1 or +1) when this axis moved t_enter, else 0. Returns false when the ray misses; a box
// with a NaN side is missed.
bool ray_slab(float origin, float dir, float lo, float hi, float& t_enter, float& t_exit,
              int& entered_sign) {
  entered_sign = 0;
  if (std::isnan(lo) || std::isnan(hi)) return false;
  // The ray is almost parallel to this slab, so nothing is divided. The origin must already lie
  // between the sides, edges included, and the interval stays as it is.
  if (std::fabs(dir) < 1e-10f) return !(origin < lo || origin > hi);
  float t1 = (lo - origin) / dir;
  float t2 = (hi - origin) / dir;
  float near_t = t1, far_t = t2;
  int sign = -1;
  // A negative direction reaches the high side first. Example: origin 5, dir -1 and slab [0, 2]
  // give t1 = 5 and t2 = 3, so the ray enters at 3 with sign +1.
  if (!(t1 <= t2)) {
    near_t = t2;
    far_t = t1;
    sign = 1;
  }
  // The strict comparison leaves the sign 0 when the slab was entered before the current t_enter,
  // as for a ray starting inside. When two axes tie, the earlier one keeps the normal.
  if (near_t > t_enter) {
    t_enter = near_t;
    entered_sign = sign;
  }
  if (far_t < t_exit) t_exit = far_t;
  return !(t_enter > t_exit);
}

}  // namespace

Vec2 vec2_normalize_or_zero(Vec2 v) {
  float len = length(v);
  // The negated test sends a NaN length to zero as well as one that is too short.
  if (!(len > 1e-6f)) return {0, 0};
  return v / len;
}

Vec3 vec3_normalize_or_zero(Vec3 v) {
  float len = length(v);
  if (!(len > 1e-6f)) return {0, 0, 0};
  return v / len;
}

// Too short or NaN input gives a default Quat instead of a division by almost 0.
Quat quat_normalize(Quat q) {
  float len = std::sqrt(quat_dot(q, q));
  if (!(len > 1e-6f)) return {};
  return {q.x / len, q.y / len, q.z / len, q.w / len};
}

// The Hamilton product: for unit quaternions, rotating by the result turns by b first and then by
// a.
Quat quat_mul(Quat a, Quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Expands q * v * conjugate(q) into two cross products, which holds for a unit q. Example: q = (0,
// 0, 0.7071, 0.7071) and v = (1, 0, 0) give t = (0, 1.414, 0) and the result (0, 1, 0), a quarter
// turn about z.
Vec3 quat_rotate_vec3(Quat q, Vec3 v) {
  Vec3 u{q.x, q.y, q.z};
  Vec3 t = cross(u, v) * 2.0f;
  return v + t * q.w + cross(u, t);
}

// The angle is in radians and the axis may have any length; one too short to normalize yields a
// default Quat. sin_f32 and cos_f32 keep the result the same on every machine.
Quat quat_from_axis_angle(Vec3 axis, float angle) {
  Vec3 n = vec3_normalize_or_zero(axis);
  if (length_squared(n) < 1e-6f) return {};
  float s = sin_f32(angle * 0.5f);
  return quat_normalize({n.x * s, n.y * s, n.z * s, cos_f32(angle * 0.5f)});
}

// Column i is the image of axis i. The formula assumes a unit q; any other length scales and
// distorts the matrix.
Mat3 quat_to_mat3(Quat q) {
  float x = q.x, y = q.y, z = q.z, w = q.w;
  Mat3 m;
  m.col[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)};
  m.col[1] = {2 * (x * y - z * w), 1 - 2 * (z * z + x * x), 2 * (y * z + x * w)};
  m.col[2] = {2 * (y * w + x * z), 2 * (y * z - x * w), 1 - 2 * (y * y + x * x)};
  return m;
}

Quat quat_from_rotation(const Mat3& m) {
  // R[row][col] read from the columns.
  float m00 = m.col[0].x, m10 = m.col[0].y, m20 = m.col[0].z;
  float m01 = m.col[1].x, m11 = m.col[1].y, m21 = m.col[1].z;
  float m02 = m.col[2].x, m12 = m.col[2].y, m22 = m.col[2].z;
  float trace = m00 + m11 + m22;
  Quat q;
  // The largest of w, x, y, z is found first so that the division is by a large number.
  if (trace > 0) {
    // For a rotation, trace + 1 equals 4w², so s is 4w, and each difference of opposite entries is
    // 4w times a component. Example: the identity has trace 3, so s = 4 and w = 1.
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    // Here s is 4x. Example: a half turn about x has diagonal (1, -1, -1), so s = 4 and x = 1,
    // where the first branch would divide by 0.
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  // Removes the length error left by rounding or a slightly skewed matrix.
  return quat_normalize(q);
}

Vec3 mat3_mul_vec3(const Mat3& m, Vec3 v) { return m.col[0] * v.x + m.col[1] * v.y + m.col[2] * v.z; }

// Reads the angles of the order R = Ry * Rx * Rz from single matrix entries and returns them in
// degrees.
Vec3 quat_to_euler_deg(Quat q) {
  Mat3 r = quat_to_mat3(q);
  // Rounding can push the entry just past 1, where asin would return NaN.
  float s = clamp_signed_unit(-r.col[2].y);  // -R[1][2]
  float x = std::asin(s);
  float y, z;
  if (std::fabs(s) < 0.9999f) {
    y = std::atan2(r.col[2].x, r.col[2].z);  // R[0][2], R[2][2]
    z = std::atan2(r.col[0].y, r.col[1].y);  // R[1][0], R[1][1]
  } else {
    // Near x = ±90 degrees the y and z turns share an axis and cannot be told apart, so z is set
    // to 0 and y takes the whole turn.
    y = std::atan2(-r.col[0].z, r.col[0].x);  // -R[2][0], R[0][0]
    z = 0;
  }
  return {x * kRadToDeg, y * kRadToDeg, z * kRadToDeg};
}

// Moves from a to b at constant angular speed. Both should be unit quaternions, and t is clamped
// to [0, 1].
Quat quat_slerp(Quat a, Quat b, float t) {
  t = clamp_unit(t);
  float d = quat_dot(a, b);
  // q and -q are the same rotation; flipping b picks the shorter way round.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // At small angles sin_theta nears 0, so a normalized linear blend takes over. This also keeps a
  // dot product rounded above 1 away from acos.
  if (d > 0.9995f) {
    return quat_normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                           a.w + (b.w - a.w) * t});
  }
  float theta = std::acos(d);
  float sin_theta = sin_f32(theta);
  float wa = sin_f32((1 - t) * theta) / sin_theta;
  float wb = sin_f32(t * theta) / sin_theta;
  return quat_normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                         a.w * wa + b.w * wb});
}

// Crosses n with an axis chosen by its x component. For a unit n with |x| below about 1/√3, y or z
// is large enough that the second vector cannot vanish. The second returned vector completes the
// right-angled frame.
Basis orthonormal_basis(Vec3 n) {
  Vec3 t = std::fabs(n.x) >= 0.57735f ? vec3_normalize_or_zero({n.y, -n.x, 0})
                                      : vec3_normalize_or_zero({0, n.z, -n.y});
  return {t, cross(n, t)};
}

// Tests the corner and edge regions first and returns at the first match; the interior is what is
// left. The order matters, since the later formulas rely on the earlier regions being ruled out.
Vec3 closest_point_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
  Vec3 ab = b - a, ac = c - a, ap = p - a;
  float d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  Vec3 bp = p - b;
  float d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  // vc, vb and va are unscaled weights of c, b and a; one that is 0 or less puts p on or beyond
  // the opposite edge.
  float vc = d1 * d4 - d3 * d2;
  // Example: a = (0, 0, 0), b = (4, 0, 0), c = (0, 4, 0) and p = (1, -2, 0) give d1 = 4, d3 = -12
  // and vc = -128, so the ratio is 4 / 16 and the point is (1, 0, 0).
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * ratio(d1, d1 - d3);
  Vec3 cp = p - c;
  float d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * ratio(d2, d2 - d6);
  float va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
    return b + (c - b) * ratio(d4 - d3, (d4 - d3) + (d5 - d6));
  float sum = va + vb + vc;
  return a + ab * ratio(vb, sum) + ac * ratio(vc, sum);
}

// Clips [0, max_t] by one slab after the other; what is left is the part of the ray inside the
// box. t is measured in multiples of dir, which need not have length 1.
RayHit2 ray_aabb2_hit(Vec2 origin, Vec2 dir, const Aabb2& box, float max_t) {
  RayHit2 out;
  if (std::isnan(origin.x) || std::isnan(origin.y) || std::isnan(dir.x) || std::isnan(dir.y) ||
      std::isnan(max_t))
    return out;
  float t_enter = 0, t_exit = max_t;
  Vec2 normal{0, 0};
  int sign = 0;
  if (!ray_slab(origin.x, dir.x, box.min.x, box.max.x, t_enter, t_exit, sign)) return out;
  if (sign != 0) normal = {static_cast<float>(sign), 0};
  if (!ray_slab(origin.y, dir.y, box.min.y, box.max.y, t_enter, t_exit, sign)) return out;
  // The axis that raised t_enter last sets the normal. Example: origin (-1, -2), dir (1, 1) and
  // box [0, 2] on both axes enter x at 1 and y at 2, giving t = 2 and normal (0, -1).
  if (sign != 0) normal = {0, static_cast<float>(sign)};
  out.hit = true;
  out.t = t_enter;
  out.point = origin + dir * t_enter;
  out.normal = normal;
  return out;
}

// The same clipping with a third slab. A ray starting inside the box hits at t = 0 with a zero
// normal.
RayHit3 ray_aabb3_hit(Vec3 origin, Vec3 dir, const Aabb& box, float max_t) {
  RayHit3 out;
  if (std::isnan(origin.x) || std::isnan(origin.y) || std::isnan(origin.z) ||
      std::isnan(dir.x) || std::isnan(dir.y) || std::isnan(dir.z) || std::isnan(max_t))
    return out;
  float t_enter = 0, t_exit = max_t;
  Vec3 normal{0, 0, 0};
  int sign = 0;
  if (!ray_slab(origin.x, dir.x, box.min.x, box.max.x, t_enter, t_exit, sign)) return out;
  if (sign != 0) normal = {static_cast<float>(sign), 0, 0};
  if (!ray_slab(origin.y, dir.y, box.min.y, box.max.y, t_enter, t_exit, sign)) return out;
  if (sign != 0) normal = {0, static_cast<float>(sign), 0};
  if (!ray_slab(origin.z, dir.z, box.min.z, box.max.z, t_enter, t_exit, sign)) return out;
  if (sign != 0) normal = {0, 0, static_cast<float>(sign)};
  out.hit = true;
  out.t = t_enter;
  out.point = origin + dir * t_enter;
  out.normal = normal;
  return out;
}

}  // namespace veskgeom
