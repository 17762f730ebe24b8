// The frame tick: one pass over the form's controls in list order, each kind that animates by
// itself advanced by the frame's time. Simulations take fixed steps out of that time and queue
// their script events in their own states for the body to collect.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "../src/region.h"
#include "steps.h"
#include "vesk-ui/regions.h"
#include "../src/view_draw.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"
#include "vesk-ui/tick.h"
#include "vesk-ui/trend.h"

namespace vesk_ui {


namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// The per-frame timing values every kind's step derives from the frame's time.
struct TickTimes {
  float dt = 0;
  float robot_step = 0, tool_blend = 0, spindle_step = 0, spark_fall = 0;
  float observer_step = 0;
};

TickTimes tick_times(float dt) {
  TickTimes t;
  t.dt = std::isfinite(dt) && dt > 0 ? dt : 0;
  t.robot_step = std::clamp(t.dt, 0.001f, 0.05f);
  t.tool_blend = std::min(12 * t.robot_step, 1.0f);
  t.spindle_step = 18 * t.robot_step;
  t.spark_fall = 2.8f * t.robot_step;
  t.observer_step = 0.55f * t.dt;
  return t;
}

// fmod whose result is brought into 0 ..= |period| when the remainder is negative.
float wrap_positive(float x, float period) {
  const float r = std::fmod(x, period);
  return r < 0 ? r + std::fabs(period) : r;
}

// ---- small animations --------------------------------------------------------------------------

bool region_step(FormState& form, const Catalog& catalog, const ControlPath& path, const TickTimes& t,
                 bool dt_ok) {
  const ControlNode& node = control_at_path(form, path);
  if (!dt_ok || !region_animates(form, catalog, path)) return false;
  RegionEffectState& e = form.region_effects.at(node.name);
  if (e.effect == RegionEffect::None || (e.effect == RegionEffect::Fade && e.elapsed >= e.period)) return false;
  e.elapsed += t.dt;
  if (e.effect == RegionEffect::Fade) {
    if (!std::isnan(e.period)) e.elapsed = std::min(e.elapsed, e.period);
  } else {
    e.elapsed = wrap_positive(e.elapsed, e.period);
  }
  return true;
}

bool pipe_step(FormState& form, const Catalog& catalog, const ControlNode& node, float dt) {
  if (!prop_bool(node, catalog, "visible")) return false;
  const PipeDrawStyle style = pipe_style_resolve(form, catalog, node);
  if (!style.flowing) return false;
  float& offset = form.pipe_flow_offsets[node.name];
  offset = pipe_flow_phase_step(style, offset, dt);
  return true;
}

// A realtime Trend is redrawn once its time axis has moved by a pixel, at most 25 times a second.
bool trend_step(const FormState& form, const Catalog& catalog, const ControlNode& node) {
  if (!trend_animates(form, catalog, node)) return false;
  const TrendDrawRecord& r = *form.trend_states.at(node.name).last_layout;
  const double now = form.trend_now.value_or(unix_time_secs_f64());
  const double per_pixel = (r.end - r.start) / std::max(static_cast<double>(r.plot_width), 1.0);
  return now - r.now >= std::max(per_pixel, 0.04);
}

// ---- Scene3D -----------------------------------------------------------------------------------

bool scene3d_step(FormState& form, const Catalog& catalog, const ControlPath& path, float dt) {
  if (!scene3d_animates(form, catalog, path)) return false;
  ControlNode& node = control_at_path_mut(form, path);
  const float spin = prop_number(node, catalog, "spin");
  if (spin == 0) return false;
  const float yaw = wrap_positive(prop_number(node, catalog, "yaw") + spin * dt, 360);
  node.props["yaw"] = yaw;
  return true;
}

// ---- 2D game view ------------------------------------------------------------------------------

bool game_view_step(FormState& form, const Catalog& catalog, const ControlNode& node, float dt) {
  if (!prop_bool(node, catalog, "visible")) return false;
  auto borrow = form.game.borrow();
  if (node.type_name == "GameView2D") {
    auto it = form.game.views_2d.find(node.name);
    if (it == form.game.views_2d.end()) it = form.game.views_2d.emplace(node.name, game_view2d_build(catalog, node)).first;
    GameView2DState* game = &it->second;
    if (!game->clock) game->clock = fixed_step_clock(prop_number(node, catalog, "fixed_hz"));
    return game_view2d_step(*game, form.game.input, node.name, dt);
  }
  // A GameView3D that mirrors another view simulates nothing and is redrawn every frame.
  if (!prop_text_or_default(node, catalog, "sync_from").empty()) return true;
  auto it = form.game.views_3d.find(node.name);
  if (it == form.game.views_3d.end())
    it = form.game.views_3d
             .emplace(node.name, game_view3d_build(prop_number(node, catalog, "gravity_y"),
                                                   prop_number(node, catalog, "fixed_hz")))
             .first;
  GameView3DState* game = &it->second;
  if (!game->clock) game->clock = fixed_step_clock(prop_number(node, catalog, "fixed_hz"));
  return game_view3d_step(*game, form.game.input, node.name, dt);
}

// ---- robot arm ---------------------------------------------------------------------------------

Json json_number(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr); }

