// The component of a form's VoraRa control ("VoraRa 控制器"): one board running the control's
// program, on a serial port or on the virtual MCU, reached by the methods "_configure",
// "connect", "disconnect", "io_read", "io_write", "post", "program_get", "program_set" and
// "program_call". A simulated tiny or mini program without hardware ports is served in
// process instead (the public program).
//
// Errors of the start-up connection, program faults and a lost link arrive as Error events; a
// board's read requests of its ports as Port events (port name and values).
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vesk-comm/comm.h"
#include "vesk-runtime/vorara_io.h"
#include "vorara/debug/link.h"

namespace vesk_runtime {

struct BoardControllerOptions {
  ProjectFiles files;
  bool force_simulate = false;  // every configuration simulates
  // Opens a board's serial port; empty: the serial transport of the platform.
  std::function<vesk_pal::Result<std::unique_ptr<vorara::debug::BoardTransport>>(std::string_view port, uint32_t baud)>
      open_serial;
};

std::shared_ptr<vesk_comm::CommComponent> create_board_controller(const nlohmann::ordered_json& properties,
                                                                  BoardControllerOptions options,
                                                                  vesk_comm::CommEventSink sink);

// Installs the factory of "VoraRa" components in make_comm_component: the broker when
// TOLVA_VORARA_SERVICE names a device service (TOLVA_VORARA_BREAKPOINTS, JSON, handed to it),
// else a board controller. `files` gives the program files of a control from its settings;
// `target` how the device service knows the control.
struct BoardComponentSetup {
  std::function<ProjectFiles(const nlohmann::ordered_json& settings)> files;
  std::function<std::string(const nlohmann::ordered_json& settings)> target;
  bool force_simulate = false;
};
void register_board_component(BoardComponentSetup setup);

}  // namespace vesk_runtime
