// The pure steps of the renderer: quality levels, spot cones, texture sizes and mip chains, ring
// growth, shadow-cache keys and the adaptive-quality window.
#include <gtest/gtest.h>

#include "vesk3d/render/testing.h"

namespace {

namespace rt = vesk3d::render_testing;
using namespace std::chrono_literals;

// Levels 1 and 2 appear twice to show how the adapter's shadow limit acts: level 2 gets 1024 under
// a limit of 1024 and 2048 under 2048, while level 1 stays at 1024 under both. Level 0 has a
// shadow edge of 0 even though the limit allows 1024.
TEST(Tables, QualityLevels) {
  struct Case {
    uint8_t level;
    uint32_t max_shadow;
    float scale;
    uint32_t samples, shadow, limit;
    bool pbr;
  };
  const Case cases[] = {
      {0, 1024, 0.75f, 1, 0, 1024, false},  {1, 1024, 1.0f, 2, 1024, 2048, true},
      {1, 2048, 1.0f, 2, 1024, 2048, true}, {2, 1024, 1.0f, 4, 1024, 4096, true},
      {2, 2048, 1.0f, 4, 2048, 4096, true},
  };
  for (const Case& c : cases) {
    rt::LevelParams p = rt::level_params(c.level, c.max_shadow);
    SCOPED_TRACE(int(c.level));
    EXPECT_EQ(p.render_scale, c.scale);
    EXPECT_EQ(p.samples, c.samples);
    EXPECT_EQ(p.shadow_edge, c.shadow);
    EXPECT_EQ(p.texture_limit, c.limit);
    EXPECT_EQ(p.pbr, c.pbr);
  }
}

// The inner angle is held to 0.5–89 and the outer to 0.5–89.5, and the outer is first raised to
// the inner as it was passed in, not as clamped. So {95, 10} gives an outer of 89.5, and {89.2,
// 89.1} gives 89 and 89.2.
TEST(Tables, SpotAngles) {
  struct Case {
    float inner, outer, want_inner, want_outer;
  };
  const Case cases[] = {
      {95, 100, 89, 89.5f}, {95, 10, 89, 89.5f}, {20, 30, 20, 30}, {20, 10, 20, 20},
      {0, 0, 0.5f, 0.5f},   {-5, 40, 0.5f, 40},  {89.2f, 89.1f, 89, 89.2f},
  };
  for (const Case& c : cases) {
    auto [inner, outer] = rt::spot_angles(c.inner, c.outer);
    EXPECT_FLOAT_EQ(inner, c.want_inner) << c.inner << " " << c.outer;
    EXPECT_FLOAT_EQ(outer, c.want_outer) << c.inner << " " << c.outer;
  }
}

// Both sides are halved together until the larger one fits, rounding down but never below 1. With
// a limit of 1024, 5000x300 takes three halvings to 625x37; with 2048, 9000x1 ends at 1125x1.
TEST(Tables, TextureSizesAndMipChains) {
  EXPECT_EQ(rt::fit_texture_size(5000, 300, 4096), std::make_pair(2500u, 150u));
  EXPECT_EQ(rt::fit_texture_size(4096, 4096, 4096), std::make_pair(4096u, 4096u));
  EXPECT_EQ(rt::fit_texture_size(5000, 300, 1024), std::make_pair(625u, 37u));
  EXPECT_EQ(rt::fit_texture_size(9000, 1, 2048), std::make_pair(1125u, 1u));

  // Each level halves the one before, rounding down, so level 5 is 2500/32 = 78 by 150/32 = 4. The
  // short side stays at 1 once it gets there while the long side goes on shrinking.
  auto wide = rt::mip_chain(2500, 150);
  ASSERT_EQ(wide.size(), 12u);
  EXPECT_EQ(wide[1], std::make_pair(1250u, 75u));
  EXPECT_EQ(wide[5], std::make_pair(78u, 4u));
  EXPECT_EQ(wide.back(), std::make_pair(1u, 1u));
  // Going down to 1x1 would take 13 levels from 4096; the chain stops at 12, so its last level is
  // 2x2.
  auto big = rt::mip_chain(4096, 4096);
  ASSERT_EQ(big.size(), 12u);
  EXPECT_EQ(big.back(), std::make_pair(2u, 2u));
  EXPECT_EQ(rt::mip_chain(1, 1).size(), 1u);
  EXPECT_EQ(rt::mip_chain(1, 8).back(), std::make_pair(1u, 1u));
  EXPECT_EQ(rt::mip_chain(1, 8).size(), 4u);
}

// The capacity starts at 65536 and doubles until used + n fits. 65000 + 500 = 65500 fits and
// leaves it alone, while 65000 + 600 = 65600 forces 131072. An empty request on an empty ring
// still yields the minimum.
TEST(Tables, RingGrowth) {
  struct Case {
    uint64_t capacity, used, n, want;
  };
  const Case cases[] = {
      {0, 0, 28, 65536},          {65536, 65000, 500, 65536},  {65536, 65000, 600, 131072},
      {65536, 0, 200000, 262144}, {262144, 262144, 1, 524288}, {0, 0, 0, 65536},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rt::ring_capacity(c.capacity, c.used, c.n), c.want) << c.capacity << " " << c.used << " " << c.n;
}

TEST(Tables, ShadowCacheKeys) {
  const vesk3d::Vec3 light{0, 1, 0};
  const vesk3d::Aabb box{{-1, 0, -1}, {1, 2, 1}};
  vesk3d::Mat4 moved = vesk3d::kIdentity;
  moved[12] = 0.5f;
  // The key is built in two stages: the light's key is passed on as the start of the placement
  // key, so a change in either stage can show in the final value.
  const uint64_t a = rt::shadow_key_light(1024, light, 2);
  EXPECT_EQ(a, rt::shadow_key_light(1024, light, 2));
  EXPECT_NE(a, rt::shadow_key_light(2048, light, 2));
  EXPECT_NE(a, rt::shadow_key_light(1024, {0, 0.99f, 0.1f}, 2));
  EXPECT_NE(a, rt::shadow_key_light(1024, light, 3));

  std::vector<rt::CasterPlacement> casters{{0, vesk3d::kIdentity}, {1, vesk3d::kIdentity}};
  const uint64_t b = rt::shadow_key_placement(a, box, casters);
  EXPECT_EQ(b, rt::shadow_key_placement(a, box, casters));
  auto changed = casters;
  changed[1].model = moved;
  EXPECT_NE(b, rt::shadow_key_placement(a, box, changed));
  // Starting again from the original casters leaves the mesh slot as the sole difference;
  // otherwise the moved matrix alone could make the keys differ.
  changed = casters;
  changed[0].mesh_slot = 7;
  EXPECT_NE(b, rt::shadow_key_placement(a, box, changed));
  EXPECT_NE(b, rt::shadow_key_placement(a, {{-1, 0, -1}, {1, 3, 1}}, casters));
}

// Steps the window `n` times, `gap` apart, from `t`.
void frames(rt::AdaptiveState& s, rt::Clock::time_point& t, int n, std::chrono::microseconds gap,
            uint8_t max_quality) {
  // Time moves on before each step, so n steps measure n gaps. Because t belongs to the caller, a
  // following call continues the same timeline and its first gap is measured from the last frame
  // of the previous one.
  for (int i = 0; i < n; ++i) {
    t += gap;
    rt::adaptive_step(s, t, max_quality);
  }
}

TEST(Adaptive, PauseRestartsTheWindow) {
  rt::AdaptiveState s;
  s.level = 1;
  rt::Clock::time_point t{};
  rt::adaptive_step(s, t, 2);  // the first frame has nothing to measure
  EXPECT_TRUE(s.samples.empty());
  // A window is 30 frames long, so 29 samples leave it one short and no decision on the level has
  // been made yet. The 300 ms gap that follows is treated as a pause: it drops the samples and
  // leaves the level alone.
  frames(s, t, 29, 10ms, 2);
  EXPECT_EQ(s.samples.size(), 29u);
  frames(s, t, 1, 300ms, 2);
  EXPECT_TRUE(s.samples.empty());
  EXPECT_EQ(s.level, 1);
  EXPECT_EQ(s.good_windows, 0u);
}

TEST(Adaptive, SlowWindowsStepDownAndFourFastOnesStepUp) {
  rt::AdaptiveState s;
  s.level = 2;
  rt::Clock::time_point t{};
  rt::adaptive_step(s, t, 2);
  // The frame counts here are multiples of 30, so every call ends exactly on a window boundary and
  // the level can be read straight after it.
  frames(s, t, 30, 30ms, 2);
  EXPECT_EQ(s.level, 1);
  frames(s, t, 30, 30ms, 2);
  frames(s, t, 30, 30ms, 2);
  EXPECT_EQ(s.level, 0);  // and stays there
  // Three fast windows count; the fourth steps up and starts counting again.
  frames(s, t, 90, 10ms, 2);
  EXPECT_EQ(s.level, 0);
  EXPECT_EQ(s.good_windows, 3u);
  frames(s, t, 30, 10ms, 2);
  EXPECT_EQ(s.level, 1);
  EXPECT_EQ(s.good_windows, 0u);
  // A window between the two thresholds resets the count.
  frames(s, t, 90, 10ms, 2);
  frames(s, t, 30, 20ms, 2);
  EXPECT_EQ(s.good_windows, 0u);
  EXPECT_EQ(s.level, 1);
  // Never above the adapter's maximum.
  frames(s, t, 120, 10ms, 1);
  EXPECT_EQ(s.level, 1);
}

}  // namespace
