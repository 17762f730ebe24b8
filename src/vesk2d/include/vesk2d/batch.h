// GPU batch geometry: the vertex format of batches, the shelf packer of image and glyph atlases,
// the window atlas cache kept from frame to frame, and the generators that turn rectangles,
// rounded rectangles, borders and images into triangles with per-vertex coverage.
//
// Every generator works in device pixels, clips its output to an integer clip box, and answers
// Added (vertices appended), Nothing (nothing visible: still counts as drawn), NoRoom (close the
// batch and retry) or Refused (the caller draws in raster). A generator that cannot finish a
// shape leaves the vertex list as it found it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace vesk2d {

using ArgbColor = uint32_t;

// The vertex of batches and the input of the compositor's triangle draws; its 32-byte layout is
// fixed. u and v are atlas pixels while the batch is open, divided by the atlas size on closing.
struct BatchVertex {
  float x = 0, y = 0;  // device pixels, y down
  float u = 0, v = 0;
  float r = 0, g = 0, b = 0, a = 0;  // premultiplied, 0..1
};
static_assert(sizeof(BatchVertex) == 32);

// 32,768 triangles.
inline constexpr size_t kBatchMaxVertices = 98304;
inline constexpr uint32_t kBatchAtlasMaxSize = 2048;
inline constexpr uint32_t kWindowAtlasSize = 1024;
// Larger images would crowd out the small pictures and glyphs that repeat every frame.
inline constexpr uint32_t kWindowAtlasMaxImageSide = 256;

struct AtlasPlace {
  uint32_t x = 0, y = 0;
  bool operator==(const AtlasPlace&) const = default;
};

enum class PackStatus : uint8_t { Placed, Full, Invalid };
struct PackResult {
  PackStatus status = PackStatus::Invalid;
  AtlasPlace place;
};

// A shelf packer with its RGBA8 pixels. Pixel (0, 0) is the white texel that solid colours sample
// at (0.5, 0.5); the start values keep every placement off it. Each image gets a one-pixel border
// repeating its edge pixels, so bilinear sampling never reads a neighbour.
struct AtlasPacker {
  std::vector<uint8_t> pixels;  // used_height rows of stride × 4 bytes; empty until the first pack
  uint32_t stride = 1;          // a power of two ≥ used_width
  uint32_t used_width = 1, used_height = 1;
  uint32_t cursor_x = 1;
  uint32_t shelf_y = 0, shelf_height = 1;
};

// Pixels to place: width × height × 4 premultiplied bytes, or width × height coverage bytes (a
// glyph mask, stored as premultiplied white (c, c, c, c)).
struct AtlasSource {
  const void* identity = nullptr;      // the shared allocation the pixels belong to
  std::shared_ptr<const void> owner;   // kept by the window cache while it holds the place
  uint32_t width = 0, height = 0;
  std::span<const uint8_t> pixels;
};

PackResult atlas_pack(AtlasPacker& packer, const AtlasSource& image, uint32_t max_size);

struct AtlasRect {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // end exclusive
  bool operator==(const AtlasRect&) const = default;
};

// The window's image and glyph atlas, kept across frames; the desktop body mirrors it in a
// 1024 × 1024 GPU texture by uploading the dirty rectangle before each frame.
struct BatchCache {
  struct Entry {
    AtlasPlace place;
    std::shared_ptr<const void> owner;  // keeps the identity from being reused
  };
  std::optional<AtlasRect> dirty = AtlasRect{0, 0, 1, 1};  // the white texel
  AtlasPacker packer;
  std::unordered_map<const void*, Entry> images;
  std::unordered_map<const void*, Entry> glyphs;
  bool full = false;  // a placement failed for lack of space
};

BatchCache batch_cache_new();
// A full cache starts again from empty (called at the start of each window frame).
void batch_cache_reset_if_full(BatchCache& cache);
std::optional<AtlasPlace> batch_cache_insert(BatchCache& cache, const AtlasSource& image);
struct DirtyPixels {
  AtlasRect rect;
  std::vector<uint8_t> pixels;  // tight rows of (x1 − x0) × 4 bytes
};
std::optional<DirtyPixels> batch_cache_dirty_pixels(const BatchCache& cache);
// After the frame that uploaded the dirty rectangle was submitted.
void batch_cache_clear_dirty(BatchCache& cache);

// The open batch: its own atlas, its triangles and whether it samples the window atlas instead
// (a batch never samples both).
struct BatchBuilder {
  AtlasPacker atlas;
  std::vector<BatchVertex> vertices;
  bool uses_window_atlas = false;
};

struct ClipBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct DeviceRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

enum class Geometry : uint8_t { Added, Nothing, NoRoom, Refused };
inline bool geometry_drawn(Geometry g) { return g == Geometry::Added || g == Geometry::Nothing; }

struct PremulColor {
  float r = 0, g = 0, b = 0, a = 0;
};
PremulColor argb_to_premul_f32(ArgbColor color);

// A pixel-aligned fill, one quad.
Geometry batch_add_rect(BatchBuilder& batch, const DeviceRect& rect, ArgbColor color,
                        const ClipBox& clip);
// Fractional edges as bands of partial coverage.
Geometry batch_add_rect_aa(BatchBuilder& batch, const DeviceRect& rect, ArgbColor color,
                           const ClipBox& clip);
// batch_add_rect for whole-number edges, else batch_add_rect_aa when anti-aliasing, else Refused.
Geometry batch_add_rect_any(BatchBuilder& batch, const DeviceRect& rect, ArgbColor color,
                            bool anti_alias, const ClipBox& clip);
Geometry batch_stroke_rect(BatchBuilder& batch, const DeviceRect& rect, float width,
                           ArgbColor color, bool anti_alias, const ClipBox& clip);
Geometry batch_fill_rrect(BatchBuilder& batch, const DeviceRect& rect, float rx, float ry,
                          ArgbColor color, bool anti_alias, const ClipBox& clip);
Geometry batch_stroke_rrect(BatchBuilder& batch, const DeviceRect& rect, float radius,
                            float width, ArgbColor color, bool anti_alias, const ClipBox& clip);
// An image quad of colour (p, p, p, p), p the opacity clamped to 0..1: from the window atlas when
// a cache is given and the image is small, else from the batch's own atlas.
Geometry batch_add_image(BatchBuilder& batch, BatchCache* cache, const AtlasSource& image,
                         const DeviceRect& dest, float opacity, const ClipBox& clip);
// A glyph mask quad at its device rectangle in the glyph's colour.
Geometry batch_add_glyph(BatchBuilder& batch, BatchCache* cache, const AtlasSource& mask,
                         const DeviceRect& dest, ArgbColor color, const ClipBox& clip);

// ---- building blocks, exposed for tests ----------------------------------------------------

struct CornerRadii {
  float rx[4] = {0, 0, 0, 0};  // top-left, top-right, bottom-right, bottom-left
  float ry[4] = {0, 0, 0, 0};
};
struct CornerSegments {
  CornerRadii radii;  // normalised so that opposite corners fit the sides
  uint32_t segments[4] = {0, 0, 0, 0};
};
CornerSegments rrect_corner_segments(const DeviceRect& rect, const CornerRadii& radii,
                                     float margin);

struct CoveragePoint {
  float x = 0, y = 0, coverage = 0;
};
// The rounded rectangle grown by `offset`, walked clockwise from the top-left corner.
std::vector<CoveragePoint> rrect_contours(const DeviceRect& rect, const CornerSegments& corners,
                                          float offset);

}  // namespace vesk2d