// The fifteen live values written back into the arm's properties.
std::vector<std::pair<std::string, Json>> robot_state_pairs(const RobotArmState& st) {
  std::vector<std::pair<std::string, Json>> pairs;
  pairs.reserve(15);
  for (size_t i = 0; i < 6; ++i) pairs.emplace_back("j" + std::to_string(i + 1), json_number(st.joints[i]));
  const Vec3 e = matrix_to_euler_deg(st.tcp_rotation);
  pairs.emplace_back("tcp_x", json_number(st.tcp.x));
  pairs.emplace_back("tcp_y", json_number(st.tcp.y));
  pairs.emplace_back("tcp_z", json_number(st.tcp.z));
  pairs.emplace_back("tcp_rx", json_number(e.x));
  pairs.emplace_back("tcp_ry", json_number(e.y));
  pairs.emplace_back("tcp_rz", json_number(e.z));
  pairs.emplace_back("is_moving", !st.motions.empty() && !st.paused && !st.estopped);
  pairs.emplace_back("queue_len", st.motions.size());
  pairs.emplace_back("status_text", st.status);
  return pairs;
}

void robot_sync_from_props(RobotArmState& st, const Catalog& catalog, const ControlNode& node) {
  const std::string brand = prop_text_or_default(node, catalog, "brand");
  st.brand = brand.empty() ? "yaskawa" : brand;
  if (std::string tool = prop_text_or_default(node, catalog, "tool_type"); !tool.empty()) st.tool = tool;
  st.tool_active = prop_bool(node, catalog, "tool_active");
  KinematicPreset k = robot_kinematic_preset(st.brand);
  auto link = [&](std::string_view key, float& field, float floor) {
    if (node.props.contains(std::string(key))) field = std::max(prop_number(node, catalog, key), floor);
  };
  link("d1", k.d1, 100);
  link("a1", k.a1, -INFINITY);
  link("a2", k.a2, 100);
  link("a3", k.a3, -INFINITY);
  link("d4", k.d4, 100);
  link("d6", k.d6, 20);
  link("tool_offset_z", k.tool_z, 0);
  st.preset = k;
  std::array<float, 6> j{};
  for (size_t i = 0; i < 6; ++i) j[i] = prop_number(node, catalog, "j" + std::to_string(i + 1));
  bool moved = !st.seen_joints;
  for (size_t i = 0; i < 6 && !moved; ++i) moved = std::fabs(j[i] - (*st.seen_joints)[i]) > 0.001f;
  if (moved) st.joints = *(st.seen_joints = j);
  const std::array<float, 3> cam{prop_number(node, catalog, "camera_yaw"),
                                 prop_number(node, catalog, "camera_pitch"),
                                 prop_number(node, catalog, "camera_distance")};
  auto differs = [&](size_t i) { return !st.seen_camera || std::fabs(cam[i] - (*st.seen_camera)[i]) > 0.001f; };
  if (differs(0)) st.camera_yaw = cam[0];
  if (differs(1)) st.camera_pitch = std::clamp(cam[1], 5.0f, 82.0f);
  if (differs(2)) st.camera_distance = std::clamp(cam[2], 0.9f, 8.0f);
  st.seen_camera = cam;
}

