// tolva-board: drives the component of one VoraRa control from the command line.
//
//   tolva-board PROGRAM_DIR SETTINGS STEPS
//
// PROGRAM_DIR is the control's folder (main.vpy, ports.fm, mcu.bind); SETTINGS are the
// control's properties; STEPS are played as `tolva-comm run` plays them, with the same output
// lines. The component is made as the body makes it, through make_comm_component: a board
// controller, or with TOLVA_VORARA_SERVICE set the device-service broker
// (TOLVA_VORARA_BREAKPOINTS, when set, is JSON handed to the service at attach).
#include <cstdio>
#include <string>

#include "steps.h"
#include "vesk-runtime/board_controller.h"

namespace {

using vesk_comm::Json;

int usage() {
  std::fputs("usage: tolva-board PROGRAM_DIR SETTINGS STEPS\n", stderr);
  return 2;
}

std::string code_file(const Json& settings) {
  auto it = settings.find("code_file");
  return it != settings.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string dir = argv[1];
  vesk_runtime::BoardComponentSetup setup;
  setup.files = [dir](const Json& settings) { return vesk_runtime::make_project_files(dir, dir, code_file(settings)); };
  setup.target = [](const Json&) { return std::string("VoraRa1"); };
  vesk_runtime::register_board_component(std::move(setup));
  return tolva_tools::play_component_steps(
      "tolva-board", argv[2], argv[3], [](const Json& settings, vesk_comm::CommEventSink sink) {
        return vesk_comm::make_comm_component("VoraRa", settings, std::move(sink));
      });
}
