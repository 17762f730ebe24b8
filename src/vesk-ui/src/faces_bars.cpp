// Faces of the bars and their kin: ScrollBar (track and thumb), Splitter (grip dots), Expander
// (header, chevron, title), StatusBar, ToolBar and MenuBar (one background and divider rule), and
// the overlay that draws the open menu's panels over the form.
#include <algorithm>
#include <cmath>

#include "face_paint.h"
#include "util.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"
#include "vesk-ui/standard2.h"

namespace vesk_ui {

namespace {

using vesk_render::Rect;
using vesk_render::RoundedRect;
using detail::circle;
using detail::fill_paint;
using detail::segment;
using detail::ui_text;

constexpr ArgbColor kGreyText = 0xFF6B7280;
constexpr ArgbColor kDarkText = 0xFF1B1F24;
constexpr ArgbColor kRule = 0xFFE1E4EA;

// The thumb's start is used as a form coordinate, with no box origin added, while its thickness
// comes from the box less two units on either side.
void draw_scrollbar(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const bool horizontal = prop_text(c.node, "orientation") == "horizontal";
  const ScrollBarGeometry g = scrollbar_geometry(c.node, ctx.catalog, {b.x, b.y, b.w, b.h});
  const float thick = horizontal ? b.h : b.w;
  ctx.fill_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, thick / 2, thick / 2}, 0xFFE9ECF1);
  const auto& cap = ctx.form.part_drag;
  // The path is compared as well as the kind, so only the bar being dragged darkens and not the
  // others on the form.
  const bool dragged = cap && cap->kind == PartDrag::Kind::ScrollBarThumb && cap->path == ctx.path;
  // Two less than the track's radius, matching the inset: a bar 12 thick has track ends of radius
  // 6 and thumb ends of radius 4, sharing a centre when the thumb is at the end.
  const float r = thick / 2 - 2;
  const RoundedRect thumb = horizontal
      ? RoundedRect{g.thumb_start, b.y + 2, g.thumb_start + g.thumb_length, b.y + 2 + (b.h - 4), r, r}
      : RoundedRect{b.x + 2, g.thumb_start, b.x + 2 + (b.w - 4), g.thumb_start + g.thumb_length, r, r};
  ctx.fill_rrect(thumb, dragged ? 0xFF8A92A0 : 0xFFB4BAC4);
}

void draw_splitter(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  ctx.fill_rect(Rect{b.x, b.y, b.right, b.bottom}, 0xFFE5E7EB);
  const float cx = b.x + b.w / 2, cy = b.y + b.h / 2;
  // The dots follow the longer side; a square box gets a column.
  const bool row = b.w > b.h;
  for (float d : {-5.0f, 0.0f, 5.0f}) circle(ctx, row ? cx + d : cx, row ? cy : cy + d, 1.2f, fill_paint(kGreyText));
}

void draw_expander(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const float corner = prop_number(c.node, ctx.catalog, "corner_radius");
  const float r = corner > 4 ? corner : 4;
  // A control lower than 32 is all header, so the header fill does not reach below its box.
  const float header = std::min(b.h, 32.0f);
  ctx.fill_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, r, r}, prop_color(c.node, ctx.catalog, "color").value_or(0xFFFFFFFF));
  ctx.fill_rrect(RoundedRect{b.x, b.y, b.right, b.y + header, r, r}, 0xFFF8F9FB);
  // Stroked after both fills, which would otherwise cover its inner half.
  ctx.stroke_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, r, r}, 1,
                   prop_color(c.node, ctx.catalog, "border_color").value_or(kRule));
  if (prop_bool(c.node, ctx.catalog, "expanded")) {
    // The rule takes the last unit of the 32-high header. The two segments below it form a chevron
    // pointing down; the collapsed one points right.
    ctx.fill_rect(Rect{b.x, b.y + 31, b.right, b.y + 32}, kRule);
    segment(ctx, b.x + 10, b.y + 14, b.x + 14, b.y + 18, 1.6f, kGreyText);
    segment(ctx, b.x + 14, b.y + 18, b.x + 18, b.y + 14, 1.6f, kGreyText);
  } else {
    segment(ctx, b.x + 12, b.y + 12, b.x + 16, b.y + 16, 1.6f, kGreyText);
    segment(ctx, b.x + 16, b.y + 16, b.x + 12, b.y + 20, 1.6f, kGreyText);
  }
  // Starts 28 in, clear of the chevron, which ends at 18 at the most. A line of size 14 is about
  // 20 high, so 6 above it centres it in the header.
  ui_text(ctx, prop_text(c.node, "text"), 14, b.x + 28, b.y + 6, kDarkText);
}

