// SipHash-1-3 (one compression round per word, three finalisation rounds).
#include "heap/siphash.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vorara_max {
namespace {

// Computes the same keyed hash in two ways: SipHasher13 takes its input in pieces, siphash13 takes
// it in one call, and equal bytes under an equal key must give equal results. Both share SIPROUND,
// which refers to v0_ to v3_ by name, so the one-shot function gives its locals the members'
// names. A change to constants, rounds or tail layout has to be made in both. rotl needs b between
// 1 and 63, because a shift by 64 is undefined.
inline uint64_t rotl(uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

SipKey draw_key() {
  SipKey key{};
  unsigned char* p = reinterpret_cast<unsigned char*>(&key);
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // carries on from got until the key is full.
  while (got < sizeof key) {
    ssize_t n = getrandom(p + got, sizeof key - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no entropy source at all: the hashes would be predictable
    }
    got += static_cast<size_t>(n);
  }
  return key;
}

}  // namespace

const SipKey& process_sip_key() {
  // A function-local static is initialised once even with several threads. Hashes made with this
  // key differ between processes and must not be stored for a later run.
  static const SipKey key = draw_key();
  return key;
}

#define SIPROUND         \
  do {                   \
    v0_ += v1_;          \
    v1_ = rotl(v1_, 13); \
    v1_ ^= v0_;          \
    v0_ = rotl(v0_, 32); \
    v2_ += v3_;          \
    v3_ = rotl(v3_, 16); \
    v3_ ^= v2_;          \
    v0_ += v3_;          \
    v3_ = rotl(v3_, 21); \
    v3_ ^= v0_;          \
    v2_ += v1_;          \
    v1_ = rotl(v1_, 17); \
    v1_ ^= v2_;          \
    v2_ = rotl(v2_, 32); \
  } while (0)

SipHasher13::SipHasher13(const SipKey& key)
    : v0_(key.k0 ^ 0x736f6d6570736575ull),
      v1_(key.k1 ^ 0x646f72616e646f6dull),
      v2_(key.k0 ^ 0x6c7967656e657261ull),
      v3_(key.k1 ^ 0x7465646279746573ull) {}

void SipHasher13::compress(uint64_t m) {
  v3_ ^= m;
  SIPROUND;
  v0_ ^= m;
}

void SipHasher13::write(const void* data, size_t len) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  length_ += len;
  // Completes a word left partial by an earlier write. After 3 bytes, a write of 7 spends 5 here,
  // compresses the word and leaves 2 for the tail.
  while (len > 0 && ntail_ != 0) {
    tail_ |= uint64_t{*p++} << (8 * ntail_);
    --len;
    if (++ntail_ == 8) {
      compress(tail_);
      tail_ = 0;
      ntail_ = 0;
    }
  }
  while (len >= 8) {
    uint64_t m;
    std::memcpy(&m, p, 8);  // little-endian host
    compress(m);
    p += 8;
    len -= 8;
  }
  for (size_t i = 0; i < len; ++i) tail_ |= uint64_t{p[i]} << (8 * ntail_++);
}

uint64_t SipHasher13::finish() {
  // The tail holds at most 7 bytes, so the top byte is free for the length modulo 256: 300 bytes
  // store 44.
  uint64_t b = (length_ << 56) | tail_;
  compress(b);
  v2_ ^= 0xff;
  SIPROUND;
  SIPROUND;
  SIPROUND;
  return v0_ ^ v1_ ^ v2_ ^ v3_;
}

// The one-shot form, without the streaming state's tail bookkeeping: dict probes of text
// keys run through here.
uint64_t siphash13(const SipKey& key, const void* data, size_t len) {
  uint64_t v0_ = key.k0 ^ 0x736f6d6570736575ull;
  uint64_t v1_ = key.k1 ^ 0x646f72616e646f6dull;
  uint64_t v2_ = key.k0 ^ 0x6c7967656e657261ull;
  uint64_t v3_ = key.k1 ^ 0x7465646279746573ull;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  size_t n = len;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t m;
    // memcpy allows p to be unaligned.
    std::memcpy(&m, p, 8);
    v3_ ^= m;
    SIPROUND;
    v0_ ^= m;
  }
  uint64_t b = uint64_t{len} << 56;
  // Cases fall through to gather the leftover bytes. For 11 bytes, one word is already compressed
  // and n is 3, so p[2], p[1] and p[0] join the length in b.
  switch (n) {
    case 7:
      b |= uint64_t{p[6]} << 48;
      [[fallthrough]];
    case 6:
      b |= uint64_t{p[5]} << 40;
      [[fallthrough]];
    case 5:
      b |= uint64_t{p[4]} << 32;
      [[fallthrough]];
    case 4:
      b |= uint64_t{p[3]} << 24;
      [[fallthrough]];
    case 3:
      b |= uint64_t{p[2]} << 16;
      [[fallthrough]];
    case 2:
      b |= uint64_t{p[1]} << 8;
      [[fallthrough]];
    case 1:
      b |= uint64_t{p[0]};
      break;
    default:
      break;
  }
  v3_ ^= b;
  SIPROUND;
  v0_ ^= b;
  v2_ ^= 0xff;
  SIPROUND;
  SIPROUND;
  SIPROUND;
  return v0_ ^ v1_ ^ v2_ ^ v3_;
}

#undef SIPROUND

}  // namespace vorara_max
