// The zlib native module: compress, decompress, crc32 and adler32 over whole buffers, and its
// constants and the two stream objects.
#include <array>
#include <string>

#include "modules/digest/digest.h"
#include "modules/zlib/zlib_args.h"
#include "modules/zlib/zlib_streams.h"
#include "native/rows.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/modules/zlib_codec.h"
#include "vorara-max/objects.h"

namespace vorara_max {

namespace {

// Implements zlib's whole-buffer functions and describes the module to the native table. Each
// function reads its arguments from BoundArgs through the shared zlib helpers, where VESK_TRY
// returns the first failure, and only then does the work. The entry table pairs a signature text
// with the function that serves it, and zlib_module_attr answers for names that are values.
// Parameter names and defaults appear both in the signatures and in the bodies, so the two must
// change together.
VmResult<Value> zlib_compress(Machine& m, const BoundArgs& args) {
  const std::string_view data = VESK_TRY(zlib_data_arg(m, args));
  const int level = VESK_TRY(zlib_level_arg(m, args));
  const ZlibFormat format = VESK_TRY(zlib_compress_format(VESK_TRY(zlib_int_arg(m, args, "wbits", 15))));
  return heap_alloc(m.heap, BytesObject{zlib_compress_bytes(data, level, format)});
}

VmResult<Value> zlib_decompress(Machine& m, const BoundArgs& args) {
  const std::string_view data = VESK_TRY(zlib_data_arg(m, args));
  const ZlibFormat format = VESK_TRY(zlib_decompress_format(VESK_TRY(zlib_int_arg(m, args, "wbits", 15))));
  // Only the sign matters: 0 passes and -1 raises ValueError, but the number is not handed to the
  // inflater.
  if (VESK_TRY(zlib_int_arg(m, args, "bufsize", 16384)) < 0)
    return vesk_pal::fail(PyErr{"bufsize must be non-negative", "ValueError"});
  ZlibInflatedBytes r = zlib_decompress_bytes(data, format);
  // Output is returned only for a complete stream; with any other status the bytes inflated so far
  // are dropped and the status picks the error.
  if (r.status == ZlibInflated::Status::Complete) return heap_alloc(m.heap, BytesObject{std::move(r.output)});
  return vesk_pal::fail(zlib_inflate_error(r.status));
}

// One body serves both checksums. Initial is the running value used when the caller gives none: 0
// for crc32 and 1 for adler32.
template <uint32_t (*Sum)(std::string_view, uint32_t), int64_t Initial>
VmResult<Value> zlib_checksum(Machine& m, const BoundArgs& args) {
  const std::string_view data = VESK_TRY(zlib_data_arg(m, args));
  const int64_t value = VESK_TRY(zlib_int_arg(m, args, "value", Initial));
  // The cast keeps the low 32 bits, so a value of -1 starts the sum at 4294967295. The unsigned
  // 32-bit result widens without turning negative.
  return Value::small_int(Sum(data, static_cast<uint32_t>(value)));
}

// The underscore entries serve hashlib, hmac, secrets and uuid: digests sit beside the
// checksums, and both need nothing but a whole buffer.
constexpr std::array<NativeEntry, 9> kEntries{{
    {"compress(data, /, level=-1, wbits=15)", zlib_compress},
    {"decompress(data, /, wbits=15, bufsize=16384)", zlib_decompress},
    {"crc32(data, value=0, /)", zlib_checksum<zlib_crc32, 0>},
    {"adler32(data, value=1, /)", zlib_checksum<zlib_adler32, 1>},
    {"compressobj(level=-1, method=8, wbits=15, memLevel=8, strategy=0, zdict=None)",
     zlib_compressobj},
    {"decompressobj(wbits=15, zdict=b'')", zlib_decompressobj},
    {"_digest(name, data, /)", digest_entry},
    {"_digest_state(name, /)", digest_state_entry},
    {"_os_bytes(n, /)", os_bytes_entry},
}};

struct IntConstant {
  std::string_view name;
  int64_t value;
};
// The size must match the rows: a larger one would add entries with an empty name and value 0.
constexpr std::array<IntConstant, 18> kIntConstants{{
    {"MAX_WBITS", 15},       {"DEFLATED", 8},          {"DEF_MEM_LEVEL", 8},
    {"DEF_BUF_SIZE", 16384}, {"Z_NO_COMPRESSION", 0},  {"Z_BEST_SPEED", 1},
    {"Z_BEST_COMPRESSION", 9}, {"Z_DEFAULT_COMPRESSION", -1}, {"Z_DEFAULT_STRATEGY", 0},
    {"Z_FILTERED", 1},       {"Z_HUFFMAN_ONLY", 2},    {"Z_RLE", 3},
    {"Z_FIXED", 4},          {"Z_NO_FLUSH", 0},        {"Z_PARTIAL_FLUSH", 1},
    {"Z_SYNC_FLUSH", 2},     {"Z_FULL_FLUSH", 3},      {"Z_FINISH", 4},
}};

std::optional<Value> zlib_module_attr(Machine& m, std::string_view name) {
  for (const IntConstant& c : kIntConstants)
    if (c.name == name) return Value::small_int(c.value);
  if (name == "ZLIB_VERSION" || name == "ZLIB_RUNTIME_VERSION") return heap_new_str(m.heap, "1.3.1");
  if (name == "error") {
    // The index is looked up once, on the first read, and the name must exist because the result
    // is dereferenced unchecked. The class object itself is fetched from the machine at every
    // read.
    static const uint8_t index = *builtin_exception_index("zlib.error");
    return intern_builtin_object(m, BuiltinId::exc(index));
  }
  // No value means the name is not an attribute served here; functions such as compress are found
  // through kEntries.
  return std::nullopt;
}

}  // namespace

NativeModuleRow native_row_zlib() { return {"zlib", kEntries, zlib_module_attr}; }

}  // namespace vorara_max
