// The capability report: what the 3D engine of this build can do, asked by scripts and tools
// before they use optional features.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

namespace vesk3d {

enum class RenderBackend : uint8_t { D3d12Hardware, D3d12Warp, Vulkan, Webgl2, Webgpu, SoftwareCpu, None };
enum class BuildProfile : uint8_t { Tiny, Standard, Full };

struct Capabilities {
  uint32_t max_samples = 0;
  uint32_t max_textures = 0;
  uint32_t max_texture_size = 0;
  RenderBackend backend = RenderBackend::None;
  BuildProfile build_profile = BuildProfile::Standard;
  bool instancing = false;
  bool pbr = false;
  bool shadows = false;
  bool hdr = false;
  bool custom_shader = false;
  bool post_processing = false;
  bool gpu_skinning = false;
  bool gpu_compute = false;
  bool mrt = false;
  bool headless_capture = false;
};

// The fixed values of this build (not a probe of the device): 4 samples, 4090 textures (the
// renderer's 4092 slots less its two defaults), 4096-pixel edges, the Vulkan backend.
Capabilities build_capabilities();

// Keys in the order "build_profile", "backend", the ten flags, "max_samples", "max_textures",
// "max_texture_size"; the enumerations as their texts ("standard", "vulkan", …).
nlohmann::ordered_json capabilities_to_json(const Capabilities& caps);

}  // namespace vesk3d
