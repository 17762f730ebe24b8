// Small helpers of the canvas tests: a transparent target, one pixel's bytes, a solid paint.
#pragma once

#include <vector>

#include "vesk-render/canvas.h"

namespace vesk_render {

inline PixelBuffer buffer(uint32_t w, uint32_t h) { return *PixelBuffer::make(w, h); }

inline std::vector<uint8_t> pixel(const PixelBuffer& b, uint32_t x, uint32_t y) {
  const uint8_t* p = b.pixels.data() + (size_t{y} * b.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

inline CanvasPaint solid(ArgbColor c) {
  CanvasPaint p;
  p.color = c;
  return p;
}

}  // namespace vesk_render
