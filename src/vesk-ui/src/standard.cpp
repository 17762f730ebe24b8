// Faces of the first standard controls: Label (text on an optional background), Button (a
// rounded face with shadow, edge, hover and pressed states and an optional icon), and TextBox
// and Memo (editable text with placeholder, selection, caret, composition and password mask).
#include <algorithm>
#include <cmath>

#include "util.h"
#include "vesk-pal/text.h"
#include "vesk-ui/helpers.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

namespace {

using vesk_render::CanvasPaint;
using vesk_render::Rect;
using vesk_render::RoundedRect;
using vesk_text::TextAlign;
using vesk_text::TextBuffer;

// The comparison with 0 is false for NaN, so it is refused along with zero, negative and infinite
// sizes.
bool drawable_size(float size) { return size > 0 && std::isfinite(size); }

// ---- Label -----------------------------------------------------------------------------------

void draw_label(FaceCall& c) {
  const ControlNode& node = c.node;
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  if (auto fill = prop_color(node, ctx.catalog, "color")) ctx.fill_rect(Rect{b.x, b.y, b.right, b.bottom}, *fill);

  // The label's own colour comes first, then the palette, then the catalog default under theme
  // kind 2, and the theme's text colour last. An own colour that yields no value leaves this
  // empty: the text is not drawn, though the background already is.
  std::optional<ArgbColor> color;
  if (prop_own(node, "text_color")) color = prop_color(node, ctx.catalog, "text_color");
  else if (ctx.form.palette) color = ctx.form.palette->text;
  else if (theme_kind(ctx.form) == 2) color = prop_color(node, ctx.catalog, "text_color");
  else color = ctx.form.theme->text;

  const bool wrap = prop_bool(node, ctx.catalog, "word_wrap");
  const std::string align_text = prop_text_or_default(node, ctx.catalog, "text_align");
  // Centre and right alignment need a width to align in, so they set one even without word_wrap.
  // Plain left text gets none and is cut off by the clip at the box's edge.
  std::optional<float> width;
  std::optional<TextAlign> align;
  if (align_text == "center") width = b.w, align = TextAlign::Center;
  else if (align_text == "right") width = b.w, align = TextAlign::Right;
  else if (wrap) width = b.w, align = TextAlign::Left;

  ctx.save();
  ctx.clip_rect(Rect{b.x, b.y, b.right, b.bottom}, false);
  if (color && drawable_size(b.font)) {
    // Only what can show in the box is laid out: a label may be handed megabytes.
    const std::string& all = prop_text(node, "text");
    // Wrapped text starts at the top of the box, other text at the prepared text_top. The height
    // left below this start limits how much text is laid out.
    const float top = wrap ? b.y : b.text_top;
    // An empty result means that the whole text is used. The last argument tells whether lines are
    // laid out to a width, which changes how much text fits.
    const std::optional<std::string> part =
        vesk_text::visible_text_part(all, b.font, b.w, b.bottom - top, width.has_value());
    const TextBuffer text =
        vesk_text::make_ui_text_buffer(ctx.text.engine, part ? *part : all, b.font, width, align);
    ctx.draw_text(text, b.x, top, *color);
  }
  ctx.restore();
}

// ---- Button ----------------------------------------------------------------------------------

ArgbColor hover_face(ArgbColor c) {
  // Capping at 237 before adding 18 keeps a channel within 255, so it can't carry into its
  // neighbour: 100 becomes 118, and 240 becomes 255. The alpha is kept.
  auto ch = [&](int shift) { return (std::min<ArgbColor>((c >> shift) & 0xFF, 237) + 18) << shift; };
  return (c & 0xFF000000u) | ch(16) | ch(8) | ch(0);
}

void draw_caption(FaceCall& c, const ControlFont& font, const TextBuffer& text, float x, float y,
                  ArgbColor color) {
  c.ctx.draw_text(text, x, y, color);
  draw_text_decorations(c.ctx, font, text, x, y, color);
}

// Places icon and caption as one centred group with a gap of 6 between them. It relies on
// draw_button to have set the clip, as neither is cut to the button here.
void draw_button_icon(FaceCall& c, const FormImage& image, const ControlFont& font,
                      const std::string& caption, ArgbColor color) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const float s = std::clamp(prop_number(c.node, ctx.catalog, "icon_size"), 8.0f, 128.0f);
  // A width or height of 0 counts as 1, which keeps the divisions below defined.
  const float iw = std::max<float>(static_cast<float>(image.width), 1);
  const float ih = std::max<float>(static_cast<float>(image.height), 1);
  // The smaller ratio fits the whole picture into a square of side `s` and keeps its proportions:
  // 64 × 32 at size 16 gives 16 × 8. Very thin pictures keep at least 1 in each direction.
  const float k = std::min(s / iw, s / ih);
  const float dw = std::max(iw * k, 1.0f), dh = std::max(ih * k, 1.0f);
  auto icon = [&](float left, float top) {
    // Only the first frame is drawn, so an animated image stands still on a button. The image must
    // have at least one frame.
    ctx.draw_image(image.frames.front(), std::nullopt, Rect{left, top, left + dw, top + dh}, true, CanvasPaint{});
  };
  if (caption.empty()) {
    icon(b.x + (b.w - dw) / 2, b.y + (b.h - dh) / 2);
    return;
  }
  // Case and surrounding spaces don't matter, and a value other than top, bottom or right puts the
  // icon on the left.
  const std::string position = detail::trim_lower(prop_text_or_default(c.node, ctx.catalog, "icon_position"));
  if (position == "top" || position == "bottom") {
    // The buffer is as wide as the button and centres its own lines, so the caption is drawn from
    // b.x, while the icon has to be centred by hand.
    const TextBuffer text = font_text_buffer(font, ctx.text, caption, b.w, TextAlign::Center);
    const float th = vesk_text::text_buffer_height(text);
    if (position == "top") {
      // In a height of 60, an icon of 24 and text of 16 leave 14, so the group starts 7 down. When
      // the group is too tall it starts 4 down and runs over at the bottom, not at the top.
      const float top = b.y + std::max((b.h - (dh + 6 + th)) / 2, 4.0f);
      icon(b.x + (b.w - dw) / 2, top);
      draw_caption(c, font, text, b.x, top + dh + 6, color);
    } else {
      const float top = b.y + std::max((b.h - (dh + th + 6)) / 2, 4.0f);
      draw_caption(c, font, text, b.x, top, color);
      icon(b.x + (b.w - dw) / 2, top + th + 6);
    }
    return;
  }
  // Besides the icon, 6 go to the gap and 12 to the two side margins: a button 100 wide with an
  // icon of 16 leaves 66 for the caption. The floor of 8 keeps the width positive on tiny buttons.
  const float room = std::max(b.w - dw - 6 - 12, 8.0f);
  const TextBuffer text = font_text_buffer(font, ctx.text, caption, room, std::nullopt);
  const float tw = std::min(room, vesk_text::text_buffer_width(text));
  const float th = vesk_text::text_buffer_height(text);
  if (position == "right") {
    const float left = b.x + std::max((b.w - (dw + tw + 6)) / 2, 6.0f);
    draw_caption(c, font, text, left, b.y + (b.h - th) / 2, color);
    icon(left + tw + 6, b.y + (b.h - dh) / 2);
  } else {
    const float left = b.x + std::max((b.w - (dw + 6 + tw)) / 2, 6.0f);
    icon(left, b.y + (b.h - dh) / 2);
    draw_caption(c, font, text, left + dw + 6, b.y + (b.h - th) / 2, color);
  }
}

