// Vector, rotation, closest-point and ray-box operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "veskgeom/math.h"

using namespace veskgeom;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void expect_near(Vec3 got, Vec3 want, float tol = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}
void expect_quat_near(Quat got, Quat want, float tol = 1e-6f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
  EXPECT_NEAR(got.w, want.w, tol);
}

TEST(Normalize, ShortVectorsBecomeZeroOrIdentity) {
  EXPECT_EQ(vec2_normalize_or_zero({3, 4}), (Vec2{0.6f, 0.8f}));
  EXPECT_EQ(vec2_normalize_or_zero({1e-7f, 0}), (Vec2{0, 0}));
  EXPECT_EQ(vec2_normalize_or_zero({kNaN, 0}), (Vec2{0, 0}));
  EXPECT_EQ(vec3_normalize_or_zero({0, 0, 1e-7f}), (Vec3{0, 0, 0}));
  expect_near(vec3_normalize_or_zero({0, 3, 4}), {0, 0.6f, 0.8f});
  Quat q = quat_normalize({0, 0, 0, 1e-7f});
  EXPECT_EQ(q.w, 1);
  expect_quat_near(quat_normalize({0, 0, 2, 0}), {0, 0, 1, 0});
}

TEST(Quaternions, AxisAngleRotationAndProduct) {
  // A zero axis is the identity whatever the angle.
  expect_quat_near(quat_from_axis_angle({0, 0, 0}, 1.3f), {0, 0, 0, 1});
  const Quat z90 = quat_from_axis_angle({0, 0, 5}, 1.5707964f);
  expect_near(quat_rotate_vec3(z90, {1, 0, 0}), {0, 1, 0});
  expect_near(mat3_mul_vec3(quat_to_mat3(z90), {1, 0, 0}), {0, 1, 0});
  // Two quarter turns make a half turn; the identity is neutral.
  const Quat z180 = quat_mul(z90, z90);
  expect_near(quat_rotate_vec3(z180, {1, 0, 0}), {-1, 0, 0});
  expect_quat_near(quat_mul(Quat{}, z90), z90);
  // The Hamilton product's formula, on values where every term counts.
  expect_quat_near(quat_mul({1, 2, 3, 4}, {5, 6, 7, 8}), {24, 48, 48, -6});
}

TEST(Quaternions, FromRotationInvertsToMat3) {
  const Quat cases[] = {{},
                        quat_from_axis_angle({1, 2, 3}, 0.7f),
                        quat_from_axis_angle({1, 0, 0}, 3.1f),
                        quat_from_axis_angle({0, 1, 0}, 3.1f),
                        quat_from_axis_angle({0, 0, 1}, 3.1f)};
  for (const Quat& q : cases) {
    Quat back = quat_from_rotation(quat_to_mat3(q));
    float sign = back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z < 0 ? -1.0f : 1.0f;
    expect_quat_near({back.x * sign, back.y * sign, back.z * sign, back.w * sign}, q, 1e-5f);
  }
}

TEST(Quaternions, EulerDegrees) {
  expect_near(quat_to_euler_deg({}), {0, 0, 0});
  // 90° about x: -R[1][2] reaches 1, so y comes from atan2(-R[2][0], R[0][0]) and z is 0.
  Vec3 e = quat_to_euler_deg(quat_from_axis_angle({1, 0, 0}, 1.5707964f));
  EXPECT_NEAR(e.x, 90, 0.05f);
  EXPECT_EQ(e.y, 0);
  EXPECT_EQ(e.z, 0);
  // The same branch keeps y when the turn about x is combined with one about y first.
  Quat yx = quat_mul(quat_from_axis_angle({0, 1, 0}, 0.5f), quat_from_axis_angle({1, 0, 0}, 1.5707964f));
  e = quat_to_euler_deg(yx);
  EXPECT_NEAR(e.y, 0.5f * 57.29578f, 0.05f);
  EXPECT_EQ(e.z, 0);
  // Off the pole every angle comes back.
  Quat general = quat_mul(quat_mul(quat_from_axis_angle({0, 1, 0}, 0.3f),
                                   quat_from_axis_angle({1, 0, 0}, 0.2f)),
                          quat_from_axis_angle({0, 0, 1}, 0.1f));
  expect_near(quat_to_euler_deg(general), {0.2f * 57.29578f, 0.3f * 57.29578f, 0.1f * 57.29578f},
              1e-3f);
}

