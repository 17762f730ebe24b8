// The MCU VM core: a small, statically typed VM for VBC programs of the tiny and mini profiles.
//
// The core never allocates and throws nothing. The caller owns a `VvmCore` and an 8-byte
// aligned arena; `vvm_load` checks the image against the host's port table and a resource
// profile, carves the arena into fixed tables and verifies every function before anything
// runs. Running is cooperative: `vvm_run` executes at most a budget of instructions against a
// millisecond clock the caller sets, and returns when the budget is spent, a delay is pending,
// a breakpoint or a fault stops it, or nothing is left to do.
//
// The image must stay alive and unchanged while the core is loaded: code, local types and the
// global types are read from it in place. One thread at a time; access callbacks run inside
// `vvm_run` and must not call back into the running core except for `vvm_request_pause`,
// `vvm_abort` and the accessors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veskvm_sys {

// Value type codes of globals, locals, ports and arguments; a slot is 64 bits wide.
namespace vvm_type {
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kBool = 1;  // 0 or 1 in the low half
inline constexpr uint8_t kInt = 2;   // signed 32-bit, checked arithmetic
inline constexpr uint8_t kI32 = 3;   // signed 32-bit, wrapping arithmetic
inline constexpr uint8_t kF32 = 4;   // IEEE single in the low half
inline constexpr uint8_t kF64 = 5;   // IEEE double, the whole slot
}  // namespace vvm_type

// The capability bits this core offers: f32, f64 and delay.
inline constexpr uint32_t kVvmCapabilities = 0x83;
inline constexpr uint8_t kVvmMaxEventArgs = 4;
inline constexpr uint8_t kVvmMaxBreakpoints = 16;

// Results of vvm_load, named as the VbcLoadError variants.
namespace vvm_load_result {
inline constexpr int kOk = 0;
inline constexpr int kBadMagic = 1;
inline constexpr int kBadVersion = 2;
inline constexpr int kBadCrc = 3;
inline constexpr int kMalformed = 4;
inline constexpr int kCapability = 5;
inline constexpr int kUnboundPort = 6;
inline constexpr int kPortMismatch = 7;
inline constexpr int kBadCode = 8;
inline constexpr int kNoMemory = 9;
}  // namespace vvm_load_result

// Statuses of vvm_run.
namespace vvm_status {
inline constexpr int kIdle = 0;     // nothing left to do
inline constexpr int kBudget = 1;   // budget spent
inline constexpr int kFaulted = 2;
inline constexpr int kPaused = 3;
inline constexpr int kDelayed = 4;  // waiting for a delay
}  // namespace vvm_status

// Fault codes of the fault record (0 none).
namespace vvm_fault {
inline constexpr uint8_t kOverflow = 1;
inline constexpr uint8_t kZeroDiv = 2;
inline constexpr uint8_t kValue = 3;
inline constexpr uint8_t kPort = 4;
inline constexpr uint8_t kStack = 5;
inline constexpr uint8_t kBadCode = 6;
}  // namespace vvm_fault

// Pause reasons.
namespace vvm_pause {
inline constexpr uint8_t kBreakpoint = 1;
inline constexpr uint8_t kStep = 2;
inline constexpr uint8_t kRequest = 3;
}  // namespace vvm_pause

// Port access operations of a host callback.
namespace vvm_port_op {
inline constexpr uint8_t kRead = 0;
inline constexpr uint8_t kWrite = 1;
inline constexpr uint8_t kCall = 2;
}  // namespace vvm_port_op

// The resources a caller grants a program.
struct VvmProfile {
  uint16_t max_frames = 0;
  uint16_t max_stack = 0;  // value slots: locals and operand stacks of every frame
  uint8_t max_events = 0;  // queued events and host calls
};

// access(user, op, args, nargs, out): args are the popped argument slots, out an 8-byte
// result zeroed before the call; returns 0 or a host code that faults the program.
using VvmAccess = uint32_t (*)(void* user, uint8_t op, const uint64_t* args, uint8_t nargs,
                               uint64_t* out);

// One port the host offers; owned by the caller and read while the core is loaded.
struct VvmHostPort {
  uint16_t id = 0;
  uint32_t signature = 0;
  VvmAccess access = nullptr;  // null for event ports
  void* user = nullptr;
};

struct VvmPort {
  const VvmHostPort* host;
  const uint8_t* arg_types;
  uint16_t id;
  uint8_t kind;  // 1 event, 2 data, 3 call
  uint8_t access;
  uint8_t type;
  uint8_t argc;
};

struct VvmFunction {
  const uint8_t* code;
  const uint8_t* local_types;
  uint16_t code_length;
  uint8_t params;
  uint8_t locals;  // parameters included
  uint8_t result;
  uint8_t stack_need;
};

struct VvmFrame {
  uint16_t func;
  uint16_t pc;
  uint16_t base;  // stack index of local 0
};

// A queued event (the port index) or host call (0xFFFF; 0xFFFE once cancelled).
struct VvmRingEntry {
  uint16_t port;
  uint64_t args[kVvmMaxEventArgs];
};

struct VvmDelay {
  uint32_t deadline;
  uint16_t depth;  // the frame depth that owns the delay
  uint8_t active;
};

struct VvmFaultRecord {
  uint8_t fault;  // 0 none
  uint16_t func;
  uint16_t pc;
  int16_t port;  // port index, -1 none
  uint32_t host_code;
};

struct VvmBreakpoint {
  uint16_t func;
  uint16_t pc;
};

