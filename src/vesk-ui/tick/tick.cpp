// The frame tick: one pass over the form's controls in list order, each kind that animates by
// itself advanced by the frame's time. Simulations take fixed steps out of that time and queue
// their script events in their own states for the body to collect.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "../src/region.h"
#include "steps.h"
#include "vesk-ui/regions.h"
#include "../src/view_draw.h"
#include "../robot/state.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk3d/scene/scenario.h"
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
  // The built-in showcase worlds take at most 50 ms a frame, so a slow frame does not make
  // their animations jump.
  float scene_dt = 0;
};

TickTimes tick_times(float dt) {
  TickTimes t;
  t.dt = std::isfinite(dt) && dt > 0 ? dt : 0;
  t.robot_step = std::clamp(t.dt, 0.001f, 0.05f);
  t.tool_blend = std::min(12 * t.robot_step, 1.0f);
  t.spindle_step = 18 * t.robot_step;
  t.spark_fall = 2.8f * t.robot_step;
  t.observer_step = 0.55f * t.dt;
  t.scene_dt = std::min(t.dt, 0.05f);
  return t;
}

// fmod whose result is brought into 0 ..= |period| when the remainder is negative.
float wrap_positive(float x, float period) {
  // fmod keeps the sign of x: -10 with a period of 360 leaves -10, which becomes 350.
  const float r = std::fmod(x, period);
  return r < 0 ? r + std::fabs(period) : r;
}

// ---- small animations --------------------------------------------------------------------------

bool region_step(FormState& form, const Catalog& catalog, const ControlPath& path, const TickTimes& t,
                 bool dt_ok) {
  const ControlNode& node = control_at_path(form, path);
  if (!dt_ok || !region_animates(form, catalog, path)) return false;
  // The at() relies on region_animates having found an entry under this name.
  RegionEffectState& e = form.region_effects.at(node.name);
  if (e.effect == RegionEffect::None || (e.effect == RegionEffect::Fade && e.elapsed >= e.period)) return false;
  e.elapsed += t.dt;
  // A fade plays once and stops exactly on its period, which is the value region_animates takes as
  // finished. The other effects wrap around and go on.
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
  // A pipe seen for the first time starts at offset 0; later frames continue from the stored one.
  float& offset = form.pipe_flow_offsets[node.name];
  offset = pipe_flow_phase_step(style, offset, dt);
  return true;
}

// A realtime Trend is redrawn once its time axis has moved by a pixel, at most 25 times a second.
bool trend_step(const FormState& form, const Catalog& catalog, const ControlNode& node) {
  if (!trend_animates(form, catalog, node)) return false;
  // trend_animates has already checked that the entry and its last_layout exist; both dereferences
  // depend on that.
  const TrendDrawRecord& r = *form.trend_states.at(node.name).last_layout;
  const double now = form.trend_now.value_or(unix_time_secs_f64());
  // 60 s drawn over 600 pixels is 0.1 s per pixel, so a redraw waits 0.1 s. 10 s over the same
  // width would be 0.017 s, and the 0.04 s floor applies instead. A width of 0 counts as 1 to keep
  // the division defined.
  const double per_pixel = (r.end - r.start) / std::max(static_cast<double>(r.plot_width), 1.0);
  return now - r.now >= std::max(per_pixel, 0.04);
}

// ---- Scene3D -----------------------------------------------------------------------------------

