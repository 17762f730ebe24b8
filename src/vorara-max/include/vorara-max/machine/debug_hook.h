// The debugger line hook: breakpoints at exact instruction offsets, step modes that stop at
// line starts, and the cheap test the run loop makes before each instruction.
#pragma once

#include <cstdint>
#include <span>

#include "vorara-max/machine.h"

namespace vorara_max {

// Whether the loop must call the hook before instructions of `frame`: a step is active, or a
// breakpoint lies in the frame's function.
inline bool debug_frame_involved(const Machine& m, const CallFrame& frame) {
  if (!m.debugger_involved) return false;
  if (m.step_mode != StepMode::None) return true;
  const uint32_t key = uint32_t{frame.module} << 16 | frame.function;
  for (uint32_t k : m.breakpoint_functions)
    if (k == key) return true;
  return false;
}

// Whether the hook must run before the instruction at `pc` of a frame the loop watches: a
// step is active, or some breakpoint has that pc.
inline bool debug_pc_may_stop(const Machine& m, uint64_t pc) {
  if (m.step_mode != StepMode::None) return true;
  for (uint64_t b : m.breakpoint_pcs)
    if (b == pc) return true;
  return false;
}

// Recomputes the loop's flag and the breakpoint filters from `breakpoints` and
// `step_mode`; call after changing either.
void debugger_changed(Machine& m);

void add_breakpoint(Machine& m, CodeLocation at);
void clear_breakpoints(Machine& m);
// Starts a step from the top frame's current instruction (its line from the line tables).
void start_step(Machine& m, StepMode mode);

// The line of `at` by the line tables: the line of the last line start not above its pc, 0
// when unknown.
uint32_t debug_line_of(const Machine& m, CodeLocation at);

// Decides whether to stop before the top frame's next instruction and, if so, records the
// stop and calls the host's debugger line hook ("breakpoint" or "step").
void check_debug_stop(Machine& m);

}  // namespace vorara_max
