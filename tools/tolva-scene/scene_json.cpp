// The JSON forms of compiled scenes: keys in a fixed order, placement components as numbers or
// as the expression texts they were written with.
#include "scene_json.h"

#include <cmath>
#include <cstdio>

namespace tolva_scene {

using namespace vesk3d;

namespace {

// A constant becomes a JSON number and an expression becomes a string, so a reader tells them
// apart by JSON type: a fixed 2 is written as 2, while one written as "a * 2" comes out as that
// text, not evaluated. fixed() yields null for the expression case, and only then is expr()
// dereferenced.
OrderedJson live_json(const LiveNumber& n) {
  if (const float* f = n.fixed()) return tolva3d::json_number(*f);
  return n.expr()->text;
}

// Each component is converted by itself, so one array can mix numbers and expression strings, such
// as [0, "x + 1", 2].
OrderedJson live_vec3_json(const LiveVec3& v) {
  OrderedJson out = OrderedJson::array();
  for (const LiveNumber& n : v) out.push_back(live_json(n));
  return out;
}

// An unset optional becomes JSON null, so the caller's key stays present. It serves single floats
// and the vector types that json_numbers accepts.
template <class T>
OrderedJson optional_json(const std::optional<T>& v) {
  if (!v) return nullptr;
  // The test has to be if constexpr: the branch not chosen is not instantiated, so each T needs to
  // fit only its own helper call.
  if constexpr (std::is_same_v<T, float>) {
    return tolva3d::json_number(*v);
  } else {
    return tolva3d::json_numbers(*v);
  }
}

// Colors without alpha. The 1 only fills the fourth component that hex_color's Vec4 parameter
// needs; passing false keeps it out of the text, so (1, 0, 0) gives "#FF0000".
OrderedJson rgb_json(const std::optional<Vec3>& rgb) {
  if (!rgb) return nullptr;
  return hex_color({(*rgb)[0], (*rgb)[1], (*rgb)[2], 1}, false);
}

// The enum value is the index, so the table must list its words in enumerator order and grow with
// SceneShading. The index is not range checked.
const char* word(SceneShading v) {
  static constexpr const char* kWords[] = {"flat", "lit", "pbr"};
  return kWords[static_cast<size_t>(v)];
}

// A fixed color is written with its alpha even when opaque, so (1, 0, 0, 1) gives "#FF0000FF".
// Otherwise the expression's text is written; both are JSON strings, unlike the number and string
// split in live_json.
OrderedJson live_color_json(const LiveColor& c) {
  if (const Vec4* rgba = c.fixed()) return hex_color(*rgba, true);
  return c.expr()->text;
}

OrderedJson optional_color_json(const std::optional<LiveColor>& c) {
  // Both arms of the conditional must have one type, hence the explicit OrderedJson around
  // nullptr. The same pattern recurs wherever an optional is written inline.
  return c ? live_color_json(*c) : OrderedJson(nullptr);
}

// Writes just the texture's name, or null when the slot is empty; no image data enters the JSON.
OrderedJson map_json(const SharedTexture& t) { return t ? OrderedJson(t->name) : OrderedJson(nullptr); }

// Mixes live values with plain ones: color and opacity may come out as expression texts, while the
// remaining numbers are constants. Shading is null when the node sets none.
OrderedJson material_json(const SceneNode& n) {
  OrderedJson out = OrderedJson::object();
  out["color"] = live_color_json(n.color);
  out["opacity"] = live_json(n.opacity);
  out["transparent"] = n.transparent;
  out["metalness"] = tolva3d::json_number(n.metalness);
  out["roughness"] = tolva3d::json_number(n.roughness);
  out["emissive"] = tolva3d::json_number(n.emissive);
  out["clearcoat"] = tolva3d::json_number(n.clearcoat);
  out["shading"] = n.shading ? OrderedJson(word(*n.shading)) : OrderedJson(nullptr);
  out["uv_scale"] = tolva3d::json_numbers(n.uv_scale);
  out["cast_shadow"] = n.cast_shadow;
  out["receive_shadow"] = n.receive_shadow;
  out["map"] = map_json(n.map);
  out["normal_map"] = map_json(n.normal_map);
  out["metal_rough_map"] = map_json(n.metal_rough_map);
  out["occlusion_map"] = map_json(n.occlusion_map);
  return out;
}

OrderedJson light_json(const SceneNode& n) {
  OrderedJson out = OrderedJson::object();
  out["color"] = rgb_json(n.light_color);
  out["intensity"] = tolva3d::json_number(n.intensity);
  out["range"] = tolva3d::json_number(n.range);
  out["direction"] = tolva3d::json_numbers(n.direction);
  out["inner_angle"] = tolva3d::json_number(n.inner_angle);
  out["outer_angle"] = tolva3d::json_number(n.outer_angle);
  return out;
}

// Text and subtitle are written from their source strings. The three optional colors and
// max_distance keep their keys and become null when unset.
OrderedJson label_json(const SceneLabel& l) {
  OrderedJson out = OrderedJson::object();
  out["text"] = l.text_source;
  out["subtitle"] = l.subtitle_source ? OrderedJson(*l.subtitle_source) : OrderedJson(nullptr);
  out["style"] = l.style == LabelStyle::Callout ? "callout" : "plain";
  out["size"] = tolva3d::json_number(l.size);
  out["color"] = live_color_json(l.color);
  out["background"] = optional_color_json(l.background);
  out["border_color"] = optional_color_json(l.border_color);
  out["accent"] = optional_color_json(l.accent);
  out["avoid_overlap"] = l.avoid_overlap;
  out["max_distance"] = optional_json(l.max_distance);
  out["priority"] = l.priority;
  out["leader_height"] = tolva3d::json_number(l.leader_height);
  return out;
}

// Openings are gathered first and moved in last, after length, because the insertion order of keys
// is the output order. A wall without openings gives an empty array, not null.
OrderedJson wall_json(const WallOpenings& w) {
  OrderedJson openings = OrderedJson::array();
  for (const WallOpening& o : w.openings) {
    OrderedJson j = OrderedJson::object();
    j["name"] = o.name;
    j["segment"] = o.segment;
    j["at"] = tolva3d::json_number(o.at);
    j["width"] = tolva3d::json_number(o.width);
    j["height"] = tolva3d::json_number(o.height);
    j["sill"] = tolva3d::json_number(o.sill);
    openings.push_back(std::move(j));
  }
  OrderedJson out = OrderedJson::object();
  out["length"] = tolva3d::json_number(w.length);
  out["openings"] = std::move(openings);
  return out;
}

// The single-opening form for a node of its own; unlike the entries in wall_json it carries no
// name or segment.
OrderedJson opening_json(const OpeningSpec& o) {
  OrderedJson out = OrderedJson::object();
  out["at"] = tolva3d::json_number(o.at);
  out["width"] = tolva3d::json_number(o.width);
  out["height"] = tolva3d::json_number(o.height);
  out["sill"] = tolva3d::json_number(o.sill);
  return out;
}

OrderedJson picture_json(const ReferencePicture& p) {
  OrderedJson out = OrderedJson::object();
  out["source"] = p.source;
  // Two plain numbers in braces become a JSON array, so a 640 by 480 picture gives [640, 480].
  out["pixels"] = {p.width, p.height};
  out["origin"] = tolva3d::json_numbers(std::array<float, 2>{p.origin_u, p.origin_v});
  out["scale"] = tolva3d::json_number(p.scale);
  out["tolerance"] = tolva3d::json_number(p.tolerance);
  return out;
}

// The center is written for both kinds, but the four bounds, minimum corner first, only for a box.
// For a pixel mark the box key stays and holds null.
OrderedJson mark_json(const MarkSpec& m) {
  OrderedJson out = OrderedJson::object();
  out["of"] = m.of;
  out["kind"] = m.kind == MarkKind::Box ? "box" : "pixel";
  out["center"] = tolva3d::json_numbers(std::array<float, 2>{m.center_u, m.center_v});
  out["box"] = m.kind == MarkKind::Box
                   ? tolva3d::json_numbers(std::array<float, 4>{m.min_u, m.min_v, m.max_u, m.max_v})
                   : OrderedJson(nullptr);
  return out;
}

// Decides which nodes get a "light" section in node_json. A new light kind has to be added here
// too, or its light values are left out of the output.
bool is_light(NodeKind k) {
  return k == NodeKind::AmbientLight || k == NodeKind::DirectionalLight || k == NodeKind::PointLight ||
         k == NodeKind::SpotLight;
}

}  // namespace

std::string hex_color(const Vec4& rgba, bool alpha) {
  // Maps 0..1 to 0..255 with rounding and clamping: 0.5 gives 127.5, which rounds to 128 and
  // prints as 80; 1.2 gives 306 and is held at 255. NaN has to be tested by itself, since it fails
  // both comparisons and would reach the cast, and converting NaN or a negative to unsigned is
  // undefined.
  auto byte = [](float c) {
    float x = std::round(c * 255);
    return static_cast<unsigned>(std::isnan(x) ? 0 : x < 0 ? 0 : x > 255 ? 255 : x);
  };
  // The longest text is "#" plus eight digits and the terminator, ten bytes, and the clamp in
  // byte() keeps each component to two digits.
  char buf[16];
  if (alpha) {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(rgba[0]), byte(rgba[1]), byte(rgba[2]), byte(rgba[3]));
  } else {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(rgba[0]), byte(rgba[1]), byte(rgba[2]));
  }
  return buf;
}

