// renderer_draw_frame: the quality level, the caches, the Frame block, render targets and the
// passes of one frame — shadow map, sky, opaque draws, instances, contact shadows, lines,
// transparent draws, lines on top, multisample resolve, bloom and tone mapping — then submits.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vesk3d/neural/neural.h"
#include "view.h"

namespace vesk3d {

using namespace render;

namespace {

using gpu::ResourceState;

constexpr float kDegToRadians = 0.017453292f;
constexpr float kShadowBias = 0.0012f;
// While the light key stays the same, moving casters redraw the shadow map at most about eight
// times a second.
constexpr float kShadowRedrawSeconds = 0.12f;
constexpr uint64_t kContactQuadKey = 0x7175616421636f6eULL;  // never a content key in practice

// The 208 floats of the Frame block.
struct FrameBlock {
  // Offsets count floats, four to a shader register, so offset 44 is register 11. Floats that are
  // never put stay zero, and Recorder reads several of them back as switches.
  std::array<float, 208> f{};
  void put(size_t at, const Vec3& v, float w) {
    f[at] = v[0];
    f[at + 1] = v[1];
    f[at + 2] = v[2];
    f[at + 3] = w;
  }
  void put(size_t at, const Vec4& v) { std::copy(v.begin(), v.end(), f.begin() + at); }
  void put(size_t at, const Mat4& m) { std::copy(m.begin(), m.end(), f.begin() + at); }
};
// 208 floats of 4 bytes are 832 bytes, or 52 registers.
static_assert(sizeof(FrameBlock) == 832);

// The 56 floats of the Draw block.
struct DrawBlock {
  // Two matrices of 16 floats, three normal rows, colour, material and flags: 32 + 12 + 4 + 4 + 4
  // = 56. The order is that of the Draw buffer custom shaders are compiled with, so both must
  // change together.
  std::array<float, 56> f{};
  DrawBlock(const Mat4& mvp, const Mat4& model) {
    std::copy(mvp.begin(), mvp.end(), f.begin());
    std::copy(model.begin(), model.end(), f.begin() + 16);
  }
  void normal_rows(const std::array<Vec4, 3>& rows) {
    for (size_t r = 0; r < 3; ++r) std::copy(rows[r].begin(), rows[r].end(), f.begin() + 32 + 4 * r);
  }
  void set(size_t field, const Vec4& v) { std::copy(v.begin(), v.end(), f.begin() + field); }
  static constexpr size_t kColor = 44, kMaterial = 48, kFlags = 52;
};

std::array<Vec4, 3> identity_rows() { return {Vec4{1, 0, 0, 0}, Vec4{0, 1, 0, 0}, Vec4{0, 0, 1, 0}}; }

// One effect is enough to need the floating-point path. FXAA counts as well, since frame_block
// sets its switch on this path alone. bypass_post overrules them all.
bool hdr_path_of(const RenderFrame& f) {
  const PostSettings& p = f.post;
  return !f.bypass_post &&
         (p.tone_mapping != ToneMapping::None || p.hdr || p.bloom_intensity > 0.0001f || p.fxaa);
}

struct ShadowSetup {
  bool in_use = false;
  Mat4 light_vp = kIdentity;
  std::vector<ShadowCaster> casters;
  Aabb box;
};

ShadowSetup shadow_setup(const RenderView& view, const RenderFrame& frame) {
  ShadowSetup s;
  s.casters = shadow_casters(frame.draws, [&](uint64_t key) { return gpu_mesh_slot(view, key); }, s.box);
  if (s.casters.empty()) return s;
  s.in_use = true;
  Aabb box = s.box.empty() ? frame.bounds : s.box;
  // r is half the diagonal of the box, so a sphere of radius r around the centre holds the casters
  // from whatever side the light comes. The floor of 0.5 keeps the projection from collapsing for
  // a tiny box.
  Vec3 centre{0, 0, 0};
  float r = 1;
  if (!box.empty()) {
    centre = (box.min + box.max) * 0.5f;
    r = std::max(length(box.max - box.min) / 2, 0.5f);
  }
  Vec3 d = normalize(frame.key_light_dir);
  // A light that points almost straight along y would be parallel to the usual up vector and leave
  // the view matrix without a sideways axis, so z takes over.
  Vec3 up = std::fabs(d[1]) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  // The light's eye stands 2r from the centre, so the sphere covers depths r to 3r and the planes
  // leave half a radius on both sides. With r = 4 the eye is 8 away, the sphere spans 4 to 12 and
  // the planes lie at 2 and 14.
  Mat4 light_view = look_at_rh(centre + d * (2 * r), centre, up);
  Mat4 light_proj = ortho_rh(2 * r, 1, 0.5f * r, 3.5f * r);
  s.light_vp = mat4_mul(light_proj, light_view);
  // Hands back the box that was really fitted, which may be the frame's bounds: shadow_pass hashes
  // it to notice when the light matrix has changed.
  s.box = box;
  return s;
}

FrameBlock frame_block(const RenderFrame& fr, const ShadowSetup& shadow, uint32_t edge, bool hdr,
                       uint32_t w, uint32_t h) {
  FrameBlock b;
  const Vec3& kc = fr.key_light_color;
  b.put(0, fr.key_light_dir, fr.ambient);
  b.put(4, fr.camera.eye, (kc[0] + kc[1] + kc[2]) / 3);
  // Without casters floats 8 to 27 stay zero; begin() takes the zero at 24 to mean that no draw is
  // shadowed.
  if (shadow.in_use) {
    b.put(8, shadow.light_vp);
    b.put(24, Vec4{1, 1.0f / static_cast<float>(edge), kShadowBias, 0});
  }
  const Vec3 zenith = fr.sky_zenith.value_or(Vec3{0.33f, 0.52f, 0.8f});
  const Vec3 horizon = fr.sky_horizon.value_or(Vec3{0.78f, 0.84f, 0.9f});
  const Vec3 ground = fr.sky_ground.value_or(Vec3{0.32f, 0.3f, 0.27f});
  bool skybox = fr.skybox && !fr.bypass_post;
  // A sky background needs the three colours even when sky ambient light is off; the zero in w
  // then keeps the ambient part off.
  if (fr.sky_ambient || skybox) {
    b.put(28, zenith, fr.sky_ambient ? 1.0f : 0.0f);
    b.put(32, horizon, 0);
    b.put(36, ground, 0);
  }
  const PostSettings& p = fr.post;
  // The comparison also turns a NaN exposure into 0.001, because any comparison with NaN is false.
  b.put(40, Vec4{static_cast<float>(p.tone_mapping), p.exposure > 0.001f ? p.exposure : 0.001f,
                 std::max(p.bloom_threshold, 0.0f), hdr ? std::max(p.bloom_intensity, 0.0f) : 0.0f});
  // Lights past the eighth point light and the fourth spot light are dropped, since the block has
  // fixed room: points fill 48 to 111, with positions first and colours from 80, and spots fill
  // 112 to 159.
  size_t points = std::min<size_t>(fr.point_lights.size(), 8);
  size_t spots = std::min<size_t>(fr.spot_lights.size(), 4);
  b.put(44, Vec4{static_cast<float>(points), static_cast<float>(spots), fr.time_sec, hdr ? 1.0f : 0.0f});
  for (size_t i = 0; i < points; ++i) {
    const PointLight& l = fr.point_lights[i];
    b.put(48 + 4 * i, l.position, std::max(l.range, 0.0f));
    b.put(80 + 4 * i, l.color, std::max(l.intensity, 0.0f));
  }
  for (size_t i = 0; i < spots; ++i) {
    const SpotLight& l = fr.spot_lights[i];
    auto [inner, outer] = render_testing::spot_angles(l.inner_angle_deg, l.outer_angle_deg);
    b.put(112 + 4 * i, l.position, std::max(l.range, 0.0f));
    b.put(128 + 4 * i, normalize(l.direction), std::cos(inner * kDegToRadians));
    // The w of a spot's colour holds the outer cosine, so its intensity is multiplied into the
    // colour; a point light keeps its intensity in w.
    b.put(144 + 4 * i, l.color * std::max(l.intensity, 0.0f), std::cos(outer * kDegToRadians));
  }
  for (size_t i = 0; i < 4; ++i) b.put(160 + 4 * i, fr.user_uniforms[i]);
  // Under bypass_post the mode is written as 0, which also makes begin() leave fog out of the
  // pixel variants.
  b.put(176, fr.fog.color, fr.bypass_post ? 0.0f : static_cast<float>(fr.fog.mode));
  b.put(180, Vec4{fr.fog.near, fr.fog.far, std::max(fr.fog.density, 0.0f), skybox ? 1.0f : 0.0f});
  b.put(184, Vec4{hdr && p.fxaa ? 1.0f : 0.0f, 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h), 0});
  // Falls back to the identity when the camera's matrix cannot be inverted.
  b.put(188, mat4_inverse(mat4_mul(fr.camera.proj, fr.camera.view)).value_or(kIdentity));
  b.put(204, kc, 1);
  return b;
}

// The wait comes first because the GPU may still be using the old targets. They are dropped before
// the new ones are made, so the two sets are not held at once; after a failure view.targets stays
// empty and the next frame tries again.
Status make_targets(RenderView& view, uint32_t w, uint32_t h, uint32_t samples, bool hdr) {
  VESK_TRY(wait_idle(view));
  view.targets.reset();
  RenderTargets t;
  t.width = w;
  t.height = h;
  t.samples = samples;
  t.hdr_path = hdr;
  auto make = [&](gpu::Format format, uint32_t tw, uint32_t th, uint32_t n,
                  ResourceState state) -> Result<gpu::SharedTexture> {
    gpu::TextureDesc d;
    d.width = tw;
    d.height = th;
    d.sample_count = n;
    d.format = format;
    d.render_target = true;
    d.initial_state = state;
    return view.device->create_texture(d);
  };
  t.color = VESK_TRY(make(gpu::Format::RGBA8Unorm, w, h, 1, ResourceState::ShaderResource));
  // With one sample the scene is drawn straight into the single-sample texture, so a multisampled
  // one is made from two samples up. The initial states match what scene() and end() expect to
  // find.
  if (!hdr && samples >= 2)
    t.ldr_ms = VESK_TRY(make(gpu::Format::RGBA8Unorm, w, h, samples, ResourceState::RenderTarget));
  if (hdr) {
    t.hdr = VESK_TRY(make(gpu::Format::RGBA16Float, w, h, 1, ResourceState::ShaderResource));
    if (samples >= 2)
      t.hdr_ms = VESK_TRY(make(gpu::Format::RGBA16Float, w, h, samples, ResourceState::RenderTarget));
    // Bloom works at half size; the lower bound keeps a picture one pixel wide from asking for a
    // texture of width 0.
    t.bloom_width = std::max(w / 2, 1u);
    t.bloom_height = std::max(h / 2, 1u);
    t.bloom_a = VESK_TRY(make(gpu::Format::RGBA16Float, t.bloom_width, t.bloom_height, 1,
                              ResourceState::ShaderResource));
    t.bloom_b = VESK_TRY(make(gpu::Format::RGBA16Float, t.bloom_width, t.bloom_height, 1,
                              ResourceState::ShaderResource));
    // The post passes find their sources through fixed heap slots, which must point at the new
    // textures whenever the targets are made again.
    VESK_TRY(view.heap->set_texture(kSlotHdr, t.hdr));
    VESK_TRY(view.heap->set_texture(kSlotBloomA, t.bloom_a));
    VESK_TRY(view.heap->set_texture(kSlotBloomB, t.bloom_b));
  }
  // Depth has the same sample count as the scene's colour target because both are bound in one
  // pass.
  t.depth = VESK_TRY(make(gpu::Format::D32Float, w, h, samples, ResourceState::DepthWrite));
  view.targets = std::move(t);
  return {};
}

// Records the frame into the view's command list, which the caller has reset.
class Recorder {
 public:
  Recorder(RenderView& v, const RenderFrame& f, uint8_t level) : view(v), frame(f), level_(level) {}

