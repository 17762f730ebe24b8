// A slice resolved against a container length: start, step and count, as arithmetic.
#pragma once

#include <cstdint>

#include "vorara-max/errors.h"
#include "vorara-max/heap.h"

namespace vorara_max {

struct SliceRange {
  int64_t start = 0;
  int64_t step = 1;
  int64_t count = 0;
  bool simple = true;  // the slice's step is None or an integer equal to 1
  // Position k of the selection, k < count.
  int64_t at(int64_t k) const {
    return static_cast<int64_t>(static_cast<uint64_t>(start) + static_cast<uint64_t>(k) * static_cast<uint64_t>(step));
  }
};

// The positions `slice` selects in a container of `length`: the same positions, in the same
// order, as slice_index_list, without listing them. Errors of the step, then start, then stop.
VmResult<SliceRange> resolve_slice(const Heap& heap, Value slice, int64_t length);
// The same for the bounds of a slice, when each is None or a small int and the step is not
// zero (true); false leaves every other case, and its errors, to resolve_slice.
bool plain_slice_range(Value start, Value stop, Value step, int64_t length, SliceRange* out);

// The number of elements of a range.
uint64_t range_length(const RangeObject& r);

}  // namespace vorara_max
