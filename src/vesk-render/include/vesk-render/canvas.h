// The canvas: the immediate-mode 2D surface every form, control and text line is drawn through.
//
// Colours handed in are 0xAARRGGBB with straight alpha. Every pixel buffer holds premultiplied
// RGBA8, bytes R, G, B, A, rows top to bottom, each row exactly width × 4 bytes. Masks and
// coverage hold one byte per pixel. A canvas draws at once into its target (or the innermost
// save layer's buffer); on a batched canvas simple shapes, images and glyphs gather into GPU
// batches instead, and the frame is cut into frame layers (layers.h) for the compositor. Nothing
// here ever reports a failure: what cannot be drawn is skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vesk2d/batch.h"

namespace vesk_render {

using ArgbColor = uint32_t;

// left, top, right, bottom in user or device space.
struct Rect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// A rectangle only when left < right and top < bottom (NaN gives none).
std::optional<Rect> rect_from_ltrb(float left, float top, float right, float bottom);

// An integer device rectangle; width and height are never 0 (an absent one means empty).
struct IRect {
  uint32_t width = 0, height = 0;
  int32_t x = 0, y = 0;
  int64_t right() const { return int64_t{x} + width; }
  int64_t bottom() const { return int64_t{y} + height; }
  bool operator==(const IRect&) const = default;
};

// floor(left), floor(top), max(1, ceil(right − left)), max(1, ceil(bottom − top)), saturated.
IRect round_out(const Rect& r);
std::optional<IRect> irect_intersect(const IRect& a, const IRect& b);

// x' = sx·x + kx·y + tx, y' = ky·x + sy·y + ty.
struct Transform {
  float sx = 1, kx = 0, ky = 0, sy = 1, tx = 0, ty = 0;
  bool axis_aligned() const { return kx == 0 && ky == 0; }
  bool operator==(const Transform&) const = default;
};

// The bounding box of the four mapped corners; none when a mapped coordinate is not finite.
std::optional<Rect> transform_rect_bounds(const Rect& r, const Transform& t);

struct PixelBuffer {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width × height × 4, premultiplied R, G, B, A

  // A transparent buffer; none when the size is 0 or cannot be allocated.
  static std::optional<PixelBuffer> make(uint32_t width, uint32_t height);
};

// A shared, immutable premultiplied image.
struct CanvasImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
using SharedImage = std::shared_ptr<const CanvasImage>;

// Copies width × height × 4 bytes, premultiplying them unless they already are; none on a
// zero or overflowing size or a short buffer.
SharedImage image_from_rgba(std::span<const uint8_t> bytes, uint32_t width, uint32_t height,
                            bool premultiplied);

struct CanvasPaint {
  std::optional<std::vector<float>> dash;  // on, off, ... in user units
  float dash_offset = 0;
  std::optional<std::vector<ArgbColor>> gradient_colors;
  std::optional<std::vector<float>> gradient_positions;
  bool gradient_radial = false;
  // linear: x0, y0, x1, y1; radial: cx, cy, rx, ry
  float gradient_geometry[4] = {0, 0, 0, 0};
  std::optional<float> opacity;  // replaces the colour's alpha when present
  float blur = 0;
  uint8_t blur_mode = 2;  // 2 = none; bit 0: sigma in user units, else device pixels
  bool shadow = false;
  float shadow_blur[2] = {0, 0};  // further blur along x and y, user units
  ArgbColor color = 0xFF000000;
  float stroke_width = 0;
  bool anti_alias = true;
  bool stroke = false;
  uint8_t line_cap = 0;   // 0 butt, 1 round, 2 square
  uint8_t line_join = 0;  // 0 miter, 1 round, 2 bevel
  uint8_t blend = 0;      // 0 normal, 1 screen, 2 plus, 3 erase

