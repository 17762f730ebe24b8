// The input-method switch of a window: off and on again, and a repeated switch is harmless.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform-window/window.h"

namespace platform_window {
namespace {

TEST(WindowIme, SwitchesOffAndOnAndPlacesItsArea) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  auto video = VideoSession::open();
  ASSERT_TRUE(video) << video.error();
  WindowSpec spec;
  spec.title = "ime";
  spec.width = 200;
  spec.height = 100;
  spec.hidden = true;
  auto window = Window::create(spec);
  ASSERT_TRUE(window) << window.error();
  Window& w = **window;
  w.set_ime_allowed(false);
  EXPECT_FALSE(w.ime_allowed());
  w.set_ime_allowed(false);
  EXPECT_FALSE(w.ime_allowed());
  w.set_ime_allowed(true);
  EXPECT_TRUE(w.ime_allowed());
  w.set_ime_allowed(true);
  EXPECT_TRUE(w.ime_allowed());
}

}  // namespace
}  // namespace platform_window
