// The splash card's geometry and drawing, its cross-fade, and the splash window itself under
// SDL's offscreen video driver.
#include "vesk-platform/splash.h"

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>

#include "platform-image/decode.h"
#include "platform-window/window.h"
#include "splash_draw.h"
#include "vesk-platform/native.h"

namespace {

namespace sp = vesk_platform::splash;
namespace pw = platform_window;
using namespace std::chrono_literals;

TEST(splash_geometry, FitsTheScreen) {
  struct Case {
    int sw, sh;
    double dpi;
    int pw, ph, d, ww, wh;
  } cases[] = {
      {1024, 768, 96, 716, 402, 18, 752, 438},
      {3840, 2160, 192, 1536, 864, 36, 1608, 936},
      {1920, 1080, 96, 768, 432, 18, 804, 468},
      {640, 480, 96, 560, 315, 18, 596, 351},   // raised to 800 × 600 first
      {1024, 768, 72, 716, 402, 18, 752, 438},  // below 96 DPI counts as 96
      {1920, 1080, 144, 1152, 648, 27, 1206, 702},
  };
  for (const Case& c : cases) {
    sp::Geometry g = sp::geometry(c.sw, c.sh, c.dpi);
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + "@" + std::to_string(c.dpi));
    EXPECT_EQ(g.picture_w, c.pw);
    EXPECT_EQ(g.picture_h, c.ph);
    EXPECT_EQ(g.margin, c.d);
    EXPECT_EQ(g.window_w, c.ww);
    EXPECT_EQ(g.window_h, c.wh);
    EXPECT_EQ(g.x, (std::max(c.sw, 800) - c.ww) / 2);
  }
  EXPECT_EQ(sp::round_px(2.5), 3);
  EXPECT_EQ(sp::round_px(1e12), INT32_MAX);
}

TEST(splash_geometry, PictureIsResampledBilinearly) {
  platform_image::RgbaImage img{2, 1, {0, 0, 0, 10, 200, 100, 50, 20}};
  auto bmp = sp::picture_bitmap(img, 4, 1);
  // Source u for x = 0..3: -0.25→0, 0.25, 0.75, 1.25→1. Output is BGRA with alpha 255.
  const uint8_t expected_red[] = {0, 50, 150, 200};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(bmp[x * 4 + 2], expected_red[x]) << x;
    EXPECT_EQ(bmp[x * 4 + 3], 255);
  }
  EXPECT_EQ(bmp[1 * 4 + 1], 25);  // green 100 × 0.25
}

TEST(splash_geometry, CardHasClearCornersARimAndAShadowBelow) {
  sp::Geometry g = sp::geometry(1024, 768, 96);
  std::vector<uint8_t> pic(static_cast<size_t>(g.picture_w) * g.picture_h * 4, 0);
  for (size_t i = 0; i < pic.size(); i += 4) {
    pic[i] = 100;  // blue
    pic[i + 3] = 255;
  }
  auto bmp = sp::window_bitmap(pic, g);
  auto at = [&](int x, int y) { return &bmp[(static_cast<size_t>(y) * g.window_w + x) * 4]; };
  const int cx = g.window_w / 2, cy = g.window_h / 2;
  EXPECT_EQ(at(cx, cy)[0], 100);  // inside: the picture, opaque
  EXPECT_EQ(at(cx, cy)[3], 255);
  EXPECT_EQ(at(0, 0)[3], 0);      // far corner: nothing
  // Cut away by the rounded corner: only a faint black shadow remains.
  EXPECT_EQ(at(g.margin + 1, g.margin + 1)[0], 0);
  EXPECT_LT(at(g.margin + 1, g.margin + 1)[3], 67);
  // The rim moves colour 10 % towards white, then coverage scales it.
  EXPECT_GT(at(cx, g.margin)[0], 0);
  // Black shadow, stronger below the card than above it.
  const uint8_t* below = at(cx, g.window_h - g.margin + 2);
  const uint8_t* above = at(cx, g.margin - 3);
  EXPECT_EQ(below[0], 0);
  EXPECT_GT(below[3], above[3]);
  EXPECT_LE(below[3], 67);  // at most 0.26 × 255
}

