// The MCU VM core outside the interpreter loop: start, the event and call ring, synchronous
// calls, reset, debugging requests and the accessors.
#include <cstring>

#include "core_internal.h"

namespace veskvm_sys {

using namespace detail;

namespace {

// One place more than max_events stays empty, so a full ring can be told from an empty one.
// max_events must be below 255, or the sum wraps to 0 and becomes a zero divisor; vvm_load refuses
// that value.
uint8_t ring_places(const VvmCore* c) { return static_cast<uint8_t>(c->profile.max_events + 1); }

bool ring_full(const VvmCore* c) {
  return (c->ring_tail + 1) % ring_places(c) == c->ring_head;
}

// Callers test ring_full first, since a push into a full ring would make it look empty. With
// max_events 4 there are 5 places and the tail goes from 4 back to 0.
void ring_push(VvmCore* c, uint16_t port, const uint64_t* args, uint8_t nargs) {
  VvmRingEntry& e = c->ring[c->ring_tail];
  e.port = port;
  for (uint8_t i = 0; i < kVvmMaxEventArgs; ++i) e.args[i] = i < nargs ? args[i] : 0;
  c->ring_tail = static_cast<uint8_t>((c->ring_tail + 1) % ring_places(c));
}

// The innermost frame's function and pc, or the last ones the run state recorded.
void current_position(const VvmCore* c, uint16_t* func, uint16_t* pc) {
  if (c->frame_depth > 0) {
    *func = c->frames[c->frame_depth - 1].func;
    *pc = c->frames[c->frame_depth - 1].pc;
  } else {
    *func = c->current_func;
    *pc = c->current_pc;
  }
}

void fault_here(VvmCore* c, uint8_t code) {
  uint16_t func, pc;
  current_position(c, &func, &pc);
  record_fault(c, code, func, pc);
}

// Shared end of vvm_call and vvm_continue_call. kDelayed means the call is still open and wants
// vvm_continue_call later, 0 means it finished and its result was handed over, and -2 means it
// ended in a fault.
int finish_call(VvmCore* c, uint32_t budget, uint64_t* out) {
  const int status = vvm_run(c, budget);
  if (status == vvm_status::kDelayed && c->in_call) return vvm_status::kDelayed;
  if (c->call_done && !c->in_call) {
    if (out) *out = c->call_result;
    return 0;
  }
  // Anything else ends the call: a budget that ran out counts as a timeout.
  if (!c->fault.fault) fault_here(c, vvm_fault::kValue);
  return -2;
}

}  // namespace

int vvm_start(VvmCore* c) {
  if (!c || !c->loaded) return -1;
  if (c->started) return 0;
  // Set before the push, so a start that faults is not tried again by a second call, which just
  // returns 0.
  c->started = 1;
  const uint8_t r = push_frame(c, 0, c->stack_depth);
  if (r) {
    record_fault(c, r, 0, 0);
    return vvm_status::kFaulted;
  }
  c->current_func = 0;
  c->current_pc = 0;
  return 0;
}

void vvm_set_time_ms(VvmCore* c, uint32_t now_ms) {
  if (c) c->clock_ms = now_ms;
}

// Runs a function from outside on an idle core. -1 refuses the call and leaves the core as it was.
// Function 0 is rejected because it is the module initialization.
int vvm_call(VvmCore* c, uint16_t function, const uint64_t* args, uint8_t nargs, uint32_t budget,
             uint64_t* out) {
  if (!c || !vvm_is_idle(c) || function == 0 || function >= c->function_count) return -1;
  const VvmFunction& f = c->functions[function];
  if (nargs != f.params || (nargs && !args)) return -1;
  if (uint32_t{c->stack_depth} + nargs > c->profile.max_stack) return -1;
  const uint16_t floor = c->stack_depth;
  // The arguments become the callee's first locals: push_frame puts the frame's base at the first
  // of them. The limit is tested above because these writes come before push_frame's own check.
  for (uint8_t i = 0; i < nargs; ++i) c->stack[c->stack_depth++] = args[i];
  c->call_depth = c->frame_depth;
  const uint8_t r = push_frame(c, function, floor);
  if (r) {
    // Drops the arguments again, so a failed push leaves the stack at its old height.
    c->stack_depth = floor;
    record_fault(c, r, function, 0);
    return -2;
  }
  c->in_call = 1;
  c->call_done = 0;
  return finish_call(c, budget, out);
}

int vvm_continue_call(VvmCore* c, uint32_t budget, uint64_t* out) {
  if (!c || !c->in_call) return -1;
  return finish_call(c, budget, out);
}

void vvm_abort(VvmCore* c) {
  if (c) fault_here(c, vvm_fault::kValue);
}

int vvm_is_idle(const VvmCore* c) {
  if (!c || !c->started || c->fault.fault || c->pause_reason || c->pause_request) return 0;
  if (c->ring_head != c->ring_tail) return 0;
  if (c->frame_depth == 0) return 1;
  // Code waiting in the main delay also counts as idle, so a call can run on top of its frame.
  return !c->in_handler && !c->in_call && c->main_delay.active;
}

// Returns 0 when queued, 1 for a port that is not a bound event port, 3 for wrong arguments and 2
// when the ring is full; only that last case counts as dropped.
int vvm_post_event(VvmCore* c, uint16_t port_index, const uint64_t* args, uint8_t nargs) {
  if (!c || port_index >= c->port_count) return 1;
  const VvmPort& p = c->ports[port_index];
  if (p.kind != 1 || c->handlers[port_index] < 0) return 1;
  if (nargs != p.argc || nargs > kVvmMaxEventArgs || (nargs && !args)) return 3;
  if (ring_full(c)) {
    ++c->dropped_events;
    return 2;
  }
  ring_push(c, port_index, args, nargs);
  return 0;
}

int vvm_post_event_by_id(VvmCore* c, uint16_t port_id, const uint64_t* args, uint8_t nargs) {
  if (!c) return 1;
  for (uint16_t i = 0; i < c->port_count; ++i)
    if (c->ports[i].kind == 1 && c->ports[i].id == port_id) return vvm_post_event(c, i, args, nargs);
  return 1;
}

// One call may be pending at a time, because the function and its argument count sit in single
// fields beside the ring. A full ring returns 2 here as well but adds nothing to dropped_events.
int vvm_queue_call(VvmCore* c, uint16_t function, const uint64_t* args, uint8_t nargs) {
  if (!c || !c->started || c->fault.fault || c->call_pending || c->in_call) return 3;
  if (function == 0 || function >= c->function_count) return 3;
  if (nargs != c->functions[function].params || nargs > kVvmMaxEventArgs || (nargs && !args)) return 3;
  if (ring_full(c)) return 2;
  ring_push(c, kCallEntry, args, nargs);
  c->queued_func = function;
  c->queued_nargs = nargs;
  c->call_pending = 1;
  c->call_done = 0;
  return 0;
}

// Entries are marked in place rather than removed, so the events around them keep their order. A
// cancelled entry still takes up its place in the ring.
void vvm_cancel_calls(VvmCore* c) {
  if (!c || !c->ring) return;
  const uint8_t places = ring_places(c);
  for (uint8_t i = c->ring_head; i != c->ring_tail; i = static_cast<uint8_t>((i + 1) % places))
    if (c->ring[i].port == kCallEntry) c->ring[i].port = kCancelledEntry;
  c->call_pending = 0;
}

// Keeps the image, globals, breakpoints, posted events and the started flag, so a later vvm_start
// returns 0 without pushing function 0 again.
void vvm_reset(VvmCore* c) {
  if (!c) return;
  vvm_cancel_calls(c);
  c->fault = VvmFaultRecord{};
  c->stack_depth = 0;
  c->frame_depth = 0;
  c->pause_reason = 0;
  c->skip_once = 0;
  c->step_active = 0;
  c->step = VvmStepRequest{};
  c->main_delay = VvmDelay{};
  c->task_delay = VvmDelay{};
  c->in_handler = 0;
  c->in_call = 0;
  c->call_pending = 0;
  c->call_done = 0;
}

int vvm_get_global(const VvmCore* c, uint16_t index, uint64_t* out) {
  if (!c || !c->loaded || index >= c->global_count) return -1;
  if (out) *out = c->globals[index];
  return c->global_types[index];
}

// The value is a raw 64-bit slot, stored without a check against the returned type.
int vvm_set_global(VvmCore* c, uint16_t index, uint64_t value) {
  if (!c || !c->loaded || index >= c->global_count) return -1;
  c->globals[index] = value;
  return c->global_types[index];
}

int vvm_get_local(const VvmCore* c, uint16_t frame, uint16_t slot, uint64_t* out) {
  if (!c || frame >= c->frame_depth) return -1;
  const VvmFrame& fr = c->frames[frame];
  const VvmFunction& f = c->functions[fr.func];
  if (slot >= f.locals) return -1;
  if (out) *out = c->stack[fr.base + slot];
  return f.local_types[slot];
}

int vvm_frame_count(const VvmCore* c) { return c ? c->frame_depth : 0; }

int vvm_frame_at(const VvmCore* c, uint16_t index, uint16_t* func, uint16_t* pc) {
  if (!c || index >= c->frame_depth) return -1;
  if (func) *func = c->frames[index].func;
  if (pc) *pc = c->frames[index].pc;
  return 0;
}

// Replaces the whole list; a refused call leaves the old one in place, and count 0 clears it.
int vvm_set_breakpoints(VvmCore* c, const VvmBreakpoint* pairs, uint16_t count) {
  if (!c || count > kVvmMaxBreakpoints || (count && !pairs)) return -1;
  for (uint16_t i = 0; i < count; ++i) c->breakpoints[i] = pairs[i];
  c->breakpoint_count = static_cast<uint8_t>(count);
  return 0;
}

void vvm_request_pause(VvmCore* c) {
  if (c) c->pause_request = 1;
}

void vvm_resume(VvmCore* c, const VvmStepRequest* step) {
  if (!c) return;
  c->pause_reason = 0;
  c->skip_once = 1;
  c->pause_request = 0;
  if (step) {
    c->step = *step;
    c->step_active = 1;
  } else {
    c->step = VvmStepRequest{};
    c->step_active = 0;
  }
}

uint8_t vvm_pause_reason(const VvmCore* c) { return c ? c->pause_reason : 0; }
const VvmFaultRecord* vvm_fault_record(const VvmCore* c) { return c ? &c->fault : nullptr; }
uint32_t vvm_dropped_events(const VvmCore* c) { return c ? c->dropped_events : 0; }
uint32_t vvm_instruction_count(const VvmCore* c) { return c ? c->instruction_count : 0; }

void vvm_pack_fault(const VvmFaultRecord* r, uint8_t out[11]) {
  const VvmFaultRecord z{};
  if (!r) r = &z;
  // A negative port is packed as 0xFFFF. Fields are little-endian: function 0x0102 puts 02 in
  // out[1] and 01 in out[2].
  const uint16_t port = r->port < 0 ? 0xFFFF : static_cast<uint16_t>(r->port);
  out[0] = r->fault;
  out[1] = static_cast<uint8_t>(r->func);
  out[2] = static_cast<uint8_t>(r->func >> 8);
  out[3] = static_cast<uint8_t>(r->pc);
  out[4] = static_cast<uint8_t>(r->pc >> 8);
  out[5] = static_cast<uint8_t>(port);
  out[6] = static_cast<uint8_t>(port >> 8);
  for (int i = 0; i < 4; ++i) out[7 + i] = static_cast<uint8_t>(r->host_code >> (8 * i));
}

}  // namespace veskvm_sys
