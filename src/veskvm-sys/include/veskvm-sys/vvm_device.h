// The MCU VM device endpoint: the firmware side of a VeskVM board around one core.
//
// Bytes from the host go in through vvm_device_receive; every complete frame is handled at
// once (board commands, the device side of public access) and its reply is appended to an
// output buffer that the transport drains with vvm_device_take_output. The program runs only
// inside vvm_device_poll. Corrupt frames are dropped without a reply; malformed commands get
// status 0x27. Inside the runtime the endpoint is the virtual board: 8 KiB of VM arena, a
// 16 KiB download buffer, the profile {16 frames, 256 slots, 8 events}, the pins PA0–PA10,
// PB0–PB2, PB5–PB15 and PC13, no stored program and wiring hash 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "veskvm-sys/vvm_core.h"

namespace veskvm_sys {

struct VeskVmContext;
struct VvmEndpoint;

// A HELLO answer holds 6 bytes per port in a 256-byte frame: 37 ports fit, 38 do not.
inline constexpr uint16_t kMaxBoardPorts = 37;
inline constexpr size_t kDeviceArenaSize = 8192;
inline constexpr size_t kDeviceDownloadSize = 16384;
inline constexpr VvmProfile kDeviceProfile{16, 256, 8};
inline constexpr uint32_t kSessionLeaseMs = 30000;

// Device states reported by HELLO and STATUS.
namespace vvm_device_state {
inline constexpr uint8_t kNoProgram = 0;
inline constexpr uint8_t kLoaded = 1;
inline constexpr uint8_t kRunning = 2;
inline constexpr uint8_t kPaused = 3;
inline constexpr uint8_t kFaulted = 4;
}  // namespace vvm_device_state

// A new endpoint over `ports` (kept by pointer: the caller owns them for the context's life);
// null when memory runs out or the table has more than kMaxBoardPorts entries.
VeskVmContext* vvm_device_create(const VvmHostPort* ports, uint16_t count);
void vvm_device_destroy(VeskVmContext* context);
void vvm_device_receive(VeskVmContext* context, const uint8_t* bytes, size_t length);
// One service step: session and call housekeeping, a run slice of at most `budget`
// instructions, state notifications. Returns the slice's run status (0 without a program).
int vvm_device_poll(VeskVmContext* context, uint32_t budget);
void vvm_device_set_time_ms(VeskVmContext* context, uint32_t now_ms);
size_t vvm_device_take_output(VeskVmContext* context, uint8_t* buffer, size_t capacity);
// The core, for inspection only.
const VvmCore* vvm_device_core(const VeskVmContext* context);

// Log lines of port bindings: appended while a host is connected (at most 160 bytes a line),
// then sent as one 0xC1 frame by the flush.
VvmEndpoint* vvm_device_endpoint(VeskVmContext* context);
void vvm_device_log_append(VvmEndpoint* endpoint, const char* text);
void vvm_device_log_flush(VvmEndpoint* endpoint);

}  // namespace veskvm_sys
