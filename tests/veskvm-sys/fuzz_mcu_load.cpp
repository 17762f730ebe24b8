// libFuzzer target: image bytes through vvm_load and, when it accepts them, vvm_start, events,
// host calls and run slices against a moving clock.
//
// Each input is tried as it is and once more with body_len and the CRC made to agree with its
// bytes, so that mutations reach the section walk and the verifier instead of the checksum.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "board_programs.h"
#include "veskvm-sys/transport.h"

namespace {

using namespace veskvm_sys;

void exercise(const uint8_t* data, size_t size) {
  static VirtualPorts ports(board_programs::contract(), nullptr);
  constexpr VvmProfile kMini{16, 256, 8};
  const size_t need = vvm_memory_required(data, size, kMini);
  std::vector<uint64_t> arena(need / 8 + 1);
  VvmCore core;
  if (vvm_load(&core, data, size, ports.host_ports(), ports.host_port_count(), arena.data(), arena.size() * 8, kMini) != 0)
    return;
  vvm_start(&core);
  const uint64_t args[4] = {3, 1, 0, 7};
  vvm_post_event_by_id(&core, 4, args, 1);
  for (uint32_t t = 0; t < 20; ++t) {
    vvm_set_time_ms(&core, t * 3);
    if (vvm_run(&core, 2000) == vvm_status::kFaulted) vvm_reset(&core);
    if (t == 5 && core.function_count > 1) vvm_queue_call(&core, 1, args, core.functions[1].params);
    if (t == 9 && core.function_count > 2) {
      uint64_t out;
      vvm_call(&core, 2, args, core.functions[2].params, 500, &out);
    }
  }
}

void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  exercise(data, size);
  if (size < 36) return 0;
  std::vector<uint8_t> sealed(data, data + size);
  put_u32(sealed.data() + 28, static_cast<uint32_t>(size - 36));
  put_u32(sealed.data() + size - 4, static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), sealed.data(), size - 4)));
  exercise(sealed.data(), sealed.size());
  return 0;
}
