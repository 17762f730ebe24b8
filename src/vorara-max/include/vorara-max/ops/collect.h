// Items of builtin iterables as lists: collect_iterable and unpack_exact.
#pragma once

#include <vector>

#include "vorara-max/errors.h"
#include "vorara-max/heap.h"

namespace vorara_max {

// The items of a str (one-character strs), bytes or bytearray (ints), list, tuple, dict
// (keys), set, range, builtin iterator (its remaining items, consuming it) or native object
// with item access; each item holds one reference. TypeError "'{type}' object is not
// iterable" for anything else (generators and instances are iterated by the interpreter).
VmResult<std::vector<Value>> collect_iterable(Heap& heap, Value v);
// Exactly n items, or ValueError "too many values to unpack (expected n, got m)" / "not
// enough values to unpack (expected n, got m)".
VmResult<std::vector<Value>> unpack_exact(Heap& heap, Value v, size_t n);

// The largest number of items a range may give to a list (the list repetition limit).
inline constexpr uint64_t kMaxSequenceItems = uint64_t{1} << 26;

}  // namespace vorara_max
