// Ray picking on worlds and frames, camera rigs and the texture decoder hook.
#include "vesk3d/world/pick.h"

#include "vesk3d/geom/quat.h"
#include "vesk3d/world/frame.h"
#include "vesk3d/world/rigs.h"
#include "world_support.h"

namespace {

using namespace vesk3d_test;

TEST(Pick, NearestPickableVisibleTriangle) {
  World3D w;
  w.look_at({0, 0, 5}, {0, 0, 0});
  ObjectId box = w.draw_box({1, 1, 1}, {1, 1, 1, 1});
  auto hit = raycast(w, 0, 0, 1);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->name, "box");
  EXPECT_EQ(hit->id, box);
  EXPECT_NEAR(hit->distance, 4.4f, 1e-4f);  // from the near-plane point at z = 4.9
  expect_near(hit->point, {0, 0, 0.5f}, 1e-4f);
  expect_near(hit->normal, {0, 0, 1}, 1e-5f);

  // Scaled by 2 the distance is still a world distance; a nearer sphere in front wins.
  ASSERT_TRUE(w.set_scale(box, {2, 2, 2}));
  EXPECT_NEAR(raycast(w, 0, 0, 1)->distance, 3.9f, 1e-4f);
  ObjectId ball = w.draw_sphere(0.25f, {1, 1, 1, 1});
  ASSERT_TRUE(w.set_position(ball, {0, 0, 2}));
  EXPECT_EQ(raycast(w, 0, 0, 1)->id, ball);

  // A group that is not pickable (and a mesh that is not) still lets pickable children be hit;
  // an invisible parent hides them.
  ObjectId holder = w.draw_box({0.1f, 0.1f, 0.1f}, {1, 1, 1, 1});
  ASSERT_TRUE(w.set_position(holder, {0, 0, 3}));
  ASSERT_TRUE(w.set_pickable(holder, false));
  ASSERT_TRUE(w.add_child(holder, ball));
  ASSERT_TRUE(w.set_position(ball, {0, 0, 0}));
  EXPECT_EQ(raycast(w, 0, 0, 1)->id, ball);
  ASSERT_TRUE(w.set_visible(holder, false));
  EXPECT_EQ(raycast(w, 0, 0, 1)->id, box);
  ASSERT_TRUE(w.set_pickable(box, false));
  EXPECT_FALSE(raycast(w, 0, 0, 1));
  EXPECT_FALSE(raycast(w, 0.99f, 0.99f, 1));
}

TEST(Pick, SharedEdgeGoesToTheFirstTriangle) {
  // Two triangles meeting on the x axis at z = 0, one facing +z, one tilted; the ray hits the
  // shared edge, where both report the same distance.
  Mesh roof;
  roof.positions = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, -1}};
  roof.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  for (auto order : {std::vector<uint32_t>{0, 1, 2, 1, 0, 3}, std::vector<uint32_t>{1, 0, 3, 0, 1, 2}}) {
    World3D w;
    w.look_at({0, 0, 5}, {0, 0, 0});
    Mesh m = roof;
    m.indices = order;
    w.create_mesh_object("roof", SharedMesh(std::move(m)), {});
    auto hit = raycast(w, 0, 0, 1);
    ASSERT_TRUE(hit);
    Vec3 first = order[0] == 0 ? Vec3{0, 0, 1} : normalize(Vec3{0, -1, 1});
    expect_near(hit->normal, first, 1e-5f);
  }
}

TEST(Pick, HostileCamerasAndTransforms) {
  World3D w;
  ObjectId box = w.draw_box({1, 1, 1}, {1, 1, 1, 1});
  w.look_at({0, 0, 5}, {0, 0, 5});  // eye on the target: a singular view
  EXPECT_FALSE(raycast(w, 0, 0, 1));
  w.look_at({0, 0, 5}, {0, 0, 0});
  ASSERT_TRUE(w.set_scale(box, {0, 1, 1}));  // no inverse: not tested
  EXPECT_FALSE(raycast(w, 0, 0, 1));
  ASSERT_TRUE(w.set_scale(box, {NAN, 1, 1}));
  EXPECT_FALSE(raycast(w, 0, 0, 1));
  ASSERT_TRUE(w.set_scale(box, {1, 1, 1}));
  ASSERT_TRUE(w.set_position(box, {INFINITY, 0, 0}));
  EXPECT_FALSE(raycast(w, 0, 0, 1));
  EXPECT_FALSE(raycast(w, NAN, 0, NAN));
  // A mesh whose indices point past its vertices is passed over, not read out of bounds.
  Mesh bad;
  bad.positions = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
  bad.indices = {0, 1, 7, 0, 1, 2};
  ObjectId tri = w.create_mesh_object("bad", SharedMesh(std::move(bad)), {});
  EXPECT_EQ(raycast(w, 0, 0, 1)->id, tri);
}