void robot_update_pose(RobotArmState& st) {
  const RobotFrames f = robot_forward_kinematics(st.preset, st.joints);
  st.tcp = f.tcp;
  st.flange = f.points[4];
  st.tcp_rotation = f.rotation;
}

void robot_joint_guard(RobotArmState& st, const std::string& name) {
  uint8_t mask = 0;
  for (size_t i = 0; i < 6; ++i) {
    const float lo = st.preset.min_deg[i], hi = st.preset.max_deg[i];
    st.joints[i] = std::clamp(st.joints[i], lo, hi);
    if (st.joints[i] - lo < 6 || hi - st.joints[i] < 6) mask |= static_cast<uint8_t>(1u << i);
  }
  if (mask != 0 && st.warnings == 0)
    st.events.push_back({name, "on_limit_warning", {{"status_text", "关节接近软限位"}}});
  st.warnings = mask;
  const bool singular = std::fabs(st.joints[4]) < 3.5f;
  if (singular && !st.singular)
    st.events.push_back({name, "on_singularity", {{"status_text", "腕部奇异点预警 (J5≈0°)"}}});
  st.singular = singular;
}

// The position of a circular move at ease e: on the circle through start, via and end, or on
// the quadratic curve through them when they lie on one line.
Vec3 circular_point(const RobotMotion& m, float e) {
  const Vec3 u = m.via - m.start, w = m.end - m.start, n = cross(u, w);
  if (length_squared(n) < 0.001f) {
    const float a = 1 - e;
    return m.start * (a * a) + m.via * (2 * a * e) + m.end * (e * e);
  }
  // The centre of the circle through the three points.
  const float nn = length_squared(n);
  const Vec3 centre = m.start + (cross(n, u) * length_squared(w) + cross(w, n) * length_squared(u)) / (2 * nn);
  const float r = length(m.start - centre);
  if (r < 0.001f) return m.start;
  const Vec3 e1 = (m.start - centre) / r;
  const Vec3 e2 = vec3_normalize_or_zero(cross(vec3_normalize_or_zero(n), e1));
  auto angle = [&](Vec3 p) {
    float a = std::atan2(dot(p - centre, e2), dot(p - centre, e1));
    return a < 0 ? a + kTwoPi : a;
  };
  float sweep = angle(m.end);
  if (sweep < angle(m.via)) sweep += kTwoPi;
  return centre + (e1 * std::cos(sweep * e) + e2 * std::sin(sweep * e)) * r;
}

bool robot_motion_step(RobotArmState& st, const std::string& name, float dt) {
  RobotMotion& h = st.motions.front();
  h.elapsed += dt;
  const float s = std::clamp(h.elapsed / std::max(h.duration, 0.02f), 0.0f, 1.0f);
  const float e = s * s * s * (10 - 15 * s + 6 * s * s);
  bool unreachable = false;
  if (h.kind == RobotMotion::Kind::Joint) {
    for (size_t i = 0; i < 6; ++i) st.joints[i] = h.start_joints[i] + (h.end_joints[i] - h.start_joints[i]) * e;
  } else {
    const Vec3 p = h.kind == RobotMotion::Kind::Linear ? h.start + (h.end - h.start) * e : circular_point(h, e);
    const Quat q = quat_slerp(h.start_orientation, h.end_orientation, e);
    const RobotPose pose{p, matrix_to_euler_deg(quat_to_mat3(q))};
    if (auto solved = robot_inverse_kinematics(st.preset, st.joints, pose)) st.joints = *solved;
    else unreachable = true;
  }
  const bool finished = unreachable || s >= 1;
  robot_joint_guard(st, name);
  st.seen_joints = st.joints;
  robot_update_pose(st);
  if (st.trail.empty() || length_squared(st.tcp - st.trail.back()) > 25) {
    st.trail.push_back(st.tcp);
    if (st.trail.size() > 360) st.trail.pop_front();
  }
  if (finished) {
    st.motions.pop_front();
    if (unreachable) {
      st.status = "路径点不可达";
      st.events.push_back({name, "on_unreachable", robot_state_pairs(st)});
    } else if (st.motions.empty()) {
      st.status = "运动到位";
      st.events.push_back({name, "on_reached", robot_state_pairs(st)});
    }
  } else {
    st.status = "运行中（剩余 " + std::to_string(st.motions.size()) + " 段）";
  }
  return true;
}

