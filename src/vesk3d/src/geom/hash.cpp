// SipHash-1-3: one compression round per 8-byte word, three finalisation rounds.
#include "vesk3d/geom/hash.h"

#include <bit>
#include <cstring>

namespace vesk3d {

namespace {

inline void sip_round(uint64_t (&v)[4]) {
  v[0] += v[1];
  v[1] = std::rotl(v[1], 13) ^ v[0];
  v[0] = std::rotl(v[0], 32);
  v[2] += v[3];
  v[3] = std::rotl(v[3], 16) ^ v[2];
  v[0] += v[3];
  v[3] = std::rotl(v[3], 21) ^ v[0];
  v[2] += v[1];
  v[1] = std::rotl(v[1], 17) ^ v[2];
  v[2] = std::rotl(v[2], 32);
}

}  // namespace

void SipHasher13::absorb(uint64_t m) {
  v_[3] ^= m;
  sip_round(v_);
  v_[0] ^= m;
}

// The digest depends only on the byte sequence, not on how the calls split it. The first loop tops
// up a pending partial word, the middle loop takes whole words, and the last keeps the rest.
// Writing 3 bytes and then 7 uses five to complete a word and leaves two in tail_.
void SipHasher13::write(const void* data, size_t len) {
  const auto* p = static_cast<const uint8_t*>(data);
  length_ += len;
  while (len > 0 && tail_len_ != 0) {
    tail_ |= static_cast<uint64_t>(*p++) << (8 * tail_len_);
    --len;
    if (++tail_len_ == 8) {
      absorb(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
  for (; len >= 8; len -= 8, p += 8) {
    uint64_t m = 0;
    for (int i = 7; i >= 0; --i) m = (m << 8) | p[i];
    absorb(m);
  }
  for (; len > 0; --len) tail_ |= static_cast<uint64_t>(*p++) << (8 * tail_len_++);
}

void SipHasher13::write_u32(uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  write(b, 4);
}

void SipHasher13::write_u64(uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  write(b, 8);
}

// Hashes the bit pattern, so 0.0 and -0.0 give different results although they compare equal.
void SipHasher13::write_f32(float v) { write_u32(std::bit_cast<uint32_t>(v)); }

uint64_t SipHasher13::finish() const {
  // Finalising a copy leaves the running state alone, so more data may be written afterwards.
  uint64_t v[4] = {v_[0], v_[1], v_[2], v_[3]};
  // The tail fills at most the low seven bytes, leaving the top byte for the length modulo 256.
  // That length tells an empty input from a single zero byte.
  uint64_t b = (length_ << 56) | tail_;
  v[3] ^= b;
  sip_round(v);
  v[0] ^= b;
  v[2] ^= 0xff;
  for (int i = 0; i < 3; ++i) sip_round(v);
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

uint64_t siphash13(std::span<const uint8_t> bytes) {
  SipHasher13 h;
  h.write(bytes);
  return h.finish();
}

}  // namespace vesk3d
