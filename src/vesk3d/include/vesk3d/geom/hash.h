// SipHash-1-3 with the keys (0, 0): the content hash of meshes, textures and shaders, so that a
// hash is a stable number every part of the program (and a test) can compute from the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vesk3d {

// A hash fed in pieces; the pieces are simply concatenated (integers little-endian).
class SipHasher13 {
 public:
  void write(const void* data, size_t len);
  void write(std::span<const uint8_t> bytes) { write(bytes.data(), bytes.size()); }
  void write_u8(uint8_t v) { write(&v, 1); }
  void write_u32(uint32_t v);
  void write_u64(uint64_t v);
  void write_f32(float v);  // its IEEE bit pattern
  uint64_t finish() const;

 private:
  void absorb(uint64_t m);
  uint64_t v_[4] = {0x736f6d6570736575ULL, 0x646f72616e646f6dULL, 0x6c7967656e657261ULL,
                    0x7465646279746573ULL};
  uint64_t tail_ = 0;  // bytes not yet absorbed, little-endian
  size_t tail_len_ = 0;
  uint64_t length_ = 0;
};

uint64_t siphash13(std::span<const uint8_t> bytes);

}  // namespace vesk3d