  // Call order is begin, shadow_pass, scene, end. begin() clears the record of what is bound and
  // sets vp_, on which the others rely; end() reads what scene() drew.
  void begin(const FrameBlock& block);
  Status shadow_pass(const ShadowSetup& shadow, uint32_t edge);
  Status scene(const FrameBlock& block);
  Status end(const FrameBlock& block);

 private:
  gpu::CommandList& list() { return *view.list; }
  const PipelineSet& set() const { return view.sets[view.current_set]; }
  void use_key(PipelineKey key);
  void bind_tables(const std::array<uint32_t, 4>& slots);
  void bind_mesh(uint32_t slot);
  void draw_item(const DrawItem& d);
  // Records the waiting run of table draws as one instanced draw.
  void flush_run();
  Status draw_instanced(const InstancedDraw& d);
  void draw_contact_shadow(const ContactShadow& c, float lift);
  Status draw_lines(std::span<const LineVertex> vertices, bool on_top);
  Status lines(bool on_top, float lift);

  RenderView& view;
  const RenderFrame& frame;
  uint8_t level_;
  Mat4 vp_ = kIdentity;
  // What the Frame block allows this frame: the shadow map, local lights and fog.
  bool frame_shadowed_ = true, frame_fog_ = true;
  uint32_t frame_points_ = 0, frame_spots_ = 0;
  // Consecutive draws of one mesh with one pipeline and one set of textures whose blocks are
  // consecutive in the table of draw blocks: drawn as instances first…first+count−1.
  struct Run {
    // mesh is a slot in view.meshes and first is the index of the run's first block in the draw
    // table.
    uint32_t mesh = 0, first = 0, count = 0;
  };
  // Draws held here are not recorded yet. Code that changes the pipeline, textures or buffers,
  // records another draw or ends the pass has to call flush_run first, or the waiting draws would
  // run with the wrong state.
  std::optional<Run> run_;
};

// The first block index is passed as the first instance, which lets every instance find its own
// block. Does nothing when no run waits.
void Recorder::flush_run() {
  if (!run_) return;
  const GpuMesh& m = view.meshes[run_->mesh];
  list().draw_indexed(m.index_count, run_->count, run_->first);
  run_.reset();
}

// Skips a pipeline that is already bound. shadow_pass sets its pipeline directly, but bound_key is
// still empty then, so the first call in scene() does bind.
void Recorder::use_key(PipelineKey key) {
  if (view.bound_key == key) return;
  list().set_pipeline(standard_pipeline(view, key));
  view.bound_key = key;
}

void Recorder::bind_tables(const std::array<uint32_t, 4>& slots) {
  // Register 1 is left out because scene() binds the shadow map there once for the whole pass.
  static constexpr uint32_t kTables[4] = {0, 2, 3, 4};
  for (size_t i = 0; i < 4; ++i) {
    if (view.bound_tables[i] == slots[i]) continue;
    list().set_texture(kTables[i], slots[i]);
    view.bound_tables[i] = slots[i];
  }
}

// Trusts bound_mesh, so code that sets vertex buffer 0 by other means must reset it afterwards.
void Recorder::bind_mesh(uint32_t slot) {
  if (view.bound_mesh == slot) return;
  const GpuMesh& m = view.meshes[slot];
  list().set_vertex_buffer(0, *m.vertices, 0);
  list().set_index_buffer(*m.indices, 0);
  view.bound_mesh = slot;
}

void Recorder::draw_item(const DrawItem& d) {
  std::optional<uint32_t> slot = gpu_mesh_slot(view, d.mesh_key);
  if (!slot) return;
  // 0 is unlit, 1 the simple lighting model and 2 PBR. Level 0 lowers PBR draws to 1 to save work.
  float model = d.unlit ? 0.0f : (d.pbr && level_ > 0) ? 2.0f : 1.0f;
  DrawBlock b(mat4_mul(vp_, d.model_matrix), d.model_matrix);
  std::array<Vec4, 3> rows = normal_matrix(d.model_matrix);
  // The shader's normal transform uses only xyz of the rows, so their w components carry the
  // texture scale and the clearcoat.
  rows[0][3] = d.uv_scale[0];
  rows[1][3] = d.uv_scale[1];
  rows[2][3] = std::clamp(d.clearcoat, 0.0f, 1.0f);
  b.normal_rows(rows);
  b.set(DrawBlock::kColor, d.color);
  b.set(DrawBlock::kMaterial, Vec4{d.metalness, d.roughness, d.emissive, model});
  Vec4 flags{d.receive_shadow ? 1.0f : 0.0f, 0, 0, 0};
  if (d.flow_arrows && !frame.bypass_post) {
    flags[1] = (*d.flow_arrows)[0];
    flags[2] = (*d.flow_arrows)[1];
    flags[3] = (*d.flow_arrows)[2];
  }
  b.set(DrawBlock::kFlags, flags);
  // A map that is absent, failed to decode or has no texture gets a neutral default: white, or a
  // flat normal for the normal map.
  const std::array<uint32_t, 4> tables{
      texture_slot_for(view, d.base_map, kWhiteSlot), texture_slot_for(view, d.maps[0], kFlatNormalSlot),
      texture_slot_for(view, d.maps[1], kWhiteSlot), texture_slot_for(view, d.maps[2], kWhiteSlot)};
  const GpuMesh& m = view.meshes[*slot];

  if (!d.custom_shader) {
    PixelVariant pv;
    pv.model = static_cast<uint32_t>(model);
    // Finding the default slot means there is nothing to sample, so the variant leaves that map
    // out; a texture that failed counts as no map.
    pv.base_map = tables[0] != kWhiteSlot;
    pv.normal_map = tables[1] != kFlatNormalSlot;
    pv.metal_rough_map = tables[2] != kWhiteSlot;
    pv.occlusion_map = tables[3] != kWhiteSlot;
    // The two sides must both agree: the frame has a shadow map and the draw wants to receive
    // shadows.
    pv.shadowed = frame_shadowed_ && d.receive_shadow;
    pv.flow_arrows = flags[2] > 0;
    pv.clearcoat = model > 1.5f && rows[2][3] > 0.001f;
    pv.local_lights = frame_points_ + frame_spots_ > 0;
    pv.points = frame_points_;
    pv.spots = frame_spots_;
    pv.fog = frame_fog_;
    PipelineKey key{PipelineKind::Mesh, d.wireframe ? 3u : d.transparent ? 1u : 0u, pv.bits()};
    // The built-in program reads its block from the table, so a draw that changes nothing but
    // its constants joins the run before it.
    bool joins = run_ && run_->mesh == *slot && view.bound_key == key && view.bound_tables == tables &&
                 list().draw_table_room() > 0;
    // The waiting run is recorded first, while its own state is still bound, and only then are the
    // new bindings made. Three draws alike but for their constants and a fourth with another
    // texture become two recorded draws, of 3 instances and 1.
    if (!joins) {
      flush_run();
      use_key(key);
      bind_tables(tables);
      bind_mesh(*slot);
    }
    uint32_t index = list().add_draw_block(b.f);
    if (joins)
      run_->count += 1;
    else
      run_ = Run{*slot, index, 1};
    // Counts items, not recorded calls, so merging draws into runs does not change the statistics.
    view.stats.draw_calls += 1;
    view.stats.triangles += m.index_count / 3;
    return;
  }

  // Custom programs take their block as root constants instead of from the table, so they cannot
  // join a run and end the one that waits.
  flush_run();
  bind_tables(tables);
  auto it = view.custom_cache.find(d.shader_value);
  if (it == view.custom_cache.end() || !it->second.slot) return;
  uint32_t index = *it->second.slot;
  CustomPipeline& cp = *view.custom[index];
  const PipelineSet& s = set();
  auto variant = std::find_if(cp.variants.begin(), cp.variants.end(), [&](const auto& v) {
    return v.samples == s.samples && v.hdr == s.hdr;
  });
  // prepare_custom_shaders makes the variant for one sample and RGBA8; any other combination is
  // made here when a draw first needs it. A failed one is not stored, so the next such draw tries
  // again.
  if (variant == cp.variants.end()) {
    Result<gpu::SharedPipeline> p =
        make_custom_pipeline(view, cp.vs, cp.ps, cp.transparent, s.samples,
                             s.hdr ? gpu::Format::RGBA16Float : gpu::Format::RGBA8Unorm);
    if (!p) return;  // that draw is skipped
    cp.variants.push_back({s.samples, s.hdr, std::move(*p)});
    // push_back may have moved the vector, which makes the iterator found earlier invalid.
    variant = cp.variants.end() - 1;
  }
  // The slot index is enough to tell custom pipelines apart: sample count and format do not change
  // within a frame, and begin() clears bound_key for the next.
  PipelineKey custom{PipelineKind::Custom, index};
  if (view.bound_key != custom) {
    list().set_pipeline(*variant->pipeline);
    view.bound_key = custom;
  }
  list().set_root_constants(b.f);
  bind_mesh(*slot);
  list().draw_indexed(m.index_count, 1);
  view.stats.draw_calls += 1;
  view.stats.triangles += m.index_count / 3;
}

Status Recorder::draw_instanced(const InstancedDraw& d) {
  size_t count = d.instance_count();
  std::optional<uint32_t> slot = gpu_mesh_slot(view, d.mesh_key);
  if (count == 0 || !slot) return {};
  // Needed before the bindings below replace those of the waiting run.
  flush_run();
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(d.instances->data()),
                                 count * sizeof(InstanceRecord));
  auto [ring, offset] = VESK_TRY(ring_write(view, view.instance_ring, bytes));
  // The neuron sphere is closed and wound outwards (front faces counter-clockwise).
  use_key({PipelineKind::Instanced, d.wireframe ? 3u : d.mesh_key == kNeuralSphereKey ? 1u : 0u});
  // Instances carry their own position and scale, so the block holds just the camera's matrix and
  // an identity model.
  DrawBlock b(vp_, kIdentity);
  b.normal_rows(identity_rows());
  b.set(DrawBlock::kColor, Vec4{1, 1, 1, 1});
  list().set_root_constants(b.f);
  const GpuMesh& m = view.meshes[*slot];
  list().set_vertex_buffer(0, *m.vertices, 0);
  list().set_index_buffer(*m.indices, 0);
  list().set_vertex_buffer(1, *ring, offset);
  list().draw_indexed(m.index_count, static_cast<uint32_t>(count));
  // The buffers were set without bind_mesh. If bound_mesh were kept, a later draw of the mesh it
  // names would skip binding and read this mesh's buffers.
  view.bound_mesh.reset();
  view.stats.draw_calls += 1;
  view.stats.instances += count;
  view.stats.triangles += count * (m.index_count / 3);
  view.stats.uploaded_bytes += bytes.size();
  return {};
}

