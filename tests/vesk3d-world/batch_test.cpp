// Batches and their byte uploads, particle systems, the ground grid.
#include <cstring>

#include "vesk3d/world/batch.h"
#include "vesk3d/world/particles.h"
#include "vesk3d/world/scene_settings.h"
#include "world_support.h"

namespace {

using namespace vesk3d_test;

// Drives batches, particle systems and the grid through their public calls and compares counts,
// contents and exact error texts. Upload data is made by le_floats, which writes each float as
// four bytes, lowest first, whatever the host's byte order, and the tests then read it back
// through the typed accessors. Batches and line batches hand out shared lists that are reused
// until a change, and an older list must keep its contents after that change. Particles are tested
// with fixed seeds or with ranges narrowed to one value, so the random draws cannot alter the
// result.
std::vector<uint8_t> le_floats(std::initializer_list<float> values) {
  std::vector<uint8_t> out;
  for (float v : values) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
  }
  return out;
}

TEST(Batch, BulkUploadsFailWholeOrWriteAll) {
  InstancedBatch b(MeshKey::Box{1, 1, 1}, 4);
  using Upload = BatchResult<size_t> (InstancedBatch::*)(size_t, std::span<const uint8_t>);
  struct Case {
    Upload upload;
    size_t offset, bytes;
    const char* error;  // null: succeeds
  };
  // The rejected uploads come first because the loop checks after each that colour 3 is still
  // white, and the last row overwrites it. The offset counts instances, not bytes: 8 bytes of
  // scales at 3 are two floats, hence [3..5). An empty upload may start at the length, 4, but not
  // at 5. With SIZE_MAX the end of the range stops at the largest value instead of wrapping to a
  // small one that would pass the check.
  const Case cases[] = {
      {&InstancedBatch::set_positions_bytes, 0, 13, "invalid byte buffer length 13: must be a multiple of 12"},
      {&InstancedBatch::set_scales_bytes, 3, 8, "batch range [3..5) out of bounds for length 4"},
      {&InstancedBatch::set_colors_bytes, 5, 0, "batch range [5..5) out of bounds for length 4"},
      {&InstancedBatch::set_emissive_bytes, SIZE_MAX, 8, "batch range [18446744073709551615..18446744073709551615) out of bounds for length 4"},
      {&InstancedBatch::set_packed_instances_bytes, 0, 160, "batch range [0..5) out of bounds for length 4"},
      {&InstancedBatch::set_positions_bytes, 4, 0, nullptr},
      {&InstancedBatch::set_colors_bytes, 2, 32, nullptr},
  };
  b.packed_instances();
  for (const Case& c : cases) {
    // Zero bytes differ from the initial white, so a partial write of colours would show.
    std::vector<uint8_t> bytes(c.bytes, 0);
    auto r = (b.*c.upload)(c.offset, bytes);
    if (c.error) {
      ASSERT_FALSE(r) << c.error;
      EXPECT_EQ(r.error().text(), c.error);
      EXPECT_EQ(b.colors()[3], (Vec4{1, 1, 1, 1}));
    } else {
      ASSERT_TRUE(r) << r.error().text();
      // The result counts instances: 32 bytes of colours at 16 each make 2. The other successful
      // row uploads nothing, so 12 gives 0.
      EXPECT_EQ(*r, c.bytes / (c.upload == &InstancedBatch::set_colors_bytes ? 16 : 12));
    }
  }
  EXPECT_EQ(b.colors()[1], (Vec4{1, 1, 1, 1}));
  EXPECT_EQ(b.colors()[2], (Vec4{0, 0, 0, 0}));

  ASSERT_TRUE(b.set_packed_instances_bytes(1, le_floats({1, 2, 3, 0.5f, 0.2f, 0.3f, 0.4f, 2})));
  EXPECT_EQ(b.positions()[1], (Vec3{1, 2, 3}));
  EXPECT_EQ(b.scales()[1], 0.5f);
  // A packed record is eight floats: position, scale, red, green, blue and emissive. It has no
  // alpha, which becomes 1.
  EXPECT_EQ(b.colors()[1], (Vec4{0.2f, 0.3f, 0.4f, 1}));
  EXPECT_EQ(b.emissive()[1], 2.0f);
  auto set = b.set_instance(4, {0, 0, 0}, 1, {1, 1, 1, 1}, 0);
  EXPECT_EQ(set.error().text(), "batch range [4..5) out of bounds for length 4");
}

