// Geometry of the standard controls beyond the first four: scroll-bar thumbs, tree rows, tool-bar
// buttons, the drop-down list, the menu model with its bar spans and open panels, picture fitting
// and the text-width rule that sizes bar and menu items. Each question has one function here, and
// both drawing and hit testing ask it, so a face and its hit areas cannot drift apart. Rectangles
// are (left, top, width, height) in form coordinates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-ui/draw.h"
#include "vesk-ui/form.h"

namespace vesk_ui {

class Catalog;

// ---- text widths ---------------------------------------------------------------------------------

// 100 × size truncated toward zero into 32 bits, saturating; NaN and negatives give 0.
uint32_t text_width_size_key(float size);
// The measured width when the form has one, else 0.56 em per character below U+0080 and 1 em
// for every other character (not stored).
float text_width_estimate(const FormState& form, std::string_view text, float size);
// Shapes the text in the UI font, records the width of its widest line and returns it.
float measure_text_cached(const FormState& form, TextSystem text, std::string_view content,
                          float size);

// ---- scroll bar ----------------------------------------------------------------------------------

struct ScrollBarGeometry {
  float track_start = 0, track_length = 0, thumb_start = 0, thumb_length = 0;
};
// Horizontal when the own "orientation" is exactly "horizontal"; the thumb stays in the track.
ScrollBarGeometry scrollbar_geometry(const ControlNode& node, const Catalog& catalog,
                                     const ChildRect& rect);

// ---- tree view -----------------------------------------------------------------------------------

struct TreeItem {
  std::string title;
  std::vector<TreeItem> children;
};
struct TreeRow {
  std::string path;  // the titles from the top joined by "/"
  std::string title;
  uint64_t depth = 0;
  bool has_children = false;
  bool operator==(const TreeRow&) const = default;
};
// The own "expanded_paths": a text's lines ("\r\n" too; empty lines kept), an array's texts.
std::vector<std::string> treeview_expanded_paths(const PropMap& props);
// Strings are leaves; objects give "title" (else "text") and "children"; other elements skipped.
std::vector<TreeItem> tree_items_from_value(const Json* value);
// Display order, descending only into items whose path is listed exactly.
std::vector<TreeRow> treeview_visible_rows(const PropMap& props);
inline constexpr float kTreeRowHeight = 29;
inline constexpr float kListViewRowHeight = 34;

// ---- tool bar and drop-down ----------------------------------------------------------------------

std::vector<ChildRect> toolbar_item_rects(const FormState& form, const Catalog& catalog,
                                          const ControlPath& path);
// The open list of a ComboBox: at most 8 rows (one when empty), above the box only when it
// would pass the form's bottom and fits above.
ChildRect combobox_dropdown_rect(const FormState& form, const Catalog& catalog,
                                 const ControlPath& path);

// ---- menus ---------------------------------------------------------------------------------------

struct MenuItem {
  std::string text;  // "-" is a separator
  std::string command;
  std::vector<MenuItem> children;
  bool enabled = true;
  bool checked = false;
};
struct MenuPanel {
  std::vector<MenuItem> items;
  float x = 0, y = 0, width = 0, height = 0;
};
inline constexpr float kMenuItemHeight = 30;
inline constexpr float kMenuSeparatorHeight = 9;

// A bool itself, a number when not 0, a text that lower-cased is "true", "1", "yes", "是" or
// "真"; everything else false.
bool json_truthy(const Json& value);
// An array's strings and objects in order; anything else gives no items.
std::vector<MenuItem> menu_items_from_value(const Json* value);
// (x from the bar's left, width) of each top-level title: from 4, packed without gaps.
std::vector<std::pair<float, float>> menubar_item_spans(const FormState& form,
                                                        const std::vector<MenuItem>& items);
// One panel per open level, outermost first; none while no menu is open.
std::vector<MenuPanel> menubar_open_menu_layout(const FormState& form, const Catalog& catalog);
// The top of row i of a panel at y (the bottom of row i − 1).
float menu_row_top(const std::vector<MenuItem>& items, float y, size_t i);

// Every visible, open Popup, topmost (last in pre-order) first.
std::vector<ControlPath> form_popup_paths(const FormState& form, const Catalog& catalog);

// ---- pictures ------------------------------------------------------------------------------------


// ---- icons ---------------------------------------------------------------------------------------

// The icon number of a control kind (71 to 123).
uint8_t icon_for_type(std::string_view type);
// Strokes icon `number` of the 16-unit grid scaled to `size` at (x, y), in the accent blue.
void draw_icon_at(DrawContext& ctx, uint8_t number, float x, float y, float size);

// The geometry a control's face used, as tolva-render's state dump shows it; null when the kind
// has none to show.
Json face_geometry(const FormState& form, const Catalog& catalog, const ControlPath& path);

}  // namespace vesk_ui