// Needs view.contact_quad to be set, which scene() checks. The quad spans -1 to 1, so scaling by
// half size plus margin gives its final extent. The material tells the shader which share lies
// inside the margin: half width 2 and margin 0.5 give a quad of half width 2.5 and a share of 0.8.
void Recorder::draw_contact_shadow(const ContactShadow& c, float lift) {
  flush_run();
  float hx = c.half_width, hz = c.half_depth, m = c.margin;
  Mat4 model = mat4_mul(mat4_translation({c.center[0], c.center[1] + lift, c.center[2]}),
                        mat4_scale({hx + m, 1, hz + m}));
  DrawBlock b(mat4_mul(vp_, model), model);
  b.normal_rows(normal_matrix(model));
  b.set(DrawBlock::kColor, Vec4{0, 0, 0, c.opacity});
  b.set(DrawBlock::kMaterial, Vec4{hx / (hx + m), hz / (hz + m), 0, 0});
  bind_tables({kWhiteSlot, kFlatNormalSlot, kWhiteSlot, kWhiteSlot});
  use_key({PipelineKind::Mesh, 2});
  list().set_root_constants(b.f);
  bind_mesh(*view.contact_quad);
  const GpuMesh& q = view.meshes[*view.contact_quad];
  list().draw_indexed(q.index_count, 1);
  view.stats.draw_calls += 1;
  view.stats.triangles += q.index_count / 3;
}

