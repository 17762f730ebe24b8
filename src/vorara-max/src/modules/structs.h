// The struct module: packed binary records described by format strings.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vorara-max/binding/native_table.h"
#include "vorara-max/errors.h"
#include "vorara-max/heap.h"

namespace vorara_max::struct_module {

struct StructItem {
  uint64_t count = 1;
  uint8_t code = 0;
};

struct StructFormat {
  std::vector<StructItem> items;
  bool native_mode = true;  // "@" or no prefix: alignment, and the codes n, N and P
  bool little_endian = true;
};

struct StructLayout {
  struct Item {
    uint64_t offset = 0;
    uint64_t size = 0;  // of one element
  };
  std::vector<Item> items;
  uint64_t total = 0;  // at most 2^63 - 1
};

// The format of a str (its UTF-8 bytes), bytes or bytearray.
VmResult<StructFormat> parse_struct_format(const Heap& heap, Value format);
VmResult<StructLayout> struct_layout(const StructFormat& format);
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
