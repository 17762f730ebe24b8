// Geometry of the standard controls: text widths (measured and cached per form, estimated
// otherwise), scroll-bar thumbs, tree rows, tool-bar buttons, the drop-down list, the menu model
// with its spans and panels, picture fitting, and the face geometry the state dump reports.
#include "vesk-ui/standard2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "util.h"
#include "vesk-pal/text.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

namespace {

// The size key goes in front as raw bytes of fixed width, so two different pairs of size and text
// cannot build the same key, whatever bytes the text holds, digits and zero bytes included.
std::string cache_key(std::string_view text, uint32_t size_key) {
  std::string key(sizeof size_key, '\0');
  std::memcpy(key.data(), &size_key, sizeof size_key);
  key.append(text);
  return key;
}

Json rect_json(const ChildRect& r) { return Json::array({r.left, r.top, r.width, r.height}); }

}  // namespace

// ---- text widths -----------------------------------------------------------------------------

std::optional<float> TextWidthCache::find(std::string_view text, uint32_t size_key) const {
  // A hit does not change the entry's place in order_, so frequent use does not protect an entry
  // from being dropped by put.
  auto it = widths_.find(cache_key(text, size_key));
  if (it == widths_.end()) return std::nullopt;
  return it->second;
}

// Stores or replaces a width. widths_ and order_ must hold the same keys, each once, because
// eviction walks order_ and erases from widths_. That is why replacing a known key returns before
// order_ is touched, and why the key keeps its old age.
void TextWidthCache::put(std::string_view text, uint32_t size_key, float width) {
  std::string key = cache_key(text, size_key);
  // try_emplace copies the key here, so the local string is still whole when it is moved into
  // order_ below.
  auto [it, inserted] = widths_.try_emplace(key, width);
  if (!inserted) {
    it->second = width;
    return;
  }
  order_.push_back(std::move(key));
  // Drops the oldest insertions first until the limit holds again.
  while (order_.size() > kLimit) {
    widths_.erase(order_.front());
    order_.pop_front();
  }
}

// Turns a font size into an integer key in hundredths, cut off rather than rounded: 13 gives 1300
// and 10.5 gives 1050. Sizes that differ by less than a hundredth can share a key and so a cached
// width.
uint32_t text_width_size_key(float size) {
  const double k = static_cast<double>(size) * 100;
  // Written as a negated test so that NaN lands here too, along with zero and negative sizes.
  // Together with the upper bound below it keeps the cast in range, since converting an
  // out-of-range double to uint32_t is undefined.
  if (!(k > 0)) return 0;
  if (k > 4294967040.0) return 4294967295u;
  return static_cast<uint32_t>(k);
}

// Prefers a width that measure_text_cached has stored for the same text and size key, and
// otherwise adds 0.56 of the size per ASCII character and the full size for other code points. Two
// ASCII letters and one Chinese character at size 10 give 5.6 + 5.6 + 10 = 21.2. The estimate
// itself is not stored, so a later measurement can still replace it.
float text_width_estimate(const FormState& form, std::string_view text, float size) {
  if (auto w = form.text_widths.find(text, text_width_size_key(size))) return *w;
  float w = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = vesk_pal::utf8_next(text, pos);
    w += (c < 0x80 ? 0.56f : 1.0f) * size;
  }
  return w;
}

// Lays the text out on each call and stores the result, which lets text_width_estimate, called
// without a text engine, return the measured width from then on. The cache is written although the
// form is const.
float measure_text_cached(const FormState& form, TextSystem text, std::string_view content, float size) {
  float w = 0;
  // A size without a positive line height is not laid out. Its width of 0 is stored all the same,
  // so later estimates for that text and size key also give 0.
  if (vesk_text::text_line_height(size) > 0) {
    const vesk_text::TextBuffer buffer =
        vesk_text::make_ui_text_buffer(text.engine, content, size, std::nullopt, std::nullopt);
    w = vesk_text::text_buffer_width(buffer);
  }
  form.text_widths.put(content, text_width_size_key(size), w);
  return w;
}

// ---- scroll bar ------------------------------------------------------------------------------

