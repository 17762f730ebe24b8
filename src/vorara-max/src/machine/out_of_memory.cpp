// Memory running out while a script runs: the allocation that fails throws std::bad_alloc
// (operator new, the heap's slot store), and the run loop's guard turns it into a MemoryError
// raised where the instruction stood, so that a handler may catch it and the process, with
// what it printed, goes on.
//
// The loop writes its frame state back before every call out and before each of its own
// stores that may grow a buffer, so the machine's stack top, frame and location are those of
// the instruction whose allocation failed when the exception reaches the guard.
#include <gmp.h>
#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "machine/internal.h"

namespace vorara_max {
namespace {

// GMP ends the process when an allocation fails. Its allocations go through these instead,
// which fail as every other allocation does, with std::bad_alloc, for the guard below to turn
// into a MemoryError. Set when the program starts (this file is in every program that runs
// scripts); numbers made before then were allocated by malloc too.
void* gmp_allocate(size_t n) {
  void* p = std::malloc(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* gmp_reallocate(void* p, size_t, size_t n) {
  void* q = std::realloc(p, n);
  if (!q) throw std::bad_alloc();
  return q;
}
void gmp_free(void* p, size_t) { std::free(p); }

[[maybe_unused]] const bool kGmpAllocators = [] {
  mp_set_memory_functions(&gmp_allocate, &gmp_reallocate, &gmp_free);
  return true;
}();

constexpr size_t kReserveBytes = size_t{4} << 20;

void take_reserve(Machine& m) {
  if (m.memory_reserve) return;
  m.heap.slots.open_spare(false);
  void* block = ::mmap(nullptr, kReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Without a reserve a failed allocation still ends in a MemoryError, only with less room.
  if (block != MAP_FAILED) m.memory_reserve.reset(static_cast<char*>(block));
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

void Machine::ReserveFree::operator()(char* block) const { ::munmap(block, kReserveBytes); }

namespace {

// The words and their owned flags, in whole pages, and one page after them that is never
// mapped for access, so that a run past the flags faults at once.
constexpr size_t kStackBlockBytes = (kStackSlots + kStackSlots / 8) * sizeof(uint64_t);
constexpr size_t kStackGuardBytes = 4096;
static_assert(kStackBlockBytes % kStackGuardBytes == 0);

}  // namespace

// Mapped rather than allocated: a block this size would come from calloc as fresh pages in
// any case, and mapping it directly spares the allocator's own bookkeeping of a large block
// (under the address sanitizer, the shadow of all 576 KiB written at every machine's making
// and end, and the block held in its quarantine).
uint64_t* new_stack_block() {
  void* block = ::mmap(nullptr, kStackBlockBytes + kStackGuardBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  if (::mprotect(static_cast<char*>(block) + kStackBlockBytes, kStackGuardBytes, PROT_NONE) != 0) {
    ::munmap(block, kStackBlockBytes + kStackGuardBytes);
    throw std::bad_alloc();
  }
  return static_cast<uint64_t*>(block);
}

void free_stack_block(uint64_t* block) {
  if (block) ::munmap(block, kStackBlockBytes + kStackGuardBytes);
}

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
