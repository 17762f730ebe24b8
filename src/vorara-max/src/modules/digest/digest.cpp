// Buffer digests and operating-system random bytes over libcrypto.
#include "modules/digest/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <vector>

#include "vorara-max/binding/signature.h"
#include "vorara-max/bytes/bytes.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/modules/data_args.h"
#include "vorara-max/objects.h"

namespace vorara_max {

namespace {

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

Value new_bytes(Machine& m, std::string_view data) {
  return heap_alloc(m.heap, BytesObject{std::vector<uint8_t>(data.begin(), data.end())});
}

}  // namespace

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

VmResult<Value> os_bytes_entry(Machine& m, const BoundArgs& args) {
  const std::optional<Value> v = bound_args_get(args, "n");
  const int64_t n = VESK_TRY(arg_to_i64(m.heap, v ? *v : Value::none(), arg_label(args, "n")));
  if (n < 0) return vesk_pal::fail(PyErr{"negative argument not allowed", "ValueError"});
  if (n > (int64_t{1} << 28))
    return vesk_pal::fail(PyErr{"随机字节太多（最多 268435456）", "MemoryError"});
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    return vesk_pal::fail(PyErr{"操作系统的随机数来源不可用", "OSError"});
  return new_bytes(m, out);
}

}  // namespace vorara_max
