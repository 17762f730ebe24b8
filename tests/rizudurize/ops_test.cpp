// Frames, their errors and the small operations.
#include <gtest/gtest.h>

#include "rizudurize/frame.h"

namespace {

using namespace rizudurize;

// Stride equals width, so the rows are packed without padding. The non-const reference refuses
// temporaries, so a frame is built over a vector that the test still holds.
VisionFrame gray(std::vector<uint8_t>& px, uint32_t w, uint32_t h) {
  return VisionFrame::borrow(px, w, h, w, PixelFormat::Gray8);
}

TEST(Ops, MorphologyOpensAndCloses) {
  std::vector<uint8_t> dot(25, 0);
  // Index 12 is 2 × 5 + 2, the centre of the frame. A lone bright pixel is too small to survive
  // opening; the hole below is the mirrored case for closing.
  dot[12] = 255;
  auto opened = morphology(gray(dot, 5, 5), 2);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::vector<uint8_t>(opened->pixels.begin(), opened->pixels.end()), std::vector<uint8_t>(25, 0));
  std::vector<uint8_t> hole(25, 255);
  hole[12] = 0;
  auto closed = morph_close(gray(hole, 5, 5));
  ASSERT_TRUE(closed);
  EXPECT_EQ(std::vector<uint8_t>(closed->pixels.begin(), closed->pixels.end()), std::vector<uint8_t>(25, 255));
  // A 3 × 3 block survives opening; the window is clipped at the frame's edges.
  std::vector<uint8_t> block(36, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) block[y * 6 + x] = 200;
  auto kept = morph_open(gray(block, 6, 6));
  ASSERT_TRUE(kept);
  EXPECT_EQ(std::vector<uint8_t>(kept->pixels.begin(), kept->pixels.end()), block);
  // Rows are read through the stride.
  std::vector<uint8_t> padded = {9, 9, 77, 9, 9, 77};
  // Width 2 with stride 3 makes each 77 a padding byte. The result is packed to stride 2 and holds
  // just the four 9s, so a 77 in it would mean padding was read as a pixel.
  auto strided = morphology(VisionFrame::borrow(padded, 2, 2, 3, PixelFormat::Gray8), 2);
  ASSERT_TRUE(strided);
  EXPECT_EQ(strided->stride, 2u);
  EXPECT_EQ(std::vector<uint8_t>(strided->pixels.begin(), strided->pixels.end()), std::vector<uint8_t>(4, 9));
}

TEST(Ops, FrameErrorsAndTheirTexts) {
  std::vector<uint8_t> rgb(12, 0);
  struct Case {
    vesk_pal::Result<void, FrameError> got;
    const char* text;
  };
  // Drops the frame and keeps the error, so that morphology() fits the same table as validate()
  // and check_roi(), which yield no value.
  auto morph_error = [](const FrameResult<VisionFrame>& r) -> vesk_pal::Result<void, FrameError> {
    if (r) return {};
    return vesk_pal::fail(r.error());
  };
  // Each row breaks one rule. The Rgb8 frame has a correct stride (2 × 3 = 6) and length (12), so
  // only its format is wrong. UINT32_MAX + 2 would wrap to 1 in 32 bits and look as if it lay
  // inside the frame. In the last row 1 + 4 = 5 passes the width of 4, while 1 + 3 = 4 still fits
  // the height.
  std::vector<Case> cases = {
      {morph_error(morphology(VisionFrame::borrow(rgb, 2, 2, 6, PixelFormat::Rgb8), 2)),
       "expected pixel format Gray8, got Rgb8"},
      {morph_error(morphology(VisionFrame::borrow(rgb, 0, 3, 0, PixelFormat::Gray8), 2)),
       "invalid zero frame dimension: 0x3"},
      {VisionFrame::borrow(rgb, 4, 2, 3, PixelFormat::Gray8).validate(), "stride 3 is smaller than row bytes 4"},
      {VisionFrame::borrow(rgb, 4, 4, 4, PixelFormat::Gray8).validate(), "buffer length 12 is smaller than required 16"},
      {check_roi({10, 10, 0, 5}, 4, 4), "ROI width or height is zero"},
      {check_roi({UINT32_MAX, 0, 2, 2}, 4, 4), "frame dimension or stride overflow"},
      {check_roi({1, 1, 4, 3}, 4, 4), "ROI (1,1,4x3) exceeds frame 4x4"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.got) << c.text;
    EXPECT_EQ(c.got.error().message(), c.text);
  }
  // A region may touch the far edges: 0 + 4 equals the frame size and is accepted.
  EXPECT_TRUE(check_roi({0, 0, 4, 4}, 4, 4));
}

