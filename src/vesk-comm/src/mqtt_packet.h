// MQTT 3.1.1 packets as the client writes and reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-comm/comm.h"
#include "vesk-pal/result.h"

namespace vesk_comm::mqtt {

// Strings carry a 16-bit length.
inline constexpr size_t kMaxString = 65535;

struct Subscription {
  std::string topic;
  uint8_t qos = 0;
};

struct Will {
  std::string topic;
  std::string payload;
  bool retain = false;
};

struct ConnectFields {
  std::string client_id;
  std::string username;
  std::string password;
  uint16_t keep_alive = 60;
  std::optional<Will> will;
};

// Every string must be at most kMaxString bytes (checked before building).
Bytes connect_packet(const ConnectFields& f);
Bytes publish_packet(std::string_view topic, std::span<const uint8_t> payload, uint8_t qos,
                     bool retain, uint16_t packet_id);
Bytes subscribe_packet(uint16_t packet_id, std::span<const Subscription> subscriptions);
Bytes unsubscribe_packet(uint16_t packet_id, std::string_view topic);
// PUBACK 0x40, PUBREC 0x50, PUBREL 0x62, PUBCOMP 0x70 with a packet identifier.
Bytes ack_packet(uint8_t first_byte, uint16_t packet_id);

// The packet at the front of `input`: its first byte and where its body lies.
struct Frame {
  uint8_t first = 0;
  size_t body_at = 0;
  size_t body_size = 0;
};
enum class FrameStatus : uint8_t { Complete, Incomplete, Malformed };
// Malformed when the fourth length byte still has its continuation bit.
FrameStatus next_frame(std::span<const uint8_t> input, Frame& frame);

// A received PUBLISH: its topic, its identifier when QoS > 0, and its payload.
struct Publish {
  std::string topic;
  uint8_t qos = 0;
  std::optional<uint16_t> packet_id;
  Bytes payload;
};
// The PUBLISH, or what makes it malformed by MQTT 3.1.1 (QoS 3, a topic longer than the body, no
// packet identifier, a topic that is empty, not UTF-8, holds U+0000 or a wildcard).
vesk_pal::Result<Publish> parse_publish(uint8_t first, std::span<const uint8_t> body);

// Why a packet the server sent breaks MQTT 3.1.1 for a client: a type a server never sends,
// fixed-header flags or a length its type does not allow, a SUBACK return code other than 0,
// 1, 2 or 0x80; empty when it is well formed (a PUBLISH is judged by parse_publish).
std::string server_packet_fault(uint8_t first, std::span<const uint8_t> body);

// Why a CONNACK's four bytes are malformed (its length, its reserved flags, a return code
// above 5); empty when they are well formed.
std::string connack_fault(std::span<const uint8_t, 4> connack);

// "topic qos" lines, ";" also separating lines; a QoS of 3 to 255 gives 2, anything that is
// no number (300 included) 0.
std::vector<Subscription> parse_topics(std::string_view text);

}  // namespace vesk_comm::mqtt
