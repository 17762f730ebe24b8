// A primary press: an open menu, popup or drop-down list takes it first; otherwise focus moves,
// double clicks are recognised and the control's kind applies its press rule, starting the
// drags that pointer moves continue.
#include <algorithm>
#include <cmath>

#include "../robot/state.h"
#include "internal.h"
#include "vesk-pal/text.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/standard2.h"

namespace vesk_ui {

using namespace input_detail;

namespace input_detail {

// Three results matter to callers: nothing when the point is outside all panels, a hit without a
// row on a panel's padding, and a hit with a row. A press closes the menu in the first case when
// it is off the bar too, and is swallowed in the second.
std::optional<MenuRow> menu_row_at(const FormState& form, const Catalog& catalog, float x, float y) {
  const std::vector<MenuPanel> panels = menubar_open_menu_layout(form, catalog);
  // The deepest submenu is tried first, so it wins where panels overlap. Testing before the
  // decrement lets the unsigned counter stop at 0 without wrapping.
  for (size_t level = panels.size(); level-- > 0;) {
    const MenuPanel& p = panels[level];
    if (!(p.x <= x && x < p.x + p.width && p.y <= y && y < p.y + p.height)) continue;
    MenuRow hit{level, std::nullopt};
    // Rows start 4 units below the panel's top: for a panel at 100, y = 102 is on no row and 104
    // is on the first. Separators have their own height, so the heights are summed rather than
    // divided out.
    float top = p.y + 4;
    for (size_t i = 0; i < p.items.size(); ++i) {
      const float h = p.items[i].text == "-" ? kMenuSeparatorHeight : kMenuItemHeight;
      if (top <= y && y < top + h) {
        hit.row = i;
        break;
      }
      top += h;
    }
    return hit;
  }
  return std::nullopt;
}

std::optional<uint64_t> menubar_item_at(const FormState& form, const Catalog& catalog,
                                        const ControlPath& bar, float x, float y) {
  const ChildRect r = control_rect_at_path(form, catalog, bar);
  if (!(r.top <= y && y < r.top + r.height)) return std::nullopt;
  const auto items = menu_items_from_value(prop_own(control_at_path(form, bar), "items"));
  const auto spans = menubar_item_spans(form, items);
  // A span is an offset from the bar's left edge and a width. With the bar at 10, a span of (0,
  // 40) takes x from 10 up to but not including 50, so neighbouring items never both match.
  for (size_t i = 0; i < spans.size(); ++i)
    if (r.left + spans[i].first <= x && x < r.left + spans[i].first + spans[i].second) return i;
  return std::nullopt;
}

float scrollbar_page_amount(const ControlNode& node, const Catalog& catalog) {
  const float page = prop_number(node, catalog, "page_size");
  if (page > 0) return page;
  // Without a positive page_size a page is a tenth of the range, so 0 to 50 pages by 5. A maximum
  // below the minimum gives 0, and a press on the track then moves nothing.
  return std::max(prop_number(node, catalog, "maximum") - prop_number(node, catalog, "minimum"), 0.0f) / 10;
}

// Clamps to the range and writes only a real change. Callers send on_change when this returns
// true, so dragging on past an end raises no further events.
bool scrollbar_set_value(ControlNode& node, const Catalog& catalog, float value) {
  const auto [lo, hi] = range_bounds(prop_number(node, catalog, "minimum"), prop_number(node, catalog, "maximum"));
  const float clamped = std::clamp(value, lo, hi);
  // Written as a negated comparison so that a NaN difference also counts as no change and is not
  // stored.
  if (!(std::fabs(prop_number(node, catalog, "value") - clamped) >= 1.1920929e-7f)) return false;
  node.props["value"] = number_value(clamped);
  return true;
}

// Flips whether the row's path is in expanded_paths and writes the whole list back. The name of
// the matching event is returned rather than sent, and the caller queues it.
std::string tree_toggle_expanded(ControlNode& node, const std::string& row_path) {
  std::vector<std::string> paths = treeview_expanded_paths(node.props);
  std::string event;
  if (auto it = std::find(paths.begin(), paths.end(), row_path); it != paths.end()) {
    paths.erase(it);
    event = "on_collapse";
  } else {
    paths.push_back(row_path);
    event = "on_expand";
  }
  Json list = Json::array();
  for (auto& p : paths) list.push_back(p);
  node.props["expanded_paths"] = std::move(list);
  return event;
}

// Turns a form point into image pixels, for a frame scaled to fit the view and centred in it.
// Gives nothing when the object has no frame or when a size is not positive, which also keeps the
// divisions below from dividing by zero.
std::optional<std::pair<float, float>> vision_view_image_point(const FormState& form,
                                                               std::string_view object,
                                                               const ChildRect& view, float x,
                                                               float y) {
  auto it = form.video_views.find(std::string(object));
  if (it == form.video_views.end() || !it->second.frame) return std::nullopt;
  const float W = float(it->second.frame_width), H = float(it->second.frame_height);
  if (!(W > 0 && H > 0)) return std::nullopt;
  // The smaller ratio keeps the whole frame visible. A 1920 by 1080 frame in a 960 by 600 view has
  // s = 0.5 and is 540 high, with 30 units free above and below. A point 300 below the view's top
  // is then image row 270 / 540 * 1080 = 540.
  const float s = std::min(view.width / W, view.height / H);
  if (!(s * W > 0 && s * H > 0)) return std::nullopt;
  const float ox = view.left + (view.width - s * W) / 2, oy = view.top + (view.height - s * H) / 2;
  // A point on the free bands or outside the view is pulled to the nearest image edge, so a drag
  // may leave the picture.
  return std::pair{std::clamp((x - ox) / (s * W) * W, 0.0f, W), std::clamp((y - oy) / (s * H) * H, 0.0f, H)};
}

Size scroll_viewport(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  // The empty path is the form itself, which is measured by its content size rather than a control
  // rectangle.
  if (path.empty()) return form_content_size(form, catalog);
  const ChildRect r = control_abs_rect(form, catalog, path);
  return {r.width, r.height};
}

// Climbs from the given control, itself included, to the form, and returns the first one that
// scrolls and overflows on an axis its mode allows. An inner container that fits its content
// therefore passes the drag to an outer one.
std::optional<ControlPath> scroll_container_at(const FormState& form, const Catalog& catalog,
                                               const ControlPath& path) {
  ControlPath p = path;
  while (true) {
    const ControlNode& node = control_at_path(form, p);
    const ScrollMode mode = scroll_mode(node.props);
    if (mode != ScrollMode::None) {
      const Size view = scroll_viewport(form, catalog, p);
      const Size content = container_content_size(form, catalog, node, view.width, view.height);
      // Overflow of half a unit or less does not make a container scrollable.
      const bool h = (mode == ScrollMode::Horizontal || mode == ScrollMode::Both) && content.width > view.width + 0.5f;
      const bool v = (mode == ScrollMode::Vertical || mode == ScrollMode::Both) && content.height > view.height + 0.5f;
      if (h || v) return p;
    }
    // The empty path is the last stop. It has to be tested before pop_back, which is undefined on
    // an empty vector.
    if (p.empty()) return std::nullopt;
    p.pop_back();
  }
}

// Chart state is kept by control name, so an unnamed chart has none. Callers must check for null.
TrendState* trend_state_for(FormState& form, const ControlNode& node) {
  if (node.name.empty()) return nullptr;
  return trend_state_get_or_create(form, node.name);
}

}  // namespace input_detail

// Appends on_exit for the old control before on_enter for the new one. Focusing the control that
// already has focus returns at once, without events and without dropping the chat selection. The
// stored focus path must still lead to a control, since it is looked up here.
void set_focus(FormState& form, const std::optional<ControlPath>& path,
               std::vector<std::pair<std::string, std::string>>& events) {
  if (path == form.focus_path) return;
  form.chat_selection.reset();
  if (form.focus_path) {
    ControlNode& old = control_at_path_mut(form, *form.focus_path);
    // Text still being composed through an input method does not outlive the focus.
    old.preedit.reset();
    events.emplace_back(old.name, "on_exit");
  }
  if (path) events.emplace_back(control_at_path(form, *path).name, "on_enter");
  form.focus_path = path;
}

// Sends the form's event first and then the bar's on_command. The command save gives
// "command:save" on the form. An empty command sends just on_command, and last_command is then
// empty too.
void input_detail::menu_run_command(InputOutcome& out, FormState& form, const ControlPath& bar,
                                    const std::string& command) {
  ControlNode& node = control_at_path_mut(form, bar);
  node.props["last_command"] = command;
  out.redraw = true;
  if (!command.empty()) out.events.emplace_back(form.name, "command:" + command);
  out.events.emplace_back(node.name, "on_command");
}

namespace {

// An item without children closes the menu and runs at once. One with children opens its panel,
// and runs its command as well if it has one. A disabled item or an index out of range changes
// nothing, so a menu that was open stays open.
InputOutcome menu_open_top_item(FormState& form, const ControlPath& bar, uint64_t index) {
  InputOutcome out;
  const auto items = menu_items_from_value(prop_own(control_at_path(form, bar), "items"));
  if (index >= items.size() || !items[index].enabled) return out;
  const MenuItem& item = items[index];
  if (item.children.empty()) {
    form.open_menu.reset();
    menu_run_command(out, form, bar, item.command);
    return out;
  }
  form.open_menu = OpenMenu{std::nullopt, bar, {index}};
  out.redraw = true;
  if (!item.command.empty()) menu_run_command(out, form, bar, item.command);
  return out;
}

// The item shown at (level, row) of the open menu.
const MenuItem* open_menu_item(const std::vector<MenuPanel>& panels, uint64_t level, uint64_t row) {
  // The pointer is into the panels passed in and is valid only while they live and stay unchanged.
  if (level >= panels.size() || row >= panels[level].items.size()) return nullptr;
  return &panels[level].items[row];
}

// Takes every press while a menu is open. A press outside the panels and the bar closes the menu
// and goes no further, so the control beneath it is not pressed.
InputOutcome press_open_menu(FormState& form, const Catalog& catalog, float x, float y) {
  InputOutcome out;
  OpenMenu& menu = *form.open_menu;
  if (auto hit = menu_row_at(form, catalog, x, y)) {
    if (!hit->row) return out;
    const auto panels = menubar_open_menu_layout(form, catalog);
    const MenuItem* found = open_menu_item(panels, hit->level, *hit->row);
    // Separators and disabled rows swallow the press and leave the menu open.
    if (!found || found->text == "-" || !found->enabled) return out;
    const MenuItem item = *found;
    // Copied because menu refers into form.open_menu, which is reset below before the bar's path
    // is used.
    const ControlPath bar = menu.menubar;
    if (!item.children.empty()) {
      // Cuts deeper submenus off before adding the pressed row. With {0, 2} open, pressing row 5
      // of level 0 gives {0, 5}.
      std::vector<uint64_t> open(menu.open_path.begin(),
                                 menu.open_path.begin() + std::min<size_t>(menu.open_path.size(), hit->level + 1));
      open.push_back(*hit->row);
      menu.open_path = std::move(open);
      out.redraw = true;
      if (!item.command.empty()) menu_run_command(out, form, bar, item.command);
      return out;
    }
    form.open_menu.reset();
    menu_run_command(out, form, bar, item.command);
    return out;
  }
  if (auto index = menubar_item_at(form, catalog, menu.menubar, x, y)) {
    // A second press on the bar item that is open closes its menu.
    if (!menu.open_path.empty() && menu.open_path[0] == *index) {
      form.open_menu.reset();
      out.redraw = true;
      return out;
    }
    // menu_open_top_item takes the path by reference and replaces or resets form.open_menu, so it
    // must not be handed the path stored inside.
    const ControlPath bar = menu.menubar;
    return menu_open_top_item(form, bar, *index);
  }
  form.open_menu.reset();
  out.redraw = true;
  return out;
}

// A drag-to-scroll of the nearest overflowing container from the path, when there is one.
void start_scroll_drag(FormState& form, const Catalog& catalog, const ControlPath& path, float x, float y) {
  const auto container = scroll_container_at(form, catalog, path);
  if (!container) return;
  const auto it = form.scroll_offsets.find(*container);
  // A container with no stored offset has not been scrolled and starts at 0, 0.
  const auto offset = it == form.scroll_offsets.end() ? std::pair{0.0f, 0.0f} : it->second;
  // The offsets and the press point are kept together because scroll_drag_step works out each
  // position from them. Nothing scrolls until the pointer passes its threshold.
  form.scroll_drag = ScrollDrag{*container, offset.first, offset.second, x, y, false};
}

// Pressing any other type leaves the focus alone at this stage; the rules for that type run later
// in press_control.
bool takes_focus_on_press(std::string_view type) {
  return type == "Button" || type == "CheckBox" || type == "RadioButton" || type == "Switch" ||
         type == "ComboBox" || type == "ListBox" || type == "Slider" || type == "ListView" ||
         type == "TreeView";
}

}  // namespace

// Works through stages that each may end the press: open menu, popups, drop-down list, then the
// control that was hit. A stage that takes the press returns before focus, key target or double
// click state change, so those belong to presses that reach an enabled control, except that a
// press on nothing also clears the key target.
InputOutcome on_mouse_down(FormState& form, const Catalog& catalog, TextSystem text, float wx,
                           float wy, InputTime now) {
  LayoutMemoScope memo(form);
  const auto point = window_to_form_point(form, catalog, wx, wy);
  const float x = point.first, y = point.second;
  // Only the path is cleared, and text_drag_step treats a drag without a path as none.
  if (form.text_drag) form.text_drag->path.reset();
  form.scroll_drag.reset();
  // Remembered before the reset, so that a press on empty space or on a disabled control still
  // redraws to remove the old highlight.
  const bool had_selection = form.chat_selection.has_value();
  form.chat_selection.reset();

  if (form.open_menu) return press_open_menu(form, catalog, x, y);

  const std::vector<ControlPath> popups = form_popup_paths(form, catalog);
  // A press inside any popup goes on to the normal hit test. Outside all of them it is used up
  // here: a modal front popup ignores it, another kind closes, and only the front one is closed.
  if (!popups.empty() &&
      std::none_of(popups.begin(), popups.end(), [&](const ControlPath& p) {
        return inside(control_rect_at_path(form, catalog, p), x, y);
      })) {
    InputOutcome out;
    ControlNode& top = control_at_path_mut(form, popups.front());
    if (prop_bool(top, catalog, "modal")) return out;
    top.props["open"] = false;
    return outcome_with_event(out, top.name, "on_close");
  }

  // The path is set by a press on a ComboBox and means that its list is showing. The next press
  // that gets this far closes the list whether or not it picks a row.
  if (form.capture_path) {
    const ControlPath combo = *form.capture_path;
    form.capture_path.reset();
    InputOutcome out;
    out.redraw = true;
    const ChildRect list = combobox_dropdown_rect(form, catalog, combo);
    if (!inside(list, x, y)) return out;
    ControlNode& node = control_at_path_mut(form, combo);
    // Rows start 2 units below the list's top. With the top at 100 and rows of 20, y = 145 gives
    // 43 / 20 and so row 2.
    const int64_t row = trunc_saturate((double{y} - list.top - 2) / list_row_height(catalog, node));
    // Negative rows are refused before the conversion to unsigned, which would make them huge.
    // Picking the selected row again sends no on_change.
    if (row != list_selected_index(node, catalog) && row >= 0 &&
        uint64_t(row) < prop_item_count(node)) {
      list_set_selected(node, row);
      outcome_with_event(out, node.name, "on_change");
    }
    return out;
  }

  const std::optional<ControlPath> hit = hit_test_form(form, catalog, x, y);
  if (!hit) {
    form.key_target.reset();
    // The form itself may scroll, so a press that hits no control can still start a drag for it,
    // using the empty path.
    start_scroll_drag(form, catalog, {}, x, y);
    InputOutcome out;
    out.redraw = had_selection;
    return out;
  }
  const ControlNode& node = control_at_path(form, *hit);
  // A disabled control absorbs the press: it gets no focus and no events, and the drag-to-scroll
  // does not start from it either.
  if (!prop_bool(node, catalog, "enabled")) {
    InputOutcome out;
    out.redraw = had_selection;
    return out;
  }
  const std::string name = node.name, type = node.type_name;
  // Just these three types become the key target; a press on an enabled control of another type
  // clears it.
  if (type == "Scene3D" || type == "Device" || type == "AIObserver") form.key_target = name;
  else form.key_target.reset();
  bool double_click = false;
  if (form.last_press && form.last_press->path == hit) {
    // A clock that reads earlier than the last press counts as 0 elapsed, as the unsigned
    // subtraction would wrap to a huge number. Presses at 1000 and 1399 ms can make a double
    // click, while 1000 and 1400 cannot.
    const uint64_t elapsed = now.monotonic_ms >= form.last_press->time_ms ? now.monotonic_ms - form.last_press->time_ms : 0;
    double_click = elapsed <= 399 && std::fabs(x - form.last_press->x) < 4.0f &&
                   std::fabs(y - form.last_press->y) < 4.0f;
  }
  // Stored after a double click as well, so a quick third press on the same spot counts as another
  // double click.
  form.last_press = LastPress{hit, now.monotonic_ms, x, y};

  std::vector<std::pair<std::string, std::string>> focus_events;
  if (takes_focus_on_press(type)) set_focus(form, hit, focus_events);

  InputOutcome out;
  if (type == "RobotArm3D") {
    // The arm's state is made from the control when the press comes before its first frame, so
    // the view drag turns the arm the control describes, not a default one.
    RobotArmState& arm = robot_state_entry(form, catalog, node);
    // Window coordinates, to match robot_view_drag_step. This branch runs no press rule and starts
    // no scroll drag.
    arm.view_drag = std::pair{wx, wy};
    out.redraw = true;
  } else {
    out = press_control(form, catalog, text, *hit, name, type, double_click, x, y, now);
    memo.invalidate();  // the press may have changed sizes (an Expander) or values
    // A scroll drag is tried before the view, slider and part drags on each move, so starting one
    // beside them would take the gesture away once it passed its threshold.
    const bool dragging =
        form.slider_drag_path || form.part_drag || form.view_drag || (form.text_drag && form.text_drag->path);
    if (!dragging) start_scroll_drag(form, catalog, *hit, x, y);
    if (type == "Button") out.events.insert(out.events.begin(), {name, "on_mouse_down"});
    if (type == "Device") {
      // A double click on a Device sends mouse_down first and double_click after it, both for the
      // second press.
      out.arg_events.push_back(arg_event_at_point(form, catalog, *hit, "mouse_down", {Json("left")}, x, y));
      if (double_click) out.arg_events.push_back(arg_event_at_point(form, catalog, *hit, "double_click", {}, x, y));
    }
  }
  // Put in front of everything else, so handlers see on_exit and on_enter before a Button's
  // on_mouse_down and the control's own events.
  out.events.insert(out.events.begin(), focus_events.begin(), focus_events.end());
  out.redraw = out.redraw || had_selection || !focus_events.empty();
  return out;
}

namespace input_detail {

// Applies the rule of one control type. Most rules return from their own branch; the types that
// reach the end are recorded in pressed_path as the control being held. The caller has already
// checked that the control is enabled and handled its focus.
InputOutcome press_control(FormState& form, const Catalog& catalog, TextSystem text,
                           const ControlPath& path, const std::string& name,
                           const std::string& type, bool double_click, float x, float y,
                           InputTime now) {
  InputOutcome out;
  const ChildRect r = control_rect_at_path(form, catalog, path);
  ControlNode& node = control_at_path_mut(form, path);
  if (type == "Scene3D" || type == "AIObserver") return view_press(form, catalog, path, name, type, double_click, x, y);
  if (type == "MenuBar") {
    if (auto index = menubar_item_at(form, catalog, path, x, y)) return menu_open_top_item(form, path, *index);
    return out;
  }
  if (type == "ToolBar") {
    const auto rects = toolbar_item_rects(form, catalog, path);
    for (size_t i = 0; i < rects.size(); ++i)
      if (inside(rects[i], x, y)) {
        // The index of the held button is kept in the drag, and moves do nothing until it ends.
        form.part_drag = PartDrag{PartDrag::Kind::ToolBarButton, path, {}, 0, 0, 0, i, 0, 0, false};
        out.redraw = true;
        return out;
      }
    return out;
  }
  if (type == "ScrollBar") {
    const bool horizontal = prop_text(node, "orientation") == "horizontal";
    const float t = horizontal ? x : y;
    const ScrollBarGeometry g = scrollbar_geometry(node, catalog, r);
    if (g.thumb_start <= t && t < g.thumb_start + g.thumb_length) {
      // The grab is the distance from the thumb's start to the pointer: a thumb at 40 pressed at
      // 46 gives 6. part_drag_step subtracts it so the thumb stays under the same point.
      form.part_drag = PartDrag{PartDrag::Kind::ScrollBarThumb, path, {}, t - g.thumb_start, 0, 0, 0, 0, 0, false};
      out.redraw = true;
      return out;
    }
    const float step = scrollbar_page_amount(node, catalog);
    // A press on the track moves one page towards the pointer. It starts no drag, and the value is
    // clamped when it is set.
    const float value = prop_number(node, catalog, "value") + (t < g.thumb_start ? -step : step);
    if (scrollbar_set_value(node, catalog, value)) outcome_with_event(out, name, "on_change");
    return out;
  }
  if (type == "Expander") {
    // Only the top 32 units, the header, toggle; a press lower down does nothing here.
    if (!(y < r.top + 32)) return out;
    const bool expanded = prop_bool(node, catalog, "expanded");
    node.props["expanded"] = !expanded;
    outcome_with_event(out, name, "on_change");
    // expanded still holds the state from before the toggle, so true means that the control has
    // just collapsed.
    return outcome_with_event(out, name, expanded ? "on_collapse" : "on_expand");
  }
  if (type == "TreeView") {
    // Floor, not truncation, makes a point just above the first row -1, which is refused. The
    // scroll offset is added because rows are counted from the top of the content.
    const double row = std::floor((double{y} - r.top - 2 + node.scroll) / kTreeRowHeight);
    const auto rows = treeview_visible_rows(node.props);
    if (!(row >= 0) || row >= double(rows.size())) return out;
    out.redraw = true;
    const TreeRow& tr = rows[size_t(row)];
    // The expand box is 16 wide, starts 6 from the left edge and moves in 16 for each level. At
    // depth 2 it covers 38 to 54 from the left.
    const float box = r.left + 6 + 16 * float(tr.depth);
    const bool in_box = tr.has_children && box <= x && x < box + 16;
    // A press in the box toggles the row without selecting it, while a double click anywhere on a
    // row with children toggles it too. Toggling comes before selecting, so its event is queued
    // first.
    if (tr.has_children && (double_click || in_box)) outcome_with_event(out, name, tree_toggle_expanded(node, tr.path));
    if (!in_box && treeview_set_selected_path(node, tr.path)) outcome_with_event(out, name, "on_change");
    if (double_click) outcome_with_event(out, name, "on_double_click");
    return out;
  }
  if (type == "ListView") {
    out.redraw = true;
    const double row = std::floor((double{y} - r.top - 2 + node.scroll) / kListViewRowHeight);
    const bool valid = row >= 0 && row < double(prop_item_count(node));
    // Selecting the row that is already selected sends no on_change.
    if (valid && int64_t(row) != trunc_saturate(prop_number(node, catalog, "selected_index"))) {
      listview_set_selected(node, int64_t(row));
      outcome_with_event(out, name, "on_change");
    }
    if (valid && double_click) {
      outcome_with_event(out, name, "on_double_click");
      outcome_with_event(out, name, "on_activate");
    }
    return out;
  }
  if (type == "ComboBox") {
    // Marks the list as showing. The choice of a row is made by the next press, in on_mouse_down.
    form.capture_path = path;
    return outcome_with_event(out, name, "on_click");
  }
  if (type == "ListBox") {
    out.redraw = true;
    const int64_t row = trunc_saturate((double{y} - r.top - 2 + node.scroll) / list_row_height(catalog, node));
    if (row >= 0 && uint64_t(row) < prop_item_count(node) && row != list_selected_index(node, catalog)) {
      list_set_selected(node, row);
      outcome_with_event(out, name, "on_change");
    }
    if (double_click) outcome_with_event(out, name, "on_double_click");
    return out;
  }
  if (type == "Slider") {
    // The value jumps to the pressed point at once, and later moves continue from this path. A
    // redraw is asked for even if the value did not change.
    form.slider_drag_path = path;
    out = slider_set_from_point(form, catalog, path, x, y);
    out.redraw = true;
    return out;
  }
  if (type == "Led") return outcome_with_event(out, name, "on_click");
  if (type == "NumericInput") {
    // Width of the step zone at each end: 0.95 of the height held between 24 and 40, but at most
    // 0.28 of the width, so the middle stays free. At 200 by 30 it is 28.5; at 80 by 30 the width
    // limits it to 22.4.
    const float z = std::min(0.28f * r.width, std::clamp(0.95f * r.height, 24.0f, 40.0f));
    out.redraw = true;
    float dir = 0;
    if (x <= r.left + z) dir = -1;
    else if (x >= r.left + r.width - z) dir = 1;
    if (dir == 0) return out;
    const float s = std::fabs(prop_number(node, catalog, "step"));
    // The sign of step is dropped, so the right end always counts up. A step of zero is replaced
    // by a tiny positive one.
    const float step = s > 0.000001f ? s : 0.000001f;
    const float value = prop_number(node, catalog, "value");
    const auto [lo, hi] = range_bounds(prop_number(node, catalog, "minimum"), prop_number(node, catalog, "maximum"));
    const float next = std::clamp(value + dir * step, lo, hi);
    // At a bound the clamp returns the old value, and no on_change is sent.
    if (std::fabs(next - value) > 0.000000001f) {
      node.props["value"] = number_value(next);
      outcome_with_event(out, name, "on_change");
    }
    return out;
  }
  if (type == "Splitter") {
    const std::string align = vesk_pal::ascii_lower(prop_text_or_default(node, catalog, "align"));
    // The empty path is the form, which has no parent to search, and a splitter that is not docked
    // to a side has nothing to resize.
    if (path.empty() || (align != "left" && align != "right" && align != "top" && align != "bottom")) return out;
    ControlPath parent(path.begin(), path.end() - 1);
    const ControlNode& container = control_at_path(form, parent);
    // Looks back from the splitter for the nearest earlier sibling that is visible and docked to
    // the same side. That one is resized. When there is none, no drag starts.
    for (size_t i = path.back(); i-- > 0;) {
      const ControlNode& sib = container.children[i];
      if (vesk_pal::ascii_lower(prop_text_or_default(sib, catalog, "align")) != align || !prop_bool(sib, catalog, "visible")) continue;
      ControlPath target = parent;
      target.push_back(i);
      const ChildRect tr = control_rect_at_path(form, catalog, target);
      const bool horizontal = align == "left" || align == "right";
      // The target's size along the drag axis and the pointer's position on that axis are kept,
      // because splitter_step adds the travel to this starting size.
      form.part_drag = PartDrag{PartDrag::Kind::SplitterResize, path, target, 0,
                                horizontal ? tr.width : tr.height, horizontal ? x : y, 0, 0, 0, false};
      out.redraw = true;
      return out;
    }
    return out;
  }
  if (type == "Trend") {
    // The chart's pause button and legend are where its last drawing put them (its record);
    // elsewhere, or before any drawing, a press pans (a double click pins the window at now).
    TrendState* state = trend_state_for(form, node);
    if (!state) return out;
    const auto [mode, span] = trend_view_settings(form, catalog, path);
    auto inside = [&](float left, float top, float width, float height) {
      return left <= x && x < left + width && top <= y && y < top + height;
    };
    const std::optional<TrendDrawRecord>& drawn = state->last_layout;
    if (drawn && drawn->chip_drawn && inside(drawn->chip_x, drawn->chip_y, drawn->chip_width, 18)) {
      // In history mode the button moves the window's end to now and drops the zoom, so view_end
      // stays set. In other modes it toggles: a chart with a set end resumes and a running one
      // pauses.
      if (mode == "history") {
        state->view_end = now.unix_secs;
        state->zoom_span.reset();
      } else if (state->view_end) {
        trend_resume(*state);
      } else {
        trend_pause(*state, mode, span, now.unix_secs);
      }
      // Read after the change above, so the property matches whether the window is held.
      node.props["paused"] = state->view_end.has_value();
      out.redraw = true;
      return out;
    }
    if (drawn)
      for (const TrendLegendChip& chip : drawn->legend) {
        if (!inside(chip.x, chip.y, chip.width, chip.height)) continue;
        auto s = std::find_if(state->series.begin(), state->series.end(),
                              [&](const TrendSeries& t) { return t.name == chip.series; });
        // The press is used up even if the drawn series is no longer in the state; otherwise its
        // visibility flips.
        if (s != state->series.end()) s->visible = !s->visible;
        out.redraw = true;
        return out;
      }
    if (!double_click) {
      const auto [t0, t1] = trend_time_window(*state, mode, span, now.unix_secs);
      (void)t0;
      // Stores the window's current end and the press position as the base for the pan. The chart
      // is not paused yet; part_drag_step does that once the pointer has moved far enough.
      form.part_drag = PartDrag{PartDrag::Kind::TrendPan, path, {}, 0, 0, 0, 0, t1, x, false};
      out.redraw = true;
      return out;
    }
    if (mode == "history") {
      state->view_end = now.unix_secs;
      state->zoom_span.reset();
    } else {
      trend_resume(*state);
    }
    node.props["paused"] = state->view_end.has_value();
    out.redraw = true;
    return out;
  }
  if (type == "VisionView") {
    // Without a frame there is no image point and no region drag starts, but the control still
    // becomes the pressed one below. The view rectangle is stored so that later moves map the same
    // way as this press.
    if (auto p = vision_view_image_point(form, name, r, x, y))
      form.roi_drag = RoiDrag{path, name, r, p->first, p->second};
  } else if (type == "TextBox" || type == "Memo") {
    return press_text_entry(form, catalog, text, path, double_click, x, y);
  } else if (type == "AIChat") {
    return press_aichat(form, catalog, text, path, double_click, x, y);
  }
  // scroll_drag_step clears this again if the press turns into a scroll.
  form.pressed_path = path;
  out.redraw = true;
  return out;
}

}  // namespace input_detail

}  // namespace vesk_ui
