// Socket pieces shared by the TCP, UDP and MQTT components.
#pragma once

#include <cerrno>
#include <chrono>
#include <span>

#include "platform-net/net.h"

namespace vesk_comm {

// One send; a send time-out reads as timed out, as a Windows socket reports it.
inline platform_net::NetResult<size_t> send_piece(platform_net::Handle h,
                                                  std::span<const uint8_t> data) {
  auto n = platform_net::send_some(h, data);
  if (!n && n.error().code == platform_net::kWouldBlock)
    return vesk_pal::fail(platform_net::errno_error(ETIMEDOUT));
  return n;
}

// Writes all of `data`, blocking.
inline platform_net::NetResult<void> send_all(platform_net::Handle h,
                                              std::span<const uint8_t> data) {
  while (!data.empty()) data = data.subspan(VESK_TRY(send_piece(h, data)));
  return {};
}

// Writes all of `data` within `limit` for the whole of it: a peer that stops reading makes it
// fail as timed out, however the bytes trickle.
inline platform_net::NetResult<void> send_all_within(platform_net::Handle h,
                                                     std::span<const uint8_t> data,
                                                     std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!data.empty()) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return vesk_pal::fail(platform_net::errno_error(ETIMEDOUT));
    platform_net::set_send_timeout(h, static_cast<uint32_t>(left));
    data = data.subspan(VESK_TRY(send_piece(h, data)));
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
