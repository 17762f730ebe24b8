// The release of the primary button: it ends the drag the press started, else completes the
// click on the pressed control (check boxes toggle, radio buttons join their group) or cancels
// it when the pointer left the control. Also the pointer leaving the window, the loss of the
// pointer capture and synthesized clicks.
#include <algorithm>
#include <cmath>

#include "internal.h"
#include "vesk-ui/standard2.h"

namespace vesk_ui {

using namespace input_detail;

namespace {

// Turns the end of a press into events by testing the gestures in a fixed order: region, scroll,
// text, slider and part drags, then the plain press. Each of these states is taken out of the form
// with std::exchange, so the same gesture cannot complete twice. A plain press goes on to
// view_release or click_rules, which weigh the release point against the pressed path. Pointer
// leave and capture loss share one helper that drops the press and tells a Button about it.
std::vector<std::pair<std::string, std::string>> release_pressed(FormState& form) {
  std::vector<std::pair<std::string, std::string>> events;
  if (!form.pressed_path) return events;
  // Copied, because the reset that follows destroys the path inside the optional.
  const ControlPath path = *form.pressed_path;
  form.pressed_path.reset();
  const ControlNode& node = control_at_path(form, path);
  if (node.type_name == "Button") events.emplace_back(node.name, "on_mouse_cancel");
  return events;
}

// The caller has already taken the pressed path out of the form, so it comes in as an argument and
// must still lead to a control.
InputOutcome click_rules(FormState& form, const Catalog& catalog, const ControlPath& pressed,
                         float x, float y) {
  InputOutcome out;
  out.redraw = true;
  // Whole paths are compared, so a release over a child or a neighbour of the pressed control
  // counts as outside.
  const bool same = hit_test_form(form, catalog, x, y) == pressed;
  ControlNode& node = control_at_path_mut(form, pressed);
  const std::string name = node.name, type = node.type_name;
  if (!same) {
    if (type == "Button") {
      out.events.emplace_back(name, "on_mouse_up");
      out.events.emplace_back(name, "on_mouse_cancel");
    }
    return out;
  }
  if (type == "Device") {
    out.arg_events.push_back(arg_event_at_point(form, catalog, pressed, "mouse_up", {Json("left")}, x, y));
    out.arg_events.push_back(arg_event_at_point(form, catalog, pressed, "click", {}, x, y));
  } else if (type == "Button") {
    outcome_with_event(out, name, "on_mouse_up");
    outcome_with_event(out, name, "on_click");
  } else if (type == "CheckBox" || type == "Switch") {
    // A Switch reports on_change alone, a CheckBox on_change and then on_click.
    node.props["checked"] = !prop_bool(node, catalog, "checked");
    outcome_with_event(out, name, "on_change");
    if (type == "CheckBox") outcome_with_event(out, name, "on_click");
  } else if (type == "RadioButton") {
    // A radio button that is already checked keeps its state and reports on_click alone. Otherwise
    // its own on_change comes first, then one for each name the group call returns, then on_click.
    if (!prop_bool(node, catalog, "checked")) {
      node.props["checked"] = true;
      const std::vector<std::string> others = radio_uncheck_group(form, catalog, pressed);
      outcome_with_event(out, name, "on_change");
      for (const std::string& other : others) outcome_with_event(out, other, "on_change");
    }
    outcome_with_event(out, name, "on_click");
  } else {
    outcome_with_event(out, name, "on_click");
  }
  return out;
}

}  // namespace

InputOutcome on_mouse_up(FormState& form, const Catalog& catalog, float wx, float wy,
                         InputTime now) {
  (void)now;
  LayoutMemoScope memo(form);
  const auto [x, y] = window_to_form_point(form, catalog, wx, wy);
  InputOutcome out;
  for (auto& [name, arm] : form.views.robot_states) arm.view_drag.reset();

  if (auto roi = std::exchange(form.roi_drag, std::nullopt)) {
    // The press is dropped with the drag, otherwise a later release could still take it for a
    // click.
    form.pressed_path.reset();
    out.redraw = true;
    const auto p = vision_view_image_point(form, roi->object, roi->view, x, y);
    if (p) {
      const RoiBox box = roi_box(*roi, p->first, p->second);
      // A box below 8 in either direction counts as a click: 20 by 5 leaves roi_text alone and
      // reports on_click, 8 by 8 is stored. A release without an image point also ends as
      // on_click.
      if (box.w >= 8 && box.h >= 8) {
        control_at_path_mut(form, roi->path).props["roi_text"] = box.text();
        return outcome_with_event(out, roi->object, "on_roi_change");
      }
    }
    return outcome_with_event(out, roi->object, "on_click");
  }
  // The exchange runs before the test, so a scroll drag that never moved is dropped as well and
  // the release continues as an ordinary click.
  if (auto drag = std::exchange(form.scroll_drag, std::nullopt); drag && drag->moved) {
    form.pressed_path.reset();
    out.redraw = true;
    return out;
  }
  // A double click stores a drag without a path, so its release passes this branch and goes on
  // below.
  if (auto drag = std::exchange(form.text_drag, std::nullopt); drag && drag->path) {
    // A chat selection drag ends where the pointer let go; the selection stays.
    if (form.chat_selection &&
        (drag->moved || std::fabs(x - drag->press_x) >= 2 || std::fabs(y - drag->press_y) >= 2))
      return chat_selection_drag_to(form, x, y);
    out.redraw = true;
    return out;
  }
  if (std::exchange(form.slider_drag_path, std::nullopt)) {
    out.redraw = true;
    return out;
  }
  if (auto drag = std::exchange(form.part_drag, std::nullopt)) {
    out.redraw = true;
    switch (drag->kind) {
      case PartDrag::Kind::ScrollBarThumb:
        return out;
      case PartDrag::Kind::SplitterResize:
        return outcome_with_event(out, control_at_path(form, drag->path).name, "on_resize");
      case PartDrag::Kind::ToolBarButton: {
        const auto rects = toolbar_item_rects(form, catalog, drag->path);
        ControlNode& bar = control_at_path_mut(form, drag->path);
        // The item rectangles are computed again at release, and sliding off the pressed item
        // before letting go gives no command.
        if (drag->index < rects.size() && inside(rects[drag->index], x, y)) {
          const auto items = prop_items(bar);
          bar.props["last_command"] = drag->index < items.size() ? items[drag->index] : std::string();
          return outcome_with_event(out, bar.name, "on_command");
        }
        return out;
      }
      case PartDrag::Kind::TrendPan: {
        const ControlNode& node = control_at_path(form, drag->path);
        if (auto it = form.trend_states.find(node.name); it != form.trend_states.end()) it->second.dragging = false;
        if (drag->moved) return out;
        return outcome_with_event(out, node.name, "on_click");
      }
    }
  }
  const auto pressed = std::exchange(form.pressed_path, std::nullopt);
  if (!pressed) {
    // No press is left, for instance after a pointer leave, so a remaining orbit or button press
    // must not survive into the next gesture.
    form.view_drag.reset();
    form.button_press.reset();
    return out;
  }
  const std::string& type = control_at_path(form, *pressed).type_name;
  if (type == "Scene3D" || type == "AIObserver") return view_release(form, catalog, *pressed, x, y);
  return click_rules(form, catalog, *pressed, x, y);
}

InputOutcome form_pointer_leave(FormState& form) {
  InputOutcome out;
  const bool trend_changed = trend_hover_update(form, std::nullopt, 0, 0);
  const std::optional<ControlPath> old = std::exchange(form.hover_path, std::nullopt);
  device_hover_events(form, old, std::nullopt, out);
  for (auto& e : release_pressed(form)) out.events.push_back(std::move(e));
  // The map is emptied first. For scene S with node "arm" and part "hand", arm gets hover_leave
  // with "hand", then S gets part_hover_leave with "arm/hand".
  for (const auto& [scene, pick] : std::exchange(form.part_hover, {})) {
    if (!pick.first.empty()) out.arg_events.push_back({pick.first, "hover_leave", {Json(pick.second)}});
    out.arg_events.push_back({scene, "part_hover_leave", {Json(join_object_part(pick.first, pick.second))}});
  }
  out.redraw = trend_changed || old.has_value() || !out.events.empty();
  return out;
}

InputOutcome form_cancel_pointer_capture(FormState& form) {
  InputOutcome out;
  out.redraw = true;
  form.capture_path.reset();
  // The press that started a view orbit is gone with the capture: moves must not keep turning
  // the camera while no button is held.
  form.view_drag.reset();
  for (auto& e : release_pressed(form)) out.events.push_back(std::move(e));
  // Runs after the press is released, so a Button's on_mouse_cancel is already in the list when
  // set_focus receives it.
  set_focus(form, std::nullopt, out.events);
  return out;
}

// Runs the real press and release handlers at one window point and one time. The press outcome is
// the base that the release is merged into.
InputOutcome simulate_click(FormState& form, const Catalog& catalog, TextSystem text, float x,
                            float y, InputTime now) {
  InputOutcome a = on_mouse_down(form, catalog, text, x, y, now);
  outcome_merge(a, on_mouse_up(form, catalog, x, y, now));
  return a;
}

}  // namespace vesk_ui
