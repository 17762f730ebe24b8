// bytes and bytearray: construction, str.maketrans, the byte-string methods and the shared
// argument conversions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/host.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Heap;
struct Machine;
struct BoundArgs;
struct Signature;

// The largest bytearray and the largest count bytes() and bytearray() take.
inline constexpr uint64_t kMaxByteArray = uint64_t{1} << 28;

// bytes(source, encoding, errors) or bytearray(...): a new object, or its error.
VmResult<Value> bytes_construct(Heap& heap, bool bytearray, std::span<const Value> args,
                                std::span<const ValueKeyword> kwargs);
// str.maketrans(x[, y[, z]]): a new dict.
VmResult<Value> maketrans(Machine& m, std::span<const Value> args);
// `receiver.name(*args, **kwargs)` for a bytes or bytearray receiver.
VmResult<Value> call_bytes_method(Machine& m, Value receiver, bool is_bytearray, std::string_view name,
                                  std::span<const Value> args, std::span<const ValueKeyword> kwargs);
// The parsed signature of a byte-string method or of str.encode, int.to_bytes, int.from_bytes,
// bit_length and fromhex; null for other names. Parsed once for the process.
const Signature* bytes_signature(std::string_view name);

// --- the shared conversions --------------------------------------------------------------

// The bound str, or `fallback` when absent; TypeError "{method}() argument '{param}' must be
// str, not {type}" for anything else (None included).
VmResult<std::string> arg_opt_str(const Heap& heap, const BoundArgs& args, std::string_view method,
                                  std::string_view param, std::string_view fallback);
// TypeError "'{type}' object cannot be interpreted as an integer"; OverflowError "Python int
// too large to convert to C ssize_t".
VmResult<int64_t> value_to_index(const Heap& heap, Value v);
// True for little-endian; "big" by default.
VmResult<bool> byteorder_arg(const Heap& heap, const BoundArgs& args, std::string_view method);
// An integer as one byte, or a copy of a bytes-like value.
VmResult<std::string> arg_byte_or_bytes(const Heap& heap, Value v);
// A copy of a bytes or bytearray; TypeError "a bytes-like object is required, not '{type}'".
VmResult<std::string> arg_bytes_like(const Heap& heap, Value v);
VmResult<std::vector<std::string>> collect_bytes_items(const Heap& heap, std::span<const Value> items);
struct ByteRange {
  int64_t start = 0, end = 0;
};
VmResult<ByteRange> byte_range_args(const Heap& heap, const BoundArgs& args, size_t length);

}  // namespace vorara_max
