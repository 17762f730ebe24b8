// tolva-board: drives the component of one VoraRa control from the command line.
//
//   tolva-board PROGRAM_DIR SETTINGS STEPS
//
// PROGRAM_DIR is the control's folder (main.vpy, ports.fm, mcu.bind); SETTINGS are the
// control's properties; STEPS are played as `tolva-comm run` plays them, with the same output
// lines. With TOLVA_VORARA_SERVICE set the control is served by the device-service broker
// (TOLVA_VORARA_BREAKPOINTS, when set, is JSON handed to the service at attach).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "steps.h"
#include "vesk-runtime/vorara_broker.h"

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
  const char* service = std::getenv(vesk_runtime::kDeviceServiceVariable);
  if (!service || !*service) {
    std::fputs("tolva-board: the board controller is not built yet; set TOLVA_VORARA_SERVICE to use a device service\n",
               stderr);
    return 2;
  }
  return tolva_tools::play_component_steps(
      "tolva-board", argv[2], argv[3],
      [&](const Json& settings, vesk_comm::CommEventSink sink) -> std::shared_ptr<vesk_comm::CommComponent> {
        vesk_runtime::ProjectFiles files = vesk_runtime::make_project_files(dir, dir, code_file(settings));
        vesk_runtime::BrokerOptions o;
        o.endpoint = service;
        o.target = "VoraRa1";
        o.files = std::move(files);
        if (const char* bp = std::getenv("TOLVA_VORARA_BREAKPOINTS"); bp && *bp) {
          Json parsed = Json::parse(bp, nullptr, false);
          if (!parsed.is_discarded()) o.breakpoints = std::move(parsed);
        }
        return vesk_runtime::make_board_broker(std::move(o), settings, std::move(sink));
      });
}
