// Argument rules shared by the zlib module's functions and stream methods.
#include "modules/zlib/zlib_args.h"

#include <vector>

#include "vorara-max/binding/signature.h"
#include "vorara-max/bytes/bytes.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/modules/data_args.h"
#include "vorara-max/objects.h"

namespace vorara_max {

// These helpers turn bound arguments into what the codec takes: a view of the data, a level and a
// format chosen from wbits. Each failure comes back as a PyErr inside the VmResult, apart from
// zlib_inflate_error, which builds the PyErr for a failed inflate. The level rule reads through
// the integer rule, and the decompress format falls back on the compress one.
VmResult<int64_t> zlib_int_arg(const Machine& m, const BoundArgs& args, std::string_view name,
                               int64_t fallback) {
  const std::optional<Value> v = bound_args_get(args, name);
  if (!v || v->is_none()) return fallback;
  return arg_to_i64(m.heap, *v, arg_label(args, name));
}

VmResult<std::string_view> zlib_data_arg(const Machine& m, const BoundArgs& args) {
  const std::optional<Value> v = bound_args_get(args, "data");
  const std::vector<uint8_t>* data = nullptr;
  if (v) {
    if (const auto* b = heap_get<BytesObject>(m.heap, *v)) data = &b->data;
    else if (const auto* a = heap_get<ByteArrayObject>(m.heap, *v)) data = &a->data;
  }
  // The view points into the object's own vector, so no bytes are copied.
  if (data) return std::string_view(reinterpret_cast<const char*>(data->data()), data->size());
  // Its error.
  VmResult<std::string> copied = arg_bytes_like(m.heap, v ? *v : Value::none());
  // The conversion is called for the error it gives; if it accepts the value after all, the
  // SystemError below is returned instead.
  if (!copied) return vesk_pal::fail(std::move(copied.error()));
  return vesk_pal::fail(PyErr{"zlib 的 data 参数不是字节缓冲", "SystemError"});
}

VmResult<int> zlib_level_arg(const Machine& m, const BoundArgs& args) {
  const int64_t level = VESK_TRY(zlib_int_arg(m, args, "level", -1));
  if (level == -1) return 6;
  if (level < 0 || level > 9) return vesk_pal::fail(PyErr{"Bad compression level", "zlib.error"});
  return static_cast<int>(level);
}

// Checks three separate ranges: 15 gives Zlib, -15 Raw and 31 Gzip, while 16 or -7 fits none and
// is a ValueError.
VmResult<ZlibFormat> zlib_compress_format(int64_t wbits) {
  if (wbits >= 8 && wbits <= 15) return ZlibFormat::Zlib;
  if (wbits >= -15 && wbits <= -8) return ZlibFormat::Raw;
  if (wbits >= 24 && wbits <= 31) return ZlibFormat::Gzip;
  return vesk_pal::fail(PyErr{"Invalid initialization option", "ValueError"});
}

// Adds two cases that compression refuses: 0 means Zlib and 47, for example, means Auto.
VmResult<ZlibFormat> zlib_decompress_format(int64_t wbits) {
  if (wbits == 0) return ZlibFormat::Zlib;
  if (wbits >= 40 && wbits <= 47) return ZlibFormat::Auto;
  return zlib_compress_format(wbits);
}

// Meant for failing statuses: whatever is not Incomplete or TooLarge gets the invalid data error.
PyErr zlib_inflate_error(ZlibInflated::Status status) {
  if (status == ZlibInflated::Status::Incomplete)
    return PyErr{"Error -5 while decompressing data: incomplete or truncated stream", "zlib.error"};
  if (status == ZlibInflated::Status::TooLarge)
    return PyErr{"zlib 解压结果超过 268435456 字节", "MemoryError"};
  return PyErr{"Error -3 while decompressing data: invalid data", "zlib.error"};
}

Value zlib_new_bytes(Machine& m, std::string_view data) {
  return heap_alloc(m.heap, BytesObject{std::vector<uint8_t>(data.begin(), data.end())});
}

}  // namespace vorara_max