ScrollBarGeometry scrollbar_geometry(const ControlNode& node, const Catalog& catalog, const ChildRect& rect) {
  // Any other text, an empty one included, makes the bar vertical.
  const bool horizontal = prop_text(node, "orientation") == "horizontal";
  ScrollBarGeometry g;
  g.track_start = horizontal ? rect.left : rect.top;
  g.track_length = horizontal ? rect.width : rect.height;
  const float minimum = prop_number(node, catalog, "minimum");
  // A maximum below the minimum counts as an empty range, which leaves the thumb at the start of
  // the track.
  const float range = std::max(prop_number(node, catalog, "maximum") - minimum, 0.0f);
  const float page_size = prop_number(node, catalog, "page_size");
  // Without a positive page size a page is a tenth of the range. For a range of 100 on a track of
  // 220 that is 10, the share is 10 × 220 / 110 = 20, and the minimum below raises the thumb to
  // 24.
  const float page = page_size > 0 ? page_size : range / 10;
  const float total = range + page;
  const float len = g.track_length;
  if (total > 0 && std::isfinite(len)) {
    // The thumb is at least 24 long, but not longer than the track: on a track of 15 it fills all
    // 15. The lower bound also has to stay at or below the upper one for std::clamp to be defined.
    const float lo = std::min(len, 24.0f);
    g.thumb_length = std::clamp(page * len / total, std::min(lo, len), std::max(lo, len));
    // Infinite properties can turn the quotient into NaN, which clamp passes through; the thumb
    // then fills the track.
    if (std::isnan(g.thumb_length)) g.thumb_length = len;
  } else {
    g.thumb_length = len;
  }
  float position = 0;
  if (range > 0) {
    position = (prop_number(node, catalog, "value") - minimum) / range;
    // Values outside the range stop at the ends of the track. NaN is tested first because clamp
    // would hand it back.
    position = std::isnan(position) ? 0 : std::clamp(position, 0.0f, 1.0f);
  }
  // The thumb travels over the track less its own length, so position 1 puts its far end exactly
  // on the end of the track. With a track of 220 and a thumb of 24, the middle position starts it
  // 98 in.
  g.thumb_start = g.track_start + (g.track_length - g.thumb_length) * position;
  return g;
}

// ---- tree view -------------------------------------------------------------------------------

std::vector<std::string> treeview_expanded_paths(const PropMap& props) {
  // The property may be one text with a path per line or an array with a path per element; other
  // kinds give no paths.
  std::vector<std::string> out;
  auto it = props.find("expanded_paths");
  if (it == props.end()) return out;
  const Json& v = it->second;
  if (v.is_string()) {
    std::string_view t = v.get_ref<const std::string&>();
    while (!t.empty()) {
      const size_t nl = t.find('\n');
      std::string_view line = t.substr(0, nl);
      // A carriage return is dropped only in front of a newline, so a last line without a newline
      // keeps its own. Blank lines inside the text yield empty paths, while a newline at the very
      // end adds nothing: "a\r\nb\n" gives "a" and "b".
      if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      out.emplace_back(line);
      if (nl == std::string_view::npos) break;
      t.remove_prefix(nl + 1);
    }
  } else if (v.is_array()) {
    // A null element becomes an empty path instead of being skipped, so the result keeps one entry
    // per element.
    for (const Json& e : v) out.push_back(e.is_null() ? std::string() : json_value_text(e));
  }
  return out;
}

// Builds the tree recursively. A string is a leaf, an object may carry children, and elements of
// other kinds are skipped. Null or a value that is not an array gives an empty list, which is also
// how the recursion ends.
std::vector<TreeItem> tree_items_from_value(const Json* value) {
  std::vector<TreeItem> out;
  if (!value || !value->is_array()) return out;
  for (const Json& e : *value) {
    if (e.is_string()) {
      out.push_back({e.get<std::string>(), {}});
    } else if (e.is_object()) {
      TreeItem item;
      // The mere presence of "title" decides: "text" is read only when the key is absent, not when
      // the title is empty.
      if (e.contains("title")) item.title = json_member_text(e, "title");
      else item.title = json_member_text(e, "text");
      auto children = e.find("children");
      item.children = tree_items_from_value(children != e.end() ? &*children : nullptr);
      out.push_back(std::move(item));
    }
  }
  return out;
}

namespace {

// Appends rows in display order, each parent directly before its children. The path is the chain
// of titles joined by "/", so child "B" of "A" is "A/B" at depth 1. Paths are the only identity:
// siblings with equal titles share a path and expand together.
void walk_tree(const std::vector<TreeItem>& items, const std::string& parent, uint64_t depth,
               const std::vector<std::string>& expanded, std::vector<TreeRow>& out) {
  for (const TreeItem& item : items) {
    std::string path = parent.empty() ? item.title : parent + "/" + item.title;
    out.push_back({path, item.title, depth, !item.children.empty()});
    // A collapsed item hides its whole subtree. A deeper path in the expanded list has no effect
    // until all of its ancestors are listed as well.
    if (!item.children.empty() && std::find(expanded.begin(), expanded.end(), path) != expanded.end())
      walk_tree(item.children, path, depth + 1, expanded, out);
  }
}

}  // namespace