TEST(splash_geometry, CaptionIsOneLineAtTheLowerLeft) {
  const int w = 716, h = 402;  // s = 1: the box is x 22..358, y 364..384
  auto draw = [&](const std::string& caption) {
    std::vector<uint8_t> pic(static_cast<size_t>(w) * h * 4, 0);
    for (size_t i = 3; i < pic.size(); i += 4) pic[i] = 255;
    sp::draw_caption(pic, w, h, 1.0, caption);
    return pic;
  };
  struct Ink {
    int count = 0, min_x = w, max_x = -1, min_y = h, max_y = -1, max_blue = 0;
    bool bluish = true, opaque = true;
  };
  auto ink = [&](const std::vector<uint8_t>& pic) {
    Ink k;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &pic[(static_cast<size_t>(y) * w + x) * 4];
        k.opaque &= p[3] == 255;
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
        ++k.count;
        k.min_x = std::min(k.min_x, x), k.max_x = std::max(k.max_x, x);
        k.min_y = std::min(k.min_y, y), k.max_y = std::max(k.max_y, y);
        k.max_blue = std::max<int>(k.max_blue, p[0]);
        k.bluish &= p[0] >= p[2];  // colour 114, 146, 192: more blue than red
      }
    return k;
  };
  EXPECT_EQ(ink(draw("")).count, 0);
  for (const char* caption : {"Version 3.0.1", "Version\n3.0.1"}) {
    SCOPED_TRACE(caption);
    Ink k = ink(draw(caption));
    EXPECT_GT(k.count, 50);
    EXPECT_GE(k.min_x, 21);
    EXPECT_LT(k.max_x, w / 2);
    EXPECT_GE(k.min_y, 363);
    EXPECT_LT(k.max_y, 392);  // one line of 13 px from the top of the box
    EXPECT_GT(k.max_blue, 120);
    EXPECT_TRUE(k.bluish);
    EXPECT_TRUE(k.opaque);
  }
}

TEST(splash_fade, StartsOnceAndEasesOut) {
  sp::Fade fade;
  EXPECT_FALSE(fade.fading());
  ASSERT_TRUE(fade.request(nullptr, 1000));
  // A later request, even one naming a window, changes nothing.
  auto owner = std::make_shared<int>(0);
  std::shared_ptr<pw::Mailbox> some_window(owner, reinterpret_cast<pw::Mailbox*>(owner.get()));
  EXPECT_FALSE(fade.request(some_window, 1100));
  EXPECT_EQ(fade.target(), nullptr);
  auto start = fade.step(1000);
  EXPECT_EQ(start.splash_alpha, 255);
  EXPECT_EQ(start.target_alpha, 0);
  EXPECT_FALSE(start.done);
  auto mid = fade.step(1160);  // t = 0.5: e = 0.5
  EXPECT_EQ(mid.splash_alpha, 128);
  EXPECT_EQ(mid.target_alpha, 128);
  auto end = fade.step(1320);
  EXPECT_EQ(end.splash_alpha, 0);
  EXPECT_EQ(end.target_alpha, 255);
  EXPECT_TRUE(end.done);
}

std::vector<uint8_t> tiny_png() {
  std::vector<uint8_t> rgba(64 * 36 * 4, 180);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 64;
  image.height = 36;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
  out.resize(size);
  return out;
}

class splash_window : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("TOLVA_NO_SPLASH");
    unsetenv("TOLVA_SCRIPTED_INPUT");
  }
  // start_splash waits only 120 ms; a slow (sanitized) build may need longer to show the card.
  static bool appears_within(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!vesk_platform::find_splash_window() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(5ms);
    return vesk_platform::find_splash_window() != nullptr;
  }
  // Waits until the splash thread has ended, at most `limit`.
  template <class Thread>
  static bool ends_within(Thread& t, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (vesk_platform::find_splash_window() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(5ms);
    bool ended = !vesk_platform::find_splash_window();
    t.join();
    return ended;
  }
};

