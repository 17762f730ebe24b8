// Faces of the containers and placeholders: GroupBox, Panel and every other container kind,
// the CustomControl host (another form drawn inside), Popup and CalloutPanel, the Browser
// surface, and the faces of kinds no family lists: the design-time card of a non-visual
// component, a container's frame, or the card saying the kind is not implemented yet.
#include <algorithm>
#include <cmath>

#include "face_paint.h"
#include "util.h"
#include "vesk-metadata/lookups.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"
#include "vesk-ui/standard2.h"

namespace vesk_ui {

namespace {

using vesk_render::Rect;
using vesk_render::RoundedRect;
using detail::ui_text;

constexpr ArgbColor kGreyText = 0xFF6B7280;
constexpr ArgbColor kRule = 0xFFE1E4EA;

// Draws the frame first, then blanks a piece of its top line and writes the caption there. Where
// theme_kind is 2, fixed radius, width and caption colour replace the theme's.
void draw_groupbox(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FormState& form = ctx.form;
  const FaceBox& b = c.box;
  const uint8_t kind = theme_kind(form);
  const float r = kind == 2 ? 6 : form.theme->corner_radius;
  // The frame starts 8 px down so that its top line runs behind the caption, not above it.
  const RoundedRect frame{b.x, b.y + 8, b.right, b.y + 8 + (b.h - 8), r, r};
  // Without a colour of its own the group is not filled, so the caption patch and the children
  // take the background that came in with the call.
  ArgbColor backing = c.background;
  if (auto fill = prop_color(c.node, ctx.catalog, "color")) {
    ctx.fill_rrect(frame, *fill);
    backing = *fill;
  }
  // This is set before the early returns below, so a group without a caption still passes its
  // background on to its children.
  c.child_background = backing;
  ctx.stroke_rrect(frame, kind == 2 ? 1 : form.theme->border_width, theme_border_color(form));
  const std::string caption = prop_text(c.node, "text");
  // The negated comparisons here and on the text width also stop on NaN.
  if (caption.empty() || !(vesk_text::text_line_height(13) > 0)) return;
  const vesk_text::TextBuffer text = vesk_text::make_ui_text_buffer(ctx.text.engine, caption, 13, std::nullopt, std::nullopt);
  const float tw = vesk_text::text_buffer_width(text);
  if (!(tw > 0)) return;
  // The patch hides the frame line with 4 px to spare on each side: a caption 40 wide covers b.x +
  // 12 to b.x + 52, and the patch b.x + 8 to b.x + 56.
  ctx.fill_rect(Rect{b.x + 8, b.y, b.x + 8 + tw + 8, b.y + 18}, backing);
  ctx.draw_text(text, b.x + 12, b.y, kind == 2 ? kGreyText : form.theme->muted_text);
}

// Fill and border are chosen in three ways. A node with its own colour uses that and its own
// border_color; a Panel without one takes both from the theme, or fixed colours for kind 2; any
// other container stays unfilled and has a border only if border_color is set.
void draw_container(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FormState& form = ctx.form;
  const FaceBox& b = c.box;
  const uint8_t kind = theme_kind(form);
  const float r = control_corner_radius(form, ctx.catalog, c.node);
  const RoundedRect shape{b.x, b.y, b.right, b.bottom, r, r};
  const auto color = prop_color(c.node, ctx.catalog, "color");
  const bool panel = c.node.type_name == "Panel";
  std::optional<ArgbColor> fill, border;
  if (color) {
    fill = color;
    border = prop_color(c.node, ctx.catalog, "border_color");
  } else if (panel) {
    fill = kind == 2 ? 0xFFFFFFFF : theme_surface_color(form);
    border = kind == 2 ? kRule : theme_border_color(form);
  } else {
    border = prop_color(c.node, ctx.catalog, "border_color");
  }
  // The shadow is a solid shape moved 3 px right and down. It must come before the fill, which
  // covers all but its right and bottom edges.
  if (panel && kind != 2 && form.theme->shadow)
    ctx.fill_rrect(RoundedRect{b.x + 3, b.y + 3, b.x + 3 + b.w, b.y + 3 + b.h, r, r}, 0xFF1E1B18);
  // An unfilled container leaves child_background as it was, since its children still stand on
  // whatever lies behind it.
  if (fill) {
    ctx.fill_rrect(shape, *fill);
    c.child_background = *fill;
  }
  float bw = prop_number(c.node, ctx.catalog, "border_width");
  // Only a node without its own colour is raised to the theme's width. With border_width 0 and
  // kind 2 it gets a 1 px line, while a coloured node with width 0 gets none.
  if (!color) bw = std::max(bw, kind == 2 ? 1.0f : form.theme->border_width);
  // In design mode a container with no visible border gets a thin outline, so that it can still be
  // seen on the form.
  if (border && bw > 0) ctx.stroke_rrect(shape, bw, *border);
  else if (form.design_mode) ctx.stroke_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, 0, 0}, 1, 0xFFC4C9D2);
}

