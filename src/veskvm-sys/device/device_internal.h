// The device endpoint's state: the endpoint record, the public-access session and call
// records, the parsed SYMBOLS table and the context that holds them beside the core.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/core_internal.h"
#include "veskvm-sys/vvm_device.h"

namespace veskvm_sys {

namespace device {

inline constexpr size_t kMaxPayload = 256;
inline constexpr size_t kMaxSymbols = 64;
inline constexpr size_t kLogLine = 160;
inline constexpr size_t kMaxPublicRequest = 240;
inline constexpr uint8_t kPinCount = 48;

// Status bytes of board commands beyond the load results 1–9.
inline constexpr uint8_t kStatusCrc = 0x20;
inline constexpr uint8_t kStatusTooBig = 0x21;
inline constexpr uint8_t kStatusOffset = 0x22;
inline constexpr uint8_t kStatusNoBuffer = 0x23;
inline constexpr uint8_t kStatusNoProgram = 0x24;
inline constexpr uint8_t kStatusBreakpoints = 0x25;
inline constexpr uint8_t kStatusUnknown = 0x26;
inline constexpr uint8_t kStatusBadRequest = 0x27;
inline constexpr uint8_t kStatusNoPin = 0x28;
inline constexpr uint8_t kStatusInputPin = 0x29;

// Public-access statuses.
inline constexpr uint8_t kPublicBusy = 0x2A;
inline constexpr uint8_t kPublicNotPublic = 0x2B;
inline constexpr uint8_t kPublicReadOnly = 0x2C;
inline constexpr uint8_t kPublicType = 0x2D;
inline constexpr uint8_t kPublicSequenceExpired = 0x2E;
inline constexpr uint8_t kPublicSession = 0x2F;
inline constexpr uint8_t kPublicGeneration = 0x30;
inline constexpr uint8_t kPublicConflict = 0x31;
inline constexpr uint8_t kPublicCapacity = 0x32;
inline constexpr uint8_t kPublicVersion = 0x33;
inline constexpr uint8_t kPublicNoResult = 0x34;

struct SymbolEntry {
  uint8_t kind;   // 1 variable, 2 function
  uint8_t flags;  // bit 0 read-only
  uint16_t index;
  uint8_t type;
  uint8_t param_count;
  uint8_t params[4];
};

struct Session {
  uint64_t id;
  uint64_t previous;
  uint32_t generation;
  uint32_t last_activity;
  uint32_t next_result_id;
  uint32_t offered_id;
  uint32_t acked_id;
  uint32_t call_deadline;
  uint16_t last_sequence;
  uint16_t call_sequence;
  uint8_t request[kMaxPublicRequest];
  uint16_t request_length;
  uint8_t reply[kMaxPayload];
  uint16_t reply_length;
  bool cached;
  const uint8_t* symbols;  // the SYMBOLS payload, or the empty table
  uint32_t symbols_length;
  uint8_t image_digest[32];
  uint8_t symbols_digest[32];
};

struct CallRecord {
  uint8_t state;    // 0 none, 1 queued, 2 running, 3 finished
  uint8_t outcome;  // 0 returned, 1 faulted, 2 timed out before it started, 3 lost
  uint8_t result_type;
  uint8_t result[11];
  uint8_t result_length;
};

// pin(user, op, pin, mode, level): op 0 reads mode and level, 1 drives the level, 2 releases
// every host-driven pin; returns a status byte.
using PinAccess = uint8_t (*)(void* user, uint8_t op, uint8_t pin, uint8_t* mode, uint8_t* level);
using Transmit = void (*)(void* user, const uint8_t* bytes, size_t length, bool notification);

}  // namespace device

struct VvmEndpoint {
  device::Transmit transmit;
  void* transmit_user;
  const VvmHostPort* ports;
  uint16_t port_count;
  uint8_t* arena;
  size_t arena_size;
  VvmProfile profile;
  uint8_t* download;
  size_t download_size;
  const uint8_t* stored_program;
  size_t stored_length;
  void (*after_load)(void* user);
  device::PinAccess pin;
  void* pin_user;
  uint32_t wiring_hash;
  char device_id[12];
  VvmCore* core;

  device::Session session;
  device::CallRecord call;
  device::SymbolEntry symbols[device::kMaxSymbols];
  uint16_t symbol_count;

  bool connected;
  bool loaded;
  bool started;
  bool loaded_from_download;
  uint8_t reported_state;
  uint32_t download_length;

  // Frame receiver: 0 hunting "V", 1 after "V", 2 collecting kind, length, payload, checksum.
  uint8_t rx_state;
  uint8_t rx[3 + device::kMaxPayload + 2];
  uint16_t rx_count;
  uint16_t rx_expected;

  char log[device::kLogLine];
  uint16_t log_length;
};

struct VeskVmContext {
  VvmCore core;
  VvmEndpoint endpoint;
  alignas(8) uint8_t arena[kDeviceArenaSize];
  uint8_t download[kDeviceDownloadSize];
  uint8_t* out;  // pending output is out[out_head, out_length)
  size_t out_capacity;
  size_t out_head;
  size_t out_length;
  uint8_t pin_level[device::kPinCount];
  uint8_t pin_mode[device::kPinCount];  // 0 free, 1 driven by the host, 3 an input of the program
};

namespace device {

// device.cpp
void send_frame(VvmEndpoint* ep, uint8_t kind, const uint8_t* payload, size_t length, bool notification);
uint8_t device_state(const VvmEndpoint* ep);
// Ends the public session and raises the generation; false (nothing changed) when exhausted.
bool generation_step(VvmEndpoint* ep);
// symbols.cpp: reads the image's SYMBOLS section into the endpoint; false when it is invalid.
bool load_symbols(VvmEndpoint* ep, const uint8_t* image, size_t length);
// public_access.cpp
void handle_public(VvmEndpoint* ep, uint8_t kind, const uint8_t* payload, size_t length);
void end_session(VvmEndpoint* ep);
void end_idle_session(VvmEndpoint* ep);
void service_call(VvmEndpoint* ep, bool after_slice);

using detail::rd16;
using detail::rd32;
using detail::rd64;
inline void wr16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void wr32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void wr64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A value slot as 8 wire bytes: 4 significant bytes for the 32-bit types (a bool as 0 or 1),
// all 8 for f64, zeros for none.
inline void put_value(uint8_t* out, uint8_t type, uint64_t slot) {
  if (type == vvm_type::kBool) slot = static_cast<uint32_t>(slot) != 0;
  else if (type >= vvm_type::kInt && type <= vvm_type::kF32) slot = static_cast<uint32_t>(slot);
  else if (type != vvm_type::kF64) slot = 0;
  wr64(out, slot);
}

}  // namespace device
}  // namespace veskvm_sys
