// world_build_frame: draws and culling, transparency, batches, particles, lines, settings, and
// shadow casters.
#include "vesk3d/world/frame.h"

#include "vesk3d/geom/quat.h"
#include "world_support.h"

namespace {

using namespace vesk3d_test;

std::vector<uint64_t> drawn(const RenderFrame& f) {
  std::vector<uint64_t> out;
  for (const DrawItem& d : f.draws) out.push_back(d.object_index);
  return out;
}

TEST(Frame, EmptyWorldAndCamera) {
  World3D w;
  RenderFrame f = world_build_frame(w, 0);
  EXPECT_TRUE(f.draws.empty());
  EXPECT_TRUE(f.instanced.empty());
  EXPECT_EQ(f.bounds.min, (Vec3{-1, -1, -1}));
  EXPECT_EQ(f.bounds.max, (Vec3{1, 1, 1}));
  // Aspect 0 is taken as 0.0001.
  float focal = 1 / std::tan(45 * kDegToRad / 2);
  EXPECT_FLOAT_EQ(f.camera.proj[0], focal / 0.0001f);
  EXPECT_EQ(camera_matrices(w.camera, NAN).proj[0], f.camera.proj[0]);
  EXPECT_FLOAT_EQ(f.camera.distance, length(Vec3{6, 4.5f, 6}));
  // The world's settings travel with the frame.
  EXPECT_EQ(f.background, w.background);
  EXPECT_FLOAT_EQ(length(f.key_light_dir), 1);
  EXPECT_EQ(f.quality, -1);
  EXPECT_FALSE(f.sky_zenith);

  w.camera.kind = 1;
  CameraBlock ortho = camera_matrices(w.camera, 2);
  EXPECT_FLOAT_EQ(ortho.proj[0], 2 / (2 * 10.0f));
  EXPECT_FLOAT_EQ(ortho.proj[15], 1);
}

TEST(Frame, VisibilityCullingAndOrder) {
  World3D w;
  w.look_at({0, 0, 10}, {0, 0, 0});
  ObjectId a = w.draw_box({1, 1, 1}, {1, 0, 0, 1});
  ObjectId b = w.draw_box({1, 1, 1}, {0, 1, 0, 1});
  ObjectId child = w.draw_sphere(0.5f, {0, 0, 1, 1});
  ASSERT_TRUE(w.add_child(b, child));
  // Roots are taken last first, then depth first.
  EXPECT_EQ(drawn(world_build_frame(w, 1)), (std::vector<uint64_t>{b.index, child.index, a.index}));

  ASSERT_TRUE(w.set_visible(b, false));
  EXPECT_EQ(drawn(world_build_frame(w, 1)), std::vector<uint64_t>{a.index});
  ASSERT_TRUE(w.set_visible(b, true));

  // b behind the camera is culled but its child, moved back in view, is still drawn; the culled
  // box still counts in the bounds.
  ASSERT_TRUE(w.set_position(b, {0, 0, 30}));
  ASSERT_TRUE(w.set_position(child, {0, 0, -30}));
  RenderFrame f = world_build_frame(w, 1);
  EXPECT_EQ(drawn(f), (std::vector<uint64_t>{child.index, a.index}));
  EXPECT_FLOAT_EQ(f.bounds.max[2], 30.5f);
  w.frustum_culling = false;
  EXPECT_EQ(world_build_frame(w, 1).draws.size(), 3u);

  // An empty mesh is culled (its box is empty) but drawn when culling is off.
  ObjectId empty = w.create_mesh_object("empty", SharedMesh(Mesh{}), {});
  EXPECT_EQ(world_build_frame(w, 1).draws.front().object_index, empty.index);
  w.frustum_culling = true;
  EXPECT_EQ(drawn(world_build_frame(w, 1)).size(), 2u);
}

TEST(Frame, TransparencyAndShadows) {
  World3D w;
  struct Case {
    Vec4 color;
    bool transparent_flag;
    bool transparent, cast_shadow;
  };
  const Case cases[] = {
      {{1, 1, 1, 0.999f}, false, false, true},
      {{1, 1, 1, 0.998f}, true, true, false},  // a primitive: the flag follows the alpha
      {{1, 1, 1, 0.5f}, false, true, true},  // blended by alpha, shadowed by the flag
      {{1, 1, 1, 1}, true, true, false},
  };
  for (const Case& c : cases) {
    World3D one;
    ObjectId id = one.draw_box({1, 1, 1}, c.color);
    Material m = one.object(id)->mesh->material;
    EXPECT_EQ(m.transparent, c.color[3] < 0.999f);
    m.transparent = c.transparent_flag;
    ASSERT_TRUE(one.set_material(id, m));
    RenderFrame f = world_build_frame(one, 1);
    ASSERT_EQ(f.draws.size(), 1u);
    EXPECT_EQ(f.draws[0].transparent, c.transparent) << c.color[3];
    EXPECT_EQ(f.draws[0].cast_shadow, c.cast_shadow) << c.color[3];
  }
  ObjectId box = w.draw_box({1, 1, 1}, {1, 1, 1, 1});
  Material basic;
  basic.model = ShadingModel::Basic;
  ASSERT_TRUE(w.set_material(box, basic));
  ASSERT_TRUE(w.set_pickable(box, false));
  const DrawItem d = world_build_frame(w, 1).draws.at(0);
  EXPECT_TRUE(d.unlit);
  EXPECT_FALSE(d.pbr);
  EXPECT_FALSE(d.pickable);
  EXPECT_FALSE(d.on_top);
  EXPECT_FALSE(d.glow_shell);
}

TEST(Frame, BatchesParticlesAndLines) {
  World3D w;
  InstancedBatch hidden(MeshKey::Box{1, 1, 1}, 2);
  ASSERT_TRUE(hidden.set_visible(0, false));
  ASSERT_TRUE(hidden.set_visible(1, false));
  w.add_instanced_batch(std::move(hidden));
  w.add_instanced_batch(InstancedBatch(MeshKey::Box{1, 1, 1}, 0));  // no instances: no draw
  w.add_point_batch(point_batch_new(3, 0.5f));

  ParticleSettings s;
  s.start_size = 0.2f;
  s.end_size = 0;
  s.end_color = {0, 0, 1, 0};
  s.lifetime_min = s.lifetime_max = 0.5f;
  s.acceleration = {0, 0, 0};
  s.velocity_min = s.velocity_max = {0, 0, 0};
  s.emit_radius = 0;
  ParticleSystem ps(s);
  ps.burst(1);
  w.add_particle_system(std::move(ps));

  LineBatch single;
  single.push_segment({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1});
  w.add_line_batch(std::move(single));
  w.draw_line({0, 0, 0}, {0, 9, 0}, {1, 1, 1, 1}, true);

  RenderFrame f = world_build_frame(w, 1);
  ASSERT_EQ(f.instanced.size(), 3u);
  EXPECT_EQ(f.instanced[0].instance_count(), 0u);  // all hidden: a draw of nothing
  EXPECT_EQ(f.instanced[1].instance_count(), 3u);
  EXPECT_EQ((*f.instanced[1].instances)[0].scale, 0.5f);
  EXPECT_EQ(f.instanced[2].instance_count(), 1u);
  EXPECT_EQ(f.instanced[2].mesh_key, mesh_cache_get(MeshKey::Box{1, 1, 1}).first);
  ASSERT_EQ(f.line_batches.size(), 1u);
  EXPECT_EQ(f.line_batches[0].vertices->size(), 2u);
  EXPECT_EQ(f.line_segments.size(), 1u);
  // Bounds: the points (±0.5), the particle (± max(0.2, 0, 0.05)) and the line batch's (1, 1, 1).
  EXPECT_EQ(f.bounds.min, (Vec3{-0.5f, -0.5f, -0.5f}));
  EXPECT_EQ(f.bounds.max, (Vec3{1, 1, 1}));

  // Past its life fraction 1 the particle takes the end colour and a size of at least 0.001.
  w.particle_systems[0].update(0.49f);
  ASSERT_EQ(w.particle_systems[0].active_count(), 1u);
  InstanceRecord r = (*world_build_frame(w, 1).instanced[2].instances)[0];
  EXPECT_NEAR(r.scale, 0.2f * (0.01f / 0.5f), 1e-5f);
  EXPECT_NEAR(r.emissive, (1 - 0.5f * 0.98f) * 1.2f, 1e-5f);

  // Frames share the packed lists and line buffers until their batch changes, and outlive the
  // world.
  RenderFrame again = world_build_frame(w, 1);
  EXPECT_EQ(again.instanced[1].instances, f.instanced[1].instances);
  EXPECT_EQ(again.line_batches[0].vertices, f.line_batches[0].vertices);
  w.line_batch_list[0].push_segment({0, 0, 0}, {2, 0, 0}, {1, 0, 0, 1});
  EXPECT_EQ(world_build_frame(w, 1).line_batches[0].vertices->size(), 4u);
  EXPECT_EQ(f.line_batches[0].vertices->size(), 2u);
}

TEST(Frame, ParticleColourAndSizeFollowTheLife) {
  ParticleSettings s;
  s.start_size = s.end_size = 0;  // drawn at the floor of 0.001
  s.start_color = {1, 0, 0, 1};
  s.end_color = {0, 0, 1, 0};
  s.lifetime_min = s.lifetime_max = 1;
  World3D w;
  w.add_particle_system(ParticleSystem(s));
  w.particle_systems[0].burst(1);
  InstanceRecord young = (*world_build_frame(w, 1).instanced[0].instances)[0];
  EXPECT_EQ(young.color, (Vec3{1, 0, 0}));
  EXPECT_EQ(young.scale, 0.001f);
  w.update_particles(0.999f);
  InstanceRecord old = (*world_build_frame(w, 1).instanced[0].instances)[0];
  expect_near(old.color, {0, 0, 1}, 2e-3f);
  w.update_particles(0.01f);
  EXPECT_TRUE(world_build_frame(w, 1).instanced.empty());
}

TEST(Frame, HostileNumbersNeverBreakAFrame) {
  World3D w;
  ObjectId box = w.draw_box({1, 1, 1}, {1, 1, 1, 1});
  ObjectId inf = w.draw_sphere(1, {1, 1, 1, 1});
  ASSERT_TRUE(w.set_position(box, {NAN, 0, 0}));
  ASSERT_TRUE(w.set_scale(inf, {INFINITY, 1, -INFINITY}));
  w.look_at({NAN, 0, 0}, {0, 0, 0});
  RenderFrame f = world_build_frame(w, NAN);
  EXPECT_FALSE(f.bounds.empty());
  w.camera.fov_deg = 0;
  w.camera.near = w.camera.far = 1;
  (void)world_build_frame(w, INFINITY);
}

TEST(Frame, ShadowCasters) {
  World3D w;
  ObjectId a = w.draw_box({2, 2, 2}, {1, 1, 1, 1});
  ObjectId b = w.draw_box({1, 1, 1}, {1, 1, 1, 0.5f});  // transparent: casts none
  ObjectId c = w.draw_sphere(1, {1, 1, 1, 1});
  ASSERT_TRUE(w.set_position(c, {10, 0, 0}));
  ASSERT_TRUE(w.object(b));
  w.frustum_culling = false;
  RenderFrame f = world_build_frame(w, 1);
  uint64_t box_key = w.object(a)->mesh->mesh_key;

  Aabb none;
  EXPECT_TRUE(shadow_casters(f.draws, [](uint64_t) { return std::optional<uint32_t>(); }, none).empty());
  EXPECT_TRUE(none.empty());

  Aabb box;
  auto casters = shadow_casters(
      f.draws, [&](uint64_t key) { return key == box_key ? std::optional<uint32_t>(7) : std::optional<uint32_t>(3); },
      box);
  ASSERT_EQ(casters.size(), 2u);  // the sphere and the opaque box, in frame order
  EXPECT_EQ(casters[0].entry, 3u);
  EXPECT_EQ(casters[1].entry, 7u);
  EXPECT_EQ(casters[0].model_matrix[12], 10);
  EXPECT_EQ(box.min, (Vec3{-1, -1, -1}));
  EXPECT_EQ(box.max, (Vec3{11, 1, 1}));

  // A caster with an empty mesh is returned and leaves the box as it was.
  DrawItem empty;
  empty.mesh = SharedMesh(Mesh{});
  Aabb still;
  EXPECT_EQ(shadow_casters(std::span(&empty, 1), [](uint64_t) { return std::optional<uint32_t>(1); }, still).size(), 1u);
  EXPECT_TRUE(still.empty());
}

}  // namespace
