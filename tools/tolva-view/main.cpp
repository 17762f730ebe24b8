// tolva-view call FORM.fm STEPS.json
// tolva-view frame FORM.fm CONTROL [--size WxH] [--steps STEPS.json] [--lines N]
// tolva-view robot-mesh SOURCE
//
// Opens the form without a window and runs each step of the JSON list, printing one JSON line
// per output:
//   {"call":[control, method, [args…]]} or with a fourth element "game" or "robot" to force the
//                                         surface (RobotArm3D controls go to the robot surface)
//                                         → {"result":value} or {"error":"text"}
//   {"tick":dt}, {"ticks":[n, dt]}       run the frame tick
//   {"key":[name, down]}                 the form's key route into its game views
//   {"set":[control, prop, value]}       a property write through the script path
//   {"get":[control, prop]}              → {"value":v}
//   {"focus":control}, {"design":bool}
// Script events raised by ticks, keys and commands print as {"event":[control, event, {props}]}
// in the order they were raised. Exit 1 on unreadable input or a malformed step.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "vesk-fm/document.h"
#include "vesk-ui/form.h"
#include "vesk-ui/game.h"
#include "vesk-ui/props.h"
#include "vesk-ui/robot.h"
#include "vesk-ui/tick.h"
#include "robot_view.h"

namespace {

using vesk_ui::Json;

int usage() {
  std::cerr << "usage: tolva-view call FORM.fm STEPS.json\n"
               "       tolva-view frame FORM.fm CONTROL [--size WxH] [--steps STEPS.json] [--lines N]\n"
               "       tolva-view robot-mesh SOURCE\n";
  return 2;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void print_event(const vesk_ui::TickEvent& e) {
  Json props = Json::object();
  for (const auto& [k, v] : e.state) props[k] = v;
  std::cout << Json{{"event", Json::array({e.object, e.event, props})}}.dump() << "\n";
}

// The pending script events of every view state, taken out as the body takes them.
void drain_events(vesk_ui::FormState& form) {
  for (auto& [name, state] : form.views.game_states)
    std::visit(
        [](auto& game) {
          for (const vesk_ui::TickEvent& e : game.events) print_event(e);
          game.events.clear();
        },
        state);
  for (auto& [name, arm] : form.views.robot_states) {
    for (const vesk_ui::TickEvent& e : arm.events) print_event(e);
    arm.events.clear();
  }
}

std::string check_step(const Json& s) {
  if (!s.is_object() || s.size() != 1) return "expected an object with one verb";
  const std::string verb = s.begin().key();
  const Json& v = s.begin().value();
  if (verb == "call") {
    if (!v.is_array() || v.size() < 2 || v.size() > 4 || !v[0].is_string() || !v[1].is_string() ||
        (v.size() > 2 && !v[2].is_array()) || (v.size() > 3 && !v[3].is_string()))
      return "\"call\" expects [control, method, [args…], surface?]";
  } else if (verb == "tick") {
    if (!v.is_number()) return "\"tick\" expects seconds";
  } else if (verb == "ticks") {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number_unsigned() || !v[1].is_number())
      return "\"ticks\" expects [count, seconds]";
  } else if (verb == "key") {
    if (!v.is_array() || v.size() != 2 || !v[0].is_string() || !v[1].is_boolean())
      return "\"key\" expects [name, down]";
  } else if (verb == "set") {
    if (!v.is_array() || v.size() != 3 || !v[0].is_string() || !v[1].is_string())
      return "\"set\" expects [control, property, value]";
  } else if (verb == "get") {
    if (!v.is_array() || v.size() != 2 || !v[0].is_string() || !v[1].is_string())
      return "\"get\" expects [control, property]";
  } else if (verb == "focus") {
    if (!v.is_string()) return "\"focus\" expects a control name";
  } else if (verb == "design") {
    if (!v.is_boolean()) return "\"design\" expects true or false";
  } else {
    return "unknown verb \"" + verb + "\"";
  }
  return {};
}

void run_call(vesk_ui::FormState& form, const vesk_ui::Catalog& catalog, const Json& v) {
  const std::string control = v[0], method = v[1];
  const Json args = v.size() > 2 ? v[2] : Json::array();
  const std::string surface = v.size() > 3 ? v[3].get<std::string>() : std::string();
  // A RobotArm3D goes to the robot surface; everything else to game_command, which names the
  // control's type when it has no game methods.
  bool robot = surface == "robot";
  if (surface.empty())
    if (auto path = vesk_ui::find_control_path(form, control))
      robot = vesk_ui::control_at_path(form, *path).type_name == "RobotArm3D";
  auto reply = robot ? vesk_ui::robot_command(form, catalog, control, method, args)
                     : vesk_ui::game_command(form, catalog, control, method, args);
  drain_events(form);
  if (reply)
    std::cout << Json{{"result", *reply}}.dump() << "\n";
  else
    std::cout << Json{{"error", reply.error()}}.dump() << "\n";
}

}  // namespace


