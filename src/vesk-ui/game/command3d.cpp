// The script methods of GameView3D.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <numbers>

#include "../tick/steps.h"
#include "commands.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

namespace {

using veskphy3d::Body3D;

// Builds the view's state on first use and returns the stored one afterwards, so changes made by
// one script call are there for the next.
GameView3DState& state_3d(FormState& form, const Catalog& catalog, const ControlNode& node) {
  auto& states = form.game.views_3d;
  auto it = states.find(node.name);
  if (it == states.end())
    it = states
             .emplace(node.name, game_view3d_for(catalog, node))
             .first;
  return it->second;
}

// Upper limit on live particles after a spawn_particles call; the oldest give way.
constexpr size_t kMaxParticles = 240;

// A non-negative whole number from a float: NaN and negatives as 0, saturating above.
size_t to_index(float v) {
  // Written as a negation so that NaN, which fails every comparison, also lands here. The bound on
  // the next line matters because converting a float too large for size_t is undefined. So -3
  // gives 0 and 2.9 gives 2.
  if (!(v > 0)) return 0;
  if (v >= static_cast<float>(std::numeric_limits<size_t>::max())) return std::numeric_limits<size_t>::max();
  return static_cast<size_t>(v);
}

// The body's local +Z axis in world space, at unit length. A rotation too degenerate to give a
// direction yields the zero vector instead of a division by almost nothing.
Vec3 forward_of(const Body3D& b) {
  const Vec3 f = veskgeom::quat_rotate_vec3(b.rotation, {0, 0, 1});
  const float len = veskgeom::length(f);
  return len < 1e-6f ? Vec3{} : f * (1 / len);
}

// The car of `spawn_vehicle`: a 1200 kg box on four ray-cast wheels, the front pair steered.
VehicleState new_vehicle() {
  VehicleState v;
  v.rpm = 1100;
  v.nitro_tank = 100;
  // The steered pair sits at z = +1.45, the end that forward_of and get_vehicle treat as the
  // front.
  v.wheel_defs = {{{{-0.88f, -0.15f, 1.45f}, 0.52f, 0.34f, true},
                   {{0.88f, -0.15f, 1.45f}, 0.52f, 0.34f, true},
                   {{-0.88f, -0.15f, -1.45f}, 0.52f, 0.36f, false},
                   {{0.88f, -0.15f, -1.45f}, 0.52f, 0.36f, false}}};
  v.spring = 34000;
  v.damping = 4800;
  v.anti_roll = 6000;
  v.max_steer_deg = 30;
  v.engine_force = 18500;
  v.brake_force = 22000;
  v.nitro_force = 16000;
  v.max_speed = 62;
  v.grip = {7.5f, 2.4f};
  v.gear = 1;
  return v;
}

// A vehicle is spread over four places: the body in the world, its colour by handle, and the
// driving model and displayed vehicle by name. The name ties them together, so a change to one
// usually has to reach the others.
void spawn_vehicle(GameView3DState& game, const std::string& name, Vec3 at, float yaw, ArgbColor color) {
  veskphy3d::BodyDesc3D d;
  d.name = "player_car";
  d.shape = veskphy3d::Box{{0.95f, 0.36f, 2.1f}};
  d.position = at;
  d.rotation = veskgeom::quat_from_axis_angle({0, 1, 0}, yaw);
  // Chosen with the box: half extents 0.95, 0.36 and 2.1 give a volume of 1.9 * 0.72 * 4.2 =
  // 5.7456, and 5.7456 * 208.85548 is 1200 kg. Resizing the box without changing the density
  // changes the mass.
  d.density = 208.85548f;
  d.friction = 0.15f;
  d.restitution = 0.05f;
  d.linear_damping = 0.18f;
  d.angular_damping = 2.6f;
  const BodyHandle h = game.world.add_body(d);
  Body3D& b = *game.world.bodies.get_mut(h);
  // The body must carry the script's name, since get_vehicle and vehicle_snapshot find the chassis
  // by looking up the vehicle name in the world.
  b.name = name;
  b.restitution = 0.35f;
  game.body_colors[h] = color;
  game.vehicle_models.insert_or_assign(name, new_vehicle());
  GameVehicle3D shown;
  shown.chassis = h;
  shown.color = color;
  shown.nitro = 100;
  game.vehicles.insert_or_assign(name, shown);
}

// A name with no entry and an entry that is down to zero both count as inactive, so spent entries
// needn't be removed for the answer to be right.
bool boost_active(const GameView3DState& game, std::string_view name) {
  auto it = game.boosts.find(name);
  return it != game.boosts.end() && it->second > 0;
}

std::string fixed(float v, int decimals) {
  // The largest float has 39 digits before the point; with a sign, the point and two decimals that
  // is 43 characters, so the buffer has room for the precisions used here.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
  return buf;
}

std::string vehicle_snapshot(const GameView3DState& game, const std::string& name, const VehicleState& v) {
  std::string out = "\n# Vehicle " + name + "\nVehicleSnapshot:\n";
  // The position comes from the world and the rest from the driving model, so a model without a
  // matching body still gets its block, just without the pos line.
  if (auto h = body_named_in(game.world, name)) {
    const Vec3 p = game.world.bodies.get(*h)->position;
    out += "    pos = [" + fixed(p.x, 2) + ", " + fixed(p.y, 2) + ", " + fixed(p.z, 2) + "]\n";
  }
  out += "    speed_kmh = " + fixed(v.speed_kmh, 1) + "\n";
  out += "    rpm = " + fixed(v.rpm, 0) + "\n";
  out += "    gear = " + std::to_string(v.gear) + "\n";
  out += "    drift_angle_deg = " + fixed(v.drift_deg, 1) + "\n";
  out += std::string("    is_drifting = ") + (v.drifting ? "true" : "false") + "\n";
  out += "    nitro = " + fixed(v.nitro_tank, 1) + "\n";
  out += std::string("    boost_active = ") + (boost_active(game, name) ? "true" : "false") + "\n";
  return out;
}

// A voice on the effects bus with no placement.
bool play_voice(vesksound::Mixer& m, const std::string& clip, float volume, float pitch, bool looping) {
  return vesksound::mixer_play_voice(m, clip, vesksound::SoundBus::Sfx, volume, pitch, looping,
                                     vesksound::Spatial::none());
}

}  // namespace

