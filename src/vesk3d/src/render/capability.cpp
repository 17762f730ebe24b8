/*
 * Produces a fixed description of what the renderer offers and turns such a description into JSON.
 * build_capabilities takes no input and asks no device, so its answer is the same on every call.
 * capabilities_to_json writes whatever struct it is handed, with the enums turned into text by the
 * two helpers, and the ordered object keeps its keys in the order they are assigned.
 */
#include "vesk3d/render/capability.h"

namespace vesk3d {

namespace {

const char* backend_text(RenderBackend b) {
  switch (b) {
    case RenderBackend::D3d12Hardware: return "d3d12-hardware";
    case RenderBackend::D3d12Warp: return "d3d12-warp";
    case RenderBackend::Vulkan: return "vulkan";
    case RenderBackend::Webgl2: return "webgl2";
    case RenderBackend::Webgpu: return "webgpu";
    case RenderBackend::SoftwareCpu: return "software-cpu";
    case RenderBackend::None: return "none";
  }
  // Reached when the value matches no case, such as an integer cast to the enum; it then reads the
  // same as None.
  return "none";
}

const char* profile_text(BuildProfile p) {
  switch (p) {
    case BuildProfile::Tiny: return "tiny";
    case BuildProfile::Standard: return "standard";
    case BuildProfile::Full: return "full";
  }
  return "standard";
}

}  // namespace

Capabilities build_capabilities() {
  Capabilities c;
  c.max_samples = 4;
  c.max_textures = 4090;
  c.max_texture_size = 4096;
  c.backend = RenderBackend::Vulkan;
  c.build_profile = BuildProfile::Standard;
  c.instancing = c.pbr = c.shadows = c.hdr = c.custom_shader = c.post_processing = true;
  c.headless_capture = true;
  c.gpu_skinning = c.gpu_compute = c.mrt = false;
  return c;
}

nlohmann::ordered_json capabilities_to_json(const Capabilities& c) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["build_profile"] = profile_text(c.build_profile);
  j["backend"] = backend_text(c.backend);
  j["instancing"] = c.instancing;
  j["pbr"] = c.pbr;
  j["shadows"] = c.shadows;
  j["hdr"] = c.hdr;
  j["custom_shader"] = c.custom_shader;
  j["post_processing"] = c.post_processing;
  j["gpu_skinning"] = c.gpu_skinning;
  j["gpu_compute"] = c.gpu_compute;
  j["mrt"] = c.mrt;
  j["headless_capture"] = c.headless_capture;
  j["max_samples"] = c.max_samples;
  j["max_textures"] = c.max_textures;
  j["max_texture_size"] = c.max_texture_size;
  return j;
}

}  // namespace vesk3d
