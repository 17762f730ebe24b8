// The JSON views of view states: snapshots with their fixed keys and rounding, the face state
// of the state dump, and view states read from a JSON description.
#include "vesk-ui/snapshots.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "vesk-render/draw.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"
#include "view_draw.h"

namespace vesk_ui {

namespace {

// An f32 as the double its shortest text reads back as, so 1.23f prints as 1.23.
Json f32_json(float v) {
  // JSON has no NaN or infinity, so these become null.
  if (!std::isfinite(v)) return Json(nullptr);
  char buf[32];
  // Widening 1.23f directly would print as 1.2300000190734863. The shortest form always fits the
  // 32 bytes, but to_chars writes no terminator, hence the string built from its end pointer.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return Json(std::strtod(std::string(buf, r.ptr).c_str(), nullptr));
}

}  // namespace

// Halves round away from zero: −0.125 becomes −0.13. NaN and infinity pass through and are turned
// into null by f32_json.
float snapshot_r2(float v) {
  return std::round(v * 100.0f) / 100.0f;
}
double snapshot_r3(double v) {
  return std::round(v * 1000.0) / 1000.0;
}

std::optional<Json> game_body2d_snapshot(const GameView2DState& scene, BodyHandle body) {
  // A handle that no longer finds a body gives no snapshot, not an empty object.
  const veskphy2d::Body2D* b = scene.world.bodies.get(body);
  if (!b) return std::nullopt;
  Json out = Json::object();
  out["name"] = b->name;
  // Rounding comes before f32_json, which then prints the rounded float without binary tail
  // digits.
  out["pos"] = {f32_json(snapshot_r2(b->position.x)), f32_json(snapshot_r2(b->position.y))};
  out["vel"] = {f32_json(snapshot_r2(b->velocity.x)), f32_json(snapshot_r2(b->velocity.y))};
  out["is_trigger"] = b->is_trigger;
  out["is_hero"] = scene.hero && *scene.hero == body;
  return out;
}

std::optional<Json> game_body3d_snapshot(const GameView3DState& scene, BodyHandle body) {
  const veskphy3d::Body3D* b = scene.world.bodies.get(body);
  if (!b) return std::nullopt;
  Json out = Json::object();
  out["name"] = b->name;
  out["pos"] = {f32_json(snapshot_r2(b->position.x)), f32_json(snapshot_r2(b->position.y)),
                f32_json(snapshot_r2(b->position.z))};
  out["vel"] = {f32_json(snapshot_r2(b->linear_velocity.x)),
                f32_json(snapshot_r2(b->linear_velocity.y)),
                f32_json(snapshot_r2(b->linear_velocity.z))};
  return out;
}

namespace {

// Decides whether a value counts as set: non-empty text, true, and numbers other than zero do, NaN
// included. Null, arrays and objects don't, even when they have content.
bool qualifies(const Json& value) {
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) {
    const double d = value.get<double>();
    return d != 0 || std::isnan(d);
  }
  return false;
}

// A missing key, a short array or an entry that isn't a number reads as 0, so a partial
// description still gives a position.
double coordinate(const Json& description, const char* key, size_t i) {
  auto it = description.find(key);
  if (it == description.end() || !it->is_array() || i >= it->size() || !(*it)[i].is_number())
    return 0;
  return (*it)[i].get<double>();
}

Json member_or_null(const Json& description, const char* key) {
  auto it = description.find(key);
  return it == description.end() ? Json(nullptr) : *it;
}

}  // namespace

