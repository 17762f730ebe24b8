// View states read from a JSON description, for tools and fixtures that stand in for the game,
// robot and model services: bodies go into a real physics world, which may be stepped.
#include <algorithm>
#include <cmath>

#include "util.h"
#include "vesk-render/draw.h"
#include "vesk-ui/snapshots.h"

namespace vesk_ui {

namespace {

using vesk_pal::fail;

// A missing key and a value of another type both give the fallback. Looking up a key in a JSON
// value that is not an object finds nothing, so the same holds there.
float num(const Json& o, const char* key, float fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<float>() : fallback;
}
// A whole number held to [lo, hi] (NaN and missing give the fallback).
int64_t whole(const Json& o, const char* key, int64_t lo, int64_t hi, int64_t fallback = 0) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return fallback;
  const double d = it->get<double>();
  if (std::isnan(d)) return fallback;
  // Saturating comes first, so a huge number such as 1e30 becomes the largest int64 and is then
  // held to hi. With a range of 0 to 255, 300 gives 255 and -4 gives 0. The fallback is returned
  // as it is, without clamping.
  return std::clamp(detail::saturating_i64(d), lo, hi);
}
bool flag(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}
std::string text(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// The fallback covers both a missing key and a value that parse_color cannot read.
ArgbColor color(const Json& o, const char* key, ArgbColor fallback) {
  auto it = o.find(key);
  return it == o.end() ? fallback : vesk_render::parse_color(*it).value_or(fallback);
}
// Returns a reference into o, so o must outlive its use. The shared empty array gives the missing
// case something to refer to after the call, and lets callers loop without a check.
const Json& list(const Json& o, const char* key) {
  static const Json empty = Json::array();
  auto it = o.find(key);
  return it != o.end() && it->is_array() ? *it : empty;
}
// The pair is read whole or not at all: [3, "x"] gives Vec2{}, not a vector with x = 3. Elements
// after the second are ignored.
Vec2 vec2(const Json& v) {
  return v.is_array() && v.size() >= 2 && v[0].is_number() && v[1].is_number()
             ? Vec2{v[0].get<float>(), v[1].get<float>()}
             : Vec2{};
}
// One element that is not a number discards the whole vector: [1, "x", 3] gives the fallback, not
// a mix of both.
Vec3 vec3(const Json& v, Vec3 fallback = {}) {
  if (!v.is_array() || v.size() < 3) return fallback;
  for (size_t i = 0; i < 3; ++i)
    if (!v[i].is_number()) return fallback;
  return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}
Vec3 member3(const Json& o, const char* key, Vec3 fallback = {}) {
  auto it = o.find(key);
  return it == o.end() ? fallback : vec3(*it, fallback);
}
// Any other text, the empty one of a missing "type" included, makes a dynamic body.
veskgeom::BodyKind body_kind(const std::string& type) {
  if (type == "static") return veskgeom::BodyKind::Static;
  if (type == "kinematic") return veskgeom::BodyKind::Kinematic;
  return veskgeom::BodyKind::Dynamic;
}
// The first body in iteration order wins when names repeat. An empty name matches a body that was
// given none, so callers that treat empty as "not set" must test for it themselves.
std::optional<BodyHandle> body_named(const auto& world, const std::string& name) {
  for (auto [handle, body] : world.bodies.iter())
    if (body.name == name) return handle;
  return std::nullopt;
}

// The order matters: bodies are added first, then the world is stepped, and the hero is looked up
// among the bodies by name. Drawn positions are therefore those after the steps, not the ones in
// the description.
GameView2DState game2d(const Json& o) {
  GameView2DState st;
  for (const Json& b : list(o, "bodies")) {
    veskphy2d::BodyDesc2D d;
    d.name = text(b, "name");
    d.kind = body_kind(text(b, "type"));
    const std::string shape = text(b, "shape");
    if (shape == "circle")
      d.shape = veskphy2d::Circle{num(b, "radius", 0.5f)};
    else if (shape == "capsule")
      d.shape = veskphy2d::Capsule{num(b, "half_length", 0.5f), num(b, "radius", 0.25f)};
    else if (shape == "polygon") {
      veskphy2d::Polygon p;
      for (const Json& v : list(b, "vertices")) p.vertices.push_back(vec2(v));
      d.shape = std::move(p);
    } else if (shape == "segment") {
      d.shape = veskphy2d::Segment{vec2(b.value("a", Json())), vec2(b.value("b", Json()))};
    } else {
      // The default applies only when "half" is missing; a value that is not two numbers goes
      // through vec2 and becomes Vec2{}.
      const Vec2 half = vec2(b.value("half", Json::array({0.5, 0.5})));
      d.shape = veskphy2d::Box{half.x, half.y};
    }
    d.position = vec2(b.value("pos", Json()));
    d.velocity = vec2(b.value("vel", Json()));
    d.angle = num(b, "angle", 0);
    d.is_trigger = flag(b, "trigger");
    const BodyHandle h = st.world.add_body(d);
    // The flag is set on the body already in the world, before any step runs.
    if (flag(b, "sleeping")) st.world.bodies.get_mut(h)->sleeping = true;
    // Only bodies that name a colour get an entry here, so the map also tells which bodies were
    // given one. A colour that cannot be read still makes an entry, with the fallback.
    if (b.contains("color")) st.body_colors[h] = color(b, "color", 0xFF3B82F6);
  }
  // Each step is 1/60 s and the count is held to 600, so a description can advance its world by
  // ten seconds at most: "steps": 90 runs 1.5 s.
  for (int64_t i = 0, steps = whole(o, "steps", 0, 600); i < steps; ++i) st.world.step(1.0f / 60);
  st.frame = static_cast<uint64_t>(whole(o, "frame", 0, INT64_MAX));
  // The second test is needed because an empty hero name would otherwise pick the first body
  // without a name.
  if (auto hero = body_named(st.world, text(o, "hero")); hero && !text(o, "hero").empty())
    st.hero = hero;
  st.facing = num(o, "facing", 1);
  st.squash = num(o, "squash", 0);
  st.shake = num(o, "shake", 0);
  st.caption = text(o, "message");
  st.caption_time = num(o, "message_time", 0);
  for (const Json& p : list(o, "particles")) {
    const Vec2 at = vec2(p.value("pos", Json()));
    st.particles.push_back({at.x, at.y, 0, 0, num(p, "life", 1), num(p, "max_life", 1),
                            num(p, "size", 3), color(p, "color", 0xFFFFFFFF)});
  }
  return st;
}

// Unlike the 2D world, this one is not stepped: bodies stay at the positions and rotations given.
// Camera, sky and road settings that are missing keep the defaults of their own types, because the
// current member is passed as the fallback.
GameView3DState game3d(const Json& o) {
  GameView3DState st;
  for (const Json& b : list(o, "bodies")) {
    veskphy3d::BodyDesc3D d;
    d.name = text(b, "name");
    d.kind = body_kind(text(b, "type"));
    const std::string shape = text(b, "shape");
    if (shape == "sphere")
      d.shape = veskphy3d::Sphere{num(b, "radius", 0.5f)};
    else if (shape == "capsule")
      d.shape = veskphy3d::Capsule{num(b, "half_height", 0.5f), num(b, "radius", 0.25f)};
    else
      d.shape = veskphy3d::Box{member3(b, "half", {0.5f, 0.5f, 0.5f})};
    d.position = member3(b, "pos");
    d.linear_velocity = member3(b, "vel");
    // Normalising lets the description give a quaternion of any non-zero length: [0, 0, 0, 2] acts
    // as [0, 0, 0, 1]. An array of another length leaves the rotation of the descriptor alone.
    if (auto r = b.find("rot"); r != b.end() && r->is_array() && r->size() == 4)
      d.rotation = veskgeom::quat_normalize(
          {(*r)[0].get<float>(), (*r)[1].get<float>(), (*r)[2].get<float>(), (*r)[3].get<float>()});
    const BodyHandle h = st.world.add_body(d);
    if (b.contains("color")) st.body_colors[h] = color(b, "color", 0xFF3B82F6);
  }
  st.sky_mode = static_cast<int32_t>(whole(o, "sky_mode", INT32_MIN, INT32_MAX));
  st.sky = color(o, "sky", st.sky);
  st.horizon = color(o, "horizon", st.horizon);
  st.ground = color(o, "ground", st.ground);
  st.eye = member3(o, "eye", st.eye);
  st.target = member3(o, "target", st.target);
  st.fov = num(o, "fov", st.fov);
  for (const Json& r : list(o, "roads")) {
    RibbonPath road;
    for (const Json& p : list(r, "points")) road.points.push_back(vec2(p));
    road.half_width = num(r, "half_width", road.half_width);
    road.surface = color(r, "surface", road.surface);
    road.edge = color(r, "edge", road.edge);
    st.ribbons.push_back(std::move(road));
  }
  for (const Json& p : list(o, "props"))
    st.decor_boxes.push_back({member3(p, "center"), member3(p, "size", {1, 1, 1}), color(p, "outline", 0xFF94A3B8),
                              color(p, "fill", 0xFF64748B)});
  if (auto vs = o.find("vehicles"); vs != o.end() && vs->is_object())
    for (const auto& [name, v] : vs->items()) {
      GameVehicle3D vehicle;
      // Chassis names can be resolved only after the bodies are in the world. A name that matches
      // none still yields a vehicle, whose handle has index UINT32_MAX instead of that of a body.
      vehicle.chassis =
          body_named(st.world, text(v, "chassis")).value_or(BodyHandle{UINT32_MAX, 0});
      vehicle.speed_kmh = num(v, "speed", 0);
      vehicle.nitro = num(v, "nitro", 0);
      vehicle.gear = static_cast<int32_t>(whole(v, "gear", INT32_MIN, INT32_MAX, 1));
      vehicle.boost = flag(v, "boost");
      vehicle.color = color(v, "color", vehicle.color);
      const Json& wheels = list(v, "wheels");
      // Wheels past the fourth are ignored, and those not listed keep the value GameVehicle3D
      // gives them.
      for (size_t i = 0; i < 4 && i < wheels.size(); ++i) vehicle.wheels[i] = vec3(wheels[i]);
      st.vehicles.emplace(name, vehicle);
    }
  for (const Json& p : list(o, "particles"))
    st.particles.push_back({member3(p, "pos"), Vec3{}, num(p, "life", 1), num(p, "max_life", 1),
                            num(p, "size", 3), color(p, "color", 0xFFFFFFFF)});
  st.minimap = flag(o, "minimap");
  // An empty or missing name leaves st.follow as it was constructed.
  if (!text(o, "followed").empty()) st.follow = text(o, "followed");
  st.frame = static_cast<uint64_t>(whole(o, "frame", 0, INT64_MAX));
  return st;
}

RobotArmState robot(const Json& o) {
  RobotArmState st;
  // Presence decides here, not content: a "brand" that is there but not a string replaces the
  // default with an empty one.
  if (o.contains("brand")) st.brand = text(o, "brand");
  if (o.contains("tool")) st.tool = text(o, "tool");
  st.status = text(o, "status");
  const Json& joints = list(o, "joints");
  // Joints that are not listed keep their defaults, while a listed element that is not a number
  // becomes 0.
  for (size_t i = 0; i < 6 && i < joints.size(); ++i)
    st.joints[i] = joints[i].is_number() ? joints[i].get<float>() : 0;
  st.camera_yaw = num(o, "camera_yaw", st.camera_yaw);
  st.camera_pitch = num(o, "camera_pitch", st.camera_pitch);
  st.camera_distance = num(o, "camera_distance", st.camera_distance);
  st.gripper_opening = num(o, "gripper_opening", 0);
  st.spindle_angle = num(o, "spindle_angle", 0);
  st.tool_active = flag(o, "tool_active");
  st.singular = flag(o, "singular");
  st.warnings = static_cast<uint8_t>(whole(o, "warnings", 0, 255));
  for (const Json& p : list(o, "trail")) st.trail.push_back(vec3(p));
  // Queued joint moves, each from where the previous one ends.
  std::array<float, 6> from = st.joints;
  for (const Json& m : list(o, "motions")) {
    RobotMotion move;
    move.duration = num(m, "duration", 1);
    move.start_joints = from;
    const Json& to = list(m, "joints");
    // A joint that the motion leaves out, or gives as something other than a number, holds its
    // position: "joints": [10, 20] moves the first two and keeps the other four where the previous
    // motion ended.
    for (size_t i = 0; i < 6; ++i) move.end_joints[i] = i < to.size() && to[i].is_number() ? to[i].get<float>() : from[i];
    // Carrying the end over is what joins the moves; without it each one would start again from
    // st.joints.
    from = move.end_joints;
    st.motions.push_back(move);
  }
  for (const Json& s : list(o, "sparks"))
    st.sparks.push_back({member3(s, "pos"),
                         {},
                         num(s, "life", 1),
                         num(s, "max_life", 1),
                         color(s, "color", 0xFFFBBF24)});
  st.tcp = member3(o, "tcp");
  const Vec3 euler = member3(o, "tcp_rotation");
  constexpr float kDeg = 0.017453292f;
  // The angles are given in degrees. The X turn is applied first, then Y, then Z, all about fixed
  // axes; another order of the products gives another orientation for the same three angles.
  const Quat q = veskgeom::quat_mul(
      veskgeom::quat_from_axis_angle({0, 0, 1}, euler.z * kDeg),
      veskgeom::quat_mul(veskgeom::quat_from_axis_angle({0, 1, 0}, euler.y * kDeg),
                         veskgeom::quat_from_axis_angle({1, 0, 0}, euler.x * kDeg)));
  st.tcp_rotation = veskgeom::quat_to_mat3(q);
  // Without a "flange" of its own, the point lies tool_z back from the tool point along the
  // rotated X axis. With no rotation, a tcp of (1, 0, 0) and a tool_z of 0.2 give (0.8, 0, 0). The
  // tcp and its rotation must be set before this.
  st.flange = member3(o, "flange",
                      st.tcp - veskgeom::mat3_mul_vec3(st.tcp_rotation, {st.preset.tool_z, 0, 0}));
  return st;
}

// Malformed rows of history, activations, links, edges and predictions are skipped one by one, so
// the rest of the description still loads.
AiModelState ai_model(const Json& o) {
  AiModelState m;
  // The first element must be a non-negative integer: a row starting with -1 or 2.5 is dropped.
  // Elements after the fourth are ignored.
  for (const Json& h : list(o, "history"))
    if (h.is_array() && h.size() >= 4 && h[0].is_number_unsigned() && h[1].is_number() &&
        h[2].is_number() && h[3].is_number())
      m.history.push_back(
          {h[0].get<uint64_t>(), h[1].get<float>(), h[2].get<float>(), h[3].get<float>()});
  for (const Json& t : list(o, "traces"))
    m.traces.push_back({text(t, "name"), static_cast<uint64_t>(whole(t, "index", 0, INT64_MAX)),
                        num(t, "mean", 0), num(t, "std", 0), num(t, "l2", 0), num(t, "zero", 0),
                        flag(t, "intervened")});
  // {"act1": [0.2, …]} and {"act1": [[from, to, weight, strength], …]}: per-neuron records.
  if (auto a = o.find("activations"); a != o.end() && a->is_object())
    for (const auto& [layer, values] : a->items())
      if (values.is_array())
        for (const Json& v : values)
          if (v.is_number()) m.activation_records.emplace_back(layer, v.get<float>());
  // Unlike history rows, links need exactly four elements. The two indices are capped while still
  // 64 bits wide, so 4294967296 becomes 4294967295; a bare cast would wrap it to 0.
  if (auto l = o.find("links"); l != o.end() && l->is_object())
    for (const auto& [layer, links] : l->items())
      if (links.is_array())
        for (const Json& k : links)
          if (k.is_array() && k.size() == 4 && k[0].is_number_unsigned() && k[1].is_number_unsigned() &&
              k[2].is_number() && k[3].is_number())
            m.link_records.push_back({layer, {static_cast<uint32_t>(std::min<uint64_t>(k[0].get<uint64_t>(), UINT32_MAX)),
                                              static_cast<uint32_t>(std::min<uint64_t>(k[1].get<uint64_t>(), UINT32_MAX)),
                                              k[2].get<float>(), k[3].get<float>()}});
  for (const Json& n : list(o, "nodes")) {
    AiGraphNode node{text(n, "id"), text(n, "op"), text(n, "title"), std::nullopt,
                     flag(n, "intervened")};
    // The group stays nullopt unless the text is non-empty, so "group": "" is the same as no
    // group.
    if (!text(n, "group").empty()) node.group = text(n, "group");
    m.nodes.push_back(std::move(node));
  }
  for (const Json& e : list(o, "edges"))
    if (e.is_array() && e.size() == 2 && e[0].is_string() && e[1].is_string())
      m.edges.emplace_back(e[0].get<std::string>(), e[1].get<std::string>());
  for (const Json& g : list(o, "groups"))
    m.groups.push_back({text(g, "id"), text(g, "label"),
                        static_cast<uint64_t>(whole(g, "members", 0, INT64_MAX)),
                        flag(g, "collapsed")});
  for (const Json& r : list(o, "revisions")) {
    AiRevision rev;
    rev.id = text(r, "id");
    rev.summary = text(r, "summary");
    if (!text(r, "parent").empty()) rev.parent = text(r, "parent");
    rev.validation_state = flag(r, "validated") ? 1 : 0;
    rev.val_accuracy = num(r, "acc", 0);
    // A missing loss is stored as 0 below, so this flag is what separates it from a real loss of
    // 0.
    rev.has_loss = r.contains("loss");
    rev.loss = num(r, "loss", 0);
    rev.parameters = static_cast<uint64_t>(whole(r, "params", 0, INT64_MAX));
    rev.head = flag(r, "head");
    m.revisions.push_back(std::move(rev));
  }
  for (const char* key : {"cuts", "boosts", "patches"}) {
    // The target list is picked by the first letter of the key, so a key added to this loop needs
    // its own initial and its own case; otherwise its ids land in one of these three lists.
    auto& into = key[0] == 'c' ? m.cuts : key[0] == 'b' ? m.boosts : m.patches;
    for (const Json& id : list(o, key))
      if (id.is_string()) into.push_back(id.get<std::string>());
  }
  // The pad as 28 rows of 28 characters: space or "." is 0, "1"–"9" are ninths, anything else 1.
  const Json& rows = list(o, "pad_rows");
  // With any other number of rows the pad is left untouched. With 28 it gains 28 × 28 = 784
  // values, row by row, whatever the length of each row.
  if (rows.size() == 28) {
    for (const Json& row : rows) {
      const std::string s = row.is_string() ? row.get<std::string>() : std::string();
      for (size_t k = 0; k < 28; ++k) {
        // A short row, or one that is not a string, is filled up with blanks, and characters past
        // the 28th are ignored. A "3" gives 3 / 9, about 0.33.
        const char ch = k < s.size() ? s[k] : ' ';
        m.pad.push_back(ch == ' ' || ch == '.'   ? 0.0f
                        : ch >= '1' && ch <= '9' ? static_cast<float>(ch - '0') / 9
                                                 : 1.0f);
      }
    }
  }
  for (const Json& p : list(o, "predictions"))
    if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_number())
      m.predictions.push_back({p[0].get<std::string>(), p[1].get<float>()});
  m.predicted = text(o, "predicted");
  // These two are set whenever the key is present, even to an empty text, so presence and
  // emptiness stay distinct.
  if (o.contains("true_label")) m.true_label = text(o, "true_label");
  if (o.contains("selected")) m.selected = text(o, "selected");
  return m;
}

}  // namespace

// Each entry replaces the state stored under the same control name; states of controls that are
// not named stay. The function stops at the first unknown kind, and entries handled before it
// remain stored.
vesk_pal::Status view_states_from_json(FormState& form, const Json& description) {
  ViewStates& states = form.views;
  if (!description.is_object())
    return fail("view states: expected an object of states by control name");
  for (const auto& [name, entry] : description.items()) {
    // An entry that is not an object gets an empty kind and so ends in the unknown-kind error
    // below.
    const std::string kind = entry.is_object() ? text(entry, "kind") : std::string();
    if (kind == "game2d")
      form.game.views_2d.insert_or_assign(name, game2d(entry));
    else if (kind == "game3d")
      form.game.views_3d.insert_or_assign(name, game3d(entry));
    else if (kind == "robot")
      states.robot_states.insert_or_assign(name, robot(entry));
    else if (kind == "ai_model")
      states.ai_models.insert_or_assign(name, ai_model(entry));
    else
      return fail("view states: " + name + ": unknown kind \"" + kind + "\"");
  }
  return {};
}

}  // namespace vesk_ui
