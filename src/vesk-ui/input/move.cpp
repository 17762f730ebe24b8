// Pointer moves: the drag a press started takes the move first (text selection, region of
// interest, robot view, drag-to-scroll, slider, control parts); otherwise hover, Trend
// crosshairs and the open menu's rows follow the pointer; after either, the part of each Scene3D
// under the pointer is tracked (its hover events).
#include <algorithm>
#include <cmath>

#include "internal.h"
#include "vesk-pal/text.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/standard2.h"

namespace vesk_ui {

using namespace input_detail;

namespace {

// An empty result means no text drag is live and the move goes on to the other handlers. Any
// outcome, even one that asks for nothing, ends the move in on_mouse_move. A press clears the path
// but keeps the drag object, so both are tested.
std::optional<InputOutcome> text_drag_step(FormState& form, const Catalog& catalog, TextSystem text,
                                           float x, float y) {
  if (!form.text_drag || !form.text_drag->path) return std::nullopt;
  TextDrag& drag = *form.text_drag;
  InputOutcome out;
  // A shaky click must not move the caret, so the drag waits until the pointer is 2 units from the
  // press on either axis. From a press at (100, 50), a move to (101, 51) is swallowed and (102,
  // 50) starts the drag. Once moved is set, coming back close to the press still counts.
  if (!drag.moved && std::fabs(x - drag.press_x) < 2 && std::fabs(y - drag.press_y) < 2) return out;
  drag.moved = true;
  if (form.chat_selection) return chat_selection_drag_to(form, x, y);
  const ControlPath path = *drag.path;
  const uint64_t caret = text_index_at_point(form, catalog, text, path, x, y);
  ControlNode& node = control_at_path_mut(form, path);
  // The old caret is compared before it is overwritten, so moves that stay on the same text index
  // ask for no redraw.
  out.redraw = node.caret != caret;
  node.caret = caret;
  return out;
}

// The pointer is mapped through the view rectangle stored at the press, not the current layout.
// form.roi_drag must be set. A redraw is asked for even when the view no longer gives an image
// point and nothing is written.
InputOutcome roi_drag_step(FormState& form, float x, float y) {
  InputOutcome out;
  out.redraw = true;
  const RoiDrag& drag = *form.roi_drag;
  const auto p = vision_view_image_point(form, drag.object, drag.view, x, y);
  if (!p) return out;
  const RoiBox box = roi_box(drag, p->first, p->second);
  // A box 3 or less in width or height is not stored, so a plain click leaves the earlier region
  // text in place.
  if (box.w > 3 && box.h > 3) control_at_path_mut(form, drag.path).props["roi_text"] = box.text();
  return out;
}

// Works in window coordinates, because the press stored the window point in view_drag; mixing in
// form coordinates would make the first step jump. Returns whether some arm was being turned,
// which ends the move for the caller.
bool robot_view_drag_step(FormState& form, float x, float y) {
  bool active = false;
  for (auto& [name, arm] : form.views.robot_states) {
    if (!arm.view_drag) continue;
    active = true;
    // Moving 100 units right takes a yaw of 10 to -35. std::fmod keeps the sign, so the yaw stays
    // between -360 and 360 and can be negative.
    arm.camera_yaw = std::fmod(arm.camera_yaw - 0.45f * (x - arm.view_drag->first), 360.0f);
    arm.camera_pitch = std::clamp(arm.camera_pitch + 0.35f * (y - arm.view_drag->second), 5.0f, 82.0f);
    // The anchor follows the pointer, so the next step adds only the distance since this one. Left
    // at the press point, the whole distance would be added again on each move.
    arm.view_drag = std::pair{x, y};
  }
  return active;
}

// Up to 6 units from the press on both axes this returns nothing, and the caller goes on to the
// later drags and the hover.
std::optional<InputOutcome> scroll_drag_step(FormState& form, const Catalog& catalog, float x, float y) {
  ScrollDrag& drag = *form.scroll_drag;
  const float dx = x - drag.press_x, dy = y - drag.press_y;
  if (!drag.moved && std::fabs(dx) <= 6 && std::fabs(dy) <= 6) return std::nullopt;
  // Once the gesture scrolls, it no longer counts as holding down the control it began on.
  form.pressed_path.reset();
  const ControlNode& node = control_at_path(form, drag.path);
  const ScrollMode mode = scroll_mode(node.props);
  const Size view = scroll_viewport(form, catalog, drag.path);
  const Size content = container_content_size(form, catalog, node, view.width, view.height);
  const bool h = mode == ScrollMode::Horizontal || mode == ScrollMode::Both;
  const bool v = mode == ScrollMode::Vertical || mode == ScrollMode::Both;
  // The furthest offset is the content that does not fit, and an axis the mode does not scroll is
  // held at 0. Content 900 high in a 400 high view allows 500.
  const float max_x = h ? std::max(content.width - view.width, 0.0f) : 0;
  const float max_y = v ? std::max(content.height - view.height, 0.0f) : 0;
  // Offsets are counted from those at the press, so an overshoot at the end is not accumulated.
  // With a start of 100, dragging up 50 units gives 150.
  form.scroll_offsets[drag.path] = {std::clamp(drag.start_x - dx, 0.0f, max_x),
                                    std::clamp(drag.start_y - dy, 0.0f, max_y)};
  drag.moved = true;
  InputOutcome out;
  out.redraw = true;
  return out;
}

// Trimmed and lower-cased, as the layout docks by it and the press accepted it.
std::string trimmed_align(const ControlNode& node, const Catalog& catalog) {
  return vesk_pal::ascii_lower(vesk_pal::trim(prop_text_or_default(node, catalog, "align")));
}

// Resizes drag.target, the sibling chosen at the press, not the splitter itself. The new size is
// the size at the press plus the pointer travel, held between minimum_before and what leaves
// minimum_after for the rest.
InputOutcome splitter_step(FormState& form, const Catalog& catalog, const PartDrag& drag, float x, float y) {
  InputOutcome out;
  const ControlNode& splitter = control_at_path(form, drag.path);
  const std::string align = trimmed_align(splitter, catalog);
  const bool horizontal = align == "left" || align == "right";
  const float min_before = prop_number(splitter, catalog, "minimum_before");
  const float min_after = prop_number(splitter, catalog, "minimum_after");
  float delta = (horizontal ? x : y) - drag.start_coord;
  // A target docked right or bottom grows when the pointer goes left or up, so the travel changes
  // sign.
  if (align == "right" || align == "bottom") delta = -delta;
  // The path has a last element to drop because the press starts no resize for an empty path.
  const ControlPath parent(drag.path.begin(), drag.path.end() - 1);
  const ControlNode& container = control_at_path(form, parent);
  const ChildRect pr = control_rect_at_path(form, catalog, parent);
  const EdgeInsets pad = prop_edge_insets(container.props, "padding");
  // Begins as the container's padded inner area. The loop takes off each visible docked child with
  // its margins, the target and the splitter included, which leaves the space still free.
  float avail_w = pr.width - pad.left - pad.right, avail_h = pr.height - pad.top - pad.bottom;
  for (const ControlNode& child : container.children) {
    if (!prop_bool(child, catalog, "visible")) continue;
    const std::string a = trimmed_align(child, catalog);
    const Size s = control_effective_size(child, catalog);
    const EdgeInsets m = prop_edge_insets(child.props, "margin");
    if (a == "top" || a == "bottom") avail_h -= s.height + m.top + m.bottom;
    else if (a == "left" || a == "right") avail_w -= s.width + m.left + m.right;
  }
  const ChildRect tr = control_rect_at_path(form, catalog, drag.target);
  const float current = horizontal ? tr.width : tr.height;
  const float available = horizontal ? avail_w : avail_h;
  // The free space already excludes the target, so its current size is added back. With 300 free,
  // a current size of 200 and minimum_after 100, the limit is 400. When space is too short for
  // both minimums, minimum_before wins.
  const float upper = std::max(std::max(available, 0.0f) + current - min_after, min_before);
  const float lower = std::max(min_before, 0.0f);
  // std::clamp needs a lower bound that is not above the upper one. A negative minimum_before can
  // leave the upper limit below 0, so the lower bound is reduced to match.
  const float next = std::clamp(drag.start_size + delta, std::min(lower, upper), upper);
  // The comparison is with the laid-out size, not the last pointer step, so a slow drag still
  // takes effect once it adds up to half a unit.
  if (std::fabs(next - current) < 0.5f) return out;
  control_at_path_mut(form, drag.target).props[horizontal ? "width" : "height"] = number_value(next);
  out.redraw = true;
  return out;
}

// Needs form.part_drag to be set. Every kind ends the move here, so hover stays as it was while a
// part is held.
InputOutcome part_drag_step(FormState& form, const Catalog& catalog, float x, float y, InputTime now) {
  InputOutcome out;
  PartDrag& drag = *form.part_drag;
  switch (drag.kind) {
    case PartDrag::Kind::ScrollBarThumb: {
      ControlNode& bar = control_at_path_mut(form, drag.path);
      const bool horizontal = prop_text(bar, "orientation") == "horizontal";
      const ScrollBarGeometry g = scrollbar_geometry(bar, catalog, control_rect_at_path(form, catalog, drag.path));
      float t = 0;
      // The grab offset keeps the thumb from jumping to the pointer. With a track of 200 from 0, a
      // thumb of 50, a grab of 10 and the pointer at 85, t is 75 / 150 = 0.5. A thumb that fills
      // the track leaves t at 0 and avoids the division by zero.
      if (g.track_length > g.thumb_length)
        t = std::clamp(((horizontal ? x : y) - drag.grab - g.track_start) / (g.track_length - g.thumb_length), 0.0f, 1.0f);
      const float lo = prop_number(bar, catalog, "minimum"), hi = prop_number(bar, catalog, "maximum");
      if (scrollbar_set_value(bar, catalog, lo + (hi - lo) * t)) outcome_with_event(out, bar.name, "on_change");
      return out;
    }
    case PartDrag::Kind::SplitterResize:
      return splitter_step(form, catalog, drag, x, y);
    case PartDrag::Kind::ToolBarButton:
      return out;
    case PartDrag::Kind::TrendPan: {
      // Travel of 3 units or less does not pan, so a simple press on the chart does not pause it.
      // Vertical travel is ignored.
      if (!drag.moved && std::fabs(x - drag.press_x) <= 3) return out;
      ControlNode& node = control_at_path_mut(form, drag.path);
      TrendState* state = trend_state_for(form, node);
      if (!state) return out;
      const auto [mode, span] = trend_view_settings(form, catalog, drag.path);
      const auto [t0, t1] = trend_time_window(*state, mode, span, now.unix_secs);
      // The plot width the chart was last drawn with; a chart never drawn pans over 300 units.
      const double w = state->last_layout ? std::max(double{state->last_layout->plot_width}, 1.0) : 300.0;
      // Dragging right shows earlier times. With a 60 second window and a plot 300 wide, 50 units
      // right moves the end back 10 seconds from its place at the press.
      state->view_end = drag.start_end - (t1 - t0) * (double{x} - drag.press_x) / w;
      state->dragging = true;
      // A set view_end holds the window in place, and the property has to agree with it, as it
      // does after a press on the chart.
      node.props["paused"] = true;
      drag.moved = true;
      out.redraw = true;
      return out;
    }
  }
  return out;
}

// Needs form.open_menu to be set. Submenus open and close as the pointer passes over rows, without
// a press; outside the panels and the bar nothing changes.
InputOutcome menu_hover(FormState& form, const Catalog& catalog, float x, float y) {
  InputOutcome out;
  OpenMenu& menu = *form.open_menu;
  if (auto hit = menu_row_at(form, catalog, x, y)) {
    const auto panels = menubar_open_menu_layout(form, catalog);
    // open_path starts with the bar item, followed by one row for each open submenu, so a row at a
    // level keeps level + 1 entries. With {2, 1, 4} open, pointing at row 3 of level 0 keeps {2},
    // and gives {2, 3} if that row has children.
    std::vector<uint64_t> open(menu.open_path.begin(),
                               menu.open_path.begin() + std::min<size_t>(menu.open_path.size(), hit->level + 1));
    if (hit->row && hit->level < panels.size() && *hit->row < panels[hit->level].items.size()) {
      const MenuItem& item = panels[hit->level].items[*hit->row];
      if (!item.children.empty() && item.enabled) open.push_back(*hit->row);
    }
    // The largest index stands for a pointer inside a panel but on no row.
    const std::pair<uint64_t, uint64_t> hover{hit->level, hit->row.value_or(UINT64_MAX)};
    out.redraw = open != menu.open_path || menu.hover != hover;
    menu.hover = hover;
    menu.open_path = std::move(open);
    return out;
  }
  if (auto index = menubar_item_at(form, catalog, menu.menubar, x, y)) {
    // Staying on the bar item that is already open leaves its submenus as they are.
    if (!menu.open_path.empty() && menu.open_path[0] == *index) return out;
    const auto items = menu_items_from_value(prop_own(control_at_path(form, menu.menubar), "items"));
    if (*index < items.size() && !items[*index].children.empty()) {
      form.open_menu = OpenMenu{std::nullopt, menu.menubar, {*index}};
      out.redraw = true;
    }
  }
  return out;
}

// Which part of each Scene3D lies under the pointer: the devices and parts the pointer leaves
// and enters, each Scene3D's "part_hover_leave" and "part_hover_enter" with the joined names.
void scene_part_hover(FormState& form, const Catalog& catalog, float x, float y, InputOutcome& out) {
  std::vector<std::string> scenes;
  for (const auto& [name, type] : form_list_controls(form))
    if (type == "Scene3D") scenes.push_back(name);
  // Without a Scene3D the hit test is skipped, which matters as this runs on nearly every move.
  if (scenes.empty()) return;
  const std::optional<ControlPath> hit = hit_test_form(form, catalog, x, y);
  for (const std::string& name : scenes) {
    const std::optional<ControlPath> path = find_control_path(form, name);
    if (!path) continue;
    std::optional<ScenePick> pick;
    // Only the control that the hit test returns is picked in. A scene covered by another control
    // at this point gets no pick, so the part it had is left.
    if (hit == path) pick = scene3d_pick(form, catalog, *path, x, y);
    const auto it = form.part_hover.find(name);
    const bool had = it != form.part_hover.end();
    if (!pick && !had) continue;
    const std::string old_node = had ? it->second.first : "", old_part = had ? it->second.second : "";
    if (pick && had && pick->node == old_node && pick->part == old_part) continue;
    const std::string new_node = pick ? pick->node : "", new_part = pick ? pick->part : "";
    // The device events depend on the node alone. Going from one part to another of the same node
    // sends only the scene's leave and enter.
    if (old_node != new_node) {
      if (!old_node.empty()) out.arg_events.push_back({old_node, "hover_leave", {Json(old_part)}});
      if (!new_node.empty()) out.arg_events.push_back({new_node, "hover_enter", {Json(new_part)}});
    }
    if (had) out.arg_events.push_back({name, "part_hover_leave", {Json(join_object_part(old_node, old_part))}});
    if (pick) {
      out.arg_events.push_back({name, "part_hover_enter", {Json(join_object_part(new_node, new_part))}});
      form.part_hover[name] = {new_node, new_part};
    } else {
      form.part_hover.erase(name);
    }
  }
}

// The moves that no text selection drag takes: the drag a press started, else the hover.
InputOutcome pointer_move_step(FormState& form, const Catalog& catalog, float wx, float wy, float x, float y,
                               InputTime now) {
  // The order of these tests decides which drag wins when several are set. A later one sees the
  // move only if the earlier ones are absent or decline it.
  if (form.roi_drag) return roi_drag_step(form, x, y);
  if (robot_view_drag_step(form, wx, wy)) {
    InputOutcome out;
    out.redraw = true;
    return out;
  }
  if (form.scroll_drag)
    if (auto step = scroll_drag_step(form, catalog, x, y)) return *step;
  if (auto step = view_drag_step(form, catalog, x, y)) return *step;
  if (form.slider_drag_path) {
    const ControlPath path = *form.slider_drag_path;
    return slider_set_from_point(form, catalog, path, x, y);
  }
  if (form.part_drag) return part_drag_step(form, catalog, x, y, now);

  // While a menu is open the controls below get no hover or crosshair updates.
  if (form.open_menu) return menu_hover(form, catalog, x, y);
  const std::optional<ControlPath> hit = hit_test_form(form, catalog, x, y);
  const bool trend_changed = trend_hover_update(form, hit, x, y);
  std::optional<ControlPath> hover;
  if (hit) {
    const std::string& type = control_at_path(form, *hit).type_name;
    if (type == "Button" || type == "Device") hover = hit;
  }
  InputOutcome out;
  const bool hover_changed = hover != form.hover_path;
  // The old path is saved before it is overwritten, since the leave event needs it.
  const std::optional<ControlPath> old = form.hover_path;
  form.hover_path = hover;
  if (hover_changed) device_hover_events(form, old, hover, out);
  out.redraw = hover_changed || trend_changed;
  return out;
}

}  // namespace

namespace input_detail {

// Returns true on each move over a named Trend, even at the same point, because its crosshair
// follows the pointer. Every other chart that still had the pointer loses it, and that also counts
// as a change.
bool trend_hover_update(FormState& form, const std::optional<ControlPath>& path, float x, float y) {
  std::string target;
  if (path) {
    const ControlNode& node = control_at_path(form, *path);
    if (node.type_name == "Trend") target = node.name;
  }
  bool changed = false;
  for (auto& [name, state] : form.trend_states) {
    if (!target.empty() && name == target) {
      state.pointer = {true, x, y};
      changed = true;
    } else if (state.pointer.inside) {
      state.pointer.inside = false;
      changed = true;
    }
  }
  // A chart with no state yet gets one here, after the loop, so that the map does not grow while
  // it is being walked.
  if (!target.empty() && !form.trend_states.count(target)) {
    if (TrendState* state = trend_state_get_or_create(form, target)) {
      state->pointer = {true, x, y};
      changed = true;
    }
  }
  return changed;
}

// The leave is queued before the enter. Paths to other types, such as a Button, add nothing.
void device_hover_events(const FormState& form, const std::optional<ControlPath>& old_hover,
                         const std::optional<ControlPath>& new_hover, InputOutcome& out) {
  auto add = [&](const std::optional<ControlPath>& p, const char* event) {
    if (!p) return;
    const ControlNode& node = control_at_path(form, *p);
    if (node.type_name == "Device") out.arg_events.push_back({node.name, event, {Json("")}});
  };
  add(old_hover, "hover_leave");
  add(new_hover, "hover_enter");
}

}  // namespace input_detail

InputOutcome on_mouse_move(FormState& form, const Catalog& catalog, TextSystem text, float wx,
                           float wy, InputTime now) {
  const auto [x, y] = window_to_form_point(form, catalog, wx, wy);
  // A text drag returns here, so it changes neither hover nor the tracked scene parts.
  if (auto step = text_drag_step(form, catalog, text, x, y)) return *step;
  InputOutcome out = pointer_move_step(form, catalog, wx, wy, x, y, now);
  // The parts under the pointer follow every move but an orbit, whose picture turns under it.
  if (!form.view_drag) scene_part_hover(form, catalog, x, y, out);
  return out;
}

}  // namespace vesk_ui
