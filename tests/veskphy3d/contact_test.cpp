// 3D shapes: boxes, supports, masses and the contact routines behind collide3d.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "veskphy3d/shape.h"

using namespace veskphy3d;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Pose3D at(Vec3 p, Quat q = {}) { return {q, p}; }
Quat about(Vec3 axis, float degrees) {
  return veskgeom::quat_from_axis_angle(axis, degrees * 3.1415927f / 180);
}
std::shared_ptr<const veskgeom::TriMesh> floor_mesh() {
  // Two triangles covering [-5, 5]² at y = 0, wound so that their normal points up.
  return veskgeom::tri_mesh_build({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}},
                                  {{0, 2, 1}, {0, 3, 2}});
}

void expect_vec(Vec3 got, Vec3 want, float tol = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

TEST(Shape3D, BoxesSupportsAndMasses) {
  Shape3D box = box_shape_from_size({1, 0, -3});
  expect_vec(std::get<Box>(box).half_extents, {0.5f, 0.01f, 0.01f});
  Aabb b = shape3d_aabb(box, at({1, 2, 3}, about({0, 0, 1}, 90)));
  expect_vec(b.min, {0.99f, 1.5f, 2.99f});
  expect_vec(shape3d_support(Capsule{1, 0.5f}, at({0, 0, 0}), {0, 2, 0}), {0, 1.5f, 0});
  expect_vec(shape3d_support(ConvexHull{{{1, 0, 0}, {1, 0, 0}, {0, 2, 0}}}, at({0, 0, 0}), {1, 0, 0}),
             {1, 0, 0});
  expect_vec(shape3d_support(ConvexHull{}, at({4, 0, 0}), {1, 0, 0}), {4, 0, 0});

  MassProperties3D m = shape3d_mass_properties(Box{{0.5f, 1, 1.5f}}, 2);
  EXPECT_FLOAT_EQ(m.mass, 2 * 1 * 2 * 3);
  EXPECT_FLOAT_EQ(m.inertia.x, 12 * (4 + 9) / 12.0f);
  EXPECT_FLOAT_EQ(shape3d_mass_properties(Sphere{1}, 0).mass, 0.001f * 4 / 3 * kPi);
  MassProperties3D hull = shape3d_mass_properties(ConvexHull{{{0, 0, 0}, {1, kNaN, 0}}}, 1);
  EXPECT_FLOAT_EQ(hull.mass, 1 * 0.02f * 0.02f);  // NaN ignored, flat extents raised to 0.02
  MassProperties3D mesh = shape3d_mass_properties(TriMesh{floor_mesh()}, 5);
  EXPECT_EQ(mesh.mass, 0);
  expect_vec(mesh.inertia, {0, 0, 0});
}

TEST(Contact3D, SpherePairs) {
  auto m = collide3d(Sphere{1}, at({2, 2, 2}), Sphere{0.5f}, at({2, 2, 2}));
  ASSERT_TRUE(m);
  expect_vec(m->normal, {0, 1, 0});
  EXPECT_FLOAT_EQ(m->points[0].depth, 1.5f);
  // Exactly touching is no contact, for two spheres and for a sphere and a box.
  EXPECT_FALSE(collide3d(Sphere{1}, at({0, 0, 0}), Sphere{1}, at({2, 0, 0})));
  EXPECT_FALSE(collide3d(Sphere{1}, at({0, 2, 0}), Box{{1, 1, 1}}, at({0, 0, 0})));

  m = collide3d(Sphere{1}, at({0, 0, 0}), Sphere{1}, at({1.5f, 0, 0}));
  ASSERT_TRUE(m);
  expect_vec(m->normal, {1, 0, 0});
  EXPECT_FLOAT_EQ(m->points[0].depth, 0.5f);
  expect_vec(m->points[0].point, {0.75f, 0, 0});
}

TEST(Contact3D, SphereAndBox) {
  // A centre on the box centre: all gaps equal, the x face, normal −x in box space.
  Quat turn = about({0, 1, 0}, 90);
  auto m = sphere_box_contact({3, 0, 0}, 0.25f, at({3, 0, 0}, turn), {1, 1, 1});
  ASSERT_TRUE(m);
  expect_vec(veskgeom::quat_rotate_vec3({-turn.x, -turn.y, -turn.z, turn.w}, m->normal),
             {-1, 0, 0});
  EXPECT_FLOAT_EQ(m->points[0].depth, 1.25f);

  // Outside: the point on the box, normal towards it. Box first: swapped and shifted onto
  // the sphere's surface inside the box, normal from the box to the sphere.
  m = collide3d(Sphere{0.5f}, at({0, 1.3f, 0}), Box{{1, 1, 1}}, at({0, 0, 0}));
  ASSERT_TRUE(m);
  expect_vec(m->normal, {0, -1, 0});
  expect_vec(m->points[0].point, {0, 1, 0});
  EXPECT_NEAR(m->points[0].depth, 0.2f, 1e-5f);
  m = collide3d(Box{{1, 1, 1}}, at({0, 0, 0}), Sphere{0.5f}, at({0, 1.3f, 0}));
  ASSERT_TRUE(m);
  expect_vec(m->normal, {0, 1, 0});
  expect_vec(m->points[0].point, {0, 0.8f, 0});
}

TEST(Contact3D, CapsuleAndBox) {
  // A capsule lying across the top of a box touches it along its whole segment; the first
  // best candidate (an end point) is taken.
  Pose3D lying = at({0, 1.4f, 0}, about({0, 0, 1}, 90));
  auto m = collide3d(Capsule{0.5f, 0.5f}, lying, Box{{2, 1, 2}}, at({0, 0, 0}));
  ASSERT_TRUE(m);
  expect_vec(m->normal, {0, -1, 0});
  EXPECT_NEAR(m->points[0].depth, 0.1f, 1e-5f);
  auto swapped = collide3d(Box{{2, 1, 2}}, at({0, 0, 0}), Capsule{0.5f, 0.5f}, lying);
  ASSERT_TRUE(swapped);
  expect_vec(swapped->normal, {0, 1, 0});
  EXPECT_NEAR(swapped->points[0].point.y, 0.9f, 1e-5f);
  // Capsule against capsule goes through GJK and EPA.
  m = collide3d(Capsule{0.5f, 0.5f}, at({0, 0, 0}), Capsule{0.5f, 0.5f}, at({0.9f, 0, 0}));
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->normal.x, 1, 1e-3f);
  EXPECT_NEAR(m->points[0].depth, 0.1f, 1e-3f);
}