// The kind is switched on before any unchecked accessor is called, so each accessor runs only for
// the kind it matches. A new ExprKind needs its own case, or it falls through to null.
OrderedJson value_json(const ExprValue& v) {
  switch (v.kind()) {
    case ExprKind::Number: {
      double x = v.as_number_unchecked();
      // JSON has no form for infinity or NaN, so these become null. Finite values are written as
      // the full double, without passing through float.
      if (!std::isfinite(x)) return nullptr;
      return x;
    }
    case ExprKind::Bool: return v.as_bool_unchecked();
    case ExprKind::Text: return v.as_text_unchecked();
    case ExprKind::Color: return hex_color(v.as_color_unchecked(), true);
  }
  return nullptr;
}

// Any severity other than Error is written as "warning". The hint key is always there, null when
// the problem has none.
OrderedJson problem_json(const SceneProblem& p) {
  OrderedJson out = OrderedJson::object();
  out["severity"] = p.severity == Severity::Error ? "error" : "warning";
  out["code"] = problem_code_text(p.code);
  out["node"] = p.node;
  out["line"] = p.line;
  out["message"] = p.message;
  out["hint"] = p.hint ? OrderedJson(*p.hint) : OrderedJson(nullptr);
  return out;
}

namespace {

OrderedJson points_json(const std::vector<Vec3>& points) {
  OrderedJson out = OrderedJson::array();
  for (const Vec3& p : points) out.push_back(tolva3d::json_numbers(p));
  return out;
}

// The radius written is the resolved one, while bend_radius stays null when unset. "via" and
// "route" are separate point lists, and both keep their stored order.
OrderedJson pipe_json(const PipeSpec& p) {
  OrderedJson out = OrderedJson::object();
  out["start"] = p.start;
  out["end"] = p.end;
  out["medium"] = p.medium ? OrderedJson(*p.medium) : OrderedJson(nullptr);
  out["via"] = points_json(p.via);
  out["radius"] = tolva3d::json_number(p.resolved_radius);
  out["bend_radius"] = optional_json(p.bend_radius);
  out["supports"] = p.supports;
  out["flow"] = p.flow ? live_json(*p.flow) : OrderedJson(nullptr);
  out["route"] = points_json(p.route);
  return out;
}

OrderedJson box_json(const Aabb& b) {
  // A braced list whose entries are all pairs starting with a string becomes a JSON object, so
  // this gives {"min": [...], "max": [...]}.
  return {{"min", tolva3d::json_numbers(b.min)}, {"max", tolva3d::json_numbers(b.max)}};
}

const char* type_word(ParamType t) {
  static constexpr const char* kWords[] = {"Float", "Integer", "Boolean", "String", "Color"};
  return kWords[static_cast<size_t>(t)];
}

// Used for a device's own effect and for that of each of its looks; the word order must match
// LookEffect.
const char* effect_word(LookEffect e) {
  static constexpr const char* kWords[] = {"tint", "glow", "badge", "none"};
  return kWords[static_cast<size_t>(e)];
}

// Serves both params and states of a device. The limits are narrowed to float for json_number,
// while a numeric default goes through value_json as a double, so the two can differ in their last
// digits.
OrderedJson decl_json(const ParamDecl& d) {
  OrderedJson out = OrderedJson::object();
  out["name"] = d.name;
  out["type"] = type_word(d.type);
  out["default"] = value_json(d.default_value);
  out["unit"] = d.unit;
  out["min"] = d.min ? tolva3d::json_number(static_cast<float>(*d.min)) : OrderedJson(nullptr);
  out["max"] = d.max ? tolva3d::json_number(static_cast<float>(*d.max)) : OrderedJson(nullptr);
  out["line"] = d.line;
  return out;
}

}  // namespace