// ---- bars ------------------------------------------------------------------------------------

void bar_frame(FaceCall& c, bool rule_on_top) {
  const FaceBox& b = c.box;
  c.ctx.fill_rect(Rect{b.x, b.y, b.right, b.bottom}, prop_color(c.node, c.ctx.catalog, "color").value_or(0xFFF8F9FB));
  // The rule lies inside the box, taking one unit of the bar's own height.
  if (rule_on_top) c.ctx.fill_rect(Rect{b.x, b.y, b.right, b.y + 1}, kRule);
  else c.ctx.fill_rect(Rect{b.x, b.bottom - 1, b.right, b.bottom}, kRule);
}

void draw_statusbar(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  bar_frame(c, true);
  // 19 is the rounded line height of size 13 text (13 * 1.45 = 18.85).
  const float ty = b.y + (b.h - 19) / 2;
  const std::string text = prop_text(c.node, "text");
  const std::vector<std::string> items = prop_items(c.node);
  // The placeholder names the bar while it is still empty in design; in run mode an empty bar
  // shows only its frame.
  if (ctx.form.design_mode && text.empty() && items.empty()) {
    ui_text(ctx, "状态栏 " + c.node.name, 12, b.x + 10, ty, kGreyText);
    return;
  }
  ui_text(ctx, text, 13, b.x + 10, ty, kDarkText);
  float right = b.right - 4;
  // Cells are laid from the right edge leftwards, so walking backwards keeps their reading order.
  // A cell is its text plus 10 on either side: with b.right = 400 and widths 40 and 30, the last
  // cell starts at 346 and the one before it at 286.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const float left = right - (20 + measure_text_cached(ctx.form, ctx.text, *it, 13));
    ctx.fill_rect(Rect{left, b.y + 5, left + 1, b.y + b.h - 5}, 0xFFD3D7DE);
    ui_text(ctx, *it, 13, left + 10, ty, kGreyText);
    right = left;
  }
}

void draw_toolbar(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  bar_frame(c, false);
  const std::vector<std::string> items = prop_items(c.node);
  if (ctx.form.design_mode && items.empty()) {
    ui_text(ctx, "工具栏 " + c.node.name, 12, b.x + 10, b.y + (b.h - 17) / 2, kGreyText);
    return;
  }
  // The results are dropped on purpose. The calls put the widths into the form's cache before
  // toolbar_item_rects, which is handed no text system to measure with, works out the buttons.
  for (const std::string& item : items) measure_text_cached(ctx.form, ctx.text, item, 13);
  std::optional<uint64_t> pressed;
  const auto& cap = ctx.form.part_drag;
  // Left empty when no button of this very bar is held; an empty optional equals no index, so all
  // buttons then get the plain fill.
  if (cap && cap->kind == PartDrag::Kind::ToolBarButton && cap->path == ctx.path) pressed = cap->index;
  const std::vector<ChildRect> rects = toolbar_item_rects(ctx.form, ctx.catalog, ctx.path);
  // Bounded by both lists, so a differing number of rectangles cannot lead past the end of either.
  for (size_t i = 0; i < std::min(items.size(), rects.size()); ++i) {
    const ChildRect& r = rects[i];
    const RoundedRect face{r.left, r.top, r.left + r.width, r.top + r.height, 4, 4};
    ctx.fill_rrect(face, pressed == i ? 0xFFDDE2EA : 0xFFFFFFFF);
    ctx.stroke_rrect(face, 1, kRule);
    ui_text(ctx, items[i], 13, r.left, r.top + (r.height - 19) / 2, kDarkText, r.width, vesk_text::TextAlign::Center);
  }
}

void draw_menubar(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  bar_frame(c, false);
  const std::vector<MenuItem> items = menu_items_from_value(prop_own(c.node, "items"));
  if (ctx.form.design_mode && items.empty())
    ui_text(ctx, "菜单栏 " + c.node.name, 12, b.x + 10, b.y + (b.h - 17) / 2, kGreyText);
  // Measured ahead for the same reason as in the tool bar: menubar_item_spans receives the form
  // and the items but no text system. The size must match the one drawn below.
  for (const MenuItem& item : items) measure_text_cached(ctx.form, ctx.text, item.text, 14);
  std::optional<uint64_t> open;
  const auto& menu = ctx.form.open_menu;
  // The first entry of the open path is the item on the bar itself. The emptiness test has to come
  // first, as front() on an empty vector is undefined.
  if (menu && menu->menubar == ctx.path && !menu->open_path.empty()) open = menu->open_path.front();
  const auto spans = menubar_item_spans(ctx.form, items);
  for (size_t i = 0; i < items.size(); ++i) {
    // A span is a start relative to the bar and a width; the text begins 12 units into it.
    const auto [sx, sw] = spans[i];
    if (open == i) ctx.fill_rrect(RoundedRect{b.x + sx, b.y + 3, b.x + sx + sw, b.y + 3 + (b.h - 6), 4, 4}, 0xFFE3E9F6);
    ui_text(ctx, items[i].text, 14, b.x + sx + 12, b.y + (b.h - 20) / 2, items[i].enabled ? kDarkText : kGreyText);
  }
}