// ---- CustomControl ---------------------------------------------------------------------------

// How deep custom controls may nest while drawing: a form that (through its tables) contains
// itself would otherwise never finish.
constexpr int kMaxCustomNesting = 8;
// Counts the custom controls being drawn inside one another on this thread. It goes up and down
// around draw_form, so it is back at 0 once the outermost one is done.
thread_local int custom_nesting = 0;

// Tries the keys in the order given, so earlier ones take precedence. The result points into the
// map and holds only while that entry exists; it is null when no key matches.
template <class Map>
auto find_first(const Map& map, std::initializer_list<std::string_view> keys) -> decltype(&map.begin()->second) {
  for (std::string_view k : keys) {
    auto it = map.find(std::string(k));
    if (it != map.end()) return &it->second;
  }
  return nullptr;
}

// Tries four outcomes in order: an error card, the inner form, a design-time placeholder, and
// nothing at all.
void draw_custom_control(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  FormState& form = ctx.form;
  const FaceBox& b = c.box;
  const std::string component = prop_text(c.node, "component");
  const std::string source = prop_text(c.node, "source");
  // Source "a" with component "B" gives "a:B"; without a source the key is just "B".
  const std::string key = source.empty() ? component : source + ":" + component;
  const float text_width = std::max(b.w - 12, 20.0f);
  // An error recorded under the control's own name comes before one for its component, and any
  // error wins over a form that is present.
  if (const std::string* error = find_first(form.custom_control_errors, {c.node.name, key, component})) {
    const RoundedRect card{b.x, b.y, b.right, b.bottom, 6, 6};
    ctx.fill_rrect(card, 0x20DC2626);
    ctx.stroke_rrect(card, 1.5f, 0xFFDC2626);
    const std::string message = component.empty() ? "⚠ " + c.node.name : "⚠ " + component + "\n" + *error;
    ui_text(ctx, message, 11.5f, b.x + 6, b.y + 8, 0xFFDC2626, text_width, vesk_text::TextAlign::Center);
    return;
  }
  // An entry found under the full key ends the search even if its pointer is null. A null form, or
  // one at the nesting limit, falls through to the placeholder below.
  const std::shared_ptr<FormState>* inner = find_first(form.custom_control_forms, {key, component});
  if (inner && *inner && custom_nesting < kMaxCustomNesting) {
    FormState& f = **inner;
    ctx.save();
    // The clip is set before the move, while coordinates are still those of the outer form. After
    // the move the inner form draws from its own origin.
    ctx.clip_rect(Rect{b.x, b.y, b.right, b.bottom}, true);
    ctx.translate(b.x, b.y);
    const Size size = form_live_size(f, ctx.catalog);
    // Width and height scale separately, so proportions may change: a 200 x 100 form in a 100 x
    // 100 box is scaled by 0.5 and 1. Differences of up to 1 px are left alone, and the size test
    // keeps a zero size out of the division.
    if (size.width > 1 && size.height > 1 && (std::fabs(size.width - b.w) > 1 || std::fabs(size.height - b.h) > 1))
      ctx.scale(b.w / size.width, b.h / size.height);
    ++custom_nesting;
    draw_form(f, ctx.canvas, ctx.text, ctx.catalog, ctx.recording);
    --custom_nesting;
    ctx.restore();
    // Drawn after the restore, so the outline is neither scaled nor clipped and lies over the
    // inner form.
    if (form.design_mode) ctx.stroke_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, 0, 0}, 1, 0x802F5BEA);
    return;
  }
  // At run time a control without a form to draw leaves its area untouched.
  if (!form.design_mode) return;
  const RoundedRect card{b.x, b.y, b.right, b.bottom, 4, 4};
  ctx.fill_rrect(card, 0x142F5BEA);
  ctx.stroke_rrect(card, 1, 0xFFC4C9D2);
  std::string label;
  if (component.empty()) label = "扩展控件 " + c.node.name;
  else if (!source.empty()) label = component + " [" + source + "]";
  else label = component;
  ui_text(ctx, label, 12, b.x + 6, b.y + (b.h - 17) / 2, kGreyText, text_width, vesk_text::TextAlign::Center);
}

