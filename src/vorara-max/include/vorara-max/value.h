// Value: the VM's NaN-boxed 64-bit value word (floats, None, bools, small ints, heap handles).
//
// A word below 0xFFF9000000000000 is an IEEE double (the VM only ever stores the one canonical
// NaN 0x7FF8000000000000, so no float it makes reaches the tag range); otherwise the top 16
// bits are a tag and the rest its payload. Values are plain words: copying one copies no
// reference; the heap's incref / value_decref do the counting.
#pragma once

#include <bit>
#include <cstdint>

namespace vorara_max {

struct Value {
  uint64_t bits = 0;

  static constexpr uint64_t kTagMask = 0xFFFF000000000000ull;
  static constexpr uint64_t kTagNone = 0xFFF9000000000000ull;
  static constexpr uint64_t kTagBool = 0xFFFA000000000000ull;
  static constexpr uint64_t kTagInt = 0xFFFB000000000000ull;
  static constexpr uint64_t kTagHandle = 0xFFFC000000000000ull;
  static constexpr uint64_t kTagUnbound = 0xFFFD000000000000ull;
  static constexpr uint64_t kCanonicalNan = 0x7FF8000000000000ull;
  static constexpr int64_t kSmallIntMin = -(int64_t{1} << 47);
  static constexpr int64_t kSmallIntMax = (int64_t{1} << 47) - 1;

  static constexpr Value from_bits(uint64_t b) { return Value{b}; }
  // Any NaN, whatever its sign or payload, becomes the canonical one.
  static constexpr Value from_double(double d) {
    return Value{d != d ? kCanonicalNan : std::bit_cast<uint64_t>(d)};
  }
  static constexpr Value none() { return Value{kTagNone}; }
  static constexpr Value from_bool(bool b) { return Value{kTagBool | uint64_t{b}}; }
  // The caller guarantees fits_small_int(i); integers outside live on the heap as BigInt.
  static constexpr Value small_int(int64_t i) {
    return Value{kTagInt | (static_cast<uint64_t>(i) & 0x0000FFFFFFFFFFFFull)};
  }
  static constexpr Value handle(uint32_t slot) { return Value{kTagHandle | slot}; }
  static constexpr Value unbound() { return Value{kTagUnbound}; }

  static constexpr bool fits_small_int(int64_t i) { return i >= kSmallIntMin && i <= kSmallIntMax; }

  constexpr uint64_t tag() const { return bits & kTagMask; }
  // Tag 0xFFF8 is still read as a float; the VM never makes such a word.
  constexpr bool is_float() const { return bits < kTagNone; }
  constexpr bool is_none() const { return bits == kTagNone; }
  constexpr bool is_bool() const { return (bits & ~uint64_t{1}) == kTagBool; }
  constexpr bool is_small_int() const { return tag() == kTagInt; }
  constexpr bool is_handle() const { return tag() == kTagHandle; }
  constexpr bool is_unbound() const { return bits == kTagUnbound; }

  constexpr double as_double() const { return std::bit_cast<double>(bits); }
  constexpr bool as_bool() const { return (bits & 1) != 0; }
  // Sign-extends the 48-bit payload.
  constexpr int64_t as_small_int() const { return static_cast<int64_t>(bits << 16) >> 16; }
  constexpr uint32_t slot() const { return static_cast<uint32_t>(bits); }

  friend constexpr bool operator==(Value a, Value b) { return a.bits == b.bits; }
};

static_assert(sizeof(Value) == 8);

}  // namespace vorara_max
