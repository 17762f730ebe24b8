// Container layout: absolute placement with anchors and docking, or a flow in rows, columns or
// a grid with gaps, weights, justification and cross-axis alignment; and the helpers it shares
// with scrolling and hit testing.
#include <algorithm>
#include <bit>
#include <cmath>

#include "util.h"
#include "vesk-pal/text.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

namespace {

struct KindSize {
  std::string_view type;
  float width, height;
};

// Sizes in layout units for controls whose own width or height isn't positive. Types are matched
// exactly, case included, and one that isn't listed gets the fallback in default_control_size.
constexpr KindSize kDefaultSizes[] = {
    {"Button", 88, 32},       {"Label", 120, 24},       {"TextBox", 160, 32},
    {"ComboBox", 160, 32},    {"Memo", 240, 120},       {"CheckBox", 140, 24},
    {"RadioButton", 140, 24}, {"Switch", 110, 28},      {"ProgressBar", 200, 20},
    {"Slider", 200, 28},      {"Gauge", 180, 180},      {"Led", 110, 32},
    {"Tank", 110, 180},       {"DigitalDisplay", 170, 64}, {"NumericInput", 160, 36},
    {"ListBox", 160, 120},    {"Image", 100, 100},      {"Region", 120, 80},
    {"Panel", 200, 120},      {"GroupBox", 200, 120},   {"ScrollBar", 20, 160},
    {"Expander", 220, 120},   {"Splitter", 6, 120},     {"MenuBar", 600, 28},
    {"StatusBar", 600, 28},   {"ToolBar", 600, 32},     {"TreeView", 200, 160},
    {"ListView", 220, 160},   {"Popup", 220, 140},      {"CalloutPanel", 220, 140},
    {"PipeJunction", 16, 16}, {"Device", 96, 72},       {"VoraRa", 180, 76},
    {"Video", 320, 240},      {"VisionView", 320, 220}, {"Scene3D", 320, 240},
    {"GameView2D", 480, 320}, {"GameView3D", 480, 320}, {"RobotArm3D", 560, 440},
    {"RigidBody2D", 72, 72},  {"Character2D", 56, 96},  {"SoundPlayer", 180, 56},
    {"Browser", 360, 240},    {"DataGrid", 400, 200},   {"Trend", 480, 240},
    {"AIChat", 360, 420},     {"AIModel", 260, 140},    {"AIObserver", 360, 260},
    {"Form", 640, 480},
};

// Serves twice: as the height a collapsed Expander is cut down to, and as the offset that keeps an
// Expander's children below its header. Both uses must agree.
constexpr float kExpanderHeader = 32;

// w limited by min m and max M: raised to m when m > 0, then M when 0 < M < w.
float limit(float v, float lo, float hi) {
  // The upper limit is applied last and so wins a conflict: v = 10 with lo = 50 and hi = 30 is
  // raised to 50, then cut to 30. A limit of 0 or less counts as not set.
  if (lo > 0) v = std::max(lo, v);
  if (hi > 0 && hi < v) v = hi;
  return v;
}

float clamp0(float v) { return std::max(v, 0.0f); }

// The values of one flowing child.
struct Item {
  // Slot of the child in the node's children and in the result, so the rects keep child order
  // although children that take no part are left out of the items.
  size_t index;
  const ControlNode* node;
  EdgeInsets m;
  // Size before the min and max limits; w and h below receive the final size while a flow is laid
  // out.
  Size eff;
  float weight, min_w, max_w, min_h, max_h;
  bool auto_height;
  float w = 0, h = 0;
};

Item make_item(const Catalog& catalog, size_t index, const ControlNode& child) {
  Item it{index, &child, prop_edge_insets(child.props, "margin"), control_effective_size(child, catalog),
          prop_number(child, catalog, "weight"), prop_number(child, catalog, "min_width"),
          prop_number(child, catalog, "max_width"), prop_number(child, catalog, "min_height"),
          prop_number(child, catalog, "max_height"), prop_bool(child, catalog, "auto_height")};
  return it;
}

struct Flow {
  const FormState& form;
  const Catalog& catalog;
  EdgeInsets pad;
  // aw and ah are the inner width and height after padding and header. They aren't clamped, so
  // they can be negative in a small container; the flows clamp where they share out space.
  float header, aw, ah, gap;
  Justify justify;
  CrossAlign cross;
};

// Works in stages: split the items into lines, settle widths from the weights, measure heights at
// those widths, then place. The order matters because the height of wrapped text depends on the
// final width.
void layout_row(const Flow& f, bool wrap, std::vector<Item>& items, std::vector<ChildRect>& out) {
  std::vector<std::vector<Item*>> lines(1);
  if (!wrap) {
    for (Item& it : items) lines[0].push_back(&it);
  } else {
    float r = 0;
    for (Item& it : items) {
      // Width an item claims when lines are broken. A weighted item with a minimum claims just
      // that minimum, since it can shrink to it: min_w 80 and an own width of 200 claim 80.
      // Without weight, the minimum can only raise the claim: 60 becomes 80.
      float pref = it.weight > 0 && it.min_w > 0 ? it.min_w : clamp0(it.eff.width);
      if (!(it.weight > 0 && it.min_w > 0) && it.min_w > 0) pref = std::max(pref, it.min_w);
      if (it.max_w > 0 && it.max_w < pref) pref = it.max_w;
      const float extent = it.m.left + pref + it.m.right;
      std::vector<Item*>& line = lines.back();
      r += extent + (line.empty() ? 0 : f.gap);
      // The first item of a line stays even when it is too wide, so no line is left empty. With aw
      // = 200, gap = 10 and three items of 90, r runs 90, 190, 290; the third opens a new line and
      // r restarts at 90.
      if (!line.empty() && r > f.aw) {
        lines.push_back({&it});
        r = extent;
      } else {
        line.push_back(&it);
      }
    }
  }
  const bool one_line = lines.size() == 1;
  // Filling the height needs one line and a known height. measure_auto_height lays containers out
  // with height 0, and then the items keep their measured heights, from which the content height
  // is found.
  const bool stretch = f.cross == CrossAlign::Stretch && one_line && f.ah > 0;
  float y = f.pad.top + f.header;
  for (std::vector<Item*>& line : lines) {
    const float n = static_cast<float>(line.size());
    // Collects what can't be shared: gaps, margins and the limited widths of items without weight.
    // The remainder goes to the weighted items.
    float fixed = (n - 1) * f.gap, weights = 0;
    for (Item* it : line) {
      fixed += it->m.left + it->m.right;
      if (it->weight > 0) weights += it->weight;
      else fixed += limit(it->eff.width, it->min_w, it->max_w);
    }
    const float free = clamp0(f.aw - fixed);
    float line_h = 0, used = (n - 1) * f.gap;
    for (Item* it : line) {
      // Shares are worked out once, before the limits, and what a limit cuts off isn't handed to
      // the others. With free = 300 and weights 1 and 2 the shares are 100 and 200; a max_w of 150
      // on the second leaves 50, which goes to justification through used.
      float w = it->weight > 0 && weights > 0 ? it->weight / weights * free : it->eff.width;
      it->w = limit(clamp0(w), it->min_w, it->max_w);
      if (stretch && !it->auto_height)
        it->h = limit(clamp0(f.ah - it->m.top - it->m.bottom), it->min_h, it->max_h);
      else
        it->h = measure_auto_height(f.form, f.catalog, *it->node, it->w);
      line_h = std::max(line_h, it->m.top + it->h + it->m.bottom);
      used += it->m.left + it->w + it->m.right;
    }
    // A single line spans the whole inner height, so cross alignment works across the container.
    // With several lines each is as tall as its tallest item, margins included.
    if (one_line && f.ah > 0) line_h = f.ah;
    const auto [lead, extra] = justify_offsets(f.justify, clamp0(f.aw - used), line.size());
    float x = f.pad.left + lead;
    for (Item* it : line) {
      float h = it->h;
      // In a wrapped row with several lines, stretching has to wait until here: the line height
      // wasn't known while its items were being measured. Items with auto_height keep their
      // measured height.
      if (!(f.cross != CrossAlign::Stretch || one_line || it->auto_height))
        h = limit(clamp0(line_h - it->m.top - it->m.bottom), it->min_h, it->max_h);
      const float room = clamp0(line_h - it->m.top - it->m.bottom);
      out[it->index] = {x + it->m.left, y + it->m.top + cross_align_offset(f.cross, room, h), it->w, h};
      x += it->m.left + it->w + it->m.right + f.gap + extra;
    }
    y += line_h + f.gap;
  }
}

// The first pass settles widths and the heights of unweighted items, the second divides the height
// left over among the weighted ones, and the third places them from top to bottom.
void layout_column(const Flow& f, std::vector<Item>& items, std::vector<ChildRect>& out) {
  const float n = static_cast<float>(items.size());
  float used = (n - 1) * f.gap, weights = 0;
  for (Item& it : items) {
    float w = f.cross != CrossAlign::Stretch ? it.eff.width : f.aw - it.m.left - it.m.right;
    it.w = limit(clamp0(w), it.min_w, it.max_w);
    if (it.weight > 0) {
      // A weighted item adds only its margins to used, because its height is what is still to be
      // found.
      it.h = 0;
      weights += it.weight;
    } else {
      it.h = measure_auto_height(f.form, f.catalog, *it.node, it.w);
    }
    used += it.m.top + it.h + it.m.bottom;
  }
  float total = (n - 1) * f.gap;
  for (Item& it : items) {
    // Dividing is fine here: this item's own positive weight is part of weights. With ah = 400,
    // used = 100 and weights 1 and 2, the heights are 100 and 200. When ah is 0 or less the share
    // is 0, and the item gets its minimum height, if it has one.
    if (it.weight > 0) it.h = limit(clamp0(it.weight / weights * clamp0(f.ah - used)), it.min_h, it.max_h);
    total += it.m.top + it.h + it.m.bottom;
  }
  const auto [lead, extra] = justify_offsets(f.justify, clamp0(f.ah - total), items.size());
  float y = f.pad.top + f.header + lead;
  for (Item& it : items) {
    // A child's own align of center overrides the container's cross alignment. Under Stretch this
    // shows when max_w keeps the child narrow: 200 wide in 300 without margins, it starts 50
    // further in.
    const CrossAlign mode = vesk_pal::ascii_iequals(prop_text_or_default(*it.node, f.catalog, "align"), "center")
                                ? CrossAlign::Center
                                : f.cross;
    const float left = f.pad.left + it.m.left +
                       cross_align_offset(mode, clamp0(f.aw - it.m.left - it.m.right), it.w);
    out[it.index] = {left, y + it.m.top, it.w, it.h};
    y += it.m.top + it.h + it.m.bottom + f.gap + extra;
  }
}

// Fills cells row by row in child order. All columns are equally wide, while each row gets its own
// height from its contents or its weight.
void layout_grid(const Flow& f, const ControlNode& node, std::vector<Item>& items,
                 std::vector<ChildRect>& out) {
  const float columns = std::round(prop_number(node, f.catalog, "columns"));
  // The cap keeps the conversion from float to an integer in range. A count that rounds to 0 or
  // less falls through to the calculation below.
  size_t c = columns > 0 ? static_cast<size_t>(std::min(columns, 1e9f)) : 0;
  if (c == 0) {
    const float miw = prop_number(node, f.catalog, "min_item_width");
    // n columns need n * miw + (n - 1) * gap, hence the gap added on both sides of the division.
    // With aw = 320, gap = 10 and miw = 100 this is 330 / 110 = 3 columns. At least one column is
    // kept, even if it is narrower than miw.
    if (f.aw > 0 && miw > 0)
      c = static_cast<size_t>(std::clamp(std::floor((f.aw + f.gap) / (miw + f.gap)), 1.0f, 1e9f));
    else
      c = 2;
  }
  const float cf = static_cast<float>(c);
  const float cell = clamp0((f.aw - (cf - 1) * f.gap) / cf);
  // Rounds up so that a partly filled last row counts: 7 items in 3 columns make 3 rows.
  const size_t rows = (items.size() + c - 1) / c;
  // row_h holds the tallest unweighted item, row_weight the largest weight and row_all the tallest
  // item of either kind. Which heights are used depends on whether there is space to share out.
  std::vector<float> row_h(rows, 0), row_weight(rows, 0), row_all(rows, 0);
  for (size_t k = 0; k < items.size(); ++k) {
    Item& it = items[k];
    float w = clamp0(cell - it.m.left - it.m.right);
    // Without Stretch an item may be narrower than its cell but isn't widened to fill it. The
    // minimum width comes afterwards and can still push the item beyond the cell.
    if (f.cross != CrossAlign::Stretch) w = clamp0(std::min(w, it.eff.width));
    it.w = limit(w, it.min_w, it.max_w);
    it.h = measure_auto_height(f.form, f.catalog, *it.node, it.w);
    const size_t r = k / c;
    const float extent = it.m.top + it.h + it.m.bottom;
    if (it.weight > 0) row_weight[r] = std::max(row_weight[r], it.weight);
    else row_h[r] = std::max(row_h[r], extent);
    row_all[r] = std::max(row_all[r], extent);
  }
  float sum = (static_cast<float>(rows) - 1) * f.gap, weights = 0;
  for (size_t r = 0; r < rows; ++r) sum += row_h[r], weights += row_weight[r];
  // Weighted rows share the height that the unweighted items and gaps leave. With ah = 300, gap =
  // 10, a first row of 90 and a second holding just a weighted item, sum is 100 and the second row
  // gets 200. The measured height of weighted items plays no part in this branch.
  if (sum < f.ah && weights > 0) {
    const float leftover = f.ah - sum;
    for (size_t r = 0; r < rows; ++r)
      if (row_weight[r] > 0) row_h[r] = std::max(row_h[r], row_weight[r] / weights * leftover);
  } else {
    // With nothing to share, or no weights, rows take the height of their tallest item, weighted
    // or not. Measuring with height 0 ends here, so weighted items count with their content
    // height.
    row_h = row_all;
  }
  float y = f.pad.top + f.header;
  for (size_t r = 0; r < rows; ++r) {
    const float H = row_h[r];
    // The upper bound stops at the number of items, since the last row may have empty cells.
    for (size_t k = r * c; k < std::min(items.size(), (r + 1) * c); ++k) {
      Item& it = items[k];
      const float j = static_cast<float>(k % c);
      float h = it.h;
      if (!(f.cross != CrossAlign::Stretch || it.auto_height))
        h = limit(clamp0(H - it.m.top - it.m.bottom), it.min_h, it.max_h);
      const float x = f.pad.left + j * (cell + f.gap) + it.m.left +
                      cross_align_offset(f.cross, clamp0(cell - it.m.left - it.m.right), it.w);
      const float top = y + it.m.top + cross_align_offset(f.cross, clamp0(H - it.m.top - it.m.bottom), h);
      out[it.index] = {x, top, it.w, h};
    }
    y += H + f.gap;
  }
}

// Expects out to hold each child's starting rect. Anchors first shift or stretch those rects, then
// docked children have theirs replaced, so docking wins over anchors.
void layout_absolute(const FormState& form, const Catalog& catalog, const ControlNode& node,
                     float width, float height, const EdgeInsets& pad, float header, float aw,
                     float ah, std::vector<ChildRect>& out) {
  // Anchors respond to the difference from the designed size; at exactly that size the rects stay
  // as written.
  const bool resized = width != node.designed_size.width || height != node.designed_size.height;
  const float dw = width - node.designed_size.width, dh = height - node.designed_size.height;
  for (size_t i = 0; i < node.children.size(); ++i) {
    const ControlNode& child = node.children[i];
    // Their rects were already worked out from the current container size, so applying the
    // difference would count it twice.
    if (child.type_name == "Popup" || child.type_name == "Pipe") continue;
    if (!resized) continue;
    const std::vector<std::string> anchors = anchor_names(prop_resolved(child, catalog, "anchors"));
    const bool l = anchor_list_contains(anchors, "left"), r = anchor_list_contains(anchors, "right");
    const bool t = anchor_list_contains(anchors, "top"), b = anchor_list_contains(anchors, "bottom");
    ChildRect& rect = out[i];
    // Both sides anchored stretches, the far side alone moves, and otherwise the position holds.
    // With dw = 50, a control at left 20 and 100 wide becomes 150 wide with both anchors, or moves
    // to 70 with right alone.
    if (l && r) rect.width = clamp0(rect.width + dw);
    if (t && b) rect.height = clamp0(rect.height + dh);
    if (r && !l) rect.left += dw;
    if (b && !t) rect.top += dh;
  }
  struct Area {
    float left, top, width, height;
  } area{pad.left, pad.top + header, aw, ah};
  // Client and centred children wait until the edges have been docked, so they get the remaining
  // area wherever they stand among the children.
  std::vector<std::pair<size_t, std::string>> rest;
  for (size_t i = 0; i < node.children.size(); ++i) {
    const ControlNode& child = node.children[i];
    if (!participates_in_layout(form, catalog, child)) continue;
    const std::string align = vesk_pal::ascii_lower(prop_text_or_default(child, catalog, "align"));
    const EdgeInsets m = prop_edge_insets(child.props, "margin");
    const Size s = control_effective_size(child, catalog);
    // Each docked child cuts its strip off the area, so child order decides who gets the outer
    // edge. A top child 30 high with margins of 5 in an area 300 high moves area.top down by 40
    // and leaves 260.
    if (align == "top") {
      out[i] = {area.left + m.left, area.top + m.top, clamp0(area.width - m.left - m.right), s.height};
      area.top += m.top + s.height + m.bottom;
      area.height = clamp0(area.height - s.height - m.top - m.bottom);
    } else if (align == "bottom") {
      out[i] = {area.left + m.left, area.top + area.height - s.height - m.bottom,
                clamp0(area.width - m.left - m.right), s.height};
      // Cutting from the bottom shortens the area but leaves area.top alone; right docking does
      // the same with the width.
      area.height = clamp0(area.height - s.height - m.top - m.bottom);
    } else if (align == "left") {
      out[i] = {area.left + m.left, area.top + m.top, s.width, clamp0(area.height - m.top - m.bottom)};
      area.left += m.left + s.width + m.right;
      area.width = clamp0(area.width - s.width - m.left - m.right);
    } else if (align == "right") {
      out[i] = {area.left + area.width - s.width - m.right, area.top + m.top, s.width,
                clamp0(area.height - m.top - m.bottom)};
      area.width = clamp0(area.width - s.width - m.left - m.right);
    } else if (align == "client" || align == "center") {
      rest.emplace_back(i, align);
    }
  }
  for (const auto& [i, align] : rest) {
    const ControlNode& child = node.children[i];
    // Client children don't use up the area, so several of them receive the same space, each less
    // its own margins. A centred child keeps its size and ignores margins; if larger than the
    // area, it sticks out equally on both sides.
    if (align == "client") {
      const EdgeInsets m = prop_edge_insets(child.props, "margin");
      out[i] = {area.left + m.left, area.top + m.top, clamp0(area.width - m.left - m.right),
                clamp0(area.height - m.top - m.bottom)};
    } else {
      const Size s = control_effective_size(child, catalog);
      out[i] = {area.left + (area.width - s.width) / 2, area.top + (area.height - s.height) / 2,
                s.width, s.height};
    }
  }
}

// Returns one rect for each child, in child order and relative to the container. Children that the
// flow leaves out, such as hidden ones, keep the starting rect set in the first loop, so callers
// can index the result by child.
std::vector<ChildRect> compute_layout(const FormState& form, const Catalog& catalog,
                                      const ControlNode& node, float width, float height) {
  const float header = node.type_name == "Expander" ? kExpanderHeader : 0;
  const EdgeInsets pad = container_padding(form, catalog, node);
  const float aw = width - pad.left - pad.right;
  const float ah = height - pad.top - pad.bottom - header;
  const bool is_root = detail::is_root(form, node);
  std::vector<ChildRect> out(node.children.size());
  for (size_t i = 0; i < node.children.size(); ++i) {
    const ControlNode& child = node.children[i];
    if (child.type_name == "Popup") {
      out[i] = popup_placement_rect(form, catalog, child, is_root, width, height);
    } else if (child.type_name == "Pipe") {
      // A Pipe spans the whole container, padding and header included.
      out[i] = {0, 0, width, height};
    } else {
      const Size s = control_effective_size(child, catalog);
      out[i] = {prop_number(child, catalog, "left"), prop_number(child, catalog, "top") + header,
                s.width, s.height};
    }
  }
  const std::string layout = detail::trim_lower(prop_text_or_default(node, catalog, "layout"));
  // An empty or unknown layout name means absolute placement.
  if (layout != "row" && layout != "column" && layout != "grid") {
    layout_absolute(form, catalog, node, width, height, pad, header, aw, ah, out);
    return out;
  }
  std::vector<Item> items;
  for (size_t i = 0; i < node.children.size(); ++i)
    if (participates_in_layout(form, catalog, node.children[i]))
      items.push_back(make_item(catalog, i, node.children[i]));
  // The flows count n - 1 gaps, which would be negative for an empty list.
  if (items.empty()) return out;
  const Flow flow{form,
                  catalog,
                  pad,
                  header,
                  aw,
                  ah,
                  clamp0(prop_number(node, catalog, "gap")),
                  justify_from_text(detail::trim_lower(prop_text_or_default(node, catalog, "justify"))),
                  cross_align_from_text(detail::trim_lower(prop_text_or_default(node, catalog, "cross_align")))};
  if (layout == "row")
    layout_row(flow, prop_bool(node, catalog, "wrap"), items, out);
  else if (layout == "column")
    layout_column(flow, items, out);
  else
    layout_grid(flow, node, items, out);
  return out;
}

}  // namespace