TEST(Contact3D, BoxOnBoxGivesTheFourCornersOnTheReferenceFace) {
  auto m = box_box_contact(at({0, -0.5f, 0}), {5, 0.5f, 5}, at({0, 0.49f, 0}), {0.5f, 0.5f, 0.5f});
  ASSERT_TRUE(m);
  expect_vec(m->normal, {0, 1, 0});
  ASSERT_EQ(m->points.size(), 4u);
  for (const ContactPoint3D& p : m->points) {
    EXPECT_NEAR(p.point.y, 0, 1e-5f);
    EXPECT_NEAR(p.depth, 0.01f, 1e-5f);
    EXPECT_NEAR(std::fabs(p.point.x), 0.5f, 1e-5f);
  }
  // Separated on one face axis: nothing.
  EXPECT_FALSE(box_box_contact(at({0, 0, 0}), {1, 1, 1}, at({2.5f, 0, 0}), {1, 1, 1}));
}

// Two boxes crossed edge on edge: the incident face always holds the incident box's deepest
// corner, so a pair that overlaps on every face axis has at least that corner below the
// reference face; it lands on the face with its depth, and no midpoint stands in for it.
TEST(Contact3D, BoxesCrossedEdgeOnEdge) {
  Pose3D a = at({0, 0, 0}, about({0, 0, 1}, 45));
  Pose3D b = at({0, 1.4f, 0}, about({1, 0, 0}, 45));
  auto m = box_box_contact(a, {0.5f, 0.5f, 0.5f}, b, {0.5f, 0.5f, 0.5f});
  ASSERT_TRUE(m);
  ASSERT_GE(m->points.size(), 1u);
  for (const ContactPoint3D& p : m->points) {
    EXPECT_GT(p.depth, 0);
    EXPECT_NEAR(dot(p.point - a.position, m->normal), 0.5f, 1e-4f);  // on A's face
  }
}