TEST(Ops, DownsampleHalf) {
  // With an odd width the last column (99) has no partner and is dropped. The single row is paired
  // with itself.
  std::vector<uint8_t> row{10, 11, 12, 13, 99};
  Halved h = downsample_half(row, 5, 1);
  EXPECT_EQ(h.width, 2u);
  EXPECT_EQ(h.height, 1u);
  EXPECT_EQ(h.pixels, (std::vector<uint8_t>{10, 12}));  // (10+11+10+11)>>2, (12+13+12+13)>>2
  std::vector<uint8_t> square{10, 11, 12, 13};
  // The sum is 46, and 46 >> 2 truncates 11.5 to 11.
  EXPECT_EQ(downsample_half(square, 2, 2).pixels, std::vector<uint8_t>{11});
  std::vector<uint8_t> one{42};
  // A side of length 1 stays 1 instead of halving to 0, and the lone pixel keeps its value.
  Halved single = downsample_half(one, 1, 1);
  EXPECT_EQ(single.width, 1u);
  EXPECT_EQ(single.pixels, std::vector<uint8_t>{42});
}

TEST(Ops, ProfileEdges) {
  // Half the difference of a sample's two neighbours is 50 at both index 2 and index 3, so the
  // edge lies midway, at 2.5. A falling profile gives a negative gradient.
  std::vector<uint8_t> step{0, 0, 0, 100, 100, 100};
  auto e = find_profile_edge(step);
  ASSERT_TRUE(e);
  EXPECT_NEAR(e->position, 2.5, 1e-9);
  EXPECT_EQ(e->gradient, 50);
  std::vector<uint8_t> falling{200, 200, 200, 100, 100, 100};
  EXPECT_EQ(find_profile_edge(falling)->gradient, -50);
  std::vector<uint8_t> gentle{0, 14, 28, 42, 56, 70, 84};  // gradient 14: no edge
  EXPECT_FALSE(find_profile_edge(gentle));
  // Four samples are too few for an edge, however large the jump.
  std::vector<uint8_t> short_profile{0, 0, 255, 255};
  EXPECT_FALSE(find_profile_edge(short_profile));
}

TEST(Ops, Solve3) {
  using M = std::array<std::array<double, 3>, 3>;
  auto x = solve3(M{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {3, 4, 5});
  ASSERT_TRUE(x);
  EXPECT_EQ(*x, (std::array<double, 3>{3, 4, 5}));
  // The first pivot is 0, so elimination without a row swap would divide by zero. Check of (1, 2,
  // 1): 4 + 1 = 5, 1 + 2 + 1 = 4, 2 + 2 + 3 = 7.
  auto y = solve3(M{{{0, 2, 1}, {1, 1, 1}, {2, 1, 3}}}, {5, 4, 7});  // pivoting needed
  ASSERT_TRUE(y);
  EXPECT_NEAR((*y)[0], 1, 1e-12);
  EXPECT_NEAR((*y)[1], 2, 1e-12);
  EXPECT_NEAR((*y)[2], 1, 1e-12);
  // The first two rows are equal, so the matrix is singular and no solution is returned, although
  // the right-hand sides agree.
  EXPECT_FALSE(solve3(M{{{1, 2, 3}, {1, 2, 3}, {0, 1, 1}}}, {1, 1, 1}));
}

}  // namespace