TEST(Batch, PackingAndBoundsSkipHiddenInstances) {
  InstancedBatch b(MeshKey::Box{1, 1, 1}, 3);
  ASSERT_TRUE(b.set_positions_bytes(0, le_floats({0, 0, 0, 10, 0, 0, -5, 0, 0})));
  ASSERT_TRUE(b.set_scales_bytes(0, le_floats({1, -2, 0})));
  ASSERT_TRUE(b.set_visible(2, false));
  EXPECT_EQ(b.visible_count(), 2u);
  const SharedInstances first = b.packed_instances();
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ((*first)[1].position, (Vec3{10, 0, 0}));
  EXPECT_EQ(b.packed_instances(), first);  // unchanged: the same shared list
  Aabb box = b.bounds();
  // The box reaches 1 per unit of scale, and a negative scale counts by its size: the second
  // instance spans 10 ± 2 in x and ± 2 in y and z. The hidden one at -5 would otherwise set the
  // minimum x.
  EXPECT_EQ(box.min, (Vec3{-1, -2, -2}));
  EXPECT_EQ(box.max, (Vec3{12, 2, 2}));
  ASSERT_TRUE(b.set_visible(2, true));
  EXPECT_EQ(b.packed_instances()->size(), 3u);
  EXPECT_EQ(first->size(), 2u);  // a frame holding the old list keeps it
  // Scale 0 counts as 0.01 in the bounds, so the instance now shown reaches from -5 to -5.01.
  EXPECT_EQ(b.bounds().min[0], -5.01f);

  b.resize(5);
  EXPECT_EQ(b.count(), 5u);
  // Instances added by resize start out visible.
  EXPECT_EQ(b.visible()[4], 1);

  PointBatch p = point_batch_new(2, 0.25f);
  EXPECT_EQ(p.batch.scales(), (std::vector<float>{0.25f, 0.25f}));
  EXPECT_EQ(p.batch.emissive()[1], 0.35f);
  // Packs first, so the change of size has to mark an already packed batch as dirty.
  p.batch.packed_instances();
  p.set_point_size(1);
  EXPECT_TRUE(p.batch.dirty());
}

TEST(Batch, LineBatches) {
  LineBatch l(2);
  EXPECT_EQ(l.vertices().size(), 4u);
  EXPECT_EQ(l.set_segment(2, {}, {}, {}).error().text(), "batch range [2..3) out of bounds for length 2");
  ASSERT_TRUE(l.set_segment(1, {1, 2, 3}, {4, 5, 6}, {1, 0, 0, 1}));
  // Segment 1 owns vertices 2 and 3, start then end.
  EXPECT_EQ(l.vertices()[3].position, (Vec3{4, 5, 6}));
  auto odd = l.set_vertices_bytes(0, std::vector<uint8_t>(30));
  EXPECT_EQ(odd.error().text(), "invalid byte buffer length 30: must be a multiple of 28");
  // Here the offset counts vertices, not segments, so 3 is the last of the four. Each takes 28
  // bytes: three floats of position and four of colour.
  ASSERT_EQ(*l.set_vertices_bytes(3, le_floats({7, 8, 9, 0, 1, 0, 1})), 1u);
  EXPECT_EQ(l.vertices()[3].color, (Vec4{0, 1, 0, 1}));
  SharedLineVertices shared = l.shared_vertices();
  EXPECT_EQ(l.shared_vertices(), shared);
  l.push_segment({}, {}, {});
  EXPECT_EQ(l.shared_vertices()->size(), 6u);
  // The push goes into a new list; the one handed out before still has its four vertices.
  EXPECT_EQ(shared->size(), 4u);
}

