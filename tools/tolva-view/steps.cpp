/*
 * Carries out one step of a JSON list against an open form and writes its output as one JSON
 * object per line. check_view_step has to accept a step before run_view_step gets it, because the
 * runner reads the values by position and type without testing them again. What a step changes
 * stays in the form, so the order of steps matters. Script events collect in the form's view
 * states until drain_events prints and clears them, which places the events of a call before its
 * result. The frame fields written here are shared with the frame subcommand, so both round
 * numbers alike.
 */
#include "steps.h"

#include <cmath>
#include <ostream>
#include <string_view>

#include "vesk-ui/game.h"
#include "vesk-ui/props.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/robot.h"
#include "vesk-ui/scene3d.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk-ui/tick.h"

namespace tolva_view {

namespace {

using vesk_ui::Json;

// The event's state pairs become one object, and an event without state prints {} as its third
// element.
void print_event(std::ostream& out, const vesk_ui::TickEvent& e) {
  Json props = Json::object();
  for (const auto& [k, v] : e.state) props[k] = v;
  out << Json{{"event", Json::array({e.object, e.event, props})}}.dump() << "\n";
}

// The pending script events of every view state, taken out as the body takes them.
void drain_events(vesk_ui::FormState& form, std::ostream& out) {
  // Generic because it serves both the 2D and the 3D views. Clearing after printing keeps the next
  // drain from repeating the same events.
  auto take = [&](auto& views) {
    for (auto& [name, game] : views) {
      for (const vesk_ui::TickEvent& e : game.events) print_event(out, e);
      game.events.clear();
    }
  };
  // Events come out view by view: 2D views, 3D views, then robot arms. Within one view they keep
  // their stored order.
  take(form.game.views_2d);
  take(form.game.views_3d);
  for (auto& [name, arm] : form.views.robot_states) {
    for (const vesk_ui::TickEvent& e : arm.events) print_event(out, e);
    arm.events.clear();
  }
}

// `v` has passed check_view_step, so its first two elements are strings. A missing third element
// means no arguments, and a missing fourth leaves the surface to the control's type.
void run_call(vesk_ui::FormState& form, const vesk_ui::Catalog& catalog, const Json& v, std::ostream& out) {
  const std::string control = v[0], method = v[1];
  const Json args = v.size() > 2 ? v[2] : Json::array();
  const std::string surface = v.size() > 3 ? v[3].get<std::string>() : std::string();
  // A RobotArm3D goes to the robot surface, a Scene3D to the Scene3D surface (its v2 and camera
  // commands first, then its queries); everything else to game_command, which names the
  // control's type when it has no game methods.
  std::string type;
  // A control that is not found, or an empty path, leaves `type` empty, and the call then goes to
  // game_command.
  if (auto path = vesk_ui::find_control_path(form, control); path && !path->empty())
    type = vesk_ui::control_at_path(form, *path).type_name;
  // A surface named in the step wins over the control's type: "game" sends a RobotArm3D to
  // game_command. A name other than "robot" or "scene3d" also ends up there.
  const std::string route = !surface.empty() ? surface
                            : type == "RobotArm3D" ? "robot"
                            : type == "Scene3D"    ? "scene3d"
                                                   : "game";
  vesk_pal::Result<Json> reply = Json(nullptr);
  if (route == "robot") {
    reply = vesk_ui::robot_command(form, catalog, control, method, args);
  } else if (route == "scene3d") {
    // An empty return means the action is not one of these, and scene3d_command is tried next.
    if (auto handled = vesk_ui::scene3d_v2_action(form, catalog, control, method, args))
      reply = std::move(*handled);
    else
      reply = vesk_ui::scene3d_command(form, catalog, control, method, args);
  } else {
    reply = vesk_ui::game_command(form, catalog, control, method, args);
  }
  // Runs for failed calls as well, so events raised before the error are still printed, ahead of
  // the error line.
  drain_events(form, out);
  if (reply)
    out << Json{{"result", *reply}}.dump() << "\n";
  else
    out << Json{{"error", reply.error()}}.dump() << "\n";
}

}  // namespace

// Rounds to four decimals: 1.23456 becomes 1.2346, and 3.00001 becomes the integer 3.
Json rounded_number(double v) {
  // JSON has no form for NaN or infinity, so they become null.
  if (!std::isfinite(v)) return nullptr;
  const double r = std::round(v * 10000) / 10000;
  // The bound keeps the cast well inside the range of int64_t; larger values stay floating point.
  // The cast also drops the sign of a negative zero, so -0.00001 gives 0 and not -0.0.
  if (r == std::floor(r) && std::fabs(r) < 1e15) return static_cast<int64_t>(r);
  return r;
}

// "colors" and "emissive" run parallel to f.draws: entry i of both belongs to draw i. A key
// already present in `o` is overwritten.
void add_scene_frame_fields(Json& o, const vesk3d::RenderFrame& f) {
  Json colors = Json::array(), emissive = Json::array();
  for (const vesk3d::DrawItem& d : f.draws) {
    colors.push_back(Json::array({rounded_number(d.color[0]), rounded_number(d.color[1]), rounded_number(d.color[2]),
                                  rounded_number(d.color[3])}));
    emissive.push_back(rounded_number(d.emissive));
  }
  o["colors"] = std::move(colors);
  o["emissive"] = std::move(emissive);
  o["distance"] = rounded_number(f.camera.distance);
  Json labels = Json::array();
  for (const vesk3d::FrameLabel& l : f.labels) labels.push_back(Json{{"text", l.text}, {"name", l.name}});
  o["labels"] = std::move(labels);
}

Json scene_frame_json(const std::string& control, const vesk3d::RenderFrame& f) {
  Json o = Json::object();
  o["control"] = control;
  o["draws"] = f.draws.size();
  auto vec = [](const vesk3d::Vec3& v) {
    return Json::array({rounded_number(v[0]), rounded_number(v[1]), rounded_number(v[2])});
  };
  o["eye"] = vec(f.camera.eye);
  o["target"] = vec(f.camera.target);
  // Element 5 of the projection is the cotangent of half the vertical angle, so a value of 1 gives
  // 2 * 45 = 90 degrees.
  o["fov"] = rounded_number(2 * std::atan(1.0 / f.camera.proj[5]) * 180 / 3.14159265358979);
  add_scene_frame_fields(o, f);
  return o;
}

// Recognises a step by its first key and does not check its values; check_view_step does that.
// "key" counts only with an array as its value.
bool is_view_step(const Json& step) {
  if (!step.is_object() || step.empty()) return false;
  const std::string& verb = step.begin().key();
  if (verb == "key") return step.begin().value().is_array();
  return verb == "call" || verb == "tick" || verb == "ticks" || verb == "set" || verb == "get" || verb == "focus" ||
         verb == "design" || verb == "frame";
}

// An empty string means the step is well formed; otherwise the text is the reason, which
// read_steps prints with the step's number. Exactly one member is required, so begin() is the
// whole step.
std::string check_view_step(const Json& s) {
  if (!s.is_object() || s.size() != 1) return "expected an object with one verb";
  const std::string verb = s.begin().key();
  const Json& v = s.begin().value();
  if (verb == "call") {
    // The array test comes first, so the size and index tests after it are valid. A surface can be
    // given only together with an argument list, which may be empty.
    if (!v.is_array() || v.size() < 2 || v.size() > 4 || !v[0].is_string() || !v[1].is_string() ||
        (v.size() > 2 && !v[2].is_array()) || (v.size() > 3 && !v[3].is_string()))
      return "\"call\" expects [control, method, [args…], surface?]";
  } else if (verb == "tick") {
    if (!v.is_number()) return "\"tick\" expects seconds";
  } else if (verb == "ticks") {
    // The parser stores -1 as a signed number and 2.0 as a float, so both are refused and the
    // count can be read as uint64_t.
    if (!v.is_array() || v.size() != 2 || !v[0].is_number_unsigned() || !v[1].is_number())
      return "\"ticks\" expects [count, seconds]";
  } else if (verb == "key") {
    if (!v.is_array() || v.size() != 2 || !v[0].is_string() || !v[1].is_boolean())
      return "\"key\" expects [name, down]";
  } else if (verb == "set") {
    // The third element may be any JSON value, null included, so only its presence is required.
    if (!v.is_array() || v.size() != 3 || !v[0].is_string() || !v[1].is_string())
      return "\"set\" expects [control, property, value]";
  } else if (verb == "get") {
    if (!v.is_array() || v.size() != 2 || !v[0].is_string() || !v[1].is_string())
      return "\"get\" expects [control, property]";
  } else if (verb == "focus") {
    if (!v.is_string()) return "\"focus\" expects a control name";
  } else if (verb == "design") {
    if (!v.is_boolean()) return "\"design\" expects true or false";
  } else if (verb == "frame") {
    if (!v.is_string()) return "\"frame\" expects a Scene3D name";
  } else {
    return "unknown verb \"" + verb + "\"";
  }
  return {};
}

// Returns what the last tick_form call reported. Other verbs, and "ticks" with a count of 0,
// return nullopt.
std::optional<bool> run_view_step(vesk_ui::FormState& form, const vesk_ui::Catalog& catalog, const Json& s,
                                  std::ostream& out) {
  const std::string verb = s.begin().key();
  const Json& v = s.begin().value();
  if (verb == "call") {
    run_call(form, catalog, v, out);
  } else if (verb == "tick" || verb == "ticks") {
    const uint64_t n = verb == "tick" ? 1 : v[0].get<uint64_t>();
    const float dt = verb == "tick" ? v.get<float>() : v[1].get<float>();
    std::optional<bool> needs_frame;
    // {"ticks":[3, 0.5]} makes three ticks of 0.5 seconds, not one of 1.5. Draining inside the
    // loop keeps the events of one tick ahead of those of the next.
    for (uint64_t k = 0; k < n; ++k) {
      needs_frame = vesk_ui::tick_form(form, catalog, dt);
      drain_events(form, out);
    }
    return needs_frame;
  } else if (verb == "key") {
    // When no game view takes keys, the step does nothing and prints nothing.
    if (vesk_ui::game_view_takes_keys(form, catalog)) {
      // Events still pending are printed first, so they come before those of the key, which arrive
      // in the return value and are printed directly.
      drain_events(form, out);
      for (const vesk_ui::TickEvent& e :
           vesk_ui::game_key_event(form, v[1].get<bool>(), v[0].get<std::string>()).events)
        print_event(out, e);
    }
  } else if (verb == "set") {
    vesk_ui::set_control_property(form, catalog, v[0].get<std::string>(), v[1].get<std::string>(), v[2]);
  } else if (verb == "get") {
    // A property without a value prints null, just like one whose value is null.
    auto value = vesk_ui::form_get_object_prop(form, catalog, v[0].get<std::string>(), v[1].get<std::string>());
    out << Json{{"value", value.value_or(Json(nullptr))}}.dump() << "\n";
  } else if (verb == "focus") {
    // The search result is stored as it is, so an unknown name leaves no control focused.
    form.focus_path = vesk_ui::find_control_path(form, v.get<std::string>());
  } else if (verb == "design") {
    form.design_mode = v.get<bool>();
  } else if (verb == "frame") {
    // The control's frame as the viewport step builds it, in design mode too.
    const std::string name = v.get<std::string>();
    const auto path = vesk_ui::find_control_path(form, name);
    if (!path || vesk_ui::control_at_path(form, *path).type_name != "Scene3D") {
      // A wrong name still prints a line, so a reader can match outputs to "frame" steps.
      out << Json{{"frame", nullptr}}.dump() << "\n";
    } else {
      // The size comes from the form's layout; the --size option of the frame subcommand has no
      // effect here.
      const vesk_ui::ChildRect r = vesk_ui::control_abs_rect(form, catalog, *path);
      const vesk_ui::Scene3DFrame built =
          vesk_ui::build_scene3d_frame(form, catalog, vesk_ui::control_at_path(form, *path), r.width, r.height);
      out << Json{{"frame", scene_frame_json(name, built.frame)}}.dump() << "\n";
    }
  }
  return std::nullopt;
}

}  // namespace tolva_view
