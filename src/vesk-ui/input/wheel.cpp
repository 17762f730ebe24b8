// The wheel: the control under the pointer zooms time charts, scrolls lists, trees, text
// areas and chats, steps scroll bars, or passes the wheel to the nearest scrollable container.
#include <algorithm>
#include <cmath>

#include "../robot/state.h"
#include "internal.h"
#include "vesk-ui/standard2.h"

namespace vesk_ui {

using namespace input_detail;

namespace {

// Turns one wheel movement into a change of form state, with the outcome's redraw flag or event
// telling the caller what to do next. The pointer is converted to form coordinates and hit-tested,
// then the type name of the control found picks a branch that returns on its own. Types without a
// branch, and points that hit nothing, fall back to a walk from a path up to the root, which stops
// at the first container whose offset really moves. A positive delta moves towards the start of
// the content or zooms in.
bool scroll_container_by(FormState& form, const Catalog& catalog, ControlPath path, float pixels) {
  while (true) {
    const ControlNode& node = control_at_path(form, path);
    const ScrollMode mode = scroll_mode(node.props);
    if (mode == ScrollMode::Vertical || mode == ScrollMode::Both) {
      const Size view = scroll_viewport(form, catalog, path);
      const Size content = container_content_size(form, catalog, node, view.width, view.height);
      // Vertical mode gives max_x 0, so a leftover horizontal offset is pulled back to 0 by the
      // clamp below.
      const float max_x = mode == ScrollMode::Both ? std::max(content.width - view.width, 0.0f) : 0;
      const float max_y = std::max(content.height - view.height, 0.0f);
      if (max_y > 0 && pixels != 0) {
        const auto it = form.scroll_offsets.find(path);
        const auto old = it == form.scroll_offsets.end() ? std::pair{0.0f, 0.0f} : it->second;
        const std::pair<float, float> next{std::clamp(old.first, 0.0f, max_x),
                                           std::clamp(old.second + pixels, 0.0f, max_y)};
        // A container already at its limit does not count as moved, so the wheel goes on to its
        // parent: at offset 0 a pull of -48 changes nothing here.
        if (std::fabs(next.first - old.first) > 0.01f || std::fabs(next.second - old.second) > 0.01f) {
          form.scroll_offsets[path] = next;
          return true;
        }
      }
    }
    if (path.empty()) return false;
    path.pop_back();
  }
}

// Rejects zero as well, so a wheel event without movement causes no change or redraw in the
// branches that ask.
bool finite_delta(float d) { return std::isfinite(d) && d != 0; }

}  // namespace

InputOutcome on_mouse_wheel(FormState& form, const Catalog& catalog, TextSystem text, float wx,
                            float wy, float delta, InputTime now) {
  InputOutcome out;
  const auto [x, y] = window_to_form_point(form, catalog, wx, wy);
  // Stops NaN and infinity before the branches below can store them in scroll positions, spans or
  // camera distances.
  if (!std::isfinite(delta)) return out;
  const std::optional<ControlPath> hit = hit_test_form(form, catalog, x, y);
  if (!hit) {
    // The empty path is the root, so empty form area scrolls the form itself; redraw is set only
    // if that moved something.
    out.redraw = std::isfinite(x) && std::isfinite(y) && scroll_container_by(form, catalog, {}, -48 * delta);
    return out;
  }
  ControlNode& node = control_at_path_mut(form, *hit);
  const std::string& type = node.type_name;
  const ChildRect r = control_rect_at_path(form, catalog, *hit);
  if (type == "Trend") {
    TrendState* state = trend_state_for(form, node);
    if (!state) return out;
    const auto [mode, span_setting] = trend_view_settings(form, catalog, *hit);
    const auto [t0, t1] = trend_time_window(*state, mode, span_setting, now.unix_secs);
    const double span = t1 - t0;
    // One unit up divides the span by 1.25, so 100 seconds become 80; the clamp keeps the span
    // positive and bounded.
    const double next = std::clamp(span * std::pow(1.25, -double{delta}), 2.0, 31536000.0);
    state->zoom_span = next;
    // The time under the pointer stays put: where it lies across the plot the chart was last
    // drawn with (a chart never drawn counts the pointer at the plot's right edge).
    double frac = 1;
    if (const auto& drawn = state->last_layout)
      frac = std::clamp((double{x} - drawn->plot_left) / std::max(double{drawn->plot_width}, 1.0), 0.0, 1.0);
    // With a window of 100 to 200, the pointer a quarter across and delta 1, the end becomes 100 +
    // 25 + 80 * 0.75 = 185. The window then starts at 105 and time 125 is still a quarter across.
    // An unset view_end stays unset.
    if (state->view_end) state->view_end = t0 + span * frac + next * (1 - frac);
    out.redraw = true;
    return out;
  }
  if (type == "AIChat") {
    const auto it = form.chat_layouts.find(node.name);
    const float max = it == form.chat_layouts.end() ? 0 : std::max(it->second.max_scroll, 0.0f);
    // The stored scroll is cut to max before the step. With scroll 500, max 300 and delta 1 the
    // result is 260; stepping from 500 would give 460, clamped to 300, and the notch would show no
    // movement.
    node.scroll = std::clamp(std::min(node.scroll, max) - 40 * delta, 0.0f, max);
    out.redraw = true;
    return out;
  }
  if (type == "Scene3D") {
    if (!finite_delta(delta)) return out;
    return scene3d_wheel(form, catalog, *hit, x, y, delta);
  }
  if (type == "RobotArm3D") {
    RobotArmState& arm = robot_state_entry(form, catalog, node);
    arm.camera_distance = std::clamp(arm.camera_distance - 0.12f * delta, 0.9f, 8.0f);
    out.redraw = true;
    return out;
  }
  if (type == "AIObserver") {
    if (!finite_delta(delta) || prop_text_or_default(node, catalog, "propagation_mode") == "off") return out;
    // Clamped before and after the factor, so zooming starts from a distance in range. The result
    // goes back into the property that the network frame reads for its camera, so drawing and
    // picking follow the zoom.
    const float d = std::clamp(prop_number(node, catalog, "distance"), 2.5f, 40.0f);
    node.props["distance"] = number_value(std::clamp(d * std::exp(-0.15f * delta), 2.5f, 40.0f));
    out.redraw = true;
    return out;
  }
  if (type == "TreeView" || type == "ListView") {
    const bool tree = type == "TreeView";
    const float row = tree ? kTreeRowHeight : kListViewRowHeight;
    const float rows = float(tree ? treeview_visible_rows(node.props).size() : prop_item_count(node));
    // Three rows per unit. The inner max keeps the upper bound at 0 when the rows fit the control,
    // since std::clamp needs bounds in order.
    node.scroll = std::clamp(node.scroll - 3 * row * delta, 0.0f, std::max(rows * row + 4 - r.height, 0.0f));
    out.redraw = true;
    return out;
  }
  if (type == "ScrollBar") {
    // A quarter page per unit, at least 1: a page of 100 steps by 25, a page of 2 by 1. The event
    // is raised only when the setter reports true.
    const float step = std::max(scrollbar_page_amount(node, catalog) * 0.25f, 1.0f);
    if (scrollbar_set_value(node, catalog, prop_number(node, catalog, "value") - step * delta))
      outcome_with_event(out, node.name, "on_change");
    return out;
  }
  if (type == "ListBox" || type == "DataGrid" || type == "Memo") {
    const float line = list_row_height(catalog, node);
    float content;
    if (type == "ListBox") {
      content = float(prop_item_count(node)) * line;
    } else if (type == "DataGrid") {
      const Json* rows = prop_own(node, "rows");
      // One row more than the data is counted, so a grid with missing or non-array rows still has
      // a height of 29.
      content = rows && rows->is_array() ? float(rows->size() + 1) * 29 : 29;
    } else {
      // The height of a memo depends on wrapping, so its text is laid out at the inner width to
      // measure it.
      const auto buf = font_text_buffer(control_font(node, catalog), text, prop_text(node, "text"), r.width - 16, std::nullopt);
      content = vesk_text::text_buffer_height(buf) + 12;
    }
    node.scroll = std::clamp(node.scroll - 3 * line * delta, 0.0f, std::max(content - r.height, 0.0f));
    out.redraw = true;
    return out;
  }
  // The walk starts at the hit control itself, so a container under the pointer is tried before
  // its ancestors.
  out.redraw = scroll_container_by(form, catalog, *hit, -48 * delta);
  return out;
}

}  // namespace vesk_ui
