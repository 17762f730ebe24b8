// Socket pieces shared by the TCP, UDP and MQTT components.
#pragma once

#include <cerrno>
#include <span>

#include "platform-net/net.h"

namespace vesk_comm {

// Writes all of `data`, blocking (within the socket's send time-out, when it has one). A send
// time-out reads as timed out, as a Windows socket reports it.
inline platform_net::NetResult<void> send_all(platform_net::Handle h, std::span<const uint8_t> data) {
  while (!data.empty()) {
    auto n = platform_net::send_some(h, data);
    if (!n) {
      if (n.error().code == platform_net::kWouldBlock) return vesk_pal::fail(platform_net::errno_error(ETIMEDOUT));
      return vesk_pal::fail(std::move(n.error()));
    }
    data = data.subspan(*n);
  }
  return {};
}

// Would-block or timed out: a receive time-out, not a failure.
inline bool is_timeout(const platform_net::NetError& e) {
  return e.kind == platform_net::NetError::Kind::TimedOut ||
         (e.kind == platform_net::NetError::Kind::System &&
          (e.code == platform_net::kWouldBlock || e.code == platform_net::kTimedOut));
}

// A socket closed with its last holder.
struct OwnedSocket {
  platform_net::Handle handle = -1;
  explicit OwnedSocket(platform_net::Handle h) : handle(h) {}
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;
  ~OwnedSocket() { platform_net::close_socket(handle); }
};

}  // namespace vesk_comm
