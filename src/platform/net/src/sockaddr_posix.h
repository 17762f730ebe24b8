// Conversions between SockAddr and the POSIX socket address records.
#pragma once

#include <sys/socket.h>

#include <optional>

#include "platform-net/net.h"

namespace platform_net {

struct PosixAddr {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

PosixAddr to_posix(const SockAddr& a);
std::optional<SockAddr> from_posix(const sockaddr* sa);

}  // namespace platform_net