OrderedJson device_json(const CompiledScene& scene, const SceneDevice& d) {
  OrderedJson out = OrderedJson::object();
  out["path"] = d.path;
  out["scope"] = d.scope;
  out["node"] = d.node;
  // The index is checked before the lookup, and "node" above is written either way. With 5 nodes,
  // an index of 5 gives "node": 5 and "node_path": null.
  out["node_path"] = d.node < scene.nodes.size() ? OrderedJson(scene.nodes[d.node].path) : OrderedJson(nullptr);
  out["source"] = d.source ? OrderedJson(*d.source) : OrderedJson(nullptr);
  out["tag"] = d.tag ? OrderedJson(*d.tag) : OrderedJson(nullptr);
  out["object"] = d.object ? OrderedJson(*d.object) : OrderedJson(nullptr);
  out["public"] = d.is_public;
  out["params"] = OrderedJson::array();
  for (const ParamDecl& p : d.params) out["params"].push_back(decl_json(p));
  out["states"] = OrderedJson::array();
  for (const ParamDecl& p : d.states) out["states"].push_back(decl_json(p));
  out["ports"] = OrderedJson::array();
  for (const PortDecl& p : d.ports)
    out["ports"].push_back({{"name", p.name},
                            {"medium", p.medium},
                            {"position", tolva3d::json_numbers(p.position)},
                            {"direction", tolva3d::json_numbers(p.direction)},
                            {"diameter", tolva3d::json_number(p.diameter)}});
  // An absent list and an empty one are kept apart: no looks at all gives null, an empty list
  // gives []. Within a look, effect, color and blink are null where not set.
  if (d.looks) {
    out["looks"] = OrderedJson::array();
    for (const StateLook& l : *d.looks)
      out["looks"].push_back({{"name", l.name},
                              {"effect", l.effect ? OrderedJson(effect_word(*l.effect)) : OrderedJson(nullptr)},
                              {"color", l.color ? OrderedJson(hex_color(*l.color, true)) : OrderedJson(nullptr)},
                              {"blink", l.blink ? OrderedJson(*l.blink) : OrderedJson(nullptr)}});
  } else {
    out["looks"] = nullptr;
  }
  out["effect"] = effect_word(d.effect);
  out["values"] = OrderedJson::object();
  for (const auto& [name, value] : d.values) out["values"][name] = value_json(value);
  out["line"] = d.line;
  return out;
}

