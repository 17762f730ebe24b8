// NativeObject: the interface of every native class (heap objects of the Native kind).
//
// The operations are virtual functions in their fixed slot order; every one but the type
// identity, type name and repr has a default. A native object that owns Values must report
// them through references(), or the cycle collector treats them as held from outside.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorara-max/dict_key.h"
#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;
struct BoundArgs;  // bound arguments of a native method call (argument binding)

// A fixed 128-bit value per native class, compared to recognise a class.
struct NativeTypeId {
  uint64_t hi = 0;
  uint64_t lo = 0;
  friend bool operator==(const NativeTypeId&, const NativeTypeId&) = default;
};

// One step of iteration by index.
struct NativeIterStep {
  enum class Kind : uint8_t { Item, End, Unsupported } kind = Kind::Unsupported;
  Value item;  // a new reference, for Item
};

// What an attribute read answers for a name.
struct NativeAttrValue {
  struct None {};
  // An integer of the full unsigned 64-bit range (packed handles, content keys).
  struct Unsigned {
    uint64_t value;
  };
  // `Value` is borrowed: the reader takes its own reference.
  std::variant<Value, None, bool, int64_t, double, std::string, Unsigned> v;
};

using NativeMethodFn = VmResult<Value> (*)(Machine& machine, Value receiver, const BoundArgs& args);

struct NativeMethod {
  std::string_view name;
  std::string_view signature;  // such as "compile(pattern, flags=0)"
  NativeMethodFn function;
};

// The entry named `name` in a method table (one of the static tables native classes answer
// with), or null. The answers are remembered per thread by table and name characters, so a
// name called again skips the scan.
const NativeMethod* native_method_named(std::span<const NativeMethod> table, std::string_view name);

class NativeObject {
 public:
  virtual ~NativeObject() = default;

  virtual NativeTypeId type_id() const = 0;
  virtual std::string debug_text() const { return std::string(type_name()); }
  virtual std::string_view type_name() const = 0;
  virtual std::string repr() const = 0;
  // Appends every Value the object owns (one reference each).
  virtual void references(std::vector<Value>& out) const { (void)out; }
  virtual std::optional<uint64_t> length() const { return std::nullopt; }
  virtual NativeIterStep iterate(uint64_t position) const {
    (void)position;
    return {};
  }
  // Absent when the object has no attribute of that name.
  virtual std::optional<NativeAttrValue> get_attr(std::string_view name) const {
    (void)name;
    return std::nullopt;
  }
  virtual std::optional<std::string> rename_method(std::string_view name) const {
    (void)name;
    return std::nullopt;
  }
  // __format__ with a format-spec text: a text, an exception, or not handled (absent).
  virtual std::optional<VmResult<std::string>> format(std::string_view spec) const {
    (void)spec;
    return std::nullopt;
  }
  // Not handled (absent) means the object is keyed by identity.
  virtual std::optional<DictKey> dict_key() const { return std::nullopt; }
  // A static table per class.
  virtual std::span<const NativeMethod> methods() const { return {}; }
  // Further class names that isinstance accepts for this object.
  virtual std::vector<std::string_view> extra_class_names() const { return {}; }
};

// The concrete object behind `obj` when its class is T (T declares `static constexpr
// NativeTypeId kTypeId`), else null.
template <class T>
T* native_cast(NativeObject* obj) {
  return obj && obj->type_id() == T::kTypeId ? static_cast<T*>(obj) : nullptr;
}
template <class T>
const T* native_cast(const NativeObject* obj) {
  return obj && obj->type_id() == T::kTypeId ? static_cast<const T*>(obj) : nullptr;
}

}  // namespace vorara_max
