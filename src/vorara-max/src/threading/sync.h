// What the scheduler asks of the threading module's lock and event objects.
#pragma once

#include <cstdint>

#include "vorara-max/value.h"

namespace vorara_max {

struct Heap;

// The flag of an Event; false for any other object.
bool event_is_set(const Heap& heap, Value v);
// True when `v` is not a lock or the lock has no owner.
bool lock_is_free(const Heap& heap, Value v);
// Takes a free lock for `task` (count 1); false when it is owned. Anything but a lock counts
// as taken.
bool take_lock(Heap& heap, Value v, uint64_t task);

}  // namespace vorara_max
