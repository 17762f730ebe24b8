// libFuzzer target: any bytes as what an MQTT server sends after its CONNACK. Every complete
// frame is judged as the client judges it: a fault text, a PUBLISH or nothing; none of it reads
// outside the input, and a PUBLISH that is taken has a topic of valid UTF-8 without NUL.
#include <cstddef>
#include <cstdint>
#include <span>

#include "mqtt_packet.h"
#include "vesk-pal/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace mqtt = vesk_comm::mqtt;
  std::span<const uint8_t> input(data, size);
  if (input.size() >= 4) (void)mqtt::connack_fault(input.first<4>());
  mqtt::Frame f;
  while (mqtt::next_frame(input, f) == mqtt::FrameStatus::Complete) {
    const auto body = input.subspan(f.body_at, f.body_size);
    if (mqtt::server_packet_fault(f.first, body).empty() && (f.first >> 4) == 3) {
      auto p = mqtt::parse_publish(f.first, body);
      if (p && (p->topic.empty() || !vesk_pal::is_valid_utf8(p->topic) || p->topic.find('\0') != std::string::npos ||
                p->qos > 2))
        __builtin_trap();
      if (!p && p.error().empty()) __builtin_trap();
    }
    input = input.subspan(f.body_at + f.body_size);
  }
  return 0;
}