bool robot_arm_step(FormState& form, const Catalog& catalog, const ControlNode& node, const TickTimes& t) {
  if (!prop_bool(node, catalog, "visible")) return false;
  auto it = form.views.robot_states.find(node.name);
  if (it == form.views.robot_states.end()) {
    it = form.views.robot_states.emplace(node.name, robot_arm_state_from_props(node, catalog)).first;
    it->second.status = "就绪";
  }
  RobotArmState& st = it->second;
  robot_sync_from_props(st, catalog, node);
  bool changed = false;
  const float goal = st.tool_active ? 0 : 1;
  if (std::fabs(st.gripper_opening - goal) > 0.005f) {
    st.gripper_opening += (goal - st.gripper_opening) * t.tool_blend;
    changed = true;
  }
  if (st.tool_active && st.tool == "spindle") {
    st.spindle_angle = std::fmod(st.spindle_angle + t.spindle_step, kTwoPi);
    changed = true;
  }
  if (!st.paused && !st.estopped && !st.motions.empty()) changed = robot_motion_step(st, node.name, t.robot_step);
  else robot_update_pose(st);
  if (st.tool_active && st.tool == "welder") {
    // Sparks in view axes (metres, y up) from the tool point.
    const Vec3 origin{st.tcp.x * 0.001f, st.tcp.z * 0.001f, -st.tcp.y * 0.001f};
    for (int i = 0; i < 3; ++i) {
      const float a = xorshift_next(st.rng) * kTwoPi, v = xorshift_next(st.rng) * 0.95f + 0.35f;
      const float up = xorshift_next(st.rng) * 0.65f + 0.25f;
      const ArgbColor color = xorshift_next(st.rng) > 0.45f ? 0xFF38BDF8 : 0xFFFFFBEB;
      st.sparks.push_back({origin, {std::cos(a) * v, up, std::sin(a) * v}, 0.28f, 0.28f, color});
    }
    if (st.sparks.size() > 90) st.sparks.erase(st.sparks.begin(), st.sparks.end() - 90);
  }
  if (!st.sparks.empty()) {
    for (RobotSpark& s : st.sparks) {
      s.velocity.y -= t.spark_fall;
      s.position += s.velocity * t.robot_step;
      s.life -= t.robot_step;
    }
    std::erase_if(st.sparks, [](const RobotSpark& s) { return s.life <= 0; });
  }
  if (!changed && st.sparks.empty()) return false;
  const std::string name = node.name;
  for (auto& [key, value] : robot_state_pairs(st)) form_set_object_prop(form, catalog, name, key, std::move(value));
  return true;
}

}  // namespace

FixedStepClock fixed_step_clock(float hz) {
  const float rounded = std::isnan(hz) ? 0 : std::round(hz);
  const float steps = std::clamp(rounded, 20.0f, 240.0f);
  return FixedStepClock{std::max(1 / steps, 0.0001f), 6, 0};
}

uint32_t FixedStepClock::advance(float dt) {
  const float budget = static_cast<float>(max_steps) * step;
  accumulator += std::isfinite(dt) ? std::clamp(dt, 0.0f, budget) : 0.0f;
  uint32_t n = 0;
  while (accumulator >= step && n < max_steps) {
    accumulator -= step;
    ++n;
  }
  return n;
}

float xorshift_next(uint32_t& state) {
  uint32_t x = state == 0 ? 1 : state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state = x;
  return static_cast<float>(x & 0xFFFFFF) * (1.0f / 16777216.0f);
}

