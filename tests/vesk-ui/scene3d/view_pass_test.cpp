// The 3D pass of a frame: a renderer per view, the same picture for the same frame, eviction,
// failures kept to their view, a new picture in the storage of the last one.
#include <gtest/gtest.h>

#include "../form_fixture.h"
#include "vesk-rhi/device.h"
#include "vesk-ui/view_render.h"
#include "vesk-ui/views.h"

namespace {

using vesk_ui_test::catalog;
using vesk_ui_test::load;

constexpr const char* kTwoViews =
    "Form Main:\n    width = 200\n    height = 200\n"
    "    Scene3D small:\n        left = 0\n        top = 0\n        width = 100\n        height = 80\n"
    "    Scene3D wide:\n        left = 0\n        top = 100\n        width = 40000\n        height = 10\n";

TEST(ViewPass, EachViewHasItsRendererAndAFailingViewLeavesTheOthersDrawn) {
  vesk_ui::install_view_texture_decoder();
  vesk_ui::FormState form = load(kTwoViews);
  auto device = vesk_rhi::create_d3d12_device(true);
  ASSERT_TRUE(device) << device.error();
  vesk_ui::ViewRenderers renderers;
  renderers.quality = 2;  // full size: lower levels render smaller pictures
  const vesk_ui::ViewPassForm forms[] = {{3, &form}};
  vesk_ui::ViewPass pass = vesk_ui::render_form_views(forms, catalog(), 1.5f, renderers, **device);
  EXPECT_EQ(pass.requests, 2u);
  // The wide view is beyond any texture size: it alone fails, with the renderer's reason.
  ASSERT_EQ(pass.failures.size(), 1u);
  EXPECT_EQ(pass.failures[0].key, "3/wide");
  EXPECT_FALSE(pass.failures[0].reason.empty());
  EXPECT_FALSE(form.views.viewport_images.contains("wide"));
  // The small one is drawn at the physical size and registered as texture 0 of the frame.
  ASSERT_TRUE(form.views.viewport_images.contains("small"));
  const auto& image = form.views.viewport_images.at("small").texture;
  EXPECT_EQ(image.width, 150);
  EXPECT_EQ(image.height, 120);
  EXPECT_EQ(image.index, 0u);
  ASSERT_EQ(pass.textures.size(), 1u);
  EXPECT_EQ(pass.textures[0]->desc().width, 150u);
  EXPECT_TRUE(renderers.views.contains("3/small"));
  const uint8_t* first_pixels = image.cpu_pixels;

  // The same frame again is given the same picture without drawing; a change draws anew.
  const vesk_rhi::TextureRef first = pass.textures[0];
  pass = vesk_ui::render_form_views(forms, catalog(), 1.5f, renderers, **device);
  ASSERT_EQ(pass.textures.size(), 1u);
  EXPECT_EQ(pass.textures[0], first);
  EXPECT_EQ(form.views.viewport_images.at("small").texture.cpu_pixels, first_pixels);
  vesk_ui::set_control_property(form, catalog(), "small", "yaw", 80);
  pass = vesk_ui::render_form_views(forms, catalog(), 1.5f, renderers, **device);
  ASSERT_EQ(pass.textures.size(), 1u);
  EXPECT_NE(pass.textures[0], first);
  EXPECT_NE(pass.textures[0]->pixels()[0], 0);
  pass = vesk_ui::render_form_views(forms, catalog(), 1.0f, renderers, **device);
  ASSERT_EQ(pass.textures.size(), 1u);
  EXPECT_EQ(pass.textures[0]->desc().width, 100u);

  // A frame without the views drops their renderers but keeps the internal ones.
  ASSERT_TRUE(vesk_ui::view_renderer(renderers, "\x01shot"));
  form.root.children.clear();
  pass = vesk_ui::render_form_views(forms, catalog(), 1.0f, renderers, **device);
  EXPECT_EQ(pass.requests, 0u);
  EXPECT_TRUE(form.views.viewport_images.empty());
  EXPECT_EQ(renderers.views.size(), 1u);
  EXPECT_TRUE(renderers.views.contains("\x01shot"));
  EXPECT_TRUE(renderers.pictures.empty());
}

TEST(ViewPass, ANewPictureTakesOverTheStorageOfTheLastOnceNoFrameHoldsIt) {
  vesk_ui::install_view_texture_decoder();
  vesk_ui::FormState form = load(
      "Form Main:\n    width = 200\n    height = 200\n"
      "    Scene3D small:\n        left = 0\n        top = 0\n        width = 100\n        height = 80\n");
  auto device = vesk_rhi::create_d3d12_device(true);
  ASSERT_TRUE(device) << device.error();
  vesk_ui::ViewRenderers renderers;
  renderers.quality = 2;
  const vesk_ui::ViewPassForm forms[] = {{0, &form}};
  vesk_ui::ViewPass pass = vesk_ui::render_form_views(forms, catalog(), 1.0f, renderers, **device);
  ASSERT_EQ(pass.textures.size(), 1u);
  const vesk_rhi::Texture* texture = pass.textures[0].get();
  const uint8_t* pixels = form.views.viewport_images.at("small").texture.cpu_pixels;
  std::vector<uint8_t> before(pass.textures[0]->pixels().begin(), pass.textures[0]->pixels().end());
  // The frame that showed it is over: the next picture is drawn into the same texture and rows.
  pass = {};
  vesk_ui::clear_view_images(form);
  vesk_ui::set_control_property(form, catalog(), "small", "yaw", 80);
  pass = vesk_ui::render_form_views(forms, catalog(), 1.0f, renderers, **device);
  ASSERT_EQ(pass.textures.size(), 1u);
  EXPECT_EQ(pass.textures[0].get(), texture);
  EXPECT_EQ(form.views.viewport_images.at("small").texture.cpu_pixels, pixels);
  const std::vector<uint8_t> after(pass.textures[0]->pixels().begin(), pass.textures[0]->pixels().end());
  EXPECT_NE(after, before);
  // It is the picture a renderer of its own draws for that frame.
  vesk_ui::ViewRenderers own;
  own.quality = 2;
  vesk_ui::ViewPass fresh = vesk_ui::render_form_views(forms, catalog(), 1.0f, own, **device);
  ASSERT_EQ(fresh.textures.size(), 1u);
  const std::vector<uint8_t> expected(fresh.textures[0]->pixels().begin(), fresh.textures[0]->pixels().end());
  EXPECT_EQ(after, expected);
  EXPECT_EQ(renderers.pictures.at("0/small").texture, pass.textures[0]);
}

}  // namespace