TEST(Quaternions, Slerp) {
  const Quat a{}, b = quat_from_axis_angle({0, 0, 1}, 1.0f);
  expect_quat_near(quat_slerp(a, b, 0.5f), quat_from_axis_angle({0, 0, 1}, 0.5f), 1e-6f);
  // t outside [0, 1] (and NaN) is clamped.
  expect_quat_near(quat_slerp(a, b, -3), a);
  expect_quat_near(quat_slerp(a, b, 7), b, 1e-6f);
  expect_quat_near(quat_slerp(a, b, kNaN), a);
  // q and -q are one rotation: the shorter path from q to -q stays at q.
  const Quat q = quat_from_axis_angle({1, 2, 3}, 0.9f);
  expect_quat_near(quat_slerp(q, {-q.x, -q.y, -q.z, -q.w}, 0.4f), q);
}

TEST(OrthonormalBasis, IsPerpendicularOnBothBranches) {
  for (Vec3 n : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, vec3_normalize_or_zero({1, 1, 1})}) {
    Basis b = orthonormal_basis(n);
    EXPECT_NEAR(length(b.t), 1, 1e-6f);
    EXPECT_NEAR(length(b.b), 1, 1e-6f);
    EXPECT_NEAR(dot(n, b.t), 0, 1e-6f);
    EXPECT_NEAR(dot(n, b.b), 0, 1e-6f);
    EXPECT_NEAR(dot(b.t, b.b), 0, 1e-6f);
  }
}

TEST(Trig, WithinOneUlpOfTheTrueValue) {
  auto ulps = [](float got, double want) {
    float w = static_cast<float>(want);
    return std::fabs(got - w) / std::fmax(std::nextafter(std::fabs(w), kInf) - std::fabs(w),
                                          std::numeric_limits<float>::denorm_min());
  };
  float worst = 0;
  for (int i = -200000; i <= 200000; ++i) {
    float x = static_cast<float>(i) * 0.000731f;
    worst = std::fmax(worst, ulps(sin_f32(x), std::sin(static_cast<double>(x))));
    worst = std::fmax(worst, ulps(cos_f32(x), std::cos(static_cast<double>(x))));
  }
  for (float x : {1e5f, -3.3e5f, 999999.0f, 1.5707964f, 3.1415927f, 1e-30f}) {
    worst = std::fmax(worst, ulps(sin_f32(x), std::sin(static_cast<double>(x))));
    worst = std::fmax(worst, ulps(cos_f32(x), std::cos(static_cast<double>(x))));
  }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(sin_f32(0), 0);
  EXPECT_TRUE(std::signbit(sin_f32(-0.0f)));
  EXPECT_EQ(cos_f32(0), 1);
  // Huge arguments still give a fixed value in range; non-finite ones give NaN.
  EXPECT_LE(std::fabs(sin_f32(3e30f)), 1);
  EXPECT_TRUE(std::isnan(sin_f32(kInf)));
  EXPECT_TRUE(std::isnan(cos_f32(kNaN)));
}

TEST(Transform2, RoundTripsAndTriple) {
  const Transform2D xf{{2, -1}, 0.6f};
  Vec2 p{0.3f, 4};
  Vec2 back = transform2_inverse_point(xf, transform2_point(xf, p));
  EXPECT_NEAR(back.x, p.x, 1e-5f);
  EXPECT_NEAR(back.y, p.y, 1e-5f);
  Vec2 r = rotate2(1.5707964f, {1, 0});
  EXPECT_NEAR(r.x, 0, 1e-6f);
  EXPECT_NEAR(r.y, 1, 1e-6f);
  // (a × b) × c for a = (1, 0), b = (0, 1), c = (1, 0) is (0, 1).
  EXPECT_EQ(triple2({1, 0}, {0, 1}, {1, 0}), (Vec2{0, 1}));
}

