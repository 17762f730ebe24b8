// The 3D renderer: draws a RenderFrame off-screen on the 3D device of vesk-rhi and reads the
// picture back. A RenderView is one renderer on one device: the compiled shading program, its
// pipelines, the GPU copies of meshes, textures and custom shaders (cached by content key),
// render targets, the shadow map and the adaptive-quality state. Callers create it, draw any
// number of frames and read back the last one; a view is used by one thread at a time.
//
// Every failure comes back as a text and leaves the view usable for the next frame, except a
// fence that timed out or a lost device: from then on every call answers that error at once,
// until the view is dropped and made again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-rhi/device.h"
#include "vesk-rhi/gpu.h"
#include "vesk3d/world/frame.h"

namespace vesk3d {

struct RenderStats {
  // Of the last frame (zeroed when a frame begins).
  uint32_t draw_calls = 0;
  uint64_t triangles = 0, instances = 0, line_segments = 0, uploaded_bytes = 0;
  // For the view's life: meshes and textures uploaded so far, the defaults included.
  uint64_t gpu_meshes = 0, gpu_textures = 0;
};

// RGBA8 pixels, rows top to bottom, width × 4 bytes each, straight alpha.
struct ReadbackImage {
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
};

// What the adapter allows: the adaptive level never rises above max_quality.
struct QualityProfile {
  uint32_t max_samples = 1;
  uint32_t max_shadow_size = 1024;
  uint8_t max_quality = 0;
};

class RenderView;
struct RenderViewDeleter {
  // Waits for the GPU to finish what the view submitted, then releases everything.
  void operator()(RenderView* view) const;
};
using RenderViewPtr = std::unique_ptr<RenderView, RenderViewDeleter>;

// Callers drawing without a window make the device with create_device(true) and install the
// texture decoder first.
vesk_pal::Result<RenderViewPtr> renderer_create(const vesk_rhi::gpu::SharedDevice& device);

// Queues one frame at width × height pixels (scaled down at quality level 0) and returns; on an
// error nothing is submitted.
vesk_pal::Status renderer_draw_frame(RenderView& view, uint32_t width, uint32_t height,
                                     const RenderFrame& frame);

// The last frame's picture: "还没有画过" before any frame.
vesk_pal::Result<ReadbackImage> renderer_read_last_frame(RenderView& view);
// The same into `image`, whose pixel storage is reused when it is large enough (a caller that
// reads every frame keeps one image); on an error `image` is left as it was.
vesk_pal::Status renderer_read_last_frame_into(RenderView& view, ReadbackImage& image);
// The same picture as a texture of the 2D device (premultiplied), which the compositor draws
// like any canvas image. `reuse`, a texture of `device` of the picture's size that nothing else
// holds, is filled and returned instead of a new one: a view drawn every frame then allocates
// no picture-sized storage once its size is steady.
vesk_pal::Result<vesk_rhi::TextureRef> renderer_read_last_frame_texture(RenderView& view,
                                                                        vesk_rhi::RhiDevice& device,
                                                                        vesk_rhi::TextureRef reuse = nullptr);

// 0, 1 or 2 fixes the level of every frame (captures ask for 2); kNoQualityOverride lets the
// frame or the adaptive state choose.
inline constexpr uint8_t kNoQualityOverride = 255;
void renderer_set_quality_override(RenderView& view, uint8_t level);

QualityProfile renderer_profile(const RenderView& view);
const vesk_rhi::gpu::AdapterInfo& renderer_adapter(const RenderView& view);
// The multisample counts the device allows for colour and depth, of [4, 2].
const std::vector<uint32_t>& renderer_sample_counts(const RenderView& view);
// The adaptive level, the level of the last frame and its render size.
uint8_t renderer_current_quality(const RenderView& view);
uint8_t renderer_last_level(const RenderView& view);
std::pair<uint32_t, uint32_t> renderer_render_size(const RenderView& view);
const RenderStats& renderer_stats(const RenderView& view);

}  // namespace vesk3d
