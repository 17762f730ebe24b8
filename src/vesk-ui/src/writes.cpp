// Property writes: the full path with the per-kind rules (selections, ranges, radio groups),
// the plain path for callers that keep their values consistent themselves, and the hooks both
// run before a value is stored (Region application, Device state changes, Trend pausing).
#include <cmath>
#include <limits>

#include "region.h"
#include "vesk-ui/regions.h"
#include "util.h"
#include "vesk-pal/text.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

namespace {

// A float truncated toward zero (saturating, NaN 0), an integer as it is, anything else -1.
int64_t index_from_value(const Json& v) { return detail::json_integer_saturating(v).value_or(-1); }

// Finds the first item whose text equals the value, or -1. An "items" array set on the control
// itself is searched in place and decides alone; only without one is the list from prop_items
// built.
int64_t item_position(const ControlNode& node, const Json& value) {
  if (!value.is_string()) return -1;
  const std::string& wanted = value.get_ref<const std::string&>();
  if (const Json* items = prop_own(node, "items"); items && items->is_array()) {
    for (size_t i = 0; i < items->size(); ++i) {
      const Json& e = (*items)[i];
      // An item that is not a string is compared by its JSON text, so the number 5 matches "5".
      if (e.is_string() ? e.get_ref<const std::string&>() == wanted : e.dump() == wanted) return static_cast<int64_t>(i);
    }
    return -1;
  }
  const std::vector<std::string> items = prop_items(node);
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == wanted) return static_cast<int64_t>(i);
  return -1;
}

// Writes index and text together so that they cannot disagree. An index without an item clears
// both: with three items, 7 stores -1 and an empty text.
void set_selection(ControlNode& node, int64_t index, const char* text_key) {
  // Negative indices are caught before the cast, which would turn -1 into a huge position.
  std::optional<std::string> text = index < 0 ? std::nullopt : prop_item_at(node, static_cast<size_t>(index));
  if (!text) index = -1;
  node.props.insert_or_assign("selected_index", Json(index));
  node.props.insert_or_assign(text_key, Json(text.value_or(std::string())));
}

// Puts the caret behind the last byte of the new text and drops any marked range, since old
// positions could lie past its end.
void reset_caret(ControlNode& node, const Json& value) {
  node.caret = node.anchor = value.is_string() ? value.get_ref<const std::string&>().size() : 0;
}

bool is_ranged(std::string_view type) {
  return type == "ScrollBar" || type == "ProgressBar" || type == "Slider" || type == "Gauge" ||
         type == "Tank" || type == "NumericInput";
}

// Camera and selection changes of a Scene3D do not rebuild its scene.
bool scene_view_property(std::string_view p) {
  return p == "yaw" || p == "pitch" || p == "target" || p == "distance" || p == "projection" ||
         p == "scenario" || p == "selected";
}

}  // namespace

void list_set_selected(ControlNode& node, int64_t index) { set_selection(node, index, "selected_text"); }

void listview_set_selected(ControlNode& node, int64_t index) { set_selection(node, index, "selected_item"); }

// Returns whether the path changed. The item is the part after the last slash: "a/b/c" selects
// "c", and a path without a slash is its own item.
bool treeview_set_selected_path(ControlNode& node, std::string_view path) {
  if (prop_text(node, "selected_path") == path) return false;
  const size_t slash = path.rfind('/');
  node.props.insert_or_assign("selected_path", Json(std::string(path)));
  node.props.insert_or_assign(
      "selected_item", Json(std::string(slash == std::string_view::npos ? path : path.substr(slash + 1))));
  return true;
}

void range_clamp_value(const Catalog& catalog, ControlNode& node) {
  float a = prop_number(node, catalog, "minimum"), b = prop_number(node, catalog, "maximum");
  // A bound that is NaN takes the value of the other one, so a is NaN afterwards only if both
  // were.
  if (std::isnan(a)) a = b;
  if (std::isnan(b)) b = a;
  const float value = prop_number(node, catalog, "value");
  if (std::isnan(value)) {
    // JSON has no NaN, so null is stored in its place.
    node.props.insert_or_assign("value", Json(nullptr));
    return;
  }
  float v = value;
  // Both bounds missing as numbers: nothing to clamp against, the value stays.
  if (!std::isnan(a)) v = std::clamp(value, std::min(a, b), std::max(a, b));
  node.props.insert_or_assign("value", Json(static_cast<double>(v)));
}

