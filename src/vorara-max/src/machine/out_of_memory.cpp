// Memory running out while a script runs: the allocation that fails throws std::bad_alloc
// (operator new, the heap's slot store), and the run loop's guard turns it into a MemoryError
// raised where the instruction stood, so that a handler may catch it and the process, with
// what it printed, goes on.
//
// The loop writes its frame state back before every call out and before each of its own
// stores that may grow a buffer, so the machine's stack top, frame and location are those of
// the instruction whose allocation failed when the exception reaches the guard.
#include <new>

#include "machine/internal.h"

namespace vorara_max {
namespace {

constexpr size_t kReserveBytes = size_t{4} << 20;

void take_reserve(Machine& m) {
  if (m.memory_reserve) return;
  m.heap.slots.open_spare(false);
  m.memory_reserve.reset(new (std::nothrow) char[kReserveBytes]);
}

// Without room even for the exception object the frames of this run end as an uncaught
// error would end them, with nothing more made.
VmResult<void> unwind_without_room(Machine& m, size_t base_frames) {
  while (m.frames.size() > base_frames) {
    truncate_stack(m, m.frames.back().locals_start);
    m.frames.pop_back();
  }
  return vesk_pal::fail(PyErr{"", "MemoryError"});
}

VmResult<void> raise_out_of_memory(Machine& m, size_t base_frames) {
  m.memory_reserve.reset();
  m.heap.slots.open_spare(true);
  try {
    return raise_native_error(m, PyErr{"", "MemoryError"}, base_frames);
  } catch (const std::bad_alloc&) {
    return unwind_without_room(m, base_frames);
  }
}

}  // namespace

VmResult<CycleEnd> run_cycle(Machine& m, size_t base_frames, uint32_t* budget, bool stop_on_suspend) {
  for (;;) {
    take_reserve(m);
    try {
      return run_cycle_unguarded(m, base_frames, budget, stop_on_suspend);
    } catch (const std::bad_alloc&) {
    }
    if (auto raised = raise_out_of_memory(m, base_frames); !raised) return vesk_pal::fail(std::move(raised.error()));
    // A handler above base_frames caught it: its frame goes on.
  }
}

}  // namespace vorara_max
