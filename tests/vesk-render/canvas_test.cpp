// The canvas record: creation, transforms, save and restore, clips, clip masks, images.
#include <gtest/gtest.h>

#include "internal.h"
#include "vesk-render/canvas.h"
#include "vesk-render/draw.h"

namespace vesk_render {
namespace {

PixelBuffer buffer(uint32_t w, uint32_t h) { return *PixelBuffer::make(w, h); }

// Rows follow each other without padding at 4 bytes per pixel, and byte 3 is alpha. The cast to
// size_t keeps the product out of 32-bit arithmetic.
const uint8_t* px(const PixelBuffer& b, uint32_t x, uint32_t y) {
  return b.pixels.data() + (size_t{y} * b.width + x) * 4;
}

TEST(Canvas, FreshCanvasClipsToTheWholeTargetAndZeroSizeClipsEverything) {
  PixelBuffer t = buffer(40, 30);
  Canvas c = canvas_new(t);
  ASSERT_TRUE(c.clip.device_rect);
  // IRect lists width and height before x and y. Read as left, top, right, bottom, the expected
  // values in these tests make no sense.
  EXPECT_EQ(*c.clip.device_rect, (IRect{40, 30, 0, 0}));
  EXPECT_TRUE(c.clip.exact);
  EXPECT_FALSE(c.segmented);
  BatchCache cache;
  Canvas b = canvas_new_batched(t, cache);
  EXPECT_TRUE(b.segmented && b.segments && b.segments->active);

  // A buffer without pixels gives a clip with no device rectangle, which stands for "everything is
  // clipped away". The draws below must return without touching memory.
  PixelBuffer empty;
  Canvas z = canvas_new(empty);
  EXPECT_FALSE(z.clip.device_rect);
  CanvasPaint p;
  portable_fill_rect(z, {0, 0, 10, 10}, p);
  canvas_draw_rrect(z, {0, 0, 10, 10, 3, 3}, p);
  portable_stroke_line(z, 0, 0, 5, 5, p);
  draw_circle(z, 5, 5, 3, p);
  EXPECT_TRUE(canvas_clip_mask(z, std::nullopt).skip);
}

TEST(Canvas, TransformsPreConcatenateAndRestoreBringsBackTransformAndClip) {
  PixelBuffer t = buffer(100, 100);
  Canvas c = canvas_new(t);
  canvas_scale(c, 2, 3);
  canvas_translate(c, 5, 7);  // applies first: (x + 5) × 2
  // The offsets are the translation seen through the scale: 5 × 2 = 10 and 7 × 3 = 21.
  EXPECT_EQ(c.transform, (Transform{2, 0, 0, 3, 10, 21}));
  canvas_save(c);
  portable_push_clip(c, {1.25f, 0, 20, 20}, true);
  // Keeps hold of the same list object, not a copy of its rectangles. The next push has to make a
  // list of its own, and restoring has to bring back this very object.
  auto saved_rects = c.clip.rects;
  canvas_save(c);
  portable_push_clip(c, {0, 1.5f, 20, 20}, true);
  EXPECT_EQ(c.clip.rects->rects.size(), 2u);
  EXPECT_EQ(saved_rects->rects.size(), 1u);  // the saved state keeps its own list
  canvas_restore(c);
  EXPECT_EQ(c.clip.rects, saved_rects);
  canvas_translate(c, 1, 1);
  // This second restore pairs with the first save. It undoes the translation made in between as
  // well as the first clip, down to the exact whole-target rectangle.
  canvas_restore(c);
  EXPECT_EQ(c.transform, (Transform{2, 0, 0, 3, 10, 21}));
  EXPECT_TRUE(c.clip.exact);
  EXPECT_EQ(*c.clip.device_rect, (IRect{100, 100, 0, 0}));
  canvas_restore(c);  // an empty stack does nothing
}

TEST(Canvas, RectangularClips) {
  PixelBuffer t = buffer(64, 64);
  {  // whole-pixel edges stay exact
    Canvas c = canvas_new(t);
    portable_push_clip(c, {4, 4, 20, 30}, true);
    EXPECT_TRUE(c.clip.exact);
    EXPECT_EQ(*c.clip.device_rect, (IRect{16, 26, 4, 4}));
  }
  {  // a fractional edge with anti-aliasing keeps the partial column
    Canvas c = canvas_new(t);
    portable_push_clip(c, {4.5f, 4, 20.5f, 30}, true);
    EXPECT_FALSE(c.clip.exact);
    // The bounds round outward: 4.5 goes down to 4 and 20.5 up to 21, hence 17 columns. The first
    // and last are half covered, and half of 255 rounds to 128.
    EXPECT_EQ(*c.clip.device_rect, (IRect{17, 26, 4, 4}));
    EXPECT_EQ(clip_coverage_at(c.clip, 4, 10), 128);
    EXPECT_EQ(clip_coverage_at(c.clip, 10, 10), 255);
    EXPECT_EQ(clip_coverage_at(c.clip, 20, 10), 128);
    CanvasPaint p;
    p.color = 0xFFFF0000;
    portable_fill_rect(c, {0, 0, 64, 64}, p);
    // The opaque fill takes the clip's coverage as its alpha, so pixels and clip_coverage_at must
    // agree.
    EXPECT_EQ(px(t, 4, 10)[3], 128);
    EXPECT_EQ(px(t, 10, 10)[3], 255);
    EXPECT_EQ(px(t, 20, 10)[3], 128);
    EXPECT_EQ(px(t, 21, 10)[3], 0);
  }
  {  // without anti-aliasing the edges snap to the nearest pixel
    Canvas c = canvas_new(t);
    portable_push_clip(c, {4.4f, 4.6f, 20.5f, 30}, false);
    EXPECT_TRUE(c.clip.exact);
    // 4.4 snaps to 4, 4.6 to 5 and the tie 20.5 upward to 21, which gives 21 - 4 = 17 columns and
    // 30 - 5 = 25 rows.
    EXPECT_EQ(*c.clip.device_rect, (IRect{17, 25, 4, 5}));
  }
  {  // a containing rectangle changes nothing, not even the mask cache
    Canvas c = canvas_new(t);
    portable_push_clip(c, {4.5f, 4, 20, 30}, true);
    auto mask = canvas_clip_mask(c, std::nullopt).mask;
    ASSERT_TRUE(mask);
    portable_push_clip(c, {0, 0, 50, 50}, true);
    // The same mask object, not merely an equal one, proves that the wider rectangle did not reset
    // the clip.
    EXPECT_EQ(c.clip.mask_cache, mask);
    // an empty rectangle clips everything away
    portable_push_clip(c, {10, 10, 10, 20}, true);
    // A rectangle of no width leaves the same state as a target of no size.
    EXPECT_FALSE(c.clip.device_rect);
  }
}

TEST(Canvas, PathClipsCombineWithTheClipAndLaterRectsFollowThePath) {
  PixelBuffer t = buffer(64, 64);
  Canvas c = canvas_new(t);
  PathBuilder b;
  path_builder_push_rrect(b, {8, 8, 40, 40}, 10, 10);
  auto path = b.finish();
  canvas_clip_path(c, &*path, true);
  EXPECT_FALSE(c.clip.exact);
  ASSERT_TRUE(c.clip.path_mask);
  EXPECT_EQ(*c.clip.device_rect, (IRect{32, 32, 8, 8}));
  EXPECT_EQ(clip_coverage_at(c.clip, 24, 24), 255);
  // Pixel (8, 8) is inside the path's bounds but beyond the arc of its rounded corner, so the
  // bounds alone do not decide coverage.
  EXPECT_EQ(clip_coverage_at(c.clip, 8, 8), 0);
  portable_push_clip(c, {20, 20, 60, 60}, true);  // taken as a path clip
  EXPECT_TRUE(c.clip.path_mask);
  EXPECT_FALSE(c.clip.rects);
  // The intersection of 20..60 with the path's 8..40 on both axes, so 20 pixels from 20 on.
  EXPECT_EQ(*c.clip.device_rect, (IRect{20, 20, 20, 20}));

  Canvas d = canvas_new(t);  // a path that covers whole pixels leaves an exact clip
  Path square = detail::rect_path({2, 2, 10, 10});
  canvas_clip_path(d, &square, true);
  // The square's edges lie on pixel boundaries, so no pixel is partly covered and no mask has to
  // be kept. A null path, below, clips everything away.
  EXPECT_TRUE(d.clip.exact);
  EXPECT_FALSE(d.clip.path_mask);
  canvas_clip_path(d, nullptr, true);
  EXPECT_FALSE(d.clip.device_rect);

  Canvas r = canvas_new(t);  // a mirrored scale still clips by the mapped corners
  canvas_translate(r, 32, 0);
  canvas_scale(r, -1, 1);
  portable_push_clip(r, {0, 0, 10, 10}, true);
  // x maps to 32 - x, so 0..10 becomes 22..32 with left and right exchanged. The bounds have to be
  // sorted again or the width would be negative.
  EXPECT_EQ(*r.clip.device_rect, (IRect{10, 10, 22, 0}));
}

TEST(Canvas, ClipMaskOnlyWhereTheDrawReachesTheClipEdge) {
  PixelBuffer t = buffer(64, 64);
  Canvas c = canvas_new(t);
  ClipDecision whole = canvas_clip_mask(c, IRect{10, 10, 5, 5});
  EXPECT_FALSE(whole.skip);
  EXPECT_FALSE(whole.mask);
  portable_push_clip(c, {4.5f, 4.5f, 40.5f, 40.5f}, true);
  EXPECT_FALSE(canvas_clip_mask(c, IRect{10, 10, 10, 10}).mask);  // inside the inner bounds
  // This area starts at 0 and so crosses the clip's soft edge in column and row 4, where the area
  // before it lay entirely in full coverage.
  ClipDecision edge = canvas_clip_mask(c, IRect{10, 10, 0, 0});
  ASSERT_TRUE(edge.mask);
  // Half a column times half a row is a quarter, and 255 / 4 rounds to 64. Pixel (6, 4) lies on
  // the soft row alone and keeps a half.
  EXPECT_EQ(edge.mask->mask.at(4, 4), 64);  // a quarter pixel
  EXPECT_EQ(edge.mask->mask.at(6, 4), 128);
  EXPECT_EQ(edge.mask->mask.at(6, 6), 255);
  EXPECT_EQ(canvas_clip_mask(c, IRect{3, 3, 2, 2}).mask, edge.mask);  // reused inside its area
  EXPECT_TRUE(canvas_clip_mask(c, IRect{5, 5, 50, 50}).skip);        // outside the clip
}

TEST(Canvas, PaintsAndImages) {
  CanvasPaint p;
  p.color = 0x40FF0000;
  p.opacity = 0.5f;
  // 0.5 × 255 rounds to 128, or 0x80. Multiplying by the colour's own 0x40 would have given 0x20.
  EXPECT_EQ(paint_effective_color(p), 0x80FF0000u);  // opacity replaces alpha 64
  p.opacity = NAN;
  EXPECT_EQ(paint_effective_color(p) >> 24, 0u);

  const uint8_t one[4] = {255, 128, 0, 128};
  SharedImage img = image_from_rgba(one, 1, 1, false);
  ASSERT_TRUE(img);
  // Without the flag the colour is multiplied by alpha: 255 × 128 / 255 = 128, and 128 × 128 / 255
  // rounds to 64. With the flag, below, the bytes are taken as they are.
  EXPECT_EQ(img->pixels, (std::vector<uint8_t>{128, 64, 0, 128}));
  EXPECT_EQ(image_from_rgba(one, 1, 1, true)->pixels, (std::vector<uint8_t>{255, 128, 0, 128}));
  EXPECT_FALSE(image_from_rgba(one, 0, 1, false));
  EXPECT_FALSE(image_from_rgba(one, 2, 1, false));                      // short buffer
  // 2^31 × 2^31 × 4 is 2^64, which wraps to 0 in 64 bits. A length check on the wrapped size would
  // accept the 4-byte buffer.
  EXPECT_FALSE(image_from_rgba(one, 0x80000000u, 0x80000000u, false));  // overflowing size

  EXPECT_FALSE(rect_from_ltrb(1, 1, 1, 2));
  EXPECT_FALSE(rect_from_ltrb(NAN, 0, 1, 1));
  // Edges round away from the middle so that touched pixels are kept: 0.5 goes to 0 and 10.5 to
  // 11, while the whole 3 stays.
  EXPECT_EQ(round_out({0.5f, 0.5f, 10.5f, 3}), (IRect{11, 3, 0, 0}));
  EXPECT_FALSE(transform_rect_bounds({0, 0, 1, 1}, Transform{INFINITY, 0, 0, 1, 0, 0}));
}

}  // namespace
}  // namespace vesk_render