float terrain_height(float x, float z) {
  return 1.4f * std::sin(0.16f * x) * std::cos(0.14f * z) + 0.35f * std::sin(0.25f * z + 0.35f * x);
}

bool trend_animates(const FormState& form, const Catalog& catalog, const ControlNode& node) {
  if (!prop_bool(node, catalog, "visible") || trend_mode(node.props) != "realtime") return false;
  auto it = form.trend_states.find(node.name);
  if (it == form.trend_states.end() || it->second.view_end || !it->second.last_layout) return false;
  const TrendDrawRecord& r = *it->second.last_layout;
  return (r.end - r.start) / std::max(static_cast<double>(r.plot_width), 1.0) < 0.45;
}

bool region_animates(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  const ControlNode& node = control_at_path(form, path);
  auto it = form.region_effects.find(node.name);
  if (it == form.region_effects.end() || it->second.effect == RegionEffect::None) return false;
  const RegionEffectState& e = it->second;
  if (form.design_mode || region_registration_error_cached(form, catalog, path)) return false;
  if (e.effect == RegionEffect::Flow &&
      (prop_text_or_default(node, catalog, "shape") != "path" || prop_text_or_default(node, catalog, "mode") != "emit"))
    return false;
  if (!prop_bool(node, catalog, "visible") || !(prop_number(node, catalog, "opacity") > 0)) return false;
  for (size_t n = 1; n < path.size(); ++n)
    if (!prop_bool(control_at_path(form, ControlPath(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(n))),
                   catalog, "visible"))
      return false;
  if (e.effect == RegionEffect::Fade) {
    if (e.elapsed >= e.period) return false;
    if (region_effect_value(e) > 0) return true;
  }
  return e.intensity > 0;
}

bool scene3d_animates(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  const ControlNode& node = control_at_path(form, path);
  if (!prop_bool(node, catalog, "visible")) return false;
  const float spin = prop_number(node, catalog, "spin");
  return spin != 0 || std::isnan(spin);
}

bool aiobserver_animates(const FormState& form, const Catalog& catalog, const ControlNode& node) {
  const std::string mode = prop_text_or_default(node, catalog, "view_mode");
  return (mode.empty() || mode == "network_3d") && prop_bool(node, catalog, "visible") &&
         form_layer_visible(form, node) && prop_text_or_default(node, catalog, "propagation_mode") != "off" &&
         prop_bool(node, catalog, "animate_propagation");
}

bool tick_form(FormState& form, const Catalog& catalog, float dt) {
  const bool dt_ok = std::isfinite(dt) && dt > 0;
  const TickTimes t = tick_times(dt);
  bool changed = false;
  for (const auto& [name, type] : form_list_controls(form)) {
    const std::optional<ControlPath> found = find_control_path(form, name);
    if (!found) continue;
    const ControlPath& path = *found;
    if (type == "Trend") {
      changed |= trend_step(form, catalog, control_at_path(form, path));
    } else if (type == "Region") {
      changed |= region_step(form, catalog, path, t, dt_ok);
    } else if (type == "Scene3D") {
      changed |= scene3d_step(form, catalog, path, t.dt);
    } else if (type == "GameView2D" || type == "GameView3D") {
      changed |= game_view_step(form, catalog, control_at_path(form, path), t.dt);
    } else if (type == "RobotArm3D") {
      const ControlNode& node = control_at_path(form, path);
      changed |= robot_arm_step(form, catalog, node, t);
    } else if (type == "AIObserver") {
      if (aiobserver_animates(form, catalog, control_at_path(form, path))) {
        float& phase = form.device_anim[name];
        phase = std::fmod(phase + t.observer_step, 1.0f);
        changed = true;
      }
    } else if (type == "Device") {
      if (device_needs_tick(form, catalog, control_at_path(form, path))) {
        float& clock = form.device_anim[name];
        clock = std::fmod(clock + t.dt, 60.0f);
        changed = true;
      }
    } else if (type == "Pipe") {
      changed |= pipe_step(form, catalog, control_at_path(form, path), t.dt);
    }
  }
  return changed;
}

}  // namespace vesk_ui
