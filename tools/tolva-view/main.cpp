// tolva-view call FORM.fm STEPS.json
//
// Opens the form without a window and runs each step of the JSON list, printing one JSON line
// per output:
//   {"call":[control, method, [args…]]} or with a fourth element "game" to force the surface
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

#include "steps.h"
#include "vesk-fm/document.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace {

using vesk_ui::Json;

int usage() {
  std::cerr << "usage: tolva-view call FORM.fm STEPS.json\n";
  return 2;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int run(const std::string& form_file, const std::string& steps_file) {
  auto steps_text = read_file(steps_file);
  if (!steps_text) {
    std::cerr << steps_file << ": cannot be read\n";
    return 1;
  }
  const Json steps = Json::parse(*steps_text, nullptr, false);
  if (steps.is_discarded() || !steps.is_array()) {
    std::cerr << steps_file << ": expected a JSON array of steps\n";
    return 1;
  }
  for (size_t i = 0; i < steps.size(); ++i)
    if (std::string why = tolva_view::check_view_step(steps[i]); !why.empty()) {
      std::cerr << steps_file << ": step " << i + 1 << ": " << why << "\n";
      return 1;
    }
  auto form_text = read_file(form_file);
  if (!form_text) {
    std::cerr << form_file << ": cannot be read\n";
    return 1;
  }
  auto document = vesk_fm::fm_parse_document(*form_text);
  if (!document) {
    std::cerr << form_file << ": " << document.error() << "\n";
    return 1;
  }
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  auto loaded = vesk_ui::load_form_layers(catalog, std::filesystem::path(form_file).stem().string(), *document);
  if (!loaded) {
    std::cerr << form_file << ": " << loaded.error() << "\n";
    return 1;
  }
  vesk_ui::FormState& form = *loaded;
  for (const Json& s : steps) tolva_view::run_view_step(form, catalog, s, std::cout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != 3 || args[0] != "call") return usage();
  return run(args[1], args[2]);
}
