// Per-form state of the plant and media controls that drawing reads and the frame paths fill:
// the video map (frames and overlays of Video and VisionView controls), the device picture
// cache and the AIChat hit layouts.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "vesk-render/canvas.h"
#include "vesk-render/layers.h"

namespace vesk_text {
struct TextBuffer;
}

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
  std::vector<VideoOverlayShape> pending;  // being built by overlay commands
  std::vector<VideoOverlayShape> overlays;  // shown over the frame
  vesk_render::SharedImage frame;  // premultiplied; null before the first frame
  std::vector<uint8_t> pixels;     // the frame's straight RGBA rows
  uint32_t frame_width = 0, frame_height = 0;
  std::optional<std::array<std::pair<float, float>, 21>> hand;  // fractions of the frame
  uint32_t frame_count = 0;           // since fps_mark
  std::optional<double> fps_mark;     // steady-clock seconds
  float fps = 0;
  bool normalized = false;  // taken by the next overlay shapes
};

// A device picture as drawn: its frames and how long each shows; no frames: it failed.
struct DeviceImageEntry {
  std::vector<vesk_render::SharedImage> frames;
  std::vector<uint32_t> durations_ms;
  uint32_t width = 0, height = 0;  // of the picture (a sprite sheet's whole width)
};
// (picture, max(frames, 1), frames per second as f32 bits).
using DeviceImageKey = std::tuple<std::string, uint64_t, uint32_t>;
// (picture, frames, fps bits, index, mode, colour).
using DeviceVariantKey = std::tuple<std::string, uint64_t, uint32_t, size_t, uint8_t, uint32_t>;

// Tinted frames kept per form: a script that animates a state colour would otherwise add one
// image per colour for as long as the form is open.
inline constexpr size_t kDeviceTintedFrames = 512;

struct DeviceImageCache {
  std::map<DeviceImageKey, DeviceImageEntry> entries;
  // Least recently used first; `variants` points into it.
  std::list<std::pair<DeviceVariantKey, vesk_render::SharedImage>> variant_order;
  std::map<DeviceVariantKey, std::list<std::pair<DeviceVariantKey, vesk_render::SharedImage>>::iterator>
      variants;
};

// One selectable message text of an AIChat transcript (a bubble's or a note's) as the last draw
// laid it out: its paragraphs are the buffer's source lines.
struct ChatMessageLayout {
  uint64_t message = 0;  // index in the chat's "messages"
  std::shared_ptr<const vesk_text::TextBuffer> buffer;
  std::vector<std::string> paragraphs;  // the text split the way the buffer split it
  float left = 0, top = 0;              // the text's top left corner as drawn, form coordinates
  float line_height = 0;
};

// What the last draw of an AIChat control left for the pointer, the keys and the wheel.
struct ChatHitLayout {
  std::vector<std::pair<std::string, vesk_render::Rect>> targets;  // "card:{id}:{action}"
  vesk_render::Rect messages, input, send;
  float max_scroll = 0;
  // The message texts in transcript order, and the list's visible band (form coordinates) with
  // the scroll offset it was drawn at.
  std::vector<ChatMessageLayout> texts;
  float view_top = 0, view_height = 0, scroll = 0;
};

}  // namespace vesk_ui
