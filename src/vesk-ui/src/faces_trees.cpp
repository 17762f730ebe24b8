// Faces of the scrolling row views: TreeView (indented titles with expand chevrons, the selected
// path highlighted) and ListView (rows with a bullet dot, the selected index highlighted), in one
// white frame and clip.
#include <algorithm>

#include "face_paint.h"
#include "util.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/props.h"
#include "vesk-ui/standard2.h"

namespace vesk_ui {

namespace {

using vesk_render::Rect;
using vesk_render::RoundedRect;
using detail::segment;
using detail::ui_text;

constexpr ArgbColor kGreyText = 0xFF6B7280;
constexpr ArgbColor kDarkText = 0xFF1B1F24;
constexpr ArgbColor kSelection = 0xFFDDE6FF;

// Both callers run this before they set their clip, so the border is drawn unclipped and the rows
// then stay one unit inside it.
void row_frame(FaceCall& c) {
  const FaceBox& b = c.box;
  const float r = prop_number(c.node, c.ctx.catalog, "corner_radius");
  c.ctx.fill_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, r, r}, 0xFFFFFFFF);
  c.ctx.stroke_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, r, r}, 1, 0xFFC4C9D2);
}

void empty_hint(FaceCall& c, std::string_view kind) {
  const FaceBox& b = c.box;
  ui_text(c.ctx, std::string(kind) + " " + c.node.name, 12, b.x + 6, b.y + (b.h - 17) / 2, kGreyText,
          std::max(b.w - 12, 20.0f), vesk_text::TextAlign::Center);
}

void draw_treeview(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  row_frame(c);
  const std::vector<TreeRow> rows = treeview_visible_rows(c.node.props);
  // The hint belongs to design mode; a running form with no rows keeps the bare frame. Returning
  // here is balanced, since ctx.save() comes later.
  if (ctx.form.design_mode && rows.empty()) {
    empty_hint(c, "树形视图");
    return;
  }
  const std::string selected = prop_text(c.node, "selected_path");
  const std::vector<std::string> expanded = treeview_expanded_paths(c.node.props);
  ctx.save();
  ctx.clip_rect(Rect{b.x + 1, b.y + 1, b.x + 1 + (b.w - 2), b.y + 1 + (b.h - 2)}, true);
  for (size_t i = 0; i < rows.size(); ++i) {
    const TreeRow& row = rows[i];
    // The row's index in the flattened list and the scroll offset alone fix its top, so row 0 at
    // scroll 0 starts 2 below the box top. Tops only grow with i: the first row below the box ends
    // the loop, while rows above it are skipped.
    const float t = b.y + 2 + kTreeRowHeight * static_cast<float>(i) - c.node.scroll;
    if (t > b.bottom) break;
    if (t + kTreeRowHeight < b.y) continue;
    if (row.path == selected) ctx.fill_rect(Rect{b.x + 2, t, b.x + 2 + (b.w - 4), t + kTreeRowHeight}, kSelection);
    const float cy = t + 14.5f;
    // Centre of the chevron. Depth 0 gives b.x + 14 and a title at b.x + 24; depth 2 gives b.x +
    // 46 and b.x + 56. Rows without children keep the gap, so titles of one depth line up.
    const float gx = b.x + 6 + 16 * static_cast<float>(row.depth) + 8;
    if (row.has_children) {
      // An expanded row gets a chevron pointing down, a collapsed one a chevron pointing right.
      if (std::find(expanded.begin(), expanded.end(), row.path) != expanded.end()) {
        segment(ctx, gx - 4, cy - 2, gx, cy + 2, 1.5f, kGreyText);
        segment(ctx, gx, cy + 2, gx + 4, cy - 2, 1.5f, kGreyText);
      } else {
        segment(ctx, gx - 2, cy - 4, gx + 2, cy, 1.5f, kGreyText);
        segment(ctx, gx + 2, cy, gx - 2, cy + 4, 1.5f, kGreyText);
      }
    }
    ui_text(ctx, row.title, 13, gx + 10, cy - 9.5f, kDarkText);
  }
  ctx.restore();
}

void draw_listview(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  row_frame(c);
  const size_t count = prop_item_count(c.node);
  if (ctx.form.design_mode && count == 0) {
    empty_hint(c, "列表视图");
    return;
  }
  const int64_t selected = list_selected_index(c.node, ctx.catalog);
  ctx.save();
  ctx.clip_rect(Rect{b.x + 1, b.y + 1, b.x + 1 + (b.w - 2), b.y + 1 + (b.h - 2)}, true);
  // Only the rows in view are read: the first is found from the scroll offset.
  for (size_t i = detail::first_row_in_view(c.node.scroll - 2, kListViewRowHeight); i < count; ++i) {
    // The 2 added here is the 2 taken off the scroll when the first row is found; the two must
    // change together.
    const float t = b.y + 2 + kListViewRowHeight * static_cast<float>(i) - c.node.scroll;
    if (t > b.bottom) break;
    if (t + kListViewRowHeight < b.y) continue;
    ArgbColor dot = 0xFFB4BAC4;
    // Compared as signed values, so a negative selected index matches no row.
    if (static_cast<int64_t>(i) == selected) {
      ctx.fill_rrect(RoundedRect{b.x + 3, t + 1, b.x + 3 + (b.w - 6), t + 1 + 32, 4, 4}, kSelection);
      dot = 0xFF2F5BEA;
    }
    detail::circle(ctx, b.x + 16, t + 17, 3, detail::fill_paint(dot));
    // An item that yields no text still draws its dot, with an empty title beside it.
    ui_text(ctx, prop_item_at(c.node, i).value_or(std::string()), 14, b.x + 28, t + 7, kDarkText);
  }
  ctx.restore();
}

constexpr KindFace kTreeFaces[] = {
    {"TreeView", &draw_treeview},
    {"ListView", &draw_listview},
};

}  // namespace

std::span<const KindFace> tree_faces() { return kTreeFaces; }

}  // namespace vesk_ui
