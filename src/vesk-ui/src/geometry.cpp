// Form-level geometry: live and content sizes, run-mode scaling, scroll offsets, the absolute
// rectangle of a control, the drop-down list, open pop-ups and the layer order of top-level
// controls.
#include <algorithm>
#include <cmath>

#include "region.h"
#include "vesk-ui/regions.h"
#include "util.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

// An explicit override wins, and without one the size comes from the root control like that of any
// control. The drop-down placement and, outside scaled mode, the layout both build on this value.
Size form_live_size(const FormState& form, const Catalog& catalog) {
  if (form.size_override) return *form.size_override;
  return control_effective_size(form.root, catalog);
}

namespace {

// Design mode is tested first, so a form being designed reports unscaled whatever its property
// says. Trimming and lowercasing let " Fit " count as "fit"; other values mean no scaling.
bool scaled_mode(const FormState& form, const Catalog& catalog) {
  if (form.design_mode) return false;
  const std::string mode = detail::trim_lower(prop_text_or_default(form.root, catalog, "scale_mode"));
  return mode == "fit" || mode == "fill";
}

}  // namespace

// In scaled mode children are laid out at the designed size and form_view_transform maps the
// result to the live size. Otherwise layout uses the live size directly and the transform stays at
// its default.
Size form_content_size(const FormState& form, const Catalog& catalog) {
  if (scaled_mode(form, catalog)) return form.root.designed_size;
  return form_live_size(form, catalog);
}

// With a design of 800x600 shown at 1600x900 the ratios are 2 and 1.5. "fit" takes 1.5 and centres
// with offsets 200 and 0; "fill" takes 2 and gets 0 and -150, so the overflow is split evenly.
ViewTransform form_view_transform(const FormState& form, const Catalog& catalog) {
  if (!scaled_mode(form, catalog) || !form.size_override) return {};
  const Size live = *form.size_override, designed = form.root.designed_size;
  // Written as a negated "all positive" test so that NaN is rejected along with zero and negative
  // sizes, before the divisions below.
  if (!(live.width > 0 && live.height > 0 && designed.width > 0 && designed.height > 0)) return {};
  const bool fit = detail::trim_lower(prop_text_or_default(form.root, catalog, "scale_mode")) == "fit";
  const float rx = live.width / designed.width, ry = live.height / designed.height;
  float s;
  // Infinity divided by infinity passes the test above yet gives NaN, so the other axis decides
  // the scale.
  if (std::isnan(rx)) s = ry;
  else if (std::isnan(ry)) s = rx;
  else s = fit ? std::min(rx, ry) : std::max(rx, ry);
  return {s, (live.width - designed.width * s) * 0.5f, (live.height - designed.height * s) * 0.5f};
}

// The stored offset is clamped on reading and left unchanged in the form. With content 500 wide in
// a 300 wide container, a stored 350 yields 200. The path must be that of the node, since it is
// the lookup key.
std::pair<float, float> container_scroll_offset(const FormState& form, const Catalog& catalog,
                                                const ControlPath& path, const ControlNode& node,
                                                float width, float height) {
  const ScrollMode mode = scroll_mode(node.props);
  if (mode == ScrollMode::None) return {0, 0};
  auto it = form.scroll_offsets.find(path);
  if (it == form.scroll_offsets.end()) return {0, 0};
  const Size content = container_content_size(form, catalog, node, width, height);
  float x = 0, y = 0;
  // The inner max keeps the upper bound at zero when content is smaller than the container;
  // std::clamp is undefined if its bounds are reversed.
  if (mode == ScrollMode::Horizontal || mode == ScrollMode::Both)
    x = std::clamp(it->second.first, 0.0f, std::max(content.width - width, 0.0f));
  if (mode == ScrollMode::Vertical || mode == ScrollMode::Both)
    y = std::clamp(it->second.second, 0.0f, std::max(content.height - height, 0.0f));
  return {x, y};
}