TEST(Boxes, OverlapIsClosed) {
  EXPECT_TRUE(aabb2_overlaps({{0, 0}, {1, 1}}, {{1, 1}, {2, 2}}));
  EXPECT_FALSE(aabb2_overlaps({{0, 0}, {1, 1}}, {{1.01f, 0}, {2, 1}}));
  EXPECT_TRUE(aabb3_overlaps({{0, 0, 0}, {1, 1, 1}}, {{1, 0, 0}, {2, 1, 1}}));
  EXPECT_FALSE(aabb3_overlaps({{0, 0, 0}, {1, 1, 1}}, {{0, 0, 1.5f}, {1, 1, 2}}));
  EXPECT_FALSE(aabb2_overlaps({{kNaN, 0}, {1, 1}}, {{0, 0}, {1, 1}}));
  Aabb2 u = aabb2_union({{kNaN, 0}, {1, kNaN}}, {{-1, -1}, {0, 2}});
  EXPECT_EQ(u.min, (Vec2{-1, -1}));
  EXPECT_EQ(u.max, (Vec2{1, 2}));
}

TEST(ClosestPointOnTriangle, EachRegion) {
  const Vec3 a{0, 0, 0}, b{2, 0, 0}, c{0, 2, 0};
  struct Case {
    Vec3 p, want;
  } cases[] = {
      {{-1, -1, 3}, a},          // vertex a
      {{3, -1, 0}, b},           // vertex b
      {{1, -1, 1}, {1, 0, 0}},   // edge ab
      {{-1, 3, 0}, c},           // vertex c
      {{-1, 1, 0}, {0, 1, 0}},   // edge ac
      {{2, 2, 0}, {1, 1, 0}},    // edge bc
      {{0.5f, 0.5f, 4}, {0.5f, 0.5f, 0}},  // interior
  };
  for (const Case& k : cases) expect_near(closest_point_on_triangle(k.p, a, b, c), k.want);
  // A triangle squashed to a point answers that point, not NaN.
  expect_near(closest_point_on_triangle({1, 1, 1}, a, a, a), a);
}

TEST(RayBox, SlabsNormalsAndMisses) {
  const Aabb2 box{{1, -1}, {3, 1}};
  RayHit2 h = ray_aabb2_hit({0, 0}, {1, 0}, box, 10);
  ASSERT_TRUE(h.hit);
  EXPECT_EQ(h.t, 1);
  EXPECT_EQ(h.point, (Vec2{1, 0}));
  EXPECT_EQ(h.normal, (Vec2{-1, 0}));
  h = ray_aabb2_hit({2, 5}, {0, -1}, box, 10);
  ASSERT_TRUE(h.hit);
  EXPECT_EQ(h.t, 4);
  EXPECT_EQ(h.normal, (Vec2{0, 1}));
  // From inside: t = 0 and no face.
  h = ray_aabb2_hit({2, 0}, {1, 0}, box, 10);
  ASSERT_TRUE(h.hit);
  EXPECT_EQ(h.t, 0);
  EXPECT_EQ(h.normal, (Vec2{0, 0}));
  // Parallel outside the slab, beyond max_t, pointing away, NaN: misses.
  EXPECT_FALSE(ray_aabb2_hit({0, 2}, {1, 0}, box, 10).hit);
  EXPECT_FALSE(ray_aabb2_hit({0, 0}, {1, 0}, box, 0.5f).hit);
  EXPECT_FALSE(ray_aabb2_hit({0, 0}, {-1, 0}, box, 10).hit);
  EXPECT_FALSE(ray_aabb2_hit({kNaN, 0}, {1, 0}, box, 10).hit);
  EXPECT_FALSE(ray_aabb2_hit({0, 0}, {1, 0}, {{kNaN, -1}, {3, 1}}, 10).hit);
  EXPECT_TRUE(ray_aabb2_hit({0, 0}, {1, 0}, box, kInf).hit);

  const Aabb cube{{-1, -1, 4}, {1, 1, 6}};
  RayHit3 h3 = ray_aabb3_hit({0, 0, 0}, {0, 0, 1}, cube, 100);
  ASSERT_TRUE(h3.hit);
  EXPECT_EQ(h3.t, 4);
  EXPECT_EQ(h3.normal, (Vec3{0, 0, -1}));
  EXPECT_FALSE(ray_aabb3_hit({0, 2, 0}, {0, 0, 1}, cube, 100).hit);
  h3 = ray_aabb3_hit({0, 0, 5}, {1, 0, 0}, cube, 100);
  EXPECT_TRUE(h3.hit && h3.t == 0 && h3.normal == (Vec3{0, 0, 0}));
}

}  // namespace