Size default_control_size(std::string_view type) {
  for (const KindSize& k : kDefaultSizes)
    if (k.type == type) return {k.width, k.height};
  return {120, 60};
}

Size control_effective_size(const ControlNode& node, const Catalog& catalog) {
  // A type the catalog doesn't know as a control gets this fixed size, whatever width and height
  // its properties give.
  if (!catalog.is_control(node.type_name)) return {64, 56};
  const Size d = default_control_size(node.type_name);
  const float w = prop_number(node, catalog, "width"), h = prop_number(node, catalog, "height");
  // Width and height fall back separately: a Button with width 0 and height 40 is 88 by 40.
  Size s{w > 0 ? w : d.width, h > 0 ? h : d.height};
  // Takes the smaller height, so a collapsed Expander set lower than its header isn't raised to
  // it.
  if (node.type_name == "Expander" && !prop_bool(node, catalog, "expanded"))
    s.height = std::min(s.height, kExpanderHeader);
  return s;
}

// Accepts a number for all four sides, or text with one, two or four numbers, with or without
// brackets: "[4, 8]" gives 4, 8, 4, 8. It reads the given properties directly, without the
// catalog, and a missing or unusable value gives default insets.
EdgeInsets prop_edge_insets(const PropMap& props, std::string_view name) {
  auto it = props.find(name);
  if (it == props.end()) return {};
  const Json& v = it->second;
  if (v.is_number()) {
    const float n = static_cast<float>(v.get<double>());
    return {n, n, n, n};
  }
  if (!v.is_string()) return {};
  std::string_view t = v.get_ref<const std::string&>();
  auto bracket = [](char c) { return c == '[' || c == ']' || c == '(' || c == ')'; };
  while (!t.empty() && bracket(t.front())) t.remove_prefix(1);
  while (!t.empty() && bracket(t.back())) t.remove_suffix(1);
  std::vector<float> n;
  // Pieces that aren't numbers are dropped before counting, so "4, x, 8" is read as two values.
  for (std::string_view piece : vesk_pal::split(t, ','))
    if (auto d = detail::parse_f64(vesk_pal::trim(piece))) n.push_back(static_cast<float>(*d));
  if (n.size() == 1) return {n[0], n[0], n[0], n[0]};
  if (n.size() == 2) return {n[0], n[1], n[0], n[1]};
  if (n.size() == 4) return {n[0], n[1], n[2], n[3]};
  return {};
}

