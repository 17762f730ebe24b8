// The splash card's geometry, its pictures and its cross-fade, as pure functions of their inputs;
// and the splash body with an adjustable timeout.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace platform_window {
class Mailbox;
}
namespace platform_image {
struct RgbaImage;
}

namespace vesk_platform::splash {

// Halves away from zero, saturating at the int32 range.
int round_px(double v);

struct Geometry {
  double scale = 1.0;           // s = max(dpi, 96) / 96
  int screen_w = 0, screen_h = 0;  // raised to at least 800 × 600
  int picture_w = 0, picture_h = 0;  // W × H
  int margin = 0;               // d: room for the shadow around the card
  int window_w = 0, window_h = 0;
  int x = 0, y = 0;
};

Geometry geometry(int screen_w, int screen_h, double dpi);

// The picture resampled bilinearly to W × H, as BGRA bytes with alpha 255.
std::vector<uint8_t> picture_bitmap(const platform_image::RgbaImage& image, int w, int h);

// Draws the caption on the picture (W × H BGRA, opaque) on one line from its left, above the
// bottom edge; nothing for an empty caption.
void draw_caption(std::vector<uint8_t>& picture, int w, int h, double scale, const std::string& caption);

// The card with rounded corners, rim and drop shadow: (W + 2d) × (H + 2d) premultiplied BGRA.
std::vector<uint8_t> window_bitmap(const std::vector<uint8_t>& picture, const Geometry& g);

// Shown → fading (on the first fade request) → done.
class Fade {
 public:
  static constexpr double kDurationMs = 320.0;

  // Starts the fade; false (and nothing changes) once a fade has started.
  bool request(std::shared_ptr<platform_window::Mailbox> target, uint64_t now_ms);
  bool fading() const { return fading_; }
  const std::shared_ptr<platform_window::Mailbox>& target() const { return target_; }

  struct Step {
    uint8_t splash_alpha = 255;
    uint8_t target_alpha = 0;
    bool done = false;
  };
  Step step(uint64_t now_ms) const;

 private:
  bool fading_ = false;
  uint64_t start_ms_ = 0;
  std::shared_ptr<platform_window::Mailbox> target_;
};

// run_splash with the timeout as a parameter (run_splash gives 15 s).
void run(std::promise<void> ready, std::vector<uint8_t> picture, std::string caption,
         std::chrono::milliseconds timeout);

}  // namespace vesk_platform::splash
