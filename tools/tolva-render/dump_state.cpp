// The form state dump of the developer tools.
#include "dump_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "vesk-ui/draw.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"
#include "vesk-ui/snapshots.h"
#include "vesk-ui/standard2.h"

namespace tolva_render {

using vesk_ui::Json;

namespace {

// Turns a live form into one JSON value: view, focus, pointer state and animation values, plus a
// flat list of its controls. dump_state builds the top level and calls list_controls, which walks
// the tree with one shared path of child indexes and asks the vesk_ui functions about the control
// at that path. Floats mostly pass through number_json, and by_name sorts the maps by control
// name, so equal states give equal text.
std::string shortest_text(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A whole number as an integer, anything else as the shortest f32 text read back as a double.
Json number_json(float v) {
  // Below 2^53 a whole value is written without a fraction, so 3.0f becomes 3 and -0.0f becomes 0.
  // The bound also keeps the cast to int64_t in range.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9007199254740992.0f)
    return Json(static_cast<int64_t>(v));
  // Going through text avoids the digits a direct widening would show: 0.1f gives 0.1, not
  // 0.10000000149011612.
  return Json(std::strtod(shortest_text(v).c_str(), nullptr));
}

// Numbers as number_json writes them, through arrays and objects.
}  // namespace

void tidy_numbers(Json& v) {
  // Works in place and changes only floating values; integers, strings and nulls stay as they are.
  // Doubles are narrowed to float first, so digits beyond that precision are lost.
  if (v.is_number_float()) v = number_json(v.get<float>());
  else if (v.is_structured())
    for (Json& e : v) tidy_numbers(e);
}

namespace {

// Appends the descendants of node depth first, each parent before its children. The node itself is
// not listed, so the form's root has no entry. On return, path is as it was on entry.
void list_controls(const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog,
                   const vesk_ui::ControlNode& node, vesk_ui::ControlPath& path, Json& out) {
  for (size_t i = 0; i < node.children.size(); ++i) {
    const vesk_ui::ControlNode& child = node.children[i];
    // Must come before the queries below, which find the child by this path. The first child of
    // the root's second child has path [1, 0].
    path.push_back(i);
    const vesk_ui::ChildRect r = vesk_ui::control_rect_at_path(form, catalog, path);
    Json props = Json::object();
    for (const auto& [key, value] : child.props) props[key] = value;
    Json entry = {{"name", child.name},
                  {"type", child.type_name},
                  {"rect", {number_json(r.left), number_json(r.top), number_json(r.width), number_json(r.height)}},
                  {"props", std::move(props)}};
    // Three sources are tried in order and the first that gives a face wins; a later one is asked
    // only while face is null. Without any, the entry has no "face" key.
    Json face = vesk_ui::face_geometry(form, catalog, path);
    if (face.is_null())
      if (auto view = vesk_ui::view_face_state(form, catalog, path)) face = std::move(*view);
    if (face.is_null())
      if (auto plant = vesk_ui::plant_face_state(form, catalog, path, r)) face = std::move(*plant);
    if (!face.is_null()) {
      tidy_numbers(face);
      entry["face"] = std::move(face);
    }
    if (child.type_name == "TextBox" || child.type_name == "Memo" || child.type_name == "AIChat") {
      entry["caret"] = child.caret;
      entry["anchor"] = child.anchor;
      entry["text"] = vesk_ui::prop_text(child, "text");
    }
    // Written only when not zero, so a missing "scroll" means 0.
    if (child.scroll != 0) entry["scroll"] = number_json(child.scroll);
    if (auto it = form.scroll_offsets.find(path); it != form.scroll_offsets.end())
      entry["scroll_offset"] = {number_json(it->second.first), number_json(it->second.second)};
    if (auto it = form.trend_states.find(child.name); child.type_name == "Trend" && it != form.trend_states.end()) {
      const auto [mode, span] = vesk_ui::trend_view_settings(form, catalog, path);
      const auto [t0, t1] = vesk_ui::trend_time_window(it->second, mode, span, 0);
      // The window is given as its length, not its end points; "pinned" tells whether the trend
      // state holds a view_end of its own.
      entry["trend_window"] = {{"seconds", t1 - t0}, {"pinned", it->second.view_end.has_value()}};
    }
    out.push_back(std::move(entry));
    list_controls(form, catalog, child, path, out);
    // Undoes the push above, so the next sibling gets its own index at this depth.
    path.pop_back();
  }
}

// Values by control name, in name order so the dump is stable.
template <class Map, class F>
Json by_name(const Map& map, F&& value) {
  std::vector<std::string> names;
  for (const auto& entry : map) names.push_back(entry.first);
  // The map's own order may vary between runs, so names are sorted before the values are looked up
  // again.
  std::sort(names.begin(), names.end());
  Json out = Json::object();
  for (const std::string& n : names) out[n] = value(map.at(n));
  return out;
}

}  // namespace

// Collects the whole state without changing the form. An empty needs_frame leaves that key out,
// which keeps "not asked" apart from false.
Json dump_state(const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog,
                std::optional<bool> needs_frame) {
  const vesk_ui::ViewTransform view = vesk_ui::form_view_transform(form, catalog);
  Json controls = Json::array();
  vesk_ui::ControlPath path;
  list_controls(form, catalog, form.root, path, controls);
  const vesk_ui::ControlNode* focus = vesk_ui::form_focused_control(form);
  auto name_at = [&](const std::optional<vesk_ui::ControlPath>& p) {
    // No path gives null, so "hover" and "pressed" are present in every dump.
    return p ? Json(vesk_ui::control_at_path(form, *p).name) : Json(nullptr);
  };
  Json state = {{"form", form.name},
                {"view", {{"scale", number_json(view.scale)},
                          {"offset", {number_json(view.offset_x), number_json(view.offset_y)}}}},
                {"focus", focus ? Json(focus->name) : Json(nullptr)},
                {"hover", name_at(form.hover_path)},
                {"pressed", name_at(form.pressed_path)}};
  // The empty path stands for the form itself. Its scroll offset is written here because
  // list_controls covers only the controls below the root.
  if (auto it = form.scroll_offsets.find(vesk_ui::ControlPath{}); it != form.scroll_offsets.end())
    state["scroll_offset"] = {number_json(it->second.first), number_json(it->second.second)};
  if (needs_frame) state["needs_frame"] = *needs_frame;
  state["anim"] = by_name(form.device_anim, [](float v) { return number_json(v); });
  state["pipe_flow"] = by_name(form.pipe_flow_offsets, [](float v) { return number_json(v); });
  state["region_effects"] = by_name(form.region_effects, [](const vesk_ui::RegionEffectState& e) {
    return Json{{"elapsed", number_json(e.elapsed)}, {"phase", number_json(e.phase)}};
  });
  state["controls"] = std::move(controls);
  return state;
}


}  // namespace tolva_render
