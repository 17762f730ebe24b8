// Faces of the row controls and pictures: ComboBox (the closed field; its open list is the form's
// drop-down overlay), ListBox (framed scrolling rows), DataGrid (a header band, striped rows and
// columns sized to their contents) and Image (a fitted picture or a grey placeholder).
#include <algorithm>
#include <cmath>

#include "face_paint.h"
#include "util.h"
#include "vesk-ui/helpers.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/props.h"
#include "vesk-ui/standard2.h"

namespace vesk_ui {

namespace {

using vesk_render::Rect;
using vesk_render::RoundedRect;
using detail::segment;
using detail::ui_text;

void draw_combobox(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FormState& form = ctx.form;
  const FaceBox& b = c.box;
  // Being open is not a property of the node: the field counts as open while the form's capture
  // path names this control.
  const bool open = ctx.names_current(form.capture_path);
  const RoundedRect box{b.x, b.y, b.right, b.bottom, 4, 4};
  ctx.fill_rrect(box, theme_surface_color(form));
  if (form.palette) ctx.stroke_rrect(box, open ? 2 : 1, open ? form.palette->accent : form.palette->border);
  else ctx.stroke_rrect(box, open ? 2 : 1, open ? 0xFF2F5BEA : theme_border_color(form));
  ctx.save();
  // The clip keeps long text off the arrow: in a field 200 wide, text stops at 174 and the arrow
  // spans 180 to 188.
  ctx.clip_rect(Rect{b.x + 2, b.y, b.x + 2 + (b.w - 28), b.bottom}, true);
  ui_text(ctx, prop_text(c.node, "selected_text"), b.font, b.x + 8, b.text_top, theme_text_color(form));
  ctx.restore();
  const float cx = b.right - 16, cy = b.y + b.h / 2;
  // The arrow is two strokes that meet at its lowest point, (cx, cy + 2).
  segment(ctx, cx - 4, cy - 2, cx, cy + 2, 1.6f, 0xFF6B7280);
  segment(ctx, cx, cy + 2, cx + 4, cy - 2, 1.6f, 0xFF6B7280);
}

void draw_listbox(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const RoundedRect box{b.x, b.y, b.right, b.bottom, 4, 4};
  ctx.fill_rrect(box, theme_surface_color(ctx.form));
  ctx.stroke_rrect(box, 1, theme_border_color(ctx.form));
  const float rh = list_row_height(ctx.catalog, c.node);
  const int64_t selected = list_selected_index(c.node, ctx.catalog);
  const ArgbColor text = theme_text_color(ctx.form);
  const size_t count = prop_item_count(c.node);
  ctx.save();
  // The clip lies 1 px inside the box so that rows do not paint over the border drawn above.
  ctx.clip_rect(Rect{b.x + 1, b.y + 1, b.x + 1 + (b.w - 2), b.y + 1 + (b.h - 2)}, true);
  // Only the rows in view are read: the first is found from the scroll offset.
  for (size_t i = detail::first_row_in_view(c.node.scroll - 2, rh); i < count; ++i) {
    // The 2 px top padding here matches the scroll - 2 passed in the search for the first row;
    // change both together. With rh = 28 and scroll = 60, row 2 starts at b.y - 2 and is partly
    // shown.
    const float top = b.y + 2 + rh * static_cast<float>(i) - c.node.scroll;
    // Tops only grow with i, so no later row can be in view either.
    if (top > b.bottom) break;
    if (top + rh <= b.y) continue;  // a row ending at the top edge shows nothing
    // The index is compared as signed, so a negative selection matches no row. The band is painted
    // before the text it lies behind.
    if (static_cast<int64_t>(i) == selected) ctx.fill_rect(Rect{b.x + 2, top, b.x + 2 + (b.w - 4), top + rh}, 0xFFDDE6FF);
    // An item that cannot be read leaves a blank row, and the rows after it keep their places.
    ui_text(ctx, prop_item_at(c.node, i).value_or(std::string()), b.font, b.x + 10, top + 4, text);
  }
  ctx.restore();
}

// ---- DataGrid --------------------------------------------------------------------------------

constexpr float kGridRow = 29;
// Rows past this count have no say in the column widths, so a wider cell further down is cut at
// its column's edge.
constexpr size_t kMeasuredRows = 50;

// Strings are used as they are; other values go through the JSON conversion.
std::string cell_text(const Json& v) { return v.is_string() ? v.get<std::string>() : json_value_to_string(v); }

// A 13 px cell text shaped once: its width sizes the column and the same buffer is drawn.
struct Cell {
  // Unset for empty text, which then has width 0 and draws nothing.
  std::optional<vesk_text::TextBuffer> buffer;
  float width = 0;
};

// Besides returning the cell, this stores its width in the form's text_widths under the text and
// the 13 px size, so drawing a grid also changes the form.
Cell shape_cell(DrawContext& ctx, const std::string& text) {
  Cell cell;
  if (!text.empty()) {
    cell.buffer = vesk_text::make_ui_text_buffer(ctx.text.engine, text, 13, std::nullopt, std::nullopt);
    cell.width = vesk_text::text_buffer_width(*cell.buffer);
  }
  ctx.form.text_widths.put(text, text_width_size_key(13), cell.width);
  return cell;
}

void draw_cell(DrawContext& ctx, const Cell& cell, float x, float y, ArgbColor color) {
  if (cell.buffer) ctx.draw_text(*cell.buffer, x, y, color);
}

// Works in a fixed order: shape the headers and first rows, settle the widths, paint the header
// band, paint the rows under a clip, then add the header rule and the outer border.
void draw_datagrid(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  ctx.fill_rect(Rect{b.x, b.y, b.right, b.bottom}, 0xFFFFFFFF);
  ctx.save();
  ctx.clip_rect(Rect{b.x, b.y, b.right, b.bottom}, true);
  const Json* columns_value = prop_resolved(c.node, ctx.catalog, "columns");
  const Json* rows_value = prop_resolved(c.node, ctx.catalog, "rows");
  // The property may be absent or not an array; either case, like an empty array, shows the
  // message instead of a grid.
  const bool has_columns = columns_value && columns_value->is_array() && !columns_value->empty();
  if (!has_columns) {
    const std::string message = ctx.form.design_mode
        ? "DataGrid " + c.node.name + "（数据源 " + prop_text_or_default(c.node, ctx.catalog, "data_source") + "）"
        : std::string("没有数据");
    ui_text(ctx, message, 12, b.x + 8, b.y + 8, 0xFF6B7280, std::max(b.w - 16, 1.0f));
  } else {
    std::vector<Cell> headers;
    for (const Json& col : *columns_value) headers.push_back(shape_cell(ctx, cell_text(col)));
    const size_t n = headers.size();
    // Static because rows is a reference and needs something lasting to bind to; with it the row
    // loops simply do not run.
    static const Json kNoRows = Json::array();
    const Json& rows = rows_value && rows_value->is_array() ? *rows_value : kNoRows;
    // Column widths from the header and the first rows only, so a long table costs little; the
    // cells shaped for that are drawn as they are.
    const size_t measured_rows = std::min(rows.size(), kMeasuredRows);
    // Each entry ends up with min(n, row length) cells, or none for a row that is not an array.
    // The drawing loop indexes by the same bound, so the two must stay alike.
    std::vector<std::vector<Cell>> cells(measured_rows);
    std::vector<float> widths(n);
    // The 20 px are the 10 px text inset on the left and the same on the right.
    for (size_t k = 0; k < n; ++k) widths[k] = headers[k].width + 20;
    for (size_t r = 0; r < measured_rows; ++r) {
      if (!rows[r].is_array()) continue;
      for (size_t k = 0; k < std::min(n, rows[r].size()); ++k) {
        cells[r].push_back(shape_cell(ctx, cell_text(rows[r][k])));
        widths[k] = std::max(widths[k], cells[r].back().width + 20);
      }
    }
    // A text 30 wide asks for 50 and gets 60; one 300 wide asks for 320, gets 260 and is clipped.
    for (float& w : widths) w = std::clamp(w, 60.0f, 260.0f);

    ctx.fill_rect(Rect{b.x, b.y, b.right, b.y + kGridRow}, 0xFFF3F4F6);
    float cx = b.x;
    for (size_t k = 0; k < n; ++k) {
      draw_cell(ctx, headers[k], cx + 10, b.y + 5, 0xFF6B7280);
      // cx moves on before the rule is drawn, so the rule takes the last pixel of the column just
      // finished.
      cx += widths[k];
      ctx.fill_rect(Rect{cx - 1, b.y, cx, b.bottom}, 0xFFE5E7EB);
    }
    ctx.save();
    // This second clip keeps partly scrolled rows from painting over the header band.
    ctx.clip_rect(Rect{b.x, b.y + kGridRow, b.right, b.bottom}, true);
    for (size_t r = 0; r < rows.size(); ++r) {
      // r + 1 leaves room for the header. With scroll = 40, row 0 starts at b.y - 11, ends above
      // the header's lower edge and is skipped; row 1 starts at b.y + 18 and shows its lower part.
      const float top = b.y + kGridRow * static_cast<float>(r + 1) - c.node.scroll;
      if (top > b.bottom) break;
      if (top + kGridRow < b.y + kGridRow) continue;
      // Stripes follow the row's index in the data, so they move with the rows when scrolling.
      if (r % 2 == 1) ctx.fill_rect(Rect{b.x, top, b.right, top + kGridRow}, 0xFFF9FAFB);
      // A row that is not an array keeps its height and stripe but has no cells.
      if (!rows[r].is_array()) continue;
      cx = b.x;
      for (size_t k = 0; k < std::min(n, rows[r].size()); ++k) {
        ctx.save();
        // The clip ends 2 px before the column does, which keeps long text clear of the column
        // rule.
        ctx.clip_rect(Rect{cx, top, cx + widths[k] - 2, top + kGridRow}, true);
        // The first rows reuse the buffers shaped for measuring; later ones are handled only when
        // in view.
        if (r < measured_rows) draw_cell(ctx, cells[r][k], cx + 10, top + 5, 0xFF1B1F24);
        else ui_text(ctx, cell_text(rows[r][k]), 13, cx + 10, top + 5, 0xFF1B1F24);
        ctx.restore();
        cx += widths[k];
      }
    }
    ctx.restore();
    // Drawn once the rows are done and their clip is lifted, as the last pixel of the 29 px
    // header.
    ctx.fill_rect(Rect{b.x, b.y + 28, b.right, b.y + kGridRow}, 0xFFC4C9D2);
  }
  ctx.restore();
  // The border comes after the restore, so the grid's clip does not trim it.
  ctx.draw_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, 0, 0}, detail::stroke_paint(0xFFC4C9D2, 1));
}

