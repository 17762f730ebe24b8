// tolva-game playtest FORM.fm [--view NAME] [--timeline FILE.fm] [--frames N]: the headless 2D
// play test of a form's GameView2D; prints the report, or the error text with exit 1.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "verbs.h"
#include "vesk-fm/document.h"
#include "vesk-ui/form.h"
#include "vesk-ui/game.h"
#include "vesk-ui/props.h"

namespace tolva_game {

namespace {

std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int usage(const std::string& why) {
  std::cerr << "tolva-game playtest: " << why
            << "\nusage: tolva-game playtest FORM.fm [--view NAME] [--timeline FILE.fm] [--frames N]\n";
  return 2;
}

}  // namespace

int run_playtest(int argc, char** argv) {
  if (argc < 3) return usage("needs FORM.fm");
  const std::string form_file = argv[2];
  std::optional<std::string> view, timeline;
  uint64_t frames = 120;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage(arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--view") {
      view = value;
    } else if (arg == "--timeline") {
      timeline = read_text(value);
      if (!timeline) return usage(value + ": cannot be read");
    } else if (arg == "--frames") {
      char* end = nullptr;
      const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || value.front() == '-') return usage("--frames: expected a whole number");
      frames = n;
    } else {
      return usage("unknown option " + arg);
    }
  }
  auto text = read_text(form_file);
  if (!text) return usage(form_file + ": cannot be read");
  auto document = vesk_fm::fm_parse_document(*text);
  if (!document) return usage(form_file + ": " + document.error());
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  auto form = vesk_ui::load_form_layers(catalog, std::filesystem::path(form_file).stem().string(), *document);
  if (!form) return usage(form_file + ": " + form.error());
  auto report = vesk_ui::run_headless_playtest(*form, catalog, view, timeline, frames);
  if (!report) {
    std::cout << report.error() << "\n";
    return 1;
  }
  std::cout << *report;
  return 0;
}

}  // namespace tolva_game