std::vector<Particle> sequence(uint64_t seed) {
  ParticleSettings s;
  s.seed = seed;
  ParticleSystem ps(s);
  ps.burst(20);
  return ps.particles();
}

TEST(Particles, SeedsAndBursts) {
  auto same = [](const std::vector<Particle>& a, const std::vector<Particle>& b) {
    // Compares bytes, so the sequences must agree bit for bit and not just within a tolerance.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Particle)) == 0;
  };
  // Seed 0 gives the same particles as this constant, so the two cannot be used as different
  // seeds.
  EXPECT_TRUE(same(sequence(0), sequence(0x9E3779B97F4A7C15ULL)));
  EXPECT_FALSE(same(sequence(1), sequence(0x9E3779B97F4A7C15ULL)));

  ParticleSettings s;
  s.max_particles = 10;
  ParticleSystem ps(s);
  ps.burst(8);
  // Only two places are left under the cap of 10, and the remaining 98 particles are dropped.
  ps.burst(100);
  EXPECT_EQ(ps.active_count(), 10u);
  // Spawned within the emitter's disc and its velocity and lifetime ranges.
  for (const Particle& p : ps.particles()) {
    EXPECT_LE(std::hypot(p.position[0], p.position[2]), 0.1f);
    EXPECT_LE(std::fabs(p.position[1]), 0.025f);
    EXPECT_GE(p.velocity[1], 1.5f);
    EXPECT_LE(p.velocity[1], 3.0f);
    EXPECT_GE(p.lifetime, 0.8f);
    EXPECT_LE(p.lifetime, 1.6f);
  }

  // A script asking for 10¹² particles gets a working system, not an allocation of terabytes.
  s.max_particles = 1'000'000'000'000;
  ParticleSystem huge(s);
  // The space reserved up front is bounded and does not follow max_particles; the burst below
  // shows that the list still grows past it.
  EXPECT_LE(huge.particles().capacity(), 4096u);
  huge.burst(5000);
  EXPECT_EQ(huge.active_count(), 5000u);
}

TEST(Particles, EmissionAndMotion) {
  ParticleSettings s;
  s.emit_rate = 10;
  // With no radius and with equal minimum and maximum values, a particle's path can be computed by
  // hand.
  s.emit_radius = 0;
  s.velocity_min = s.velocity_max = {1, 0, 0};
  s.acceleration = {0, -10, 0};
  s.lifetime_min = s.lifetime_max = 1;
  ParticleSystem ps(s);
  ps.update(0.05f);
  EXPECT_EQ(ps.active_count(), 0u);
  // 10 per second for 0.05 s is half a particle, which is carried over; the next step completes
  // one.
  EXPECT_FLOAT_EQ(ps.emit_accumulator(), 0.5f);
  ps.update(0.05f);
  ASSERT_EQ(ps.active_count(), 1u);
  // The velocity is updated first, and moves the particle in the same step.
  Particle p = ps.particles()[0];
  // Emission comes before motion, so the new particle has already been moved by the whole step.
  EXPECT_FLOAT_EQ(p.age, 0.05f);
  EXPECT_FLOAT_EQ(p.velocity[1], -0.5f);
  EXPECT_FLOAT_EQ(p.position[0], 0.05f);
  EXPECT_FLOAT_EQ(p.position[1], -0.025f);

  uint64_t rng = ps.rng_state();
  // A step that is zero, negative or not finite changes nothing, not even the random state, so
  // later particles stay reproducible.
  for (float dt : {0.0f, -1.0f, NAN, INFINITY}) ps.update(dt);
  EXPECT_EQ(ps.active_count(), 1u);
  EXPECT_EQ(ps.rng_state(), rng);
  EXPECT_FLOAT_EQ(ps.particles()[0].age, 0.05f);

  // Dead particles are replaced by the last one, which is updated in the same pass.
  ps.settings.emit_rate = 0;
  ps.burst(2);
  // The oldest particle reaches 0.05 + 0.96 = 1.01, past its lifetime of 1, and the last one takes
  // its slot. Were that slot not visited again, the moved particle would keep age 0.
  ps.update(0.96f);
  EXPECT_EQ(ps.active_count(), 2u);
  for (const Particle& q : ps.particles()) EXPECT_FLOAT_EQ(q.age, 0.96f);

  // An unbounded emission rate fills the system to its cap and leaves the accumulator sane.
  ps.settings.emit_rate = INFINITY;
  ps.settings.max_particles = 50;
  ps.update(0.01f);
  EXPECT_EQ(ps.active_count(), 50u);
  EXPECT_EQ(ps.emit_accumulator(), 0.0f);
}

