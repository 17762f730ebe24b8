// The outcome record and hit testing: the control under a point, in the order controls are
// painted, popups first.
#include <algorithm>
#include <cmath>
#include <limits>

#include "internal.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/standard2.h"

namespace vesk_ui {

using namespace input_detail;

namespace input_detail {

// Below 9007199254740992, which is 2 to the 53rd, a double holds whole numbers exactly, so the
// cast loses nothing: 3.0 becomes the integer 3 and 2.5 stays a double. NaN and infinities fail
// the finite test first and never reach the cast, which would be undefined for them.
Json number_value(double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9007199254740992.0)
    return Json(static_cast<int64_t>(v));
  return Json(v);
}

}  // namespace input_detail

InputOutcome& outcome_with_event(InputOutcome& outcome, std::string object, std::string event) {
  outcome.events.emplace_back(std::move(object), std::move(event));
  outcome.redraw = true;
  return outcome;
}

// Events of `other` follow those already in `into`, so merge in the order things happened. The two
// must be different objects, since the loops append to one while walking the other.
void outcome_merge(InputOutcome& into, InputOutcome&& other) {
  for (auto& e : other.events) into.events.push_back(std::move(e));
  for (auto& e : other.arg_events) into.arg_events.push_back(std::move(e));
  into.redraw = into.redraw || other.redraw;
}

std::pair<float, float> window_to_form_point(const FormState& form, const Catalog& catalog,
                                             float x, float y) {
  const ViewTransform v = form_view_transform(form, catalog);
  // An untransformed form gets the point back bit for bit, with no rounding from the division.
  // Otherwise, with scale 2 and offset 10, window x 30 becomes (30 - 10) / 2 = 10.
  if (std::fabs(v.scale - 1) < 0.000001f && v.offset_x == 0 && v.offset_y == 0) return {x, y};
  return {(x - v.offset_x) / v.scale, (y - v.offset_y) / v.scale};
}

bool control_is_shown(bool force, const Catalog& catalog, const ControlNode& node) {
  if (force) return true;
  if (!prop_bool(node, catalog, "visible")) return false;
  return node.type_name != "Popup" || prop_bool(node, catalog, "open");
}

float point_polyline_distance(float x, float y, const std::vector<vesk_render::Point>& points) {
  // Infinity makes an empty line farther than any finite tolerance a caller compares with.
  if (points.empty()) return std::numeric_limits<float>::infinity();
  auto dist = [&](float px, float py) { return std::hypot(x - px, y - py); };
  if (points.size() == 1) return dist(points[0].x, points[0].y);
  float best = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const auto a = points[i], b = points[i + 1];
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // A repeated point has no direction, and the projection below would divide by zero.
    if (len2 == 0) {
      best = std::min(best, dist(a.x, a.y));
      continue;
    }
    // `t` is the foot of the perpendicular as a fraction of the segment, held to its ends. For
    // (0,0) to (10,0) and the point (13,4), 130 / 100 is cut to 1 and the distance is 5.
    const float t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0f, 1.0f);
    best = std::min(best, dist(a.x + t * dx, a.y + t * dy));
  }
  return best;
}

ArgEvent arg_event_at_point(const FormState& form, const Catalog& catalog,
                            const ControlPath& path, std::string event, std::vector<Json> extras,
                            float x, float y) {
  const ChildRect r = control_rect_at_path(form, catalog, path);
  ArgEvent e{control_at_path(form, path).name, std::move(event), {}};
  // The argument order is fixed: an empty string, the extras, then the point relative to the
  // control's top left corner.
  e.args.emplace_back("");
  for (Json& j : extras) e.args.push_back(std::move(j));
  e.args.push_back(Json::array({double{x} - r.left, double{y} - r.top}));
  return e;
}

namespace {

bool region_hit(const FormState& form, const Catalog& catalog, const ControlPath& path, float x,
                float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  const auto outline = region_shape_path(form, catalog, path);
  if (!outline) return false;
  const auto& b = outline->bounds;
  // Written as a negation so that NaN bounds are refused along with empty ones.
  if (!(b.right > b.left && b.bottom > b.top)) return false;
  if (x < b.left || x > b.right || y < b.top || y > b.bottom) return false;
  return vesk_render::path_hit_test(*outline, x, y);
}

}  // namespace

