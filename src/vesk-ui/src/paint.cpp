// The canvas calls of a form draw, recorded in order when a recording is attached, and their
// replay.
#include "vesk-render/layers.h"
#include "vesk-ui/recording.h"

namespace vesk_ui {

using namespace vesk_render;

namespace {

// Each drawing method of DrawContext first appends an operation to the attached recording and then
// makes the canvas call, so drawing happens with or without a recording. Short forms such as
// fill_rrect, stroke_rrect and draw_circle end in draw_rrect and so leave a single operation.
// replay_drawing walks the operations in order and makes the same canvas calls directly, without
// recording again. The two sides must agree: an operation gives the same picture only if its
// replay branch calls what the method called.
template <class Op>
void record(DrawRecording* recording, Op&& op) {
  if (recording) recording->ops.emplace_back(std::forward<Op>(op));
}

// Only the colour is set here; the other fields keep CanvasPaint's defaults, which is why
// stroke_rrect has to switch the stroke on itself.
CanvasPaint color_paint(ArgbColor color) {
  CanvasPaint p;
  p.color = color;
  return p;
}

}  // namespace

void DrawContext::save() {
  record(recording, draw_ops::Save{});
  canvas_save(canvas);
}

void DrawContext::restore() {
  record(recording, draw_ops::Restore{});
  canvas_restore(canvas);
}

void DrawContext::translate(float dx, float dy) {
  record(recording, draw_ops::Translate{dx, dy});
  canvas_translate(canvas, dx, dy);
}

void DrawContext::scale(float sx, float sy) {
  record(recording, draw_ops::Scale{sx, sy});
  canvas_scale(canvas, sx, sy);
}

void DrawContext::clip_rect(const Rect& rect, bool anti_alias) {
  record(recording, draw_ops::ClipRect{rect, anti_alias});
  portable_push_clip(canvas, rect, anti_alias);
}

void DrawContext::clip_path(const Path& path, bool anti_alias) {
  record(recording, draw_ops::ClipPath{path, anti_alias});
  canvas_clip_path(canvas, &path, anti_alias);
}

void DrawContext::save_layer_alpha(uint8_t alpha) {
  record(recording, draw_ops::SaveLayerAlpha{alpha});
  canvas_save_layer_alpha(canvas, std::nullopt, alpha);
}

void DrawContext::fill_rect(const Rect& rect, const CanvasPaint& paint) {
  record(recording, draw_ops::FillRect{rect, paint});
  portable_fill_rect(canvas, rect, paint);
}

// Recording is left to the overload with a paint; a record call here as well would put the
// rectangle into the recording twice.
void DrawContext::fill_rect(const Rect& rect, ArgbColor color) { fill_rect(rect, color_paint(color)); }

void DrawContext::draw_rrect(const RoundedRect& rrect, const CanvasPaint& paint) {
  record(recording, draw_ops::RRect{rrect, paint});
  canvas_draw_rrect(canvas, rrect, paint);
}

void DrawContext::fill_rrect(const RoundedRect& rrect, ArgbColor color) {
  draw_rrect(rrect, color_paint(color));
}

void DrawContext::stroke_rrect(const RoundedRect& rrect, float width, ArgbColor color) {
  CanvasPaint p = color_paint(color);
  p.stroke = true;
  p.stroke_width = width;
  draw_rrect(rrect, p);
}

void DrawContext::draw_path(const Path& path, const CanvasPaint& paint) {
  record(recording, draw_ops::DrawPath{path, paint, false});
  canvas_draw_path(canvas, &path, paint);
}

void DrawContext::fill_polygon(std::span<const vesk_render::Point> points, const CanvasPaint& paint) {
  // With fewer than three points no operation is recorded, while the canvas call below still gets
  // the points as they are.
  if (recording && points.size() >= 3) {
    vesk_render::PathBuilder b;
    // Four corners become one move_to, three line_to and a close, so the path's points keep the
    // order of the span.
    b.move_to(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) b.line_to(points[i].x, points[i].y);
    b.close();
    // The last field marks the path as a polygon, so that replay takes the polygon call and not
    // the path call. If finish() yields no path, nothing is recorded, but the polygon still goes
    // to the canvas.
    if (auto path = b.finish()) record(recording, draw_ops::DrawPath{std::move(*path), paint, true});
  }
  canvas_fill_polygon(canvas, points, paint);
}

void DrawContext::stroke_line(float x0, float y0, float x1, float y1, const CanvasPaint& paint) {
  record(recording, draw_ops::Line{x0, y0, x1, y1, paint});
  portable_stroke_line(canvas, x0, y0, x1, y1, paint);
}

void DrawContext::draw_circle(float cx, float cy, float r, const CanvasPaint& paint) {
  // A circle is a square box whose corner radii are half its side: centre (10, 20) with r 5 gives
  // the box 5, 15, 15, 25 and radii of 5.
  draw_rrect({cx - r, cy - r, cx + r, cy + r, r, r}, paint);
}

void DrawContext::draw_text(const vesk_text::TextBuffer& buffer, float x, float y, ArgbColor color) {
  // The operation carries the buffer, position and colour but neither engine nor fonts; replay
  // uses those of the TextSystem passed to it.
  record(recording, draw_ops::Text{buffer, x, y, color});
  vesk_text::draw_text_buffer(canvas, text.engine, text.fonts, buffer, x, y, color);
}

void DrawContext::draw_image(const SharedImage& image, const std::optional<Rect>& source,
                             const Rect& dest, bool linear_filtering, const CanvasPaint& paint) {
  // This test has to come before record, so that an empty image neither draws nor leaves an
  // operation for replay.
  if (!image) return;
  record(recording, draw_ops::Image{image, source, dest, linear_filtering, paint});
  draw_gpu_image(canvas, ImageSource(image), source, dest, linear_filtering, paint);
}

// Replay adds no save or restore of its own: the operations start from the transform and clip the
// canvas has at the call, and whatever the recording leaves unrestored stays in force afterwards.
void replay_drawing(const DrawRecording& recording, Canvas& canvas, TextSystem text) {
  for (const DrawOp& op : recording.ops) {
    std::visit(
        [&](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          // The decayed type is needed because `o` is a const reference, which would match none of
          // the plain operation types. The chain has no final else, so an operation type without a
          // branch here still compiles and is silently skipped.
          if constexpr (std::is_same_v<T, draw_ops::Save>) canvas_save(canvas);
          else if constexpr (std::is_same_v<T, draw_ops::Restore>) canvas_restore(canvas);
          else if constexpr (std::is_same_v<T, draw_ops::Translate>) canvas_translate(canvas, o.dx, o.dy);
          else if constexpr (std::is_same_v<T, draw_ops::Scale>) canvas_scale(canvas, o.sx, o.sy);
          else if constexpr (std::is_same_v<T, draw_ops::ClipRect>) portable_push_clip(canvas, o.rect, o.anti_alias);
          else if constexpr (std::is_same_v<T, draw_ops::ClipPath>) canvas_clip_path(canvas, &o.path, o.anti_alias);
          else if constexpr (std::is_same_v<T, draw_ops::SaveLayerAlpha>) canvas_save_layer_alpha(canvas, std::nullopt, o.alpha);
          else if constexpr (std::is_same_v<T, draw_ops::FillRect>) portable_fill_rect(canvas, o.rect, o.paint);
          else if constexpr (std::is_same_v<T, draw_ops::RRect>) canvas_draw_rrect(canvas, o.rrect, o.paint);
          else if constexpr (std::is_same_v<T, draw_ops::DrawPath>) {
            // Polygons hand over just the path's points, the same input the live call had from its
            // span.
            if (o.polygon) canvas_fill_polygon(canvas, o.path.points, o.paint);
            else canvas_draw_path(canvas, &o.path, o.paint);
          }
          else if constexpr (std::is_same_v<T, draw_ops::Line>) portable_stroke_line(canvas, o.x0, o.y0, o.x1, o.y1, o.paint);
          else if constexpr (std::is_same_v<T, draw_ops::Text>)
            vesk_text::draw_text_buffer(canvas, text.engine, text.fonts, o.buffer, o.x, o.y, o.color);
          else if constexpr (std::is_same_v<T, draw_ops::Image>)
            draw_gpu_image(canvas, ImageSource(o.image), o.source, o.dest, o.linear_filtering, o.paint);
        },
        op);
  }
}

}  // namespace vesk_ui
