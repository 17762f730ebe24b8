// Socket helpers of the network components: the resolver with its Chinese texts, and the
// text forms of system errors and addresses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform-net/net.h"
#include "vesk-pal/result.h"

namespace vesk_comm {

// The first address the resolver gives, IPv4 or IPv6: "找不到主机 {host}：{error}" when
// the lookup fails, "找不到主机 {host}" when it finds nothing.
vesk_pal::Result<platform_net::SockAddr> resolve_first_address(std::string_view host,
                                                               uint16_t port);

// "system text (os error N)" with this system's own error number (ECONNREFUSED's, not the
// Winsock number scripts see).
std::string net_error_text(const platform_net::NetError& error);

// "a.b.c.d:port" or "[v6]:port".
std::string socket_address_text(const platform_net::SockAddr& address);

}  // namespace vesk_comm
