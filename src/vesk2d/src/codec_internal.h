// The codec's own parsers, shared between its sources.
#pragma once

#include <optional>
#include <span>

#include "vesk2d/codec.h"

namespace vesk2d::detail {

// Files starting with "BM", and icon or cursor files.
std::optional<DecodedImage> decode_bmp(std::span<const uint8_t> bytes);
std::optional<DecodedImage> decode_icon(std::span<const uint8_t> bytes);
// A PNG file (an icon entry may hold one).
std::optional<DecodedImage> decode_png_file(std::span<const uint8_t> bytes);

}  // namespace vesk2d::detail
