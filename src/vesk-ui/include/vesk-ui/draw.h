// Drawing a form: the entry with the form's opacity, the contents (background, run-mode
// scaling, controls in layer order, scroll thumbs, pop-ups, the drop-down list, the breakpoint
// banner), each control through the visibility, opacity and presence rules and the kind's face,
// and the helpers faces draw with. Drawing reads the form and changes only the canvas (and the
// per-frame layout memo); nothing here fails: what cannot be drawn is skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vesk-render/draw.h"
#include "vesk-render/path.h"
#include "vesk-text/text.h"
#include "vesk-ui/form.h"

namespace vesk_ui {

class Catalog;
struct ControlFont;
struct DrawRecording;

// The text engine and the glyph cache a body keeps for all its forms.
struct TextSystem {
  vesk_text::TextEngine& engine;
  vesk_text::GlyphFontCache& fonts;
};

// One draw of one form. Faces draw through its calls, which go to the canvas (and, when a
// recording is attached, are recorded in order for replay).
class DrawContext {
 public:
  DrawContext(FormState& form, vesk_render::Canvas& canvas, TextSystem text,
              const Catalog& catalog, DrawRecording* recording = nullptr)
      : form(form), canvas(canvas), text(text), catalog(catalog), recording(recording) {}

  FormState& form;
  vesk_render::Canvas& canvas;
  TextSystem text;
  const Catalog& catalog;
  DrawRecording* recording;
  ControlPath path;  // of the control being drawn

  // A form path (focus, pressed, hover) names the control being drawn.
  bool names_current(const std::optional<ControlPath>& p) const { return p && *p == path; }

