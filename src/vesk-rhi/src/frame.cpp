// The frame path's walk over a canvas frame's layers.
#include "vesk-rhi/frame.h"

#include <cmath>
#include <string>

namespace vesk_rhi {

namespace {

// Nearest integer; NaN is 0 and values beyond the 32-bit range saturate.
int32_t round_i32(float v) {
  if (std::isnan(v)) return 0;
  // Worked out in double, where both 32-bit limits are exact; a float cannot hold 2147483647.
  // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
  const double r = std::round(double{v});
  if (r <= -2147483648.0) return INT32_MIN;
  if (r >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(r);
}

// Each edge is rounded by itself, so rectangles that share an edge still share it afterwards,
// while a width may change: 0.4 to 1.6 becomes 0 to 2.
PixelRect rounded(const vesk_render::Rect& r) {
  return {round_i32(r.left), round_i32(r.top), round_i32(r.right), round_i32(r.bottom)};
}

// Source and destination have the same size, so the buffer is drawn unscaled with its top left at
// x, y. Its rows must be tightly packed, four bytes a pixel.
Status draw_buffer(CompositionPass& pass, const vesk_render::PixelBuffer& px, int32_t x, int32_t y) {
  const int32_t w = static_cast<int32_t>(px.width), h = static_cast<int32_t>(px.height);
  return draw_pixels(pass, px.pixels, px.width, px.height, size_t{px.width} * 4, {0, 0, w, h},
                     {x, y, x + w, y + h}, std::nullopt);
}

Status draw_image(CompositionPass& pass, const vesk_render::GpuImageLayer& g,
                  std::span<const TextureRef> textures) {
  // Tested before the index is used, so a layer naming a texture beyond the list ends in an error
  // and not in a read past the end.
  if (g.texture >= textures.size())
    return vesk_pal::fail("D3D12 composition source texture " + std::to_string(g.texture) +
                          " is not in the frame's texture list");
  const TextureRef& tex = textures[g.texture];
  const PixelRect source = rounded(g.source), dest = rounded(g.dest);
  if (g.mask) {
    const vesk_render::CoverageMask& m = *g.mask;
    // Summed in 64 bits so that a negative position adds as a signed number: x of -10 and width
    // 100 give a right edge of 90.
    const PixelRect rect{m.x, m.y, static_cast<int32_t>(int64_t{m.x} + m.width),
                         static_cast<int32_t>(int64_t{m.y} + m.height)};
    return draw_texture_masked(pass, tex, source, dest, m.pixels, rect);
  }
  VESK_TRY(check_source_texture(*pass.compositor, tex));
  std::optional<PixelRect> clip;
  if (g.clip) clip = rounded(*g.clip);
  auto q = VESK_TRY(quad_constants(pass, tex->desc().width, tex->desc().height, source, dest, clip));
  if (!q) return {};
  return draw_texture(pass, tex, *q);
}

}  // namespace

Result<TextureRef> create_window_atlas(RhiDevice& device) {
  TextureDesc d;
  d.width = d.height = vesk2d::kWindowAtlasSize;
  return create_texture(device, d);
}

Status upload_window_atlas(CompositionPass& pass, const TextureRef& atlas,
                           const vesk_render::BatchCache& cache) {
  auto dirty = vesk2d::batch_cache_dirty_pixels(cache);
  if (!dirty) return {};
  const vesk2d::AtlasRect& r = dirty->rect;
  // The row pitch is the dirty rectangle's own width, not the atlas's: x0 of 10 and x1 of 30 make
  // rows of 80 bytes.
  return update_texture(pass, atlas,
                        {static_cast<int32_t>(r.x0), static_cast<int32_t>(r.y0),
                         static_cast<int32_t>(r.x1), static_cast<int32_t>(r.y1)},
                        dirty->pixels, size_t{r.x1 - r.x0} * 4);
}

Status draw_frame_layers(CompositionPass& pass, std::span<const vesk_render::FrameLayer> layers,
                         const TextureRef& window_atlas, std::span<const TextureRef> textures) {
  for (const vesk_render::FrameLayer& layer : layers) {
    if (const auto* b = std::get_if<vesk_render::BackdropLayer>(&layer)) {
      VESK_TRY(draw_buffer(pass, b->pixels, 0, 0));
    } else if (const auto* t = std::get_if<vesk_render::RasterTileLayer>(&layer)) {
      VESK_TRY(draw_buffer(pass, t->pixels, t->x, t->y));
    } else if (const auto* g = std::get_if<vesk_render::GpuBatchLayer>(&layer)) {
      if (g->uses_window_atlas) {
        VESK_TRY(draw_triangles(pass, window_atlas, g->vertices, std::nullopt));
      } else {
        VESK_TRY(draw_pixels_triangles(pass, g->atlas_pixels, g->atlas_width, g->atlas_height,
                                       size_t{g->atlas_width} * 4, g->vertices, std::nullopt));
      }
    } else {
      // std::get throws if the layer holds another type, so a new layer type needs its own branch
      // above this one.
      VESK_TRY(draw_image(pass, std::get<vesk_render::GpuImageLayer>(layer), textures));
    }
  }
  return {};
}

}  // namespace vesk_rhi