// Unchecks the other checked radio buttons with the same parent and the same group text, and
// returns their names. Buttons without a group under one parent count as one group.
std::vector<std::string> radio_uncheck_group(FormState& form, const Catalog& catalog,
                                             const ControlPath& path) {
  std::vector<std::string> unchecked;
  // The root has no parent, and end() - 1 on an empty path would be invalid.
  if (path.empty()) return unchecked;
  const std::string group = prop_text(control_at_path(form, path), "group");
  ControlPath parent_path(path.begin(), path.end() - 1);
  ControlNode& parent = control_at_path_mut(form, parent_path);
  for (size_t i = 0; i < parent.children.size(); ++i) {
    ControlNode& sibling = parent.children[i];
    if (i == path.back() || sibling.type_name != "RadioButton") continue;
    if (prop_text(sibling, "group") != group || !prop_bool(sibling, catalog, "checked")) continue;
    sibling.props.insert_or_assign("checked", Json(false));
    unchecked.push_back(sibling.name);
  }
  return unchecked;
}

// Must run before the new state is stored, because the old one is read from the control. A real
// change records the previous state, restarts the animation clock at 0 and queues the event.
void device_state_hook(FormState& form, const ControlPath& path, std::string_view property,
                       const Json& value) {
  ControlNode& node = control_at_path_mut(form, path);
  const bool device3d = node.type_name == "Device3D";
  if ((node.type_name != "Device" && !device3d) || property != "state") return;
  const std::string next = json_value_text(value);
  std::string old = prop_text(node, "state");
  // Without a state of its own a device counts as stopped, except that a Device3D takes the state
  // its node has in a built scene. The first scene that has the node ends the search, even if it
  // holds no state text.
  if (old.empty()) {
    old = "stopped";
    if (device3d) {
      for (const auto& [scene, built] : form.built_scenes) {
        auto n = built.node_props.find(node.name);
        if (n == built.node_props.end()) continue;
        auto s = n->second.find("state");
        if (s != n->second.end() && s->second.is_string()) old = s->second.get<std::string>();
        break;
      }
    }
  }
  // Writing the same state again neither restarts the animation nor queues an event.
  if (old == next) return;
  node.props.insert_or_assign("previous_state", Json(old));
  form.device_anim[node.name] = 0;
  // A Device3D whose "object" is its own name changes state without queuing the event.
  if (!(device3d && prop_text(node, "object") == node.name))
    form.pending_events.emplace_back(node.name, "on_state_change");
}

std::pair<std::string, double> trend_view_settings(const FormState& form, const Catalog& catalog,
                                                   const ControlPath& path) {
  const ControlNode& node = control_at_path(form, path);
  double span = 600;
  if (const Json* v = prop_resolved(node, catalog, "time_span")) {
    if (v->is_number()) span = v->get<double>();
    else if (v->is_string())
      span = detail::parse_f64(vesk_pal::trim(v->get_ref<const std::string&>())).value_or(600);
  }
  // The negated test lets NaN in as well: it becomes 600, while a span such as 0.2 or -5 is raised
  // to 1.
  if (!(span >= 1)) span = std::isnan(span) ? 600 : 1;
  return {trend_mode(node.props), span};
}

void trend_mode_hook(FormState& form, const Catalog& catalog, const ControlPath& path,
                     std::string_view property, const Json& value) {
  ControlNode& node = control_at_path_mut(form, path);
  if (node.type_name != "Trend" || (property != "paused" && property != "mode")) return;
  // The new value is not stored yet, so mode is still the one being left; the last branch relies
  // on this to notice a move out of history.
  const auto [mode, span] = trend_view_settings(form, catalog, path);
  const std::string v = detail::trim_lower(json_value_text(value));
  const double now = unix_time_secs_f64();
  auto it = form.trend_states.find(node.name);
  if (it == form.trend_states.end()) return;
  TrendState& state = it->second;
  if (property == "paused") {
    // Unpausing resumes the trend only outside history mode, where the view stays held.
    if (v == "true" || v == "1")
      trend_pause(state, mode, span, now);
    else if (mode != "history")
      trend_resume(state);
  } else if (v == "history") {
    trend_pause(state, mode, span, now);
  } else if (mode == "history") {
    trend_resume(state);
  }
  // Derived from the held view, so that a write to "mode" updates "paused" too.
  node.props.insert_or_assign("paused", Json(state.view_end.has_value()));
}