// Walks from the root, laying out one level per path index and turning each child rectangle into
// form coordinates. Indices are not checked here, so the path must exist in the tree.
ChildRect control_abs_rect(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  const Size content = form_content_size(form, catalog);
  ChildRect r{0, 0, content.width, content.height};
  const ControlNode* node = &form.root;
  ControlPath prefix;
  for (size_t i : path) {
    // The prefix still names the parent at this point; it is extended only after the child has
    // been placed, because scroll offsets belong to the container.
    const auto [sx, sy] = container_scroll_offset(form, catalog, prefix, *node, r.width, r.height);
    const ChildRect c = layout_children(form, catalog, *node, r.width, r.height)[i];
    r = {r.left + c.left - sx, r.top + c.top - sy, c.width, c.height};
    node = &node->children[i];
    prefix.push_back(i);
  }
  // A pipe takes the box of its route when there is one and otherwise keeps its laid-out
  // rectangle.
  if (node->type_name == "Pipe")
    if (auto box = pipe_route_box(form, catalog, path)) return *box;
  return r;
}

ChildRect control_rect_at_path(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  if (!path.empty() && control_at_path(form, path).type_name == "Region")
    return region_rect(form, catalog, path);
  return control_abs_rect(form, catalog, path);
}

ChildRect dropdown_rect(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  const ChildRect c = control_rect_at_path(form, catalog, path);
  const ControlNode& node = control_at_path(form, path);
  const float item = list_row_height(catalog, node);
  // An empty list still gets one row and a long one stops at eight: 20 items at a row height of 24
  // give 8 * 24 + 4 = 196.
  const float count = static_cast<float>(std::clamp<size_t>(prop_item_count(node), 1, 8));
  const float height = item * count + 4;
  const float below = c.top + c.height;
  // The list flips above only if it overflows below and fits above. In a 600 high form, a 30 high
  // control at 500 with a 196 high list overflows at 726, so the list starts at 304.
  const float top = below + height > form_live_size(form, catalog).height && c.top - height > 0
                        ? c.top - height
                        : below;
  return {c.left, top, c.width, height};
}

namespace {

// The path is one shared buffer, pushed and popped around each child, so it must be unchanged on
// return; hits are stored as copies. Parents are recorded before their descendants.
void collect_popups(const Catalog& catalog, const ControlNode& node, ControlPath& path,
                    std::vector<ControlPath>& out) {
  for (size_t i = 0; i < node.children.size(); ++i) {
    const ControlNode& child = node.children[i];
    path.push_back(i);
    if (child.type_name == "Popup" && prop_bool(child, catalog, "visible") &&
        prop_bool(child, catalog, "open"))
      out.push_back(path);
    collect_popups(catalog, child, path, out);
    path.pop_back();
  }
}

}  // namespace

std::vector<ControlPath> open_popup_paths(const FormState& form, const Catalog& catalog) {
  std::vector<ControlPath> out;
  ControlPath path;
  collect_popups(catalog, form.root, path, out);
  // Reversal puts later siblings and nested pop-ups first: {0}, {0,2}, {3} becomes {3}, {0,2},
  // {0}.
  std::reverse(out.begin(), out.end());
  return out;
}

// The view may point into the node's own property string, so it must not be kept across a change
// to that property.
std::string_view control_layer_name(const ControlNode& node) {
  auto it = node.props.find("layer_name");
  if (it != node.props.end() && it->second.is_string() && !it->second.get_ref<const std::string&>().empty())
    return it->second.get_ref<const std::string&>();
  return kDefaultLayerName;
}

std::vector<size_t> child_draw_order(const FormState& form, const std::vector<ControlNode>& children) {
  std::vector<size_t> order(children.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (!form.layers) return order;
  const std::vector<FormLayer>& layers = form.layers->layers;
  // The layer listed last is drawn first; a layer not listed before all of them.
  auto rank = [&](size_t i) -> int64_t {
    const std::string_view name = control_layer_name(children[i]);
    // The search stops at the first match, so a duplicated layer name takes the place of its first
    // entry. With three layers, the first listed ranks 2 and the last 0.
    for (size_t k = 0; k < layers.size(); ++k)
      if (layers[k].name == name) return static_cast<int64_t>(layers.size() - 1 - k);
    return -1;
  };
  std::vector<int64_t> ranks(children.size());
  for (size_t i = 0; i < ranks.size(); ++i) ranks[i] = rank(i);
  // Stability matters: children of equal rank keep their order in the child list.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ranks[a] < ranks[b]; });
  return order;
}

// Without a layer list everything is visible. Once a list exists, a control whose layer is not in
// it is hidden, although child_draw_order still gives it a position.
bool form_layer_visible(const FormState& form, const ControlNode& node) {
  if (!form.layers) return true;
  const std::string_view name = control_layer_name(node);
  for (const FormLayer& layer : form.layers->layers)
    if (layer.name == name) return layer.visible;
  return false;
}

}  // namespace vesk_ui