// The kind words must follow the enumerator order of the joint's kind. The target is written as
// the node's path instead of its index, or null when the index is out of range.
OrderedJson joint_json(const CompiledScene& scene, const SceneJoint& j) {
  static constexpr const char* kKinds[] = {"spin", "rotate", "slide", "follow", "flow"};
  OrderedJson out = OrderedJson::object();
  out["name"] = j.name;
  out["kind"] = kKinds[static_cast<size_t>(j.kind)];
  out["target"] = j.target < scene.nodes.size() ? OrderedJson(scene.nodes[j.target].path) : OrderedJson(nullptr);
  out["scope"] = j.scope;
  out["speed"] = j.speed ? live_json(*j.speed) : OrderedJson(nullptr);
  out["value"] = j.value ? live_json(*j.value) : OrderedJson(nullptr);
  out["min"] = optional_json(j.min);
  out["max"] = optional_json(j.max);
  out["rate"] = optional_json(j.rate);
  out["axis"] = tolva3d::json_numbers(j.axis);
  if (j.path) {
    out["path"] = {{"points", points_json(j.path->points)},
                   {"lengths", OrderedJson::array()},
                   {"loop", j.path->loop},
                   {"orient", j.path->orient}};
    // The lengths array is created empty in the object above and filled here, one number per
    // stored length, so each passes through json_number.
    for (float l : j.path->lengths) out["path"]["lengths"].push_back(tolva3d::json_number(l));
  } else {
    out["path"] = nullptr;
  }
  out["line"] = j.line;
  return out;
}