// ---- Image -----------------------------------------------------------------------------------

void draw_image_face(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const float r = prop_number(c.node, ctx.catalog, "corner_radius");
  ctx.save();
  // The rounded clip holds for the picture and the placeholder alike.
  clip_rrect(ctx, b.x, b.y, b.right, b.bottom, r, r);
  const SharedFormImage image = form_image_get(ctx.form, prop_text(c.node, "source"));
  // No image and an image without frames both lead to the grey placeholder.
  if (image && !image->frames.empty()) {
    // Only the first frame is drawn; its place in the box follows from the image's size and the
    // stretch and keep_aspect properties.
    const ChildRect d = image_fit_rect({b.x, b.y, b.w, b.h}, static_cast<float>(image->width),
                                       static_cast<float>(image->height), prop_bool(c.node, ctx.catalog, "stretch"),
                                       prop_bool(c.node, ctx.catalog, "keep_aspect"));
    ctx.draw_image(image->frames.front(), std::nullopt, detail::ltrb(d), true, vesk_render::CanvasPaint{});
  } else {
    ctx.fill_rect(Rect{b.x, b.y, b.right, b.bottom}, 0xFFE5E7EB);
    // The control's name is shown only in design mode; at run time the placeholder is plain grey.
    if (ctx.form.design_mode)
      ui_text(ctx, "Image " + c.node.name, 11, b.x, b.y + b.h / 2 - 8, 0xFF6B7280, b.w, vesk_text::TextAlign::Center);
  }
  ctx.restore();
}

constexpr KindFace kListFaces[] = {
    {"ComboBox", &draw_combobox},
    {"ListBox", &draw_listbox},
    {"DataGrid", &draw_datagrid},
    {"Image", &draw_image_face},
};

}  // namespace

std::span<const KindFace> list_faces() { return kListFaces; }

}  // namespace vesk_ui
