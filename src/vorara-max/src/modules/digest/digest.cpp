// Buffer digests and operating-system random bytes over libcrypto.
#include "modules/digest/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <vector>

#include "vorara-max/binding/signature.h"
#include "vorara-max/bytes/bytes.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/modules/data_args.h"
#include "vorara-max/native.h"
#include "vorara-max/objects.h"

namespace vorara_max {

namespace {

// Computes message digests with libcrypto, either in one call over a whole buffer or piece by
// piece through a running state, and draws random bytes from its generator. The name table decides
// which algorithms exist for both ways. A running state is created with an initialised context,
// which updates feed; reading or copying it works on a duplicate, so the original context is never
// finished. Libcrypto failures in the running state become a Python error.
struct DigestName {
  std::string_view name;
  const EVP_MD* (*md)();
};

// Only the fixed-size algorithms: shake needs a length and is not offered.
constexpr std::array<DigestName, 12> kDigests{{
    {"md5", EVP_md5},         {"sha1", EVP_sha1},         {"sha224", EVP_sha224},
    {"sha256", EVP_sha256},   {"sha384", EVP_sha384},     {"sha512", EVP_sha512},
    {"sha3_224", EVP_sha3_224}, {"sha3_256", EVP_sha3_256}, {"sha3_384", EVP_sha3_384},
    {"sha3_512", EVP_sha3_512}, {"blake2b", EVP_blake2b512}, {"blake2s", EVP_blake2s256},
}};

// Copies the data into a new heap object, so the caller's buffer may go away afterwards.
Value new_bytes(Machine& m, std::string_view data) {
  return heap_alloc(m.heap, BytesObject{std::vector<uint8_t>(data.begin(), data.end())});
}

// Names match exactly, in lower case as the table has them; another spelling gives nullptr, which
// the caller turns into an error.
const EVP_MD* digest_md(std::string_view name) {
  for (const DigestName& d : kDigests)
    if (d.name == name) return d.md();
  return nullptr;
}

struct CtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_MD_CTX, CtxFree>;

// A running digest: each update is hashed at once, so a long stream of pieces holds no copy
// of what came before, and digest() finishes a copy so that the state can go on.
class DigestState final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x6469676573745374ull, 0x6174650000000001ull};
  explicit DigestState(CtxPtr ctx) : ctx(std::move(ctx)) {}
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "DigestState"; }
  std::string repr() const override { return "<digest state>"; }
  std::span<const NativeMethod> methods() const override;

  // Owned by this object and already initialised when it arrives. It must never be finalised here,
  // since a finished context takes no further updates.
  CtxPtr ctx;
};

DigestState* state_of(Machine& m, Value receiver) {
  NativeHeapObject* n = heap_get<NativeHeapObject>(m.heap, receiver);
  return n ? native_cast<DigestState>(n->object.get()) : nullptr;
}

PyErr digest_failure() { return PyErr{"摘要计算失败", "ValueError"}; }

VmResult<Value> state_update(Machine& m, Value receiver, const BoundArgs& args) {
  DigestState* s = state_of(m, receiver);
  const std::optional<Value> v = bound_args_get(args, "data");
  // Borrows the storage of a bytes or bytearray object, which spares a copy of large pieces. The
  // pointer is used straight away, before anything else can change that object.
  const std::vector<uint8_t>* data = nullptr;
  if (v) {
    if (const auto* b = heap_get<BytesObject>(m.heap, *v)) data = &b->data;
    else if (const auto* a = heap_get<ByteArrayObject>(m.heap, *v)) data = &a->data;
  }
  if (data) {
    // An empty piece leaves the state as it is and skips the call, as an empty vector may have a
    // null data pointer.
    if (!data->empty() && EVP_DigestUpdate(s->ctx.get(), data->data(), data->size()) != 1)
      return vesk_pal::fail(digest_failure());
    return Value::none();
  }
  // Other arguments are left to arg_bytes_like, which either yields a copy of their bytes or fails
  // with its own error.
  const std::string copied = VESK_TRY(arg_bytes_like(m.heap, v ? *v : Value::none()));
  if (!copied.empty() && EVP_DigestUpdate(s->ctx.get(), copied.data(), copied.size()) != 1)
    return vesk_pal::fail(digest_failure());
  return Value::none();
}

