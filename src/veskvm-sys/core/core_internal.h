// Shared pieces of the MCU VM core: little-endian reads, the opcode table and the frame push.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>

#include "veskvm-sys/vvm_core.h"

namespace veskvm_sys::detail {

inline uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t rd_i16(const uint8_t* p) { return static_cast<int16_t>(rd16(p)); }
inline uint32_t rd32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t rd64(const uint8_t* p) {
  return static_cast<uint64_t>(rd32(p)) | (static_cast<uint64_t>(rd32(p + 4)) << 32);
}

// CRC-32 (reflected, polynomial 0xEDB88320) of images and downloads.
struct Crc32Table {
  uint32_t v[256];
};
constexpr Crc32Table make_crc_table() {
  Crc32Table t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t.v[i] = c;
  }
  return t;
}
inline constexpr Crc32Table kCrc = make_crc_table();

inline uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = kCrc.v[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Core opcodes this VM knows (the others are undecodable).
namespace op {
inline constexpr uint8_t NOP = 0, POP = 1, DUP = 2;
inline constexpr uint8_t CONST_I32 = 8, CONST_F32 = 9, CONST_F64 = 10;
inline constexpr uint8_t LOAD_LOCAL = 16, STORE_LOCAL = 17, LOAD_GLOBAL = 18, STORE_GLOBAL = 19;
inline constexpr uint8_t JUMP = 24, JUMP_IF_FALSE = 25, JUMP_IF_TRUE = 26, CALL = 27, RET = 28;
inline constexpr uint8_t FOR_PREP = 29, FOR_NEXT = 30;
inline constexpr uint8_t PORT_READ = 32, PORT_WRITE = 33, PORT_CALL = 34;
inline constexpr uint8_t INT_FIRST = 48, I32_FIRST = 64, S32_FIRST = 80, F32_FIRST = 96,
                         F64_FIRST = 128, CONVERT_FIRST = 160;
inline constexpr uint8_t DELAY = 188;
}  // namespace op

// Encoded length (opcode byte included) and the capability bits an opcode needs; length 0
// marks an opcode unknown to this core.
struct OpInfo {
  uint8_t length;
  uint8_t caps;
};

struct OpTable {
  OpInfo info[256];
};

constexpr OpTable make_op_table() {
  OpTable t{};
  const auto set = [&t](int first, int last, uint8_t length, uint8_t caps) {
    for (int i = first; i <= last; ++i) t.info[i] = OpInfo{length, caps};
  };
  set(0, 2, 1, 0);
  set(8, 8, 5, 0);
  set(9, 9, 5, 0x01);
  set(10, 10, 9, 0x02);
  set(16, 17, 2, 0);
  set(18, 19, 3, 0);
  set(24, 27, 3, 0);
  set(28, 28, 1, 0);
  set(29, 29, 2, 0);
  set(30, 30, 4, 0);
  set(32, 34, 3, 0);
  set(48, 56, 1, 0);
  set(64, 75, 1, 0);
  set(80, 88, 1, 0);
  set(96, 112, 1, 0x01);
  set(128, 144, 1, 0x02);
  set(160, 160, 1, 0x01);
  set(161, 161, 1, 0x02);
  set(162, 162, 1, 0x01);
  set(163, 163, 1, 0x02);
  set(164, 165, 1, 0x03);
  set(188, 188, 1, 0x80);
  return t;
}

inline constexpr OpTable kOpTable = make_op_table();

inline constexpr uint16_t kCallEntry = 0xFFFF;
inline constexpr uint16_t kCancelledEntry = 0xFFFE;

// Pushes a frame for `func` whose `params` arguments are the top of the stack (above `floor`).
// Returns 0 or the fault code; on success the stack holds the callee's zeroed locals.
inline uint8_t push_frame(VvmCore* c, uint16_t func, uint16_t floor) {
  if (c->frame_depth >= c->profile.max_frames) return vvm_fault::kStack;
  const VvmFunction& f = c->functions[func];
  if (c->stack_depth < floor || c->stack_depth - floor < f.params) return vvm_fault::kBadCode;
  const uint32_t base = c->stack_depth - f.params;
  if (base + f.locals + f.stack_need > c->profile.max_stack) return vvm_fault::kStack;
  for (uint32_t i = c->stack_depth; i < base + f.locals; ++i) c->stack[i] = 0;
  c->frames[c->frame_depth++] = VvmFrame{func, 0, static_cast<uint16_t>(base)};
  c->stack_depth = static_cast<uint16_t>(base + f.locals);
  return 0;
}

// The floor below which the innermost frame may not pop: the top of its locals, or 0.
inline uint16_t locals_top(const VvmCore* c) {
  if (c->frame_depth == 0) return 0;
  const VvmFrame& fr = c->frames[c->frame_depth - 1];
  return static_cast<uint16_t>(fr.base + c->functions[fr.func].locals);
}

inline void record_fault(VvmCore* c, uint8_t code, uint16_t func, uint16_t pc, int16_t port = -1,
                         uint32_t host_code = 0) {
  c->fault = VvmFaultRecord{code, func, pc, port, host_code};
  c->current_func = func;
  c->current_pc = pc;
}

}  // namespace veskvm_sys::detail