// Vertices are taken in pairs, so fewer than two draw nothing and an odd last one is left out: 5
// vertices upload 5 but draw 4, which are 2 segments.
Status Recorder::draw_lines(std::span<const LineVertex> vertices, bool on_top) {
  size_t n = vertices.size();
  if (n < 2) return {};
  flush_run();
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(vertices.data()), n * sizeof(LineVertex));
  auto [ring, offset] = VESK_TRY(ring_write(view, view.line_ring, bytes));
  use_key({PipelineKind::Lines, on_top ? 1u : 0u});
  DrawBlock b(vp_, kIdentity);
  b.normal_rows(identity_rows());
  b.set(DrawBlock::kColor, Vec4{1, 1, 1, 1});
  list().set_root_constants(b.f);
  list().set_vertex_buffer(0, *ring, offset);
  list().draw(static_cast<uint32_t>(n & ~size_t{1}), 1);
  // Vertex buffer 0 now holds line vertices, so the next mesh has to be bound again.
  view.bound_mesh.reset();
  view.stats.draw_calls += 1;
  view.stats.line_segments += n / 2;
  view.stats.uploaded_bytes += bytes.size();
  return {};
}

// Loose segments are gathered into one draw and raised by lift; batches are drawn one by one with
// their vertices as given.
Status Recorder::lines(bool on_top, float lift) {
  std::vector<LineVertex> segments;
  for (const LineSegment& s : frame.line_segments) {
    if (s.on_top != on_top) continue;
    segments.push_back({{s.from[0], s.from[1] + lift, s.from[2]}, s.color});
    segments.push_back({{s.to[0], s.to[1] + lift, s.to[2]}, s.color});
  }
  VESK_TRY(draw_lines(segments, on_top));
  for (const LineBatchRef& batch : frame.line_batches) {
    if (batch.on_top != on_top || !batch.vertices || batch.vertices->size() < 2) continue;
    VESK_TRY(draw_lines(*batch.vertices, on_top));
  }
  return {};
}

