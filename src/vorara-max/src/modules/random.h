// The random module's native class `Random`, seeding, and its table of entries.
#pragma once

#include <optional>
#include <span>

#include "vorara-max/binding/native_table.h"
#include "vorara-max/heap.h"
#include "vorara-max/native.h"
#include "vorara-max/random_mt.h"

namespace vorara_max::random_module {

// A generator of its own; holds no values.
class RandomObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x766f726172612e72ull, 0x616e646f6d000001ull};
  Mt mt;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "Random"; }
  std::string repr() const override { return "<random.Random object>"; }
  std::span<const NativeMethod> methods() const override;
};

// Seeds from an integer, an integral float or (absent or None) the clock; TypeError for any
// other value, the generator unchanged.
VmResult<void> seed_from_value(const Heap& heap, Mt& mt, std::optional<Value> v);

// The module's entries in table order.
std::span<const NativeEntry> entries();

}  // namespace vorara_max::random_module
