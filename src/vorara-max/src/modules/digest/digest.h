// Buffer digests and operating-system random bytes over libcrypto, reached by the library
// modules hashlib, hmac, secrets and uuid through hidden entries of the zlib row.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;
struct BoundArgs;

// The digest of `data` under the algorithm `name` ("md5", "sha1", "sha224", "sha256",
// "sha384", "sha512" and the sha3 and blake2 names hashlib offers); absent for another name.
std::optional<std::string> buffer_digest(std::string_view name, std::string_view data);

// `_digest(name, data, /)`: the digest as bytes; ValueError "unsupported hash type NAME".
VmResult<Value> digest_entry(Machine& m, const BoundArgs& args);
// `_digest_state(name, /)`: a running digest with update(data), digest() and copy();
// ValueError "unsupported hash type NAME".
VmResult<Value> digest_state_entry(Machine& m, const BoundArgs& args);
// `_os_bytes(n, /)`: n bytes from the operating system's generator; ValueError for n < 0.
VmResult<Value> os_bytes_entry(Machine& m, const BoundArgs& args);

}  // namespace vorara_max