// The index must be below nodes.size(), as it is not checked here. Parent and shape are null when
// missing, but the sections from material onward are left out entirely, so readers must test for
// the key. A node with an imported mesh gets a material even if its kind is not a material kind.
// The box is optional: pass null to omit it.
OrderedJson node_json(const CompiledScene& scene, size_t index, const Aabb* box) {
  const SceneNode& n = scene.nodes[index];
  OrderedJson out = OrderedJson::object();
  out["index"] = index;
  out["path"] = n.path;
  out["kind"] = node_kind_name(n.kind);
  out["parent"] = n.parent ? OrderedJson(*n.parent) : OrderedJson(nullptr);
  out["line"] = n.line;
  out["position"] = live_vec3_json(n.position);
  out["rotation"] = live_vec3_json(n.rotation);
  out["scale"] = live_vec3_json(n.scale);
  out["shape"] = n.shape ? tolva3d::mesh_key_to_json(*n.shape) : OrderedJson(nullptr);
  // what the node shows, only where its kind has it
  if (is_material_kind(n.kind) || (n.shape && std::holds_alternative<MeshKey::Imported>(n.shape->shape)))
    out["material"] = material_json(n);
  if (is_light(n.kind)) out["light"] = light_json(n);
  if (n.label) out["label"] = label_json(*n.label);
  if (n.wall) out["wall"] = wall_json(*n.wall);
  if (n.opening) out["opening"] = opening_json(*n.opening);
  if (n.picture) out["picture"] = picture_json(*n.picture);
  if (n.mark) out["mark"] = mark_json(*n.mark);
  if (n.pipe) out["pipe"] = pipe_json(*n.pipe);
  if (n.travel)
    out["travel"] = {{"points", points_json(n.travel->points)}, {"closed", n.travel->closed},
                     {"smooth", tolva3d::json_number(n.travel->smooth)}};
  if (n.correction) out["correction"] = tolva3d::json_numbers(*n.correction);
  // An empty box is omitted just like a missing one, so its bounds never appear as if they were
  // real extents.
  if (box && !box->empty()) out["box"] = box_json(*box);
  return out;
}

