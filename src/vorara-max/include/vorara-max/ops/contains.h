// Membership of an item in a builtin container (the `in` of values without __contains__).
#pragma once

#include "vorara-max/errors.h"
#include "vorara-max/heap.h"

namespace vorara_max {

// item in container for str, bytes, bytearray, list, tuple, dict, set, range, native objects
// with item access and builtin-subclass instances; TypeError for anything else.
VmResult<bool> value_contains(Heap& heap, Value container, Value item);

}  // namespace vorara_max