// A "fly_to" flight: eased from start to end, lifted in the middle by the distance it covers,
// written into the control's properties; the end values when it arrives.
bool camera_flight_step(FormState& form, ControlNode& node, float dt) {
  auto it = form.scene3d.controls.find(node.name);
  if (it == form.scene3d.controls.end() || !it->second.flight) return false;
  SceneCameraFlight& f = *it->second.flight;
  f.elapsed += dt;
  // The floor on the duration keeps a flight of zero length from dividing by zero; it then arrives
  // on the first frame that brings any real time.
  const float s = std::clamp(f.elapsed / std::max(f.duration, 0.0001f), 0.0f, 1.0f);
  // The end values are copied out first because the arrival branch destroys the flight that f
  // refers to.
  vesk3d::Vec3 target = f.to_target;
  float yaw = f.to_yaw, pitch = f.to_pitch, distance = f.to_distance;
  std::string projection = f.projection;
  if (s < 1) {
    // Smoothstep: slow at both ends, 0.156 at a quarter of the time and 0.5 at half.
    const float e = s * s * (3 - 2 * s);
    const float d = std::sqrt(std::pow(f.to_target[0] - f.from_target[0], 2.0f) +
                              std::pow(f.to_target[1] - f.from_target[1], 2.0f) +
                              std::pow(f.to_target[2] - f.from_target[2], 2.0f));
    // The sine is 0 at both ends and 1 halfway, so the lift never disturbs the start or end pose.
    // A flight over 100 units rises by 4.2 and backs off by 17 in the middle; the caps of 8 and 29
    // take hold at about 190 and 171 units.
    const float a = std::sin(std::numbers::pi_v<float> * e);
    for (int k = 0; k < 3; ++k) target[k] = f.from_target[k] + (f.to_target[k] - f.from_target[k]) * e;
    target[1] += std::min(0.042f * d, 8.0f) * a;
    distance = f.from_distance + (f.to_distance - f.from_distance) * e + std::min(0.17f * d, 29.0f) * a;
    yaw = f.from_yaw + (f.to_yaw - f.from_yaw) * e;
    pitch = f.from_pitch + (f.to_pitch - f.from_pitch) * e;
    // The view is in perspective for the whole flight; the flight's own projection is written only
    // on arrival.
    projection = "perspective";
  } else {
    it->second.flight.reset();
  }
  char text[96];
  std::snprintf(text, sizeof text, "[%.4f, %.4f, %.4f]", static_cast<double>(target[0]),
                static_cast<double>(target[1]), static_cast<double>(target[2]));
  node.props["target"] = std::string(text);
  node.props["yaw"] = f32_json(yaw);
  node.props["pitch"] = f32_json(pitch);
  node.props["distance"] = f32_json(distance);
  node.props["projection"] = projection;
  return true;
}

// The scenario named by "scenario": its steps that fall due in this frame, applied as script
// writes; a new name restarts it, an empty one ends it.
bool scenario_step(FormState& form, const Catalog& catalog, const ControlPath& path, float dt) {
  const ControlNode& node = control_at_path(form, path);
  const std::string name = node.name, wanted = prop_text(node, "scenario");
  if (wanted.empty()) {
    if (auto rt = form.scene3d.controls.find(name); rt != form.scene3d.controls.end()) rt->second.scenario.reset();
    return false;
  }
  if (!scene3d_has_content(node)) return false;
  const SharedCompiledScene scene = build_scene3d(form, catalog, node);
  const vesk3d::CompiledScenario* found = vesk3d::find_scenario_exact(scene->scenarios, wanted);
  if (!found) return false;
  auto& run = form.scene3d.controls[name].scenario;
  // The clock starts at -1 rather than 0 so that a step set for time 0 still lies after the
  // previous time. The max() below then makes the first frame end at dt, not at dt - 1.
  if (!run || run->first != wanted) run = std::make_pair(wanted, -1.0f);
  const float previous = run->second;
  run->second = std::max(run->second, 0.0f) + dt;
  const std::vector<DueScenarioStep> due = scenario_steps_due(found->steps, previous, run->second);
  // The clock has moved before the steps are applied, so the same span of time is not handed out
  // again next frame.
  for (const DueScenarioStep& step : due) set_control_property(form, catalog, step.device, step.property, step.value);
  return !due.empty();
}