namespace {

int run(const std::string& form_file, const std::string& steps_file) {
  auto steps = tolva_view::read_steps(steps_file);
  if (!steps) return 1;
  auto form = tolva_view::load_form(form_file);
  if (!form) return 1;
  return tolva_view::run_steps(*form, vesk_ui::Catalog::builtin(), *steps);
}

}  // namespace

namespace tolva_view {

std::optional<vesk_ui::FormState> load_form(const std::string& form_file) {
  auto form_text = read_file(form_file);
  if (!form_text) {
    std::cerr << form_file << ": cannot be read\n";
    return std::nullopt;
  }
  auto document = vesk_fm::fm_parse_document(*form_text);
  if (!document) {
    std::cerr << form_file << ": " << document.error() << "\n";
    return std::nullopt;
  }
  auto loaded = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(),
                                          std::filesystem::path(form_file).stem().string(), *document);
  if (!loaded) {
    std::cerr << form_file << ": " << loaded.error() << "\n";
    return std::nullopt;
  }
  return std::move(*loaded);
}

std::optional<Json> read_steps(const std::string& steps_file) {
  auto steps_text = read_file(steps_file);
  if (!steps_text) {
    std::cerr << steps_file << ": cannot be read\n";
    return std::nullopt;
  }
  Json steps = Json::parse(*steps_text, nullptr, false);
  if (steps.is_discarded() || !steps.is_array()) {
    std::cerr << steps_file << ": expected a JSON array of steps\n";
    return std::nullopt;
  }
  for (size_t i = 0; i < steps.size(); ++i)
    if (std::string why = check_step(steps[i]); !why.empty()) {
      std::cerr << steps_file << ": step " << i + 1 << ": " << why << "\n";
      return std::nullopt;
    }
  return steps;
}

int run_steps(vesk_ui::FormState& form, const vesk_ui::Catalog& catalog, const Json& steps) {
  for (const Json& s : steps) {
    const std::string verb = s.begin().key();
    const Json& v = s.begin().value();
    if (verb == "call") {
      run_call(form, catalog, v);
    } else if (verb == "tick" || verb == "ticks") {
      const uint64_t n = verb == "tick" ? 1 : v[0].get<uint64_t>();
      const float dt = verb == "tick" ? v.get<float>() : v[1].get<float>();
      for (uint64_t k = 0; k < n; ++k) {
        vesk_ui::tick_form(form, catalog, dt);
        drain_events(form);
      }
    } else if (verb == "key") {
      if (vesk_ui::game_view_takes_keys(form, catalog)) {
        drain_events(form);
        for (const vesk_ui::TickEvent& e : vesk_ui::game_key_event(form, v[1].get<bool>(), v[0].get<std::string>()).events)
          print_event(e);
      }
    } else if (verb == "set") {
      vesk_ui::set_control_property(form, catalog, v[0].get<std::string>(), v[1].get<std::string>(), v[2]);
    } else if (verb == "get") {
      auto value = vesk_ui::form_get_object_prop(form, catalog, v[0].get<std::string>(), v[1].get<std::string>());
      std::cout << Json{{"value", value.value_or(Json(nullptr))}}.dump() << "\n";
    } else if (verb == "focus") {
      form.focus_path = vesk_ui::find_control_path(form, v.get<std::string>());
    } else if (verb == "design") {
      form.design_mode = v.get<bool>();
    }
  }
  return 0;
}

}  // namespace tolva_view

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "frame") return tolva_view::run_frame(args);
  if (!args.empty() && args[0] == "robot-mesh") return tolva_view::run_robot_mesh(args);
  if (args.size() != 3 || args[0] != "call") return usage();
  return run(args[1], args[2]);
}
