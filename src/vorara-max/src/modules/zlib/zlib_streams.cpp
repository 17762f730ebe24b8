// Compress gathers its input and compresses it at the finishing flush; Decompress feeds each
// piece once to a live inflate stream and returns the output when the stream is whole.
#include "modules/zlib/zlib_streams.h"

#include <array>
#include <memory>
#include <string>

#include "modules/zlib/zlib_args.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/modules/zlib_codec.h"
#include "vorara-max/native.h"
#include "vorara-max/objects.h"

namespace vorara_max {

namespace {

// Two script objects hold the state of a stream between calls, and zlib_compressobj and
// zlib_decompressobj check the options and create them. A Compress stores its input in `pending`
// until a flush with mode 4 compresses it all at once. A Decompress passes each piece to its
// ZlibInflater and hands out the whole output in the call that completes the stream. Until then,
// calls that succeed return empty bytes.
class Compress final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7a6c6962436f6d70ull, 0x7265737300000001ull};
  Compress(int level, ZlibFormat format) : level(level), format(format) {}
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "Compress"; }
  std::string repr() const override { return "<zlib.Compress object>"; }
  std::span<const NativeMethod> methods() const override;

  int level;
  ZlibFormat format;
  std::string pending;
  // Set by the finishing flush; from then on compress fails and a further flush gives empty bytes.
  bool finished = false;
};

class Decompress final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7a6c696244656370ull, 0x6f6d707200000001ull};
  explicit Decompress(ZlibFormat format) : inflater(format) {}
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "Decompress"; }
  std::string repr() const override { return "<zlib.Decompress object>"; }
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override {
    if (name == "eof") return NativeAttrValue{eof};
    return std::nullopt;
  }
  std::span<const NativeMethod> methods() const override;

  ZlibInflater inflater;
  // Set once the inflater reports Complete, and shown to scripts as the `eof` attribute.
  bool eof = false;
};

// Null when the receiver is not a native heap object or its object is not a T.
template <class T>
T* receiver_as(Machine& m, Value receiver) {
  NativeHeapObject* n = heap_get<NativeHeapObject>(m.heap, receiver);
  return n ? native_cast<T>(n->object.get()) : nullptr;
}

Value empty_bytes(Machine& m) { return zlib_new_bytes(m, ""); }

VmResult<Value> compress_compress(Machine& m, Value receiver, const BoundArgs& args) {
  Compress* c = receiver_as<Compress>(m, receiver);
  // Read before the finished check, so a wrong data type is reported first even on a finished
  // object.
  const std::string_view data = VESK_TRY(zlib_data_arg(m, args));
  if (c->finished)
    return vesk_pal::fail(
        PyErr{"Error -2 while compressing data: inconsistent stream state", "zlib.error"});
  c->pending += data;
  return empty_bytes(m);
}

VmResult<Value> compress_flush(Machine& m, Value receiver, const BoundArgs& args) {
  Compress* c = receiver_as<Compress>(m, receiver);
  const int64_t mode = VESK_TRY(zlib_int_arg(m, args, "mode", 4));
  // Mode 4 is zlib's Z_FINISH. Another mode is accepted but compresses nothing, and the input
  // stays in `pending` for the finishing flush.
  if (mode != 4 || c->finished) return empty_bytes(m);
  c->finished = true;
  const std::string data = std::move(c->pending);
  // A moved-from string has an unspecified value, so it is cleared explicitly.
  c->pending.clear();
  return heap_alloc(m.heap, BytesObject{zlib_compress_bytes(data, c->level, c->format)});
}

VmResult<Value> decompress_decompress(Machine& m, Value receiver, const BoundArgs& args) {
  Decompress* d = receiver_as<Decompress>(m, receiver);
  const std::string_view data = VESK_TRY(zlib_data_arg(m, args));
  // Read so that a wrong type still raises; the value is dropped and does not limit the output.
  VESK_TRY(zlib_int_arg(m, args, "max_length", 0));
  // Input after the end of the stream is ignored, and the output is not handed out twice.
  if (d->eof) return empty_bytes(m);
  const ZlibInflated::Status status = d->inflater.feed(data);
  // What was inflated so far stays in the inflater. A stream fed in three pieces gives empty bytes
  // twice and then everything at the third.
  if (status == ZlibInflated::Status::Incomplete) return empty_bytes(m);
  if (status == ZlibInflated::Status::Complete) {
    d->eof = true;
    return heap_alloc(m.heap, BytesObject{d->inflater.take_output()});
  }
  // The inflater keeps a failing status, so later calls raise the same error without reading their
  // data.
  return vesk_pal::fail(zlib_inflate_error(status));
}

// The length is checked for its type alone. The receiver is not needed, because finished output
// has already been returned by decompress.
VmResult<Value> decompress_flush(Machine& m, Value, const BoundArgs& args) {
  VESK_TRY(zlib_int_arg(m, args, "length", 16384));
  return empty_bytes(m);
}

constexpr std::array<NativeMethod, 2> kCompressMethods{{
    {"compress", "compress(data, /)", compress_compress},
    {"flush", "flush(mode=4, /)", compress_flush},
}};
constexpr std::array<NativeMethod, 2> kDecompressMethods{{
    {"decompress", "decompress(data, /, max_length=0)", decompress_decompress},
    {"flush", "flush(length=16384, /)", decompress_flush},
}};

std::span<const NativeMethod> Compress::methods() const { return kCompressMethods; }
std::span<const NativeMethod> Decompress::methods() const { return kDecompressMethods; }

}  // namespace

// The checks run in the order level, method, wbits, zdict, so with several bad options the first
// of these decides the error.
VmResult<Value> zlib_compressobj(Machine& m, const BoundArgs& args) {
  const int level = VESK_TRY(zlib_level_arg(m, args));
  // 8 is deflate, the one method accepted.
  if (VESK_TRY(zlib_int_arg(m, args, "method", 8)) != 8)
    return vesk_pal::fail(PyErr{"Invalid initialization option", "ValueError"});
  const ZlibFormat format =
      VESK_TRY(zlib_compress_format(VESK_TRY(zlib_int_arg(m, args, "wbits", 15))));
  const std::optional<Value> zdict = bound_args_get(args, "zdict");
  // An explicit None counts as no dictionary.
  if (zdict && !zdict->is_none())
    return vesk_pal::fail(PyErr{"VoraRa Dez 的 zlib 还不支持 zdict", "NotImplementedError"});
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<Compress>(level, format)});
}

VmResult<Value> zlib_decompressobj(Machine& m, const BoundArgs& args) {
  // Accepts more than compression does: with wbits 47 the inflater picks gzip or zlib from the
  // first two bytes it is fed.
  const ZlibFormat format =
      VESK_TRY(zlib_decompress_format(VESK_TRY(zlib_int_arg(m, args, "wbits", 15))));
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<Decompress>(format)});
}

}  // namespace vorara_max
