// A form draw's canvas calls in order, as DrawContext made them: benchmarks replay them without
// the form model to weigh the model's share of a frame.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "vesk-ui/draw.h"

namespace vesk_ui {

namespace draw_ops {
struct Save {};
struct Restore {};
struct Translate { float dx, dy; };
struct Scale { float sx, sy; };
struct ClipRect { vesk_render::Rect rect; bool anti_alias; };
struct ClipPath { vesk_render::Path path; bool anti_alias; };
struct SaveLayerAlpha { uint8_t alpha; };
struct FillRect { vesk_render::Rect rect; vesk_render::CanvasPaint paint; };
struct RRect { vesk_render::RoundedRect rrect; vesk_render::CanvasPaint paint; };
// A polygon fill (DrawContext::fill_polygon) is kept as its closed path, drawn again as a polygon.
struct DrawPath { vesk_render::Path path; vesk_render::CanvasPaint paint; bool polygon = false; };
struct Line { float x0, y0, x1, y1; vesk_render::CanvasPaint paint; };
struct Text { vesk_text::TextBuffer buffer; float x, y; ArgbColor color; };
struct Image {
  vesk_render::SharedImage image;
  std::optional<vesk_render::Rect> source;
  vesk_render::Rect dest;
  bool linear_filtering;
  vesk_render::CanvasPaint paint;
};
}  // namespace draw_ops

using DrawOp = std::variant<draw_ops::Save, draw_ops::Restore, draw_ops::Translate,
                            draw_ops::Scale, draw_ops::ClipRect, draw_ops::ClipPath,
                            draw_ops::SaveLayerAlpha, draw_ops::FillRect, draw_ops::RRect,
                            draw_ops::DrawPath, draw_ops::Line, draw_ops::Text, draw_ops::Image>;

struct DrawRecording {
  std::vector<DrawOp> ops;
};

void replay_drawing(const DrawRecording& recording, vesk_render::Canvas& canvas, TextSystem text);

}  // namespace vesk_ui