// The moving parts of a scene written in the scene language: their joints advanced by the
// frame's time over the variables at the scene time before the step. A running device keeps the
// view redrawing even when no joint moved.
bool motions_step(FormState& form, const Catalog& catalog, const ControlPath& path, float dt) {
  const ControlNode& node = control_at_path(form, path);
  if (!scene3d_has_content(node)) return false;
  const SharedCompiledScene scene = build_scene3d(form, catalog, node);
  Scene3DRuntime& runtime = form.scene3d.controls[node.name];
  const float time = runtime.motion ? runtime.motion->time : 0;
  // The variables are built before the joints advance, so the joints and the running-device test
  // both see the scene as it was at the start of the frame.
  const vesk3d::ExprVars vars = build_scene_vars(form, scene->devices, time);
  const bool running = vesk3d::scene_has_running_device(scene->devices, vars);
  // Joint state is created on the first step, from the variables of that moment, and then carried
  // from frame to frame in the runtime.
  if (!runtime.motion) runtime.motion = vesk3d::joint_motion_new(scene->joints, vars);
  const bool moved = vesk3d::motions_advance(*runtime.motion, scene->joints, vars, dt);
  return moved || running;
}

bool scene3d_step(FormState& form, const Catalog& catalog, const ControlPath& path, const TickTimes& t) {
  if (!scene3d_animates(form, catalog, path)) return false;
  ControlNode& node = control_at_path_mut(form, path);
  // A control with a v2 scene is driven by that alone: flight, scenario, joints and spin below are
  // skipped, and it gets the capped scene_dt instead of the full frame time.
  if (auto v2 = form.scene3d.v2.find(node.name); v2 != form.scene3d.v2.end()) return v2_tick(*v2->second, t.scene_dt);
  const float dt = t.dt;
  // The |= runs each step whatever the earlier ones returned; a short-circuiting || would freeze
  // the joints during a flight. The flight goes first, so the spin below adds to the yaw it has
  // just written.
  bool changed = camera_flight_step(form, node, dt);
  changed |= scenario_step(form, catalog, path, dt);
  changed |= motions_step(form, catalog, path, dt);
  const float spin = prop_number(node, catalog, "spin");
  if (spin == 0) return changed;
  // Yaw stays in one turn: 359 with a spin of 30 over 0.1 s gives 362, stored as 2.
  const float yaw = wrap_positive(prop_number(node, catalog, "yaw") + spin * dt, 360);
  node.props["yaw"] = yaw;
  return true;
}

// ---- 2D game view ------------------------------------------------------------------------------

bool game_view_step(FormState& form, const Catalog& catalog, const ControlNode& node, float dt) {
  // A hidden view gets no time at all, so its simulation stands still and resumes from the same
  // state when shown.
  if (!prop_bool(node, catalog, "visible")) return false;
  auto borrow = form.game.borrow();
  if (node.type_name == "GameView2D") {
    auto it = form.game.views_2d.find(node.name);
    // The state is built on the first visible tick and found by control name from then on.
    if (it == form.game.views_2d.end()) it = form.game.views_2d.emplace(node.name, game_view2d_build(catalog, node)).first;
    GameView2DState* game = &it->second;
    // The clock is made once; a later change of "fixed_hz" is not picked up here.
    if (!game->clock) game->clock = fixed_step_clock(prop_number(node, catalog, "fixed_hz"));
    return game_view2d_step(*game, form.game.input, node.name, dt);
  }
  // A GameView3D that mirrors another view simulates nothing and is redrawn every frame.
  if (!prop_text_or_default(node, catalog, "sync_from").empty()) return true;
  auto it = form.game.views_3d.find(node.name);
  if (it == form.game.views_3d.end())
    it = form.game.views_3d
             .emplace(node.name, game_view3d_for(catalog, node))
             .first;
  GameView3DState* game = &it->second;
  if (!game->clock) game->clock = fixed_step_clock(prop_number(node, catalog, "fixed_hz"));
  return game_view3d_step(*game, form.game.input, node.name, dt);
}

// ---- robot arm ---------------------------------------------------------------------------------