  void save();
  void restore();
  void translate(float dx, float dy);
  void scale(float sx, float sy);
  void clip_rect(const vesk_render::Rect& rect, bool anti_alias);
  void clip_path(const vesk_render::Path& path, bool anti_alias);
  void save_layer_alpha(uint8_t alpha);
  void fill_rect(const vesk_render::Rect& rect, const vesk_render::CanvasPaint& paint);
  void fill_rect(const vesk_render::Rect& rect, ArgbColor color);
  void draw_rrect(const vesk_render::RoundedRect& rrect, const vesk_render::CanvasPaint& paint);
  void fill_rrect(const vesk_render::RoundedRect& rrect, ArgbColor color);
  void stroke_rrect(const vesk_render::RoundedRect& rrect, float width, ArgbColor color);
  void draw_path(const vesk_render::Path& path, const vesk_render::CanvasPaint& paint);
  // The polygon through the points, closed and filled (non-zero).
  void fill_polygon(std::span<const vesk_render::Point> points, const vesk_render::CanvasPaint& paint);
  void stroke_line(float x0, float y0, float x1, float y1, const vesk_render::CanvasPaint& paint);
  void draw_circle(float cx, float cy, float r, const vesk_render::CanvasPaint& paint);
  void draw_text(const vesk_text::TextBuffer& buffer, float x, float y, ArgbColor color);
  void draw_image(const vesk_render::SharedImage& image,
                  const std::optional<vesk_render::Rect>& source, const vesk_render::Rect& dest,
                  bool linear_filtering, const vesk_render::CanvasPaint& paint);
};

// The form draw entry: keeps one layout memo for the draw; an embedded form is drawn inside a
// layer of its own "opacity" (a form in its own window leaves that to the window).
void draw_form(FormState& form, vesk_render::Canvas& canvas, TextSystem text,
               const Catalog& catalog, DrawRecording* recording = nullptr);
void draw_form_contents(DrawContext& ctx);
// One control at `rect` (left, top, width, height) in canvas coordinates; ctx.path is its path.
// `background` is what lies behind it (the disabled veil is drawn in it).
void draw_control_animated(DrawContext& ctx, const ControlNode& node, const ChildRect& rect,
                           ArgbColor background);
void draw_control_with_opacity(DrawContext& ctx, const ControlNode& node, const ChildRect& rect,
                               ArgbColor background, uint8_t alpha);
void draw_control(DrawContext& ctx, const ControlNode& node, const ChildRect& rect,
                  ArgbColor background);
// The thin scroll thumbs of a scrollable container over `rect`.
void draw_scroll_bars(DrawContext& ctx, const ControlPath& path, const ControlNode& node,
                      const ChildRect& rect);
// The form's background colour: the palette's, the root's own "color" (theme kind 2 or when
// set), else the theme's.
ArgbColor form_background_color(const FormState& form, const Catalog& catalog);

inline constexpr std::string_view kBreakpointBanner = "已在断点暂停：按 F5 继续";

// ---- helpers faces draw with ---------------------------------------------------------------------

// A shaped buffer in the control font (weight 700 when bold, italic when italic).
vesk_text::TextBuffer font_text_buffer(const ControlFont& font, TextSystem text,
                                       std::string_view content, std::optional<float> width,
                                       std::optional<vesk_text::TextAlign> align);
// Underline and strike-out lines of the buffer's laid-out lines, when the font asks for them.
void draw_text_decorations(DrawContext& ctx, const ControlFont& font,
                           const vesk_text::TextBuffer& buffer, float x, float y,
                           ArgbColor color);
// One line of text centred on (cx, cy); nothing for an empty text.
void draw_text_centered(DrawContext& ctx, std::string_view content, std::string_view family,
                        float size, float cx, float cy, ArgbColor color);
// Intersects the clip with an anti-aliased rounded rectangle.
void clip_rrect(DrawContext& ctx, float left, float top, float right, float bottom, float rx,
                float ry);
// An arc as a polyline of 8 to 96 segments; angles in radians, clockwise on screen.
void stroke_arc(DrawContext& ctx, float cx, float cy, float radius, float start, float end,
                float width, ArgbColor color);
// Fixed notation with exactly `decimals` digits after the point, rounded.
std::string format_fixed(float value, uint32_t decimals);
// Red, green and blue × 0.65, alpha kept.
ArgbColor argb_darken(ArgbColor color);

// The caret blink of the process: on for 530 ms, off for 530 ms from the blink epoch, a
// ui_clock_ms value that every move of a caret resets so that the caret shows at once. The
// drawing and the idle callback's wake-ups read the same epoch, so a toggle is drawn when it
// falls due. blink_phase gives (on, milliseconds into the current phase) at ui_clock_ms `now`;
// a clock before the epoch reads as the epoch.
uint64_t caret_blink_epoch();
void caret_blink_reset();
std::pair<bool, uint64_t> blink_phase(uint64_t now);
std::pair<bool, uint64_t> blink_phase();
inline constexpr uint64_t kBlinkPhaseMs = 530;

// (x, y) of a byte offset of `text` in its buffer: in the first line, or for a multi-line
// buffer in the line its line feeds give (an offset past the end counts as the end).
std::pair<float, float> caret_point(const vesk_text::TextBuffer& buffer, std::string_view text,
                                    uint64_t offset, bool multi_line);
// The horizontal scroll that keeps the caret in a one-line box with 8 units of padding.
std::pair<float, float> single_line_scroll(const vesk_text::TextBuffer& buffer, uint64_t offset,
                                           float width);
// The selection and caret of an editable buffer, as (source line, byte) positions.
struct TextEditMarks {
  std::pair<uint64_t, uint64_t> selection_start{0, 0}, selection_end{0, 0};
  std::optional<std::pair<uint64_t, uint64_t>> caret;  // drawn when nothing is selected
};
// Draws the selection behind the glyphs (a ligature's width shared among its characters), or
// the caret, then the glyphs at (x, y).
void draw_text_edit(DrawContext& ctx, const vesk_text::TextBuffer& buffer,
                    const TextEditMarks& marks, float x, float y, ArgbColor color);

// The parts of an AIChat control.
struct AIChatLayout {
  ChildRect messages, input, send;
};
AIChatLayout aichat_layout(const ChildRect& rect);

}  // namespace vesk_ui
