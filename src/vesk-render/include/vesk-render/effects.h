// Paint effects on the CPU: a Gaussian blur approximated by three box blurs per axis, with a
// per-thread cache of blurred rectangles and rounded rectangles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "vesk-render/canvas.h"

namespace vesk_render {

struct BlurRadii {
  std::array<uint64_t, 3> x{0, 0, 0};
  std::array<uint64_t, 3> y{0, 0, 0};
  bool operator==(const BlurRadii&) const = default;
};

// Three box radii approximating a Gaussian of this sigma (none below 0.3; capped at 532).
std::array<uint64_t, 3> box_radii_for_sigma(float sigma);
// The radii of a paint's blur and shadow under the layer transform.
BlurRadii blur_radii(const CanvasPaint& paint, const Transform& transform);
// (x outset, y outset): the sums of each axis's radii.
std::array<uint64_t, 2> effect_outset(const BlurRadii& radii);
// Blurs a premultiplied buffer in place: three horizontal passes, then three vertical ones.
void box_blur(const BlurRadii& radii, PixelBuffer& buffer);

// The identity of a cached blur result.
struct EffectKey {
  int32_t area[4] = {0, 0, 0, 0};  // device left, top, right, bottom
  float shape[6] = {0, 0, 0, 0, 0, 0};
  Transform transform;
  ArgbColor color = 0;
  uint32_t blur_bits = 0;
  uint8_t blur_mode = 2;
  uint8_t anti_alias = 0;
  bool operator==(const EffectKey&) const;
};

// None when the paint asks for no blur (blur_mode 2).
std::optional<EffectKey> effect_key(const CanvasPaint& paint, const float shape[6],
                                    const Transform& transform, const IRect& area);
SharedImage effect_cache_get(const std::optional<EffectKey>& key);
// Evicts oldest first to stay within 128 entries and 4 MiB; a larger image is not cached.
void effect_cache_put(const EffectKey& key, SharedImage image);
struct EffectCacheStats {
  size_t entries = 0;
  size_t bytes = 0;
};
EffectCacheStats effect_cache_stats();

// Draws an effect result at device (x, y) with the blend and opacity, through the clip.
void composite_effect(Canvas& canvas, int32_t x, int32_t y, const CanvasImage& image,
                      uint8_t blend, float opacity);

}  // namespace vesk_render
