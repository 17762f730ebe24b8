// libFuzzer target: bytes from a host into the device endpoint, and bytes from a board into
// the host's link reader. The input is a list of records [kind, length, payload…]; each is
// sent sealed in a frame, and the whole input is also fed raw to both ends. The device has a
// program installed and started, so board commands and public access reach a running core.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "board_programs.h"
#include "veskvm-sys/transport.h"
#include "veskvm-sys/vvm_device.h"
#include "vorara/debug/link.h"

namespace {

using namespace veskvm_sys;

void send(VeskVmContext* ctx, uint8_t kind, const uint8_t* payload, size_t n) {
  const auto frame = vorara::debug::build_link_frame(kind, std::span<const uint8_t>(payload, n));
  vvm_device_receive(ctx, frame.data(), frame.size());
}

void drain(VeskVmContext* ctx, vorara::debug::BoardLink& host) {
  uint8_t buf[512];
  for (size_t n; (n = vvm_device_take_output(ctx, buf, sizeof buf)) > 0;) vorara::debug::feed_link(host, {buf, n});
  vorara::debug::pop_events(host);
  host.replies.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto images = board_programs::images();
  static VirtualPorts ports(board_programs::contract(), nullptr);
  VeskVmContext* ctx = vvm_device_create(ports.host_ports(), ports.host_port_count());
  vorara::debug::BoardLink host;
  // HELLO, then the program chosen by the first byte downloaded and started.
  send(ctx, 1, nullptr, 0);
  if (size > 0 && !images.empty()) {
    const auto& image = images[data[0] % images.size()];
    const uint32_t n = static_cast<uint32_t>(image.size());
    const uint8_t begin[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    send(ctx, 2, begin, 4);
    for (uint32_t at = 0; at < n; at += 192) {
      std::vector<uint8_t> piece = {uint8_t(at), uint8_t(at >> 8), uint8_t(at >> 16), uint8_t(at >> 24)};
      piece.insert(piece.end(), image.begin() + at, image.begin() + std::min<size_t>(n, at + 192));
      send(ctx, 3, piece.data(), piece.size());
    }
    const uint32_t crc = static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), image.data(), image.size()));
    const uint8_t end[4] = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)};
    send(ctx, 4, end, 4);
    send(ctx, 5, nullptr, 0);
  }
  drain(ctx, host);
  uint32_t clock = 0;
  for (size_t at = 1; at + 2 <= size;) {
    const uint8_t kind = data[at];
    const size_t n = std::min<size_t>(data[at + 1] | (kind & 0x20 ? 0x100 : 0), size - at - 2);
    send(ctx, kind & 0x1F ? kind : uint8_t(kind | 0x14), data + at + 2, std::min<size_t>(n, 256));
    at += 2 + n;
    clock += 700;
    vvm_device_set_time_ms(ctx, clock);
    vvm_device_poll(ctx, 3000);
    drain(ctx, host);
  }
  vvm_device_receive(ctx, data, size);
  vorara::debug::feed_link(host, {data, size});
  drain(ctx, host);
  vvm_device_destroy(ctx);
  return 0;
}
