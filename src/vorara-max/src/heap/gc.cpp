// collect_cycles: external counts, marking from what outside holds, sweep and release.
#include "vorara-max/gc.h"

#include <utility>
#include <vector>

#include "heap/references.h"

namespace vorara_max {

uint64_t collect_cycles(Heap& heap) {
  const size_t n = heap.slots.size();
  std::vector<int64_t> external(n, 0);
  std::vector<uint8_t> marked(n, 0);

  // Counts minus the references the heap itself explains.
  for (size_t i = 0; i < n; ++i) {
    const HeapSlot& s = heap.slots[i];
    if (!s.is_free()) external[i] += s.refcount;
  }
  for (size_t i = 0; i < n; ++i) {
    const HeapSlot& s = heap.slots[i];
    if (s.is_free()) continue;
    for_each_reference(s.object, [&](Value v) {
      if (v.is_handle() && v.slot() < n) --external[v.slot()];
    });
  }

  // Everything reachable from an externally held object survives.
  std::vector<uint32_t> stack;
  for (size_t i = 0; i < n; ++i) {
    if (!heap.slots[i].is_free() && external[i] > 0) {
      marked[i] = 1;
      stack.push_back(static_cast<uint32_t>(i));
    }
  }
  while (!stack.empty()) {
    uint32_t i = stack.back();
    stack.pop_back();
    const HeapSlot& s = heap.slots[i];
    if (s.is_free()) continue;
    for_each_reference(s.object, [&](Value v) {
      if (v.is_handle() && v.slot() < n && !marked[v.slot()]) {
        marked[v.slot()] = 1;
        stack.push_back(v.slot());
      }
    });
  }
  external = {};

  // Sweep in ascending slot order.
  std::vector<HeapObject> garbage;
  for (size_t i = 0; i < n; ++i) {
    HeapSlot& s = heap.slots[i];
    if (s.is_free() || marked[i]) continue;
    HeapObject object = std::exchange(s.object, HeapObject{FreeMarker{}});
    s.refcount = 0;
    heap.free_list.push_back(static_cast<uint32_t>(i));
    if (!heap.registry.empty()) {
      Value cls{0};
      if (const auto* inst = std::get_if<InstanceObject>(&object); inst && inst->record)
        cls = inst->record->cls;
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
      if (!v.is_handle() || v.slot() >= n || !marked[v.slot()]) continue;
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
