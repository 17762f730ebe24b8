// The compositor: draws a finished frame into a render target, one pass per frame. It knows
// nothing of canvases or forms; its draws are a CPU pixel buffer as a rectangle (raster tiles,
// backdrops), a registered texture as a rectangle (external GPU images), the same through a
// coverage mask, and a triangle list sampling a texture (GPU batches). Every draw is
// premultiplied source-over (ONE, INV_SRC_ALPHA) under a scissor. Passes are recorded into three
// frame slots in turn; a slot is reused once its fence has passed. A failed draw leaves the pass
// open (the caller abandons it); a failed submission makes the compositor unusable for good.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "vesk-rhi/device.h"
#include "vesk2d/batch.h"

namespace vesk_rhi {

// Integer device or texture pixels, end exclusive.
struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return left >= right || top >= bottom; }
  bool operator==(const PixelRect&) const = default;
};

// The constants of one quad: its corners in normalised device coordinates, the texture
// coordinates they sample, the clamp rectangle that keeps linear sampling inside the source, and
// the visible device rectangle (also the scissor).
struct QuadConstants {
  std::array<float, 4> position{};
  std::array<float, 4> source{};
  std::array<float, 4> crop{};
  std::array<int32_t, 4> mask_bounds{};
};

struct CompositionTarget {
  TextureRef texture;
  std::optional<std::array<float, 4>> clear;  // RGBA, 0..1
};

class Compositor;
struct CompositorDeleter {
  void operator()(Compositor* c) const;
};
using CompositorPtr = std::unique_ptr<Compositor, CompositorDeleter>;

enum class PassState : uint8_t { Open, Closed };

struct CompositionPass {
  Compositor* compositor = nullptr;
  PixelRect target_rect;
  uint32_t uploads_used = 0, updates_used = 0, vertex_buffers_used = 0;
  uint32_t capacity = 0;
  uint32_t draws = 0;
  uint8_t pipeline = 0;
  PassState state = PassState::Open;
};

inline constexpr uint32_t kMinimumDrawCapacity = 128;
inline constexpr uint32_t kMaximumDrawCapacity = 1000000;
inline constexpr uint32_t kMaximumUploadSide = 16384;
inline constexpr uint64_t kMaximumTriangleVertices = uint64_t{1} << 27;

Status check_direct_queue(RhiDevice& device, CommandQueue& queue);
Result<CompositorPtr> create_compositor(RhiDevice& device, CommandQueue& queue);

// Capacity 0 asks for the minimum of 128 draws; more than 1,000,000 is refused.
Result<CompositionPass> begin_composition(Compositor& compositor, const CompositionTarget& target,
                                          uint32_t capacity);

// From now on the pass (its clear included) writes only the pixels of these disjoint rectangles,
// each as the whole pass would have written it, and the target keeps the rest: a frame composed
// again where it changed. Draws that would touch none of them are not recorded.
Status limit_composition(CompositionPass& pass, std::vector<PixelRect> only);

// Copies a pixel rectangle into a texture (the window atlas's dirty rectangle, say).
Status update_texture(CompositionPass& pass, const TextureRef& texture, PixelRect rect,
                      std::span<const uint8_t> pixels, size_t stride);
// A CPU pixel buffer's `source` rectangle drawn to `dest`.
Status draw_pixels(CompositionPass& pass, std::span<const uint8_t> pixels, uint32_t width,
                   uint32_t height, size_t stride, PixelRect source, PixelRect dest,
                   std::optional<PixelRect> clip);
// None when nothing would be visible.
Result<std::optional<QuadConstants>> quad_constants(const CompositionPass& pass, uint32_t tex_width,
                                                    uint32_t tex_height, PixelRect source,
                                                    PixelRect dest, std::optional<PixelRect> clip);
Status check_source_texture(const Compositor& compositor, const TextureRef& texture);
// One quad of a registered texture; the caller made the constants and checked the texture.
Status draw_texture(CompositionPass& pass, const TextureRef& texture, const QuadConstants& quad);
// A registered texture through a coverage mask: RGBA8 pixels (rows of width × 4 bytes) whose
// alpha byte is the coverage, covering `mask_rect` of the target.
Status draw_texture_masked(CompositionPass& pass, const TextureRef& texture, PixelRect source,
                           PixelRect dest, std::span<const uint8_t> mask, PixelRect mask_rect);
// Triangles (three vertices each) sampling a registered texture.
Status draw_triangles(CompositionPass& pass, const TextureRef& texture,
                      std::span<const vesk2d::BatchVertex> vertices, std::optional<PixelRect> clip);
// Triangles sampling a batch's own atlas pixels.
Status draw_pixels_triangles(CompositionPass& pass, std::span<const uint8_t> atlas, uint32_t width,
                             uint32_t height, size_t stride,
                             std::span<const vesk2d::BatchVertex> vertices,
                             std::optional<PixelRect> clip);
// The current slot keeps the texture alive until its fence passes.
void keep_alive(Compositor& compositor, const TextureRef& texture);

Status submit_composition(CompositionPass& pass);
// Ends a pass without submitting it; the next pass reuses the slot.
void abandon_composition(Compositor& compositor, CompositionPass& pass);
// Waits for all submitted work and empties the slots' caches (before a resize or teardown).
Status compositor_wait_idle(Compositor& compositor);

}  // namespace vesk_rhi