// For the root the insets add up on top of its own padding: a bottom padding of 8, a safe area of
// 20 and a bottom_inset of 300 give 328. Design mode leaves out bottom_inset but still honours
// safe_area; other containers get their padding alone.
EdgeInsets container_padding(const FormState& form, const Catalog& catalog, const ControlNode& node) {
  EdgeInsets p = prop_edge_insets(node.props, "padding");
  if (!detail::is_root(form, node)) return p;
  if (prop_bool(node, catalog, "safe_area")) {
    p.left += form.safe_area.left;
    p.top += form.safe_area.top;
    p.right += form.safe_area.right;
    p.bottom += form.safe_area.bottom;
  }
  if (!form.design_mode && form.bottom_inset > 0) p.bottom += form.bottom_inset;
  return p;
}

// Decides who takes up room in docking, flows and content size. Hidden controls still count in
// design mode, whereas at run time they give up their place.
bool participates_in_layout(const FormState& form, const Catalog& catalog, const ControlNode& child) {
  const std::string_view t = child.type_name;
  if (t == "Popup" || t == "Pipe" || t == "Region" || !catalog.is_control(t)) return false;
  return form.design_mode || prop_bool(child, catalog, "visible");
}

ScrollMode scroll_mode(const PropMap& props) {
  auto it = props.find("scrollable");
  if (it == props.end()) return ScrollMode::None;
  const Json& v = it->second;
  const std::string mode = detail::trim_lower(v.is_string() ? v.get<std::string>() : std::string());
  if (mode == "vertical") return ScrollMode::Vertical;
  if (mode == "horizontal") return ScrollMode::Horizontal;
  if (mode == "both") return ScrollMode::Both;
  return ScrollMode::None;
}

