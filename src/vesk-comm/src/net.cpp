// Resolver and error texts of the network components.
#include "vesk-comm/net.h"

#include <cerrno>

#include "vesk-pal/text.h"

namespace vesk_comm {

std::string net_error_text(const platform_net::NetError& error) {
  using Kind = platform_net::NetError::Kind;
  if (error.kind == Kind::Resolver) return error.detail;
  if (error.kind == Kind::TimedOut) return net_error_text(platform_net::errno_error(ETIMEDOUT));
  // The number beside the system's text is the system's own, as its text is.
  return vesk_pal::cat(error.detail, " (os error ", error.os_code != 0 ? error.os_code : error.code, ")");
}

vesk_pal::Result<platform_net::SockAddr> resolve_first_address(std::string_view host,
                                                               uint16_t port) {
  auto found = platform_net::lookup_host(host, port);
  if (!found)
    return vesk_pal::fail(vesk_pal::cat("找不到主机 ", host, "：", net_error_text(found.error())));
  if (found->empty()) return vesk_pal::fail(vesk_pal::cat("找不到主机 ", host));
  return found->front();
}

std::string socket_address_text(const platform_net::SockAddr& address) {
  const std::string host = platform_net::host_text(address);
  return address.v6 ? vesk_pal::cat("[", host, "]:", address.port)
                    : vesk_pal::cat(host, ":", address.port);
}

}  // namespace vesk_comm
