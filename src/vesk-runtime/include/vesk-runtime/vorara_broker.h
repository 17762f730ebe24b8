// A VoraRa control served by a device service: the broker forwards the control's methods to
// the service, keeps the service attached to this runtime and pulls its events; and the
// preview stub that stands in for the control when an ordinary preview disables devices.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "vesk-comm/comm.h"
#include "vesk-runtime/vorara_io.h"

namespace vesk_runtime {

// The environment variable that names the device service ("addr:port#token"). It carries a
// secret: it is never logged, and processes the runtime starts do not inherit it.
inline constexpr const char* kDeviceServiceVariable = "TOLVA_VORARA_SERVICE";
// The variables dropped from the environment of every process the runtime starts.
inline constexpr std::array<const char*, 1> kVariablesNotInherited = {kDeviceServiceVariable};

struct BrokerOptions {
  std::string endpoint;  // the device-service endpoint text
  std::string target;    // how the service knows this control
  ProjectFiles files;
  std::optional<nlohmann::ordered_json> breakpoints;
};

// `properties` are the control's settings (its current configuration).
std::shared_ptr<vesk_comm::CommComponent> make_board_broker(BrokerOptions options,
                                                            const nlohmann::ordered_json& properties,
                                                            vesk_comm::CommEventSink sink);
std::shared_ptr<vesk_comm::CommComponent> make_preview_stub();

}  // namespace vesk_runtime
