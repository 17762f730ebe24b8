// Little-endian reads from a byte span; the caller has checked the range.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace rizudurize::detail {

inline uint16_t le16(std::span<const uint8_t> b, uint64_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
inline uint32_t le32(std::span<const uint8_t> b, uint64_t at) {
  return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) |
         (uint32_t{b[at + 3]} << 24);
}
inline bool fits(std::span<const uint8_t> b, uint64_t at, uint64_t len) {
  return at <= b.size() && len <= b.size() - at;
}

}  // namespace rizudurize::detail
