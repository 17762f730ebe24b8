// A checked reader of flatbuffer tables: every position is tested against the buffer before it
// is read, and a failed test marks the reader broken instead of reading outside.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bytes.h"

namespace rizudurize::detail {

class FlatReader {
 public:
  explicit FlatReader(std::span<const uint8_t> buf) : buf_(buf) {}

  bool broken() const { return broken_; }
  std::span<const uint8_t> bytes() const { return buf_; }

  // A table position, or none (and broken) when it or its vtable does not fit.
  std::optional<uint64_t> table_at(uint64_t pos) {
    if (!fits(buf_, pos, 4)) return bad();
    int64_t vt = static_cast<int64_t>(pos) - static_cast<int32_t>(le32(buf_, pos));
    if (vt < 0 || !fits(buf_, static_cast<uint64_t>(vt), 4)) return bad();
    uint16_t vt_size = le16(buf_, static_cast<uint64_t>(vt));
    if (vt_size < 4 || (vt_size & 1) || !fits(buf_, static_cast<uint64_t>(vt), vt_size)) return bad();
    return pos;
  }
  std::optional<uint64_t> root() {
    if (!fits(buf_, 0, 4)) return bad();
    return table_at(le32(buf_, 0));
  }

  // The position of field n of a table when present and `size` bytes fit there.
  std::optional<uint64_t> field(uint64_t table, uint32_t n, uint64_t size) {
    uint64_t vt = table - static_cast<int32_t>(le32(buf_, table));
    uint16_t vt_size = le16(buf_, vt);
    uint64_t slot = 4 + 2 * uint64_t{n};
    if (slot + 2 > vt_size) return std::nullopt;
    uint16_t off = le16(buf_, vt + slot);
    if (off == 0) return std::nullopt;
    if (!fits(buf_, table + off, size)) return bad();
    return table + off;
  }

  std::optional<uint8_t> u8(uint64_t table, uint32_t n) {
    auto at = field(table, n, 1);
    if (!at) return std::nullopt;
    return buf_[*at];
  }
  std::optional<uint32_t> u32(uint64_t table, uint32_t n) {
    auto at = field(table, n, 4);
    if (!at) return std::nullopt;
    return le32(buf_, *at);
  }
  std::optional<int32_t> i32(uint64_t table, uint32_t n) {
    auto v = u32(table, n);
    if (!v) return std::nullopt;
    return static_cast<int32_t>(*v);
  }

  struct Vec {
    uint64_t start = 0;  // first element
    uint32_t count = 0;
  };
  // A vector field whose `count` elements of `elem` bytes each lie in the buffer.
  // With `soft`, a vector that does not fit is just absent and the reader stays sound.
  std::optional<Vec> vec(uint64_t table, uint32_t n, uint64_t elem, bool soft = false) {
    auto at = field(table, n, 4);
    if (!at) return std::nullopt;
    uint64_t v = *at + le32(buf_, *at);
    if (!fits(buf_, v, 4) || !fits(buf_, v + 4, uint64_t{le32(buf_, v)} * elem)) {
      if (soft) return std::nullopt;
      return bad();
    }
    return Vec{v + 4, le32(buf_, v)};
  }
  // A table held in field n (through its offset), or none.
  std::optional<uint64_t> sub_table(uint64_t table, uint32_t n) {
    auto at = field(table, n, 4);
    if (!at) return std::nullopt;
    return table_at(*at + le32(buf_, *at));
  }
  // Element i of a vector of tables.
  std::optional<uint64_t> table_elem(const Vec& v, uint32_t i) {
    uint64_t at = v.start + 4 * uint64_t{i};
    return table_at(at + le32(buf_, at));
  }
  int32_t i32_elem(const Vec& v, uint32_t i) const {
    return static_cast<int32_t>(le32(buf_, v.start + 4 * uint64_t{i}));
  }

 private:
  std::nullopt_t bad() {
    broken_ = true;
    return std::nullopt;
  }

  std::span<const uint8_t> buf_;
  bool broken_ = false;
};

}  // namespace rizudurize::detail
