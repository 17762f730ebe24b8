// Sockets and name resolution for the VM's socket module. The numbers crossing this header
// are the Winsock ones (AF_INET6 23, error 10061 for a refused connection ...); the POSIX
// numbers stay inside. Every socket is close-on-exec, an IPv6 socket never accepts IPv4
// (so "::" and "0.0.0.0" bind apart), sends never raise SIGPIPE and EINTR is retried.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"

namespace platform_net {

inline constexpr int64_t kAfInet = 2;
inline constexpr int64_t kAfInet6 = 23;
inline constexpr int64_t kSockStream = 1;
inline constexpr int64_t kSockDgram = 2;

// Winsock error numbers the socket module names itself.
inline constexpr int32_t kWouldBlock = 10035;
inline constexpr int32_t kMessageSize = 10040;
inline constexpr int32_t kShutDown = 10058;
inline constexpr int32_t kTimedOut = 10060;

// One IPv4 or IPv6 socket address; an IPv4 address uses the first four bytes.
struct SockAddr {
  bool v6 = false;
  std::array<uint8_t, 16> bytes{};
  uint16_t port = 0;
  uint32_t flowinfo = 0;
  uint32_t scope_id = 0;
  friend bool operator==(const SockAddr&, const SockAddr&) = default;
};

// Dotted decimal for IPv4, the RFC 5952 form for IPv6.
std::string host_text(const SockAddr& a);
// An IPv4 or (unbracketed) IPv6 literal with the port, else absent.
std::optional<SockAddr> parse_literal(std::string_view host, uint16_t port);
SockAddr wildcard(bool v6);

// A failed call: a Winsock code with the system's text for it, a resolver failure (its own
// code), or a time-out that this layer measured itself.
struct NetError {
  enum class Kind : uint8_t { System, Resolver, TimedOut };
  Kind kind = Kind::System;
  int32_t code = 0;
  std::string detail;  // strerror_r / gai_strerror text, or the fixed "timed out"
  // The system's own number of a System error (the errno value `code` was mapped from);
  // 0 when there is none.
  int32_t os_code = 0;
};
template <class T>
using NetResult = vesk_pal::Result<T, NetError>;

// The Winsock number of a POSIX errno value; values without a Winsock counterpart stay as
// they are.
int32_t winsock_code(int posix_errno);
// A System error for `posix_errno` with strerror_r's text.
NetError errno_error(int posix_errno);

// Host lookup: every address of the host in resolver order, each with `port`. Literals never
// reach the resolver. The resolver can be replaced (an empty function restores the system's),
// so that tests never ask outside name servers.
using Resolver = std::function<NetResult<std::vector<SockAddr>>(const std::string& host, uint16_t port)>;
void set_resolver(Resolver resolver);
NetResult<std::vector<SockAddr>> lookup_host(std::string_view host, uint16_t port);

// The COMPUTERNAME variable when set, else the kernel's host name, else "localhost".
std::string host_name();

using Handle = int;

// family kAfInet or kAfInet6, type kSockStream or kSockDgram.
NetResult<Handle> open_socket(int64_t family, int64_t type);
void close_socket(Handle h);

NetResult<void> bind_to(Handle h, const SockAddr& a);
NetResult<void> listen_on(Handle h, int backlog);
NetResult<void> connect_to(Handle h, const SockAddr& a);
// A new stream socket connected within `timeout` (positive); TimedOut when it runs out.
// `keep_waiting`, when given, is asked every 100 ms: false ends the wait with ECANCELED, so
// that a worker whose connection is no longer wanted ends promptly.
NetResult<Handle> connect_within(const SockAddr& a, std::chrono::nanoseconds timeout,
                                 const std::function<bool()>& keep_waiting = {});
// The accepted socket (close-on-exec, blocking) and its peer.
NetResult<std::pair<Handle, SockAddr>> accept_from(Handle h);

NetResult<size_t> send_some(Handle h, std::span<const uint8_t> data);
NetResult<size_t> send_to(Handle h, std::span<const uint8_t> data, const SockAddr& a);
NetResult<size_t> recv_some(Handle h, std::span<uint8_t> buffer);
NetResult<std::pair<size_t, SockAddr>> recv_from(Handle h, std::span<uint8_t> buffer);
// How many bytes a stream socket holds ready to be received, after waiting for the first as
// recv_some would (blocking, under the socket's time-out, or not at all when non-blocking);
// 0 at the end of the stream.
NetResult<size_t> ready_bytes(Handle h);

NetResult<void> set_nonblocking(Handle h, bool on);
// Receive and send time-outs in milliseconds; 0 waits without limit.
void set_io_timeouts(Handle h, uint32_t millis);
void set_receive_timeout(Handle h, uint32_t millis);
void set_send_timeout(Handle h, uint32_t millis);
// A second descriptor (close-on-exec) for the same socket: one thread may shut the socket
// down through it and close it while another still blocks on the first.
NetResult<Handle> duplicate(Handle h);
enum class Flag : uint8_t { NoDelay, Broadcast };
NetResult<void> set_flag(Handle h, Flag flag, bool on);

NetResult<SockAddr> local_address(Handle h);
NetResult<SockAddr> peer_address(Handle h);
// how: 0 receive, 1 send, anything else both.
NetResult<void> shut_down(Handle h, int64_t how);

}  // namespace platform_net