// Runs one script method on a view. reset and is_key_down come first because they need no view
// state; other names are checked against the list, then the state is found or built and the
// matching branch runs. Apart from an unknown method and an unknown body in apply_impulse or
// set_velocity, problems with the arguments are answered with defaults or null.
GameReply game_view3d_command(FormState& form, const Catalog& catalog, const ControlNode& node,
                              std::string_view method, const Json& args, const veskgame::GameInput& input) {
  if (method == "reset") {
    form.game.views_3d.erase(node.name);
    return Json(nullptr);
  }
  if (method == "is_key_down") {
    const std::string key = arg_text(args, 0);
    // The reset key is matched here, ahead of key_to_action, and looked up under the action name
    // "reset".
    if (key == "r" || key == "R" || key == "reset") return Json(input.held.contains("reset"));
    auto action = key_to_action(key);
    return Json(action && input.held.contains(*action));
  }
  // A new method needs both an entry here and a branch below. Without the entry it is refused as
  // unknown; without the branch it falls through to the snapshot at the end.
  static constexpr std::string_view kMethods[] = {
      "clear",         "set_sky",       "show_minimap",    "set_ribbon_bounds", "bind_input", "boost_vehicle",
      "set_path_follow", "add_box",     "add_ribbon",      "spawn_vehicle",     "control_vehicle",
      "get_vehicle",   "follow_body",   "set_camera",      "shake_camera",      "spawn_particles",
      "apply_impulse", "set_velocity",  "get_body_pos",    "play_sound",        "set_sound", "snapshot_fm"};
  if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods))
    return vesk_pal::fail("GameView3D 没有方法 " + std::string(method));
  GameView3DState& game = state_3d(form, catalog, node);
  if (method == "apply_impulse" || method == "set_velocity") {
    const std::string body = arg_text(args, 0);
    auto handle = body_named_in(game.world, body);
    if (!handle) return vesk_pal::fail(no_body_error("GameView3D", node.name, body));
    Body3D& b = *game.world.bodies.get_mut(*handle);
    const Vec3 v{arg_f32(args, 1), arg_f32(args, 2), arg_f32(args, 3)};
    if (method == "set_velocity") {
      b.linear_velocity = v;  // not woken: a sleeping body keeps sleeping until touched
    } else if (b.kind == veskgeom::BodyKind::Dynamic) {
      // An impulse changes velocity by impulse over mass: 2400 on a 1200 kg car adds 2. The body
      // is woken and its sleep timer restarted along with it. Static and kinematic bodies are left
      // alone, and the call still answers null.
      b.linear_velocity = b.linear_velocity + v * b.inverse_mass;
      b.sleeping = false;
      b.sleep_timer = 0;
    }
    return Json(nullptr);
  }
  if (method == "get_body_pos") {
    auto handle = body_named_in(game.world, arg_text(args, 0));
    if (!handle) return Json(nullptr);
    const Vec3 p = game.world.bodies.get(*handle)->position;
    return Json::array({finite_or_null(p.x), finite_or_null(p.y), finite_or_null(p.z)});
  }
  if (method == "clear") {
    // Only the world is taken from the fresh state, and the old gravity is read before that world
    // is replaced. Unlike reset, the state object stays, so the camera position, sky colours,
    // random generator and audio carry over.
    GameView3DState fresh = game_view3d_build(game.world.gravity.y, 60, false);
    game.world = std::move(fresh.world);
    // Colours and vehicles hold handles into the old world, so they have to go together with it.
    game.body_colors.clear();
    game.decor_boxes.clear();
    game.ribbons.clear();
    game.vehicles.clear();
    game.vehicle_models.clear();
    game.boosts.clear();
    game.path_follows.clear();
    game.particles.clear();
    game.events.clear();
    game.input_binding.reset();
    game.ribbon_bounds.reset();
    game.follow.reset();
    game.sky_mode = 0;
    game.minimap = false;
    game.shake_timer = 0;
    if (game.audio) {
      auto mixer = game.audio->lock();
      if (!mixer.poisoned()) vesksound::mixer_stop_all(*mixer);
    }
    return Json(nullptr);
  }
  if (method == "set_sky") {
    game.sky_mode = 1;
    // Each colour has its own default, so a call with no arguments still sets a complete sky. The
    // horizon default is translucent, with alpha 0x44.
    game.sky = arg_color(args, 0, 0xFF090D1A);
    game.horizon = arg_color(args, 1, 0x4438BDF8);
    game.ground = arg_color(args, 2, 0xFF0F172A);
    return Json(nullptr);
  }
  if (method == "set_ribbon_bounds") {
    game.ribbon_bounds = std::pair{to_index(arg_f32(args, 0)), std::clamp(arg_f32_or(args, 1, 2.2f), 0.0f, 40.0f)};
    return Json(nullptr);
  }
  if (method == "bind_input") {
    const std::string vehicle = arg_text(args, 0);
    // An empty or missing name removes the binding.
    game.input_binding = vehicle.empty() ? std::nullopt : std::optional(vehicle);
    return Json(nullptr);
  }
  if (method == "boost_vehicle") {
    // A repeated call replaces the value and doesn't add to it: 1.6 followed by 3 leaves 3. The
    // lower limit of 0.1 means that even a request for 0 starts a boost.
    game.boosts[arg_text(args, 0)] = std::clamp(arg_f32_or(args, 1, 1.6f), 0.1f, 10.0f);
    return Json(nullptr);
  }
  if (method == "set_path_follow") {
    const std::string body = arg_text(args, 0);
    // Removing earlier entries first keeps at most one path per body, so a repeated call changes
    // the path instead of adding a second one.
    std::erase_if(game.path_follows, [&](const PathFollow& f) { return f.body == body; });
    game.path_follows.push_back({body, to_index(arg_f32(args, 1)), std::clamp(arg_f32_or(args, 2, 24), 0.5f, 120.0f),
                              arg_f32_or(args, 3, 0)});
    return Json(nullptr);
  }
  if (method == "add_box") {
    // Argument order is name, kind, position (2 to 4), size (5 to 7), colour (8).
    const Vec3 at{arg_f32(args, 2), arg_f32(args, 3), arg_f32(args, 4)};
    const Vec3 size{arg_f32_or(args, 5, 1), arg_f32_or(args, 6, 1), arg_f32_or(args, 7, 1)};
    const ArgbColor color = arg_color(args, 8, 0xFF3B82F6);
    const std::string kind = arg_text(args, 1);
    // Decor is only drawn: it gets no body, its name argument is not read, and its size is stored
    // as given, without the minimum applied below.
    if (kind == "decor") {
      game.decor_boxes.push_back({at, size, 0xFF162033, color});
      return Json(nullptr);
    }
    veskphy3d::BodyDesc3D d;
    // A missing or unknown kind falls to the last case, so a box is dynamic unless the script says
    // otherwise.
    d.name = arg_text(args, 0);
    d.kind = kind == "static" ? veskgeom::BodyKind::Static
             : kind == "kinematic" ? veskgeom::BodyKind::Kinematic
                                   : veskgeom::BodyKind::Dynamic;
    // The shape takes half extents, so a size of 3 becomes 1.5. The floor of 0.01 keeps a zero or
    // negative size from making a flat or inverted box.
    d.shape = veskphy3d::Box{{std::max(size.x / 2, 0.01f), std::max(size.y / 2, 0.01f), std::max(size.z / 2, 0.01f)}};
    d.position = at;
    d.density = 1;
    d.friction = 0.4f;
    d.restitution = 0.25f;
    game.body_colors[game.world.add_body(d)] = color;
    return Json(nullptr);
  }
  if (method == "add_ribbon") {
    auto points = arg_points(args, 0);
    // arg_points has already dropped malformed points, so this counts usable ones. A single point
    // spans no stretch of road, and the call then adds nothing.
    if (points.size() < 2) return Json(nullptr);
    RibbonPath road;
    for (auto [x, z] : points) road.points.push_back({x, z});
    // Scripts give the full width: the default of 14 is stored as 7.
    road.half_width = arg_f32_or(args, 1, 14) * 0.5f;
    road.surface = arg_color(args, 2, 0xFF1E293B);
    road.edge = arg_color(args, 3, 0xFFEF4444);
    game.ribbons.push_back(std::move(road));
    return Json(nullptr);
  }
  if (method == "spawn_vehicle") {
    // Argument order is name, x, y, z, yaw, colour. Only the height has a default other than zero,
    // 0.72.
    spawn_vehicle(game, arg_text(args, 0), {arg_f32(args, 1), arg_f32_or(args, 2, 0.72f), arg_f32(args, 3)},
                  arg_f32(args, 4), arg_color(args, 5, 0xFFEF4444));
    return Json(nullptr);
  }
  if (method == "control_vehicle") {
    auto it = game.vehicle_models.find(arg_text(args, 0));
    if (it == game.vehicle_models.end()) return Json(nullptr);
    // Non-finite input becomes 0, so even infinity releases the control instead of pressing it
    // fully; std::clamp alone would let NaN through.
    const auto unit = [](float v, float lo) { return std::isfinite(v) ? std::clamp(v, lo, 1.0f) : 0.0f; };
    // Each call sets all five controls, and an omitted argument counts as released: a name and a
    // throttle of 1 also clear brake, steering, handbrake and nitro.
    it->second.throttle = unit(arg_f32(args, 1), 0);
    it->second.brake = unit(arg_f32(args, 2), 0);
    it->second.steer = unit(arg_f32(args, 3), -1);
    it->second.handbrake = arg_bool(args, 4);
    it->second.nitro = arg_bool(args, 5);
    return Json(nullptr);
  }
  if (method == "get_vehicle") {
    const std::string name = arg_text(args, 0);
    auto it = game.vehicle_models.find(name);
    if (it == game.vehicle_models.end()) return Json(nullptr);
    const VehicleState& v = it->second;
    // Used when the driving model exists but no body has its name: position and yaw are then
    // reported as zero. Without a model the answer is null.
    Json pos = Json::array({0.0, 0.0, 0.0});
    float yaw = 0;
    if (auto h = body_named_in(game.world, name)) {
      const Body3D& b = *game.world.bodies.get(*h);
      pos = Json::array({finite_or_null(b.position.x), finite_or_null(b.position.y), finite_or_null(b.position.z)});
      const Vec3 f = veskgeom::quat_rotate_vec3(b.rotation, {0, 0, 1});
      // Heading about the vertical axis, zero when facing +Z: a car facing +X has f = (1, 0, 0),
      // and atan2(1, 0) is a quarter turn, pi / 2.
      yaw = std::atan2(f.x, f.z);
    }
    Json out = Json::object();
    out["pos"] = std::move(pos);
    out["yaw"] = finite_or_null(yaw);
    out["speed_kmh"] = finite_or_null(v.speed_kmh);
    out["rpm"] = finite_or_null(v.rpm);
    out["gear"] = static_cast<int>(v.gear);
    out["drift_angle"] = finite_or_null(v.drift_deg);
    out["is_drifting"] = v.drifting;
    out["nitro"] = finite_or_null(v.nitro_tank);
    out["boost_active"] = boost_active(game, name);
    return out;
  }
  if (method == "follow_body") {
    const std::string body = arg_text(args, 0);
    const float distance = std::clamp(arg_f32_or(args, 1, 8.2f), 2.0f, 40.0f);
    const float height = std::clamp(arg_f32_or(args, 2, 3.3f), 0.5f, 25.0f);
    const float fov = std::clamp(arg_f32_or(args, 3, 60), 30.0f, 110.0f);
    // The camera jumps only when the followed name changes. A script can repeat this call to
    // adjust distance, height or field of view without resetting the view each time.
    if (game.follow != body)
      if (auto h = body_named_in(game.world, body)) {
        const Body3D& b = *game.world.bodies.get(*h);
        const Vec3 f = forward_of(b);
        // Behind and above the body, looking at a point 9 ahead of it. With the defaults, a body
        // at the origin facing +Z puts the eye at (0, 3.3, -8.2) and the target at (0, 1, 9).
        game.eye = b.position - f * distance + Vec3{0, height, 0};
        game.target = b.position + f * 9 + Vec3{0, 1, 0};
        game.fov = fov;
      }
    // Stored even when no body has this name; the camera then stays where it was.
    game.follow = body;
    game.follow_distance = distance;
    game.follow_height = height;
    game.follow_fov = fov;
    return Json(nullptr);
  }
  if (method == "spawn_particles") {
    const Vec3 at{arg_f32(args, 0), arg_f32(args, 1), arg_f32(args, 2)};
    const float wanted = arg_f32_or(args, 3, 10);
    // Clamped before the conversion so that the cast is always in range: 0 gives 1 particle, 3.9
    // gives 3, 500 gives 48, and a non-finite count gives 1.
    const uint32_t count = std::isfinite(wanted) ? static_cast<uint32_t>(std::clamp(wanted, 1.0f, 48.0f)) : 1;
    const ArgbColor color = arg_color(args, 4, 0xFFFBBF24);
    for (uint32_t i = 0; i < count; ++i) {
      // Four draws per particle from the view's own generator, in the order angle, speed, lift,
      // size. Reordering them changes the pattern a given generator state produces. A draw of 0.5
      // gives a speed of 6.75 and a lift of 4.
      const float a = next_unit_random(game.rng) * 2 * std::numbers::pi_v<float>;
      const float speed = next_unit_random(game.rng) * 8.5f + 2.5f;
      const float up = next_unit_random(game.rng) * 5 + 1.5f;
      const float size = next_unit_random(game.rng) * 3 + 3.5f;
      game.particles.push_back({at, {speed * std::cos(a), up, speed * std::sin(a)}, 0.38f, 0.38f, size, color});
    }
    // New particles are at the back, so trimming the front drops the oldest: 230 plus 48 makes
    // 278, and the first 38 go.
    if (game.particles.size() > kMaxParticles)
      game.particles.erase(game.particles.begin(), game.particles.end() - static_cast<std::ptrdiff_t>(kMaxParticles));
    return Json(nullptr);
  }
  if (method == "play_sound" || method == "set_sound") {
    const std::string clip = arg_text(args, 0);
    // Having no clip name or no audio is not an error for the script; the call simply does
    // nothing.
    if (clip.empty() || !game.audio) return Json(nullptr);
    auto mixer = game.audio->lock();
    if (mixer.poisoned()) return Json(nullptr);
    if (method == "set_sound") {
      const float volume = std::clamp(arg_f32_or(args, 1, 0.5f), 0.0f, 2.0f);
      const float pitch = std::clamp(arg_f32_or(args, 2, 1), 0.25f, 4.0f);
      // Adjusts every voice already in the mixer that plays this clip and starts none, so
      // set_sound has no effect before play_sound.
      for (vesksound::MixerVoice& v : mixer->voices)
        if (v.clip_name == clip) {
          v.volume = volume;
          v.pitch = pitch;
        }
      return Json(nullptr);
    }
    const bool looping = arg_bool(args, 1);
    const float volume = arg_f32_or(args, 2, 0.85f), pitch = arg_f32_or(args, 3, 1);
    play_with_fallback(*mixer, clip,
                       [&](vesksound::Mixer& m) { return play_voice(m, clip, volume, pitch, looping); });
    return Json(nullptr);
  }
  if (method == "show_minimap") {
    game.minimap = arg_bool(args, 0);
    return Json(nullptr);
  }
  if (method == "set_camera") {
    // Ends any follow, which also means that a later follow_body call for the same body counts as
    // a change and jumps the camera to it again.
    game.follow.reset();
    game.eye = {arg_f32(args, 0), arg_f32(args, 1), arg_f32(args, 2)};
    game.target = {arg_f32(args, 3), arg_f32(args, 4), arg_f32(args, 5)};
    game.fov = std::clamp(arg_f32_or(args, 6, 58), 30.0f, 110.0f);
    return Json(nullptr);
  }
  if (method == "shake_camera") {
    // Sets the timer outright, so repeated calls don't add up, and 0 ends a shake early.
    game.shake_timer = std::clamp(arg_f32_or(args, 0, 0.2f), 0.0f, 2.0f);
    return Json(nullptr);
  }
  // snapshot_fm
  std::string text = game.world.snapshot_text();
  // The world's text comes first, then one block per driving model, then the mixer's, which is
  // left out when there is no audio or its lock is poisoned.
  for (const auto& [name, v] : game.vehicle_models) text += vehicle_snapshot(game, name, v);
  if (game.audio) {
    auto mixer = game.audio->lock();
    if (!mixer.poisoned()) text += "\n" + vesksound::audio_snapshot_text(*mixer);
  }
  return Json(std::move(text));
}

}  // namespace vesk_ui