namespace {

// The start both write paths share: a name that names no control drops the value, a Region
// takes the write as its one-entry map, any other control runs the Device and Trend hooks.
// The path of the control that is to store the value, or none.
std::optional<ControlPath> begin_write(FormState& form, const Catalog& catalog,
                                       std::string_view object, std::string_view property,
                                       Json& value) {
  auto path = find_control_path(form, object);
  if (!path) return std::nullopt;
  if (control_at_path(form, *path).type_name == "Region") {
    PropMap one;
    // The value is moved away here, which is fine only because returning nullopt makes both
    // callers stop.
    one.emplace(std::string(property), std::move(value));
    (void)control_apply_props(form, catalog, object, one);
    return std::nullopt;
  }
  // Both hooks compare the value with what the control still holds, so they have to run before the
  // caller stores it.
  device_state_hook(form, *path, property, value);
  trend_mode_hook(form, catalog, *path, property, value);
  return path;
}

}  // namespace

// Stores just the one property: writing "selected_index" here leaves "selected_text" as it is, and
// props_generation does not change.
void form_set_object_prop(FormState& form, const Catalog& catalog, std::string_view object,
                          std::string_view property, Json value) {
  const auto path = begin_write(form, catalog, object, property, value);
  if (!path) return;
  ControlNode& node = control_at_path_mut(form, *path);
  // Must come before the next line, which moves the value away.
  if (property == "text") reset_caret(node, value);
  node.props.insert_or_assign(std::string(property), std::move(value));
}

void set_control_property(FormState& form, const Catalog& catalog, std::string_view object,
                          std::string_view property, Json value) {
  const auto path = begin_write(form, catalog, object, property, value);
  if (!path) return;

  ControlNode& node = control_at_path_mut(form, *path);
  const std::string_view type = node.type_name;
  // Skipping the count for these writes keeps it from signalling a change for parts, 3D devices
  // and camera moves.
  if (!(type == "Part" || type == "Device3D" || (type == "Scene3D" && scene_view_property(property))))
    ++form.props_generation;

  const bool list = type == "ComboBox" || type == "ListBox";
  // The value can be stored only once, because this moves it; anything a branch needs from it must
  // be read before the call.
  auto store = [&] { node.props.insert_or_assign(std::string(property), std::move(value)); };
  if (property == "text") {
    reset_caret(node, value);
    store();
  } else if (property == "selected_index" && list) {
    // The raw value is not stored; set_selection writes the checked index and its text, so an
    // index past the end ends up as -1.
    list_set_selected(node, index_from_value(value));
  } else if (property == "selected_index" && type == "ListView") {
    listview_set_selected(node, index_from_value(value));
  } else if (property == "selected_text" && list) {
    list_set_selected(node, item_position(node, value));
  } else if (property == "items" && list) {
    // The new items must be in place first, as the selection is then looked up again in them and
    // its text refreshed or cleared.
    store();
    list_set_selected(node, list_selected_index(node, catalog));
  } else if (property == "items" && type == "ListView") {
    store();
    listview_set_selected(node, list_selected_index(node, catalog));
  } else if (property == "selected_item" && type == "ListView") {
    listview_set_selected(node, item_position(node, value));
  } else if (property == "selected_path" && type == "TreeView") {
    treeview_set_selected_path(node, json_value_text(value));
  } else if ((property == "value" || property == "minimum" || property == "maximum") && is_ranged(type)) {
    // Clamping reads all three numbers back from the control, hence the store first. Lowering the
    // maximum from 100 to 50 thus pulls a value of 80 down to 50.
    store();
    range_clamp_value(catalog, node);
  } else if (property == "checked" && type == "RadioButton") {
    // Read before store() empties the value. Only a JSON true unchecks the rest of the group; the
    // text "true" does not.
    const bool uncheck = value.is_boolean() && value.get<bool>();
    store();
    if (uncheck) radio_uncheck_group(form, catalog, *path);
  } else {
    store();
  }
}

}  // namespace vesk_ui
