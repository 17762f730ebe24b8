// What changed between two frames of a window: a frame's layers are summed up as a sequence of
// draws (a triangle, a raster tile, a texture quad), each with a digest of everything that
// decides its pixels and the target pixels it may touch. Two sequences are matched in order; a
// pixel that no unmatched draw touches is covered by the same draws in the same order in both
// frames, so it came out the same and need not be composed or shown again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vesk-render/canvas.h"
#include "vesk-rhi/compositor.h"

namespace vesk_rhi {

struct FrameDraw {
  uint64_t digest = 0;
  PixelRect bounds;  // target pixels the draw may change (clipped to the target)
  // A raster tile's cells: the cells of a grid of 64 × 16 pixels over the target that its visible
  // area touches (columns col0.., rows row0..), each with a digest of the tile's pixels in it and
  // where they lie. Two tiles of a changed frame are compared cell by cell, wherever they lie.
  // cells is the index of the first in the sketch's list, -1 for other draws.
  int32_t cells = -1;
  int32_t col0 = 0, row0 = 0, cols = 0, rows = 0;
  bool fresh = false;  // matches nothing (a texture drawn anew each frame)
  uint64_t content = 0;  // a raster tile's content name (RasterTileLayer::content), else 0
  // Window-atlas texels a triangle samples (with its bilinear neighbours); empty otherwise.
  PixelRect atlas_texels;
};

struct FrameSketch {
  uint32_t width = 0, height = 0;
  std::vector<FrameDraw> draws;
  std::vector<uint64_t> cell_digests;  // the tiles' cells, row by row, tile after tile
  bool valid = false;                  // false: nothing is known of the frame
};

inline constexpr int32_t kTileCellWidth = 64;
inline constexpr int32_t kTileCellHeight = 16;

// The sketch of a frame of layers in a width × height target, with `over` (when given) drawn at
// the top left over them. A GPU image's texture is redrawn every frame, so its quad never
// matches. A raster tile with a content name that `previous` holds at the same place takes its
// cells from there instead of reading its pixels again.
FrameSketch sketch_frame(std::span<const vesk_render::FrameLayer> layers, uint32_t width,
                         uint32_t height, const vesk_render::PixelBuffer* over = nullptr,
                         const FrameSketch* previous = nullptr);

// The target pixels that may differ between the frames, as disjoint rectangles (empty: none),
// given the window-atlas texels that changed in between. An invalid sketch or another size makes
// it the whole target.
std::vector<PixelRect> frame_damage(const FrameSketch& before, const FrameSketch& now,
                                    std::optional<PixelRect> atlas_changed);

// Adds rectangles to a disjoint set, merging those that overlap or touch; beyond `limit`
// rectangles the two whose union grows least are merged.
void damage_add(std::vector<PixelRect>& set, PixelRect r, size_t limit = 16);

}  // namespace vesk_rhi
