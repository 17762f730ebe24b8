// Indices, slices and single bytes: the conversions that item access and the methods of
// builtin types share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorara-max/errors.h"
#include "vorara-max/heap.h"

namespace vorara_max {

// An index value as a machine integer.
struct IndexValue {
  enum class Kind : uint8_t { Index, OutOfRange, NotIndex } kind = Kind::NotIndex;
  int64_t value = 0;  // for Index
  bool negative = false;  // for OutOfRange: the sign of the integer
};
// bool, small int and big int that fits 64 bits; floats and others are no index.
IndexValue index_to_i64(const Heap& heap, Value v);
// An index, or TypeError "list indices must be integers or slices, not {type}".
VmResult<IndexValue> list_index_arg(const Heap& heap, Value v);

inline int64_t clamp_i64(int64_t x, int64_t lo, int64_t hi) {
  return x < lo ? lo : x > hi ? hi : x;
}

// None gives none; an index its value (outside 64 bits: clamped to the 64-bit limits);
// TypeError "slice indices must be integers or None or have an __index__ method" otherwise.
VmResult<std::optional<int64_t>> optional_slice_bound(const Heap& heap, Value v);
// The positions a slice selects in a container of `length`, in visiting order.
VmResult<std::vector<int64_t>> slice_index_list(const Heap& heap, Value slice, int64_t length);
// The slice's start resolved against the length and clamped to 0..length (0 for None).
VmResult<int64_t> slice_start_position(const Heap& heap, Value slice, int64_t length);

// A byte 0..255; TypeError for non-integers, ValueError "{name} must be in range(0, 256)".
VmResult<uint8_t> byte_value_arg(const Heap& heap, Value v, std::string_view name);
// The bytes of a bytes-like value or of an iterable of byte values; none when the value is
// not bytes-like.
VmResult<std::optional<std::string>> bytes_from_value(Heap& heap, Value v, std::string_view name);
// Only for values known to be bytearrays.
std::vector<uint8_t>& bytearray_buffer(Heap& heap, Value v);
// The characters (UTF-8 code point texts) at the positions, in position order.
std::string chars_at_positions(const std::vector<std::string_view>& chars,
                               const std::vector<int64_t>& positions);

}  // namespace vorara_max
