// The pipelines of the renderer: the eight standard ones of a set per (sample count, HDR) pair,
// the full-screen post-processing ones, the shadow caster and custom shaders' pipelines.
#include "view.h"

namespace vesk3d::render {

namespace {

using gpu::Blend;
using gpu::CompareOp;
using gpu::Cull;
using gpu::Format;
using gpu::PipelineDesc;
using gpu::VertexElement;
using gpu::VertexSlot;

// 32-byte mesh vertices: position, normal, texture coordinate.
void mesh_layout(PipelineDesc& d) {
  // An element gives semantic, semantic index, format, buffer slot and byte offset. Three floats
  // take 12 bytes, so the normal starts at 12 and the texture coordinate at 24; its 8 bytes bring
  // the stride to 32.
  d.elements = {{"POSITION", 0, Format::RGB32Float, 0, 0},
                {"NORMAL", 0, Format::RGB32Float, 0, 12},
                {"TEXCOORD", 0, Format::RG32Float, 0, 24}};
  d.slots = {{32, false}};
}

// 28-byte line vertices: position and colour.
void line_layout(PipelineDesc& d) {
  d.elements = {{"POSITION", 0, Format::RGB32Float, 0, 0}, {"COLOR", 0, Format::RGBA32Float, 0, 12}};
  d.slots = {{28, false}};
}

// Mesh vertices plus a 32-byte instance record per instance: position and scale, colour and
// emissive.
void instanced_layout(PipelineDesc& d) {
  mesh_layout(d);
  // TEXCOORD takes index 1 because the mesh layout already uses index 0. The true below makes slot
  // 1 advance per instance instead of per vertex.
  d.elements.push_back({"TEXCOORD", 1, Format::RGBA32Float, 1, 0});
  d.elements.push_back({"COLOR", 0, Format::RGBA32Float, 1, 16});
  d.slots.push_back({32, true});
}

void depth(PipelineDesc& d, bool test, bool write, CompareOp func) {
  d.depth_test = test;
  d.depth_write = write;
  d.depth_func = func;
  d.depth_format = Format::D32Float;
}

}  // namespace

// Packs the variant into one word that serves as part of the pipeline's cache id and as the source
// of its constants. Bit 0 is always set, so even a variant with everything off differs from 0, the
// key of the general pipeline. Model 2 with a base map and 3 point lights gives 1 + 4 + 1536 +
// 65536 = 67077. frame_block caps the lights at 8 and 4, which fit the masks.
uint32_t PixelVariant::bits() const {
  return 1u | (model & 3u) << 1 | uint32_t{normal_map} << 3 | uint32_t{shadowed} << 4 |
         uint32_t{flow_arrows} << 5 | uint32_t{clearcoat} << 6 | uint32_t{local_lights} << 7 |
         uint32_t{fog} << 8 | (points & 15u) << 9 | (spots & 7u) << 13 | uint32_t{base_map} << 16 |
         uint32_t{metal_rough_map} << 17 | uint32_t{occlusion_map} << 18;
}

// Unpacks what bits() packed, leaving out bit 0, into twelve values told apart by position alone,
// so their order must not change. 67077 gives 2, six zeros, 3, 0, 1, 0, 0.
std::vector<uint32_t> PixelVariant::constants(uint32_t bits) {
  std::vector<uint32_t> c{(bits >> 1) & 3u};
  for (uint32_t bit = 3; bit <= 8; ++bit) c.push_back((bits >> bit) & 1u);
  c.push_back((bits >> 9) & 15u);
  c.push_back((bits >> 13) & 7u);
  for (uint32_t bit = 16; bit <= 18; ++bit) c.push_back((bits >> bit) & 1u);
  return c;
}

// Index into the eight pipelines of a set: mesh modes 0 to 3 come first, then lines at 4 and 5,
// instances at 6 and the sky at 7. pipeline_set fills the array through the same mapping.
size_t set_slot(PipelineKey key) {
  switch (key.kind) {
    case PipelineKind::Mesh: return key.mode;
    case PipelineKind::Lines: return 4 + key.mode;
    case PipelineKind::Instanced: return 6;
    case PipelineKind::Sky: return 7;
    case PipelineKind::Custom: break;
  }
  // Custom keys have no place in a set; the recorder binds their pipelines itself and does not
  // come through here.
  return 0;
}

// No vertex elements or slots are set: these pipelines are drawn as three vertices without a
// vertex buffer, in passes that have no depth target.
Result<gpu::SharedPipeline> make_fullscreen_pipeline(RenderView& view, Entry pixel,
                                                     gpu::Format format, uint32_t samples) {
  PipelineDesc d;
  d.vertex = view.programs[kVsFullscreen];
  d.pixel = view.programs[pixel];
  d.front_clockwise = true;
  d.depth_clip = false;
  d.color_format = format;
  d.sample_count = samples;
  return view.device->create_pipeline(d);
}

Result<gpu::SharedPipeline> make_standard_pipeline(RenderView& view, PipelineKey key,
                                                   gpu::Format format, uint32_t samples) {
  PipelineDesc d;
  d.color_format = format;
  d.sample_count = samples;
  switch (key.kind) {
    case PipelineKind::Mesh:
      mesh_layout(d);
      d.vertex = view.programs[kVs];
      d.pixel = view.programs[key.mode == 2 ? kPsShadow : kPs];
      if (key.variant != 0 && key.mode != 2) d.pixel_constants = PixelVariant::constants(key.variant);
      if (key.mode == 0 || key.mode == 3) {
        depth(d, true, true, CompareOp::Less);
        d.wireframe = key.mode == 3;
      } else if (key.mode == 1) {
        // Transparent surfaces are hidden by nearer opaque ones but write no depth, so they do not
        // block transparent draws that come after them.
        d.blend = Blend::Alpha;
        depth(d, true, false, CompareOp::Less);
        d.cull = Cull::Back;
      } else {
        // Contact shadows lie almost in the plane of the floor. LessEqual and the negative bias
        // pull them towards the viewer so that the two surfaces do not flicker through each other.
        d.blend = Blend::Alpha;
        depth(d, true, false, CompareOp::LessEqual);
        d.depth_bias = -64;
        d.slope_bias = -1.0f;
      }
      break;
    case PipelineKind::Lines:
      line_layout(d);
      d.vertex = view.programs[kVsLine];
      d.pixel = view.programs[kPsLine];
      d.blend = Blend::Alpha;
      d.topology = gpu::Topology::Lines;
      if (key.mode == 0) {
        depth(d, true, false, CompareOp::LessEqual);
        d.depth_bias = -64;
        d.slope_bias = -1.0f;
      } else {
        depth(d, false, false, CompareOp::Less);
      }
      break;
    case PipelineKind::Instanced:
      instanced_layout(d);
      d.vertex = view.programs[kVsInst];
      d.pixel = view.programs[kPsInst];
      depth(d, true, true, CompareOp::Less);
      d.wireframe = key.mode == 3;
      // A closed opaque mesh hides its back faces behind its front ones: culling them changes no
      // pixel and halves the triangles a software rasteriser sets up.
      if (key.mode == 1) d.cull = Cull::Back;
      break;
    case PipelineKind::Sky:
      // Drawn inside the scene pass, so it names the depth format; it neither tests nor writes.
      d.vertex = view.programs[kVsFullscreen];
      d.pixel = view.programs[kPsSkybox];
      d.front_clockwise = true;
      d.depth_clip = false;
      depth(d, false, false, CompareOp::Always);
      break;
    case PipelineKind::Custom:
      return vesk_pal::fail("custom pipelines are made from their shaders");
  }
  return view.device->create_pipeline(d);
}

// Needs view.current_set to be chosen already. Variants are made on first use and kept in the set,
// so a new combination costs one pipeline creation during recording and a lookup after that.
const gpu::Pipeline& standard_pipeline(RenderView& view, PipelineKey key) {
  PipelineSet& set = view.sets[view.current_set];
  const gpu::SharedPipeline& general = set.pipelines[set_slot(key)];
  const bool closed = key.kind == PipelineKind::Instanced && key.mode == 1;
  if (!closed && (key.kind != PipelineKind::Mesh || key.mode == 2 || key.variant == 0)) return *general;
  // The slot sits in the upper 32 bits so that equal variant words of different modes stay apart:
  // mesh mode 1 with variant 5 is 1 << 32 | 5, the closed instanced mesh 6 << 32 | 1.
  uint64_t id = uint64_t{set_slot(key)} << 32 | (closed ? 1u : key.variant);
  auto it = set.variants.find(id);
  if (it == set.variants.end()) {
    Result<gpu::SharedPipeline> made = make_standard_pipeline(
        view, key, set.hdr ? Format::RGBA16Float : Format::RGBA8Unorm, set.samples);
    // A variant that cannot be made is stored as the general pipeline: the draw still happens and
    // creation is not tried again every frame.
    it = set.variants.emplace(id, made ? *made : general).first;
  }
  return *it->second;
}

Result<gpu::SharedPipeline> make_shadow_caster_pipeline(RenderView& view) {
  PipelineDesc d;
  mesh_layout(d);
  d.vertex = view.programs[kVsCaster];
  depth(d, true, true, CompareOp::Less);
  // The positive bias pushes the stored depth away from the light, more so on steep slopes, to
  // keep lit surfaces from shadowing themselves.
  d.depth_bias = 1000;
  d.slope_bias = 2.0f;
  d.bias_clamp = 0;
  return view.device->create_pipeline(d);
}

Result<gpu::SharedPipeline> make_custom_pipeline(RenderView& view, const gpu::SharedShaderBlob& vs,
                                                 const gpu::SharedShaderBlob& ps, bool transparent,
                                                 uint32_t samples, gpu::Format format) {
  PipelineDesc d;
  mesh_layout(d);
  d.vertex = vs;
  d.pixel = ps;
  d.blend = transparent ? Blend::Alpha : Blend::Off;
  // Same depth and blend rules as mesh modes 0 and 1, except that the caller chooses the shaders,
  // so opaque and transparent custom draws mix with the built-in ones.
  depth(d, true, !transparent, CompareOp::Less);
  d.cull = transparent ? Cull::Back : Cull::None;
  d.color_format = format;
  d.sample_count = samples;
  return view.device->create_pipeline(d);
}

// Returns an index, not a reference, because a later push_back may move the sets. A set is added
// after its eight pipelines exist, so a failure leaves view.sets as it was.
Result<size_t> pipeline_set(RenderView& view, uint32_t samples, bool hdr) {
  for (size_t i = 0; i < view.sets.size(); ++i)
    if (view.sets[i].samples == samples && view.sets[i].hdr == hdr) return i;
  PipelineSet set;
  set.samples = samples;
  set.hdr = hdr;
  Format format = hdr ? Format::RGBA16Float : Format::RGBA8Unorm;
  const PipelineKey keys[7] = {{PipelineKind::Mesh, 0},  {PipelineKind::Mesh, 1},
                               {PipelineKind::Mesh, 2},  {PipelineKind::Mesh, 3},
                               {PipelineKind::Lines, 0}, {PipelineKind::Lines, 1},
                               {PipelineKind::Instanced, 0}};
  for (const PipelineKey& k : keys)
    set.pipelines[set_slot(k)] = VESK_TRY(make_standard_pipeline(view, k, format, samples));
  set.pipelines[7] = VESK_TRY(make_standard_pipeline(view, {PipelineKind::Sky, 0}, format, samples));
  view.sets.push_back(std::move(set));
  return view.sets.size() - 1;
}

}  // namespace vesk3d::render