// Compares exactly, so the caller has to trim and lower the text first, as compute_layout does.
// Unknown text means Start here and Stretch in cross_align_from_text.
Justify justify_from_text(std::string_view t) {
  if (t == "center") return Justify::Center;
  if (t == "end") return Justify::End;
  if (t == "space_between") return Justify::SpaceBetween;
  if (t == "space_around") return Justify::SpaceAround;
  if (t == "space_evenly") return Justify::SpaceEvenly;
  return Justify::Start;
}

CrossAlign cross_align_from_text(std::string_view t) {
  if (t == "start") return CrossAlign::Start;
  if (t == "center") return CrossAlign::Center;
  if (t == "end") return CrossAlign::End;
  return CrossAlign::Stretch;
}

std::pair<float, float> justify_offsets(Justify mode, float f, size_t count) {
  // Written as !(f > 0) so that a NaN is turned away along with zero and negative space.
  if (count == 0 || !(f > 0)) return {0, 0};
  const float n = static_cast<float>(count);
  // The pair is the offset before the first item and the extra space after each one. For f = 120
  // and three items: Center 60 and 0, SpaceBetween 0 and 60, SpaceAround 20 and 40, SpaceEvenly 30
  // and 30. A single item under SpaceBetween stays at the start, which also avoids dividing by
  // zero.
  switch (mode) {
    case Justify::Center: return {f / 2, 0};
    case Justify::End: return {f, 0};
    case Justify::SpaceBetween: return {0, count >= 2 ? f / (n - 1) : 0};
    case Justify::SpaceAround: return {f / n / 2, f / n};
    case Justify::SpaceEvenly: return {f / (n + 1), f / (n + 1)};
    default: return {0, 0};
  }
}