Status Recorder::shadow_pass(const ShadowSetup& shadow, uint32_t edge) {
  ShadowCache& cache = view.shadow_cache;
  if (!shadow.in_use) {
    // With no casters the map's contents no longer count, so forgetting both keys makes the next
    // caster trigger a pass.
    cache.light.reset();
    cache.placement.reset();
    return {};
  }
  if (!view.targets) return vesk_pal::fail("shadow_map 要在 begin 之后");
  std::vector<render_testing::CasterPlacement> placements;
  placements.reserve(shadow.casters.size());
  for (const ShadowCaster& c : shadow.casters) placements.push_back({c.entry, c.model_matrix});
  uint64_t a = render_testing::shadow_key_light(edge, frame.key_light_dir, shadow.casters.size());
  uint64_t b = render_testing::shadow_key_placement(a, shadow.box, placements);
  Clock::time_point now = Clock::now();
  bool recent = cache.last_pass &&
                std::chrono::duration<float>(now - *cache.last_pass).count() < kShadowRedrawSeconds;
  // The old map stays in two cases: nothing that shapes it changed, or the light key is the same
  // and the last pass is under 0.12 seconds old, so moved casters wait a little. A new direction,
  // edge size or caster count redraws at once.
  if ((cache.light == a && recent) || cache.placement == b) return {};

  uint32_t n = std::clamp(edge, 1u, 8192u);
  // A pass leaves the map as a shader resource, so a map that is kept must go back to depth
  // writing; a newly made one skips that transition.
  if (n != view.shadow_edge) {
    VESK_TRY(make_shadow_map(view, n));
  } else {
    list().transition(*view.shadow_map, ResourceState::DepthWrite);
  }
  gpu::PassDesc pass;
  pass.depth = view.shadow_map.get();
  pass.clear_depth = 1.0f;
  list().begin_pass(pass);
  list().set_viewport(n, n);
  list().set_pipeline(*view.shadow_caster);
  for (const ShadowCaster& c : shadow.casters) {
    const GpuMesh& m = view.meshes[c.entry];
    if (!m) continue;
    DrawBlock block(mat4_mul(shadow.light_vp, c.model_matrix), Mat4{});
    // One pipeline without textures draws every caster, so sharing a mesh and having room in the
    // table is enough to join.
    bool joins = run_ && run_->mesh == c.entry && list().draw_table_room() > 0;
    if (!joins) {
      flush_run();
      list().set_vertex_buffer(0, *m.vertices, 0);
      list().set_index_buffer(*m.indices, 0);
    }
    uint32_t index = list().add_draw_block(block.f);
    if (joins)
      run_->count += 1;
    else
      run_ = Run{c.entry, index, 1};
    view.stats.draw_calls += 1;
    view.stats.triangles += m.index_count / 3;
  }
  // The last run is still waiting here and has to be recorded before the pass ends.
  flush_run();
  list().end_pass();
  list().transition(*view.shadow_map, ResourceState::ShaderResource);
  // The keys are stored after the pass is recorded, so an early failure in making the map does not
  // mark it as up to date.
  cache.light = a;
  cache.placement = b;
  cache.last_pass = now;
  return {};
}