// ---- Popup and CalloutPanel ------------------------------------------------------------------

float radius_at_least(float value, float base) { return std::isnan(value) ? base : std::max(base, value); }

void draw_popup(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const bool design = ctx.form.design_mode;
  // The radius is never below 6, which is also the result when the property reads NaN.
  const float r = radius_at_least(prop_number(c.node, ctx.catalog, "corner_radius"), 6);
  // The shadow is left out in design mode. It lies 4 px lower than the card and has to be painted
  // before it.
  if (!design) {
    vesk_render::CanvasPaint shadow = detail::fill_paint(0x50000000);
    shadow.blur = 8;
    shadow.blur_mode = 0;
    ctx.draw_rrect(RoundedRect{b.x, b.y + 4, b.right, b.y + 4 + b.h, r, r}, shadow);
  }
  const RoundedRect card{b.x, b.y, b.right, b.bottom, r, r};
  const ArgbColor fill = prop_color(c.node, ctx.catalog, "color").value_or(0xFFFFFFFF);
  ctx.fill_rrect(card, fill);
  c.child_background = fill;
  // The design-mode outline takes precedence over the node's own border_color.
  ctx.stroke_rrect(card, 1, design ? 0xFF2F5BEA : prop_color(c.node, ctx.catalog, "border_color").value_or(kRule));
  if (design && !prop_bool(c.node, ctx.catalog, "open"))
    ui_text(ctx, "弹出窗口：open 为 True 时显示", 10, b.x + 4, b.bottom - 18, kGreyText, b.w - 8,
            vesk_text::TextAlign::Right);
}

// Splits the box into a body and a pointer. The body gives up s pixels on the pointer's side; the
// triangle has its base of 2 * s on the body's edge and its tip on the box's edge.
void draw_callout(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const float r = radius_at_least(prop_number(c.node, ctx.catalog, "corner_radius"), 0);
  const float size = prop_number(c.node, ctx.catalog, "callout_size");
  // NaN is tested first because std::max would return it. A negative size becomes 0, which lets
  // the body fill the box and flattens the pointer.
  const float s = std::isnan(size) ? 0 : std::max(size, 0.0f);
  std::string position = prop_text_or_default(c.node, ctx.catalog, "callout_position");
  // Only ASCII capitals are lowered, so "Bottom" matches; a position that matches none of the
  // three names below points up.
  for (char& ch : position)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  const float cx = b.x + b.w / 2, cy = b.y + b.h / 2;
  Rect body;
  vesk_render::Point tri[3];
  // For a 100 x 60 box at the origin with s = 10, the body ends at y = 50 and the pointer runs
  // (40, 50), (50, 60), (60, 50).
  if (position == "bottom") {
    body = {b.x, b.y, b.right, b.y + b.h - s};
    tri[0] = {cx - s, b.bottom - s}, tri[1] = {cx, b.bottom}, tri[2] = {cx + s, b.bottom - s};
  } else if (position == "left") {
    body = {b.x + s, b.y, b.right, b.bottom};
    tri[0] = {b.x + s, cy - s}, tri[1] = {b.x, cy}, tri[2] = {b.x + s, cy + s};
  } else if (position == "right") {
    body = {b.x, b.y, b.right - s, b.bottom};
    tri[0] = {b.right - s, cy - s}, tri[1] = {b.right, cy}, tri[2] = {b.right - s, cy + s};
  } else {
    body = {b.x, b.y + s, b.right, b.bottom};
    tri[0] = {cx - s, b.y + s}, tri[1] = {cx, b.y}, tri[2] = {cx + s, b.y + s};
  }
  // Body and pointer form two contours of one path, so a single fill and a single stroke paint
  // both.
  vesk_render::PathBuilder builder;
  vesk_render::path_builder_push_rrect(builder, body, r, r);
  builder.move_to(tri[0].x, tri[0].y);
  builder.line_to(tri[1].x, tri[1].y);
  builder.line_to(tri[2].x, tri[2].y);
  builder.close();
  auto path = builder.finish();
  // Without a path nothing is painted, and child_background keeps its earlier value.
  if (!path) return;
  const ArgbColor fill = prop_color(c.node, ctx.catalog, "color").value_or(0xFFFFFFFF);
  ctx.draw_path(*path, detail::fill_paint(fill));
  ctx.draw_path(*path, detail::stroke_paint(prop_color(c.node, ctx.catalog, "border_color").value_or(kRule), 1));
  c.child_background = fill;
}

