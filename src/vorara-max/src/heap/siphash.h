// SipHash-1-3 and the per-process random key that the VM's attacker-facing hashes use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorara_max {

struct SipKey {
  uint64_t k0;
  uint64_t k1;
};

// Drawn once per process from getrandom.
const SipKey& process_sip_key();

// A SipHash-1-3 state fed in pieces; finish() may be called once.
class SipHasher13 {
 public:
  explicit SipHasher13(const SipKey& key);
  void write(const void* data, size_t len);
  void write_u64(uint64_t w) { write(&w, sizeof w); }
  uint64_t finish();

 private:
  void compress(uint64_t m);
  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;  // bytes not yet compressed, little-endian
  size_t ntail_ = 0;
  uint64_t length_ = 0;
};

uint64_t siphash13(const SipKey& key, const void* data, size_t len);

}  // namespace vorara_max
