// resolve_slice and range_length.
#include "vorara-max/cont/slices.h"

#include <limits>

#include "vorara-max/cont/index.h"

namespace vorara_max {

namespace {

// The positions of read bounds in a container of `n`; a zero step is the caller's error.
SliceRange range_of(std::optional<int64_t> start_v, std::optional<int64_t> stop_v,
                    std::optional<int64_t> step_v, int64_t n) {
  SliceRange r;
  r.step = step_v.value_or(1);
  r.simple = r.step == 1;
  // A step beyond -INT64_MAX selects at most one position; clamping keeps -step defined.
  if (r.step < -std::numeric_limits<int64_t>::max()) r.step = -std::numeric_limits<int64_t>::max();
  const bool down = r.step < 0;
  auto adjust = [&](std::optional<int64_t> v, int64_t fallback) {
    if (!v) return fallback;
    int64_t x = *v;
    if (x < 0) {
      x += n;  // x >= INT64_MIN and n >= 0: no overflow
      if (x < 0) x = down ? -1 : 0;
    } else if (x >= n) {
      x = down ? n - 1 : n;
    }
    return x;
  };
  int64_t start = adjust(start_v, down ? n - 1 : 0);
  int64_t stop = adjust(stop_v, down ? -1 : n);
  r.start = start;
  if (r.step == 1) {
    r.count = start < stop ? stop - start : 0;
  } else if (!down) {
    r.count = start < stop ? static_cast<int64_t>((static_cast<uint64_t>(stop - start) - 1) / static_cast<uint64_t>(r.step) + 1) : 0;
  } else {
    r.count = stop < start ? static_cast<int64_t>((static_cast<uint64_t>(start - stop) - 1) / static_cast<uint64_t>(-r.step) + 1) : 0;
  }
  return r;
}

}  // namespace

bool plain_slice_range(Value start, Value stop, Value step, int64_t n, SliceRange* out) {
  // The same positions as range_of, read without optionals: this runs for every slice of a
  // list, tuple or str in a loop.
  int64_t st = 1;
  if (!step.is_none()) {
    if (!step.is_small_int()) return false;
    st = step.as_small_int();
    if (st == 0) return false;
  }
  const bool down = st < 0;
  int64_t from = down ? n - 1 : 0;
  int64_t to = down ? -1 : n;
  // A bound given as a small int, clipped to the sequence; None keeps the default. Small ints
  // lie far inside int64_t: adding n cannot overflow.
  const auto bound = [&](Value v, int64_t& at) {
    if (v.is_none()) return true;
    if (!v.is_small_int()) return false;
    int64_t x = v.as_small_int();
    if (x < 0) {
      x += n;
      if (x < 0) x = down ? -1 : 0;
    } else if (x >= n) {
      x = down ? n - 1 : n;
    }
    at = x;
    return true;
  };
  if (!bound(start, from) || !bound(stop, to)) return false;
  out->start = from;
  out->step = st;
  out->simple = st == 1;
  if (st == 1) {
    out->count = from < to ? to - from : 0;
  } else if (st == -1) {
    out->count = to < from ? from - to : 0;
  } else if (!down) {
    out->count = from < to ? static_cast<int64_t>((static_cast<uint64_t>(to - from) - 1) / static_cast<uint64_t>(st) + 1) : 0;
  } else {
    out->count = to < from ? static_cast<int64_t>((static_cast<uint64_t>(from - to) - 1) / (0 - static_cast<uint64_t>(st)) + 1) : 0;
  }
  return true;
}

VmResult<SliceRange> resolve_slice(const Heap& heap, Value slice, int64_t n) {
  const auto* s = heap_get<SliceObject>(heap, slice);
  if (!s) return vesk_pal::fail(PyErr{"不是切片", "TypeError"});
  SliceRange r;
  if (plain_slice_range(s->start, s->stop, s->step, n, &r)) return r;
  // The general reading, in its order (the step's error first).
  const std::optional<int64_t> step_v = VESK_TRY(optional_slice_bound(heap, s->step));
  const std::optional<int64_t> start_v = VESK_TRY(optional_slice_bound(heap, s->start));
  const std::optional<int64_t> stop_v = VESK_TRY(optional_slice_bound(heap, s->stop));
  if (step_v.value_or(1) == 0) return vesk_pal::fail(PyErr{"slice step cannot be zero", "ValueError"});
  return range_of(start_v, stop_v, step_v, n);
}

uint64_t range_length(const RangeObject& r) {
  if (r.step > 0 && r.start < r.stop)
    return (static_cast<uint64_t>(r.stop) - static_cast<uint64_t>(r.start) - 1) / static_cast<uint64_t>(r.step) + 1;
  if (r.step < 0 && r.start > r.stop)
    return (static_cast<uint64_t>(r.start) - static_cast<uint64_t>(r.stop) - 1) / (0 - static_cast<uint64_t>(r.step)) + 1;
  return 0;
}

}  // namespace vorara_max