void Recorder::begin(const FrameBlock& block) {
  list().set_shader_heap(*view.heap);
  // Overwrites one buffer that all frames share, which is why renderer_draw_frame waits for the
  // GPU before it calls begin().
  std::memcpy(view.frame_constants->bytes().data(), block.f.data(), sizeof block.f);
  list().set_frame_constants(*view.frame_constants, 0);
  // A list that was just reset has nothing bound, so the record of bindings starts empty too;
  // UINT32_MAX equals no texture slot in use.
  view.bound_key.reset();
  view.bound_tables.fill(UINT32_MAX);
  view.bound_mesh.reset();
  vp_ = mat4_mul(frame.camera.proj, frame.camera.view);
  // These are read from the block instead of the frame, so the variants agree with the constants
  // the shader sees, clamped light counts and bypassed fog included.
  frame_shadowed_ = block.f[24] > 0.5f;
  frame_points_ = static_cast<uint32_t>(block.f[44]);
  frame_spots_ = static_cast<uint32_t>(block.f[45]);
  frame_fog_ = block.f[179] > 0.5f;
}

Status Recorder::scene(const FrameBlock& block) {
  RenderTargets& t = *view.targets;
  gpu::Texture& target = t.scene();
  // end() leaves a single-sample target as a shader resource but puts a multisampled one back to
  // render target after its resolve, so only the first needs a transition.
  if (target.desc().sample_count == 1) list().transition(target, ResourceState::RenderTarget);
  gpu::PassDesc pass;
  pass.color = &target;
  pass.depth = t.depth.get();
  pass.clear_color = frame.background;
  pass.clear_depth = 1.0f;
  list().begin_pass(pass);
  list().set_viewport(t.width, t.height);
  list().set_texture(1, kSlotShadow);

  // Drawn first and without writing depth, so that whatever follows covers it. Float 183 is the
  // background switch from frame_block.
  if (block.f[183] > 0.5f) {  // the sky background
    use_key({PipelineKind::Sky, 0});
    list().draw(3, 1);
    view.stats.draw_calls += 1;
  }

  // Expects the opaque draws to come first in frame.draws. From the first transparent one on,
  // items are drawn in the late stage in the order given, whatever their own flag says.
  auto first_transparent = std::find_if(frame.draws.begin(), frame.draws.end(),
                                        [](const DrawItem& d) { return d.transparent; });
  for (auto it = frame.draws.begin(); it != first_transparent; ++it) draw_item(*it);
  flush_run();
  for (const InstancedDraw& d : frame.instanced) VESK_TRY(draw_instanced(d));
  bool shadows_allowed = level_ > 0 && frame.shadows;
  // Raises contact shadows and loose lines off the floor, further as the camera moves away and
  // depth gets coarser: at distance 10 it is 0.005 + 0.001 = 0.006.
  float lift = frame.camera.distance * 0.0005f + 0.001f;
  // Contact shadows stand in for the shadow map, so they appear only when the level or the frame
  // rules the map out.
  if (!shadows_allowed && view.contact_quad) {
    for (const ContactShadow& c : frame.contact_shadows) draw_contact_shadow(c, lift);
  }
  // Depth-tested lines come before the transparent draws, which can then blend over them; the
  // lines on top come last so that nothing covers them.
  VESK_TRY(lines(false, lift));
  for (auto it = first_transparent; it != frame.draws.end(); ++it) draw_item(*it);
  flush_run();
  VESK_TRY(lines(true, lift));
  flush_run();
  list().end_pass();
  return {};
}

