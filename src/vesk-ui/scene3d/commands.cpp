// The command surface of Scene3D controls: the v2 commands, camera flights, playback,
// highlighting and focusing (scene3d_v2_action), then the statistics, picking, dumps, the check
// report and the spatial queries (scene3d_command). A failing command changes nothing.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <compare>
#include <limits>

#include "vesk-fm/strict.h"
#include "vesk-pal/text.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk-ui/tick.h"
#include "vesk3d/scene/check.h"
#include "vesk3d/scene/dump.h"
#include "vesk3d/scene/scenario.h"
#include "vesk3d/world/action.h"
#include "vesk3d/world/frame.h"
#include "vesk3d/world/pick.h"

namespace vesk_ui {

using vesk_pal::cat;
using vesk_pal::fail;
using vesk_pal::Result;

namespace {

using V3 = vesk3d::Vec3;
using vesk3d::Aabb;
using vesk3d::operator+;
using vesk3d::operator-;
using vesk3d::operator*;

Json vec3_json(const V3& v) { return Json::array({f32_json(v[0]), f32_json(v[1]), f32_json(v[2])}); }

// This reply stands for a control without a V2 scene. Clearing the preset and asking v2_stats for
// such a control both return it, so scripts see one shape in either case.
Json fm_mode_object() { return Json{{"preset", ""}, {"mode", "fm"}}; }

// A missing argument and one of the wrong type both come back as nullopt, so callers supply their
// default with value_or and never fail on an optional number.
std::optional<double> arg_number(const Json& args, size_t i) {
  if (i < args.size() && args[i].is_number()) return args[i].get<double>();
  return std::nullopt;
}

// Three numbers as an array, or a text holding one in JSON.
std::optional<V3> point_arg(const Json& v) {
  // The pointer lets both accepted forms share the checks below. The parsed value is declared
  // outside the branch because the pointer may refer to it until the function returns.
  const Json* a = &v;
  Json parsed;
  if (v.is_string()) {
    // With exceptions turned off, malformed text yields a discarded value instead of a throw,
    // which the next line turns into nullopt.
    parsed = Json::parse(v.get<std::string>(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    a = &parsed;
  }
  if (!a->is_array() || a->size() != 3) return std::nullopt;
  V3 p{};
  for (size_t k = 0; k < 3; ++k) {
    if (!(*a)[k].is_number()) return std::nullopt;
    p[k] = (*a)[k].get<float>();
  }
  return p;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so each character counts
// once. "泵1" has four bytes and gives 2.
size_t utf8_chars(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// "；是不是 {}？" for the closest candidate within max(characters / 3, 2) edits, the first of
// equals; empty when none is that close.
template <class Names>
std::string closest_hint(std::string_view name, const Names& candidates) {
  // Measured in characters, because a Chinese character takes three bytes and a byte count would
  // allow far too many edits. A name of 4 characters allows max(1, 2) = 2 edits, one of 12 allows
  // 4.
  const size_t limit = std::max<size_t>(utf8_chars(name) / 3, 2);
  const std::string lowered = vesk_pal::ascii_lower(name);
  std::optional<std::pair<size_t, std::string_view>> best;
  for (std::string_view candidate : candidates) {
    const auto scored = vesk_fm::fm_score_candidate(lowered, candidate);
    if (scored.first <= limit && (!best || scored.first < best->first)) best = scored;
  }
  return best ? cat("；是不是 ", best->second, "？") : std::string();
}

// Starts at 1, so the node at index 0 is never offered as a suggestion. The views point into the
// scene's own strings and are valid only while the scene lives.
std::vector<std::string_view> node_paths(const vesk3d::CompiledScene& scene) {
  std::vector<std::string_view> out;
  for (size_t i = 1; i < scene.nodes.size(); ++i) out.push_back(scene.nodes[i].path);
  return out;
}

// Devices written in the scene itself, not those inside Part bodies.
std::vector<std::string_view> device_hint_names(const vesk3d::CompiledScene& scene) {
  std::vector<std::string_view> out;
  for (const vesk3d::SceneDevice& d : scene.devices)
    if (d.path.find('/') == std::string::npos) out.push_back(d.path);
  return out;
}

// Null covers an unknown name, an empty path and a control of another type alike. The pointer
// refers into the form, so it must not be kept across a change to the control tree.
const ControlNode* scene_control(const FormState& form, std::string_view name) {
  const auto path = find_control_path(form, name);
  if (!path || path->empty()) return nullptr;
  const ControlNode& node = control_at_path(form, *path);
  return node.type_name == "Scene3D" ? &node : nullptr;
}

// Looks up without inserting, so asking about a control does not create a V2 scene for it. The
// state is reached through a shared pointer, which is why a const form still gives a mutable
// state.
V2State* v2_of(const FormState& form, std::string_view control) {
  auto it = form.scene3d.v2.find(std::string(control));
  return it == form.scene3d.v2.end() ? nullptr : it->second.get();
}

// What a query evaluates with: the compiled scene, the control's joint motion (fresh when it has
// none) and the variables at its time.
struct Prepared {
  SharedCompiledScene scene;
  vesk3d::JointMotion motion;
  vesk3d::ExprVars vars;
};

// The order matters: the variables need the devices of the compiled scene, and a fresh joint
// motion needs both the joints and the variables.
Prepared prepare(const FormState& form, const Catalog& catalog, const ControlNode& control) {
  Prepared p;
  p.scene = build_scene3d(form, catalog, control);
  auto it = form.scene3d.controls.find(control.name);
  if (it != form.scene3d.controls.end() && it->second.motion) {
    // The motion is copied, so a query works on its own pose and the running one stays with the
    // control. The variables use that motion's time to match it.
    p.motion = *it->second.motion;
    p.vars = build_scene_vars(form, p.scene->devices, p.motion.time);
  } else {
    p.vars = build_scene_vars(form, p.scene->devices, 0);
    p.motion = vesk3d::joint_motion_new(p.scene->joints, p.vars);
  }
  return p;
}

// Evaluates one frame at the prepared pose and takes the bounds from it. The result is indexed
// like scene.nodes, which is what lets callers use a node index from path_index directly. A box
// may be empty, so callers test for that before measuring.
std::vector<Aabb> evaluated_boxes(const Prepared& p) {
  const vesk3d::RenderFrame frame = vesk3d::evaluate_scene_frame(*p.scene, p.vars, p.motion, 1, {});
  return vesk3d::scene_node_bounds(*p.scene, frame);
}

// For non-empty boxes at most one of the two differences per axis is positive, and that is the
// gap. Gaps of 3, 4 and 0 give a distance of 5. Boxes that touch or overlap on every axis give 0.
float box_distance(const Aabb& a, const Aabb& b) {
  float sum = 0;
  for (int k = 0; k < 3; ++k) {
    const float g = std::max({0.0f, b.min[k] - a.max[k], a.min[k] - b.max[k]});
    sum += g * g;
  }
  return std::sqrt(sum);
}

// Multiplies the shared length of the three axes. Shared lengths of 2, 1 and 0.5 give 1. The clamp
// to 0 is needed because two negative lengths would otherwise multiply to a positive volume for
// boxes that are apart.
float overlap_volume(const Aabb& a, const Aabb& b) {
  float v = 1;
  for (int k = 0; k < 3; ++k) v *= std::max(0.0f, std::min(a.max[k], b.max[k]) - std::max(a.min[k], b.min[k]));
  return v;
}

// ---- v2 commands -------------------------------------------------------------------------------

Result<Json> v2_toggle(FormState& form, std::string_view control, const Json& args) {
  // The text as typed is kept for the reply, while the comparison below uses a trimmed, lower-case
  // copy. A missing argument becomes an empty text and ends in the unknown-switch failure.
  const std::string raw = args.size() > 0 && args[0].is_string() ? args[0].get<std::string>() : std::string();
  V2State* s = v2_of(form, control);
  if (!s) return fail(cat(control, " 尚未加载 Vesk3D V2 场景，请先调用 v2_preset(...) 或 v2_action(...)"));
  const std::string feature = vesk_pal::ascii_lower(vesk_pal::trim(raw));
  vesk3d::World3D& w = s->world;
  bool enabled = false;
  if (feature == "bloom") {
    // An intensity up to 0.01 counts as off, so the switch then turns bloom on.
    if (w.post.bloom_intensity > 0.01f) {
      w.post.bloom_intensity = 0;
    } else {
      // Switching on restores the saved strength but at least 0.45, so the effect is visible even
      // when little or none was saved: 0.2 becomes 0.45, 0.8 stays 0.8.
      w.post.bloom_intensity = std::max(s->saved_bloom, 0.45f);
      enabled = true;
    }
  } else if (feature == "fxaa") {
    enabled = w.post.fxaa = !w.post.fxaa;
  } else if (feature == "fog") {
    if (w.fog.mode != vesk3d::FogMode::Off) {
      w.fog.mode = vesk3d::FogMode::Off;
    } else {
      // The saved fog may itself be off, so the reported state is read back from the restored mode
      // rather than assumed to be on.
      w.fog = s->saved_fog;
      enabled = w.fog.mode != vesk3d::FogMode::Off;
    }
  } else if (feature == "skybox") {
    enabled = w.skybox = !w.skybox;
  } else if (feature == "wireframe") {
    enabled = s->wireframe = !s->wireframe;
  } else if (feature == "paused" || feature == "pause") {
    enabled = s->paused = !s->paused;
  } else {
    return fail(cat("不支持的开关 '", feature, "'（可选：bloom, fxaa, fog, skybox, wireframe, paused）"));
  }
  return Json{{"feature", raw}, {"enabled", enabled}};
}

Result<Json> v2_action(FormState& form, std::string_view control, const Json& args) {
  if (args.empty()) return fail("v2_action 需要一个 JSON 字典或字符串参数");
  // The subscript creates the slot, and a control without a V2 scene starts from a blank one. This
  // lets v2_action work with no preset loaded, where v2_toggle refuses. The reference keeps later
  // lines working on the stored state.
  std::shared_ptr<V2State>& slot = form.scene3d.v2[std::string(control)];
  if (!slot) slot = std::make_shared<V2State>(v2_blank_scene());
  nlohmann::json payload;
  if (args[0].is_string()) {
    try {
      payload = nlohmann::json::parse(args[0].get_ref<const std::string&>());
    } catch (const nlohmann::json::exception& e) {
      return fail(cat("无效 JSON: ", e.what()));
    }
  } else {
    // A structured argument is rebuilt through its text as the nlohmann::json that the payload
    // variable holds, so both argument forms reach dispatch_action alike.
    payload = nlohmann::json::parse(args[0].dump());
  }
  Json reply = vesk3d::dispatch_action(slot->world, payload);
  // A reply without "ok" counts as a failure, and a success without "result" gives null, so the
  // caller gets either a value or an error text.
  if (reply.value("ok", false)) return reply.contains("result") ? reply["result"] : Json(nullptr);
  return fail(reply.value("error", std::string()));
}

// The arguments are target, yaw, pitch, distance, projection and duration. Only the target is
// required, and it is checked before anything in the form changes.
Result<Json> fly_to(FormState& form, const Catalog& catalog, const ControlNode& control, const Json& args) {
  const std::optional<V3> target = args.empty() ? std::nullopt : point_arg(args[0]);
  if (!target) return fail("fly_to 第 1 个参数 target 要写成 [x, y, z]");
  SceneCameraFlight f;
  f.to_target = *target;
  const float yaw = static_cast<float>(arg_number(args, 1).value_or(0));
  f.to_pitch = std::clamp(static_cast<float>(arg_number(args, 2).value_or(25)), -89.5f, 90.0f);
  f.to_distance = std::max(static_cast<float>(arg_number(args, 3).value_or(50)), 0.5f);
  f.projection = args.size() > 4 && args[4].is_string() ? args[4].get<std::string>() : std::string("perspective");
  f.duration = std::clamp(static_cast<float>(arg_number(args, 5).value_or(1.15)), 0.05f, 10.0f);
  // clamp lets NaN through because both of its comparisons are false, so NaN is replaced here with
  // the shortest duration. An ordinary value such as 60 has already been cut to 10.
  if (std::isnan(f.duration)) f.duration = 0.05f;
  // The start pose comes from the control's own properties, with this point used when the target
  // property is absent or is not three numbers.
  f.from_target = V3{0, 2, 0};
  if (const Json* t = prop_own(control, "target"))
    if (auto p = point_arg(*t)) f.from_target = *p;
  f.from_yaw = prop_number(control, catalog, "yaw");
  f.from_pitch = prop_number(control, catalog, "pitch");
  const float distance = prop_number(control, catalog, "distance");
  // Without a usable distance property the flight starts at its final distance, so the camera
  // turns and moves without zooming.
  f.from_distance = distance > 0.1f ? distance : f.to_distance;
  // The short way round.
  float d = std::fmod(yaw - f.from_yaw + 180, 360.0f);
  // fmod keeps the sign of its first operand, so a negative remainder is moved into 0 to 360
  // before the half turn is taken off again.
  if (d < 0) d += 360;
  // The end yaw lies within half a turn of the start and may leave the 0 to 360 range. From 350 to
  // 10 the remainder is -160, then 200, and the end is 350 + 200 - 180 = 370, a turn of +20.
  // Wrapping the result would make the camera go the long way.
  f.to_yaw = f.from_yaw + d - 180;
  Scene3DRuntime& rt = form.scene3d.controls[control.name];
  // A camera override left by focus is dropped when a flight is set.
  rt.camera.reset();
  rt.flight = std::move(f);
  return Json(nullptr);
}

Result<Json> play(FormState& form, const Catalog& catalog, const ControlNode& control,
                  const vesk3d::CompiledScene& scene, const Json& args) {
  const std::string name = args.size() > 0 && args[0].is_string() ? args[0].get<std::string>() : std::string();
  // An empty name skips the lookup and goes on to clear the scenario property. Any other name must
  // be found first, so an unknown scenario fails before the form is touched.
  if (!name.empty())
    if (auto found = vesk3d::find_scenario(scene.scenarios, name); !found) return fail(found.error());
  // The name lives in a node of the form that the next call is allowed to change, so a copy is
  // taken and used from here on.
  const std::string control_name = control.name;
  set_control_property(form, catalog, control_name, "scenario", name);
  form.scene3d.controls[control_name].scenario = std::make_pair(name, -1.0f);
  return Json(nullptr);
}

Result<Json> focus(FormState& form, const Catalog& catalog, const ControlNode& control,
                   const vesk3d::CompiledScene& scene, const std::vector<std::string>& names) {
  Scene3DRuntime& rt = form.scene3d.controls[control.name];
  // An empty list is a request to let go: the override is removed and the control falls back to
  // its usual camera.
  if (names.empty()) {
    rt.camera.reset();
    return Json(nullptr);
  }
  const std::vector<Aabb> boxes = evaluated_boxes(prepare(form, catalog, control));
  // Starts inside out, with the minimum at plus infinity and the maximum at minus infinity, so the
  // first real box replaces every bound and no special first case is needed.
  Aabb joint{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
              std::numeric_limits<float>::infinity()},
             {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
              -std::numeric_limits<float>::infinity()}};
  for (const std::string& name : names) {
    auto it = scene.path_index.find(name);
    // Names that have no box are passed over, and one name without extent does not spoil the focus
    // on the others. The index comes from the scene passed in while the boxes come from the one
    // prepare returns, hence the range test.
    if (it == scene.path_index.end() || it->second >= boxes.size()) continue;
    const Aabb& b = boxes[it->second];
    if (b.empty()) continue;
    for (int k = 0; k < 3; ++k) {
      joint.min[k] = std::min(joint.min[k], b.min[k]);
      joint.max[k] = std::max(joint.max[k], b.max[k]);
    }
  }
  // Still inside out means that no name had a box with extent. The camera is then left as it was
  // and the answer is null.
  if (joint.min[0] > joint.max[0]) return Json(nullptr);
  const V3 extent = joint.max - joint.min;
  // The distance is 2.5 times the longest side but at least 3. Things spanning 4 x 2 x 1 are seen
  // from 10, while a unit cube would give 2.5 and gets 3.
  const float radius = 2.5f * std::max({extent[0], extent[1], extent[2]});
  const float distance = std::max(radius, 3.0f);
  const V3 centre = (joint.min + joint.max) * 0.5f;
  rt.camera = SceneCameraOverride{centre, distance};
  // The override keeps the centre in the axes of the evaluated boxes, but the reply is turned into
  // the axes the scene is written in, so a script can compare it with its own coordinates.
  return Json{{"target", vec3_json(vesk3d::point_to_scene_axes(scene.settings.up, centre))},
              {"distance", f32_json(distance)}};
}

// ---- dump text ---------------------------------------------------------------------------------

std::string number_text(const Json& v) {
  if (!v.is_number()) return "?";
  // Integers keep their JSON text. Other numbers take the shortest text that reads back to the
  // same double, so 2.0 prints as "2" and 0.1 as "0.1"; the buffer has room for the longest such
  // text.
  if (v.is_number_integer()) return v.dump();
  const double d = v.get<double>();
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  (void)ec;
  return std::string(buf, end);
}

// An element that is not a number shows as "?" and keeps its place: [1, 2.5, null] gives "[1, 2.5,
// ?]". Something that is not an array gives an empty text.
std::string vector_text(const Json& v) {
  if (!v.is_array()) return {};
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) out += cat(i ? ", " : "", number_text(v[i]));
  return out + "]";
}

std::string member_text(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Compares the exact JSON type. Integers, unsigned integers and floats are separate types there,
// so this suits strings, arrays and objects, and numbers go through member_or_null instead. The
// pointer refers into the given object.
const Json* member_of(const Json& o, const char* key, Json::value_t kind) {
  auto it = o.find(key);
  return it != o.end() && it->type() == kind ? &*it : nullptr;
}

// The static null makes it valid to return a reference for a missing key, so calls can be nested
// without a test: number_text then prints "?" and dump prints "null".
const Json& member_or_null(const Json& o, const char* key) {
  static const Json kNull;
  auto it = o.find(key);
  return it != o.end() ? *it : kNull;
}

// Each optional part is added only when its member is present with the expected type, so one
// function serves walls, openings, reference images and plain things. The order of the parts is
// fixed by the order of the tests here.
std::string item_line(const Json& item) {
  std::string line = cat("  ", member_text(item, "path"), "  ", member_text(item, "type"));
  using T = Json::value_t;
  if (const Json* v = member_of(item, "tag", T::string)) line += cat("  tag=", v->get<std::string>());
  if (const Json* v = member_of(item, "shown", T::string)) line += cat("  shows ", v->get<std::string>());
  // The points are joined in order, for example "[0, 0] -> [4, 0]".
  if (const Json* v = member_of(item, "route", T::array)) {
    std::string route;
    for (size_t i = 0; i < v->size(); ++i) route += cat(i ? " -> " : "", vector_text((*v)[i]));
    line += cat("  route ", route);
  }
  if (const Json* v = member_of(item, "object", T::string)) line += cat("  object=", v->get<std::string>());
  if (const Json* w = member_of(item, "wall", T::object)) {
    line += cat("  wall ", number_text(member_or_null(*w, "length")), " m x ", number_text(member_or_null(*w, "thickness")),
                " m x ", number_text(member_or_null(*w, "height")), " m");
    // Comparing with true is false for null and for every other type, so a missing member needs no
    // test of its own.
    if (member_or_null(*w, "closed") == true) line += " closed";
    if (const Json* os = member_of(*w, "openings", T::array); os && !os->empty()) {
      std::string list;
      for (size_t i = 0; i < os->size(); ++i) list += cat(i ? ", " : "", vesk3d::opening_text_line((*os)[i]));
      line += cat("  openings ", list);
    }
  }
  if (const Json* r = member_of(item, "reference", T::object)) {
    std::string pixels;
    if (const Json* p = member_of(*r, "pixels", T::array); p && p->size() >= 2)
      pixels = cat((*p)[0].dump(), "x", (*p)[1].dump());
    line += cat("  reference ", member_text(*r, "source"), " ", pixels, " px  ", number_text(member_or_null(*r, "scale")),
                " m/px  origin ", vector_text(member_or_null(*r, "origin")));
    if (const Json* ms = member_of(*r, "marks", T::array); ms && !ms->empty()) {
      std::string list;
      for (size_t i = 0; i < ms->size(); ++i) list += cat(i ? ", " : "", vesk3d::mark_text_line((*ms)[i]));
      line += cat("  marks ", list);
    }
  }
  if (const Json* o = member_of(item, "opening", T::object)) {
    line += cat("  at ", number_text(member_or_null(*o, "at")), " width ", number_text(member_or_null(*o, "width")),
                " height ", number_text(member_or_null(*o, "height")), " sill ", number_text(member_or_null(*o, "sill")));
    if (const Json* c = member_of(*o, "center", T::array)) line += cat("  center ", vector_text(*c));
  }
  // Area and position may be present but null, and that is treated like an absent member instead
  // of printing "?" or an empty vector.
  if (auto it = item.find("area"); it != item.end() && !it->is_null()) line += cat("  area ", number_text(*it), " m2");
  if (auto it = item.find("position"); it != item.end() && !it->is_null()) line += cat("  position ", vector_text(*it));
  // Bottom and top are printed only together with a size.
  if (const Json* s = member_of(item, "size", T::array))
    line += cat("  size ", vector_text(*s), "  bottom ", member_or_null(item, "bottom").dump(), "  top ",
                member_or_null(item, "top").dump());
  // The values are printed as raw JSON, so a text keeps its quotes and can be told from a number.
  if (const Json* vs = member_of(item, "values", T::object))
    for (auto it = vs->begin(); it != vs->end(); ++it) line += cat("  ", it.key(), "=", it.value().dump());
  return line;
}

// Builds a headline, then one line per scenario, item and problem. Counts that the dump lacks
// print as null, and a missing up axis prints as y.
std::string dump_text(const Json& dump, const vesk3d::CompiledScene& scene) {
  std::string text = cat(member_text(dump, "scene"), "  Scene3D  up=",
                         dump.contains("up") && dump["up"].is_string() ? dump["up"].get<std::string>() : "y", "  nodes ",
                         member_or_null(dump, "nodes").dump(), "  devices ",
                         dump.contains("devices") && dump["devices"].is_array() ? dump["devices"].size() : 0,
                         "  problems ", member_or_null(dump, "problems").dump(), "  warnings ",
                         member_or_null(dump, "warnings").dump());
  if (const Json& t = member_or_null(dump, "time"); t.is_number()) text += cat("  t = ", number_text(t), " s");
  if (const Json* list = member_of(dump, "scenarios", Json::value_t::array))
    for (const Json& s : *list)
      text += cat("\n  剧本 ", member_text(s, "name"), "：", member_or_null(s, "steps").dump(), " 步，到 ",
                  member_or_null(s, "length").dump(), " s");
  if (const Json* items = member_of(dump, "items", Json::value_t::array))
    for (const Json& item : *items) text += cat("\n", item_line(item));
  // The problems are read from the compiled scene, since the dump is used here only for their
  // count.
  for (const vesk3d::SceneProblem& p : scene.problems) text += cat("\n  ! ", vesk3d::scene_problem_text(p));
  return text;
}

// Accepts whole numbers from 0 and caps them at 2, so 7 gives 2; a missing, negative or fractional
// argument gives 1. The cap is applied in 64 bits, before the narrowing to int.
int detail_arg(const Json& args) {
  if (!args.empty() && args[0].is_number_integer() && args[0].get<int64_t>() >= 0)
    return static_cast<int>(std::min<int64_t>(args[0].get<int64_t>(), 2));
  return 1;
}

// ---- queries -----------------------------------------------------------------------------------

Result<Json> v2_raycast(FormState& form, const Catalog& catalog, const ControlNode& control, const Json& args) {
  // The path is used without a test because scene3d_command has already found this control by name
  // in the same form.
  const ChildRect r = control_abs_rect(form, catalog, *find_control_path(form, control.name));
  // The height is raised to at least 1 to avoid dividing by zero, and the ratio to at least 0.2. A
  // control of 800 x 400 gives 2, one of zero width gives 0.2.
  const float aspect = std::max(r.width / std::max(r.height, 1.0f), 0.2f);
  const float x = static_cast<float>(arg_number(args, 0).value_or(0)), y = static_cast<float>(arg_number(args, 1).value_or(0));
  V2State* s = v2_of(form, control.name);
  // Without a V2 scene the ray simply misses; this is an answer, not a failure.
  if (!s) return Json{{"hit", false}};
  const std::optional<vesk3d::WorldHit> hit = vesk3d::raycast(s->world, x, y, aspect);
  if (!hit) return Json{{"hit", false}};
  return Json{{"hit", true},
              {"name", hit->name},
              {"id", cat("ObjectId { index: ", hit->id.index, ", generation: ", hit->id.generation, " }")},
              {"distance", f32_json(hit->distance)},
              {"point", vec3_json(hit->point)}};
}

// Each branch checks its arguments first and prepares the scene afterwards, so a malformed call
// costs no build. VESK_TRY leaves with the error when a name is unknown. A command that matches no
// branch fails at the end.
Result<Json> queries(FormState& form, const Catalog& catalog, const ControlNode& control, std::string_view command,
                     const Json& args) {
  const std::string& name = control.name;
  if (command == "dump" || command == "dump_text") {
    const Prepared p = prepare(form, catalog, control);
    // A newly made joint motion is used instead of the prepared one, so the dump does not carry
    // the control's running joint movement. The variables still belong to the control's current
    // time.
    const vesk3d::JointMotion fresh = vesk3d::joint_motion_new(p.scene->joints, p.vars);
    const int detail = detail_arg(args);
    if (command == "dump") return Json(vesk3d::scene_summary_json(*p.scene, p.vars, fresh, detail));
    // The text form stops at detail 1: 0 stays 0, while 1 and 2 both give 1.
    const Json dump = vesk3d::scene_summary_json(*p.scene, p.vars, fresh, detail >= 1 ? 1 : 0);
    return Json(dump_text(dump, *p.scene));
  }
  if (command == "check") return scene3d_check_report(form, name, *build_scene3d(form, catalog, control));
  if (command == "where_is") {
    const std::optional<std::string> wanted = command_text_arg(args, 0);
    if (!wanted) return fail("where_is 要一个名字，比如 where_is(\"pump1\")");
    const Prepared p = prepare(form, catalog, control);
    const size_t node = VESK_TRY(require_scene_node(*p.scene, name, *wanted));
    const std::vector<Aabb> boxes = evaluated_boxes(p);
    return Json(vesk3d::dump_scene_node_json(*p.scene, node, boxes, p.vars, false));
  }
  if (command == "gap") {
    const std::optional<std::string> a = command_text_arg(args, 0), b = command_text_arg(args, 1);
    if (!a || !b) return fail("gap 要两个名字");
    const Prepared p = prepare(form, catalog, control);
    const size_t ia = VESK_TRY(require_scene_node(*p.scene, name, *a));
    const size_t ib = VESK_TRY(require_scene_node(*p.scene, name, *b));
    const std::vector<Aabb> boxes = evaluated_boxes(p);
    // A node without extent has no distance to anything, which is reported as null and not as 0,
    // since 0 means touching or overlapping.
    if (boxes[ia].empty() || boxes[ib].empty()) return Json(nullptr);
    const V3 ca = vesk3d::aabb_center(boxes[ia]), cb = vesk3d::aabb_center(boxes[ib]);
    // The gap runs between the box surfaces and centers between their middles. Two unit cubes
    // whose centres are 3 apart along x give a gap of 2 and centers of 3.
    return Json{{"gap", rounded3(box_distance(boxes[ia], boxes[ib]))}, {"centers", rounded3(vesk3d::length(ca - cb))}};
  }
  if (command == "overlaps") {
    const Prepared p = prepare(form, catalog, control);
    const std::vector<Aabb> boxes = evaluated_boxes(p);
    const std::vector<size_t> things = vesk3d::query_objects(p.scene->nodes, boxes);
    Json out = Json::array();
    // The inner loop starts after the outer index, so each pair is reported once and nothing is
    // paired with itself.
    for (size_t i = 0; i < things.size(); ++i)
      for (size_t j = i + 1; j < things.size(); ++j) {
        const float v = overlap_volume(boxes[things[i]], boxes[things[j]]);
        // The threshold drops boxes that merely touch or overlap by a rounding error.
        if (v > 1e-6f)
          out.push_back(Json{{"a", p.scene->nodes[things[i]].path},
                             {"b", p.scene->nodes[things[j]].path},
                             {"volume", rounded3(v)}});
      }
    return out;
  }
  if (command == "above") {
    const std::optional<std::string> wanted = command_text_arg(args, 0);
    if (!wanted) return fail("above 要一个名字");
    const Prepared p = prepare(form, catalog, control);
    const size_t node = VESK_TRY(require_scene_node(*p.scene, name, *wanted));
    const std::vector<Aabb> boxes = evaluated_boxes(p);
    if (boxes[node].empty()) return Json::array();
    return Json(vesk3d::nodes_resting_on(p.scene->nodes, boxes, boxes[node], node));
  }
  if (command == "nearest") {
    const std::optional<std::string> wanted = command_text_arg(args, 0);
    if (!wanted) return fail("nearest 要一个名字");
    const std::string kind = command_text_arg(args, 1).value_or("");
    const Prepared p = prepare(form, catalog, control);
    const size_t node = VESK_TRY(require_scene_node(*p.scene, name, *wanted));
    const std::vector<Aabb> boxes = evaluated_boxes(p);
    std::optional<std::pair<size_t, float>> best;
    // When the named node has no extent the search is skipped, and the answer is null just as when
    // no candidate is left.
    if (!boxes[node].empty())
      for (size_t i : vesk3d::query_objects(p.scene->nodes, boxes)) {
        // The node itself is left out, or it would win with distance 0. An empty kind admits every
        // kind; otherwise the kind name must match exactly.
        if (i == node || (!kind.empty() && kind != vesk3d::node_kind_name(p.scene->nodes[i].kind))) continue;
        const float d = box_distance(boxes[node], boxes[i]);
        // The strict comparison keeps the first of equally near things, so the order from
        // query_objects settles ties, including several that overlap the node at 0.
        if (!best || d < best->second) best = {i, d};
      }
    if (!best) return Json(nullptr);
    return Json{{"path", p.scene->nodes[best->first].path}, {"gap", rounded3(best->second)}};
  }
  if (command == "contains") {
    if (args.empty() || !args[0].is_array() || args[0].size() != 3) return fail("contains 要一个点 [x, y, z]");
    V3 point{};
    for (size_t k = 0; k < 3; ++k) point[k] = args[0][k].is_number() ? args[0][k].get<float>() : 0.0f;
    const Prepared p = prepare(form, catalog, control);
    // The caller's point is in the scene's own axes and the boxes are not, so it is turned by the
    // up matrix before comparing. This is the opposite direction to the reply of focus.
    const V3 at = vesk3d::mat4_transform_point(p.scene->up_matrix, point);
    const std::vector<Aabb> boxes = evaluated_boxes(p);
    std::vector<std::pair<float, size_t>> hits;
    for (size_t i = 1; i < p.scene->nodes.size() && i < boxes.size(); ++i) {
      const Aabb& b = boxes[i];
      // Walls are left out of the answer, as are nodes without extent.
      if (b.empty() || p.scene->nodes[i].kind == vesk3d::NodeKind::Wall) continue;
      bool inside = true;
      // Both ends are inclusive, so a point exactly on a face counts as inside.
      for (int k = 0; k < 3; ++k) inside &= at[k] >= b.min[k] && at[k] <= b.max[k];
      if (!inside) continue;
      const V3 size = b.max - b.min;
      hits.emplace_back(size[0] * size[1] * size[2], i);
    }
    // Smallest volume first puts the innermost thing ahead of what encloses it, such as a cabinet
    // before its room. strong_order gives the total order that sorting requires even for NaN, and
    // the stable sort keeps node order among equal volumes.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
      return std::strong_order(a.first, b.first) < 0;
    });
    Json out = Json::array();
    for (const auto& [volume, i] : hits) out.push_back(p.scene->nodes[i].path);
    return out;
  }
  return fail(cat("Scene3D 没有方法 ", command));
}

}  // namespace

// Infinity and NaN have no JSON number and become null. A result that rounds to a whole number
// becomes an integer, so 2.0004 gives 2 and 1.23456 gives 1.235. The 1e15 limit keeps the
// conversion within int64_t.
Json rounded3(double x) {
  if (!std::isfinite(x)) return nullptr;
  const double r = std::round(x * 1000) / 1000;
  if (r == std::floor(r) && std::fabs(r) < 1e15) return static_cast<int64_t>(r);
  return r;
}

std::optional<std::string> command_text_arg(const Json& args, size_t i) {
  if (args.is_array() && args.size() > i && args[i].is_string()) return args[i].get<std::string>();
  return std::nullopt;
}

// The lookup needs the exact key; near matches serve only for the suggestion in the error. The
// index returned is the one used for scene.nodes and for the evaluated boxes.
Result<size_t> require_scene_node(const vesk3d::CompiledScene& scene, std::string_view control, std::string_view name) {
  if (auto it = scene.path_index.find(std::string(name)); it != scene.path_index.end()) return it->second;
  return fail(cat(control, " 里没有叫 ", name, " 的东西", closest_hint(name, node_paths(scene))));
}

Result<std::vector<std::string>> resolve_scene_names(const Json& args, SceneNameKind kind, std::string_view command,
                                                     const vesk3d::CompiledScene& scene, std::string_view control) {
  std::vector<std::string> names;
  // No argument, null and an empty text all lead to an empty list, which is a success. highlight
  // then clears its marks and focus releases the camera. A single name and a list of names give
  // the same kind of result.
  const Json first = args.is_array() && !args.empty() ? args[0] : Json(nullptr);
  if (first.is_string()) {
    if (!first.get_ref<const std::string&>().empty()) names.push_back(first.get<std::string>());
  } else if (first.is_array()) {
    names = VESK_TRY(v2_action_names(command, first));
  } else if (!first.is_null()) {
    return fail(cat(command, " 要名字或名字的列表，得到 ", first.dump()));
  }
  // Every name is checked before the list is returned, so one unknown name fails the whole command
  // and nothing is applied in part.
  for (const std::string& name : names) {
    if (kind == SceneNameKind::Device) {
      if (vesk3d::scene_find_device(scene.devices, name)) continue;
      return fail(cat(control, " 里没有设备 ", name, closest_hint(name, device_hint_names(scene))));
    }
    if (scene.path_index.contains(name)) continue;
    return fail(cat(control, " 里没有叫这个名字的东西 ", name, closest_hint(name, node_paths(scene))));
  }
  return names;
}

// nullopt means that the command is not handled here, while a failed Result means it was handled
// and went wrong. Callers must keep the two apart, so that other commands can still go to
// scene3d_command.
std::optional<Result<Json>> scene3d_v2_action(FormState& form, const Catalog& catalog, std::string_view control,
                                              std::string_view command, const Json& args) {
  static constexpr std::string_view kCommands[] = {"v2_preset", "v2_action", "v2_toggle", "v2_reset_camera",
                                                   "v2_set_paused", "fly_to", "play", "highlight", "focus"};
  if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) return std::nullopt;
  const ControlNode* node = scene_control(form, control);
  if (!node) return std::nullopt;
  const std::string name(control);
  if (command == "v2_preset") {
    const std::string preset(
        args.size() > 0 && args[0].is_string() ? vesk_pal::trim(args[0].get_ref<const std::string&>()) : "");
    // An empty preset removes the V2 state, and the control reports fm mode again.
    if (preset.empty()) {
      form.scene3d.v2.erase(name);
      return Result<Json>(fm_mode_object());
    }
    // The new scene is built completely before the stored one is replaced, so a preset that fails
    // leaves the current scene in place.
    auto built = build_v2_preset(preset);
    if (!built) return Result<Json>(fail(built.error()));
    auto state = std::make_shared<V2State>(std::move(*built));
    // Taken before the move below, after which the local pointer is empty.
    Json stats = v2_stats(*state);
    form.scene3d.v2[name] = std::move(state);
    return Result<Json>(std::move(stats));
  }
  if (command == "v2_action") return v2_action(form, control, args);
  if (command == "v2_toggle") return v2_toggle(form, control, args);
  if (command == "v2_reset_camera" || command == "v2_set_paused") {
    V2State* s = v2_of(form, control);
    if (!s) return Result<Json>(fail(cat(control, " 尚未加载 Vesk3D V2 场景")));
    if (command == "v2_reset_camera") {
      s->camera = s->default_camera;
      v2_update_camera(*s);
    } else {
      // Only a literal true pauses; a missing argument or any other value resumes. Unlike
      // v2_toggle, repeating the call does not change the state again.
      s->paused = args.size() > 0 && args[0].is_boolean() && args[0].get<bool>();
    }
    return Result<Json>(v2_stats(*s));
  }
  if (command == "fly_to") return fly_to(form, catalog, *node, args);
  // The shared pointer is held until the function returns, so the scene reference passed on stays
  // valid even while play changes a property of the form.
  const SharedCompiledScene scene = build_scene3d(form, catalog, *node);
  if (command == "play") return play(form, catalog, *node, *scene, args);
  if (command == "highlight") {
    auto names = resolve_scene_names(args, SceneNameKind::Device, command, *scene, control);
    if (!names) return Result<Json>(fail(names.error()));
    // Replaces the previous highlights instead of adding to them, so an empty list clears them.
    form.scene3d.controls[name].highlighted = *names;
    return Result<Json>(Json(*names));
  }
  // Focus is what remains once the branches above have returned. A command added to kCommands
  // needs its own branch before this point, or it would run as focus.
  auto names = resolve_scene_names(args, SceneNameKind::Thing, command, *scene, control);
  if (!names) return Result<Json>(fail(names.error()));
  return focus(form, catalog, *node, *scene, *names);
}

// Unlike scene3d_v2_action, this reports an unknown control or a control of another type as an
// error with a message. The two V2 queries are answered first because they need no compiled scene.
Result<Json> scene3d_command(FormState& form, const Catalog& catalog, std::string_view control,
                             std::string_view command, const Json& args) {
  const auto path = find_control_path(form, control);
  if (!path || path->empty()) return fail(cat("没有组件 ", control));
  const ControlNode& node = control_at_path(form, *path);
  if (node.type_name != "Scene3D") return fail(cat(node.type_name, " 没有方法 ", command));
  if (command == "v2_stats") {
    const V2State* s = v2_of(form, control);
    return s ? v2_stats(*s) : fm_mode_object();
  }
  if (command == "v2_raycast") return v2_raycast(form, catalog, node, args);
  return queries(form, catalog, node, command, args);
}

bool form_animates_3d(const FormState& form, const Catalog& catalog) {
  // The flag wins over everything else, so no control is examined while it is set.
  if (form.scene3d.skip_animation) return false;
  const auto moving = form_moving_controls(form);
  for (const MovingControl& m : *moving) {
    if (m.type != "Scene3D" && m.type != "AIObserver") continue;
    // Scene3D controls are asked by path and AIObserver controls by their node. The first one that
    // animates settles the answer, and other types were skipped above.
    if (m.type == "Scene3D" ? scene3d_animates(form, catalog, m.path)
                            : ai_observer_animates(form, catalog, control_at_path(form, m.path)))
      return true;
  }
  return false;
}

}  // namespace vesk_ui
