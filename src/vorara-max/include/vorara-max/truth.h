// Truth values and builtin lengths of values, without running script code.
#pragma once

#include <cstdint>
#include <optional>

#include "vorara-max/heap.h"

namespace vorara_max {

// The length of a value that has a builtin one: characters of a str; elements of bytes,
// bytearray, list, tuple, dict and set; the step count of a range; for an instance of a
// builtin subclass, its wrapped value's length; a native object's own length. None for every
// other value.
std::optional<uint64_t> builtin_len(const Heap& heap, Value v);

// The truth of a value by the builtin rules only: zero numbers, None, False and empty sized
// values are false, everything else (NaN included) true; an instance of a builtin subclass
// counts by the value it wraps under __vp_value__. Never fails.
bool value_truth_builtin(const Heap& heap, Value v);

// Whether the value offers special methods (its __bool__, __len__, operators): an instance or
// exception with a class, a class with a metaclass, or a native object whose method table
// holds a name starting with "__". value_truth consults those before value_truth_builtin.
bool offers_special_methods(const Heap& heap, Value v);

// The value an instance of a builtin subclass wraps under __vp_value__, or null.
const Value* wrapped_vp_value(const Heap& heap, Value v);

}  // namespace vorara_max