// An item larger than its room gets offset 0 and overflows at the far side instead of starting
// before its cell. Start and Stretch also give 0.
float cross_align_offset(CrossAlign mode, float room, float size) {
  if (mode == CrossAlign::Center) return clamp0(room - size) / 2;
  if (mode == CrossAlign::End) return clamp0(room - size);
  return 0;
}

// Takes text such as "[left, right]" or an array, and yields lower-case names for
// anchor_list_contains to compare. An array entry that isn't text becomes an empty name, which
// matches no side.
std::vector<std::string> anchor_names(const Json* value) {
  std::vector<std::string> out;
  if (value && value->is_string()) {
    std::string_view t = value->get_ref<const std::string&>();
    if (t.starts_with("[")) t.remove_prefix(1);
    if (t.ends_with("]")) t.remove_suffix(1);
    for (std::string_view piece : vesk_pal::split(t, ',')) out.push_back(detail::trim_lower(piece));
  } else if (value && value->is_array()) {
    for (const Json& e : *value)
      out.push_back(e.is_string() ? vesk_pal::ascii_lower(e.get_ref<const std::string&>()) : std::string());
  } else {
    // A missing value, or one of another type, pins the control to the top left, so resizing the
    // container neither moves nor stretches it.
    out = {"left", "top"};
  }
  return out;
}