Status Recorder::end(const FrameBlock& block) {
  if (!view.targets) return vesk_pal::fail("begin 之前不能 end");
  RenderTargets& t = *view.targets;
  // Leaves the single-sample texture ready for sampling. With no multisampled source the scene was
  // drawn into it directly and just the transition remains.
  auto resolve_into = [&](gpu::Texture* ms, gpu::Texture& single) {
    if (ms) {
      list().transition(*ms, ResourceState::ResolveSource);
      list().transition(single, ResourceState::ResolveDest);
      list().resolve(*ms, single);
      list().transition(*ms, ResourceState::RenderTarget);
    }
    list().transition(single, ResourceState::ShaderResource);
  };
  if (!t.hdr_path) {
    resolve_into(t.ldr_ms.get(), *t.color);
    return {};
  }
  resolve_into(t.hdr_ms.get(), *t.hdr);
  // The target is a shader resource before and after, so one pass can sample what the previous one
  // wrote. step goes into the flags as the distance between blur samples.
  auto fullscreen = [&](gpu::Texture& target, const gpu::Pipeline& pipeline, uint32_t source,
                        const Vec2& step) {
    list().transition(target, ResourceState::RenderTarget);
    gpu::PassDesc pass;
    pass.color = &target;
    list().begin_pass(pass);
    list().set_pipeline(pipeline);
    DrawBlock b(kIdentity, kIdentity);
    b.set(DrawBlock::kFlags, Vec4{step[0], step[1], 0, 0});
    list().set_root_constants(b.f);
    list().set_texture(0, source);
    list().draw(3, 1);
    list().end_pass();
    list().transition(target, ResourceState::ShaderResource);
  };
  // The bright parts go into A, a horizontal blur takes A to B and a vertical one B back to A, so
  // the result ends in A. A width of 960 gives a horizontal step of 1/960.
  if (block.f[43] > 0.0001f) {  // bloom
    list().set_viewport(t.bloom_width, t.bloom_height);
    fullscreen(*t.bloom_a, *view.bloom_extract, kSlotHdr, {0, 0});
    fullscreen(*t.bloom_b, *view.bloom_blur, kSlotBloomA, {1.0f / static_cast<float>(t.bloom_width), 0});
    fullscreen(*t.bloom_a, *view.bloom_blur, kSlotBloomB, {0, 1.0f / static_cast<float>(t.bloom_height)});
    view.stats.draw_calls += 3;
  }
  list().set_viewport(t.width, t.height);
  // A is bound even when the bloom passes were skipped; its contents are then old, and the
  // intensity in the block is at most 0.0001.
  list().set_texture(2, kSlotBloomA);
  fullscreen(*t.color, *view.tonemap, kSlotHdr, {0, 0});
  view.stats.draw_calls += 1;
  return {};
}

