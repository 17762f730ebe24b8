// The TCP connection of a bus driver and the pieces every driver frames its requests with:
// big- and little-endian fields, literal socket addresses, and exchanges bounded in time.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vesk-comm/veskbus/driver.h"

namespace vesk_comm {

using BusClock = std::chrono::steady_clock;

// "a.b.c.d:port" or "[v6]:port" as a socket address, with no name lookup.
std::optional<platform_net::SockAddr> parse_socket_literal(std::string_view text);

// Whole milliseconds of a time limit, at least 1.
uint32_t bus_millis(BusDuration limit);

// A TCP connection, closed with its holder.
class BusSocket {
 public:
  BusSocket() = default;
  BusSocket(const BusSocket&) = delete;
  BusSocket& operator=(const BusSocket&) = delete;
  BusSocket(BusSocket&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
  BusSocket& operator=(BusSocket&& other) noexcept;
  ~BusSocket() { close(); }

  // Opens the connection within `limit`, with no-delay on.
  BusResult<void> open(const platform_net::SockAddr& address, BusDuration limit);
  void close();
  bool is_open() const { return handle_ >= 0; }
  platform_net::Handle handle() const { return handle_; }

  // All of `bytes`, each send waiting at most `limit`.
  BusResult<void> write_all(std::span<const uint8_t> bytes, BusDuration limit);
  // Exactly `into.size()` bytes before `deadline`; the peer closing first is an Io error.
  BusResult<void> read_exact(std::span<uint8_t> into, BusClock::time_point deadline);

 private:
  platform_net::Handle handle_ = -1;
};

inline void put_be16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
inline void put_le16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// "0x" and `digits` upper-case hexadecimal digits.
std::string hex_text(uint64_t value, int digits);

// A decimal number: an optional "+", then digits only, at most `max`.
std::optional<uint64_t> parse_decimal(std::string_view text, uint64_t max);

}  // namespace vesk_comm