// The position of a circular move at ease e: on the circle through start, via and end, or on
// the quadratic curve through them when they lie on one line.
Vec3 circular_point(const RobotMotion& m, float e) {
  const Vec3 u = m.via - m.start, w = m.end - m.start, n = cross(u, w);
  // n is zero when the points lie on one line, and the circle's centre would divide by its square.
  // The curve used instead weights the points 0.25, 0.5 and 0.25 at e = 0.5.
  if (length_squared(n) < 0.001f) {
    const float a = 1 - e;
    return m.start * (a * a) + m.via * (2 * a * e) + m.end * (e * e);
  }
  // The centre of the circle through the three points.
  const float nn = length_squared(n);
  // For start (0,0), via (1,1) and end (2,0) in one plane this gives (1,0), at distance 1 from all
  // three.
  const Vec3 centre = m.start + (cross(n, u) * length_squared(w) + cross(w, n) * length_squared(u)) / (2 * nn);
  const float r = length(m.start - centre);
  if (r < 0.001f) return m.start;
  // e1 points from the centre to the start, so the start has angle 0. e2 comes from n, which is
  // built from via and end in that order, so growing angles lead from start through via to end.
  const Vec3 e1 = (m.start - centre) / r;
  const Vec3 e2 = vec3_normalize_or_zero(cross(vec3_normalize_or_zero(n), e1));
  auto angle = [&](Vec3 p) {
    float a = std::atan2(dot(p - centre, e2), dot(p - centre, e1));
    return a < 0 ? a + kTwoPi : a;
  };
  float sweep = angle(m.end);
  // The end must come after via: with via at 90° and end at 270° the arc is the long 270° way
  // round. Should the end's angle come out smaller, a full turn is added to keep via on the path.
  if (sweep < angle(m.via)) sweep += kTwoPi;
  return centre + (e1 * std::cos(sweep * e) + e2 * std::sin(sweep * e)) * r;
}

// Needs a non-empty queue, since it works on the front motion; robot_arm_step checks this. It
// moves that one segment on, updates joints, pose and trail, and raises an event when a segment
// fails or the last one ends. The result is always true, as a running arm needs redrawing.
bool robot_motion_step(RobotArmState& st, const std::string& name, float dt) {
  RobotMotion& h = st.motions.front();
  h.elapsed += dt;
  const float s = std::clamp(h.elapsed / std::max(h.duration, 0.02f), 0.0f, 1.0f);
  // A quintic ease whose speed and acceleration are both zero at the ends, so segments join
  // without a jerk: about 0.104 at s = 0.25 and 0.5 at s = 0.5.
  const float e = s * s * s * (10 - 15 * s + 6 * s * s);
  bool unreachable = false;
  if (h.kind == RobotMotion::Kind::Joint) {
    for (size_t i = 0; i < 6; ++i) st.joints[i] = h.start_joints[i] + (h.end_joints[i] - h.start_joints[i]) * e;
  } else {
    const Vec3 p = h.kind == RobotMotion::Kind::Linear ? h.start + (h.end - h.start) * e : circular_point(h, e);
    const Quat q = quat_slerp(h.start_orientation, h.end_orientation, e);
    const RobotTarget pose{p, rotation_to_euler_zyx(quat_to_mat3(q))};
    // The present joints are passed in so that the solver picks the configuration nearest to them,
    // which keeps the arm from flipping between elbow or wrist solutions along the path. Without a
    // solution the joints stay as they were and the segment ends.
    if (auto solved = robot_inverse_kinematics(st.preset, st.joints, pose)) st.joints = *solved;
    else unreachable = true;
  }
  const bool finished = unreachable || s >= 1;
  // The solver accepts angles up to 0.1° past a limit, so the clamp has to come before the pose
  // and the trail are computed from the joints.
  robot_clamp_joints(st);
  st.seen_joints = st.joints;
  robot_update_pose(st);
  // The distance is squared: a trail point is added only after the tool has moved more than 5
  // units, and the oldest is dropped beyond 360 points.
  if (st.trail.empty() || length_squared(st.tcp - st.trail.back()) > 25) {
    st.trail.push_back(st.tcp);
    if (st.trail.size() > 360) st.trail.pop_front();
  }
  if (finished) {
    // From here on h is dangling and must not be used. Only the current segment is dropped, even
    // when it was unreachable; those behind it stay queued and begin on the next frame.
    // "on_reached" waits until the queue is empty.
    st.motions.pop_front();
    if (unreachable) {
      st.status = "路径点不可达";
      st.events.push_back({name, "on_unreachable", robot_state_properties(st)});
    } else if (st.motions.empty()) {
      st.status = "运动到位";
      st.events.push_back({name, "on_reached", robot_state_properties(st)});
    }
  } else {
    // The count includes the segment now running.
    st.status = "运行中（剩余 " + std::to_string(st.motions.size()) + " 段）";
  }
  return true;
}

