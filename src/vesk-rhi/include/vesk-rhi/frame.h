// Composing a canvas frame: the frame path's walk over a frame's layers, shared by the desktop
// body's windows and the tools that compose frames without one.
#pragma once

#include <span>

#include "vesk-render/canvas.h"
#include "vesk-rhi/compositor.h"

namespace vesk_rhi {

// The window atlas texture a batched window keeps in step with its BatchCache.
Result<TextureRef> create_window_atlas(RhiDevice& device);
// Uploads the cache's dirty rectangle (clear it with batch_cache_clear_dirty once the pass is
// submitted).
Status upload_window_atlas(CompositionPass& pass, const TextureRef& atlas,
                           const vesk_render::BatchCache& cache);

// Draws the layers in order: backdrops and raster tiles as pixel buffers, GPU images from
// `textures` (the frame's texture list) through their clip or coverage mask, batches as
// triangles over `window_atlas` or their own atlas.
Status draw_frame_layers(CompositionPass& pass, std::span<const vesk_render::FrameLayer> layers,
                         const TextureRef& window_atlas, std::span<const TextureRef> textures);

}  // namespace vesk_rhi