// ---- Browser and the faces of unlisted kinds -------------------------------------------------

void draw_browser(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  // This face paints only the surface, a border and the address as text; it draws no page content.
  ctx.fill_rect(Rect{b.x, b.y, b.right, b.bottom}, theme_surface_color(ctx.form));
  ctx.draw_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, 0, 0}, detail::stroke_paint(theme_border_color(ctx.form), 1));
  const std::string url = prop_text(c.node, "url");
  ctx.save();
  // The address is drawn without a width limit, so the clip is what keeps a long one inside the
  // box.
  ctx.clip_rect(Rect{b.x, b.y, b.right, b.bottom}, true);
  ui_text(ctx, url.empty() ? std::string("Browser") : "Browser  ·  " + url, 13, b.x + 12, b.y + 12,
          theme_text_color(ctx.form));
  ctx.restore();
}

// The card's colours come from the form's palette if there is one, otherwise from the fixed pair
// here.
void draw_component_card(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const ArgbColor fill = ctx.form.palette ? ctx.form.palette->surface : 0xFFF4F6FA;
  const ArgbColor border = ctx.form.palette ? ctx.form.palette->button_border : 0xFFB4BAC6;
  const RoundedRect card{b.x, b.y, b.right, b.bottom, 8, 8};
  ctx.fill_rrect(card, fill);
  ctx.stroke_rrect(card, 1.2f, border);
  // The icon is 12 to 24 px, with 22 px of height kept back for margins and the name: a card 100
  // wide and 40 high gives min(24, 18) = 18. It does not go below 12, even on a smaller card.
  const float s = std::min(std::clamp(b.w - 12, 12.0f, 24.0f), std::max(b.h - 22, 12.0f));
  draw_icon_at(ctx, icon_for_type(c.node.type_name), b.x + (b.w - s) / 2, b.y + 7, s);
  ctx.save();
  ctx.clip_rect(Rect{b.x, b.y, b.right, b.bottom}, true);
  // The name sits 4 px below the icon, which starts at 7, and the type name stands in for an empty
  // name.
  ui_text(ctx, c.node.name.empty() ? c.node.type_name : c.node.name, 10.5f, b.x + 3, b.y + s + 11,
          theme_text_color(ctx.form), std::max(b.w - 6, 12.0f), vesk_text::TextAlign::Center);
  ctx.restore();
}

void draw_unknown_kind(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  ctx.fill_rect(Rect{b.x, b.y, b.right, b.bottom}, 0x10000000);
  ctx.draw_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, 0, 0}, detail::stroke_paint(0xFFB0B6BE, 1));
  ctx.save();
  ctx.clip_rect(Rect{b.x, b.y, b.right, b.bottom}, true);
  ui_text(ctx, c.node.type_name + " " + c.node.name + "（V3 尚未实现）", 12, b.x + 4, b.y + 4, kGreyText,
          std::max(b.w - 8, 1.0f));
  ctx.restore();
}

// The control test comes first, so a type the catalog does not count as a control gets the card
// whatever it derives from. Panel has no entry in the table below, so draw_container is reached
// only from here.
void draw_unlisted(FaceCall& c) {
  const std::string& type = c.node.type_name;
  if (!c.ctx.catalog.is_control(type)) draw_component_card(c);
  else if (vesk_metadata::metadata_type_derives_from(type, "Container")) draw_container(c);
  else draw_unknown_kind(c);
}

// "*" is not a kind but the entry for kinds without a face of their own.
constexpr KindFace kContainerFaces[] = {
    {"GroupBox", &draw_groupbox}, {"CustomControl", &draw_custom_control},
    {"Popup", &draw_popup},       {"CalloutPanel", &draw_callout},
    {"Browser", &draw_browser},   {"*", &draw_unlisted},
};

}  // namespace

std::span<const KindFace> container_faces() { return kContainerFaces; }

}  // namespace vesk_ui