bool robot_arm_step(FormState& form, const Catalog& catalog, const ControlNode& node, const TickTimes& t) {
  if (!prop_bool(node, catalog, "visible")) return false;
  RobotArmState& st = robot_state_entry(form, catalog, node);
  robot_state_sync(st, catalog, node);
  bool changed = false;
  // An active tool closes the gripper towards 0, an idle one opens it towards 1. Each frame covers
  // a share of the gap, 19.2% at 16 ms, so a full stroke takes about 25 frames to come within the
  // 0.005 at which it rests.
  const float goal = st.tool_active ? 0 : 1;
  if (std::fabs(st.gripper_opening - goal) > 0.005f) {
    st.gripper_opening += (goal - st.gripper_opening) * t.tool_blend;
    changed = true;
  }
  if (st.tool_active && st.tool == "spindle") {
    st.spindle_angle = std::fmod(st.spindle_angle + t.spindle_step, kTwoPi);
    changed = true;
  }
  // Pause and emergency stop hold only the queued motions; gripper, spindle and sparks go on. The
  // pose is refreshed in either case because the spark origin and the properties below are taken
  // from it.
  if (!st.paused && !st.estopped && !st.motions.empty()) changed = robot_motion_step(st, node.name, t.robot_step);
  else robot_update_pose(st);
  if (st.tool_active && st.tool == "welder") {
    // Sparks in view axes (metres, y up) from the tool point.
    const Vec3 origin{st.tcp.x * 0.001f, st.tcp.z * 0.001f, -st.tcp.y * 0.001f};
    for (int i = 0; i < 3; ++i) {
      // Sparks leave in a random direction at 0.35 to 1.3 sideways and 0.25 to 0.9 upwards. The
      // order of the draws matters to anyone who needs the same sparks from the same seed.
      const float a = xorshift_next(st.rng) * kTwoPi, v = xorshift_next(st.rng) * 0.95f + 0.35f;
      const float up = xorshift_next(st.rng) * 0.65f + 0.25f;
      const ArgbColor color = xorshift_next(st.rng) > 0.45f ? 0xFF38BDF8 : 0xFFFFFBEB;
      st.sparks.push_back({origin, {std::cos(a) * v, up, std::sin(a) * v}, 0.28f, 0.28f, color});
    }
    // Three sparks are born per frame and live 0.28 s, so the cap bites only when frames are
    // shorter than about 9 ms; the oldest go first.
    if (st.sparks.size() > 90) st.sparks.erase(st.sparks.begin(), st.sparks.end() - 90);
  }
  if (!st.sparks.empty()) {
    for (RobotSpark& s : st.sparks) {
      // Sparks keep falling and fading after the welder is switched off, until the last one has
      // died.
      s.velocity.y -= t.spark_fall;
      s.position += s.velocity * t.robot_step;
      s.life -= t.robot_step;
    }
    std::erase_if(st.sparks, [](const RobotSpark& s) { return s.life <= 0; });
  }
  // Live sparks count as a change, so the view is redrawn and the properties are written even when
  // no joint moves.
  if (!changed && st.sparks.empty()) return false;
  const std::string name = node.name;
  for (auto& [key, value] : robot_state_properties(st)) form_set_object_prop(form, catalog, name, key, std::move(value));
  return true;
}

}  // namespace

