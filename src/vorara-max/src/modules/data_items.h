// Helpers of the data modules (random, _collections, copy, struct, base64): items of any
// iterable, bound arguments read by position, integer results, and the functions that walk
// generator arguments themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vorara-max/binding/signature.h"
#include "vorara-max/errors.h"
#include "vorara-max/heap.h"

namespace vorara_max {

struct Machine;

namespace data_modules {

// The items of any iterable (builtin containers directly, generators and script iterables
// through the iteration protocol), each a new reference; TypeError "'{type}' object is not
// iterable" for the rest.
VmResult<std::vector<Value>> collect_items(Machine& m, Value v);

// The bound argument at `index`, absent when not passed or passed as None.
inline std::optional<Value> arg_or_none(const BoundArgs& a, size_t index) {
  if (index >= a.slots.size() || !a.slots[index] || a.slots[index]->is_none()) return std::nullopt;
  return a.slots[index];
}

// An integer in normal form (small int or big int object).
Value int_value(Heap& heap, int64_t v);
Value uint_value(Heap& heap, uint64_t v);

void release_all(Heap& heap, const std::vector<Value>& values);

// Functions that walk a generator argument themselves, so that the call layer must not turn
// it into a list first: random.choice and Random.choice run it on a stand-in generator.
bool native_collects_itself(uint16_t module, uint16_t entry);
bool method_collects_itself(const Heap& heap, Value receiver, std::string_view name);

}  // namespace data_modules
}  // namespace vorara_max
