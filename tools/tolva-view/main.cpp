// tolva-view call FORM.fm STEPS.json [--stats]
// tolva-view frame FORM.fm CONTROL [--size WxH] [--steps STEPS.json] [--lines N] [--stats]
// tolva-view labels FORM.fm CONTROL [--size WxH]
// tolva-view robot-mesh SOURCE
//
// Opens the form without a window and runs each step of the JSON list, printing one JSON line
// per output:
//   {"call":[control, method, [args…]]} or with a fourth element "game", "robot" or "scene3d" to
//                                         force the surface (RobotArm3D controls go to the robot
//                                         surface, Scene3D controls to the Scene3D one)
//                                         → {"result":value} or {"error":"text"}
//   {"tick":dt}, {"ticks":[n, dt]}       run the frame tick
//   {"key":[name, down]}                 the form's key route into its game views
//   {"set":[control, prop, value]}       a property write through the script path
//   {"get":[control, prop]}              → {"value":v}
//   {"focus":control}, {"design":bool}
//   {"frame":control}                    → {"frame":{…}}: a Scene3D's frame built at that point
// --stats ends the output with {"compiles":N}, the scene compiles the run made.
// Script events raised by ticks, keys and commands print as {"event":[control, event, {props}]}
// in the order they were raised. Exit 1 on unreadable input or a malformed step.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "steps.h"
#include "vesk-fm/document.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "robot_view.h"

namespace {

using vesk_ui::Json;

int usage() {
  std::cerr << "usage: tolva-view call FORM.fm STEPS.json [--stats]\n"
               "       tolva-view frame FORM.fm CONTROL [--size WxH] [--steps STEPS.json] [--lines N] [--stats]\n"
               "       tolva-view labels FORM.fm CONTROL [--size WxH]\n"
               "       tolva-view robot-mesh SOURCE\n";
  return 2;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

namespace {

int run(const std::string& form_file, const std::string& steps_file, bool stats) {
  auto steps = tolva_view::read_steps(steps_file);
  if (!steps) return 1;
  auto form = tolva_view::load_form(form_file);
  if (!form) return 1;
  const int rc = tolva_view::run_steps(*form, vesk_ui::Catalog::builtin(), *steps);
  if (stats) tolva_view::print_stats(*form);
  return rc;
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
  loaded->base_dir = std::filesystem::absolute(form_file).parent_path().string();
  // Callout placements must not depend on how fast this machine is.
  loaded->scene3d.clock = [] { return uint64_t{0}; };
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
    if (std::string why = check_view_step(steps[i]); !why.empty()) {
      std::cerr << steps_file << ": step " << i + 1 << ": " << why << "\n";
      return std::nullopt;
    }
  return steps;
}

int run_steps(vesk_ui::FormState& form, const vesk_ui::Catalog& catalog, const Json& steps) {
  for (const Json& s : steps) run_view_step(form, catalog, s, std::cout);
  return 0;
}

void print_stats(const vesk_ui::FormState& form) {
  std::cout << Json{{"compiles", form.scene3d.compiles}}.dump() << "\n";
}

}  // namespace tolva_view

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "frame") return tolva_view::run_frame(args);
  if (!args.empty() && args[0] == "labels") return tolva_view::run_labels(args);
  if (!args.empty() && args[0] == "robot-mesh") return tolva_view::run_robot_mesh(args);
  const bool stats = args.size() == 4 && args[3] == "--stats";
  if ((args.size() != 3 && !stats) || args[0] != "call") return usage();
  return run(args[1], args[2], stats);
}