// The rate is rounded and held to 20 to 240 steps a second: 60 gives steps of 1/60 s, and NaN or 0
// gives 1/20 s.
FixedStepClock fixed_step_clock(float hz) {
  const float rounded = std::isnan(hz) ? 0 : std::round(hz);
  const float steps = std::clamp(rounded, 20.0f, 240.0f);
  return FixedStepClock{std::max(1 / steps, 0.0001f), 6, 0};
}

// Returns how many fixed steps this frame owes and keeps the remainder for the next. With steps of
// 1/60 s, a frame of 0.04 s yields 2 and carries about 0.0067 s over. A frame adds at most
// max_steps steps' worth of time, so after a long stall the simulation falls behind real time
// instead of piling up steps.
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

// Moves the state on and returns a number in 0 ..< 1. Zero would map to itself for ever, so it is
// replaced by 1. Only the low 24 bits are used, which a float holds exactly, so the result cannot
// round up to 1. State 1 becomes 270369 and returns about 0.0161.
float xorshift_next(uint32_t& state) {
  uint32_t x = state == 0 ? 1 : state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state = x;
  return static_cast<float>(x & 0xFFFFFF) * (1.0f / 16777216.0f);
}

// Depends on nothing but the position, so equal coordinates always get the same height; it stays
// within ±1.75.
float terrain_height(float x, float z) {
  return 1.4f * std::sin(0.16f * x) * std::cos(0.14f * z) + 0.35f * std::sin(0.25f * z + 0.35f * x);
}

bool trend_animates(const FormState& form, const Catalog& catalog, const ControlNode& node) {
  if (!prop_bool(node, catalog, "visible") || trend_mode(node.props) != "realtime") return false;
  auto it = form.trend_states.find(node.name);
  if (it == form.trend_states.end() || it->second.view_end || !it->second.last_layout) return false;
  const TrendDrawRecord& r = *it->second.last_layout;
  // Above 0.45 s per pixel the axis moves too slowly to count as animation: a plot 600 pixels wide
  // animates for spans under 270 s.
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
  // Written as !(x > 0) so that a NaN opacity also counts as invisible.
  if (!prop_bool(node, catalog, "visible") || !(prop_number(node, catalog, "opacity") > 0)) return false;
  // Each shorter prefix of the path is an ancestor: for a path of three entries, those of length 1
  // and 2 are checked. One hidden container stops the effect.
  for (size_t n = 1; n < path.size(); ++n)
    if (!prop_bool(control_at_path(form, ControlPath(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(n))),
                   catalog, "visible"))
      return false;
  if (e.effect == RegionEffect::Fade) {
    if (e.elapsed >= e.period) return false;
    // A running fade animates on its value alone; when that is not above 0, the intensity decides.
    if (region_effect_value(e) > 0) return true;
  }
  return e.intensity > 0;
}

