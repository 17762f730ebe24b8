// The components of this library, made by make_comm_component.
#pragma once

#include <memory>

#include "vesk-comm/comm.h"

namespace vesk_comm {

// The answer of a method that gives null on success.
inline vesk_pal::Result<Json> null_or_error(vesk_pal::Status status) {
  if (!status) return vesk_pal::fail(std::move(status.error()));
  return Json();
}

std::shared_ptr<CommComponent> make_serial_port(const Json& settings, CommEventSink sink);
std::shared_ptr<CommComponent> make_tcp_client(const Json& settings, CommEventSink sink);
std::shared_ptr<CommComponent> make_udp(const Json& settings, CommEventSink sink);
std::shared_ptr<CommComponent> make_mqtt_client(const Json& settings, CommEventSink sink);

}  // namespace vesk_comm
