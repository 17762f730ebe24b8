// Batch geometry: atlas packing, the window atlas cache and the triangle generators.
#include "vesk2d/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace vesk2d;

// Reaches past all the shapes the tests expect to be added with it, so a count or coordinate
// checked under this clip comes from the geometry alone.
constexpr ClipBox kWide{-1000, -1000, 1000, 1000};

// Rows are packed without padding, so the buffer holds exactly w × h × 4 bytes. The width is
// widened to size_t first, so the product is not cut to 32 bits.
std::vector<uint8_t> solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> px(size_t{w} * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return px;
}

// The stride counts pixels, not bytes, hence the factor 4 after the sum. The pointer goes into
// `pixels`, so fetch it again after a later pack, which may reallocate the vector.
const uint8_t* atlas_px(const AtlasPacker& p, uint32_t x, uint32_t y) {
  return p.pixels.data() + (size_t{y} * p.stride + x) * 4;
}

TEST(AtlasPack, FirstImageLandsBesideTheWhiteTexelWithABorder) {
  AtlasPacker p;
  auto px = solid(10, 10, 10, 20, 30, 255);
  px[0] = 99;  // the top-left pixel differs, to see it repeated into the border
  AtlasSource src{px.data(), nullptr, 10, 10, px};
  // With its one-pixel border the image needs a 12 × 12 cell. Column 0 belongs to the white texel,
  // so the cell starts at (1, 0) and the image itself at (2, 1). The used width is then 1 + 12 =
  // 13, held in rows of 16.
  PackResult r = atlas_pack(p, src, 2048);
  ASSERT_EQ(r.status, PackStatus::Placed);
  EXPECT_EQ(r.place, (AtlasPlace{2, 1}));
  EXPECT_EQ(p.used_width, 13u);
  EXPECT_EQ(p.stride, 16u);
  EXPECT_EQ(p.used_height, 12u);
  EXPECT_EQ(p.pixels.size(), 16u * 12 * 4);
  EXPECT_EQ(atlas_px(p, 0, 0)[0], 255);  // white texel
  EXPECT_EQ(atlas_px(p, 0, 0)[3], 255);
  for (uint32_t y = 1; y < 12; ++y) EXPECT_EQ(atlas_px(p, 0, y)[3], 0) << "column 0 stays empty";
  EXPECT_EQ(atlas_px(p, 2, 1)[0], 99);
  EXPECT_EQ(atlas_px(p, 1, 1)[0], 99) << "left border repeats the first pixel";
  EXPECT_EQ(atlas_px(p, 1, 0)[0], 99) << "top border repeats the first row with its side pixels";
  // The image covers columns 2 to 11 and rows 1 to 10, so (12, 11) is one step past it both ways.
  EXPECT_EQ(atlas_px(p, 12, 11)[0], 10) << "bottom-right corner";
}

