// Capture's conversions (beside ffmpeg's) and the device layer's error paths; a real camera is
// checked by hand (tests/manual/camera.md).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "model_maker.h"
#include "rizudurize/camera.h"
#include "run_program.h"

namespace {

using namespace rizudurize;

TEST(Camera, SamplesComeOutUprightAndMirrored) {
  // 2 × 2 BGRX, stored bottom-up: the first stored row is the picture's bottom row.
  std::vector<uint8_t> bgrx = {3, 2, 1, 0, 6, 5, 4, 0,     // bottom: (1,2,3) (4,5,6)
                               9, 8, 7, 0, 12, 11, 10, 0};  // top: (7,8,9) (10,11,12)
  auto up = sample_to_rgba(bgrx, 2, 2, -8, SampleLayout::Bgrx32, false);
  ASSERT_TRUE(up);
  EXPECT_EQ(*up, (std::vector<uint8_t>{7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255}));
  auto mirrored = sample_to_rgba(bgrx, 2, 2, 8, SampleLayout::Bgrx32, true);
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(std::vector<uint8_t>(mirrored->begin(), mirrored->begin() + 8), (std::vector<uint8_t>{4, 5, 6, 255, 1, 2, 3, 255}));
  // Row padding is skipped; a sample shorter than height × pitch gives no frame.
  std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  auto padded = sample_to_rgba(rgb, 2, 2, 8, SampleLayout::Rgb24, false);
  ASSERT_TRUE(padded);
  EXPECT_EQ((*padded)[8], 7);
  EXPECT_FALSE(sample_to_rgba(std::span(rgb).first(15), 2, 2, 8, SampleLayout::Rgb24, false));
  EXPECT_FALSE(sample_to_rgba(rgb, 3, 2, 8, SampleLayout::Rgb24, false));  // rows too short
}

TEST(Camera, YuyvAgreesWithFfmpeg) {
  // ffmpeg's test picture as YUYV, then ffmpeg's own conversion of it to RGBA.
  std::string dir = rizu_test::temp_dir();
  std::string yuyv = dir + "/test.yuyv", rgba = dir + "/ffmpeg.rgba";
  std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48 -frames:v 1 -pix_fmt yuyv422 -f rawvideo '" +
                     yuyv + "' && ffmpeg -v error -y -f rawvideo -pix_fmt yuyv422 -s 64x48 -i '" + yuyv +
                     "' -pix_fmt rgba -f rawvideo '" + rgba + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  auto read = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  auto src = read(yuyv), want = read(rgba);
  ASSERT_EQ(src.size(), 64u * 48 * 2);
  ASSERT_EQ(want.size(), 64u * 48 * 4);
  std::vector<uint8_t> got(want.size());
  yuyv_to_rgba(src.data(), 64, 48, got.data());
  int worst = 0;
  for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
  EXPECT_LE(worst, 3);
  // The tool's verb is the same conversion.
  auto r = tolva_test::run_program("tolva-vision", {"yuyv-to-rgba", yuyv, "64", "48", dir + "/ours.rgba"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read(dir + "/ours.rgba"), got);
}

TEST(Camera, WideAndPairwiseConversionsAgree) {
  // 18 pixels: sixteen through the wide path and a pair, against pairs converted one by one;
  // 9 pixels end with a lone Y.
  std::vector<uint8_t> in(36);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 53 + 7);
  in[0] = 0, in[1] = 255, in[2] = 255, in[3] = 0;  // the clamps at both ends
  std::vector<uint8_t> wide(18 * 4), pairs(18 * 4);
  yuyv_to_rgba(in.data(), 18, 1, wide.data());
  for (size_t k = 0; k < 9; ++k) yuyv_to_rgba(in.data() + 4 * k, 2, 1, pairs.data() + 8 * k);
  EXPECT_EQ(wide, pairs);
  std::vector<uint8_t> odd(9 * 4);
  yuyv_to_rgba(in.data(), 9, 1, odd.data());
  EXPECT_EQ(std::vector<uint8_t>(odd.begin(), odd.begin() + 32), std::vector<uint8_t>(wide.begin(), wide.begin() + 32));
  EXPECT_EQ(odd[35], 255);
}

TEST(Camera, MissingDevicesAreReported) {
  // A folder without video nodes (and /dev/null named like one) lists no camera.
  std::string dir = rizu_test::temp_dir() + "/dev";
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink("/dev/null", dir + "/video0");
  EXPECT_TRUE(list_cameras(dir).empty());
  CameraConfig c;
  c.stop = std::make_shared<std::atomic<bool>>(false);
  c.device_index = 2;
  c.frames = std::make_shared<CameraChannel>();
  auto r = open_camera(c, dir);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "camera:2 not found (total=0)");
  EXPECT_TRUE(c.frames->closed());
  auto tool = tolva_test::run_program("tolva-vision", {"camera", "--device", "0", "--frames", "1", rizu_test::temp_dir()});
  if (list_cameras().empty()) {
    EXPECT_EQ(tool.exit_code, 1);
    EXPECT_EQ(tool.err, "camera:0 not found (total=0)\n");
  }
}

}  // namespace
