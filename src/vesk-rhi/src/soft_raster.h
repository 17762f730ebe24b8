// The soft backend's rasteriser: premultiplied source-over (ONE, INV_SRC_ALPHA) into RGBA8, quads
// sampled through a clamp rectangle, optionally through a coverage mask, and triangles with the
// top-left fill rule at 1/256-pixel vertex precision. Sampling is bilinear with clamped
// addressing; a quad or triangle whose texels line up with the pixels (within 1/512 texel) reads
// them directly, which is what bilinear sampling gives there. Results depend only on the inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vesk-rhi/compositor.h"

namespace vesk_rhi::soft {

struct Surface {
  uint8_t* pixels = nullptr;
  uint32_t width = 0, height = 0;
  size_t stride = 0;
};

struct Source {
  const uint8_t* pixels = nullptr;
  uint32_t width = 0, height = 0;
  size_t stride = 0;
};

// Coverage in the alpha byte of RGBA8 elements; (x, y) is the target pixel of element 0.
struct Mask {
  const uint8_t* pixels = nullptr;
  int32_t x = 0, y = 0;
  uint32_t row_pixels = 0;
};

// Every draw writes only the pixels inside `limit` and gives them the values a draw without it
// gives (a frame composed again where it changed).
inline constexpr PixelRect kNoLimit{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

void clear(Surface& dst, const uint8_t rgba[4], const PixelRect& limit = kNoLimit);
// Fills the quad's visible rectangle (q.mask_bounds, also the scissor).
void draw_quad(Surface& dst, const Source& src, const QuadConstants& q, const Mask* mask,
               const PixelRect& limit = kNoLimit);
// Vertex positions are target pixels; texture coordinates are 0..1 of `src`.
// Whether the first two triangles are a rectangle that sets every pixel of the target (within the
// scissor) to one opaque colour, so that what was drawn before them does not show.
bool covers_opaquely(const Surface& dst, const Source& src, std::span<const vesk2d::BatchVertex> vertices,
                     const PixelRect& scissor);
// `limits`: disjoint rectangles, the only pixels written.
void draw_triangles(Surface& dst, const Source& src, std::span<const vesk2d::BatchVertex> vertices,
                    const PixelRect& scissor, std::span<const PixelRect> limits = {&kNoLimit, 1});

}  // namespace vesk_rhi::soft