TEST_F(splash_window, ShowsAndClosesOnRequest) {
  EXPECT_FALSE(vesk_platform::find_splash_window());
  vesk_platform::close_splash_window();  // nothing shown: nothing happens
  std::promise<void> ready;
  auto shown = ready.get_future();
  std::thread t(vesk_platform::run_splash, std::move(ready), tiny_png(), "Version 3.0.1");
  ASSERT_EQ(shown.wait_for(5s), std::future_status::ready);
  ASSERT_TRUE(vesk_platform::find_splash_window());
  EXPECT_FALSE(vesk_platform::start_splash(tiny_png(), ""));  // one splash per process
  vesk_platform::close_splash_window();
  EXPECT_TRUE(ends_within(t, 5s));
}

TEST_F(splash_window, FadesIntoTheTargetWindow) {
  pw::WindowSpec spec;
  spec.width = 100;
  spec.height = 80;
  auto target = pw::Window::create(spec);
  ASSERT_TRUE(target) << target.error();
  (*target)->set_extended_style(pw::kStyleLayered);
  (*target)->set_layered_alpha(0);

  auto t = vesk_platform::start_splash(tiny_png(), "");
  ASSERT_TRUE(t);
  if (!appears_within(5s)) {
    t->join();
    FAIL() << "no splash window";
  }
  pw::Message fade;
  fade.kind = pw::Message::Kind::App;
  fade.target = (*target)->mailbox();
  auto started = std::chrono::steady_clock::now();
  pw::post_message(vesk_platform::find_splash_window(), fade);
  pw::post_message(vesk_platform::find_splash_window(), fade);  // a second request changes nothing
  // The target's own loop runs the alpha steps the splash posts to it.
  while (vesk_platform::find_splash_window() && std::chrono::steady_clock::now() - started < 5s)
    (*target)->wait_message(10ms);
  (*target)->wait_message(20ms);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  EXPECT_TRUE(ends_within(*t, 1s));
  EXPECT_EQ((*target)->layered_alpha(), std::optional<uint8_t>(255));
  EXPECT_EQ((*target)->extended_style() & pw::kStyleLayered, 0u);
}

TEST_F(splash_window, FadeWithoutTargetOnlyFadesOut) {
  auto t = vesk_platform::start_splash(tiny_png(), "");
  ASSERT_TRUE(t);
  if (!appears_within(5s)) {
    t->join();
    FAIL() << "no splash window";
  }
  pw::Message fade;
  fade.kind = pw::Message::Kind::App;
  pw::post_message(vesk_platform::find_splash_window(), fade);
  EXPECT_TRUE(ends_within(*t, 5s));
}

TEST_F(splash_window, ClosesItselfWhenNothingHappens) {
  std::promise<void> ready;
  auto shown = ready.get_future();
  auto started = std::chrono::steady_clock::now();
  std::thread t(sp::run, std::move(ready), tiny_png(), "", 150ms);
  ASSERT_EQ(shown.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(ends_within(t, 5s));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
}

TEST_F(splash_window, UndecodablePictureEndsQuietlyButSignalsReady) {
  std::promise<void> ready;
  auto shown = ready.get_future();
  vesk_platform::run_splash(std::move(ready), {1, 2, 3}, "x");
  EXPECT_EQ(shown.wait_for(0s), std::future_status::ready);
  EXPECT_FALSE(vesk_platform::find_splash_window());
}

TEST_F(splash_window, IsSkippedForScriptedRunsAndOnRequest) {
  setenv("TOLVA_NO_SPLASH", "1", 1);
  EXPECT_FALSE(vesk_platform::start_splash(tiny_png(), ""));
  unsetenv("TOLVA_NO_SPLASH");
  setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
  EXPECT_FALSE(vesk_platform::start_splash(tiny_png(), ""));
}

}  // namespace
