// The byte and integer argument conversions shared by the byte-string methods, str.encode,
// the int byte methods and the data modules.
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/bytes/bytes.h"
#include "vorara-max/heap.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// Turns Python values into plain C++ strings, integers and ranges, or into a PyErr that says what
// was wrong. Byte input goes through one lookup that accepts both byte object kinds and yields a
// pointer into the object's own buffer, or null for other values. Its callers copy the data at
// once, so their results do not depend on the object staying alive. Integers are read as BigInt
// first and then narrowed to 64 bits, which keeps "not an integer" apart from "too large" where a
// caller needs that.
const std::vector<uint8_t>* byte_buffer(const Heap& heap, Value v) {
  if (const auto* b = heap_get<BytesObject>(heap, v)) return &b->data;
  if (const auto* b = heap_get<ByteArrayObject>(heap, v)) return &b->data;
  return nullptr;
}

}  // namespace

// The fallback applies only when the parameter was not supplied; an explicit None is a TypeError.
VmResult<std::string> arg_opt_str(const Heap& heap, const BoundArgs& args, std::string_view method,
                                  std::string_view param, std::string_view fallback) {
  std::optional<Value> v = bound_args_get(args, param);
  if (!v) return std::string(fallback);
  if (const auto* s = heap_get<StrObject>(heap, *v)) return s->text;
  return vesk_pal::fail(PyErr{vesk_pal::cat(method, "() argument '", param, "' must be str, not ",
                                            type_name(heap, *v)),
                              "TypeError"});
}

VmResult<int64_t> value_to_index(const Heap& heap, Value v) {
  std::optional<BigInt> n = value_to_bigint(heap, v);
  if (!n)
    return vesk_pal::fail(PyErr{vesk_pal::cat("'", type_name(heap, v), "' object cannot be interpreted as an integer"),
                                "TypeError"});
  std::optional<int64_t> x = bigint_to_i64(*n);
  if (!x) return vesk_pal::fail(PyErr{"Python int too large to convert to C ssize_t", "OverflowError"});
  return *x;
}

// Returns true for little-endian. A missing argument counts as "big" and gives false.
VmResult<bool> byteorder_arg(const Heap& heap, const BoundArgs& args, std::string_view method) {
  std::string order = VESK_TRY(arg_opt_str(heap, args, method, "byteorder", "big"));
  if (order != "big" && order != "little")
    return vesk_pal::fail(PyErr{"byteorder must be either 'little' or 'big'", "ValueError"});
  return order == "little";
}

// An integer becomes a string of one byte: 65 gives "A", while -1 and 256 are ValueErrors.
VmResult<std::string> arg_byte_or_bytes(const Heap& heap, Value v) {
  if (const auto* data = byte_buffer(heap, v)) return std::string(data->begin(), data->end());
  if (std::optional<BigInt> n = value_to_bigint(heap, v)) {
    std::optional<int64_t> x = bigint_to_i64(*n);
    if (!x || *x < 0 || *x > 255) return vesk_pal::fail(PyErr{"byte must be in range(0, 256)", "ValueError"});
    return std::string(1, static_cast<char>(*x));
  }
  return vesk_pal::fail(PyErr{vesk_pal::cat("argument should be integer or bytes-like object, not '",
                                            type_name(heap, v), "'"),
                              "TypeError"});
}

VmResult<std::string> arg_bytes_like(const Heap& heap, Value v) {
  if (const auto* data = byte_buffer(heap, v)) return std::string(data->begin(), data->end());
  return vesk_pal::fail(
      PyErr{vesk_pal::cat("a bytes-like object is required, not '", type_name(heap, v), "'"), "TypeError"});
}

// Keeps the order of the items and stops at the first one that is not bytes-like, discarding what
// was collected.
VmResult<std::vector<std::string>> collect_bytes_items(const Heap& heap, std::span<const Value> items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (Value v : items) out.push_back(VESK_TRY(arg_bytes_like(heap, v)));
  return out;
}

VmResult<ByteRange> byte_range_args(const Heap& heap, const BoundArgs& args, size_t length) {
  const int64_t n = static_cast<int64_t>(length);
  auto bound = [&](std::string_view name, int64_t fallback) -> VmResult<int64_t> {
    std::optional<Value> v = bound_args_get(args, name);
    if (!v || v->is_none()) return fallback;
    std::optional<BigInt> big = value_to_bigint(heap, *v);
    std::optional<int64_t> x = big ? bigint_to_i64(*big) : std::nullopt;
    if (!x)
      return vesk_pal::fail(
          PyErr{"slice indices must be integers or None or have an __index__ method", "TypeError"});
    // Negative bounds count from the end and stop at 0: with length 5, -2 gives 3 and -9 gives 0.
    return *x < 0 ? std::max<int64_t>(n + *x, 0) : *x;
  };
  ByteRange r;
  r.start = VESK_TRY(bound("start", 0));
  // Only the end is capped at the length. With length 5, a start of 7 and an end of 9 give 7 and
  // 5, so callers must compare the two before slicing.
  r.end = std::min(VESK_TRY(bound("end", n)), n);
  return r;
}

}  // namespace vorara_max
