// PNG files of canvas pixels: written un-premultiplied, read back as straight RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolva_render {

struct StraightImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Premultiplied RGBA rows of width × 4 bytes, written as an 8-bit RGBA PNG. False on failure.
bool write_png_premultiplied(const std::string& path, std::span<const uint8_t> pixels,
                             uint32_t width, uint32_t height);
std::optional<StraightImage> read_png(const std::string& path, std::string& error);
std::optional<std::vector<uint8_t>> read_file(const std::string& path);

}  // namespace tolva_render