std::vector<TreeRow> treeview_visible_rows(const PropMap& props) {
  auto it = props.find("items");
  // Items and expanded paths are read anew from the properties on each call, so the rows follow a
  // property change without any state to refresh.
  const std::vector<TreeItem> items = tree_items_from_value(it != props.end() ? &it->second : nullptr);
  std::vector<TreeRow> out;
  walk_tree(items, "", 0, treeview_expanded_paths(props), out);
  return out;
}

// ---- tool bar and drop-down ------------------------------------------------------------------

std::vector<ChildRect> toolbar_item_rects(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  const ChildRect r = control_rect_at_path(form, catalog, path);
  const ControlNode& node = control_at_path(form, path);
  const std::vector<std::string> items = prop_items(node);
  std::vector<ChildRect> out;
  out.reserve(items.size());
  // Vertical buttons have a fixed height of 32 and start 36 apart, leaving a gap of 4; the third
  // one begins 4 + 72 = 76 below the top of the bar.
  if (prop_text(node, "orientation") == "vertical") {
    for (size_t i = 0; i < items.size(); ++i)
      out.push_back({r.left + 4, r.top + 4 + 36 * static_cast<float>(i), r.width - 8, 32});
    return out;
  }
  float p = r.left + 4;
  const float h = std::max(r.height - 8, 12.0f);
  for (const std::string& item : items) {
    // The text gets 24 of padding and a button is at least 40 wide. An unmeasured "Open" takes 4 ×
    // 0.56 × 13 + 24 = 53.12. Since the width comes through text_width_estimate, positions can
    // shift once the measured text is in the cache. Buttons neither wrap nor shrink, so a long row
    // runs past the right edge of the bar.
    const float w = std::max(text_width_estimate(form, item, 13) + 24, 40.0f);
    out.push_back({p, r.top + 4, w, h});
    p += w + 4;
  }
  return out;
}

ChildRect combobox_dropdown_rect(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  return dropdown_rect(form, catalog, path);
}

// ---- menus -----------------------------------------------------------------------------------

bool json_truthy(const Json& v) {
  // Decides by JSON kind: a boolean as it is, a number when it is not zero, a string when it is
  // one of the accepted words. Null, arrays and objects are false, and so is a word with blanks
  // around it, because nothing is trimmed.
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) {
    std::string lower = v.get<std::string>();
    // Only ASCII letters are lowered, which leaves the UTF-8 bytes of the Chinese words intact for
    // the comparison.
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "true" || lower == "1" || lower == "yes" || lower == "是" || lower == "真";
  }
  return false;
}

// Reads a menu level and, through "children", the levels below it. A plain string sets only the
// text and leaves the other fields at their defaults; elements that are neither string nor object
// are skipped.
std::vector<MenuItem> menu_items_from_value(const Json* value) {
  std::vector<MenuItem> out;
  if (!value || !value->is_array()) return out;
  for (const Json& e : *value) {
    if (e.is_string()) {
      MenuItem item;
      item.text = e.get<std::string>();
      out.push_back(std::move(item));
    } else if (e.is_object()) {
      MenuItem item;
      item.text = json_member_text(e, "text");
      item.command = json_member_text(e, "command");
      auto enabled = e.find("enabled");
      // A missing "enabled" means enabled, whereas one that is present but null counts as
      // disabled. "checked" works the other way round and has to be set to a true value.
      item.enabled = enabled == e.end() || json_truthy(*enabled);
      auto checked = e.find("checked");
      item.checked = checked != e.end() && json_truthy(*checked);
      auto children = e.find("children");
      item.children = menu_items_from_value(children != e.end() ? &*children : nullptr);
      out.push_back(std::move(item));
    }
  }
  return out;
}

// Gives the offset and width of each top-level title, measured from the left edge of the bar and
// not of the form; the caller adds that edge. Spans touch without a gap. An unmeasured "File"
// takes 31.36 + 24 = 55.36 from offset 4, so the next title begins at 59.36.
std::vector<std::pair<float, float>> menubar_item_spans(const FormState& form, const std::vector<MenuItem>& items) {
  std::vector<std::pair<float, float>> out;
  out.reserve(items.size());
  float x = 4;
  for (const MenuItem& item : items) {
    const float w = text_width_estimate(form, item.text, 14) + 24;
    out.emplace_back(x, w);
    x += w;
  }
  return out;
}

namespace {

float menu_row_height(const MenuItem& item) { return item.text == "-" ? kMenuSeparatorHeight : kMenuItemHeight; }

}  // namespace

// Top of row i in a panel whose own top is y, after 4 of padding. Heights are added up because
// separators, the items whose text is "-", differ from ordinary rows. An index past the end gives
// the bottom of the last row.
float menu_row_top(const std::vector<MenuItem>& items, float y, size_t i) {
  float top = y + 4;
  for (size_t k = 0; k < std::min(i, items.size()); ++k) top += menu_row_height(items[k]);
  return top;
}

