// Border styles, window state, level and opacity on windows of SDL's offscreen driver, plus the
// surface's raster target and the small window-layer services.
#include "vesk-platform/window_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform-window/window.h"

namespace {

namespace pw = platform_window;
using vesk_platform::border_style_plan;
using vesk_platform::opacity_plan;

constexpr unsigned kAll = pw::kButtonClose | pw::kButtonMinimize | pw::kButtonMaximize;
constexpr unsigned kCloseMin = pw::kButtonClose | pw::kButtonMinimize;

TEST(WindowSettings, BorderStylePlans) {
  struct Case {
    const char* style;
    bool resizable, owned;
    bool decorations, can_resize;
    unsigned buttons;
    bool skip_taskbar;
  } cases[] = {
      {"none", true, false, false, true, kAll, false},
      {"sizeable", true, false, true, true, kAll, false},
      {"sizeable", false, false, true, false, kCloseMin, false},
      {"single", true, false, true, false, kCloseMin, false},
      {"tool_window", true, false, true, false, pw::kButtonClose, true},
      {"fixed3d", true, false, true, false, kAll, false},  // unknown: a framed window
      {"none", true, true, false, false, pw::kButtonClose, false},
      {"sizeable", true, true, true, false, pw::kButtonClose, false},
      {"tool_window", true, true, true, false, pw::kButtonClose, true},
  };
  for (const Case& c : cases) {
    auto p = border_style_plan(c.style, c.resizable, c.owned);
    SCOPED_TRACE(std::string(c.style) + (c.resizable ? " resizable" : "") + (c.owned ? " owned" : ""));
    EXPECT_EQ(p.decorations, c.decorations);
    EXPECT_EQ(p.resizable, c.can_resize);
    EXPECT_EQ(p.buttons, c.buttons);
    EXPECT_EQ(p.skip_taskbar, c.skip_taskbar);
  }
}

TEST(WindowSettings, OpacityPlans) {
  // Out-of-range opacities clamp; halves round away from zero (0.5 × 255 = 127.5 → 128).
  auto full = opacity_plan(0, std::nullopt, false, 1.5f);
  EXPECT_EQ(full.style, 0u);
  EXPECT_FALSE(full.write_style);
  EXPECT_FALSE(full.set_alpha);
  EXPECT_FALSE(full.refresh_frame);

  auto none = opacity_plan(0, std::nullopt, false, -1.0f);
  EXPECT_EQ(none.style, pw::kStyleLayered);
  EXPECT_EQ(none.set_alpha, std::optional<uint8_t>(0));
  EXPECT_TRUE(none.refresh_frame);

  auto half = opacity_plan(0, std::nullopt, false, 0.5f);
  EXPECT_EQ(half.set_alpha, std::optional<uint8_t>(128));

  // The same opacity again writes neither the style nor the attributes.
  auto again = opacity_plan(half.style, half.set_alpha, false, 0.5f);
  EXPECT_FALSE(again.write_style);
  EXPECT_FALSE(again.set_alpha);
  EXPECT_FALSE(again.refresh_frame);

  // Tool-window bits: set for a tool window, swapped for app-window on a former tool window.
  auto tool = opacity_plan(pw::kStyleAppWindow, std::nullopt, true, 1.0f);
  EXPECT_EQ(tool.style, pw::kStyleToolWindow);
  EXPECT_TRUE(tool.refresh_frame);
  auto app = opacity_plan(pw::kStyleToolWindow | pw::kStyleLayered, 200, false, 1.0f);
  EXPECT_EQ(app.style, pw::kStyleAppWindow);
  EXPECT_TRUE(app.write_style);
  EXPECT_FALSE(app.set_alpha);
}

TEST(WindowSurface, ResizesOrRefusesWithoutLosingTheOldTarget) {
  vesk_platform::WindowSurface s;
  ASSERT_TRUE(vesk_platform::resize_window_surface(s, 640, 480));
  EXPECT_EQ(s.target.size(), 640u * 480u);
  s.drawn = true;
  s.frame_slot = 2;
  ASSERT_TRUE(vesk_platform::resize_window_surface(s, 640, 480));
  EXPECT_TRUE(s.drawn);  // the same size does no work
  for (auto [w, h] : {std::pair{0u, 300u}, std::pair{300u, 0u}, std::pair{100000u, 10u}}) {
    auto r = vesk_platform::resize_window_surface(s, w, h);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Cannot allocate Vesk2D target " + std::to_string(w) + "x" + std::to_string(h));
    EXPECT_EQ(s.width, 640u);
    EXPECT_EQ(s.target.size(), 640u * 480u);
  }
  ASSERT_TRUE(vesk_platform::resize_window_surface(s, 32, 16));
  EXPECT_EQ(s.target.size(), 512u);
  EXPECT_FALSE(s.drawn);
  EXPECT_EQ(s.frame_slot, 0u);
}

TEST(WindowSettings, ErrorTextsAndTextureHook) {
  EXPECT_FALSE(vesk_platform::win_error_to_string(0));
  EXPECT_THAT(*vesk_platform::win_error_to_string(ENOENT), testing::EndsWith("(os error 2)"));
  const uint8_t junk[] = {1, 2, 3};
  EXPECT_FALSE(vesk_platform::texture_decode_hook(junk));
}

class LiveWindow : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    pw::WindowSpec spec;
    spec.title = "表单";
    spec.width = 320;
    spec.height = 200;
    auto w = pw::Window::create(spec);
    ASSERT_TRUE(w) << w.error();
    window_ = std::move(*w);
  }
  std::unique_ptr<pw::Window> window_;
};

