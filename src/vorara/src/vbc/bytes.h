// Little-endian byte writing and bounds-checked reading for the VBC codec.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorara::detail {

// Appends integers low byte first to a vector the caller owns and must keep alive. Bytes already
// in the vector stay, so size() and the offsets for patch_u32 count from the start of the vector,
// not from where this writer began.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
  void u8(uint8_t v) { out_.push_back(v); }
  // 0x1234 is stored as 34 12.
  void u16(uint16_t v) {
    out_.push_back(static_cast<uint8_t>(v));
    out_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void bytes(std::string_view b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  size_t size() const { return out_.size(); }
  // Overwrites a 32-bit field written earlier at `at`.
  void patch_u32(size_t at, uint32_t v) {
    // Replaces four existing bytes and never grows the vector, so at + 4 must not exceed size().
    // Take `at` from size() just before writing the placeholder.
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }

 private:
  std::vector<uint8_t>& out_;
};

// Reads from a fixed window; every read checks the bytes that remain first, so a length
// field is only used after the bytes it announces are known to exist.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
  // pos_ never passes data_.size(), so this subtraction cannot wrap.
  size_t remaining() const { return data_.size() - pos_; }
  size_t position() const { return pos_; }
  bool at_end() const { return pos_ == data_.size(); }

  bool u8(uint8_t& v) {
    if (remaining() < 1) return false;
    v = data_[pos_++];
    return true;
  }
  bool u16(uint16_t& v) {
    if (remaining() < 2) return false;
    v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool u32(uint32_t& v) {
    if (remaining() < 4) return false;
    v = 0;
    // The cast comes before the shift because a byte promotes to signed int, where a shift by 24
    // could reach the sign bit.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return true;
  }
  // Hands out a view, not a copy, so it is valid only while the underlying data lives. On failure
  // neither `out` nor the position changes.
  bool take(size_t n, std::span<const uint8_t>& out) {
    if (remaining() < n) return false;
    out = data_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  bool text(size_t n, std::string& out) {
    std::span<const uint8_t> b;
    if (!take(n, b)) return false;
    out.assign(reinterpret_cast<const char*>(b.data()), b.size());
    return true;
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// Unlike ByteReader, the load functions check no bounds: the caller must know that two or four
// bytes exist at p.
inline uint16_t load_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t load_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// 32-bit FNV-1a: xor first, then multiply, wrapping modulo 2^32. Empty input gives the starting
// value 0x811C9DC5.
inline uint32_t fnv1a(std::span<const uint8_t> bytes) {
  uint32_t h = 0x811C9DC5u;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x01000193u;
  }
  return h;
}

}  // namespace vorara::detail