// Lays out one panel per open level, following open_path from the top-level title downward. It
// stops at the first index that is out of range or names an item without children, and the panels
// found up to then are kept.
std::vector<MenuPanel> menubar_open_menu_layout(const FormState& form, const Catalog& catalog) {
  std::vector<MenuPanel> panels;
  if (!form.open_menu) return panels;
  const ControlPath& bar_path = form.open_menu->menubar;
  // A path that no longer names a control (the tree changed under an open menu) opens nothing.
  {
    const ControlNode* n = &form.root;
    for (size_t i : bar_path) {
      if (i >= n->children.size()) return panels;
      n = &n->children[i];
    }
  }
  const ChildRect bar = control_rect_at_path(form, catalog, bar_path);
  const ControlNode& node = control_at_path(form, bar_path);
  const std::vector<MenuItem> top = menu_items_from_value(prop_own(node, "items"));
  const auto spans = menubar_item_spans(form, top);
  const std::vector<MenuItem>* current = &top;
  for (size_t k = 0; k < form.open_menu->open_path.size(); ++k) {
    const uint64_t c = form.open_menu->open_path[k];
    if (c >= current->size()) break;
    const MenuItem& item = (*current)[c];
    if (item.children.empty()) break;
    MenuPanel panel;
    // Each panel holds its own copy of the items, since the list parsed above lives only as long
    // as this call.
    panel.items = item.children;
    float widest = 0;
    // Padding of 4 above and 4 below the rows; the upper part matches the offset in menu_row_top.
    panel.height = 8;
    for (const MenuItem& child : item.children) {
      widest = std::max(widest, text_width_estimate(form, child.text, 14) + 64);
      panel.height += menu_row_height(child);
    }
    panel.width = std::max(160.0f, widest);
    if (k == 0) {
      panel.x = bar.left + (c < spans.size() ? spans[c].first : 0);
      panel.y = bar.top + bar.height;
    } else {
      const MenuPanel& prev = panels.back();
      // A submenu overlaps its parent by 4. Its top lies 4 above the parent row, which cancels the
      // padding and puts its first row level with that row: a parent row at 34 gives a panel top
      // of 30 and a first row at 34 again.
      panel.x = prev.x + prev.width - 4;
      panel.y = menu_row_top(prev.items, prev.y, c) - 4;
    }
    panels.push_back(std::move(panel));
    // Taken after the push, because growing the vector may move the panels and would leave an
    // earlier pointer or reference dangling.
    current = &panels.back().items;
  }
  return panels;
}

std::vector<ControlPath> form_popup_paths(const FormState& form, const Catalog& catalog) {
  return open_popup_paths(form, catalog);
}

// ---- pictures --------------------------------------------------------------------------------

// ---- the state dump --------------------------------------------------------------------------

Json face_geometry(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  // Types without a branch below report null, and so do a drop-down and a menu bar that are not
  // open.
  const ControlNode& node = control_at_path(form, path);
  const std::string& type = node.type_name;
  const ChildRect r = control_rect_at_path(form, catalog, path);
  if (type == "ScrollBar") {
    const ScrollBarGeometry g = scrollbar_geometry(node, catalog, r);
    // Start and length run along the bar's own axis, so the orientation is needed to read them.
    return {{"thumb", Json::array({g.thumb_start, g.thumb_length})}};
  }
  if (type == "ToolBar") {
    Json items = Json::array();
    for (const ChildRect& item : toolbar_item_rects(form, catalog, path)) items.push_back(rect_json(item));
    return {{"items", std::move(items)}};
  }
  if (type == "TreeView") {
    Json rows = Json::array();
    for (const TreeRow& row : treeview_visible_rows(node.props)) rows.push_back(row.path);
    return {{"rows", std::move(rows)}};
  }
  if (type == "ListBox") return {{"row_height", list_row_height(catalog, node)}};
  if (type == "ListView") return {{"row_height", kListViewRowHeight}};
  // The list is reported only while this control is the one named by capture_path.
  if (type == "ComboBox" && form.capture_path == path)
    return {{"list", rect_json(combobox_dropdown_rect(form, catalog, path))}};
  // Only the bar that owns the open menu reports panels.
  if (type == "MenuBar" && form.open_menu && form.open_menu->menubar == path) {
    Json panels = Json::array();
    for (const MenuPanel& p : menubar_open_menu_layout(form, catalog))
      panels.push_back(Json::array({p.x, p.y, p.width, p.height}));
    return {{"panels", std::move(panels)}};
  }
  return nullptr;
}

}  // namespace vesk_ui