TEST(Pick, FrameRaycastUsesTheFramesCamera) {
  World3D w;
  w.look_at({0, 0, 5}, {0, 0, 0});
  ObjectId near = w.draw_box({1, 1, 1}, {1, 1, 1, 1});
  ObjectId far = w.draw_box({4, 4, 1}, {1, 1, 1, 1});
  ASSERT_TRUE(w.set_position(far, {0, 0, -3}));
  RenderFrame f = world_build_frame(w, 2);
  w.look_at({0, 0, -50}, {0, 0, -60});  // the world moves on; the frame keeps its camera
  FrameHit hit = frame_raycast(f, 0, 0);
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.object_index, near.index);
  EXPECT_NEAR(hit.distance, 4.4f, 1e-4f);
  expect_near(hit.point, {0, 0, 0.5f}, 1e-4f);
  hit = frame_raycast(f, 0.3f, 0);
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.object_index, far.index);
  for (DrawItem& d : f.draws) d.pickable = false;
  EXPECT_FALSE(frame_raycast(f, 0, 0).hit);
  RenderFrame singular;
  singular.camera.proj = Mat4{};
  EXPECT_FALSE(frame_raycast(singular, 0, 0).hit);
}

TEST(Pick, SlabsAndTriangles) {
  Aabb box{{-1, -1, -1}, {1, 1, 1}};
  struct Case {
    Vec3 origin, direction;
    bool hit;
    float entry;
  };
  const Case cases[] = {
      {{0, 0, 5}, {0, 0, -1}, true, 4},  {{0, 0, 0}, {0, 0, -1}, true, 0},
      {{0, 0, 5}, {0, 0, 1}, false, 0},  {{2, 0, 5}, {0, 0, -1}, false, 0},
      {{0, 0, 5}, {0, 0, 0}, false, 0},  {{0, 0, 0.5f}, {0, 0, 0}, true, 0},
  };
  for (const Case& c : cases) {
    auto [hit, entry] = ray_aabb_slab(c.origin, c.direction, box);
    EXPECT_EQ(hit, c.hit);
    if (hit) {
      EXPECT_EQ(entry, c.entry);
    }
  }
  Ray ray{{0.25f, 0.25f, 1}, {0, 0, -1}};
  EXPECT_FLOAT_EQ(*ray_triangle(ray, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 1);
  EXPECT_FALSE(ray_triangle(ray, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}));  // degenerate
  EXPECT_FALSE(ray_triangle(Ray{{0.25f, 0.25f, -1}, {0, 0, -1}}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  EXPECT_FALSE(ray_triangle(Ray{{0.9f, 0.9f, 1}, {0, 0, -1}}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
}

TEST(Rigs, OrbitAndFirstPerson) {
  World3D w;
  OrbitController orbit{{0, 0, 0}, 0, 0, 5};
  orbit.apply(w);
  EXPECT_EQ(w.camera.eye, (Vec3{0, 0, 5}));
  EXPECT_EQ(w.camera.target, (Vec3{0, 0, 0}));
  orbit = {{1, 0, 0}, 1.5707964f, 0, 2};
  expect_near(orbit.eye(), {3, 0, 0});

  FirstPersonController walker{{1, 2, 3}, 0, 0, 2};
  walker.apply(w);
  EXPECT_EQ(w.camera.eye, (Vec3{1, 2, 3}));
  expect_near(w.camera.target, {1, 2, 2});
  walker.move(1, 0, 0, 0.5f);
  expect_near(walker.position, {1, 2, 2});
  walker.move(0, 1, 1, 0.5f);  // right of −z is +x
  expect_near(walker.position, {2, 3, 2});
  for (float dt : {-1.0f, NAN}) {
    walker.move(1, 1, 1, dt);
    expect_near(walker.position, {2, 3, 2});
  }
  walker.pitch = 1.5707964f;  // looking straight up, forward climbs
  walker.move(1, 0, 0, 0.5f);
  expect_near(walker.position, {2, 4, 2}, 1e-5f);
}

std::optional<DecodedImage> one_red_pixel(std::span<const uint8_t> encoded) {
  if (encoded.empty()) return std::nullopt;
  return DecodedImage{{255, 0, 0, 255}, 1, 1};
}

std::optional<DecodedImage> never(std::span<const uint8_t>) { return DecodedImage{{}, 0, 0}; }

TEST(TextureDecoder, InstalledOnce) {
  EXPECT_FALSE(decode_texture(std::vector<uint8_t>{1}));  // none installed yet in this binary
  install_texture_decoder(one_red_pixel);
  install_texture_decoder(never);
  auto image = decode_texture(std::vector<uint8_t>{1, 2});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 1u);
  EXPECT_EQ(image->rgba, (Bytes{255, 0, 0, 255}));
  EXPECT_FALSE(decode_texture({}));  // the hook gives nothing
}

}  // namespace