void draw_button(FaceCall& c) {
  const ControlNode& node = c.node;
  DrawContext& ctx = c.ctx;
  const FormState& form = ctx.form;
  const FaceBox& b = c.box;
  const bool pressed = ctx.names_current(form.pressed_path);
  // A pressed button doesn't count as hovered, so the hover colour goes away while it is held
  // down.
  const bool hovered = !pressed && ctx.names_current(form.hover_path);
  const float r = control_corner_radius(form, ctx.catalog, node);
  // The face itself stays put when pressed; the shrinking shadow offset is what gives the
  // impression of depth.
  const float off = pressed ? 1 : 3;
  const uint8_t kind = theme_kind(form);

  // Themes with a shadow get a hard, shifted copy of the shape, and kind 2 or non-flat themes a
  // blurred one. A flat theme without a shadow gets neither.
  if (kind != 2 && form.theme->shadow) {
    ctx.fill_rrect(RoundedRect{b.x + off, b.y + off, b.x + off + b.w, b.y + off + b.h, r, r}, 0xFF1E1B18);
  } else if (kind == 2 || !form.theme->flat) {
    CanvasPaint shadow;
    shadow.color = pressed ? 0x28000000 : 0x5A000000;
    shadow.blur = 4;
    shadow.blur_mode = 0;
    ctx.draw_rrect(RoundedRect{b.x, b.y + off, b.right, b.bottom + off, r, r}, shadow);
  }

  const RoundedRect face{b.x, b.y, b.right, b.bottom, r, r};
  ArgbColor caption_color;
  // With a palette in place the button's own color, border and text_color are not looked at.
  if (form.palette) {
    ctx.fill_rrect(face, hovered ? form.palette->surface_hover : form.palette->surface);
    ctx.stroke_rrect(face, 1, form.palette->button_border);
    caption_color = form.palette->text;
  } else {
    ArgbColor fill;
    // An own color that yields no value falls back to the accent colour.
    if (prop_own(node, "color")) fill = prop_color(node, ctx.catalog, "color").value_or(form_accent_color(form));
    else fill = kind == 1 ? theme_surface_color(form) : form_accent_color(form);
    if (hovered) fill = hover_face(fill);
    ctx.fill_rrect(face, fill);
    const float bw = prop_number(node, ctx.catalog, "border_width");
    const auto bc = prop_color(node, ctx.catalog, "border_color");
    // The control's own border wins over the theme's, but needs both a positive width and a
    // colour; with one missing, the theme's edge is used instead.
    if (bw > 0 && bc) {
      ctx.stroke_rrect(face, bw, *bc);
    } else if (kind == 1) {
      // Light top and left edges with dark bottom and right ones make the face look raised.
      CanvasPaint light, dark;
      light.stroke = dark.stroke = true;
      light.stroke_width = dark.stroke_width = 1.5f;
      light.color = 0xFFFFFFFF;
      dark.color = 0xFF404040;
      ctx.stroke_line(b.x, b.y, b.right, b.y, light);
      ctx.stroke_line(b.x, b.y, b.x, b.bottom, light);
      ctx.stroke_line(b.x, b.bottom, b.right, b.bottom, dark);
      ctx.stroke_line(b.right, b.y, b.right, b.bottom, dark);
    } else if (kind == 0 && (form.theme->shadow || form.theme->outline || form.theme->border_width > 1)) {
      ctx.stroke_rrect(face, form.theme->border_width, form.theme->border);
    }
    if (prop_own(node, "text_color")) caption_color = prop_color(node, ctx.catalog, "text_color").value_or(0xFFFFFFFF);
    else if (kind == 0) caption_color = form.theme->on_accent;
    else if (kind == 1) caption_color = form.theme->text;
    else caption_color = 0xFFFFFFFF;
  }

  // The clip starts only now because the shadow has to reach beyond the button's box, whereas icon
  // and caption must not.
  ctx.save();
  ctx.clip_rect(Rect{b.x, b.y, b.right, b.bottom}, false);
  const ControlFont font = control_font(node, ctx.catalog);
  const std::string caption = prop_text(node, "text");
  const std::string icon_source(vesk_pal::trim(prop_text_or_default(node, ctx.catalog, "icon")));
  const SharedFormImage icon = form_image_get(form, icon_source);
  if (icon) {
    draw_button_icon(c, *icon, font, caption, caption_color);
  } else {
    const TextBuffer text = font_text_buffer(font, ctx.text, caption, b.w, TextAlign::Center);
    draw_caption(c, font, text, b.x, b.text_top, caption_color);
  }
  ctx.restore();
}

