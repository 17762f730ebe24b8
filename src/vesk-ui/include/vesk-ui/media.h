// Per-form state of the plant and media controls that drawing reads and the frame paths fill:
// the video map (frames and overlays of Video and VisionView controls), the device picture
// cache and the AIChat hit layouts.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "vesk-render/canvas.h"
#include "vesk-render/layers.h"

namespace vesk_ui {

struct VisionMatch {
  std::string name;
  std::optional<float> x_mm, y_mm;
  uint32_t id = 0;
  float x = 0, y = 0, angle = 0, w = 0, h = 0;  // frame pixels, degrees
};

namespace vision_shape {
struct Rect { float x, y, w, h; };
struct Line { float x1, y1, x2, y2; };
struct Circle { float cx, cy, r; };
struct Points { std::vector<std::pair<float, float>> points; };
}  // namespace vision_shape

struct VisionOverlay {
  std::variant<vision_shape::Rect, vision_shape::Line, vision_shape::Circle, vision_shape::Points> shape;
  vesk_render::ArgbColor color = 0xFF22C55E;
  std::string label;
};

namespace overlay_shape {
struct Line { float x1, y1, x2, y2; };
struct Circle { float cx, cy, r; bool filled; };
struct Rect { float x, y, w, h; bool filled; };
struct Polyline { std::vector<std::pair<float, float>> points; bool closed; };
struct Text { float font_size, x, y; std::string text; };
}  // namespace overlay_shape

struct VideoOverlayShape {
  std::variant<overlay_shape::Line, overlay_shape::Circle, overlay_shape::Rect,
               overlay_shape::Polyline, overlay_shape::Text>
      shape;
  vesk_render::ArgbColor color = 0xFF22C55E;
  float width = 2;
  bool normalized = false;  // coordinates are fractions of the frame
};

struct VideoViewState {
  // The frame as the frame path uploaded it: a soft texture of the window's frame whose
  // cpu_pixels are its premultiplied rows. Drawn as a GPU image on a window canvas, and from its
  // pixels inside save layers; none: the frame is drawn from `frame`.
  std::optional<vesk_render::TextureSource> texture;
  std::vector<VisionMatch> matches;
  std::vector<VisionOverlay> vision_overlays;
  std::vector<VideoOverlayShape> overlays;
  vesk_render::SharedImage frame;  // premultiplied; null before the first frame
  uint32_t frame_width = 0, frame_height = 0;
  std::optional<std::array<std::pair<float, float>, 21>> hand;  // fractions of the frame
  float fps = 0;
};

// A device picture as drawn: its frames and how long each shows.
struct DeviceImageEntry {
  std::vector<vesk_render::SharedImage> frames;
  std::vector<uint32_t> durations_ms;
};
// (path, frame count, frames per second as f32 bits).
using DeviceImageKey = std::tuple<std::string, int64_t, uint32_t>;
// (path, frames, fps bits, index, effect, colour).
using DeviceVariantKey = std::tuple<std::string, int64_t, uint32_t, size_t, uint8_t, uint32_t>;

struct DeviceImageCache {
  std::map<DeviceImageKey, DeviceImageEntry> entries;  // a picture that failed has no frames
  std::map<DeviceVariantKey, vesk_render::SharedImage> variants;
};

// What the last draw of an AIChat control left for the pointer and the wheel.
struct ChatHitLayout {
  std::vector<std::pair<std::string, vesk_render::Rect>> targets;  // "card:{id}:{action}"
  vesk_render::Rect messages, input, send;
  float max_scroll = 0;
};

}  // namespace vesk_ui
