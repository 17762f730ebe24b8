// PNG files of canvas pixels: written un-premultiplied, read back as straight RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk-render/canvas.h"

namespace tolva_render {

struct StraightImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Un-premultiplies (alpha 0 gives 0, 0, 0, 0; c × 255 + a / 2 over a, capped) and writes an 8-bit
// RGBA PNG. False on failure.
bool write_png_premultiplied(const std::string& path, const vesk_render::PixelBuffer& pixels);
std::optional<StraightImage> read_png(const std::string& path, std::string& error);

}  // namespace tolva_render
