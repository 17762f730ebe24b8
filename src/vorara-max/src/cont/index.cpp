// Index conversion, slice resolution and byte values.
#include "vorara-max/cont/index.h"

#include <limits>

#include "vesk-pal/text.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// Turns script values into 64-bit indices, slice bounds and bytes, and reports bad ones with
// Python's error types. index_to_i64 is the base: it sorts a value into a usable index, an integer
// beyond 64 bits or no integer at all, and the other converters decide what each case means. The
// slice functions clamp bounds to a sequence length n, which must not be negative.
// bytes_from_value gathers whole byte strings through byte_value_arg.
constexpr std::string_view kSliceIndexError =
    "slice indices must be integers or None or have an __index__ method";

PyErr slice_index_error() {
  return PyErr{std::string(kSliceIndexError), "TypeError"};
}

// A slice bound: none for None, the value (clamped to 64 bits when outside), or an error.
VmResult<std::optional<int64_t>> bound(const Heap& heap, Value v) {
  return optional_slice_bound(heap, v);
}

}  // namespace

IndexValue index_to_i64(const Heap& heap, Value v) {
  // Booleans count as integers, so True gives index 1 and False gives 0.
  if (v.is_bool()) return {IndexValue::Kind::Index, int64_t{v.as_bool()}};
  if (v.is_small_int()) return {IndexValue::Kind::Index, v.as_small_int()};
  if (const auto* b = heap_get<BigIntObject>(heap, v)) {
    if (b->value.fits_int64()) return {IndexValue::Kind::Index, b->value.to_int64()};
    // The sign is kept because slice bounds need to know which end the number lies beyond.
    return {IndexValue::Kind::OutOfRange, 0, b->value.sign() == BigIntSign::Minus};
  }
  return {};
}

VmResult<IndexValue> list_index_arg(const Heap& heap, Value v) {
  IndexValue iv = index_to_i64(heap, v);
  // An integer beyond 64 bits is let through: it has a valid type, and the caller reports it as
  // out of range.
  if (iv.kind == IndexValue::Kind::NotIndex)
    return vesk_pal::fail(PyErr{"list indices must be integers or slices, not " +
                                    std::string(type_name(heap, v)),
                                "TypeError"});
  return iv;
}

VmResult<std::optional<int64_t>> optional_slice_bound(const Heap& heap, Value v) {
  if (v.is_none()) return std::optional<int64_t>{};
  IndexValue iv = index_to_i64(heap, v);
  switch (iv.kind) {
    case IndexValue::Kind::Index: return std::optional<int64_t>{iv.value};
    // Beyond 64 bits: any such bound lies outside every container, so the limit stands in.
    case IndexValue::Kind::OutOfRange:
      return std::optional<int64_t>{iv.negative ? std::numeric_limits<int64_t>::min()
                                                : std::numeric_limits<int64_t>::max()};
    case IndexValue::Kind::NotIndex: break;
  }
  return vesk_pal::fail(slice_index_error());
}

VmResult<std::vector<int64_t>> slice_index_list(const Heap& heap, Value slice, int64_t n) {
  const auto* s = heap_get<SliceObject>(heap, slice);
  if (!s) return vesk_pal::fail(PyErr{"不是切片", "TypeError"});
  // The step is read first, then start, then stop, so with several bad bounds the step's error is
  // the one reported.
  auto step_v = bound(heap, s->step);
  if (!step_v) return vesk_pal::fail(std::move(step_v.error()));
  int64_t step = step_v->value_or(1);
  if (step == 0) return vesk_pal::fail(PyErr{"slice step cannot be zero", "ValueError"});
  auto start_v = bound(heap, s->start);
  if (!start_v) return vesk_pal::fail(std::move(start_v.error()));
  auto stop_v = bound(heap, s->stop);
  if (!stop_v) return vesk_pal::fail(std::move(stop_v.error()));
  // A negative bound plus n cannot overflow: n >= 0.
  auto resolve = [n](int64_t x, int64_t lo, int64_t hi) {
    // The length is added once only. With n = 5, -2 becomes 3, while -10 becomes -5 and is then
    // clamped to the low limit.
    if (x < 0) x = x + n;
    return clamp_i64(x, lo, hi);
  };
  std::vector<int64_t> out;
  if (step > 0) {
    // With n = 5, start -3, no stop and step 2, start becomes 2 and stop 5. The reserve gives (3 -
    // 1) / 2 + 1 = 2, and the loop yields 2 and 4.
    int64_t start = start_v->has_value() ? resolve(**start_v, 0, n) : 0;
    int64_t stop = stop_v->has_value() ? resolve(**stop_v, 0, n) : n;
    if (start < stop) out.reserve(static_cast<size_t>((static_cast<uint64_t>(stop - start) - 1) /
                                                          static_cast<uint64_t>(step) + 1));
    for (int64_t i = start; i < stop;) {
      out.push_back(i);
      // Testing the distance before adding keeps i from overflowing when the step is close to the
      // 64-bit maximum.
      if (stop - i <= step) break;  // the next position would pass the stop
      i += step;
    }
  } else {
    // Going down, the limits shift by one: -1 means before the first item, so that position 0 can
    // still be included. With n = 5 and step -2 alone, start is 4, stop is -1, and the positions
    // are 4, 2, 0.
    int64_t start = start_v->has_value() ? resolve(**start_v, -1, n - 1) : n - 1;
    int64_t stop = stop_v->has_value() ? resolve(**stop_v, -1, n - 1) : -1;
    // The step is negated as an unsigned number because the smallest int64_t has no positive
    // counterpart; it becomes 2^63 here.
    uint64_t down = 0 - static_cast<uint64_t>(step);
    if (start > stop) out.reserve(static_cast<size_t>((static_cast<uint64_t>(start - stop) - 1) / down + 1));
    for (int64_t i = start; i > stop;) {
      out.push_back(i);
      if (static_cast<uint64_t>(i - stop) <= down) break;
      i = static_cast<int64_t>(static_cast<uint64_t>(i) - down);
    }
  }
  return out;
}

