// Argument rules shared by the zlib module's functions and stream methods.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/modules/zlib_codec.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;
struct BoundArgs;

// An integer parameter read under its usual label; absent or None gives `fallback`.
VmResult<int64_t> zlib_int_arg(const Machine& m, const BoundArgs& args, std::string_view name,
                               int64_t fallback);
// The bytes of the `data` parameter (bytes or bytearray only), seen in place: valid while the
// argument lives and nothing resizes it.
VmResult<std::string_view> zlib_data_arg(const Machine& m, const BoundArgs& args);
// The `level` parameter: -1 or absent is 6; outside 0 to 9 is "Bad compression level".
VmResult<int> zlib_level_arg(const Machine& m, const BoundArgs& args);
VmResult<ZlibFormat> zlib_compress_format(int64_t wbits);
VmResult<ZlibFormat> zlib_decompress_format(int64_t wbits);
// The error a failed inflate raises.
PyErr zlib_inflate_error(ZlibInflated::Status status);
Value zlib_new_bytes(Machine& m, std::string_view data);

}  // namespace vorara_max