// Mode 1 stops on leaving the frame or the pc range, mode 2 on leaving the range at that
// depth or returning, any other mode on returning below `depth`.
struct VvmStepRequest {
  uint8_t mode;
  uint16_t depth;
  uint16_t func;
  uint16_t pc_start;
  uint16_t pc_end;  // exclusive
};

// What vvm_load refused, for the host's VbcLoadError: the function and code offset of a
// BadCode, the port id of UnboundPort and PortMismatch, the missing bits of Capability, and a
// fixed text for Malformed, PortMismatch and BadCode.
struct VvmLoadDetail {
  const char* why;
  uint32_t bits;
  uint16_t func;
  uint16_t pc;
  uint16_t port_id;
};

// The whole VM state; tables point into the caller's arena and the image. Callers read it
// through the functions below.
struct VvmCore {
  const uint8_t* image;
  uint32_t image_length;
  uint32_t capabilities;
  uint16_t port_count;
  uint16_t global_count;
  uint16_t function_count;
  VvmProfile profile;

  VvmPort* ports;
  VvmFunction* functions;
  int16_t* handlers;  // per port: the bound function or -1
  const uint8_t* global_types;
  uint64_t* globals;
  uint64_t* stack;
  VvmFrame* frames;
  VvmRingEntry* ring;  // max_events + 1 places
  uint16_t stack_depth;
  uint16_t frame_depth;
  uint8_t ring_head;
  uint8_t ring_tail;

  uint8_t loaded;
  uint8_t started;
  uint16_t current_func;
  uint16_t current_pc;
  uint32_t dropped_events;
  uint32_t instruction_count;
  uint64_t call_result;
  uint32_t clock_ms;
  VvmDelay main_delay;  // the module body
  VvmDelay task_delay;  // event handlers and host calls

  uint16_t handler_depth;
  uint16_t call_depth;
  uint8_t in_handler;
  uint8_t in_call;
  uint8_t call_pending;
  uint8_t call_done;
  uint16_t queued_func;
  uint8_t queued_nargs;

  VvmFaultRecord fault;

  VvmBreakpoint breakpoints[kVvmMaxBreakpoints];
  uint8_t breakpoint_count;
  uint8_t pause_request;
  uint8_t pause_reason;
  uint8_t skip_once;
  uint8_t step_active;
  VvmStepRequest step;

  VvmLoadDetail load_detail;
};

// Arena bytes the image needs under the profile; 0 when its header or sections are unreadable.
size_t vvm_memory_required(const uint8_t* image, size_t length, VvmProfile profile);
size_t vvm_core_size();

int vvm_load(VvmCore* core, const uint8_t* image, size_t length, const VvmHostPort* host_ports,
             uint16_t host_port_count, void* arena, size_t arena_size, VvmProfile profile);
// 0 started (or already started), -1 not loaded, 2 the module frame faulted.
int vvm_start(VvmCore* core);
int vvm_run(VvmCore* core, uint32_t budget);
void vvm_set_time_ms(VvmCore* core, uint32_t now_ms);

// A synchronous call of function 1 … count-1 on an idle core: 0 finished (result in *out),
// 4 waiting in a delay (advance the clock, then vvm_continue_call), -1 refused, -2 failed.
int vvm_call(VvmCore* core, uint16_t function, const uint64_t* args, uint8_t nargs,
             uint32_t budget, uint64_t* out);
int vvm_continue_call(VvmCore* core, uint32_t budget, uint64_t* out);
void vvm_abort(VvmCore* core);
int vvm_is_idle(const VvmCore* core);

// 0 queued, 1 not an event port or no handler, 2 ring full, 3 bad arguments.
int vvm_post_event(VvmCore* core, uint16_t port_index, const uint64_t* args, uint8_t nargs);
int vvm_post_event_by_id(VvmCore* core, uint16_t port_id, const uint64_t* args, uint8_t nargs);
// 0 queued, 2 ring full, 3 refused.
int vvm_queue_call(VvmCore* core, uint16_t function, const uint64_t* args, uint8_t nargs);
void vvm_cancel_calls(VvmCore* core);
void vvm_reset(VvmCore* core);

// Type code of the global (or local) and its slot; -1 out of range. Frame 0 is the outermost.
int vvm_get_global(const VvmCore* core, uint16_t index, uint64_t* out);
int vvm_set_global(VvmCore* core, uint16_t index, uint64_t value);
int vvm_get_local(const VvmCore* core, uint16_t frame, uint16_t slot, uint64_t* out);
int vvm_frame_count(const VvmCore* core);
int vvm_frame_at(const VvmCore* core, uint16_t index, uint16_t* func, uint16_t* pc);

// 0 or -1 for more than 16 pairs.
int vvm_set_breakpoints(VvmCore* core, const VvmBreakpoint* pairs, uint16_t count);
void vvm_request_pause(VvmCore* core);
void vvm_resume(VvmCore* core, const VvmStepRequest* step);
uint8_t vvm_pause_reason(const VvmCore* core);
const VvmFaultRecord* vvm_fault_record(const VvmCore* core);
uint32_t vvm_dropped_events(const VvmCore* core);
uint32_t vvm_instruction_count(const VvmCore* core);

// The fault record as 11 bytes: fault, function, pc, port (0xFFFF none), host code, all LE.
void vvm_pack_fault(const VvmFaultRecord* record, uint8_t out[11]);

}  // namespace veskvm_sys
