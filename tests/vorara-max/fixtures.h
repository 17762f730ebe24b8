// Small builders of heap objects for the VM core tests: classes, instances, containers.
#pragma once

#include <pthread.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorara-max/heap.h"

namespace vm_test {

using namespace vorara_max;

inline Value str(Heap& h, std::string s) {
  return heap_new_str(h, std::move(s));
}
inline Value list(Heap& h, std::vector<Value> items = {}) {
  return heap_new_list(h, std::move(items));
}
inline Value tuple(Heap& h, std::vector<Value> items) {
  return heap_new_tuple(h, std::move(items));
}
inline Value i(int64_t v) {
  return Value::small_int(v);
}

inline uint32_t refcount(Heap& h, Value v) {
  HeapSlot* s = heap_slot(h, v);
  return s ? s->refcount : 0;
}
inline bool live(Heap& h, Value v) {
  return heap_slot(h, v) != nullptr;
}

// A class whose namespace holds (name, value) pairs; the values' references move in.
inline Value make_class(Heap& h, std::string name,
                        std::vector<std::pair<std::string, Value>> ns = {}) {
  auto rec = std::make_unique<ClassRecord>();
  rec->name = std::move(name);
  for (auto& [n, v] : ns) rec->attrs.push_back({intern_attr_name(h, n), v});
  return heap_alloc_object(h, ClassObject{std::move(rec)});
}

// An instance of `cls` (a reference is taken) with the given attributes (references move in).
inline Value make_instance(Heap& h, Value cls,
                           std::vector<std::pair<std::string, Value>> attrs = {}) {
  InstanceObject rec{Value{0}, {}, std::make_unique<InstanceRecord>()};
  incref(h, cls);
  rec.cls = cls;
  rec.record->name = 'C';
  for (auto& [n, v] : attrs) rec.attrs.push_back({intern_attr_name(h, n), v});
  return heap_alloc_object(h, std::move(rec));
}

inline InstanceObject& instance(Heap& h, Value v) {
  return *heap_get<InstanceObject>(h, v);
}
inline std::vector<Value>& items(Heap& h, Value v) {
  return heap_get<ListObject>(h, v)->items;
}
inline TupleItems& tuple_items(Heap& h, Value v) {
  return heap_get<TupleObject>(h, v)->items;
}

// Runs `body` on a thread with a 256 KiB stack, so that deep recursion in it would crash;
// false when no such thread could be started.
inline bool on_small_stack(void (*body)(void*), void* arg) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  struct Call {
    void (*body)(void*);
    void* arg;
  } call{body, arg};
  pthread_t t;
  int rc = pthread_create(
      &t, &attr,
      [](void* p) -> void* {
        auto* c = static_cast<Call*>(p);
        c->body(c->arg);
        return nullptr;
      },
      &call);
  if (rc == 0) pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  return rc == 0;
}

}  // namespace vm_test
