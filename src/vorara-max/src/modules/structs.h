// The struct module: packed binary records described by format strings.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "vorara-max/binding/native_table.h"
#include "vorara-max/errors.h"
#include "vorara-max/heap.h"

namespace vorara_max::struct_module {

// A short list kept inline: most formats have a handful of items, and a call should not pay
// an allocation for them.
template <class T, size_t N>
class InlineList {
 public:
  void push_back(const T& v) {
    if (size_ < N)
      inline_[size_] = v;
    else
      spill_.push_back(v);
    ++size_;
  }
  size_t size() const { return size_; }
  const T& operator[](size_t i) const { return i < N ? inline_[i] : spill_[i - N]; }

 private:
  std::array<T, N> inline_{};
  std::vector<T> spill_;
  size_t size_ = 0;
};

struct StructItem {
  uint64_t count = 1;
  uint8_t code = 0;
};

struct StructFormat {
  InlineList<StructItem, 12> items;
  bool native_mode = true;  // "@" or no prefix: alignment, and the codes n, N and P
  bool little_endian = true;
};

struct StructLayout {
  struct Item {
    uint64_t offset = 0;
    uint64_t size = 0;  // of one element
  };
  InlineList<Item, 12> items;
  uint64_t total = 0;  // at most 2^63 - 1
  uint64_t values = 0;  // how many values packing takes
};

// The format of a str (its UTF-8 bytes), bytes or bytearray.
VmResult<void> parse_struct_format(const Heap& heap, Value format, StructFormat& out);
VmResult<void> struct_layout(const StructFormat& format, StructLayout& out);
// Writes the values into `out`, a zero-filled record of layout.total bytes.
VmResult<void> struct_pack_values(const Heap& heap, const StructFormat& format, const StructLayout& layout,
                                  std::span<const Value> values, uint8_t* out);
// The tuple of the values in exactly layout.total bytes.
Value struct_unpack_values(Heap& heap, const StructFormat& format, const StructLayout& layout, const uint8_t* in);
// An offset made absolute against a buffer of `length` bytes.
VmResult<uint64_t> struct_offset_arg(const Heap& heap, Value v, uint64_t length);

// IEEE 754 binary16, rounding to nearest with ties to even; OverflowError past 65504.
VmResult<uint16_t> binary16_bits(double x);
double binary16_value(uint16_t bits);

NativeModuleRow row();

}  // namespace vorara_max::struct_module