  bool has_gradient() const { return gradient_colors && !gradient_colors->empty(); }
  // Only plain paints may enter GPU batches.
  bool plain() const { return blend == 0 && blur_mode == 2 && !shadow && !has_gradient(); }
};

// Replaces the dash by (on, off) and sets its phase.
void stroke_set_dash(CanvasPaint& paint, float on, float off, float offset);

// The colour with its alpha replaced by round(clamp(opacity, 0, 1) × 255) when opacity is set.
ArgbColor paint_effective_color(const CanvasPaint& paint);

// Clip rectangles whose edges do not fall on pixel boundaries; the clip is their intersection.
// Inside the inner bounds every listed rectangle covers whole pixels.
struct ClipRects {
  std::vector<Rect> rects;
  int32_t inner_left = 0, inner_top = 0, inner_right = 0, inner_bottom = 0;
};

// A one-byte mask; `stride` is a multiple of 4 so the rasteriser can read it in place.
struct ByteMask {
  uint32_t width = 0, height = 0, stride = 0;
  std::vector<uint8_t> bytes;
  uint8_t at(uint32_t x, uint32_t y) const { return bytes[size_t{y} * stride + x]; }
};

// The clip coverage of a whole target, filled only inside `area`.
struct ClipMask {
  ByteMask mask;
  IRect area;
};

// The coverage of a path clip, placed at (x, y) in the current target.
struct PathMask {
  ByteMask mask;
  int32_t x = 0, y = 0;
};

struct ClipState {
  std::optional<IRect> device_rect;  // none: everything is clipped away
  std::shared_ptr<const ClipMask> mask_cache;
  std::shared_ptr<const PathMask> path_mask;
  std::shared_ptr<const ClipRects> rects;
  bool exact = true;  // the clip is exactly device_rect
};

struct SaveEntry {
  Transform transform;
  ClipState clip;
  uint8_t kind = 0;  // 0 plain save, 1 save layer
};

// An open save layer (Canvas::layers).
struct LayerEntry {
  std::optional<PixelBuffer> pixels;
  CanvasPaint paint;
  int32_t origin_x = 0, origin_y = 0;  // absolute device position of the buffer
  int32_t offset_x = 0, offset_y = 0;  // position in the parent's pixel grid
};

// How a raster image is drawn: destination rectangle, image-to-user transform, opacity, filter.
struct ImageDrawRecord {
  Rect dest;
  Transform image_to_user;
  float opacity = 1;
  bool linear_filtering = false;
  bool anti_alias = true;
};

struct GlyphMask;

// Raster replay records of batched draws.
struct ShapeOp {
  CanvasPaint paint;
  IRect clip;
  float shape[6] = {0, 0, 0, 0, 0, 0};  // l, t, r, b, rx, ry; radii ≤ 0: plain rectangle
  Transform transform;
};
struct ImageOp {
  IRect clip;
  Transform transform;
  SharedImage image;
  ImageDrawRecord record;
};
struct PixelsOp {
  SharedImage image;
  int32_t x = 0, y = 0;
  IRect clip;
};
struct GlyphMaskOp {
  std::shared_ptr<const GlyphMask> mask;
  int32_t x = 0, y = 0;
  ArgbColor color = 0;
  IRect clip;
};
using CanvasOp = std::variant<ShapeOp, ImageOp, PixelsOp, GlyphMaskOp>;

// The window's image and glyph atlas that survives from frame to frame (vesk2d holds its
// packing and geometry).
using BatchCache = vesk2d::BatchCache;
using vesk2d::BatchVertex;

// ---- frame layers: the finished pieces of a frame, in drawing order ----------------------------

// The raster target as drawn so far, when an external GPU image is placed on a segmented canvas.
struct BackdropLayer {
  PixelBuffer pixels;
};
// Pixels cut out of the raster damage, placed at (x, y). `content` is nonzero when the pixels are
// a kept raster group's (RasterKeep): two tiles with the same nonzero content hold the same pixels.
struct RasterTileLayer {
  PixelBuffer pixels;
  int32_t x = 0, y = 0;
  uint64_t content = 0;
};
// Triangles sampling the batch's own atlas (rows of exactly atlas_width × 4 bytes) or, with
// uses_window_atlas, the window's 1024 × 1024 atlas texture; texture coordinates are 0..1.
struct GpuBatchLayer {
  std::vector<uint8_t> atlas_pixels;
  uint32_t atlas_width = 0, atlas_height = 0;
  std::vector<BatchVertex> vertices;
  bool uses_window_atlas = false;
};
// Coverage of a placed texture under a soft clip: RGBA8 pixels whose alpha byte is the coverage.
struct CoverageMask {
  std::vector<uint8_t> pixels;
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
};
// A texture of the frame's texture list, drawn from `source` (texture pixels) to `dest` (device
// pixels), optionally clipped or through a coverage mask.
struct GpuImageLayer {
  uint64_t texture = 0;
  Rect source, dest;
  std::optional<Rect> clip;
  std::optional<CoverageMask> mask;
};
using FrameLayer = std::variant<BackdropLayer, RasterTileLayer, GpuBatchLayer, GpuImageLayer>;

// "Backdrop", "RasterTile", "GpuBatch" or "GpuImage".
const char* frame_layer_kind(const FrameLayer& layer);

// What a group of raster draws left in the raster target of a batched canvas, kept by its drawer
// from frame to frame: a view whose static content (a floor grid, the ground) did not change
// places the same pixels again instead of drawing it anew (canvas_begin_raster_group).
struct RasterKeep {
  uint64_t key = 0;                           // the drawer's digest with the canvas state
  std::optional<IRect> area;                  // where the group drew; none: nowhere
  std::shared_ptr<const PixelBuffer> pixels;  // the target's pixels over `area`
  uint64_t content = 0;                       // names these pixels; 0: nothing is kept
};

// The batching state of a canvas made by canvas_new_batched.
struct SegmentState {
  vesk2d::BatchBuilder batch;                   // the open batch
  std::vector<CanvasOp> pending_ops;            // its raster replay list
  std::vector<std::vector<CanvasOp>> replays;   // one per closed batch, in order
  std::optional<IRect> damage;                  // raster damage since the last cut
  std::vector<IRect> damage_parts;              // the areas `damage` bounds (merged past a few)
  bool active = true;                           // batching still allowed in this frame
  uint64_t batched_draws = 0, tiles_cut = 0;    // counts of this frame, for open groups
  // The raster group being drawn (canvas_begin_raster_group).
  struct Group {
    RasterKeep* keep = nullptr;
    uint64_t key = 0;
    std::vector<IRect> before;  // damage parts when it opened
    std::optional<IRect> area;  // its own damage
    uint64_t batched_draws = 0, tiles_cut = 0;
    size_t frame_layers = 0;
    bool batch_open = false;
  };
  std::optional<Group> group;
  // A kept group placed where the damage was empty, not yet copied into the target: a cut right
  // after it takes the kept pixels as the tile, anything else copies them in first.
  std::optional<RasterKeep> placed;
};

class Canvas {
 public:
  std::vector<SaveEntry> saves;
  std::vector<LayerEntry> layers;  // innermost last
  std::vector<FrameLayer> frame_layers;
  std::optional<SegmentState> segments;
  Transform transform;
  ClipState clip;
  PixelBuffer* target = nullptr;     // not owned
  BatchCache* batch_cache = nullptr;  // not owned
  const char* error = nullptr;        // the first failure of the frame
  bool segmented = false;
  bool gpu_image_drawn = false;
};

Canvas canvas_new(PixelBuffer& target);
Canvas canvas_new_segmented(PixelBuffer& target);
Canvas canvas_new_batched(PixelBuffer& target, BatchCache& cache);

void canvas_save(Canvas& canvas);
void canvas_restore(Canvas& canvas);
void canvas_translate(Canvas& canvas, float tx, float ty);
void canvas_scale(Canvas& canvas, float sx, float sy);

// The transform followed by minus the innermost layer's origin: what every draw maps with.
Transform canvas_layer_transform(const Canvas& canvas);
// The innermost layer's pixels, else the target; null when there is none.
PixelBuffer* canvas_current_target(Canvas& canvas);

// Intersects the clip with a user-space rectangle.
void portable_push_clip(Canvas& canvas, const Rect& rect, bool anti_alias);
class Path;
// Intersects the clip with a path's coverage (none: the clip becomes empty).
void canvas_clip_path(Canvas& canvas, const Path* path, bool anti_alias);

struct ClipDecision {
  bool skip = true;
  std::shared_ptr<const ClipMask> mask;  // null: draw without a mask
};
// What a raster draw with the given device bounds (or the whole clip) must do.
ClipDecision canvas_clip_mask(Canvas& canvas, const std::optional<IRect>& bounds);

// Coverage of one device pixel under the current clip's rects, else its path mask, else 255.
uint8_t clip_coverage_at(const ClipState& clip, int32_t x, int32_t y);

// Called by every raster draw on the canvas target before it draws: ends the open batch and
// extends the raster damage by the bounds (the whole clip without them) cut to the clip. Only on
// a canvas with a SegmentState and outside save layers.
void add_raster_damage(Canvas& canvas, const std::optional<IRect>& bounds);
// A group of raster draws whose pixels follow from `key` (the drawer's digest of everything its
// draws read) and the canvas's transform and clip alone. True: the pixels kept by the same group
// in an earlier frame were placed where it would draw them, with the same result, and the drawer
// skips its draws. False: the drawer draws them and then calls canvas_end_raster_group, which
// keeps them in `keep` when they can be placed again. Only a batched canvas outside save layers
// keeps groups; elsewhere this answers false and the end does nothing.
bool canvas_begin_raster_group(Canvas& canvas, RasterKeep& keep, uint64_t key);
void canvas_end_raster_group(Canvas& canvas, RasterKeep& keep);

// Called by every raster draw before it touches the target: whether a draw with this blend may
// go ahead. A blend that reads the backdrop turns the frame's batches back into raster first;
// after an external GPU image it is refused and recorded.
bool plan_batches(Canvas& canvas, uint8_t blend);

}  // namespace vesk_render
