// MQTT 3.1.1 encoding and decoding.
#include "mqtt_packet.h"

#include <cctype>
#include <charconv>

#include "vesk-pal/text.h"

namespace vesk_comm::mqtt {
namespace {

// High byte first, as MQTT requires: 0x1234 is written as 12 34.
void put_u16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// The length has 16 bits, so callers have to refuse strings above 65535 bytes beforehand; nothing
// is checked here.
void put_string(Bytes& out, std::string_view s) {
  put_u16(out, static_cast<uint16_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// Puts the packet type byte and the remaining length in front of the body. The length goes out
// seven bits at a time, lowest first, with 0x80 marking that more follow: 321 is 65 + 2 * 128,
// written as C1 02. The do loop makes an empty body still get its one length byte, 00.
Bytes with_header(uint8_t first, const Bytes& body) {
  Bytes out;
  out.reserve(body.size() + 5);
  out.push_back(first);
  size_t n = body.size();
  do {
    uint8_t b = n % 128;
    n /= 128;
    if (n) b |= 0x80;
    out.push_back(b);
  } while (n);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Lenient, as the text comes from a setting: "+1" gives 1, "7" is lowered to 2, and "x", "1a" or
// "300" give 0. The plus is removed by hand because from_chars doesn't accept one.
uint8_t qos_word(std::string_view w) {
  if (w.starts_with('+')) w.remove_prefix(1);
  unsigned v = 0;
  auto r = std::from_chars(w.data(), w.data() + w.size(), v);
  if (w.empty() || r.ec != std::errc() || r.ptr != w.data() + w.size() || v > 255) return 0;
  return static_cast<uint8_t>(v > 2 ? 2 : v);
}

}  // namespace

Bytes connect_packet(const ConnectFields& f) {
  Bytes body;
  put_string(body, "MQTT");
  body.push_back(4);
  // 0x02 asks for a clean session: the broker keeps no subscriptions from earlier connections, so
  // the client has to send them again each time. With a will that isn't retained, a user name and
  // a password the byte becomes 0xC6.
  uint8_t flags = 0x02;
  if (f.will) flags |= 0x04 | (f.will->retain ? 0x20 : 0);
  if (!f.username.empty()) flags |= 0x80;
  if (!f.password.empty()) flags |= 0x40;
  body.push_back(flags);
  put_u16(body, f.keep_alive);
  // The standard fixes the order of these fields, and the flags above tell the broker which are
  // present. Both must follow the same conditions, or it would take one field for another.
  put_string(body, f.client_id);
  if (f.will) {
    put_string(body, f.will->topic);
    put_string(body, f.will->payload);
  }
  if (!f.username.empty()) put_string(body, f.username);
  if (!f.password.empty()) put_string(body, f.password);
  return with_header(0x10, body);
}

Bytes publish_packet(std::string_view topic, std::span<const uint8_t> payload, uint8_t qos,
                     bool retain, uint16_t packet_id) {
  Bytes body;
  body.reserve(topic.size() + payload.size() + 4);
  put_string(body, topic);
  if (qos > 0) put_u16(body, packet_id);
  body.insert(body.end(), payload.begin(), payload.end());
  // QoS 1 with retain gives 0x30 | 0x02 | 0x01 = 0x33. The bit for a repeated delivery stays 0.
  return with_header(static_cast<uint8_t>(0x30 | (qos << 1) | (retain ? 1 : 0)), body);
}

Bytes subscribe_packet(uint16_t packet_id, std::span<const Subscription> subscriptions) {
  Bytes body;
  put_u16(body, packet_id);
  for (const Subscription& s : subscriptions) {
    put_string(body, s.topic);
    body.push_back(s.qos);
  }
  return with_header(0x82, body);
}

Bytes unsubscribe_packet(uint16_t packet_id, std::string_view topic) {
  Bytes body;
  put_u16(body, packet_id);
  put_string(body, topic);
  return with_header(0xA2, body);
}

Bytes ack_packet(uint8_t first_byte, uint16_t packet_id) {
  return Bytes{first_byte, 0x02, static_cast<uint8_t>(packet_id >> 8),
               static_cast<uint8_t>(packet_id)};
}

FrameStatus next_frame(std::span<const uint8_t> input, Frame& frame) {
  if (input.empty()) return FrameStatus::Incomplete;
  size_t length = 0;
  size_t i = 1;
  for (int shift = 0;; shift += 7, ++i) {
    // The length takes at most four bytes, at positions 1 to 4. This test comes before the one for
    // missing input, so a fourth byte that still announces another is malformed at once, without
    // waiting for more.
    if (i > 4) return FrameStatus::Malformed;
    if (i >= input.size()) return FrameStatus::Incomplete;
    length |= static_cast<size_t>(input[i] & 0x7F) << shift;
    if (!(input[i] & 0x80)) break;
  }
  const size_t body_at = i + 1;
  // Cannot wrap below zero, as the loop ended on a byte inside the input and body_at is therefore
  // at most input.size(). The frame is left untouched unless the packet is complete.
  if (input.size() - body_at < length) return FrameStatus::Incomplete;
  frame = Frame{input[0], body_at, length};
  return FrameStatus::Complete;
}

vesk_pal::Result<Publish> parse_publish(uint8_t first, std::span<const uint8_t> body) {
  Publish p;
  p.qos = (first >> 1) & 3;
  if (p.qos == 3) return vesk_pal::fail(std::string("PUBLISH 的 QoS 是 3"));
  if (body.size() < 2) return vesk_pal::fail(std::string("PUBLISH 太短"));
  const size_t topic_len = (size_t{body[0]} << 8) | body[1];
  // Has to precede the string_view below, which would otherwise reach past the packet when the
  // stated length is too large.
  if (body.size() < 2 + topic_len) return vesk_pal::fail(std::string("PUBLISH 的主题长度超出报文"));
  const std::string_view topic(reinterpret_cast<const char*>(body.data()) + 2, topic_len);
  if (topic.empty()) return vesk_pal::fail(std::string("PUBLISH 的主题是空的"));
  if (!vesk_pal::is_valid_utf8(topic)) return vesk_pal::fail(std::string("PUBLISH 的主题不是合法的 UTF-8"));
  if (topic.find('\0') != std::string_view::npos) return vesk_pal::fail(std::string("PUBLISH 的主题含有 U+0000"));
  // Wildcards belong in subscription filters; a published message names one exact topic.
  if (topic.find_first_of("+#") != std::string_view::npos)
    return vesk_pal::fail(std::string("PUBLISH 的主题含有通配符"));
  p.topic = std::string(topic);
  size_t at = 2 + topic_len;
  if (p.qos != 0) {
    if (body.size() < at + 2) return vesk_pal::fail(std::string("PUBLISH 缺少报文标识"));
    p.packet_id = static_cast<uint16_t>((body[at] << 8) | body[at + 1]);
    if (*p.packet_id == 0) return vesk_pal::fail(std::string("PUBLISH 的报文标识是 0"));
    at += 2;
  }
  // What remains after the topic and the identifier is the payload, and it may be empty.
  p.payload.assign(body.begin() + static_cast<ptrdiff_t>(at), body.end());
  return p;
}

std::string server_packet_fault(uint8_t first, std::span<const uint8_t> body) {
  static constexpr const char* kNames[16] = {"保留类型 0", "CONNECT",  "CONNACK",     "PUBLISH",
                                             "PUBACK",     "PUBREC",   "PUBREL",      "PUBCOMP",
                                             "SUBSCRIBE",  "SUBACK",   "UNSUBSCRIBE", "UNSUBACK",
                                             "PINGREQ",    "PINGRESP", "DISCONNECT",  "保留类型 15"};
  const uint8_t type = first >> 4;
  const std::string name = kNames[type];
  // The first byte each type a server sends must have, and its body length (-1: 3 or more).
  int expected_first = -1, length = 0;
  // PUBLISH passes here because its flags vary and parse_publish examines it. For the other
  // accepted types the low four bits are fixed, so comparing the whole first byte checks them too:
  // a PUBREL must be 0x62, not 0x60.
  switch (type) {
    case 3: return "";
    case 4: case 5: case 7: case 11: expected_first = type << 4; length = 2; break;
    case 6: expected_first = 0x62; length = 2; break;
    case 9: expected_first = 0x90; length = -1; break;
    case 13: expected_first = 0xD0; length = 0; break;
    case 2: return "连接后又收到 CONNACK";
    default: return vesk_pal::cat("服务器不应发送 ", name);
  }
  if (first != expected_first) return vesk_pal::cat(name, " 的固定头部标志不对");
  // A SUBACK needs at least 3 bytes: the identifier and one return code.
  if (length >= 0 ? body.size() != static_cast<size_t>(length) : body.size() < 3)
    return vesk_pal::cat(name, " 的长度不对（", body.size(), " 字节）");
  if (type == 9)
    for (uint8_t code : body.subspan(2))
      if (code > 2 && code != 0x80)
        return vesk_pal::cat("SUBACK 的返回码 ", static_cast<unsigned>(code), " 不对");
  return "";
}

// Looks at all but the first byte, which the caller compares itself. Codes 1 to 5 are well-formed
// refusals and give no fault here.
std::string connack_fault(std::span<const uint8_t, 4> c) {
  if (c[1] != 2) return vesk_pal::cat("CONNACK 的长度不对（", static_cast<unsigned>(c[1]), "）");
  if (c[2] & 0xFE) return "CONNACK 的保留标志不是 0";
  if (c[3] > 5) return vesk_pal::cat("CONNACK 的返回码 ", static_cast<unsigned>(c[3]), " 不对");
  return "";
}

std::vector<Subscription> parse_topics(std::string_view text) {
  std::string lines(text);
  vesk_pal::replace_all(lines, ";", "\n");
  std::vector<Subscription> out;
  for (std::string_view line : vesk_pal::split(lines, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<std::string_view> words;
    size_t i = 0;
    // Stops after two words, the topic and its QoS; anything later on the line is ignored. "a/b 1;
    // c" gives a/b with QoS 1 and c with QoS 0.
    while (i < line.size() && words.size() < 2) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      const size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (i > start) words.push_back(line.substr(start, i - start));
    }
    if (words.empty()) continue;
    out.push_back(
        Subscription{std::string(words[0]), words.size() > 1 ? qos_word(words[1]) : uint8_t{0}});
  }
  return out;
}

}  // namespace vesk_comm::mqtt
