// The client of the device service: a separate process on this machine that owns boards and
// MCU VMs for runtimes. One request, one reply, each one JSON line over its own loopback TCP
// connection.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vesk-pal/result.h"

namespace veskvm_sys {

// The largest request line (without its newline) and reply line (with it), in bytes.
inline constexpr size_t kDeviceMessageLimit = 1048576;

// Sends `request` to the service named by `endpoint` ("addr:port#token", the address numeric
// and loopback) as {"token","request"} and gives the reply's "result" (null when absent), or
// its "error" text. A service that does not accept within `connect_timeout` or does not answer
// within `reply_timeout` fails, so that a hung service cannot freeze its caller.
vesk_pal::Result<nlohmann::ordered_json> device_service_request(
    std::string_view endpoint, const nlohmann::ordered_json& request,
    std::chrono::milliseconds reply_timeout = std::chrono::seconds(30),
    std::chrono::milliseconds connect_timeout = std::chrono::seconds(5));

}  // namespace veskvm_sys