// ---- TextBox and Memo ------------------------------------------------------------------------

constexpr std::string_view kMaskDot = "●";

// The masked text's byte offset for an offset into the real text: k characters, k dots.
uint64_t masked_offset(std::string_view text, uint64_t offset) {
  // For "aé" and offset 3 this counts two characters and returns 6, as the dot takes three bytes.
  // Offsets past the end are cut to the text's length first.
  return vesk_pal::utf8_length(text.substr(0, std::min<uint64_t>(offset, text.size()))) * kMaskDot.size();
}

void draw_text_entry(FaceCall& c) {
  const ControlNode& node = c.node;
  DrawContext& ctx = c.ctx;
  const FormState& form = ctx.form;
  const FaceBox& b = c.box;
  const bool focused = ctx.names_current(form.focus_path);
  const bool memo = node.type_name == "Memo";
  const ControlFont font = control_font(node, ctx.catalog);
  const float lh = detail::round_half_away(font.size * 1.45f);

  const RoundedRect box{b.x, b.y, b.right, b.bottom, 4, 4};
  ctx.fill_rrect(box, theme_surface_color(form));
  if (focused) ctx.stroke_rrect(box, 2, 0xFF2F5BEA);
  else ctx.stroke_rrect(box, 1, theme_border_color(form));

  TextWithPreedit shown = edit_display_text(node);
  const std::string real_text = prop_text(node, "text");
  // The stored anchor may lie beyond a text that has since become shorter.
  uint64_t anchor = std::min<uint64_t>(node.anchor, real_text.size());
  // The shown text has the composition inserted, so an anchor at or after its start moves along by
  // its length: anchor 5 with a composition from 3 to 9 becomes 11.
  if (shown.composing && anchor >= shown.preedit_start) anchor += shown.preedit_end - shown.preedit_start;
  if (!shown.composing && !memo && prop_bool(node, ctx.catalog, "password")) {
    // Both offsets must be converted before shown.text is replaced, because masked_offset counts
    // characters in the unmasked text.
    anchor = masked_offset(shown.text, anchor);
    shown.caret = masked_offset(shown.text, shown.caret);
    std::string dots;
    for (size_t n = vesk_pal::utf8_length(shown.text); n > 0; --n) dots += kMaskDot;
    shown.text = std::move(dots);
  }

  ArgbColor color;
  if (!form.palette && prop_own(node, "text_color"))
    color = prop_color(node, ctx.catalog, "text_color").value_or(0xFF1B1F24);
  else
    color = control_text_color(form, ctx.catalog, node);

  const float tx = b.x + 8;
  // A memo starts 6 below its top edge and moves up by the scroll distance; a single line is
  // centred by its line height.
  const float ty = memo ? b.y + 6 - node.scroll : b.y + (b.h - lh) / 2;
  const std::optional<float> wrap = memo ? std::optional<float>(b.w - 16) : std::nullopt;
  ctx.save();
  ctx.clip_rect(Rect{b.x + 2, b.y + 2, b.right - 2, b.bottom - 2}, true);
  // A focused empty field shows no placeholder, only its caret. This early return has to undo the
  // save itself.
  if (!focused && shown.text.empty()) {
    const TextBuffer placeholder = font_text_buffer(font, ctx.text, prop_text_or_default(node, ctx.catalog, "placeholder"), wrap, std::nullopt);
    ctx.draw_text(placeholder, tx, ty, 0xFF9AA0A6);
    ctx.restore();
    return;
  }
  const TextBuffer text = font_text_buffer(font, ctx.text, shown.text, wrap, std::nullopt);
  // Gives points relative to the start of the text, which is why tx and ty are added wherever they
  // are used.
  auto at = [&](uint64_t offset) { return caret_point(text, shown.text, offset, memo); };

  if (focused && anchor != shown.caret) {
    // The anchor may lie on either side of the caret, so the two are put in order first. The
    // selection is painted before the text so that the letters stay on top of it.
    const auto [xs, ys] = at(std::min(anchor, shown.caret));
    const auto [xe, ye] = at(std::max(anchor, shown.caret));
    const ArgbColor sel = form.palette ? form.palette->selection : 0xFFCCDAFF;
    if (std::fabs(ys - ye) < 1) {
      ctx.fill_rect(Rect{tx + xs, ty + ys, tx + xe, ty + ys + lh}, sel);
    } else {
      ctx.fill_rect(Rect{tx + xs, ty + ys, tx + b.w - 16, ty + ys + lh}, sel);
      ctx.fill_rect(Rect{tx, ty + ys + lh, tx + b.w - 16, ty + ys + lh + std::max(ye - ys - lh, 0.0f)}, sel);
      ctx.fill_rect(Rect{tx, ty + ye, tx + xe, ty + ye + lh}, sel);
    }
  }
  ctx.draw_text(text, tx, ty, color);
  draw_text_decorations(ctx, font, text, tx, ty, color);
  if (shown.composing) {
    const auto [xs, ys] = at(shown.preedit_start);
    const auto [xe, ye] = at(shown.preedit_end);
    (void)ye;
    // The underline keeps a width of at least 4, which also covers an end that wrapped to the left
    // of the start.
    ctx.fill_rect(Rect{tx + xs, ty + ys + lh - 3, tx + xs + std::max(xe - xs, 4.0f), ty + ys + lh - 1.5f}, color);
  }
  // While composing the caret stays on; otherwise it follows the blink phase.
  if (focused && (shown.composing || blink_phase().first)) {
    const auto [xc, yc] = at(shown.caret);
    ctx.fill_rect(Rect{tx + xc, ty + yc + 2, tx + xc + 1.5f, ty + yc + lh - 2}, color);
  }
  if (memo) {
    // The 12 is the padding of 6 above and below the text. The half unit of tolerance below keeps
    // the bar from appearing when the text just fits.
    const float content = vesk_text::text_buffer_height(text) + 12;
    if (content > b.h + 0.5f) {
      const float track = std::max(b.h - 8, 12.0f);
      // Capping the minimum at the track keeps the clamp's bounds in order, since the track can be
      // as short as 12. A height of 100 with content of 400 gives a track of 92 and a thumb of 23;
      // scrolled 150 of 300, the thumb starts 38.5 below the box's top.
      const float thumb = std::clamp(track * b.h / content, std::min(18.0f, track), track);
      const float range = std::max(content - b.h, 1.0f);
      const float offset = std::clamp(node.scroll, 0.0f, range);
      const float top = b.y + 4 + offset / range * (track - thumb);
      ctx.fill_rrect(RoundedRect{b.right - 7, b.y + 4, b.right - 2.5f, b.y + 4 + track, 2.2f, 2.2f}, 0x2264748B);
      ctx.fill_rrect(RoundedRect{b.right - 7, top, b.right - 2.5f, top + thumb, 2.2f, 2.2f}, 0x8864748B);
    }
  }
  ctx.restore();
}

// TextBox and Memo share one function, which tells them apart by the node's type name.
constexpr KindFace kStandardFaces[] = {
    {"Label", &draw_label},
    {"Button", &draw_button},
    {"TextBox", &draw_text_entry},
    {"Memo", &draw_text_entry},
};

}  // namespace

// The span points into a static table, so it stays valid for the whole run.
std::span<const KindFace> standard_faces() { return kStandardFaces; }

}  // namespace vesk_ui