bool anchor_list_contains(const std::vector<std::string>& anchors, std::string_view side) {
  return std::find(anchors.begin(), anchors.end(), side) != anchors.end();
}

std::vector<ChildRect> layout_children(const FormState& form, const Catalog& catalog,
                                       const ControlNode& node, float width, float height) {
  if (!form.layout_memo) return compute_layout(form, catalog, node, width, height);
  // The key is the node's address and the exact bits of the size; it holds nothing of the
  // properties. An entry is therefore right only while the node, its children and the form
  // settings used in layout stay unchanged, so the memo must be dropped when they change.
  const LayoutKey key{&node, std::bit_cast<uint32_t>(width), std::bit_cast<uint32_t>(height)};
  if (auto it = form.layout_memo->find(key); it != form.layout_memo->end()) return it->second;
  std::vector<ChildRect> rects = compute_layout(form, catalog, node, width, height);
  // The memo may have been dropped or grown by nested layouts meanwhile; look it up again.
  if (form.layout_memo) form.layout_memo->emplace(key, rects);
  return rects;
}

Size container_content_size(const FormState& form, const Catalog& catalog, const ControlNode& node,
                            float width, float height) {
  const EdgeInsets p = container_padding(form, catalog, node);
  const std::vector<ChildRect> rects = layout_children(form, catalog, node, width, height);
  // Starting from the padding gives an empty container the size of its padding alone. Otherwise
  // the furthest child edge counts: a rect ending at 110 with a margin of 5 and a right padding of
  // 10 gives 125.
  float right = p.left, bottom = p.top;
  for (size_t i = 0; i < rects.size(); ++i) {
    const ControlNode& child = node.children[i];
    if (!participates_in_layout(form, catalog, child)) continue;
    const EdgeInsets m = prop_edge_insets(child.props, "margin");
    right = std::fmax(right, rects[i].left + rects[i].width + m.right);
    bottom = std::fmax(bottom, rects[i].top + rects[i].height + m.bottom);
  }
  return {right + p.right, bottom + p.bottom};
}

