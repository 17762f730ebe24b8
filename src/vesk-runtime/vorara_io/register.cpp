// The factory of "VoraRa" components behind make_comm_component: a device service's broker
// when the runtime was started with one, else the board controller.
#include <cstdlib>

#include "vesk-runtime/board_controller.h"
#include "vesk-runtime/vorara_broker.h"

namespace vesk_runtime {

void register_board_component(BoardComponentSetup setup) {
  vesk_comm::register_comm_component(
      "VoraRa", [setup = std::move(setup)](const nlohmann::ordered_json& settings,
                                           vesk_comm::CommEventSink sink) -> std::shared_ptr<vesk_comm::CommComponent> {
        ProjectFiles files = setup.files ? setup.files(settings) : ProjectFiles{};
        const char* service = std::getenv(kDeviceServiceVariable);
        if (service && *service) {
          BrokerOptions o;
          o.endpoint = service;
          o.target = setup.target ? setup.target(settings) : std::string("VoraRa");
          o.files = std::move(files);
          if (const char* bp = std::getenv("TOLVA_VORARA_BREAKPOINTS"); bp && *bp) {
            auto parsed = nlohmann::ordered_json::parse(bp, nullptr, false);
            if (!parsed.is_discarded()) o.breakpoints = std::move(parsed);
          }
          return make_board_broker(std::move(o), settings, std::move(sink));
        }
        BoardControllerOptions o;
        o.files = std::move(files);
        o.force_simulate = setup.force_simulate;
        return create_board_controller(settings, std::move(o), std::move(sink));
      });
}

}  // namespace vesk_runtime
