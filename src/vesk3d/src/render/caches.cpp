// The GPU caches of a view, brought up to date before a frame is recorded: meshes by mesh key,
// textures by content hash (decoded, scaled to the level's limit, uploaded; failures remembered)
// and custom shaders by ShaderKey (compiled once; failures remembered with their text). Meshes
// no frame drew for a while, and textures the frame does not use when the slots run out, go.
#include <algorithm>

#include "view.h"

namespace vesk3d::render {

namespace {

constexpr uint64_t kIdleScanEvery = 16;  // frames between looks for idle meshes

template <class F>
void each_map(const DrawItem& d, F&& f) {
  if (d.base_map) f(d.base_map);
  for (const SharedTexture& m : d.maps)
    if (m) f(m);
}

// Frees the slots of every uploaded texture the frame being prepared does not use, least
// recently used first.
Status release_unused_textures(RenderView& view) {
  std::vector<std::pair<uint64_t, uint64_t>> unused;  // (last frame, key)
  for (const auto& [key, entry] : view.texture_cache)
    if (!entry.failed && entry.last_frame < view.frame_number) unused.push_back({entry.last_frame, key});
  if (unused.empty()) return {};
  VESK_TRY(wait_idle(view));  // the last frame may still sample them
  std::sort(unused.begin(), unused.end());
  // The free list hands out its last entry first: the least recently used slot goes last.
  for (auto it = unused.rbegin(); it != unused.rend(); ++it) {
    uint32_t slot = view.texture_cache[it->second].slot;
    view.heap->clear(slot);
    view.textures[slot].reset();
    view.texture_free.push_back(slot);
    view.texture_cache.erase(it->second);
  }
  return {};
}

}  // namespace

Status prepare_meshes(RenderView& view, const RenderFrame& frame) {
  auto prepare = [&](uint64_t key, const SharedMesh& mesh) -> Status {
    auto it = view.mesh_cache.find(key);
    if (it != view.mesh_cache.end()) {
      it->second.last_frame = view.frame_number;
      return {};
    }
    if (!mesh) return {};
    VESK_TRY(upload_mesh(view, key, *mesh));
    return {};
  };
  for (const DrawItem& d : frame.draws) VESK_TRY(prepare(d.mesh_key, d.mesh));
  for (const InstancedDraw& d : frame.instanced) VESK_TRY(prepare(d.mesh_key, d.mesh));
  return {};
}

void release_idle_meshes(RenderView& view) {
  if (view.frame_number % kIdleScanEvery != 0) return;
  for (auto it = view.mesh_cache.begin(); it != view.mesh_cache.end();) {
    const MeshEntry& e = it->second;
    bool idle = e.last_frame + kMeshIdleFrames < view.frame_number;
    if (!idle || (view.contact_quad && e.slot == *view.contact_quad)) {
      ++it;
      continue;
    }
    if (e.slot != kNoMesh) {
      view.meshes[e.slot] = GpuMesh{};
      view.mesh_free.push_back(e.slot);
    }
    it = view.mesh_cache.erase(it);
  }
}

std::optional<uint32_t> gpu_mesh_slot(const RenderView& view, uint64_t key) {
  auto it = view.mesh_cache.find(key);
  if (it == view.mesh_cache.end() || it->second.slot == kNoMesh || !view.meshes[it->second.slot])
    return std::nullopt;
  return it->second.slot;
}

Status prepare_textures(RenderView& view, const RenderFrame& frame, uint32_t size_limit) {
  // First mark what the frame uses, so that freeing slots for it spares its own textures.
  for (const DrawItem& d : frame.draws) {
    each_map(d, [&](const SharedTexture& map) {
      auto it = view.texture_cache.find(map->content_hash);
      if (it != view.texture_cache.end()) it->second.last_frame = view.frame_number;
    });
  }
  for (const DrawItem& d : frame.draws) {
    Status status;
    each_map(d, [&](const SharedTexture& map) {
      if (!status || view.texture_cache.count(map->content_hash)) return;
      const TextureRef& ref = *map;
      std::vector<uint8_t> pixels;
      uint32_t w = 0, h = 0;
      if (ref.raw) {
        if (ref.bytes) pixels.assign(ref.bytes->begin(), ref.bytes->end());
        w = ref.width;
        h = ref.height;
      } else if (ref.bytes) {
        if (std::optional<DecodedImage> img = decode_texture(*ref.bytes)) {
          pixels = std::move(img->rgba);
          w = img->width;
          h = img->height;
        }
      }
      TextureEntry& entry = view.texture_cache[ref.content_hash];
      entry.last_frame = view.frame_number;
      if (pixels.empty() || w == 0 || h == 0 || pixels.size() != uint64_t{w} * h * 4) {
        entry.failed = true;  // drawn with the default texture of its slot from now on
        return;
      }
      while (w > size_limit || h > size_limit) {
        pixels = halve_truncating(pixels, w, h);
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
      }
      if (view.texture_free.empty() && view.textures.size() >= kTextureSlots) {
        if (Status s = release_unused_textures(view); !s) {
          view.texture_cache.erase(ref.content_hash);
          status = std::move(s);
          return;
        }
      }
      Result<uint32_t> slot = texture_upload(view, pixels, w, h);
      if (!slot) {
        view.texture_cache.erase(ref.content_hash);  // nothing half-made is kept
        status = vesk_pal::fail(std::move(slot).error());
        return;
      }
      view.texture_cache[ref.content_hash] = {false, *slot, view.frame_number};
    });
    if (!status) return status;
  }
  return {};
}

uint32_t texture_slot_for(const RenderView& view, const SharedTexture& map, uint32_t fallback) {
  if (!map) return fallback;
  auto it = view.texture_cache.find(map->content_hash);
  if (it == view.texture_cache.end() || it->second.failed || it->second.slot >= view.textures.size() ||
      !view.textures[it->second.slot])
    return fallback;
  return it->second.slot;
}

Status prepare_custom_shaders(RenderView& view, const RenderFrame& frame) {
  for (const DrawItem& d : frame.draws) {
    if (!d.custom_shader) continue;
    auto it = view.custom_cache.find(d.shader_value);
    if (it != view.custom_cache.end()) {
      if (!it->second.error.empty()) return vesk_pal::fail(it->second.error);
      continue;
    }
    const CustomShader& shader = *d.custom_shader;
    auto compile = [&]() -> Result<uint32_t> {
      if (shader.vs_entry.find('\0') != std::string::npos) return vesk_pal::fail("invalid vs_entry name");
      if (shader.ps_entry.find('\0') != std::string::npos) return vesk_pal::fail("invalid ps_entry name");
      view.custom_compiles += 1;
      CustomPipeline p;
      p.vs = VESK_TRY(gpu::compile_shader(shader.hlsl_source, shader.vs_entry, gpu::ShaderStage::Vertex));
      p.ps = VESK_TRY(gpu::compile_shader(shader.hlsl_source, shader.ps_entry, gpu::ShaderStage::Pixel));
      p.transparent = shader.transparent;
      gpu::SharedPipeline pipeline =
          VESK_TRY(make_custom_pipeline(view, p.vs, p.ps, p.transparent, 1, gpu::Format::RGBA8Unorm));
      p.variants.push_back({1, false, std::move(pipeline)});
      return put_in_slot(view.custom, view.custom_free, std::optional<CustomPipeline>(std::move(p)));
    };
    Result<uint32_t> slot = compile();
    CustomEntry& entry = view.custom_cache[d.shader_value];
    if (!slot) {
      // The same description fails the same way: later frames get the text without a compile.
      entry.error = slot.error();
      return vesk_pal::fail(std::move(slot).error());
    }
    entry.slot = *slot;
  }
  return {};
}

}  // namespace vesk3d::render
