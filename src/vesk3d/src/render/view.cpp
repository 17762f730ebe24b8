// RenderView set-up and teardown: the compiled program, the fixed pipelines, the command list,
// fence and shader heap, the shadow map, the sample-count probe, the default textures and the
// quality profile of the adapter; and the fence helpers that stop a view whose GPU stops.
#include <algorithm>
#include <cstring>
#include <future>

#include "view.h"

namespace vesk3d {

RenderView::~RenderView() = default;

// Also runs on views that renderer_create abandons halfway, so it must cope with members that were
// never set.
void RenderViewDeleter::operator()(RenderView* view) const {
  if (!view) return;
  bool finished = true;
  // Without a fence nothing was ever submitted through submit, so there is nothing to wait for. A
  // view already marked broken fails here at once and takes the keeping path below.
  if (view->fence.device) finished = static_cast<bool>(render::wait_idle(*view));
  if (!finished) {
    // The GPU may still be running this view's work: its objects must outlive that work, and
    // the device may not wait for it when the process ends.
    if (view->device) view->device->abandon();
    // The vector is itself never freed, so no static destructor can reach the kept views at
    // process exit.
    static auto* kept = new std::vector<RenderView*>;
    kept->push_back(view);
    return;
  }
  render::gpu::drop_fence_event(view->fence);
  delete view;
}

namespace render {

namespace {

// Also restarts the adaptive level at the new profile's maximum, discarding any level reached
// before.
void apply_profile(RenderView& view, render_testing::AdapterProfile profile) {
  using P = render_testing::AdapterProfile;
  switch (profile) {
    case P::Software: view.profile = {1, 1024, 0}; break;
    case P::HardwareUnified: view.profile = {4, 2048, 1}; break;
    case P::HardwareDedicated: view.profile = {4, 2048, 2}; break;
  }
  view.adaptive.level = view.profile.max_quality;
}

// Matches on the error text, so these two messages must arrive unaltered. Any other error is
// reported to the caller but leaves the view usable.
bool stops_the_view(const std::string& error) {
  return error == gpu::kFenceTimeout || error == gpu::kDeviceRemoved;
}

}  // namespace

// Once view.broken is set, this and submit return the stored error immediately, so a stopped GPU
// costs one timeout rather than one per call. Nothing here clears it.
Status wait_idle(RenderView& view) {
  if (!view.broken.empty()) return vesk_pal::fail(view.broken);
  Status s = gpu::fence_wait_idle(view.fence);
  if (!s && stops_the_view(s.error())) view.broken = s.error();
  return s;
}

// Expects view.list to be closed. The fence is signalled after the work is queued, so a later
// wait_idle covers that work.
Status submit(RenderView& view) {
  if (!view.broken.empty()) return vesk_pal::fail(view.broken);
  Status s = view.device->execute(*view.list);
  if (s) {
    Result<uint64_t> v = gpu::fence_signal_next(view.fence);
    // A failed signal makes the whole submit fail even though the list was already handed to the
    // device, since its completion could no longer be tracked.
    if (!v) s = vesk_pal::fail(v.error());
  }
  if (!s && stops_the_view(s.error())) view.broken = s.error();
  return s;
}

// The view's map and edge change only after both the texture and its heap entry succeed. The new
// map starts in the depth-write state with no depth cleared into it; that is left to a later pass.
Status make_shadow_map(RenderView& view, uint32_t edge) {
  gpu::TextureDesc d;
  d.width = d.height = edge;
  d.format = gpu::Format::D32Float;
  d.render_target = true;
  d.initial_state = gpu::ResourceState::DepthWrite;
  Result<gpu::SharedTexture> t = view.device->create_texture(d);
  if (!t) return vesk_pal::fail(t.error());
  VESK_TRY(view.heap->set_texture(kSlotShadow, *t));
  view.shadow_map = std::move(*t);
  view.shadow_edge = edge;
  return {};
}

}  // namespace render

using namespace render;

// Each early return destroys the partly built view through RenderViewDeleter. The steps depend on
// one another: texture_upload and the shadow map clear need the list and fence, and both
// texture_upload and make_shadow_map need the heap.
Result<RenderViewPtr> renderer_create(const gpu::SharedDevice& device) {
  if (!device) return vesk_pal::fail("no 3D device");
  RenderViewPtr view(new RenderView);
  RenderView& v = *view;
  v.device = device;

  // The 13 entry points, compiled side by side (each is cached for the process).
  std::array<std::future<Result<gpu::SharedShaderBlob>>, kEntryCount> compiles;
  for (uint8_t e = 0; e < kEntryCount; ++e) {
    // The index is captured by value because the loop moves on while the task runs.
    compiles[e] = std::async(std::launch::async, [e] {
      return gpu::compile_shader(program_source(), entry_name(Entry(e)), entry_stage(Entry(e)));
    });
  }
  std::optional<std::string> compile_error;
  // Every future is collected even after a failure. The error kept is the first in entry order,
  // not the first to occur, so the same broken program reports the same message each time.
  for (uint8_t e = 0; e < kEntryCount; ++e) {
    Result<gpu::SharedShaderBlob> blob = compiles[e].get();
    if (!blob) {
      if (!compile_error) compile_error = blob.error();
      continue;
    }
    v.programs[e] = std::move(*blob);
  }
  if (compile_error) return vesk_pal::fail(*compile_error);

  v.bloom_extract = VESK_TRY(make_fullscreen_pipeline(v, kPsBloomExtract, gpu::Format::RGBA16Float, 1));
  v.bloom_blur = VESK_TRY(make_fullscreen_pipeline(v, kPsBloomBlur, gpu::Format::RGBA16Float, 1));
  v.tonemap = VESK_TRY(make_fullscreen_pipeline(v, kPsTonemap, gpu::Format::RGBA8Unorm, 1));

  v.list = VESK_TRY(device->create_command_list());
  v.fence = VESK_TRY(gpu::create_fence(device));
  v.heap = VESK_TRY(device->create_shader_heap(kHeapSlots));
  v.shadow_caster = VESK_TRY(make_shadow_caster_pipeline(v));
  // One texel is enough for a placeholder, because it is cleared to a single depth further down.
  VESK_TRY(make_shadow_map(v, 1));
  v.sample_counts = device->sample_counts();

  v.frame_constants = VESK_TRY(device->create_buffer(gpu::MemoryKind::Upload, kFrameBufferBytes));
  std::memset(v.frame_constants->bytes().data(), 0, kFrameBufferBytes);

  // The second colour is the usual encoding of an unperturbed normal: 128 maps to about 0 in x and
  // y, and 255 maps to 1 in z.
  const uint8_t white[4] = {255, 255, 255, 255}, flat[4] = {128, 128, 255, 255};
  // The order fixes the slots: with no textures and no free slots yet, white takes 0 and flat
  // takes 1.
  VESK_TRY(texture_upload(v, white, 1, 1));
  VESK_TRY(texture_upload(v, flat, 1, 1));

  // Every shadow lookup finds depth 1.0, and the key light reaches everything, until the first
  // shadow pass.
  VESK_TRY(v.list->reset());
  gpu::PassDesc clear;
  clear.depth = v.shadow_map.get();
  clear.clear_depth = 1.0f;
  // The pass draws nothing; beginning it performs the clear.
  v.list->begin_pass(clear);
  v.list->end_pass();
  // The map was created for depth writes and must change state before shaders can sample it.
  v.list->transition(*v.shadow_map, gpu::ResourceState::ShaderResource);
  VESK_TRY(v.list->close());
  VESK_TRY(submit(v));
  // Waiting here turns a GPU failure during set-up into a failed creation instead of a failed
  // first frame.
  VESK_TRY(wait_idle(v));

  const gpu::AdapterInfo& adapter = device->adapter();
  using P = render_testing::AdapterProfile;
  // The software test comes first, so a software adapter that also reports unified memory still
  // gets the Software profile.
  apply_profile(v, adapter.software ? P::Software
                                    : adapter.unified_memory ? P::HardwareUnified : P::HardwareDedicated);
  return view;
}

// Levels 0 to 2 are forced; any larger value, such as 3, removes the override.
void renderer_set_quality_override(RenderView& view, uint8_t level) {
  view.quality_override = level <= 2 ? level : kNoQualityOverride;
}

QualityProfile renderer_profile(const RenderView& view) { return view.profile; }
// The reference is into the device, which the view shares, so it should not be held past the
// view's life.
const gpu::AdapterInfo& renderer_adapter(const RenderView& view) { return view.device->adapter(); }
const std::vector<uint32_t>& renderer_sample_counts(const RenderView& view) { return view.sample_counts; }
// Reports the adaptive level; setting an override does not alter this value.
uint8_t renderer_current_quality(const RenderView& view) { return view.adaptive.level; }
uint8_t renderer_last_level(const RenderView& view) { return view.last_level; }
std::pair<uint32_t, uint32_t> renderer_render_size(const RenderView& view) {
  return {view.render_width, view.render_height};
}
const RenderStats& renderer_stats(const RenderView& view) { return view.stats; }

namespace render_testing {

// Goes through the same path as creation, so the adaptive level is reset too.
void set_adapter_profile(RenderView& view, AdapterProfile profile) { apply_profile(view, profile); }

AdaptiveState adaptive_state(const RenderView& view) { return view.adaptive; }

void set_adaptive_clock(RenderView& view, std::function<Clock::time_point()> clock) {
  view.clock = std::move(clock);
}

// Gives no value both for a hash that was never cached and for one whose upload failed;
// texture_failed tells the two apart.
std::optional<uint32_t> texture_slot(const RenderView& view, uint64_t content_hash) {
  auto it = view.texture_cache.find(content_hash);
  if (it == view.texture_cache.end() || it->second.failed) return std::nullopt;
  return it->second.slot;
}

// An unknown hash counts as not failed.
bool texture_failed(const RenderView& view, uint64_t content_hash) {
  auto it = view.texture_cache.find(content_hash);
  return it != view.texture_cache.end() && it->second.failed;
}

// Entries can be null, so the vector's size is not the number of live textures.
size_t live_textures(const RenderView& view) {
  return static_cast<size_t>(std::count_if(view.textures.begin(), view.textures.end(),
                                           [](const auto& t) { return t != nullptr; }));
}

size_t live_meshes(const RenderView& view) {
  return static_cast<size_t>(
      std::count_if(view.meshes.begin(), view.meshes.end(), [](const GpuMesh& m) { return bool(m); }));
}

uint32_t custom_shader_compiles(const RenderView& view) { return view.custom_compiles; }

}  // namespace render_testing

}  // namespace vesk3d
