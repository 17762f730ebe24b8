// Whole pixel buffers on the canvas: images and external GPU textures, save layers, and the
// collection of a finished frame's layers for the compositor.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-render/canvas.h"

namespace vesk_render {

// An external GPU texture (a 3D viewport, a video surface): its size and its index in the
// frame's texture list. `cpu_pixels` points at its premultiplied RGBA8 rows (width × 4 bytes
// each) for the whole frame when the backend can read it on the CPU, else null.
struct TextureSource {
  int32_t width = 0, height = 0;
  uint64_t index = 0;
  const uint8_t* cpu_pixels = nullptr;
};
using ImageSource = std::variant<SharedImage, TextureSource>;

// Draws `source` (default: the whole picture) into `dest` (user space). A raster image is drawn
// in raster or enters a GPU batch; a texture becomes a GpuImage frame layer of its own, under
// rules whose first failure is kept as the frame's error (see canvas_collect_frame_layers).
void draw_gpu_image(Canvas& canvas, const ImageSource& image, const std::optional<Rect>& source,
                    const Rect& dest, bool linear_filtering, const CanvasPaint& paint);

// Opens a layer over `bounds` (user space; default: the whole clip): drawing goes to its own
// transparent buffer until the matching canvas_restore composites it back with the paint's
// blur, shadow, blend and opacity.
void canvas_save_layer(Canvas& canvas, const std::optional<Rect>& bounds, const CanvasPaint& paint);
// canvas_save_layer with opacity alpha / 255 and an otherwise plain paint.
void canvas_save_layer_alpha(Canvas& canvas, const std::optional<Rect>& bounds, uint8_t alpha);

// Ends the frame: closes the open batch, cuts the last raster tile and hands over the frame's
// layers in drawing order (the canvas keeps none), or the frame's first error text.
vesk_pal::Result<std::vector<FrameLayer>> canvas_collect_frame_layers(Canvas& canvas);

}  // namespace vesk_render