TEST(AtlasPack, ShelvesStridesMasksAndRefusals) {
  AtlasPacker p;
  auto big = solid(30, 8, 1, 2, 3, 255);
  // 30 + 2 per image: the third no longer fits a 100-wide atlas and starts a new shelf.
  AtlasSource a{big.data(), nullptr, 30, 8, big};
  // Each cell is 32 wide, so the cells start at 1, 33 and 65 and their images one pixel further
  // in. The third cell ends at 97, still inside the limit of 100.
  EXPECT_EQ(atlas_pack(p, a, 100).place, (AtlasPlace{2, 1}));
  EXPECT_EQ(atlas_pack(p, a, 100).place, (AtlasPlace{34, 1}));
  EXPECT_EQ(atlas_pack(p, a, 100).place, (AtlasPlace{66, 1}));
  // A fourth cell would end at 129. The new shelf starts below the first one, at y = 8 + 2 = 10,
  // and at x = 0, because the white texel takes up room on the first shelf only.
  PackResult wrapped = atlas_pack(p, a, 100);
  EXPECT_EQ(wrapped.place, (AtlasPlace{1, 11}));
  EXPECT_EQ(p.stride, 128u);
  EXPECT_EQ(atlas_px(p, 2, 1)[0], 1) << "rows moved to the new stride keep their pixels";

  // A coverage mask becomes premultiplied white.
  std::vector<uint8_t> mask = {0, 128, 255, 7};
  // Four bytes for 2 × 2 pixels make one byte per pixel, which is what marks this source as a mask
  // and not RGBA.
  AtlasSource m{mask.data(), nullptr, 2, 2, mask};
  PackResult mr = atlas_pack(p, m, 100);
  ASSERT_EQ(mr.status, PackStatus::Placed);
  // The second mask value, 128, lies one pixel right of the placement and must appear in all four
  // channels.
  const uint8_t* q = atlas_px(p, mr.place.x + 1, mr.place.y);
  EXPECT_EQ(std::vector<uint8_t>(q, q + 4), (std::vector<uint8_t>{128, 128, 128, 128}));

  // Three bytes per pixel match neither a mask nor RGBA.
  std::vector<uint8_t> three(3 * 4 * 3);
  EXPECT_EQ(atlas_pack(p, {three.data(), nullptr, 3, 4, three}, 100).status, PackStatus::Invalid);
  EXPECT_EQ(atlas_pack(p, {nullptr, nullptr, 0, 4, {}}, 100).status, PackStatus::Invalid);
  // 99 + 2 = 101 exceeds the limit even in an empty atlas, so the answer is Invalid and not Full:
  // a fresh atlas would not help.
  auto wide = solid(99, 1, 0, 0, 0, 255);
  EXPECT_EQ(atlas_pack(p, {wide.data(), nullptr, 99, 1, wide}, 100).status, PackStatus::Invalid);
  // 90 + 2 = 92 would fit an empty atlas, but from the shelf at y = 10 it would end at 102. The
  // cursor must stay put, so that smaller images can still follow.
  auto tall = solid(10, 90, 0, 0, 0, 255);
  const AtlasPacker before = p;
  EXPECT_EQ(atlas_pack(p, {tall.data(), nullptr, 10, 90, tall}, 100).status, PackStatus::Full);
  EXPECT_EQ(p.cursor_x, before.cursor_x);
  EXPECT_EQ(p.shelf_y, before.shelf_y);
}

TEST(BatchCache, DirtyRectangleAndWhichImagesItTakes) {
  BatchCache cache = batch_cache_new();
  auto d0 = batch_cache_dirty_pixels(cache);
  ASSERT_TRUE(d0);
  EXPECT_EQ(d0->rect, (AtlasRect{0, 0, 1, 1}));
  EXPECT_EQ(d0->pixels, (std::vector<uint8_t>{255, 255, 255, 255}));

  auto px = solid(10, 10, 200, 0, 0, 255);
  auto owner = std::make_shared<int>(1);
  AtlasSource small{owner.get(), owner, 10, 10, px};
  BatchBuilder b;
  ASSERT_EQ(batch_add_image(b, &cache, small, {0, 0, 10, 10}, 1, kWide), Geometry::Added);
  EXPECT_TRUE(b.uses_window_atlas);
  EXPECT_TRUE(b.atlas.pixels.empty());
  // The rectangle still includes the white texel at (0, 0), although its pixels were read above:
  // reading does not clear, only batch_cache_clear_dirty does.
  EXPECT_EQ(cache.dirty, (AtlasRect{0, 0, 13, 12}));
  auto d1 = batch_cache_dirty_pixels(cache);
  ASSERT_TRUE(d1);
  EXPECT_EQ(d1->pixels.size(), 13u * 12 * 4);
  // The copied pixels are packed to the width of the dirty rectangle, 13, and not to the atlas
  // stride. Row 1, column 2 is the first pixel of the image.
  EXPECT_EQ(d1->pixels[(1 * 13 + 2) * 4], 200);
  EXPECT_EQ(b.vertices[0].u, 2);  // atlas pixels until the batch closes
  EXPECT_EQ(b.vertices[0].v, 1);
  EXPECT_EQ(owner.use_count(), 3) << "the cache holds the image (so does the source)";
  batch_cache_clear_dirty(cache);
  EXPECT_FALSE(batch_cache_dirty_pixels(cache));

  // Larger than 256 pixels on a side: never the window atlas; a batch never mixes the two.
  auto wide = solid(300, 10, 0, 0, 200, 255);
  auto wide_owner = std::make_shared<int>(2);
  AtlasSource big{wide_owner.get(), wide_owner, 300, 10, wide};
  // This batch already draws from the window atlas, so an image that needs the batch's own atlas
  // has to wait for another batch.
  EXPECT_EQ(batch_add_image(b, &cache, big, {0, 20, 300, 30}, 1, kWide), Geometry::NoRoom);
  BatchBuilder fresh;
  EXPECT_EQ(batch_add_image(fresh, &cache, big, {0, 20, 300, 30}, 1, kWide), Geometry::Added);
  EXPECT_FALSE(fresh.uses_window_atlas);
  EXPECT_FALSE(fresh.atlas.pixels.empty());
  // Wider than 2046 pixels: no batch takes it.
  auto huge = solid(2047, 1, 0, 0, 0, 255);
  BatchBuilder empty;
  // With the border the width is 2049, one more than 2048.
  AtlasSource h{huge.data(), nullptr, 2047, 1, huge};
  EXPECT_EQ(batch_add_image(empty, nullptr, h, {0, 0, 2047, 1}, 1, kWide), Geometry::NoRoom);

  // Setting the flag by hand saves filling the atlas. The reset lets go of the held images, which
  // leaves `owner` and `small` as the two references, and marks the white texel dirty again.
  cache.full = true;
  batch_cache_reset_if_full(cache);
  EXPECT_FALSE(cache.full);
  EXPECT_TRUE(cache.images.empty());
  EXPECT_EQ(owner.use_count(), 2);
  EXPECT_EQ(cache.dirty, (AtlasRect{0, 0, 1, 1}));
}

