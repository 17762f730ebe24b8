// collect_cycles: external counts, marking from what outside holds, sweep and release.
#include "vorara-max/gc.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "heap/references.h"

namespace vorara_max {

namespace {
// Marks a slot as reached from outside the heap; no real count comes near it.
constexpr int64_t kReached = INT64_MAX;
}  // namespace

uint64_t collect_cycles(Heap& heap) {
  const size_t n = heap.slots.size();
  // Per slot: its count minus the references the heap itself explains, then kReached once
  // marking reaches it. Kept in the heap between runs, so that a run touches no fresh pages.
  std::vector<int64_t>& external = heap.gc_work;
  external.assign(n, 0);

  for (size_t i = 0; i < n; ++i) {
    const HeapSlot& s = heap.slots[i];
    if (s.is_free()) continue;
    external[i] += s.refcount;
    for_each_reference(s.object, [&](Value v) {
      if (v.is_handle() && v.slot() < n) --external[v.slot()];
    });
  }

  // Everything reachable from an object that outside holds survives. Marking reaches the same
  // set in any order; it goes up the slot vector, so that most objects it visits are read in
  // the order they lie in memory. A reference to a slot above the scan only marks it (the scan
  // visits it when it gets there); one to a slot below, already passed, is followed at once.
  std::vector<uint32_t>& stack = heap.gc_stack;
  stack.clear();
  size_t scan = 0;
  auto reach = [&](Value v) {
    if (!v.is_handle()) return;
    const uint32_t j = v.slot();
    if (j >= n || external[j] == kReached) return;
    external[j] = kReached;
    if (j < scan) {
      __builtin_prefetch(&heap.slots[j]);
      stack.push_back(j);
    }
  };
  for (; scan < n; ++scan) {
    const int64_t e = external[scan];
    if (e != kReached) {
      if (e <= 0) continue;  // not held from outside, nor reached so far
      external[scan] = kReached;
    }
    const HeapSlot& s = heap.slots[scan];
    if (s.is_free()) continue;  // reached through a stale handle
    for_each_reference(s.object, reach);
    while (!stack.empty()) {
      const HeapSlot& below = heap.slots[stack.back()];
      stack.pop_back();
      if (!below.is_free()) for_each_reference(below.object, reach);
    }
  }
  auto marked = [&](size_t i) { return external[i] == kReached; };

  // Sweep in ascending slot order.
  std::vector<HeapObject> garbage;
  for (size_t i = 0; i < n; ++i) {
    HeapSlot& s = heap.slots[i];
    if (marked(i) || s.is_free()) continue;  // survivors are told apart without touching them
    HeapObject object = std::exchange(s.object, HeapObject{FreeMarker{}});
    s.refcount = 0;
    forget_text_shape(heap, static_cast<uint32_t>(i));
    if (const auto* tuple = std::get_if<TupleObject>(&object))
      if (const uint32_t id = tuple->items.key_cache()) heap.tuple_keys.release(id);
    heap.free_list.push_back(static_cast<uint32_t>(i));
    if (!heap.registry.empty()) {
      Value cls{0};
      if (const auto* inst = std::get_if<InstanceObject>(&object); inst)
        cls = inst->cls;
      heap.registry.forget(heap, Value::handle(static_cast<uint32_t>(i)), kind_of(object), cls);
    }
    garbage.push_back(std::move(object));
  }

  // Garbage releases only what survives; references among garbage point at freed slots.
  std::vector<Value> held;
  for (HeapObject& object : garbage) {
    held.clear();
    for_each_reference(object, [&](Value v) { held.push_back(v); });
    drop_heap_object(std::move(object));
    for (Value v : held) {
      if (!v.is_handle() || v.slot() >= n || !marked(v.slot())) continue;
      if (heap.slots[v.slot()].is_free()) continue;
      value_decref(heap, v);
    }
  }

  uint64_t freed = garbage.size();
  ++heap.collections;
  heap.collected_total += freed;
  heap.alloc_counter = 0;
  uint64_t live = heap.live_count();
  uint64_t next = live > kInitialCollectionThreshold ? live : kInitialCollectionThreshold;
  heap.saved_threshold = next;
  if (heap.threshold != kCollectionDisabled) heap.threshold = next;
  return freed;
}

}  // namespace vorara_max