// find_face looks controls up by these names. Its table keeps the first entry for a name, so one
// already listed by an earlier family would not be replaced from here.
constexpr KindFace kBarFaces[] = {
    {"ScrollBar", &draw_scrollbar}, {"Splitter", &draw_splitter}, {"Expander", &draw_expander},
    {"StatusBar", &draw_statusbar}, {"ToolBar", &draw_toolbar},   {"MenuBar", &draw_menubar},
};

}  // namespace

std::span<const KindFace> bar_faces() { return kBarFaces; }

// Runs as a form overlay, after the controls and pop-ups and under the same view transform, so
// panel positions are in content units.
void draw_menu_panels(DrawContext& ctx) {
  if (!ctx.form.open_menu) return;
  const std::vector<MenuPanel> panels = menubar_open_menu_layout(ctx.form, ctx.catalog);
  const std::vector<uint64_t>& open_path = ctx.form.open_menu->open_path;
  // Later panels are painted over earlier ones, so a submenu and its shadow lie on top of the
  // panel it opened from.
  for (size_t p = 0; p < panels.size(); ++p) {
    const MenuPanel& panel = panels[p];
    const float x = panel.x, y = panel.y, w = panel.width, h = panel.height;
    vesk_render::CanvasPaint shadow = fill_paint(0x50000000);
    shadow.blur = 8;
    shadow.blur_mode = 0;
    ctx.draw_rrect(RoundedRect{x, y + 4, x + w, y + 4 + h, 6, 6}, shadow);
    ctx.fill_rrect(RoundedRect{x, y, x + w, y + h, 6, 6}, 0xFFFFFFFF);
    ctx.stroke_rrect(RoundedRect{x, y, x + w, y + h, 6, 6}, 1, kRule);
    for (size_t i = 0; i < panel.items.size(); ++i) {
      const MenuItem& item = panel.items[i];
      const float top = menu_row_top(panel.items, y, i);
      // An item whose text is a lone dash is a separator: a line one unit thick, inset by 8, with
      // no highlight, tick or arrow.
      if (item.text == "-") {
        ctx.fill_rect(Rect{x + 8, top + 4.5f, x + w - 8, top + 5.5f}, kRule);
        continue;
      }
      // The current row (moved by the keyboard or the pointer) and the rows whose submenus are open.
      const auto& current = ctx.form.open_menu->hover;
      // Entry 0 of the open path belongs to the bar, so panel p finds its open row at p + 1. With
      // the path {2, 0}, bar item 2 is open and row 0 of panel 0 stays lit while its submenu
      // shows. Disabled rows are never lit.
      const bool highlighted = item.enabled && ((current && current->first == p && current->second == i) ||
                                                (p + 1 < open_path.size() && open_path[p + 1] == i));
      if (highlighted) ctx.fill_rrect(RoundedRect{x + 4, top, x + w - 4, top + kMenuItemHeight, 4, 4}, 0xFFE3E9F6);
      const ArgbColor color = item.enabled ? kDarkText : 0xFFA0A6B0;
      // The tick fits in the first 21 units and the text starts at 30 either way, so checked and
      // unchecked rows line up.
      if (item.checked) {
        segment(ctx, x + 12, top + 15, x + 15.5f, top + 18.5f, 1.8f, color);
        segment(ctx, x + 15.5f, top + 18.5f, x + 21, top + 11.5f, 1.8f, color);
      }
      ui_text(ctx, item.text, 14, x + 30, top + 5, color);
      // The arrow depends only on having children, so a disabled row with a submenu shows it too.
      if (!item.children.empty()) {
        segment(ctx, x + w - 18, top + 11, x + w - 14, top + 15, 1.5f, kGreyText);
        segment(ctx, x + w - 14, top + 15, x + w - 18, top + 19, 1.5f, kGreyText);
      }
    }
  }
}

}  // namespace vesk_ui