TEST(BatchGeometry, RectanglesBandsAndBorders) {
  BatchBuilder b;
  // The left edge at 10.25 covers three quarters of pixel column 10. That column becomes a band of
  // its own with coverage 0.75, and 11 to 20 follows at full coverage, with six vertices for each
  // band.
  ASSERT_EQ(batch_add_rect_aa(b, {10.25f, 10, 20, 20}, 0xFF000000, kWide), Geometry::Added);
  ASSERT_EQ(b.vertices.size(), 12u) << "two x bands, one y band";
  EXPECT_FLOAT_EQ(b.vertices[0].a, 0.75f);
  EXPECT_FLOAT_EQ(b.vertices[6].a, 1.0f);
  // The middle of the white texel at (0, 0), so a plain colour can share the batch with images.
  EXPECT_EQ(b.vertices[0].u, 0.5f);

  BatchBuilder border;
  // Half the width, 15, goes to each side of the edge. Inwards that passes the centre, 10 away,
  // and outwards it gives -15 to 35.
  ASSERT_EQ(batch_stroke_rect(border, {0, 0, 20, 20}, 30, 0xFF00FF00, true, kWide), Geometry::Added);
  ASSERT_EQ(border.vertices.size(), 6u) << "a border covering the interior is one rectangle";
  float l = 1e9f, t = 1e9f, r = -1e9f, bt = -1e9f;
  for (const BatchVertex& v : border.vertices) {
    l = std::min(l, v.x), t = std::min(t, v.y), r = std::max(r, v.x), bt = std::max(bt, v.y);
  }
  EXPECT_EQ(l, -15);
  EXPECT_EQ(t, -15);
  EXPECT_EQ(r, 35);
  EXPECT_EQ(bt, 35);

  BatchBuilder frame;
  EXPECT_EQ(batch_stroke_rect(frame, {0, 0, 20, 20}, 2, 0xFF00FF00, true, kWide), Geometry::Added);
  EXPECT_EQ(frame.vertices.size(), 24u) << "four bands";

  BatchBuilder zero;
  EXPECT_EQ(batch_fill_rrect(zero, {0, 0, 20, 10}, 0, 0, 0xFF0000FF, true, kWide), Geometry::Added);
  EXPECT_EQ(zero.vertices.size(), 6u) << "no radius: a rectangle";

  BatchBuilder clear;
  // The top byte of the colour is alpha. A shape that would leave no mark gives Nothing, which is
  // a different answer from Refused, for input the function does not handle.
  EXPECT_EQ(batch_add_rect(clear, {0, 0, 10, 10}, 0x00FFFFFF, kWide), Geometry::Nothing);
  EXPECT_EQ(batch_fill_rrect(clear, {0, 0, 10, 10}, 3, 3, 0x00FFFFFF, true, kWide), Geometry::Nothing);
  EXPECT_EQ(batch_add_rect(clear, {0, 0, 10, 10}, 0xFF000000, {20, 20, 30, 30}), Geometry::Nothing);
  EXPECT_TRUE(clear.vertices.empty());
  EXPECT_EQ(batch_add_rect(clear, {0, 0, NAN, 10}, 0xFF000000, kWide), Geometry::Refused);
  EXPECT_EQ(batch_add_rect_any(clear, {0.5f, 0, 10, 10}, 0xFF000000, false, kWide), Geometry::Refused);
  // The radius is 2 and the width 6, so the inner edge would lie 3 inside, beyond the corner's
  // centre.
  EXPECT_EQ(batch_stroke_rrect(clear, {0, 0, 10, 10}, 2, 6, 0xFF000000, true, kWide), Geometry::Refused)
      << "half the width reaches past the radius";

  BatchBuilder clipped;
  ASSERT_EQ(batch_add_rect(clipped, {0, 0, 100, 100}, 0xFF000000, {10, 20, 30, 40}), Geometry::Added);
  for (const BatchVertex& v : clipped.vertices) {
    EXPECT_TRUE(v.x == 10 || v.x == 30);
    EXPECT_TRUE(v.y == 20 || v.y == 40);
  }
}