TEST_F(LiveWindow, AppliesBorderStateAndLevel) {
  pw::Window& w = *window_;
  vesk_platform::window_set_border_style(w, "tool_window", true, false);
  EXPECT_TRUE(w.decorations());
  EXPECT_FALSE(w.resizable());
  EXPECT_EQ(w.enabled_buttons(), pw::kButtonClose);
  EXPECT_TRUE(w.skip_taskbar());
  vesk_platform::window_set_border_style(w, "none", true, false);
  EXPECT_FALSE(w.decorations());
  EXPECT_TRUE(w.resizable());
  EXPECT_FALSE(w.skip_taskbar());

  vesk_platform::window_set_state(w, "maximized");
  vesk_platform::window_set_state(w, "minimized");
  EXPECT_TRUE(w.is_minimized());
  EXPECT_TRUE(w.is_maximized());
  vesk_platform::window_set_state(w, "normal");  // restores and un-maximises
  EXPECT_FALSE(w.is_minimized());
  EXPECT_FALSE(w.is_maximized());

  vesk_platform::window_set_topmost(w, true);
  EXPECT_EQ(w.level(), pw::WindowLevel::AlwaysOnTop);
  vesk_platform::window_set_topmost(w, false);
  EXPECT_EQ(w.level(), pw::WindowLevel::Normal);
  EXPECT_GT(vesk_platform::window_scale_factor(w), 0.0);
}

TEST_F(LiveWindow, ChangesFromOtherThreadsArePostedAndOpacityIsIgnoredThere) {
  pw::Window& w = *window_;
  std::thread([&] {
    vesk_platform::window_set_topmost(w, true);
    vesk_platform::window_set_opacity(w, false, 0.25f);
  }).join();
  EXPECT_EQ(w.level(), pw::WindowLevel::Normal);  // not yet: waits for the window's loop
  EXPECT_FALSE(w.wait_message(std::chrono::milliseconds(30)));
  EXPECT_EQ(w.level(), pw::WindowLevel::AlwaysOnTop);
  EXPECT_EQ(w.extended_style(), 0u);  // opacity off the window's thread does nothing

  vesk_platform::window_set_opacity(w, false, 0.25f);
  EXPECT_EQ(w.extended_style(), pw::kStyleLayered);
  EXPECT_EQ(w.layered_alpha(), std::optional<uint8_t>(64));
  vesk_platform::window_set_opacity(w, false, 1.0f);
  EXPECT_EQ(w.extended_style(), 0u);
}

}  // namespace
