// Decoding PNG and JPEG pictures, and refusing what is not one.
#include "platform-image/decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "test_pictures.h"

namespace {

using platform_image::image_decode_rgba;

// A w × h RGBA test card: red rises along x, green along y, alpha falls along x.
std::vector<uint8_t> card(uint32_t w, uint32_t h) {
  // Both sides must be at least 2, since the ramps divide by w - 1 and h - 1. For w = 7, red runs
  // 0, 42, 85 up to 255 and alpha goes from 255 down to 155.
  std::vector<uint8_t> px(w * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(y * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      p[2] = 40;
      p[3] = static_cast<uint8_t>(255 - x * 100 / (w - 1));
    }
  return px;
}

using tolva_test::encode_jpeg;
using tolva_test::encode_png;

TEST(ImageDecode, PngComesBackPixelForPixel) {
  // Unequal sides expose swapped width and height, and the varying alpha shows that colours are
  // not multiplied by it.
  auto px = card(7, 5);
  auto image = image_decode_rgba(encode_png(px, 7, 5));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 7u);
  EXPECT_EQ(image->height, 5u);
  EXPECT_EQ(image->pixels, px);
}

TEST(ImageDecode, JpegComesBackOpaqueWithItsColour) {
  auto image = image_decode_rgba(encode_jpeg(16, 9, 200, 30, 90));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 16u);
  EXPECT_EQ(image->height, 9u);
  // The pixel at x = 8, y = 4, the middle of the picture; four bytes per pixel, rows without
  // padding.
  const uint8_t* p = &image->pixels[(4 * 16 + 8) * 4];
  // JPEG is lossy, so the colour may be off by a few steps, while alpha has to be exactly 255
  // because the format stores none.
  EXPECT_NEAR(p[0], 200, 4);
  EXPECT_NEAR(p[1], 30, 4);
  EXPECT_NEAR(p[2], 90, 4);
  EXPECT_EQ(p[3], 255);
}

TEST(ImageDecode, DamagedOrUnknownDataGivesNone) {
  auto png = encode_png(card(7, 5), 7, 5);
  auto jpeg = encode_jpeg(64, 64, 1, 2, 3);
  // In order: no data, a signature of another format, a PNG cut after its 8-byte signature and one
  // cut halfway, then a JPEG cut after 3 bytes and one cut halfway.
  std::vector<std::vector<uint8_t>> bad = {
      {},
      {'G', 'I', 'F', '8', '9', 'a'},
      std::vector<uint8_t>(png.begin(), png.begin() + 8),
      std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2),
      std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 3),
      std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),
  };
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_FALSE(image_decode_rgba(bad[i])) << "case " << i;
}

TEST(ImageDecode, SizeBeyondTheLimitsGivesNone) {
  auto png = encode_png(card(7, 5), 7, 5);
  // IHDR: 8-byte signature, length, "IHDR", width, height, ... then the CRC of type and data.
  auto set_be32 = [&](size_t at, uint32_t v) {
    png[at] = static_cast<uint8_t>(v >> 24);
    png[at + 1] = static_cast<uint8_t>(v >> 16);
    png[at + 2] = static_cast<uint8_t>(v >> 8);
    png[at + 3] = static_cast<uint8_t>(v);
  };
  // Width is at 16 (8 signature, 4 length, 4 type) and height at 20. At 4 bytes a pixel this size
  // would need 40 GB.
  set_be32(16, 100000);
  set_be32(20, 100000);
  // The CRC covers 17 bytes from offset 12, the 4 of the type and 13 of data, and so sits at 29.
  // It is computed again so that a checksum mismatch is not what turns the picture away.
  set_be32(29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
  EXPECT_FALSE(image_decode_rgba(png));
}

}  // namespace
