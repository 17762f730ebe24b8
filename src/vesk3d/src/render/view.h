// The RenderView's insides, shared by the files of the renderer: set-up and pipelines (view,
// pipelines), the embedded program (program), GPU caches and uploads (caches, upload),
// readback, frame recording (record) and the quality levels (quality).
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vesk-rhi/gpu.h"
#include "vesk3d/render/renderer.h"
#include "vesk3d/render/testing.h"

namespace vesk3d::render {

namespace gpu = vesk_rhi::gpu;
using vesk_pal::Result;
using vesk_pal::Status;
using Clock = std::chrono::steady_clock;

// ---- the shading program --------------------------------------------------------------------

enum Entry : uint8_t {
  kVs,
  kPs,
  kPsShadow,
  kVsLine,
  kPsLine,
  kVsCaster,
  kVsInst,
  kPsInst,
  kVsFullscreen,
  kPsBloomExtract,
  kPsBloomBlur,
  kPsTonemap,
  kPsSkybox,
  kEntryCount
};
std::string_view program_source();
const char* entry_name(Entry e);
gpu::ShaderStage entry_stage(Entry e);

// ---- limits ---------------------------------------------------------------------------------

inline constexpr uint32_t kHeapSlots = 4096;
inline constexpr uint32_t kTextureSlots = 4092;  // 4092…4095 hold the view's own targets
inline constexpr uint32_t kSlotBloomB = 4092, kSlotBloomA = 4093, kSlotHdr = 4094, kSlotShadow = 4095;
inline constexpr uint32_t kWhiteSlot = 0, kFlatNormalSlot = 1;
inline constexpr uint32_t kFrameBufferBytes = 1024;
inline constexpr uint64_t kMeshIdleFrames = 120;  // a mesh no frame drew for this long goes
inline constexpr uint32_t kNoMesh = UINT32_MAX;  // a cached key whose mesh cannot be drawn

// ---- pipelines ------------------------------------------------------------------------------

enum class PipelineKind : uint8_t { Mesh, Lines, Instanced, Custom, Sky };
struct PipelineKey {
  PipelineKind kind = PipelineKind::Mesh;
  // mesh 0…3, lines 0…1, instances 0, 1 (a closed mesh: back faces culled) or 3 (wireframe);
  // Custom: its pipeline index
  uint32_t mode = 0;
  uint32_t variant = 0;  // mesh modes 0, 1 and 3: a PixelVariant's bits, 0 for the general one
  bool operator==(const PipelineKey&) const = default;
};

// What a mesh draw's pixel shader can leave out, fixed in a variant of its pipeline.
struct PixelVariant {
  uint32_t model = 1;  // 0 flat, 1 lit, 2 physically based
  bool normal_map = true, shadowed = true, flow_arrows = true, clearcoat = true;
  bool local_lights = true, fog = true;
  uint32_t points = 0, spots = 0;  // local lights: 0…8 and 0…4
  bool base_map = true, metal_rough_map = true, occlusion_map = true;  // else the white default
  uint32_t bits() const;  // never 0
  static std::vector<uint32_t> constants(uint32_t bits);  // the specialization constants
};
// Slot of a standard key in a PipelineSet.
size_t set_slot(PipelineKey key);

struct PipelineSet {
  std::array<gpu::SharedPipeline, 8> pipelines;
  // Specialized mesh pipelines, made on first use: (slot << 32 | variant bits) → pipeline.
  std::unordered_map<uint64_t, gpu::SharedPipeline> variants;
  uint32_t samples = 1;
  bool hdr = false;
};

struct CustomPipeline {
  struct Variant {
    uint32_t samples;
    bool hdr;
    gpu::SharedPipeline pipeline;
  };
  std::vector<Variant> variants;
  gpu::SharedShaderBlob vs, ps;
  bool transparent = false;
};

// ---- GPU resources --------------------------------------------------------------------------

struct GpuMesh {
  gpu::SharedBuffer vertices, indices;
  uint32_t index_count = 0;
  uint64_t key = 0;
  uint64_t last_frame = 0;
  Aabb bounds;
  explicit operator bool() const { return vertices && indices; }
};

struct MeshEntry {
  uint32_t slot = kNoMesh;
  uint64_t last_frame = 0;
};

struct TextureEntry {
  bool failed = false;
  uint32_t slot = 0;
  uint64_t last_frame = 0;
};

struct CustomEntry {
  std::optional<uint32_t> slot;
  std::string error;  // a shader that failed keeps failing with its text, without a recompile
};

struct Ring {
  gpu::SharedBuffer buffer;
  uint64_t capacity = 0, used = 0;
};

struct RenderTargets {
  gpu::SharedTexture color, depth;
  uint32_t width = 1, height = 1;
  gpu::SharedTexture hdr, bloom_a, bloom_b, hdr_ms;
  uint32_t bloom_width = 1, bloom_height = 1;
  gpu::SharedTexture ldr_ms;
  uint32_t samples = 1;
  bool hdr_path = false;
  gpu::Texture& scene() const {
    if (hdr_path) return hdr_ms ? *hdr_ms : *hdr;
    return ldr_ms ? *ldr_ms : *color;
  }
};

struct ShadowCache {
  std::optional<uint64_t> light, placement;
  std::optional<Clock::time_point> last_pass;
};

}  // namespace vesk3d::render