TEST(BatchGeometry, VertexLimitLeavesTheBatchAsItWas) {
  BatchBuilder b;
  // The limit is 98304 vertices. Six more would make 98306 here, while from 98298 they reach the
  // limit exactly, which is allowed.
  b.vertices.resize(98300);
  EXPECT_EQ(batch_add_rect(b, {0, 0, 10, 10}, 0xFF000000, kWide), Geometry::NoRoom);
  EXPECT_EQ(b.vertices.size(), 98300u);
  EXPECT_EQ(batch_fill_rrect(b, {0, 0, 40, 40}, 8, 8, 0xFF000000, true, kWide), Geometry::NoRoom);
  EXPECT_EQ(b.vertices.size(), 98300u) << "a shape is never added in part";
  b.vertices.resize(98298);
  EXPECT_EQ(batch_add_rect(b, {0, 0, 10, 10}, 0xFF000000, kWide), Geometry::Added);
  EXPECT_EQ(b.vertices.size(), kBatchMaxVertices);
}

TEST(BatchGeometry, RoundedRectanglesStayInsideTheirShapeAndClip) {
  // Corner segments grow with the square root of the radius, at most 64.
  CornerRadii radii;
  for (int i = 0; i < 4; ++i) radii.rx[i] = radii.ry[i] = 8;
  CornerSegments c = rrect_corner_segments({0, 0, 100, 20}, radii, 0.5f);
  EXPECT_EQ(c.segments[0], 5u);  // ceil(1.5 × sqrt(8.5))
  for (int i = 0; i < 4; ++i) radii.rx[i] = radii.ry[i] = 50;
  // Two radii of 50 share a side of 20, so all are scaled by 20 / 100 to 10.
  c = rrect_corner_segments({0, 0, 100, 20}, radii, 0);
  EXPECT_FLOAT_EQ(c.radii.rx[0], 10) << "radii scaled down together to fit";
  for (int i = 0; i < 4; ++i) radii.rx[i] = radii.ry[i] = 100000;
  // The square root rule alone would give 475 segments.
  EXPECT_EQ(rrect_corner_segments({0, 0, 1e6f, 1e6f}, radii, 0).segments[2], 64u);

  // The radii are still 100000 and shrink to 10 in this box, which puts the first point halfway
  // down the left edge.
  auto contour = rrect_contours({0, 0, 40, 20}, rrect_corner_segments({0, 0, 40, 20}, radii, 0), 0);
  EXPECT_EQ(contour.front().x, 0) << "the top-left corner starts on the left edge";
  EXPECT_EQ(contour.front().y, 10);

  for (bool aa : {true, false}) {
    BatchBuilder b;
    // The clip cuts the shape at x = 30. On the other sides the antialiased edge may reach half a
    // pixel outside, hence the bounds 9.5 and 30.5.
    ASSERT_EQ(batch_fill_rrect(b, {10, 10, 50, 30}, 6, 4, 0xFF102030, aa, {0, 0, 30, 100}),
              Geometry::Added);
    EXPECT_EQ(b.vertices.size() % 3, 0u);
    for (const BatchVertex& v : b.vertices) {
      EXPECT_GE(v.x, 9.5f);
      EXPECT_LE(v.x, 30.0f) << "clipped";
      EXPECT_GE(v.y, 9.5f);
      EXPECT_LE(v.y, 30.5f);
      EXPECT_LE(v.a, 1.0f);
    }
    BatchBuilder s;
    EXPECT_EQ(batch_stroke_rrect(s, {10, 10, 50, 30}, 6, 2, 0xFF102030, aa, kWide), Geometry::Added);
    EXPECT_EQ(s.vertices.size() % 3, 0u);
  }
}

}  // namespace
