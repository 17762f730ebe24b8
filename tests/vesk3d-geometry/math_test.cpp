// Matrices, quaternions, boxes, cameras and polylines.
#include <gtest/gtest.h>

#include <cmath>

#include "vesk3d/geom/math.h"
#include "vesk3d/geom/mesh.h"

namespace {

using namespace vesk3d;

// Checks the vector, matrix, quaternion, box, camera, polyline and mesh normal helpers against
// values worked out by hand. Each test builds its own input and shares no state with the others.
// Exact comparison is used where the expected floats come out exactly or a fixed fallback is
// returned, and a tolerance where rounding enters. Matrices are column-major, so row r of column c
// is element 4 * c + r.
void expect_near(const Vec3& got, const Vec3& want, float tolerance = 1e-5f) {
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

TEST(Math, InversesAndNormalMatrices) {
  Mat4 singular{};
  EXPECT_FALSE(mat4_inverse(singular));
  // A zero y scale makes the determinant 0, so there is no inverse to return.
  EXPECT_FALSE(mat4_affine_inverse(mat4_scale({1, 0, 1})));
  Mat4 m = mat4_mul(mat4_translation({1, 2, 3}), compose_trs({0, 0, 0}, quat_from_euler({0.3f, 0.5f, 0.7f}), {2, 3, 4}));
  Mat4 id = mat4_mul(m, *mat4_inverse(m));
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(id[i], kIdentity[i], 1e-5f);
  Mat4 affine = mat4_mul(*mat4_affine_inverse(m), m);
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(affine[i], kIdentity[i], 1e-5f);

  // Normals need the inverse transpose: scale 2 in x becomes 0.5, and the translation drops out.
  auto rows = normal_matrix(mat4_mul(mat4_translation({5, 6, 7}), mat4_scale({2, 1, 1})));
  EXPECT_EQ(rows[0], (Vec4{0.5f, 0, 0, 0}));
  EXPECT_EQ(rows[1], (Vec4{0, 1, 0, 0}));
  // A zero scale has no inverse, yet row 0 must still be a finite unit row.
  EXPECT_EQ(normal_matrix(mat4_scale({0, 1, 1}))[0], (Vec4{1, 0, 0, 0}));
  Mat4 rot = quat_matrix(quat_from_euler({0, 0.5f, 0}));
  auto rot_rows = normal_matrix(rot);
  // The inverse transpose of a pure rotation is the rotation itself.
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(rot_rows[r][c], rot[4 * c + r], 1e-6f);
}

TEST(Math, QuaternionsAndComposition) {
  EXPECT_EQ(quat_from_euler({0, 0, 0}), (Quat{0, 0, 0, 1}));
  Quat x90 = quat_from_euler({1.5707964f, 0, 0});
  // Quaternions hold the half angle, x first and w last: sin 45° = cos 45° = 0.7071.
  EXPECT_NEAR(x90[0], 0.70710677f, 1e-6f);
  EXPECT_NEAR(x90[3], 0.70710677f, 1e-6f);
  // Rx · Ry: (1, 0, 0) turns about y to (0, 0, −1), then about x to (0, 1, 0).
  Mat4 xy = compose_trs({0, 0, 0}, quat_from_euler({1.5707964f, 1.5707964f, 0}), {1, 1, 1});
  expect_near(mat4_transform_dir(xy, {1, 0, 0}), {0, 1, 0});
  EXPECT_EQ(quat_mul(Quat{0, 0, 0, 1}, x90), x90);
  EXPECT_EQ(quat_normalize({0, 0, 0, 0}), (Quat{0, 0, 0, 1}));
  // An all-zero rotation acts as the identity here, leaving only the translation.
  EXPECT_EQ(compose_trs({1, 2, 3}, {0, 0, 0, 0}, {1, 1, 1}), mat4_translation({1, 2, 3}));
  Vec4 p = mat4_mul_vec4(mat4_translation({1, 2, 3}), {1, 1, 1, 1});
  EXPECT_EQ(p, (Vec4{2, 3, 4, 1}));
}

TEST(Math, CamerasAndRays) {
  Mat4 view = look_at_rh({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
  expect_near(mat4_transform_point(view, {0, 0, 0}), {0, 0, -5});
  Mat4 proj = perspective_rh(1.0f, 1.5f, 0.1f, 100);
  EXPECT_FLOAT_EQ(proj[11], -1.0f);
  auto ray = screen_ray(view, proj, 0, 0);
  ASSERT_TRUE(ray);
  expect_near(ray->direction, {0, 0, -1});
  // The ray starts on the near plane: camera z 5 less near distance 0.1.
  EXPECT_NEAR(ray->origin[2], 4.9f, 1e-4f);
  EXPECT_FALSE(screen_ray(Mat4{}, Mat4{}, 0, 0));
  Mat4 ortho = ortho_rh(2, 2, 1, 11);
  // View space looks down −z, and depth runs from 0 at near (1) to 1 at far (11).
  EXPECT_NEAR(mat4_transform_point(ortho, {0, 0, -1})[2], 0.0f, 1e-6f);
  EXPECT_NEAR(mat4_transform_point(ortho, {0, 0, -11})[2], 1.0f, 1e-6f);
}

TEST(Math, BoxesAndSceneAxes) {
  Aabb unit{{0, 0, 0}, {1, 1, 1}};
  Aabb turned = aabb_transform(unit, quat_matrix(quat_from_euler({0, 0.78539819f, 0})));
  EXPECT_NEAR(aabb_size(turned)[0], std::sqrt(2.0f), 1e-5f);
  EXPECT_NEAR(aabb_size(turned)[2], std::sqrt(2.0f), 1e-5f);
  EXPECT_TRUE(aabb_transform(Aabb{}, kIdentity).empty());
  EXPECT_EQ(aabb_size(Aabb{}), (Vec3{0, 0, 0}));
  EXPECT_EQ(aabb_union(Aabb{}, unit), unit);
  EXPECT_EQ(aabb_union(unit, Aabb{{2, 2, 2}, {3, 3, 3}}), (Aabb{{0, 0, 0}, {3, 3, 3}}));
  Aabb grown = unit;
  // The NaN component is skipped on its own; y and z still grow the box.
  aabb_extend_point(grown, {std::nanf(""), 5, -1});
  EXPECT_EQ(grown, (Aabb{{0, 0, -1}, {1, 5, 1}}));

  expect_near(mat4_transform_point(axis_matrix(UpAxis::Z), {1, 2, 3}), {1, 3, -2});
  expect_near(point_to_scene_axes(UpAxis::Z, {1, 3, -2}), {1, 2, 3});
  EXPECT_EQ(point_to_scene_axes(UpAxis::Y, {1, 2, 3}), (Vec3{1, 2, 3}));
  // Z-up (x, y, z) maps to (x, −z, y). Negating z swaps its ends, so 0..3 becomes −3..0 and min
  // and max must be sorted again.
  Aabb scene = box_to_scene_axes(UpAxis::Z, Aabb{{0, 0, 0}, {1, 2, 3}});
  expect_near(scene.min, {0, -3, 0});
  expect_near(scene.max, {1, 0, 2});
  EXPECT_EQ(cumulative_offsets(std::vector<float>{1, 2, 3}), (std::vector<float>{0, 1, 3}));
}

TEST(Math, FilletPolyline) {
  std::vector<Vec3> corner{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}};
  std::vector<Vec3> arc = fillet_polyline(corner, 1);
  // Two end points plus seven arc points. At a right angle the arc begins radius · tan 45° = 1
  // before the corner, at (9, 0, 0), and is centred on (9, 0, 1).
  ASSERT_EQ(arc.size(), 9u);
  expect_near(arc[1], {9, 0, 0});
  expect_near(arc[7], {10, 0, 1});
  for (size_t i = 1; i <= 7; ++i) EXPECT_NEAR(length(arc[i] - Vec3{9, 0, 1}), 1.0f, 1e-5f);
  // A radius beyond what the segments allow is limited by them (both neighbours are end points).
  std::vector<Vec3> wide = fillet_polyline(corner, 100);
  expect_near(wide[1], {0, 0, 0}, 1e-4f);
  expect_near(wide[wide.size() - 2], {10, 0, 10}, 1e-4f);
  std::vector<Vec3> straight{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_EQ(fillet_polyline(straight, 1), straight);
  std::vector<Vec3> back{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
  EXPECT_EQ(fillet_polyline(back, 1), back);
}

TEST(Math, RecomputedNormals) {
  Mesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {5, 5, 5}, {2, 0, 0}};
  // One good triangle facing +y, one with collinear corners, and one whose index 9 lies past the
  // five vertices and must not be read.
  m.indices = {0, 1, 2, 0, 1, 4, 0, 1, 9};
  (void)m.bounds();
  mesh_recompute_normals(m);
  ASSERT_EQ(m.normals.size(), 5u);
  expect_near(m.normals[0], {0, 1, 0});
  EXPECT_EQ(m.normals[3], (Vec3{0, 1, 0}));  // used by no triangle
  EXPECT_EQ(m.normals[4], (Vec3{0, 1, 0}));  // only in a degenerate triangle
  m.positions[3] = {9, 9, 9};
  // Bounds are kept after first use, so moving a vertex requires clearing them before the new
  // maximum of 9 can show.
  m.clear_bounds();
  EXPECT_EQ(m.bounds().max[0], 9.0f);
}

}  // namespace
