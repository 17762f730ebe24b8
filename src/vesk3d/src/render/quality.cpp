// Quality levels and the adaptive window that moves between them, spot-cone clamps and the
// shadow-cache keys.
#include <algorithm>
#include <cmath>

#include "vesk3d/geom/hash.h"
#include "view.h"

namespace vesk3d::render_testing {

namespace {

// Frame times averaged for one decision; at 60 frames a second a window lasts half a second.
constexpr size_t kWindow = 30;
constexpr float kSlowFrame = 0.025f;  // a window slower than this steps down
constexpr float kFastFrame = 1.0f / 55;  // four windows faster than this step up
constexpr float kPause = 0.25f;  // a gap this long starts the window again

}  // namespace

LevelParams level_params(uint8_t level, uint32_t max_shadow_size) {
  switch (level) {
    case 0: return {0.75f, 1, 0, 1024, false};
    case 1: return {1.0f, 2, std::min(max_shadow_size, 1024u), 2048, true};
    default: return {1.0f, 4, std::min(max_shadow_size, 2048u), 4096, true};
  }
}

// Keeps the outer angle from falling below the inner one: inner 40 with outer 30 gives 40 and 40,
// and inner 100 with outer 20 gives 89 and 89.5.
std::pair<float, float> spot_angles(float inner_deg, float outer_deg) {
  float inner = std::min(std::max(inner_deg, 0.5f), 89.0f);
  float lo = std::min(std::max(inner_deg, 0.5f), 89.5f);
  float outer = std::min(std::max(outer_deg, lo), 89.5f);
  return {inner, outer};
}

// One slow window lowers the level at once, while raising it takes four fast windows in a row, 120
// samples. A window between the two limits resets that count, which keeps the level from swinging.
// The first call and a pause have no usable sample and just empty the window.
void adaptive_step(AdaptiveState& s, Clock::time_point now, uint8_t max_quality) {
  std::optional<Clock::time_point> previous = s.last;
  s.last = now;
  float sample = previous ? std::chrono::duration<float>(now - *previous).count() : 0.0f;
  if (!previous || !(sample > 0) || sample >= kPause) {
    s.samples.clear();
    return;
  }
  s.samples.push_back(sample);
  if (s.samples.size() < kWindow) return;
  float mean = 0;
  for (float x : s.samples) mean += x;
  mean /= static_cast<float>(s.samples.size());
  s.samples.clear();
  if (mean > kSlowFrame) {
    s.good_windows = 0;
    if (s.level > 0) s.level -= 1;
  } else if (mean < kFastFrame) {
    uint32_t old = s.good_windows;
    s.good_windows += 1;
    if (old >= 3 && s.level < max_quality) {
      s.level += 1;
      s.good_windows = 0;
    }
  } else {
    s.good_windows = 0;
  }
}

uint64_t shadow_key_light(uint32_t edge, const Vec3& light_dir, size_t casters) {
  SipHasher13 h;
  h.write_u32(edge);
  for (float v : light_dir) h.write_f32(v);
  h.write_u64(casters);
  return h.finish();
}

// Builds on the light key, so a new direction, edge or caster count changes this key too. The box
// is hashed because the light's matrix is fitted to it. Casters count in their order.
uint64_t shadow_key_placement(uint64_t key_light, const Aabb& box,
                              const std::vector<CasterPlacement>& casters) {
  SipHasher13 h;
  h.write_u64(key_light);
  for (float v : box.min) h.write_f32(v);
  for (float v : box.max) h.write_f32(v);
  for (const CasterPlacement& c : casters) {
    h.write_u32(c.mesh_slot);
    for (float v : c.model) h.write_f32(v);
  }
  return h.finish();
}

}  // namespace vesk3d::render_testing
