// The Scene3D screenshot's frame and picture: view presets, the refusals, the segmentation
// legend and the overlays.
#include <gtest/gtest.h>

#include "../form_fixture.h"
#include "vesk-text/text.h"
#include "vesk-ui/scene3d_shot.h"
#include "vesk2d/codec.h"

namespace {

using vesk_ui_test::catalog;
using vesk_ui_test::load;
using vesk_ui_test::node;

// B stands before A here, so a legend sorted by name would come out differently from one in order
// of first appearance. Both devices have a part named body, and only A has a lid, which makes the
// device name necessary in a part's key.
constexpr const char* kDevices =
    "Form Main:\n    width = 320\n    height = 240\n"
    "    Scene3D s1:\n        left = 0\n        top = 0\n        width = 320\n        height = 240\n"
    "        Device3D B:\n            position = [1.5, 0, 0]\n"
    "            Box body:\n                position = [0, 0.5, 0]\n"
    "        Device3D A:\n            position = [-1.5, 0, 0]\n"
    "            Box body:\n                position = [0, 0.5, 0]\n"
    "            Box lid:\n                position = [0, 1.2, 0]\n";

// Sets the size alone and leaves the other fields at their defaults, so each test switches on just
// what it checks.
vesk_ui::Scene3DShotRequest request(uint32_t w, uint32_t h) {
  vesk_ui::Scene3DShotRequest r;
  r.width = w;
  r.height = h;
  return r;
}

TEST(Scene3DShot, ViewsProjectionsAndScenariosAreCheckedWithTheirTexts) {
  EXPECT_EQ(vesk_ui::scene3d_view_preset("right"), vesk_ui::scene3d_view_preset("side"));
  // The pair is compared exactly, without a tolerance. 35.264 is atan(1/√2) in degrees.
  EXPECT_EQ(vesk_ui::scene3d_view_preset("iso"), (std::pair{45.0f, 35.264f}));
  EXPECT_FALSE(vesk_ui::scene3d_view_preset("bottom"));
  vesk_ui::FormState form = load(kDevices);
  // A null error marks a row that must succeed; otherwise the whole message is compared, including
  // the rejected word at its end.
  struct Case {
    const char *view, *projection, *scenario, *error;
  } cases[] = {
      {"bottom", "", "", "视角要写成 front、back、side、left、top 或 iso，得到 bottom"},
      {"iso", "fisheye", "", "projection 要写成 perspective 或 orthographic，得到 fisheye"},
      {"", "", "startup", "场景里没有剧本（Scenario），找不到 startup"},
      {"top", "orthographic", "", nullptr},
  };
  for (const Case& c : cases) {
    // The request is built anew for each row so that no setting carries over, while the form is
    // loaded once and shared.
    vesk_ui::Scene3DShotRequest r = request(64, 48);
    r.view = c.view;
    r.projection = c.projection;
    r.scenario = c.scenario;
    auto shot = vesk_ui::scene3d_shot_frame(form, catalog(), node(form, "s1"), r);
    if (c.error) {
      ASSERT_FALSE(shot) << c.view;
      EXPECT_EQ(shot.error(), c.error);
    } else {
      ASSERT_TRUE(shot) << shot.error();
      // Orthographic: the projection's perspective term is 0.
      EXPECT_EQ(shot->frame.camera.proj[11], 0.0f);
    }
  }
}

TEST(Scene3DShot, SegmentationKeysDevicesInOrderOfFirstAppearance) {
  vesk_ui::FormState form = load(kDevices);
  vesk_ui::Scene3DShotRequest r = request(64, 48);
  r.segmentation = true;
  auto shot = vesk_ui::scene3d_shot_frame(form, catalog(), node(form, "s1"), r);
  ASSERT_TRUE(shot) << shot.error();
  ASSERT_EQ(shot->legend.size(), 2u);
  EXPECT_EQ(shot->legend[0].first, "B");
  EXPECT_EQ(shot->legend[1].first, "A");
  // Only the difference between the two colours matters here, not their values.
  EXPECT_NE(shot->legend[0].second, shot->legend[1].second);
  // Full alpha keeps a device's colour from mixing with what lies behind it, which would give
  // pixels that match no legend entry.
  for (const vesk3d::DrawItem& item : shot->frame.draws) {
    EXPECT_TRUE(item.pickable);
    EXPECT_EQ(item.color[3], 1.0f);
  }
  EXPECT_TRUE(shot->frame.line_segments.empty());
  // With parts each part of a device has its own key.
  r.parts = true;
  // Segmentation is still on in the same request, so this call differs from the first only by the
  // parts switch.
  shot = vesk_ui::scene3d_shot_frame(form, catalog(), node(form, "s1"), r);
  ASSERT_TRUE(shot);
  std::vector<std::string> keys;
  for (const auto& [key, color] : shot->legend) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"B/body", "A/body", "A/lid"}));
  // The lowest byte is written first: 0x0C leads the text and 0x0A ends it.
  EXPECT_EQ(vesk_ui::shot_color_text(0x0A0B0C), "#0c0b0a");
}

TEST(Scene3DShot, AnnotationsDrawTheGridAndTheScaleBarOverThePicture) {
  vesk_ui::FormState form = load(kDevices);
  vesk_ui::Scene3DShotRequest r = request(320, 240);
  r.view = "iso";
  // The frame is computed once and handed to both pictures below, so they can differ only through
  // the annotate switch.
  auto shot = vesk_ui::scene3d_shot_frame(form, catalog(), node(form, "s1"), r);
  ASSERT_TRUE(shot) << shot.error();
  // A black picture: whatever is light in the result is an overlay.
  const std::vector<uint8_t> black = [] {
    std::vector<uint8_t> px(320 * 240 * 4, 0);
    // Every fourth byte, from index 3 on, is alpha: the picture is opaque black rather than
    // transparent.
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return px;
  }();
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  // Counts the light pixels with x0 <= x < x1 and y0 <= y < y1. It changes the shared request
  // through the reference capture, and a picture that can't be decoded is reported as a failure
  // and counts as 0.
  auto light_pixels = [&](bool annotate, int x0, int y0, int x1, int y1) {
    r.annotate = annotate;
    auto png = vesk_ui::scene3d_shot_png(form, catalog(), node(form, "s1"), {engine, fonts}, r, *shot, black, 320, 240);
    EXPECT_TRUE(png) << png.error();
    auto decoded = png ? vesk2d::decode_image(*png) : std::nullopt;
    EXPECT_TRUE(decoded && decoded->width == 320 && decoded->height == 240);
    if (!decoded) return 0;
    const auto& px = decoded->frames.front().rgba;
    // Only the red byte is looked at, and values up to 30 still count as dark.
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += px[(size_t(y) * 320 + x) * 4] > 30;
    return n;
  };
  // The scale bar's line lies at y = 216 from x = 16; the grid covers the middle of the picture.
  EXPECT_EQ(light_pixels(false, 16, 214, 40, 219), 0);
  // The box is 24 columns by 5 rows, so one unbroken light row gives 24 pixels and passes the
  // limit of 20.
  EXPECT_GT(light_pixels(true, 16, 214, 40, 219), 20);
  EXPECT_GT(light_pixels(true, 60, 60, 260, 200), light_pixels(false, 60, 60, 260, 200));
}

}  // namespace