namespace vesk3d {

class RenderView {
 public:
  render::gpu::SharedDevice device;
  std::array<render::gpu::SharedShaderBlob, render::kEntryCount> programs;
  render::gpu::SharedPipeline shadow_caster, bloom_extract, bloom_blur, tonemap;
  std::vector<render::PipelineSet> sets;
  size_t current_set = 0;
  std::vector<std::optional<render::CustomPipeline>> custom;
  std::vector<uint32_t> custom_free;
  std::vector<render::GpuMesh> meshes;
  std::vector<uint32_t> mesh_free;
  std::vector<render::gpu::SharedTexture> textures;  // index = shader-heap slot
  std::vector<uint32_t> texture_free;
  std::unordered_map<uint64_t, render::MeshEntry> mesh_cache;
  std::unordered_map<uint64_t, render::TextureEntry> texture_cache;
  std::unordered_map<uint64_t, render::CustomEntry> custom_cache;
  std::unique_ptr<render::gpu::CommandList> list;
  render::gpu::Fence fence;
  std::unique_ptr<render::gpu::ShaderHeap> heap;
  render::gpu::SharedBuffer frame_constants;
  render::gpu::SharedTexture shadow_map;
  uint32_t shadow_edge = 0;
  std::optional<render::RenderTargets> targets;
  // Objects a submitted frame may still use: released once the GPU has finished it.
  std::vector<render::gpu::SharedBuffer> temporaries;
  // The buffer the last frame is read back into, kept for the next readback of the same size.
  render::gpu::SharedBuffer readback;
  render::Ring instance_ring, line_ring;
  std::optional<uint32_t> contact_quad;
  render::ShadowCache shadow_cache;
  RenderStats stats;
  render_testing::AdaptiveState adaptive;  // .level is current_quality
  // The instant of an adaptive frame: the steady clock unless a test sets its own.
  std::function<render_testing::Clock::time_point()> clock;
  QualityProfile profile;
  uint8_t quality_override = kNoQualityOverride;
  uint8_t last_level = 2;
  uint32_t render_width = 1, render_height = 1;
  std::vector<uint32_t> sample_counts;
  uint64_t frame_number = 0;
  uint32_t custom_compiles = 0;
  // Set for good by a fence that timed out or a lost device.
  std::string broken;

  // Recording state, so that unchanged state is not set again.
  std::optional<render::PipelineKey> bound_key;
  std::array<uint32_t, 4> bound_tables{};  // t0, t2, t3, t4
  std::optional<uint32_t> bound_mesh;

  ~RenderView();
};

}  // namespace vesk3d

namespace vesk3d::render {

// Puts `value` in the last slot of the free list, else in a new slot at the end of `list`.
template <class T>
uint32_t put_in_slot(std::vector<T>& list, std::vector<uint32_t>& free, T value) {
  if (!free.empty()) {
    uint32_t slot = free.back();
    free.pop_back();
    list[slot] = std::move(value);
    return slot;
  }
  list.push_back(std::move(value));
  return static_cast<uint32_t>(list.size() - 1);
}

// Fence helpers that mark the view broken when the GPU stops answering.
Status wait_idle(RenderView& view);
Status submit(RenderView& view);

// Set-up (view.cpp) and pipelines (pipelines.cpp).
Result<gpu::SharedPipeline> make_fullscreen_pipeline(RenderView& view, Entry pixel,
                                                     gpu::Format format, uint32_t samples);
Result<gpu::SharedPipeline> make_standard_pipeline(RenderView& view, PipelineKey key,
                                                   gpu::Format format, uint32_t samples);
// The pipeline of a key in the current set; a variant is made on first use, and one that
// cannot be made falls back to the general pipeline of its mode.
const gpu::Pipeline& standard_pipeline(RenderView& view, PipelineKey key);
Result<gpu::SharedPipeline> make_shadow_caster_pipeline(RenderView& view);
Result<gpu::SharedPipeline> make_custom_pipeline(RenderView& view, const gpu::SharedShaderBlob& vs,
                                                 const gpu::SharedShaderBlob& ps, bool transparent,
                                                 uint32_t samples, gpu::Format format);
Result<size_t> pipeline_set(RenderView& view, uint32_t samples, bool hdr);
Status make_shadow_map(RenderView& view, uint32_t edge);

// Uploads (upload.cpp).
Result<gpu::SharedBuffer> upload_buffer(RenderView& view, std::span<const uint8_t> bytes);
Result<uint32_t> texture_upload(RenderView& view, std::span<const uint8_t> pixels, uint32_t width,
                                uint32_t height);
Result<uint32_t> upload_mesh(RenderView& view, uint64_t key, const Mesh& mesh);
// Room for n bytes in a ring: the buffer and the offset the bytes were copied to.
Result<std::pair<gpu::Buffer*, uint64_t>> ring_write(RenderView& view, Ring& ring,
                                                     std::span<const uint8_t> bytes);
// The halving of step 3 of texture preparation and one mip level down (rounded).
std::vector<uint8_t> halve_truncating(std::span<const uint8_t> rgba, uint32_t w, uint32_t h);
std::vector<uint8_t> halve_rounded(std::span<const uint8_t> rgba, uint32_t w, uint32_t h);

// Caches (caches.cpp): brings meshes, textures and custom shaders of a frame up to date.
Status prepare_meshes(RenderView& view, const RenderFrame& frame);
Status prepare_textures(RenderView& view, const RenderFrame& frame, uint32_t size_limit);
Status prepare_custom_shaders(RenderView& view, const RenderFrame& frame);
void release_idle_meshes(RenderView& view);
// The slot of a map for a draw: its uploaded texture, else the default of its table.
uint32_t texture_slot_for(const RenderView& view, const SharedTexture& map, uint32_t fallback);
std::optional<uint32_t> gpu_mesh_slot(const RenderView& view, uint64_t key);

}  // namespace vesk3d::render