// Gives the place where an empty slice inserts, from 0 to n inclusive. With n = 3, a start of -5
// gives 0, 9 gives 3, and None gives 0.
VmResult<int64_t> slice_start_position(const Heap& heap, Value slice, int64_t n) {
  const auto* s = heap_get<SliceObject>(heap, slice);
  if (!s) return vesk_pal::fail(PyErr{"不是切片", "TypeError"});
  auto start = bound(heap, s->start);
  if (!start) return vesk_pal::fail(std::move(start.error()));
  if (!start->has_value()) return int64_t{0};
  int64_t x = **start;
  if (x < 0) x += n;
  return clamp_i64(x, 0, n);
}

VmResult<uint8_t> byte_value_arg(const Heap& heap, Value v, std::string_view name) {
  IndexValue iv = index_to_i64(heap, v);
  if (iv.kind == IndexValue::Kind::NotIndex)
    return vesk_pal::fail(PyErr{
        vesk_pal::cat("'", type_name(heap, v), "' object cannot be interpreted as an integer"),
        "TypeError"});
  // Both ends are tested on the 64-bit value before it is narrowed: 255 passes, while 256 and -1
  // fail instead of wrapping.
  if (iv.kind == IndexValue::Kind::OutOfRange || iv.value < 0 || iv.value > 255)
    return vesk_pal::fail(PyErr{std::string(name) + " must be in range(0, 256)", "ValueError"});
  return static_cast<uint8_t>(iv.value);
}

// There are three outcomes: the bytes, an empty optional for a value that is no source of bytes,
// and an error when an item is bad. The empty optional leaves the wording of the type error to the
// caller. `name` only opens the range message.
VmResult<std::optional<std::string>> bytes_from_value(Heap& heap, Value v, std::string_view name) {
  using Out = std::optional<std::string>;
  // The data is copied, so the result stays valid when the caller then changes the same bytearray.
  if (const auto* b = heap_get<BytesObject>(heap, v))
    return Out{std::string(b->data.begin(), b->data.end())};
  if (const auto* b = heap_get<ByteArrayObject>(heap, v))
    return Out{std::string(b->data.begin(), b->data.end())};
  switch (heap_kind(heap, v)) {
    case HeapKind::List:
    case HeapKind::Tuple:
    case HeapKind::Dict:
    case HeapKind::Set:
    case HeapKind::Range:
    case HeapKind::Iterator:
      break;
    case HeapKind::Native: {
      const auto& n = heap_get<NativeHeapObject>(heap, v)->object;
      if (!n || n->iterate(0).kind == NativeIterStep::Kind::Unsupported) return Out{};
      // The probe's item is released; collect_iterable reads from the start again.
      NativeIterStep probe = n->iterate(0);
      if (probe.kind == NativeIterStep::Kind::Item) value_decref(heap, probe.item);
      break;
    }
    default:
      return Out{};
  }
  auto items = collect_iterable(heap, v);
  if (!items) return vesk_pal::fail(std::move(items.error()));
  std::string out;
  out.reserve(items->size());
  VmResult<std::optional<std::string>> result = Out{};
  for (Value item : *items) {
    // After the first bad item the rest are no longer converted, but the loop goes on, because
    // each collected item holds a reference that must be released.
    if (result.has_value()) {
      auto b = byte_value_arg(heap, item, name);
      if (!b)
        result = vesk_pal::fail(std::move(b.error()));
      else
        out.push_back(static_cast<char>(*b));
    }
    value_decref(heap, item);
  }
  if (!result.has_value()) return result;
  return Out{std::move(out)};
}

// The reference points into the heap object, so take it after steps that may allocate or run code,
// not before. The value must be a bytearray.
std::vector<uint8_t>& bytearray_buffer(Heap& heap, Value v) {
  return heap_get<ByteArrayObject>(heap, v)->data;
}

// Positions index characters, not bytes, and must lie within `chars`, as those of slice_index_list
// do for n = chars.size(). Characters a, b, c with positions 2, 0 give "ca".
std::string chars_at_positions(const std::vector<std::string_view>& chars,
                               const std::vector<int64_t>& positions) {
  std::string out;
  for (int64_t p : positions) out += chars[static_cast<size_t>(p)];
  return out;
}

}  // namespace vorara_max
