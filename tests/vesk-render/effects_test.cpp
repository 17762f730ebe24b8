// Blur radii, the box blur, the effect cache and the effect route of shape draws.
#include <gtest/gtest.h>

#include "internal.h"
#include "vesk-render/draw.h"
#include "vesk-render/effects.h"

namespace vesk_render {
namespace {

using Radii = std::array<uint64_t, 3>;

// The three numbers are the radii of three box passes, and a radius r averages 2r + 1 pixels. For
// sigma 2 the widths 3, 3 and 5 have variances of 2/3, 2/3 and 2, together 3.33 against the wanted
// 4. Negative and non-finite values mean no blur.
TEST(Effects, BoxRadiiForSigma) {
  struct Case {
    float sigma;
    Radii radii;
  } cases[] = {
      {2, {1, 1, 2}}, {0.2f, {0, 0, 0}}, {1, {0, 0, 1}}, {NAN, {0, 0, 0}},
      {INFINITY, {0, 0, 0}}, {-4, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(box_radii_for_sigma(c.sigma), c.radii) << c.sigma;
  // Sigma 1000 gives no larger boxes than 532, which bounds the radii and with them the outset.
  EXPECT_EQ(box_radii_for_sigma(1000), box_radii_for_sigma(532));

  CanvasPaint p;
  p.blur = 2;
  p.blur_mode = 0;
  BlurRadii r = blur_radii(p, Transform{3, 0, 0, 3, 0, 0});  // device pixels: the scale is ignored
  EXPECT_EQ(r.x, (Radii{1, 1, 2}));
  // The outset per axis is the sum of its radii, 1 + 1 + 2 = 4, since the passes spread one after
  // the other.
  EXPECT_EQ(effect_outset(r), (std::array<uint64_t, 2>{4, 4}));
  p.blur_mode = 1;  // user units: scaled per axis
  // A y scale of 0 removes the vertical blur and leaves the horizontal one as it was.
  r = blur_radii(p, Transform{1, 0, 0, 0, 0, 0});
  EXPECT_EQ(r.x, (Radii{1, 1, 2}));
  EXPECT_EQ(r.y, (Radii{0, 0, 0}));
  p.blur = 0.2f;
  EXPECT_EQ(effect_outset(blur_radii(p, Transform{})), (std::array<uint64_t, 2>{0, 0}));
  p.blur_mode = 2;
  p.shadow = true;
  // Index 1 is the y axis of the shadow blur, so x must stay at zero.
  p.shadow_blur[1] = 2;
  r = blur_radii(p, Transform{});
  EXPECT_EQ(r.x, (Radii{0, 0, 0}));
  EXPECT_EQ(r.y, (Radii{1, 1, 2}));
}

TEST(Effects, BoxBlurSpreadsASinglePixel) {
  PixelBuffer b = *PixelBuffer::make(5, 1);
  // One pass of radius 1 averages three pixels, and 255 / 3 = 85 lands on the pixel and both
  // neighbours. The two passes of radius 0 change nothing.
  for (int c = 0; c < 4; ++c) b.pixels[2 * 4 + c] = 255;
  BlurRadii r;
  r.x = {1, 0, 0};
  box_blur(r, b);
  for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(b.pixels[x * 4 + 3], (x >= 1 && x <= 3) ? 85 : 0) << x;
  PixelBuffer col = *PixelBuffer::make(1, 3);  // vertical passes walk columns
  col.pixels[4 + 3] = 255;
  BlurRadii v;
  v.y = {1, 0, 0};
  box_blur(v, col);
  EXPECT_EQ(col.pixels[3], 85);
  EXPECT_EQ(col.pixels[11], 85);
}

TEST(Effects, CacheKeepsWithinItsBytesAndEntries) {
  auto image = [](uint32_t w, uint32_t h) {
    auto i = std::make_shared<CanvasImage>();
    i->width = w;
    i->height = h;
    i->pixels.resize(size_t{w} * h * 4);
    return SharedImage(i);
  };
  CanvasPaint p;
  p.blur = 3;
  p.blur_mode = 0;
  const float shape[6] = {0, 0, 10, 10, 0, 0};
  // Keys differ in the clip's x alone, which is enough to tell entries apart. The dereference
  // relies on the paint having a blur, because a plain paint has no key.
  auto key = [&](int i) { return *effect_key(p, shape, Transform{}, IRect{10, 10, i, 0}); };
  EXPECT_FALSE(effect_key(CanvasPaint{}, shape, Transform{}, IRect{1, 1, 0, 0}));
  EXPECT_FALSE(effect_cache_get(std::nullopt));
  effect_cache_put(key(1), image(1100, 1000));  // 4,400,000 bytes: never cached
  EXPECT_FALSE(effect_cache_get(key(1)));
  // 130 images of 3,600 bytes are 468,000 bytes, far below the byte limit, so it is the limit of
  // 128 entries that pushes out the first two.
  for (int i = 0; i < 130; ++i) effect_cache_put(key(100 + i), image(30, 30));
  EXPECT_EQ(effect_cache_stats().entries, 128u);
  EXPECT_FALSE(effect_cache_get(key(100)));  // oldest first
  EXPECT_TRUE(effect_cache_get(key(229)));
  // With 128 small images present the total would be 4,460,800 bytes, 266,496 over the limit. At
  // least 75 of the oldest must go, which takes key 120 and spares key 229.
  effect_cache_put(key(2), image(1000, 1000));  // evicts until it fits
  EXPECT_TRUE(effect_cache_get(key(2)));
  EXPECT_LE(effect_cache_stats().bytes, 4194304u);
  EXPECT_FALSE(effect_cache_get(key(120)));
  EXPECT_TRUE(effect_cache_get(key(229)));
}

TEST(Effects, BlurredFillsAreCachedAndReachOutsideTheShape) {
  PixelBuffer t = *PixelBuffer::make(60, 60);
  Canvas c = canvas_new(t);
  CanvasPaint p;
  p.color = 0xFF000000;
  p.blur = 4;
  p.blur_mode = 0;
  canvas_draw_rrect(c, {20, 20, 40, 40, 4, 4}, p);
  // The cache outlives a single test and may already hold entries, so the count is compared with
  // this snapshot and not with a fixed number.
  auto after = effect_cache_stats();
  auto alpha = [&](uint32_t x, uint32_t y) { return t.pixels[(size_t{y} * 60 + x) * 4 + 3]; };
  // The shape's left edge is at 20, so any alpha at 17 comes from the blur. Just inside the edge,
  // at 20, the same blur has taken some away.
  EXPECT_GT(alpha(17, 30), 0);  // blurred outward
  EXPECT_LT(alpha(20, 30), 255);
  EXPECT_EQ(alpha(2, 2), 0);
  std::vector<uint8_t> first = t.pixels;
  std::fill(t.pixels.begin(), t.pixels.end(), 0);
  canvas_draw_rrect(c, {20, 20, 40, 40, 4, 4}, p);  // the cached result draws the same
  EXPECT_EQ(t.pixels, first);
  EXPECT_EQ(effect_cache_stats().entries, after.entries);

  p.stroke = true;  // a blurred stroke takes the uncached path route
  p.stroke_width = 2;
  portable_stroke_line(c, 5, 50, 55, 50, p);
  // A stroke 2 wide around y = 50 covers rows 49 and 50. Row 47 is reached by the blur alone.
  EXPECT_GT(alpha(30, 47), 0);
}

}  // namespace
}  // namespace vesk_render
