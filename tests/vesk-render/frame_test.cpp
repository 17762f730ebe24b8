// Save layers, frame planning into batches, raster tiles and GPU images on the canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "canvas_fixtures.h"
#include "internal.h"
#include "reference_image.h"
#include "test_fonts.h"
#include "vesk-render/draw.h"
#include "vesk-render/glyphs.h"
#include "vesk-render/layers.h"

namespace vesk_render {
namespace {

// A raster-only shape: paths never enter a batch.
void draw_triangle(Canvas& c, float x, float y, ArgbColor color, uint8_t blend = 0) {
  // The triangle has legs of 10 pixels from the corner (x, y). `blend` goes to the paint as a raw
  // number: the default 0 draws over what is there, while the tests pass other values to get a
  // blend that reads the backdrop.
  PathBuilder b;
  b.move_to(x, y);
  b.line_to(x + 10, y);
  b.line_to(x, y + 10);
  b.close();
  auto path = b.finish();
  CanvasPaint p = solid(color);
  p.blend = blend;
  canvas_draw_path(c, &*path, p);
}

// Reduces a frame to the names of its layers, so one comparison checks both their kinds and their
// drawing order.
std::vector<std::string> kinds(const std::vector<FrameLayer>& layers) {
  std::vector<std::string> out;
  for (const FrameLayer& l : layers) out.push_back(frame_layer_kind(l));
  return out;
}

// The canvas is built on the target and the cache, so both must be declared before it: members are
// initialised in order of declaration. For the same reason, do not copy or move a Batched, since
// its canvas would go on using the old object's members.
struct Batched {
  PixelBuffer target;
  BatchCache cache;
  Canvas canvas;
  explicit Batched(uint32_t w = 64, uint32_t h = 64)
      : target(buffer(w, h)), canvas(canvas_new_batched(target, cache)) {}
};

// The pixels are opaque, so the multiplied and unmultiplied forms are the same bytes and the
// `true` flag has no effect on them.
SharedImage image_of(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba;
  for (uint32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  return image_from_rgba(rgba, w, h, true);
}

// Null pixels describe a texture that exists on the GPU alone. With pixels the canvas can also
// read it, which decides what happens inside a save layer.
TextureSource texture(int32_t w, int32_t h, const uint8_t* pixels = nullptr) {
  return TextureSource{w, h, 0, pixels};
}

// ---- save layers -------------------------------------------------------------------------

TEST(Layer, BuffersOriginsAndOffsets) {
  PixelBuffer t = buffer(200, 100);
  Canvas c = canvas_new(t);
  portable_push_clip(c, {10, 10, 110, 60}, false);
  // Without bounds the layer takes the size of the clip, 100 × 50, and not that of the 200 × 100
  // target.
  canvas_save_layer(c, std::nullopt, CanvasPaint{});
  ASSERT_EQ(c.layers.size(), 1u);
  const LayerEntry& outer = c.layers[0];
  ASSERT_TRUE(outer.pixels);
  EXPECT_EQ(outer.pixels->width, 100u);
  EXPECT_EQ(outer.pixels->height, 50u);
  EXPECT_EQ(outer.origin_x, 10);
  EXPECT_EQ(outer.origin_y, 10);
  EXPECT_EQ(outer.offset_x, 10);
  EXPECT_EQ(outer.offset_y, 10);
  // Inside the layer the clip is counted from the layer's own corner, so it starts again at 0, 0
  // and covers the whole layer buffer.
  EXPECT_EQ(*c.clip.device_rect, (IRect{100, 50, 0, 0}));
  EXPECT_TRUE(c.clip.exact);
  canvas_save_layer(c, Rect{15, 15, 35, 25}, CanvasPaint{});
  const LayerEntry& inner = c.layers[1];
  // The origin is measured from the target and the offset from the enclosing buffer. The inner
  // layer starts at 15 in a layer that starts at 10, so its offset is 5. For the outer layer both
  // are 10.
  EXPECT_EQ(inner.origin_x, 15);
  EXPECT_EQ(inner.origin_y, 15);
  EXPECT_EQ(inner.offset_x, 5);
  EXPECT_EQ(inner.offset_y, 5);
  EXPECT_EQ(inner.pixels->width, 20u);
  canvas_restore(c);
  canvas_restore(c);
  EXPECT_TRUE(c.layers.empty());
  EXPECT_TRUE(canvas_collect_frame_layers(c));
}

TEST(Layer, EmptyLayersDropTheirDrawingAndAlphaCompositesAtItsOpacity) {
  PixelBuffer t = buffer(40, 40);
  Canvas c = canvas_new(t);
  canvas_save_layer(c, Rect{100, 100, 120, 120}, CanvasPaint{});  // outside the clip
  // The entry is pushed even though it has no pixels, so that the restore below still has a save
  // to match. The fill in between would reach (5, 5) if it leaked into the target.
  EXPECT_FALSE(c.layers.back().pixels);
  portable_fill_rect(c, {0, 0, 40, 40}, solid(0xFFFF0000));
  canvas_restore(c);
  EXPECT_EQ(pixel(t, 5, 5), (std::vector<uint8_t>{0, 0, 0, 0}));

  canvas_save_layer_alpha(c, Rect{0, 0, 20, 20}, 128);
  portable_fill_rect(c, {0, 0, 40, 40}, solid(0xFFFF0000));
  canvas_restore(c);
  // Stored colour is multiplied by alpha, so opaque red at opacity 128 becomes 128 in both the red
  // and the alpha byte.
  EXPECT_EQ(pixel(t, 5, 5), (std::vector<uint8_t>{128, 0, 0, 128}));
  EXPECT_EQ(pixel(t, 25, 25), (std::vector<uint8_t>{0, 0, 0, 0})) << "bounded by the layer";

  // A layer left open keeps the frame from being collected.
  canvas_save_layer(c, std::nullopt, CanvasPaint{});
  auto r = canvas_collect_frame_layers(c);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cannot collect frame layers before restoring save_layer");
}

// ---- frame planning into batches -------------------------------------------------------

TEST(Batch, SolidRectanglesShareOneBatch) {
  // Three colours, one of them translucent, and fractional edges: none of these differences may
  // start a second batch.
  Batched b;
  portable_fill_rect(b.canvas, {0, 0, 64, 64}, solid(0xFFFFFFFF));
  portable_fill_rect(b.canvas, {4, 4, 20, 20}, solid(0xFF2F5BEA));
  portable_fill_rect(b.canvas, {4.5f, 30, 20, 40.25f}, solid(0x802E9E5B));
  auto layers = canvas_collect_frame_layers(b.canvas);
  ASSERT_TRUE(layers);
  ASSERT_EQ(kinds(*layers), (std::vector<std::string>{"GpuBatch"}));
  const auto& batch = std::get<GpuBatchLayer>((*layers)[0]);
  EXPECT_TRUE(batch.uses_window_atlas) << "a canvas with a batch cache samples the window atlas";
  EXPECT_EQ(batch.atlas_width, 1024u);
  // Solid shapes sample the middle of the atlas's first texel. At its edge, linear sampling would
  // mix in the neighbouring texel and tint the shape.
  EXPECT_FLOAT_EQ(batch.vertices[0].u, 0.5f / 1024);
  EXPECT_EQ(pixel(b.target, 10, 10), (std::vector<uint8_t>{0, 0, 0, 0})) << "nothing went to raster";

  // Without a batch cache the batch carries the white texel alone.
  PixelBuffer t = buffer(16, 16);
  BatchCache unused;
  Canvas c = canvas_new_batched(t, unused);
  // Taking the cache away after creation leaves batching on but gives the batch no window atlas to
  // point at, so it has to bring its own pixels.
  c.batch_cache = nullptr;
  portable_fill_rect(c, {0, 0, 8, 8}, solid(0xFF000000));
  auto own = canvas_collect_frame_layers(c);
  const auto& white = std::get<GpuBatchLayer>((*own)[0]);
  EXPECT_FALSE(white.uses_window_atlas);
  EXPECT_EQ(white.atlas_width, 1u);
  EXPECT_EQ(white.atlas_pixels, (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST(Batch, RasterDrawsCutTheFrameInDrawingOrder) {
  Batched b;
  portable_fill_rect(b.canvas, {0, 0, 10, 10}, solid(0xFF0000FF));
  // The triangle lands in the target's pixels, not in a batch. The open batch must end before it
  // and a new one start after it, or the composed frame would stack them in the wrong order.
  draw_triangle(b.canvas, 20, 20, 0xFFFF9500);
  portable_fill_rect(b.canvas, {40, 40, 50, 50}, solid(0xFF00FF00));
  auto layers = canvas_collect_frame_layers(b.canvas);
  ASSERT_TRUE(layers);
  EXPECT_EQ(kinds(*layers), (std::vector<std::string>{"GpuBatch", "RasterTile", "GpuBatch"}));
  EXPECT_TRUE(b.canvas.frame_layers.empty()) << "the canvas gives its layers up";
}

TEST(Batch, ABlendReadingTheBackdropReplaysTheBatchesInRaster) {
  Batched b;
  portable_fill_rect(b.canvas, {0, 0, 20, 20}, solid(0xFF0000FF));
  draw_triangle(b.canvas, 30, 0, 0xFFFF0000);
  portable_fill_rect(b.canvas, {30, 30, 50, 50}, solid(0xFF00FF00));
  draw_triangle(b.canvas, 5, 5, 0xFF808080, 2);  // plus
  // The blend needs the blue rectangle below it, which so far exists as vertices and not as
  // pixels. The recorded draws are replayed into the target and batching stays off for the rest of
  // the frame, so the next rectangle goes to raster as well.
  EXPECT_FALSE(b.canvas.segments->active);
  portable_fill_rect(b.canvas, {52, 52, 60, 60}, solid(0xFF123456));
  auto layers = canvas_collect_frame_layers(b.canvas);
  ASSERT_TRUE(layers);
  EXPECT_EQ(kinds(*layers), (std::vector<std::string>{"RasterTile"})) << "one tile of everything";
  const auto& tile = std::get<RasterTileLayer>((*layers)[0]);
  EXPECT_EQ(tile.pixels.width, 64u);

  // The same frame drawn without batching gives the same pixels.
  PixelBuffer plain = buffer(64, 64);
  Canvas c = canvas_new(plain);
  portable_fill_rect(c, {0, 0, 20, 20}, solid(0xFF0000FF));
  draw_triangle(c, 30, 0, 0xFFFF0000);
  portable_fill_rect(c, {30, 30, 50, 50}, solid(0xFF00FF00));
  draw_triangle(c, 5, 5, 0xFF808080, 2);
  portable_fill_rect(c, {52, 52, 60, 60}, solid(0xFF123456));
  // Equal bytes show that the replay kept the order and blending of the direct draws, including
  // the rectangle drawn after batching ended.
  EXPECT_EQ(tile.pixels.pixels, plain.pixels);

  // Inside a save layer the blend has pixels of its own to read: batching stays on.
  Batched l;
  portable_fill_rect(l.canvas, {0, 0, 20, 20}, solid(0xFF0000FF));
  canvas_save_layer(l.canvas, std::nullopt, CanvasPaint{});
  // The same blend as above, but it reads the layer's buffer and not the batched rectangle
  // underneath, so nothing has to be replayed.
  draw_triangle(l.canvas, 5, 5, 0xFF808080, 2);
  canvas_restore(l.canvas);
  EXPECT_TRUE(l.canvas.segments->active);
}

TEST(Batch, WhatStaysInRaster) {
  struct Case {
    const char* name;
    RoundedRect shape;
    CanvasPaint paint;
    Transform scale;
    bool batched;
  };
  CanvasPaint round_join = solid(0xFF000000);
  round_join.stroke = true;
  round_join.stroke_width = 2;
  // Copied before the join is changed on the next line, so `miter` keeps the default join.
  // Swapping the two lines would give both paints the same join.
  CanvasPaint miter = round_join;
  round_join.line_join = 1;
  // Starts from the miter paint, which is batched on its own, so the dash alone is what sends this
  // case to raster.
  CanvasPaint dashed = miter;
  stroke_set_dash(dashed, 3, 2, 0);
  // "radius past half" is 10 high, so its radius of 6 exceeds half the height. Under "uneven
  // scale" the stroke would be twice as wide across x as across y. Unequal radii do not keep a
  // plain fill out of the batch.
  const Case cases[] = {
      {"miter stroke", {4, 4, 30, 30, 0, 0}, miter, {}, true},
      {"round join", {4, 4, 30, 30, 0, 0}, round_join, {}, false},
      {"dashed", {4, 4, 30, 30, 0, 0}, dashed, {}, false},
      {"uneven scale", {4, 4, 30, 30, 0, 0}, miter, {2, 0, 0, 1, 0, 0}, false},
      {"rounded stroke", {4, 4, 30, 30, 6, 6}, miter, {}, true},
      {"radius past half", {4, 4, 30, 14, 6, 6}, miter, {}, false},
      {"unequal radii fill", {4, 4, 30, 30, 6, 3}, solid(0xFF000000), {}, true},
      {"fractional, no aa", {4.5f, 4, 30, 30, 0, 0}, [] { CanvasPaint p = solid(0xFF000000); p.anti_alias = false; return p; }(), {}, false},
  };
  for (const Case& k : cases) {
    Batched b;
    b.canvas.transform = k.scale;
    canvas_draw_rrect(b.canvas, k.shape, k.paint);
    auto layers = canvas_collect_frame_layers(b.canvas);
    ASSERT_TRUE(layers) << k.name;
    EXPECT_EQ(kinds(*layers), (std::vector<std::string>{k.batched ? "GpuBatch" : "RasterTile"})) << k.name;
  }
}

TEST(Batch, GlyphsAndImagesEnterTheWindowAtlas) {
  Batched b(64, 32);
  auto mask = std::make_shared<GlyphMask>();
  mask->width = 3;
  mask->height = 2;
  // Coverage runs row by row, 3 bytes per row here, so the second row starts at 10.
  mask->coverage = {255, 128, 0, 10, 20, 30};
  // ASSERT, because the counts of atlas entries and vertices below have no meaning if the glyph
  // was not taken.
  ASSERT_TRUE(detail::try_batch_glyph(b.canvas, mask, 5, 6, 0xFF000000));
  SharedImage img = image_of(4, 4, 9, 8, 7);
  draw_gpu_image(b.canvas, img, std::nullopt, {20, 4, 24, 8}, false, CanvasPaint{});
  // Draws the same image again at twice its size and with linear sampling. The atlas holds it by
  // image and not by draw, so both quads share one placement.
  draw_gpu_image(b.canvas, img, std::nullopt, {30, 4, 38, 12}, true, [] {
    CanvasPaint p;
    p.anti_alias = false;
    return p;
  }());
  EXPECT_EQ(b.cache.glyphs.size(), 1u);
  EXPECT_EQ(b.cache.images.size(), 1u) << "one image, placed once";
  auto layers = canvas_collect_frame_layers(b.canvas);
  ASSERT_TRUE(layers);
  ASSERT_EQ(kinds(*layers), (std::vector<std::string>{"GpuBatch"}));
  // One glyph and two image draws are three quads, each of two triangles with 6 vertices.
  EXPECT_EQ(std::get<GpuBatchLayer>((*layers)[0]).vertices.size(), 18u);

  // Text inside a save layer is blended into the layer, never batched.
  Batched l;
  canvas_save_layer(l.canvas, std::nullopt, CanvasPaint{});
  // False tells the caller that nothing was drawn and that the glyph still has to be blended some
  // other way.
  EXPECT_FALSE(detail::try_batch_glyph(l.canvas, mask, 5, 20, 0xFF000000));
  canvas_restore(l.canvas);
}

// ---- raster tiles --------------------------------------------------------------------------

TEST(Tile, DamageIsCutIntoOneTileBelowTheNextBatch) {
  Batched b;
  portable_fill_rect(b.canvas, {0, 0, 64, 64}, solid(0xFF000000));  // a batch
  add_raster_damage(b.canvas, IRect{10, 10, 0, 0});
  EXPECT_EQ(b.canvas.frame_layers.size(), 1u) << "raster damage closes the open batch";
  // The two damaged areas do not touch, but they are kept as one enclosing rectangle: 0..10 and
  // 20..25 become 0..25 on both axes, hence the 25 × 25 tile below.
  add_raster_damage(b.canvas, IRect{5, 5, 20, 20});
  // Stands in for raster drawing by filling the first 25 rows across the full width of 64. The
  // part right of the damage is there to show what the cut leaves alone.
  std::fill(b.target.pixels.begin(), b.target.pixels.begin() + 4 * 64 * 25, 7);
  // This draw starts a new batch, so the damage so far must be cut into a tile first. That puts
  // the tile below the rectangle.
  portable_fill_rect(b.canvas, {40, 40, 50, 50}, solid(0xFFFF0000));
  ASSERT_EQ(b.canvas.frame_layers.size(), 2u);
  const auto& tile = std::get<RasterTileLayer>(b.canvas.frame_layers[1]);
  EXPECT_EQ(tile.x, 0);
  EXPECT_EQ(tile.y, 0);
  EXPECT_EQ(tile.pixels.width, 25u);
  EXPECT_EQ(tile.pixels.height, 25u);
  EXPECT_EQ(tile.pixels.pixels[0], 7);
  // Pixels that went out as a tile are cleared from the target. Otherwise the next tile over this
  // area would carry them a second time.
  EXPECT_EQ(pixel(b.target, 24, 24), (std::vector<uint8_t>{0, 0, 0, 0})) << "cleared once cut";
  EXPECT_EQ(pixel(b.target, 30, 0)[0], 7) << "outside the damage stays";

  // A raster draw wholly outside the clip adds no damage and leaves the batch open.
  portable_push_clip(b.canvas, {0, 0, 30, 30}, false);
  draw_triangle(b.canvas, 40, 40, 0xFF00FF00);
  EXPECT_FALSE(b.canvas.segments->damage);
  // These are the vertices of the rectangle from 40 to 50, still waiting in the open batch.
  EXPECT_FALSE(b.canvas.segments->batch.vertices.empty());
}

TEST(Tile, ReplayDrawsWhatTheBatchDrew) {
  // Each kind of recorded draw, replayed, gives what the raster route gives.
  SharedImage img = image_of(2, 2, 200, 100, 50);
  auto mask = std::make_shared<GlyphMask>();
  mask->width = 2;
  mask->height = 1;
  mask->coverage = {255, 64};
  ShapeOp shape{solid(0xFF0000FF), IRect{32, 32, 0, 0}, {2, 2, 6, 6, 0, 0}, Transform{}};
  // The matrix scales by 2 and moves to (10, 2), so the 2 × 2 image fills exactly the recorded
  // destination: 0 maps to 10 and 2 to 14 across, and down it runs from 2 to 6.
  ImageOp image{IRect{32, 32, 0, 0}, Transform{}, img,
                ImageDrawRecord{{10, 2, 14, 6}, {2, 0, 0, 2, 10, 2}, 1, false, true}};
  // The image would cover columns 20 and 21. The clip is 21 wide from 0, so column 20 is the last
  // one drawn.
  PixelsOp pixels{img, 20, 2, IRect{21, 32, 0, 0}};  // clipped to x < 21
  GlyphMaskOp glyph{mask, 2, 20, 0xFFFF0000, IRect{32, 32, 0, 0}};
  PixelBuffer t = buffer(32, 32);
  // The four draws do not overlap, so each pixel checked below belongs to a single operation.
  for (const CanvasOp& op : std::vector<CanvasOp>{shape, image, pixels, glyph})
    detail::replay_canvas_op(t, op);
  EXPECT_EQ(pixel(t, 3, 3), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(t, 13, 5), (std::vector<uint8_t>{200, 100, 50, 255}));
  EXPECT_EQ(pixel(t, 20, 2), (std::vector<uint8_t>{200, 100, 50, 255}));
  EXPECT_EQ(pixel(t, 21, 2), (std::vector<uint8_t>{0, 0, 0, 0})) << "the recorded clip";
  EXPECT_EQ(pixel(t, 2, 20), (std::vector<uint8_t>{255, 0, 0, 255})) << "colour bytes in R, G, B order";
  EXPECT_EQ(pixel(t, 3, 20)[3], 64);
}

// ---- kept raster groups -------------------------------------------------------------------

// The layers as the compositor sees them: kinds, places and bytes (not the content names).
void expect_same_layers(const std::vector<FrameLayer>& a, const std::vector<FrameLayer>& b, const char* what) {
  // A fatal failure leaves this helper but not the test that called it. It has to stop here
  // because the loop indexes both lists by the same position.
  ASSERT_EQ(kinds(a), kinds(b)) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    if (const auto* t = std::get_if<RasterTileLayer>(&a[i])) {
      const auto& u = std::get<RasterTileLayer>(b[i]);
      EXPECT_EQ(t->x, u.x) << what;
      EXPECT_EQ(t->y, u.y) << what;
      EXPECT_EQ(t->pixels.width, u.pixels.width) << what;
      EXPECT_EQ(t->pixels.height, u.pixels.height) << what;
      EXPECT_TRUE(t->pixels.pixels == u.pixels.pixels) << what << ": tile " << i;
    } else if (const auto* g = std::get_if<GpuBatchLayer>(&a[i])) {
      const auto& h = std::get<GpuBatchLayer>(b[i]);
      ASSERT_EQ(g->vertices.size(), h.vertices.size()) << what;
      // Vertices are compared bit for bit, so even a rounding difference in a coordinate fails. A
      // layer that is neither a tile nor a batch is compared by kind alone.
      EXPECT_EQ(std::memcmp(g->vertices.data(), h.vertices.data(), g->vertices.size() * sizeof(BatchVertex)), 0) << what;
    }
  }
}

void draw_polygon(Canvas& c, float x, float y, float size, ArgbColor color) {
  // The edges are slightly slanted and off the pixel grid, so they have partly covered pixels.
  // Kept pixels that were blended twice or rounded differently would show there.
  const Point pts[4] = {{x, y + 0.3f}, {x + size, y}, {x + size + 2.5f, y + size}, {x + 0.5f, y + size - 1}};
  canvas_fill_polygon(c, pts, solid(color));
}

TEST(KeptGroup, PlacedPixelsGiveTheFrameDrawingGives) {
  // Each case: what comes before the group, the group, what comes after; drawn three frames
  // with one keep, the later frames must equal a frame drawn without a group, kept or not.
  struct Case {
    const char* name;
    std::function<void(Canvas&)> before, group, after;
    bool kept;
  };
  // The factories return functions that run after the call has ended, so they capture their
  // coordinates by value.
  auto batch_rect = [](float x) { return [x](Canvas& c) { portable_fill_rect(c, {x, 2, x + 6, 8}, solid(0xFF2F5BEA)); }; };
  auto poly = [](float x, float y) {
    // The colour is translucent, so a group placed twice, or placed in the wrong order with its
    // neighbours, changes the pixels.
    return [x, y](Canvas& c) { draw_polygon(c, x, y, 14, 0x8822C55E); };
  };
  auto both = [](auto f, auto g) { return [f, g](Canvas& c) { f(c), g(c); }; };
  auto none = [](Canvas&) {};
  // A group can be kept while its pixels are its own. At (10, 10) it overlaps an earlier
  // triangle-like shape at (12, 12) and would hold a mixture, and a group that adds to a batch is
  // not made of raster alone. What comes later, even on top of it, does not matter. A group
  // clipped away entirely is still kept, as an empty result.
  const std::vector<Case> cases = {
      {"between batches", batch_rect(0), poly(10, 20), batch_rect(40), true},
      {"after a raster draw elsewhere", poly(40, 40), poly(10, 10), batch_rect(0), true},
      {"followed by a raster draw over it", batch_rect(0), poly(10, 10), poly(16, 14), true},
      {"followed by a blend reading the backdrop", batch_rect(0), poly(10, 10),
       [](Canvas& c) { draw_triangle(c, 12, 12, 0xFFFF0000, 1); }, true},
      {"over an earlier raster draw", poly(12, 12), poly(10, 10), batch_rect(0), false},
      {"holding a batched draw", none, both(poly(10, 10), batch_rect(40)), poly(30, 30), false},
      {"clipped away", batch_rect(0), [](Canvas& c) {
         canvas_save(c);
         portable_push_clip(c, {0, 0, 1, 1}, false);
         draw_polygon(c, 30, 30, 10, 0xFF000000);
         canvas_restore(c);
       }, batch_rect(40), true},
  };
  for (const Case& k : cases) {
    Batched plain;
    // The reference frame runs the same three steps with no group calls at all.
    k.before(plain.canvas), k.group(plain.canvas), k.after(plain.canvas);
    auto want = canvas_collect_frame_layers(plain.canvas);
    ASSERT_TRUE(want) << k.name;
    // Outlives the frames of a case, while the canvas, target and cache are new for each frame.
    // Whatever the later frames reuse must therefore come from here.
    RasterKeep keep;
    for (int frame = 0; frame < 3; ++frame) {
      Batched b;
      k.before(b.canvas);
      // True means that the kept pixels have been placed, and then both the drawing and the end
      // call are left out. False means that the group has to be drawn and closed with
      // canvas_end_raster_group, which is where a result can be stored.
      const bool placed = canvas_begin_raster_group(b.canvas, keep, 42);
      // Frame 0 has nothing stored yet, so even a group that can be kept is drawn once.
      EXPECT_EQ(placed, k.kept && frame > 0) << k.name << " frame " << frame;
      if (!placed) {
        k.group(b.canvas);
        canvas_end_raster_group(b.canvas, keep);
      }
      k.after(b.canvas);
      auto got = canvas_collect_frame_layers(b.canvas);
      ASSERT_TRUE(got) << k.name;
      expect_same_layers(*want, *got, k.name);
      // A content of 0 means that nothing is kept. Cases that cannot be kept stay at 0 through all
      // three frames.
      EXPECT_EQ(keep.content != 0, k.kept) << k.name;
      EXPECT_EQ(pixel(b.target, 20, 20), (std::vector<uint8_t>{0, 0, 0, 0})) << k.name << ": the target is left clear";
    }
  }
}

TEST(KeptGroup, TheKeyTheTransformAndTheClipDecide) {
  RasterKeep keep;
  // Draws one frame holding nothing but the group, with the shared `keep`. The flag says whether
  // the kept pixels were used. The tile is returned as a copy because the layer list ends with the
  // call.
  auto frame = [&](uint64_t key, float shift, float clip_right, ArgbColor color) {
    Batched b;
    canvas_translate(b.canvas, shift, 0);
    // A right edge of 30.5 leaves a half-covered column, and the polygon reaches past it to 32.5.
    // The clip therefore shapes the group's pixels and has to be part of what is compared.
    portable_push_clip(b.canvas, {0, 0, clip_right, 64}, true);
    const bool placed = canvas_begin_raster_group(b.canvas, keep, key);
    if (!placed) {
      draw_polygon(b.canvas, 10, 10, 20, color);
      canvas_end_raster_group(b.canvas, keep);
    }
    auto layers = canvas_collect_frame_layers(b.canvas);
    return std::pair{placed, std::get<RasterTileLayer>(layers->at(0))};
  };
  const auto first = frame(1, 0, 30.5f, 0xFF000000);
  EXPECT_FALSE(first.first);
  EXPECT_EQ(first.second.content, 0u) << "a tile drawn afresh has no content name";
  const auto again = frame(1, 0, 30.5f, 0xFF000000);
  EXPECT_TRUE(again.first);
  EXPECT_NE(again.second.content, 0u) << "the kept pixels went out as the tile";
  EXPECT_TRUE(again.second.pixels.pixels == first.second.pixels.pixels);
  // Another key (here: another colour), transform or soft clip edge draws anew.
  EXPECT_FALSE(frame(2, 0, 30.5f, 0xFFFF0000).first);
  // These calls depend on their order. A miss stores the new result, so each call differs from the
  // one before it in a single point: first the shift, then the clip edge from 30.5 to 30.25. The
  // last call repeats its predecessor and hits.
  EXPECT_FALSE(frame(2, 1, 30.5f, 0xFFFF0000).first);
  EXPECT_FALSE(frame(2, 1, 30.25f, 0xFFFF0000).first);
  EXPECT_TRUE(frame(2, 1, 30.25f, 0xFFFF0000).first);
  // A group inside a save layer or on an unbatched canvas is never kept.
  PixelBuffer t = buffer(64, 64);
  Canvas plain = canvas_new_segmented(t);
  RasterKeep other;
  EXPECT_FALSE(canvas_begin_raster_group(plain, other, 1));
  // The end call must be harmless after a begin that could not start a keep, because callers make
  // it whenever begin returns false.
  canvas_end_raster_group(plain, other);
  EXPECT_EQ(other.content, 0u);
  Batched b;
  canvas_save_layer(b.canvas, std::nullopt, CanvasPaint{});
  EXPECT_FALSE(canvas_begin_raster_group(b.canvas, other, 1));
}

// ---- images and GPU textures --------------------------------------------------------------

TEST(GpuImage, TextureInsideASaveLayerIsDrawnIntoTheLayerWhenReadable) {
  const std::vector<uint8_t> blue = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  Batched b(16, 16);
  canvas_save_layer_alpha(b.canvas, std::nullopt, 128);
  // The texture has readable pixels, so it can be drawn into the layer like an ordinary image and
  // then takes the layer's opacity: blue 255 becomes 128 with alpha 128.
  draw_gpu_image(b.canvas, texture(2, 2, blue.data()), std::nullopt, {4, 4, 8, 8}, true, CanvasPaint{});
  canvas_restore(b.canvas);
  auto layers = canvas_collect_frame_layers(b.canvas);
  ASSERT_TRUE(layers) << layers.error();
  ASSERT_EQ(kinds(*layers), (std::vector<std::string>{"RasterTile"}));
  const auto& tile = std::get<RasterTileLayer>((*layers)[0]);
  // Tile pixels are counted from the tile's own corner, so the target position (6, 6) is moved by
  // the tile's place. This holds whatever size the tile was cut to.
  EXPECT_EQ(pixel(tile.pixels, 6 - tile.x, 6 - tile.y), (std::vector<uint8_t>{0, 0, 128, 128}));

  // A texture that lives only on the GPU still cannot be composited from inside a layer.
  Batched g(16, 16);
  canvas_save_layer_alpha(g.canvas, std::nullopt, 128);
  draw_gpu_image(g.canvas, texture(2, 2), std::nullopt, {4, 4, 8, 8}, true, CanvasPaint{});
  canvas_restore(g.canvas);
  // The failed draw returns nothing to its caller. The error waits on the canvas and comes out
  // when the frame is collected.
  auto refused = canvas_collect_frame_layers(g.canvas);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "GPU images inside save_layer cannot be composited");
}

TEST(GpuImage, PlacementRulesRecordTheFirstFailure) {
  struct Case {
    const char* name;
    Rect dest;
    bool linear;
    bool anti_alias;
    const char* error;  // null: placed
  };
  // The texture is 10 × 10, so a destination 15 wide scales it by 1.5, which needs linear
  // sampling. Half-pixel bounds are refused when anti-aliasing is asked for, even though the size
  // is 1:1 there.
  const Case cases[] = {
      {"1:1 at whole pixels", {10, 10, 20, 20}, false, true, nullptr},
      {"1.5 times, nearest", {10, 10, 25, 25}, false, false, "scaled GPU images require linear sampling"},
      {"1.5 times, linear", {10, 10, 25, 25}, true, false, nullptr},
      {"fractional, anti-aliased", {10.5f, 10, 20.5f, 20}, true, true,
       "GPU images cannot antialias fractional bounds"},
  };
  for (const Case& k : cases) {
    Batched b;
    CanvasPaint p;
    p.anti_alias = k.anti_alias;
    draw_gpu_image(b.canvas, texture(10, 10), std::nullopt, k.dest, k.linear, p);
    if (!k.error) {
      EXPECT_FALSE(b.canvas.error) << k.name << ": " << b.canvas.error;
      // An accepted texture is a layer of its own at once, not part of a batch.
      ASSERT_EQ(b.canvas.frame_layers.size(), 1u) << k.name;
      EXPECT_EQ(std::get<GpuImageLayer>(b.canvas.frame_layers[0]).dest.right, k.dest.right);
      continue;
    }
    EXPECT_TRUE(b.canvas.frame_layers.empty()) << k.name << ": the texture is left out";
    // A second failure later in the frame does not replace the first.
    CanvasPaint faded;
    // Placed 1:1 at whole pixels, so opacity is the single reason for this draw to fail.
    faded.opacity = 0.5f;
    draw_gpu_image(b.canvas, texture(10, 10), std::nullopt, {0, 0, 10, 10}, false, faded);
    auto layers = canvas_collect_frame_layers(b.canvas);
    ASSERT_FALSE(layers) << k.name;
    EXPECT_EQ(layers.error(), k.error) << k.name;
  }
  PixelBuffer t = buffer(32, 32);
  Canvas plain = canvas_new(t);
  draw_gpu_image(plain, texture(10, 10), std::nullopt, {0, 0, 10, 10}, false, CanvasPaint{});
  EXPECT_STREQ(plain.error, "GPU images require a segmented canvas");
  Batched half;
  CanvasPaint faded;
  faded.opacity = 0.5f;
  draw_gpu_image(half.canvas, texture(10, 10), std::nullopt, {0, 0, 10, 10}, false, faded);
  // The same faded draw on a fresh canvas does set its own message, which shows that the loop
  // above really saw a second failure and kept the first.
  EXPECT_STREQ(half.canvas.error, "GPU images require an unfiltered source-over draw at full opacity");
}

TEST(GpuImage, AfterATextureABackdropBlendIsRefused) {
  Batched b;
  portable_fill_rect(b.canvas, {0, 0, 64, 64}, solid(0xFFFFFFFF));
  draw_triangle(b.canvas, 2, 2, 0xFF000000);
  draw_gpu_image(b.canvas, texture(10, 10), std::nullopt, {10, 10, 20, 20}, false, CanvasPaint{});
  EXPECT_TRUE(b.canvas.gpu_image_drawn);
  // The draws recorded for a replay are given up as soon as the texture is placed, and none are
  // added afterwards. A later blend that reads the backdrop then has nothing to rebuild it from,
  // so the frame is refused.
  EXPECT_TRUE(b.canvas.segments->replays.empty());
  portable_fill_rect(b.canvas, {30, 30, 40, 40}, solid(0xFF00FF00));
  EXPECT_TRUE(b.canvas.segments->pending_ops.empty()) << "no replays are recorded any more";
  draw_triangle(b.canvas, 40, 40, 0xFF000000, 3);  // erase
  auto layers = canvas_collect_frame_layers(b.canvas);
  ASSERT_FALSE(layers);
  EXPECT_EQ(layers.error(), "draw after a GPU image requires a backdrop blend");

  // A segmented canvas without batching hands the raster so far over as a backdrop.
  PixelBuffer t = buffer(32, 32);
  Canvas s = canvas_new_segmented(t);
  portable_fill_rect(s, {0, 0, 8, 8}, solid(0xFFFF0000));
  // The source is 6 wide and so is the destination, and 2 columns of the source lie left of the
  // texture. Cutting them moves the destination's left edge from 10 to 12 and leaves the right
  // edge at 16.
  draw_gpu_image(s, texture(4, 4), Rect{-2, 0, 4, 4}, {10, 10, 16, 14}, false, CanvasPaint{});
  portable_fill_rect(s, {20, 20, 24, 24}, solid(0xFF0000FF));
  auto seg = canvas_collect_frame_layers(s);
  ASSERT_TRUE(seg) << seg.error();
  // The blue rectangle drawn last appears in no layer. It stays in the target, which goes on top
  // of the collected layers.
  ASSERT_EQ(kinds(*seg), (std::vector<std::string>{"Backdrop", "GpuImage"}));
  EXPECT_EQ(pixel(std::get<BackdropLayer>((*seg)[0]).pixels, 4, 4), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(t, 4, 4), (std::vector<uint8_t>{0, 0, 0, 0})) << "drawing goes on above it";
  EXPECT_EQ(pixel(t, 22, 22)[2], 255);
  const auto& g = std::get<GpuImageLayer>((*seg)[1]);
  EXPECT_EQ(g.source.left, 0) << "the source part outside the texture is cut";
  EXPECT_EQ(g.dest.left, 12) << "and the destination shrunk in proportion";
  EXPECT_EQ(g.dest.right, 16);
}

TEST(GpuImage, SoftClipsGiveACoverageMask) {
  Batched b;
  portable_push_clip(b.canvas, {10.5f, 10, 30, 30}, true);
  draw_gpu_image(b.canvas, texture(10, 10), std::nullopt, {8, 12, 18, 22}, false, CanvasPaint{});
  auto layers = canvas_collect_frame_layers(b.canvas);
  ASSERT_TRUE(layers) << layers.error();
  const auto& g = std::get<GpuImageLayer>(layers->back());
  ASSERT_TRUE(g.mask);
  // The mask already holds the clip's coverage, so no separate clip rectangle is given.
  EXPECT_FALSE(g.clip);
  EXPECT_EQ(g.mask->x, 10);
  // The texture covers columns 8 to 18 and the clip begins within column 10, which leaves 8
  // columns. The mask has 4 bytes per pixel, so index 3 is the alpha of its first column and index
  // 7 that of the second.
  EXPECT_EQ(g.mask->width, 8u);
  EXPECT_EQ(g.mask->pixels[3], 128) << "half of the clip's first column";
  EXPECT_EQ(g.mask->pixels[7], 255);
}

TEST(GpuImage, PartialSourceIsDrawnForItsPartInside) {
  PixelBuffer t = buffer(32, 32);
  Canvas c = canvas_new(t);
  SharedImage img = image_of(4, 4, 0, 200, 0);
  // Half of the source lies left of the picture: only its right half is drawn, shrunk.
  draw_gpu_image(c, img, Rect{-4, 0, 4, 4}, {0, 0, 16, 8}, false, CanvasPaint{});
  // The source is 8 wide on a destination of 16, so a source column takes 2 pixels. The picture
  // begins 4 columns in, at pixel 8: pixel 6 stays clear and 9 is painted.
  EXPECT_EQ(pixel(t, 6, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(pixel(t, 9, 4), (std::vector<uint8_t>{0, 200, 0, 255}));
  EXPECT_EQ(pixel(t, 15, 7), (std::vector<uint8_t>{0, 200, 0, 255}));
}

// ---- composed frames --------------------------------------------------------------------

TEST(Reference, Compose) {
  // Both settings are checked against one reference picture, so batching may change how a frame is
  // composed but not how it looks.
  for (const char* batch : {"1", "0"}) {
    setenv("TOLVA_VESK2D_BATCH", batch, 1);
    auto r = tolva_test::check_reference(TOLVA_SOURCE_DIR, TOLVA_BIN_DIR "/..", "compose.json",
                                         "compose", {"--compose"});
    EXPECT_TRUE(r.ok) << "TOLVA_VESK2D_BATCH=" << batch << ": " << r.message;
    // With updating switched on, the first pass writes the reference. Dropping the variable here
    // makes the second pass compare with that picture instead of replacing it.
    if (std::string(batch) == "1") unsetenv("TOLVA_UPDATE_REFERENCES");  // one writer
  }
  // The environment belongs to the whole process, so a setting left behind would reach the tests
  // that run later.
  unsetenv("TOLVA_VESK2D_BATCH");
}

TEST(Batch, ToolPrintsTheLayerKinds) {
  const std::string ops = TOLVA_SOURCE_DIR "/tests/render/ops/rect_path_rect.json";
  const std::string dir = TOLVA_BIN_DIR "/../test-output";
  std::filesystem::create_directories(dir);
  const std::string out = dir + "/batch_layer_kinds.png";
  auto r = tolva_test::run_program("tolva-render", {"--ops", ops, out, "--compose", "--layers"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The tool prints a JSON array and a newline. The kinds match those of the rectangle, triangle,
  // rectangle frame tested above on the canvas itself.
  EXPECT_EQ(r.out, "[\"GpuBatch\",\"RasterTile\",\"GpuBatch\"]\n");
  // The blanks are deliberate: " 0 " must switch batching off just as "0" does.
  setenv("TOLVA_VESK2D_BATCH", " 0 ", 1);
  r = tolva_test::run_program("tolva-render", {"--ops", ops, out, "--compose", "--layers"});
  // Removed before the checks, so the variable is gone whatever they find.
  unsetenv("TOLVA_VESK2D_BATCH");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Without batching the drawing stays in the target's pixels, so there are no layers to list.
  EXPECT_EQ(r.out, "[]\n");
}

}  // namespace
}  // namespace vesk_render