namespace {

// Lines of a text wrapped greedily at `wrap` with estimated character widths.
size_t estimated_lines(std::string_view text, float size, float wrap) {
  size_t count = 0;
  for (std::string_view line : vesk_pal::split(text, '\n')) {
    ++count;
    float run = 0;
    size_t pos = 0;
    while (pos < line.size()) {
      // utf8_next moves pos forward, which is what carries the loop to the end of the line.
      const char32_t c = vesk_pal::utf8_next(line, pos);
      const float w = c >= 0x80                                     ? 1.02f * size
                      : c == ' '                                     ? 0.36f * size
                      : (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? 0.66f * size
                                                                     : 0.56f * size;
      // Breaks between characters, not words. At size 10 and wrap 30, ABCDE adds 6.6 per letter:
      // four reach 26.4, the fifth would make 33 and starts a second line. The test run > 0 keeps
      // a character wider than wrap from leaving an empty line before it.
      if (run > 0 && run + w > wrap) {
        ++count;
        run = w;
      } else {
        run += w;
      }
    }
  }
  return std::max<size_t>(count, 1);
}

}  // namespace

// Recursive for containers: it lays out the children through container_content_size, and the flows
// call back here for each child's height. The width must be settled beforehand. Without
// auto_height the effective height is returned, still subject to the limits.
float measure_auto_height(const FormState& form, const Catalog& catalog, const ControlNode& node,
                          float width) {
  float h = control_effective_size(node, catalog).height;
  const float lo = prop_number(node, catalog, "min_height"), hi = prop_number(node, catalog, "max_height");
  if (prop_bool(node, catalog, "auto_height")) {
    const std::string_view t = node.type_name;
    if (t == "Label" || t == "CheckBox" || t == "RadioButton") {
      const float size = std::fmax(prop_number(node, catalog, "font_size"), 10.0f);
      // At font size 10 a line is 14.2 rounded up to 15, so two lines with the 4 added below come
      // to 34.
      const float line = std::ceil(1.42f * size);
      const std::string text = prop_text(node, "text");
      const size_t lines = text.empty() ? 1 : estimated_lines(text, size, std::fmax(width, size));
      h = line * static_cast<float>(lines) + 4;
    } else if (!node.children.empty() && control_shows_children(catalog, node)) {
      const std::string layout = detail::trim_lower(prop_text(node, "layout"));
      // Only flow layouts derive their height from their content; with absolute placement the
      // effective height stands. Passing height 0 leaves nothing to stretch into or share, so the
      // result reflects what the children need.
      if (layout == "row" || layout == "column" || layout == "grid")
        h = clamp0(container_content_size(form, catalog, node, width, 0).height);
    }
  }
  h = clamp0(h);
  if (lo > 0) h = std::max(h, lo);
  // As in limit, the maximum comes last and wins over a larger minimum.
  if (hi > 0 && h > hi) h = hi;
  return h;
}

// A collapsed Expander reports false, so measure_auto_height skips its children and keeps the
// header height.
bool control_shows_children(const Catalog& catalog, const ControlNode& node) {
  if (node.type_name == "Scene3D") return false;
  if (node.type_name == "Expander") return prop_bool(node, catalog, "expanded");
  return true;
}

ChildRect popup_placement_rect(const FormState& form, const Catalog& catalog, const ControlNode& popup,
                               bool parent_is_root, float pw, float ph) {
  const Size s = control_effective_size(popup, catalog);
  float x = prop_number(popup, catalog, "left"), y = prop_number(popup, catalog, "top");
  // In design mode, or directly on the root, left and top apply. Elsewhere placement is relative
  // to the parent: with a parent of 100 by 40 and a popup of 60 by 20, right gives 100, 0 and
  // center gives 20, 10. Text other than the names tested puts the popup just below the parent.
  if (!form.design_mode && !parent_is_root) {
    const std::string placement = vesk_pal::ascii_lower(prop_text_or_default(popup, catalog, "placement"));
    if (placement == "top") x = 0, y = -s.height;
    else if (placement == "left") x = -s.width, y = 0;
    else if (placement == "right") x = pw, y = 0;
    else if (placement == "center") x = (pw - s.width) / 2, y = (ph - s.height) / 2;
    else if (placement != "absolute") x = 0, y = ph;
  }
  // The offsets are added in each case, to left and top as well as to a computed placement.
  x += prop_number(popup, catalog, "offset_x");
  y += prop_number(popup, catalog, "offset_y");
  return {x, y, s.width, s.height};
}

}  // namespace vesk_ui