Status upload_contact_quad(RenderView& view) {
  Mesh quad;
  quad.positions = {{-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {-1, 0, -1}};
  quad.normals.assign(4, Vec3{0, 1, 0});
  quad.uvs.assign(4, Vec2{0, 0});
  // Both triangles run counter-clockwise seen from above, which matches the upward normals.
  quad.indices = {0, 1, 2, 0, 2, 3};
  uint32_t slot = VESK_TRY(upload_mesh(view, kContactQuadKey, quad));
  view.mesh_cache.erase(kContactQuadKey);  // the view's own, never evicted or looked up by key
  view.contact_quad = slot;
  return {};
}

uint32_t round_size(uint32_t size, float scale) {
  // Works in double because a float cannot hold every 32-bit size. 1001 at 0.75 gives 750.75 and
  // so 751; a size of 0 becomes 1, so targets are never empty.
  double v = std::round(static_cast<double>(size) * scale);
  return static_cast<uint32_t>(std::clamp(v, 1.0, 4294967295.0));
}

}  // namespace

Status renderer_draw_frame(RenderView& view, uint32_t width, uint32_t height, const RenderFrame& frame) {
  if (!view.broken.empty()) return vesk_pal::fail(view.broken);

  uint8_t level;
  // The override wins over the frame's own quality, and a negative frame quality leaves the choice
  // to the adaptive window. That window takes samples only on frames where it decides.
  if (view.quality_override != kNoQualityOverride) {
    level = view.quality_override;
  } else if (frame.quality >= 0) {
    level = static_cast<uint8_t>(std::min<int>(frame.quality, 2));
  } else {
    const Clock::time_point now = view.clock ? view.clock() : Clock::now();
    render_testing::adaptive_step(view.adaptive, now, view.profile.max_quality);
    level = view.adaptive.level;
  }
  view.last_level = level;
  render_testing::LevelParams params = render_testing::level_params(level, view.profile.max_shadow_size);
  const uint32_t w = round_size(width, params.render_scale), h = round_size(height, params.render_scale);
  view.render_width = w;
  view.render_height = h;
  const bool shadows_allowed = level > 0 && frame.shadows;

  // The per-frame counters start here, so that the uploads the frame needs count in it.
  RenderStats& stats = view.stats;
  stats.draw_calls = 0;
  stats.triangles = stats.instances = stats.line_segments = stats.uploaded_bytes = 0;
  // Must come before the caches are prepared: they stamp entries with this number, and a stamp
  // below it marks an entry as unused this frame.
  view.frame_number += 1;
  // Meshes have to be uploaded before shadow_setup runs, because it finds casters through their
  // GPU slots.
  VESK_TRY(prepare_meshes(view, frame));
  VESK_TRY(prepare_textures(view, frame, params.texture_limit));
  VESK_TRY(prepare_custom_shaders(view, frame));
  if (!shadows_allowed && !frame.contact_shadows.empty() && !view.contact_quad)
    VESK_TRY(upload_contact_quad(view));

  ShadowSetup shadow;
  if (shadows_allowed) shadow = shadow_setup(view, frame);
  const bool hdr = hdr_path_of(frame);
  const FrameBlock block = frame_block(frame, shadow, params.shadow_edge, hdr, w, h);

  uint32_t wanted = frame.bypass_post ? 1 : std::min(view.profile.max_samples, params.samples);
  uint32_t samples = 1;
  // Takes the first supported count not above the wanted one, so the list has to run from high to
  // low: 8, 4, 2 with 4 wanted gives 4. If none fits, one sample is used.
  for (uint32_t n : view.sample_counts) {
    if (n <= wanted) {
      samples = n;
      break;
    }
  }
  const RenderTargets* t = view.targets ? &*view.targets : nullptr;
  // Targets live on from frame to frame until the size, the sample count or the path changes.
  // make_targets replaces what t points at, so t must not be used after this.
  if (!t || t->width != w || t->height != h || t->samples != samples || t->hdr_path != hdr)
    VESK_TRY(make_targets(view, w, h, samples, hdr));
  // Has to match the targets' sample count and format, and must be set before recording, since
  // standard_pipeline and the custom variants read it.
  view.current_set = VESK_TRY(pipeline_set(view, samples, hdr));

  // Begin: the GPU has finished the last frame, so its temporaries and idle meshes may go.
  VESK_TRY(wait_idle(view));
  view.temporaries.clear();
  // Rewinding the rings lets this frame overwrite the last one's instances and lines, which is
  // allowed only after the wait above.
  view.instance_ring.used = 0;
  view.line_ring.used = 0;
  // Meshes this frame uses were stamped by prepare_meshes, so they are not idle and keep their
  // slots.
  release_idle_meshes(view);
  VESK_TRY(view.list->reset());

  Recorder rec(view, frame, level);
  rec.begin(block);
  VESK_TRY(rec.shadow_pass(shadow, params.shadow_edge));
  VESK_TRY(rec.scene(block));
  VESK_TRY(rec.end(block));
  VESK_TRY(view.list->close());
  return submit(view);
}

}  // namespace vesk3d