// Gives nullptr when allocation or copying fails; the half-made context is then freed by its
// owner.
CtxPtr copy_ctx(const EVP_MD_CTX* from) {
  CtxPtr to(EVP_MD_CTX_new());
  if (!to || EVP_MD_CTX_copy_ex(to.get(), from) != 1) return nullptr;
  return to;
}

VmResult<Value> state_digest(Machine& m, Value receiver, const BoundArgs&) {
  DigestState* s = state_of(m, receiver);
  // Finalising ends a context, so the duplicate is spent instead. Calling digest() twice gives
  // equal bytes, and update() still works afterwards.
  CtxPtr done = copy_ctx(s->ctx.get());
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int size = 0;
  if (!done || EVP_DigestFinal_ex(done.get(), out.data(), &size) != 1)
    return vesk_pal::fail(digest_failure());
  // The buffer has room for the longest digest, and size tells how much was written: 32 bytes for
  // sha256.
  return new_bytes(m, std::string_view(reinterpret_cast<const char*>(out.data()), size));
}

// The twin shares nothing with the original, so a common prefix can be hashed once and continued
// in two directions.
VmResult<Value> state_copy(Machine& m, Value receiver, const BoundArgs&) {
  DigestState* s = state_of(m, receiver);
  CtxPtr twin = copy_ctx(s->ctx.get());
  if (!twin) return vesk_pal::fail(digest_failure());
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<DigestState>(std::move(twin))});
}

constexpr std::array<NativeMethod, 3> kStateMethods{{
    {"update", "update(data, /)", state_update},
    {"digest", "digest()", state_digest},
    {"copy", "copy()", state_copy},
}};

std::span<const NativeMethod> DigestState::methods() const { return kStateMethods; }

}  // namespace

// Hashes in a single call without a running state. The result is absent both for a name outside
// the table and when libcrypto reports failure.
std::optional<std::string> buffer_digest(std::string_view name, std::string_view data) {
  for (const DigestName& d : kDigests) {
    if (d.name != name) continue;
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &size, d.md(), nullptr) != 1)
      return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.data()), size);
  }
  return std::nullopt;
}

VmResult<Value> digest_entry(Machine& m, const BoundArgs& args) {
  const std::string name = VESK_TRY(arg_opt_str(m.heap, args, "_digest", "name", ""));
  const std::optional<Value> data_value = bound_args_get(args, "data");
  const std::string data = VESK_TRY(arg_bytes_like(m.heap, data_value ? *data_value : Value::none()));
  const std::optional<std::string> digest = buffer_digest(name, data);
  if (!digest) return vesk_pal::fail(PyErr{"unsupported hash type " + name, "ValueError"});
  return new_bytes(m, *digest);
}

// The name is checked before a context is allocated. From then on the context has a single owner,
// so every early return frees it.
VmResult<Value> digest_state_entry(Machine& m, const BoundArgs& args) {
  const std::string name = VESK_TRY(arg_opt_str(m.heap, args, "_digest_state", "name", ""));
  const EVP_MD* md = digest_md(name);
  if (!md) return vesk_pal::fail(PyErr{"unsupported hash type " + name, "ValueError"});
  CtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
    return vesk_pal::fail(digest_failure());
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<DigestState>(std::move(ctx))});
}

VmResult<Value> os_bytes_entry(Machine& m, const BoundArgs& args) {
  const std::optional<Value> v = bound_args_get(args, "n");
  const int64_t n = VESK_TRY(arg_to_i64(m.heap, v ? *v : Value::none(), arg_label(args, "n")));
  if (n < 0) return vesk_pal::fail(PyErr{"negative argument not allowed", "ValueError"});
  // The limit of 2^28 bytes is itself allowed. It bounds the allocation and keeps the later
  // narrowing to int within range.
  if (n > (int64_t{1} << 28))
    return vesk_pal::fail(PyErr{"随机字节太多（最多 268435456）", "MemoryError"});
  std::string out(static_cast<size_t>(n), '\0');
  // Zero bytes is a valid request and gives an empty result without asking the generator. On
  // failure the zero-filled buffer is dropped, never returned.
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    return vesk_pal::fail(PyErr{"操作系统的随机数来源不可用", "OSError"});
  return new_bytes(m, out);
}

}  // namespace vorara_max