// Decides without changing the form, from the cheap tests to the compiled scene. scene3d_step
// returns early when this is false, so whatever is to move a scene must be recognised here as
// well.
bool scene3d_animates(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  const ControlNode& node = control_at_path(form, path);
  if (!prop_bool(node, catalog, "visible")) return false;
  if (auto v2 = form.scene3d.v2.find(node.name); v2 != form.scene3d.v2.end()) return !v2->second->paused;
  if (auto rt = form.scene3d.controls.find(node.name); rt != form.scene3d.controls.end() && rt->second.flight)
    return true;
  const float spin = prop_number(node, catalog, "spin");
  if (spin != 0 || std::isnan(spin)) return true;
  if (!scene3d_has_content(node)) return false;
  const SharedCompiledScene scene = build_scene3d(form, catalog, node);
  // Moving parts, or a device that runs.
  {
    const Scene3DRuntime* runtime = nullptr;
    if (auto rt = form.scene3d.controls.find(node.name); rt != form.scene3d.controls.end()) runtime = &rt->second;
    const bool has_motion = runtime && runtime->motion;
    const vesk3d::ExprVars vars = build_scene_vars(form, scene->devices, has_motion ? runtime->motion->time : 0);
    if (!scene->joints.empty()) {
      // Before the first step there is no stored motion, so the initial joint values are worked
      // out for this test and thrown away.
      const std::vector<float> values =
          has_motion ? runtime->motion->values : vesk3d::joint_motion_new(scene->joints, vars).values;
      if (vesk3d::joints_moving(values, scene->joints, vars)) return true;
    }
    if (vesk3d::scene_has_running_device(scene->devices, vars)) return true;
  }
  // A scenario plays until its last step has been applied.
  const std::string wanted = prop_text(node, "scenario");
  if (wanted.empty()) return false;
  const vesk3d::CompiledScenario* found = vesk3d::find_scenario_exact(scene->scenarios, wanted);
  if (!found) return false;
  auto rt = form.scene3d.controls.find(node.name);
  // A scenario that has not started, or was replaced by another name, must report true, or
  // scenario_step would never be reached to start it.
  if (rt == form.scene3d.controls.end() || !rt->second.scenario || rt->second.scenario->first != wanted) return true;
  // Compares with the last entry only, which relies on the steps being in time order.
  return rt->second.scenario->second < (found->steps.empty() ? 0.0f : found->steps.back().at);
}

// An empty view mode counts as "network_3d".
bool ai_observer_animates(const FormState& form, const Catalog& catalog, const ControlNode& node) {
  const std::string mode = prop_text_or_default(node, catalog, "view_mode");
  return (mode.empty() || mode == "network_3d") && prop_bool(node, catalog, "visible") &&
         form_layer_visible(form, node) && prop_text_or_default(node, catalog, "propagation_mode") != "off" &&
         prop_bool(node, catalog, "animate_propagation");
}

// Returns whether anything needs redrawing. The |= lets every control take its step even after an
// earlier one has reported a change. A bad dt does not end the pass: regions are skipped, the
// others get 0 s, and the arm takes its 1 ms minimum.
bool tick_form(FormState& form, const Catalog& catalog, float dt) {
  const bool dt_ok = std::isfinite(dt) && dt > 0;
  const TickTimes t = tick_times(dt);
  bool changed = false;
  const auto moving = form_moving_controls(form);
  for (const MovingControl& m : *moving) {
    const std::string& name = m.name;
    const std::string& type = m.type;
    const ControlPath& path = m.path;
    if (type == "Trend") {
      changed |= trend_step(form, catalog, control_at_path(form, path));
    } else if (type == "Region") {
      changed |= region_step(form, catalog, path, t, dt_ok);
    } else if (type == "Scene3D") {
      changed |= scene3d_step(form, catalog, path, t);
    } else if (type == "GameView2D" || type == "GameView3D") {
      changed |= game_view_step(form, catalog, control_at_path(form, path), t.dt);
    } else if (type == "RobotArm3D") {
      const ControlNode& node = control_at_path(form, path);
      changed |= robot_arm_step(form, catalog, node, t);
    } else if (type == "AIObserver") {
      if (ai_observer_animates(form, catalog, control_at_path(form, path))) {
        float& phase = form.device_anim[name];
        // The phase runs from 0 to 1 at 0.55 a second, one round in about 1.8 s.
        phase = std::fmod(phase + t.observer_step, 1.0f);
        changed = true;
      }
    } else if (type == "Device") {
      if (device_needs_tick(form, catalog, control_at_path(form, path))) {
        float& clock = form.device_anim[name];
        // Wrapping at 60 s keeps the float small enough for short frame times to still register.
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
