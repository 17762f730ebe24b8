// Glyph runs: quarter-pixel placement, the per-thread mask cache, the raster and transformed
// routes, and glyphs that cannot be drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "internal.h"
#include "vesk-render/glyphs.h"

namespace vesk_render {
namespace {

// Draws short glyph runs into a small pixel buffer and judges them by two signs: how many pixels
// end up with non-zero alpha, and how the counters from glyph_cache_stats() move. The Drawn
// fixture turns a canvas, glyph ids and positions into a GlyphRun, while two tests call the
// placement and mask-blending helpers directly. Cache state outlives a single test, so the tests
// work from counts taken beforehand or size their input to what the cache already holds.
SharedFontBytes read_font(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return font_bytes_from_vector({std::istreambuf_iterator<char>(in), {}});
}

const SharedFontBytes& dejavu() {
  static SharedFontBytes f = read_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  return f;
}

// target must stay declared ahead of canvas, because members initialise in declaration order and
// canvas_new takes target.
struct Drawn {
  PixelBuffer target = *PixelBuffer::make(200, 100);
  Canvas canvas = canvas_new(target);
  std::vector<uint16_t> ids;
  std::vector<GlyphPosition> pos;

  void draw(float size, SharedFontBytes font = dejavu()) {
    GlyphRun run;
    run.font = std::move(font);
    run.glyph_ids = ids;
    run.positions = pos;
    run.transform = canvas_layer_transform(canvas);
    const Transform& t = run.transform;
    // Takes the longer of the two transformed axes: a canvas scale of (2, 1) gives max(2, 1) = 2,
    // and since sx differs from sy the run is also marked non-uniform.
    run.scale = std::max(std::hypot(t.sx, t.ky), std::hypot(t.sy, t.kx));
    run.uniform = t.sx > 0 && t.sx == t.sy && t.kx == 0 && t.ky == 0;
    run.font_size = size;
    run.color = 0xFF000000;
    run.pixel_color = 0xFF000000;
    run.device_clip = canvas.clip.device_rect;
    if (!run.uniform) run.clip_mask = canvas_clip_mask(canvas, std::nullopt).mask;
    draw_glyph_run(canvas, run);
  }
  uint64_t ink(uint32_t x0 = 0, uint32_t x1 = 200) const {
    uint64_t n = 0;
    // Counts touched pixels, not their strength: alpha 1 and alpha 255 both add one.
    for (uint32_t y = 0; y < target.height; ++y)
      for (uint32_t x = x0; x < x1; ++x) n += target.pixels[(size_t{y} * target.width + x) * 4 + 3] != 0;
    return n;
  }
};

// Each coordinate splits into a floored whole pixel and a count of quarters rounded to nearest.
// 10.9 gives 10 and 4, since 0.9 × 4 = 3.6, so the step can reach 4 instead of carrying into 11.
// Vertical steps are negated: 5.3 gives 5 and -1.
TEST(GlyphRun, QuarterPixelPlacement) {
  struct Case {
    float x, y;
    float x0, y0;
    int step_x, step_y;
  } cases[] = {
      {10.3f, 5, 10, 5, 1, 0}, {10.9f, 5, 10, 5, 4, 0}, {10, 5.3f, 10, 5, 0, -1},
      {-0.5f, 0.9f, -1, 0, 2, -4},
  };
  for (const Case& c : cases) {
    detail::PenPlacement p = detail::pen_placement(c.x, c.y);
    EXPECT_EQ(p.x0, c.x0);
    EXPECT_EQ(p.y0, c.y0);
    EXPECT_EQ(p.step_x, c.step_x) << c.x;
    EXPECT_EQ(p.step_y, c.step_y) << c.y;
  }
}

TEST(GlyphRun, ScalesMakeSeparateCacheEntries) {
  Drawn d;
  d.ids = {36, 37, 38};  // A B C
  d.pos = {{10, 40}, {30, 40}, {50, 40}};
  size_t before = glyph_cache_stats().entries;
  d.draw(12);
  size_t at1 = glyph_cache_stats().entries;
  d.draw(12);  // warm: no new entries
  EXPECT_EQ(glyph_cache_stats().entries, at1);
  canvas_scale(d.canvas, 2, 2);
  d.draw(12);
  // The scaled draw must add as many entries as the first draw did, so masks made at one scale are
  // not reused at another.
  EXPECT_EQ(glyph_cache_stats().entries, at1 + (at1 - before));
  EXPECT_GT(d.ink(), 0u);
}

TEST(GlyphRun, UnevenScaleTakesTheTransformedRouteThroughTheClipMask) {
  Drawn d;
  // Pushed before the scale, so the clip edge is at device x 60.5, not 121.
  portable_push_clip(d.canvas, {0, 0, 60.5f, 100}, true);
  canvas_scale(d.canvas, 2, 1);
  d.ids = {36, 36, 36};
  d.pos = {{5, 40}, {25, 40}, {45, 40}};  // device x 10, 50 and 90: the last is clipped away
  auto before = glyph_cache_stats();
  d.draw(14);
  auto after = glyph_cache_stats();
  EXPECT_EQ(after.transformed, before.transformed + 3);
  // The counter rises for the third glyph too, although the clip leaves none of its ink.
  EXPECT_EQ(after.transformed_masked, before.transformed_masked + 3);
  EXPECT_GT(d.ink(0, 30), 0u);
  EXPECT_EQ(d.ink(62, 200), 0u);
}

TEST(GlyphRun, CacheEmptiesWholeAfter4096Glyphs) {
  Drawn d;
  static SharedFontBytes cjk = read_font("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
  const size_t fill = 4096 - glyph_cache_stats().entries;  // other tests may have drawn before
  for (uint16_t g = 0; g < fill; ++g) {
    // Distinct ids at whole-pixel positions, so each glyph needs exactly one new entry to bring
    // the cache to 4096.
    d.ids.push_back(static_cast<uint16_t>(1000 + g));
    d.pos.push_back({float(g % 20) * 10, float(g / 20 % 10) * 10 + 8});
  }
  d.draw(9.25f, cjk);  // a size no other test uses
  EXPECT_EQ(glyph_cache_stats().entries, 4096u);
  d.ids = {36};
  d.pos = {{100, 60}};
  std::fill(d.target.pixels.begin(), d.target.pixels.end(), 0);
  d.draw(9.25f);
  // Holding 4096 entries is allowed; it is the next new glyph that empties the cache, leaving only
  // itself.
  EXPECT_EQ(glyph_cache_stats().entries, 1u);
  EXPECT_GT(d.ink(), 0u);
}

TEST(GlyphRun, UndrawableGlyphsAreSkippedOneByOne) {
  Drawn d;
  d.ids = {36, 37, 38, 0xFFFF};
  d.pos = {{10, 40}, {NAN, 40}, {60, 40}, {100, 40}};
  auto before = glyph_cache_stats();
  d.draw(100000);  // mend: beyond 2,048 device pixels every glyph is skipped
  EXPECT_EQ(glyph_cache_stats().renders, before.renders);
  EXPECT_EQ(d.ink(), 0u);

  d.ids = {36, 37};
  d.pos = {{10, 40}, {60, 40}};
  d.draw(20);
  uint64_t normal = d.ink();
  EXPECT_GT(normal, 0u);
  std::fill(d.target.pixels.begin(), d.target.pixels.end(), 0);
  canvas_scale(d.canvas, 120, 120);  // 20 × 120 = 2,400 device pixels
  // Scaled by 120 this is device (12, 36), inside the target, so the missing ink comes from the
  // size and not the position.
  d.pos = {{0.1f, 0.3f}};
  d.draw(20);
  EXPECT_EQ(d.ink(), 0u);

  Drawn bad;  // bytes that are not a font draw nothing
  bad.ids = {1};
  bad.pos = {{10, 10}};
  bad.draw(12, font_bytes_from_vector({1, 2, 3, 4}));
  EXPECT_EQ(bad.ink(), 0u);
}

TEST(GlyphRun, BlendAlphaMaskArithmetic) {
  PixelBuffer t = *PixelBuffer::make(4, 1);
  for (uint32_t x = 0; x < 4; ++x) {
    uint8_t* p = t.pixels.data() + x * 4;
    p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
  }
  GlyphMask m;
  m.width = 4;
  m.height = 1;
  m.coverage = {0, 128, 255, 255};
  blend_alpha_mask(t, m, 0, 0, 0xFF0000FFu /* bytes 255, 0, 0, 255 */, IRect{3, 1, 0, 0}, nullptr);
  EXPECT_EQ(t.pixels[0 * 4 + 0], 0);
  EXPECT_EQ(t.pixels[1 * 4 + 0], 128);
  // The old 255 keeps 127/255 of itself: (255 × 127 + 127) / 255 = 127 in integer division.
  EXPECT_EQ(t.pixels[1 * 4 + 2], 127);
  EXPECT_EQ(t.pixels[2 * 4 + 0], 255);
  EXPECT_EQ(t.pixels[3 * 4 + 0], 0);  // outside the clip

  // Every coverage over a spread of backgrounds, against the per-channel formula.
  const uint8_t dsts[][4] = {{0, 0, 0, 0}, {200, 100, 50, 255}, {30, 60, 90, 120}, {255, 255, 255, 255}};
  const uint8_t src[4] = {17, 230, 99, 201};
  uint32_t color;
  // Copying the bytes gives color the same in-memory channel order as the pixels on any byte
  // order.
  std::memcpy(&color, src, 4);
  for (const auto& d0 : dsts) {
    PixelBuffer row = *PixelBuffer::make(256, 1);
    GlyphMask all;
    all.width = 256;
    all.height = 1;
    for (uint32_t c = 0; c < 256; ++c) {
      all.coverage.push_back(static_cast<uint8_t>(c));
      std::memcpy(row.pixels.data() + c * 4, d0, 4);
    }
    blend_alpha_mask(row, all, 0, 0, color, IRect{256, 1, 0, 0}, nullptr);
    for (uint32_t c = 0; c < 256; ++c) {
      uint32_t a = (c * src[3] + 127) / 255;
      const uint8_t* got = row.pixels.data() + c * 4;
      for (int k = 0; k < 3; ++k) {
        // The two products are rounded separately before adding. Coverage 128 gives a = 101, so
        // channel 1 over 100 is 60 + 91 = 151.
        uint32_t want = a ? (d0[k] * (255 - a) + 127) / 255 + (a * src[k] + 127) / 255 : d0[k];
        ASSERT_EQ(got[k], want) << "coverage " << c << " channel " << k;
      }
      ASSERT_EQ(got[3], a ? a + (d0[3] * (255 - a) + 127) / 255 : d0[3]) << "coverage " << c;
    }
  }
}

}  // namespace
}  // namespace vesk_render