TEST(Contact3D, MeshesActOnTestSpheres) {
  TriMesh floor{floor_mesh()};
  // A flat box: its corner dips into the floor, its centre sphere (radius 0.1) stays clear.
  Pose3D tilted = at({0, 0.15f, 0}, about({0, 0, 1}, 30));
  EXPECT_FALSE(collide3d(Box{{1, 0.1f, 1}}, tilted, floor, at({0, 0, 0})));
  auto m = collide3d(Box{{1, 0.1f, 1}}, at({0, 0.05f, 0}), floor, at({0, 0, 0}));
  ASSERT_TRUE(m);
  expect_vec(m->normal, {0, -1, 0});
  EXPECT_NEAR(m->points[0].depth, 0.05f, 1e-5f);
  // Mesh first: the normal is negated.
  m = collide3d(floor, at({0, 0, 0}), Sphere{0.5f}, at({1, 0.25f, 1}));
  ASSERT_TRUE(m);
  expect_vec(m->normal, {0, 1, 0});
  expect_vec(m->points[0].point, {1, 0, 1});
  // A centre on the surface takes the triangle's normal, negated (into the mesh).
  m = collide3d(Sphere{0.5f}, at({1, 0, 1}), floor, at({0, 0, 0}));
  ASSERT_TRUE(m);
  expect_vec(m->normal, {0, -1, 0});
  // A capsule's three spheres: the deepest wins.
  m = collide3d(Capsule{1, 0.3f}, at({0, 1.2f, 0}), floor, at({0, 0, 0}));
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->points[0].depth, 0.1f, 1e-5f);

  ConvexHull hull{{{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                   {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}}};
  EXPECT_FALSE(collide3d(hull, at({0, 0, 0}), floor, at({0, 0, 0})));
  EXPECT_FALSE(collide3d(floor, at({0, 0, 0}), hull, at({0, 0, 0})));
  EXPECT_FALSE(collide3d(floor, at({0, 0, 0}), floor, at({0, 0, 0})));
  EXPECT_FALSE(collide3d(TriMesh{veskgeom::tri_mesh_build({}, {})}, at({0, 0, 0}), Sphere{1},
                         at({0, 0, 0})));
  // A hull against a box goes through GJK and EPA.
  m = collide3d(hull, at({0, 0, 0}), Box{{1, 1, 1}}, at({1.5f, 0, 0}));
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->points[0].depth, 0.5f, 1e-3f);
}

// Zero, negative, NaN and infinite sizes and poses: no failure, and never a non-finite
// manifold.
TEST(Contact3D, HostileShapesStayFinite) {
  const float bad[] = {0, -1, kNaN, kInf, -kInf, 1e30f};
  const Vec3 places[] = {{0, 0, 0}, {0.5f, 0, 0}, {kNaN, 0, 0}, {kInf, 0, 0}};
  for (float s : bad) {
    const Shape3D shapes[] = {Sphere{s},
                              Box{{s, 1, s}},
                              Capsule{s, s},
                              ConvexHull{{{s, 0, 0}, {0, s, 0}, {0, 0, s}, {kNaN, 0, 0}}},
                              TriMesh{veskgeom::tri_mesh_build({{s, 0, 0}, {0, s, 0}, {0, 0, s}},
                                                               {{0, 1, 2}, {0, 0, 0}})}};
    for (const Shape3D& a : shapes)
      for (const Shape3D& b : shapes)
        for (Vec3 p : places) {
          (void)shape3d_aabb(a, at(p));
          (void)shape3d_mass_properties(a, s);
          auto m = collide3d(a, at({0, 0, 0}), b, at(p, Quat{s, 0, 0, 1}));
          if (!m) continue;
          EXPECT_TRUE(veskgeom::is_finite(m->normal));
          for (const ContactPoint3D& cp : m->points) EXPECT_TRUE(std::isfinite(cp.depth));
        }
  }
}

}  // namespace
