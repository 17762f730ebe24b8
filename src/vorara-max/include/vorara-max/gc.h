// The cycle collector: trial deletion over the whole slot vector, and its trigger.
//
// No roots are needed: a reference held from outside the heap (value stack, frames, globals,
// caches, the host) is a count that the heap's own references do not explain. No script
// code runs during a collection.
#pragma once

#include <cstdint>

#include "vorara-max/heap.h"

namespace vorara_max {

// Frees every object unreachable from outside the heap; returns how many it took as garbage
// (objects that the release of that garbage frees in turn are not counted).
uint64_t collect_cycles(Heap& heap);

// Whether enough counted allocations have happened for the next automatic run.
inline bool collection_due(const Heap& heap) {
  return heap.alloc_counter >= heap.threshold;
}

// Runs a collection when one is due; the interpreter loops call this between instructions.
inline void maybe_collect_cycles(Heap& heap) {
  if (collection_due(heap)) collect_cycles(heap);
}

// The gc module's switches.
inline void gc_disable(Heap& heap) {
  heap.threshold = kCollectionDisabled;
}
inline void gc_enable(Heap& heap) {
  heap.threshold = heap.saved_threshold;
}
inline bool gc_isenabled(const Heap& heap) {
  return heap.threshold != kCollectionDisabled;
}

}  // namespace vorara_max