TEST(Grid, StepsAndLimits) {
  struct Case {
    Aabb box;
    size_t lines;
    float first_x;
  };
  // The longer side picks the step, and lines are counted with both ends: 20 / 1 + 1 = 21 each way
  // makes 42. In the third row the box widens to whole steps, giving x lines at 0 and 0.5 and a
  // single z line.
  const Case cases[] = {
      {{{-1, 0, -1}, {1, 0, 1}}, 10, -1},  // span 2: step 0.5, five lines each way
      {{{-10, 0, -10}, {10, 0, 10}}, 42, -10},  // span 20: step 1
      {{{0.3f, 0, 0}, {0.4f, 0, 0}}, 3, 0},  // span at least 1: step 0.5, x in [0, 0.5]
      {{{-2400, 0, -2400}, {2400, 0, 2400}}, 50, -2400},  // span 4800: step 200
      {{{-3000, 0, -3000}, {3000, 0, 3000}}, 26, -3000},  // span 6000: step 500
      {{{0, 0, NAN}, {12, 0, NAN}}, 0, 0},  // NaN z span: the x span; NaN z lines: none
      {Aabb{}, 0, 0},
      {{{-INFINITY, 0, 0}, {0, 0, 0}}, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<LineSegment> lines = grid_lines_for_bounds(c.box);
    EXPECT_EQ(lines.size(), c.lines) << c.box.min[0];
    if (!lines.empty()) {
      EXPECT_EQ(lines[0].from[0], c.first_x);
    }
  }
  auto grid = grid_lines_for_bounds({{-1, 0, -1}, {1, 0, 1}});
  EXPECT_EQ(grid[0].color, (Vec4{1, 1, 1, 0.21f}));
  EXPECT_EQ(grid[0].to, (Vec3{-1, 0, 1}));
  // The lines of constant x come first, so index 5 is the first line of constant z.
  EXPECT_EQ(grid[5].from, (Vec3{-1, 0, -1}));
  EXPECT_EQ(grid[5].to, (Vec3{1, 0, -1}));
  // The 1-2-5 steps go on past 200, so a huge box still gets at most 25 lines each way.
  const size_t huge = grid_lines_for_bounds({{-1e30f, 0, -1e30f}, {1e30f, 0, 1e30f}}).size();
  EXPECT_GE(huge, 2u);
  EXPECT_LE(huge, 50u);

  World3D w;
  w.draw_grid(0.2f);  // at least 1
  // A half extent of 1 gives the box from -1 to 1 and its ten lines. Each call adds to the world's
  // lines, so three calls make 30.
  EXPECT_EQ(w.lines.size(), 10u);
  w.draw_grid(INFINITY);  // a non-finite half extent counts as 1
  w.draw_grid(NAN);
  EXPECT_EQ(w.lines.size(), 30u);
}

}  // namespace