// With an empty key the first item is taken whatever its shape. Otherwise it is the first whose
// "values" object holds the key with a value that passes qualifies; a key present with 0 or false
// is passed over.
std::optional<Json> scene_item_snapshot(const std::vector<SceneItem>& items, std::string_view key) {
  for (const SceneItem& item : items) {
    const Json& d = item.description;
    if (!key.empty()) {
      if (!d.is_object()) continue;
      auto values = d.find("values");
      if (values == d.end() || !values->is_object()) continue;
      auto v = values->find(key);
      if (v == values->end() || !qualifies(*v)) continue;
    }
    // A description that isn't an object is treated as an empty one, so each key is still written:
    // nulls, and 0, 0, 0 for "at".
    const Json desc = d.is_object() ? d : Json::object();
    Json out = Json::object();
    out["view"] = item.view;
    out["name"] = member_or_null(desc, "path");
    out["tag"] = member_or_null(desc, "tag");
    // The middle of the item's box: min [0, 1, 2] and max [1, 2, 5] give [0.5, 1.5, 3.5]. An
    // absent bound counts as 0, so min 4 without max gives 2.
    Json at = Json::array();
    for (size_t i = 0; i < 3; ++i)
      at.push_back(snapshot_r3((coordinate(desc, "min", i) + coordinate(desc, "max", i)) / 2));
    out["at"] = std::move(at);
    out["size"] = member_or_null(desc, "size");
    out["values"] = member_or_null(desc, "values");
    return out;
  }
  return std::nullopt;
}

Json rect_to_json(const std::array<float, 4>& rect) {
  Json out = Json::array();
  for (float v : rect) {
    const float r = std::round(v);
    // The bound must be checked before the cast, because converting a float outside the int64
    // range is undefined behaviour. Such values are written as null, which keeps the four
    // positions in place.
    if (std::isfinite(r) && std::fabs(r) < 9.0e15f)
      out.push_back(static_cast<int64_t>(r));
    else
      out.push_back(nullptr);
  }
  return out;
}

// Takes the first array that starts with two numbers and ignores further elements: ["a", 1]
// followed by [3, 4, 5] gives 3 and 4.
std::optional<std::pair<float, float>> first_number_pair(const std::vector<Json>& values) {
  for (const Json& v : values)
    if (v.is_array() && v.size() >= 2 && v[0].is_number() && v[1].is_number())
      return std::pair{v[0].get<float>(), v[1].get<float>()};
  return std::nullopt;
}

// ---- the face state of the dump ----------------------------------------------------------------

std::optional<Json> view_face_state(const FormState& form, const Catalog& catalog,
                                    const ControlPath& path) {
  const ControlNode& node = control_at_path(form, path);
  // The same lookup by name that the Scene3D and RobotArm3D faces use to choose what they draw, so
  // the reported source matches the picture.
  const bool viewport = form.views.viewport_images.contains(node.name);
  if (node.type_name == "Scene3D") return Json{{"source", viewport ? "viewport" : "preview"}};
  if (node.type_name == "RobotArm3D") return Json{{"source", viewport ? "viewport" : "software"}};
  if (node.type_name != "AIObserver") return std::nullopt;
  const ChildRect r = control_rect_at_path(form, catalog, path);
  const std::string mode = prop_text_or_default(node, catalog, "view_mode");
  if (mode == "digit_pad") {
    // The pad has three numbers, but rect_to_json takes four; the 0 fills the last place and is
    // erased again after rounding.
    const auto pad = views::digit_pad_layout(r.left, r.top, r.width, r.height);
    Json whole = rect_to_json({pad[0], pad[1], pad[2], 0});
    whole.erase(3);
    return Json{{"pad", std::move(whole)}};
  }
  if (mode == "fork_tree") {
    // Without an observed model the list of cards stays empty, but the key is still written.
    const AiModelState* model = observed_ai_model(form, prop_text(node, "target"));
    Json cards = Json::array();
    if (model)
      for (const auto& c :
           views::revision_rows_layout(r.left, r.top, r.width, r.height, model->revisions.size()))
        cards.push_back(rect_to_json({c.x, c.y, c.w, c.h}));
    return Json{{"cards", std::move(cards)}};
  }
  return std::nullopt;
}

}  // namespace vesk_ui