// `path` must lead to `node` on entry. On true it has grown to the deepest control hit; on false
// it is as it was, because each push below is popped before the next child.
bool hit_test(const FormState& form, const Catalog& catalog, const ControlNode& node,
              const ChildRect& rect, float x, float y, ControlPath& path) {
  if (!control_shows_children(catalog, node)) return false;
  const auto [dx, dy] = container_scroll_offset(form, catalog, path, node, rect.width, rect.height);
  const bool clipped = (dx != 0 || dy != 0) && !inside(rect, x, y);
  const std::vector<ChildRect> rects = layout_children(form, catalog, node, rect.width, rect.height);
  // The order drawing paints in: layer order at the form's root, document order below.
  const bool top_level = &node == &form.root;
  std::vector<size_t> order;
  if (top_level) {
    order = child_draw_order(form, node.children);
  } else {
    order.resize(node.children.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  }
  // Walked backwards, so the control painted last, which lies on top, wins.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const size_t i = *it;
    const ControlNode& child = node.children[i];
    if (top_level && !form_layer_visible(form, child)) continue;
    path.push_back(i);
    if (child.type_name == "Region") {
      if (prop_bool(child, catalog, "visible") && prop_bool(child, catalog, "enabled") &&
          prop_bool(child, catalog, "hit_test") && region_hit(form, catalog, path, x, y))
        return true;
      path.pop_back();
      continue;
    }
    // The "hit_test" property counts only for types that the catalog gives a default for it.
    // Popups are left out here because hit_test_form tries them before the tree.
    const bool skip = (catalog.property_default(child.type_name, "hit_test") &&
                       !prop_bool(child, catalog, "hit_test")) ||
                      !control_is_shown(false, catalog, child) || !catalog.is_control(child.type_name) ||
                      child.type_name == "Popup";
    if (skip) {
      path.pop_back();
      continue;
    }
    if (child.type_name == "Pipe") {
      if (pipe_hit(form, catalog, path, {x, y})) return true;
      path.pop_back();
      continue;
    }
    // Child rectangles are relative to the container: left 100, child 20 and scroll 30 put the
    // child at 90.
    const ChildRect r{rect.left + rects[i].left - dx, rect.top + rects[i].top - dy, rects[i].width,
                      rects[i].height};
    if (!clipped && inside(r, x, y) &&
        (child.type_name != "Device" || device_hit(form, catalog, child, r, {x, y}))) {
      // The result is ignored on purpose: when no grandchild is hit, `path` still ends at this
      // child, which is the answer.
      hit_test(form, catalog, child, r, x, y, path);
      return true;
    }
    path.pop_back();
  }
  return false;
}

std::optional<ControlPath> hit_test_form(const FormState& form, const Catalog& catalog, float x,
                                         float y) {
  LayoutMemoScope memo(form);
  for (const ControlPath& popup : form_popup_paths(form, catalog)) {
    const ChildRect r = control_rect_at_path(form, catalog, popup);
    if (!inside(r, x, y)) continue;
    ControlPath path = popup;
    hit_test(form, catalog, control_at_path(form, popup), r, x, y, path);
    // A point inside a popup never falls through to the controls beneath it, even where the popup
    // has no child.
    return path;
  }
  const Size content = form_content_size(form, catalog);
  ControlPath path;
  if (hit_test(form, catalog, form.root, {0, 0, content.width, content.height}, x, y, path))
    return path;
  // The root itself is never reported; a point over bare form gives no path.
  return std::nullopt;
}

std::optional<ControlPath> hit_test_window_point(const FormState& form, const Catalog& catalog,
                                                 float x, float y) {
  const auto [fx, fy] = window_to_form_point(form, catalog, x, y);
  return hit_test_form(form, catalog, fx, fy);
}

}  // namespace vesk_ui
