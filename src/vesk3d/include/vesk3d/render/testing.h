// For tests of the 3D renderer: the pure steps behind its tables, a look into a view's caches
// and adaptive state, and the switch that gives a view on the software adapter the profile of a
// hardware one, so that multisampling, resolves and the level-1 and level-2 passes run on a
// machine without a GPU. Nothing here is for the program itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "vesk3d/render/renderer.h"

namespace vesk3d::render_testing {

enum class AdapterProfile : uint8_t { Software, HardwareUnified, HardwareDedicated };
// The profile's max_samples, max_shadow_size and max_quality, and its current level.
void set_adapter_profile(RenderView& view, AdapterProfile profile);

// What a quality level allows; shadow_edge 0 means no shadow map.
struct LevelParams {
  float render_scale;
  uint32_t samples;
  uint32_t shadow_edge;
  uint32_t texture_limit;
  bool pbr;
};
LevelParams level_params(uint8_t level, uint32_t max_shadow_size);

// The inner and outer cone angles (degrees) a spot light is drawn with.
std::pair<float, float> spot_angles(float inner_deg, float outer_deg);

// The size a texture is uploaded at under a size limit, and the sizes of its mip levels.
std::pair<uint32_t, uint32_t> fit_texture_size(uint32_t width, uint32_t height, uint32_t limit);
std::vector<std::pair<uint32_t, uint32_t>> mip_chain(uint32_t width, uint32_t height);

// The capacity of a ring buffer holding `capacity` bytes with `used` taken, asked for `n` more:
// unchanged when they fit.
uint64_t ring_capacity(uint64_t capacity, uint64_t used, uint64_t n);

// The two keys of the shadow cache: A of the light and the caster count, B of A and placement.
struct CasterPlacement {
  uint32_t mesh_slot;
  Mat4 model;
};
uint64_t shadow_key_light(uint32_t edge, const Vec3& light_dir, size_t casters);
uint64_t shadow_key_placement(uint64_t key_light, const Aabb& box,
                              const std::vector<CasterPlacement>& casters);

// The adaptive-quality window.
using Clock = std::chrono::steady_clock;
struct AdaptiveState {
  std::vector<float> samples;
  std::optional<Clock::time_point> last;
  uint32_t good_windows = 0;
  uint8_t level = 0;
};
void adaptive_step(AdaptiveState& state, Clock::time_point now, uint8_t max_quality);
AdaptiveState adaptive_state(const RenderView& view);
// The clock the view's adaptive frames are timed by (empty: the steady clock), so that a test
// can give frames any spacing without waiting for it.
void set_adaptive_clock(RenderView& view, std::function<Clock::time_point()> clock);

// Cache contents: the slot of a texture key (none when absent or failed), whether it failed,
// the count of cached textures and live GPU meshes, and the custom shaders compiled so far.
std::optional<uint32_t> texture_slot(const RenderView& view, uint64_t content_hash);
bool texture_failed(const RenderView& view, uint64_t content_hash);
size_t live_textures(const RenderView& view);
size_t live_meshes(const RenderView& view);
uint32_t custom_shader_compiles(const RenderView& view);

}  // namespace vesk3d::render_testing
