// TCP exchanges of the bus drivers, each bounded by a deadline so that a peer that trickles
// its reply byte by byte cannot hold a driver longer than its time limit.
#include "bus_socket.h"

#include <algorithm>
#include <charconv>
#include <cerrno>

#include "socket_io.h"

namespace vesk_comm {

namespace net = platform_net;

std::optional<net::SockAddr> parse_socket_literal(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const auto port = parse_decimal(text.substr(colon + 1), 65535);
  if (!port || text.substr(colon + 1).starts_with('+')) return std::nullopt;
  const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  if (bracketed) host = host.substr(1, host.size() - 2);
  auto a = net::parse_literal(host, static_cast<uint16_t>(*port));
  // An IPv6 literal needs its brackets before the port, an IPv4 one must have none.
  if (!a || a->v6 != bracketed) return std::nullopt;
  return a;
}

uint32_t bus_millis(BusDuration limit) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
  return static_cast<uint32_t>(std::clamp<int64_t>(ms, 1, UINT32_MAX));
}

BusSocket& BusSocket::operator=(BusSocket&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

BusResult<void> BusSocket::open(const net::SockAddr& address, BusDuration limit) {
  close();
  auto h = net::connect_within(address, std::max<BusDuration>(limit, std::chrono::milliseconds(1)));
  if (!h) return vesk_pal::fail(bus_error_from_io(h.error()));
  (void)net::set_flag(*h, net::Flag::NoDelay, true);
  handle_ = *h;
  return {};
}

void BusSocket::close() {
  if (handle_ >= 0) net::close_socket(handle_);
  handle_ = -1;
}

BusResult<void> BusSocket::write_all(std::span<const uint8_t> bytes, BusDuration limit) {
  if (auto sent = send_all_within(handle_, bytes, std::chrono::milliseconds(bus_millis(limit))); !sent)
    return vesk_pal::fail(bus_error_from_io(sent.error()));
  return {};
}

BusResult<void> BusSocket::read_exact(std::span<uint8_t> into, BusClock::time_point deadline) {
  while (!into.empty()) {
    const auto left = deadline - BusClock::now();
    if (left <= BusDuration::zero())
      return vesk_pal::fail(bus_error_from_io(net::errno_error(ETIMEDOUT)));
    net::set_receive_timeout(handle_, bus_millis(left));
    auto n = net::recv_some(handle_, into);
    if (!n) return vesk_pal::fail(bus_error_from_io(n.error()));
    if (*n == 0) return bus_fail(BusErrorKind::Io, "连接已被对方关闭");
    into = into.subspan(*n);
  }
  return {};
}

std::string hex_text(uint64_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (int i = digits - 1; i >= 0; --i) out += kHex[(value >> (4 * i)) & 15];
  return out;
}

std::optional<uint64_t> parse_decimal(std::string_view text, uint64_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || v > max) return std::nullopt;
  return v;
}

}  // namespace vesk_comm
