// A reader for the common shape of an action payload, straight from its text: one flat object of
// plain ASCII strings, numbers, booleans and short number arrays. It reads only what it can read
// exactly as the nlohmann tree would; any other text (escapes, non-ASCII bytes, many fields, deep
// nesting, numbers out of range, a BOM, bad JSON) is left to the tree, which then decides.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk3d::action {

// Plain members without initialisers: a payload's fields are written only as they are read, so
// making one costs nothing up front.
struct TextValue {
  enum class Type : uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
  Type type;
  bool boolean;
  // Integer for negative whole numbers, Unsigned for the others, Float for fractions and for
  // whole numbers that fit neither, as the tree keeps them.
  union {
    int64_t integer;
    uint64_t unsigned_integer;
    double floating;
  };
  std::string_view string;  // the bytes between the quotes

  bool is_number() const { return type == Type::Integer || type == Type::Unsigned || type == Type::Float; }
  // The number as f32, converted from what the tree stores so rounding is the same.
  float to_float() const {
    return type == Type::Integer    ? static_cast<float>(integer)
           : type == Type::Unsigned ? static_cast<float>(unsigned_integer)
                                    : static_cast<float>(floating);
  }
};

struct TextField {
  std::string_view key;
  TextValue value;
  uint32_t array_size;  // of an Array value
  std::array<TextValue, 4> elements;  // its first four elements; nested arrays and objects by type only
};

class TextPayload {
 public:
  static constexpr size_t kMaxFields = 16;

  TextPayload() {}  // NOLINT: leaves the fields unwritten on purpose

  // False when the text is not a payload of the common shape; the fields then mean nothing.
  bool read(std::string_view text);

  // The field of that key; of repeated keys the last, as the tree keeps it.
  const TextField* find(std::string_view key) const {
    for (size_t i = count_; i-- > 0;)
      if (fields_[i].key == key) return &fields_[i];
    return nullptr;
  }

 private:
  std::array<TextField, kMaxFields> fields_;
  size_t count_ = 0;
  friend class TextReader;
};

}  // namespace vesk3d::action
