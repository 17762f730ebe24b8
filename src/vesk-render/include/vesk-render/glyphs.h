// Glyph runs: shaped glyphs turned into 8-bit coverage masks at the device pixel size, cached by
// font, size, glyph and quarter-pixel phase, and blended onto the canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "vesk-render/canvas.h"

namespace vesk_render {

// The bytes of a font file, kept alive by `owner` (a vector, a mapped file, a shaper's blob).
struct FontBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::shared_ptr<const void> owner;
};
using SharedFontBytes = std::shared_ptr<const FontBytes>;
SharedFontBytes font_bytes_from_vector(std::vector<uint8_t> bytes);

struct GlyphMask {
  std::vector<uint8_t> coverage;  // width × height, rows top to bottom
  int32_t left = 0, top = 0;      // placement from the pen position; top counts upwards
  uint32_t width = 0, height = 0;
};

struct GlyphPosition {
  float x = 0, y = 0;
};

struct GlyphRun {
  SharedFontBytes font;
  uint32_t face_index = 0;
  std::span<const uint16_t> glyph_ids;
  std::span<const GlyphPosition> positions;  // pen positions in user space
  bool uniform = false;  // the layer transform is sx = sy > 0 with no skew
  Transform transform;   // the layer transform
  float scale = 1;       // max(hypot(sx, ky), hypot(sy, kx))
  float font_size = 0;
  ArgbColor color = 0;
  uint32_t pixel_color = 0;  // the colour with R and B exchanged
  std::optional<IRect> device_clip;
  std::shared_ptr<const ClipMask> clip_mask;  // only when not uniform
};

// Draws every glyph it can; skips the rest one by one. The caller holds the canvas.
void draw_glyph_run(Canvas& canvas, const GlyphRun& run);

// Blends a coverage mask of `pixel_color` (bytes R, G, B, A) at device (x, y), within `clip`,
// times the clip state's coverage when one is given.
void blend_alpha_mask(PixelBuffer& target, const GlyphMask& mask, int32_t x, int32_t y,
                      uint32_t pixel_color, const IRect& clip, const ClipState* clip_state);

// Glyphs larger than this many device pixels are skipped, as unrenderable ones are.
inline constexpr float kMaxGlyphPixelSize = 2048;

struct GlyphCacheStats {
  size_t entries = 0;
  size_t bytes = 0;
  uint64_t renders = 0;          // masks asked of the scaler on this thread
  uint64_t transformed = 0;      // glyphs drawn by the transformed route
  uint64_t transformed_masked = 0;  // ... of which through a clip mask
};
GlyphCacheStats glyph_cache_stats();

}  // namespace vesk_render