OrderedJson settings_json(const CompiledScene& scene) {
  const SceneSettings& s = scene.settings;
  // These four tables are indexed by enum value, so their order must follow the enumerators, and a
  // new enumerator needs a word here.
  static constexpr const char* kShadow[] = {"off", "contact", "map"};
  static constexpr const char* kQuality[] = {"low", "medium", "high"};
  static constexpr const char* kTone[] = {"none", "aces", "reinhard"};
  static constexpr const char* kFog[] = {"none", "linear", "exp", "exp2"};
  OrderedJson out = OrderedJson::object();
  out["up"] = s.up == UpAxis::Z ? "z" : "y";
  out["background"] = hex_color(s.background, true);
  out["shading"] = word(s.shading);
  out["shadow"] = kShadow[static_cast<size_t>(s.shadow)];
  // An unset quality is written as "auto" instead of null, so this key always holds a string.
  out["quality"] = s.quality ? kQuality[static_cast<size_t>(*s.quality)] : "auto";
  out["environment"] = s.environment == SceneEnvironment::Sky ? "sky" : "none";
  out["projection"] = s.projection == Projection::Orthographic ? "orthographic" : "perspective";
  out["fov"] = tolva3d::json_number(s.fov);
  out["camera_yaw"] = tolva3d::json_number(s.camera_yaw);
  out["camera_pitch"] = tolva3d::json_number(s.camera_pitch);
  out["camera_distance"] = optional_json(s.camera_distance);
  out["camera_target"] = optional_json(s.camera_target);
  out["grid"] = s.grid;
  out["axes"] = s.axes;
  out["outline"] = s.outline;
  out["hdr"] = s.hdr;
  out["fxaa"] = s.fxaa;
  out["skybox"] = s.skybox;
  out["tone_mapping"] = kTone[static_cast<size_t>(s.tone_mapping)];
  out["exposure"] = tolva3d::json_number(s.exposure);
  out["bloom_threshold"] = tolva3d::json_number(s.bloom_threshold);
  out["bloom_intensity"] = tolva3d::json_number(s.bloom_intensity);
  out["sky_zenith"] = rgb_json(s.sky_zenith);
  out["sky_horizon"] = rgb_json(s.sky_horizon);
  out["sky_ground"] = rgb_json(s.sky_ground);
  out["fog_mode"] = kFog[static_cast<size_t>(s.fog_mode)];
  out["fog_color"] = rgb_json(s.fog_color);
  out["fog_near"] = tolva3d::json_number(s.fog_near);
  out["fog_far"] = tolva3d::json_number(s.fog_far);
  out["fog_density"] = tolva3d::json_number(s.fog_density);
  // The blueprint comes from the scene itself, while its scale and visibility are settings; those
  // two are written even when the blueprint is null.
  out["blueprint"] = scene.blueprint ? OrderedJson(*scene.blueprint) : OrderedJson(nullptr);
  out["blueprint_scale"] = tolva3d::json_number(s.blueprint_scale);
  out["blueprint_visible"] = s.blueprint_visible;
  return out;
}

// Steps are written in stored order, without sorting by their "at" value. A step's value goes
// through value_json, so it can be a number, boolean, text or color string, or null for a number
// that is not finite.
OrderedJson scenario_json(const CompiledScenario& s) {
  OrderedJson steps = OrderedJson::array();
  for (const ScenarioStep& step : s.steps) {
    OrderedJson j = OrderedJson::object();
    j["name"] = step.name;
    j["device"] = step.device;
    j["param"] = step.param;
    j["value"] = value_json(step.value);
    j["line"] = step.line;
    j["at"] = tolva3d::json_number(step.at);
    steps.push_back(std::move(j));
  }
  OrderedJson out = OrderedJson::object();
  out["name"] = s.name;
  out["line"] = s.line;
  out["steps"] = std::move(steps);
  return out;
}

}  // namespace tolva_scene
