// The method objects of builtin values: TypeMethod (str.upper), BoundNative ('ab'.upper, a
// native object's method) and BaseOp ([].__len__), the Implementation behind
// sys.implementation, the isinstance test against builtin classes, and native attribute reads.
//
// All four are native classes. Calling one runs its "__call__" entry, which reaches the call
// functions below through the machine's ObjectCalls table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vorara-max/builtin_id.h"
#include "vorara-max/list_method_code.h"
#include "vorara-max/classes/object_calls.h"
#include "vorara-max/native.h"
#include "vorara-max/objects.h"

namespace vorara_max {

struct Machine;
struct Heap;

// "method_descriptor": method `ty` of the builtin class `op`.
class TypeMethod final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x566f7261526154ull, 0x7970654d6574686full};
  TypeMethod(SharedName ty, BuiltinId op) : ty(ty), op(op) {}
  SharedName ty;
  BuiltinId op;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "method_descriptor"; }
  std::string repr() const override;
  std::span<const NativeMethod> methods() const override;
  // `__name__` and `__qualname__` ("list.append").
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
};

// "builtin_function_or_method": method `name` bound to `obj` (one reference held).
class BoundNative final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x566f726152614276ull, 0x6f756e644e617469ull};
  BoundNative(Value obj, std::string name, std::string owner)
      : obj(obj), name(std::move(name)), owner(std::move(owner)), list_code(list_method_code(this->name)) {}
  Value obj;
  std::string name;
  std::string owner;  // the receiver's type name when the method was read
  // The list method of the name, found once: a call on an exact list goes to it by number.
  ListMethodCode list_code;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "builtin_function_or_method"; }
  std::string repr() const override;
  void references(std::vector<Value>& out) const override { out.push_back(obj); }
  std::span<const NativeMethod> methods() const override;
  // `__self__` (the receiver), `__name__` and `__qualname__` ("list.append").
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
};

// "method-wrapper": special method `op` bound to the builtin value `value` (one reference);
// also `__get__`, `__set__` and `__delete__` of a property, staticmethod or classmethod.
class BaseOp final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x566f72615261426full, 0x6173654f70577270ull};
  BaseOp(Value value, SharedName op) : value(value), op(op) {}
  Value value;
  SharedName op;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "method-wrapper"; }
  std::string repr() const override;
  void references(std::vector<Value>& out) const override { out.push_back(value); }
  std::span<const NativeMethod> methods() const override;
  // `__self__` and `__name__`; `__qualname__` needs the value's type name (native_attribute).
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
};

// sys.implementation: name 'vorara', cache_tag None.
class Implementation final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x566f726152614966ull, 0x6d706c656d656e74ull};
  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override { return "Implementation"; }
  std::string_view type_name() const override { return "SimpleNamespace"; }
  std::string repr() const override { return "namespace(name='vorara', cache_tag=None)"; }
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
};

// New method objects (a new reference each); the receivers gain a reference.
Value make_type_method(Machine& m, std::string_view name, BuiltinId owner);
Value make_bound_native(Machine& m, Value receiver, std::string_view name);
Value make_base_op(Machine& m, Value receiver, std::string_view name);
Value make_implementation(Machine& m);

// Calling the method objects with the call's positional and keyword arguments (borrowed).
VmResult<Value> type_method_call(Machine& m, const ObjectCalls& calls, Value method,
                                 std::span<const Value> args, Keywords kwargs);
VmResult<Value> bound_native_call(Machine& m, const ObjectCalls& calls, Value method,
                                  std::span<const Value> args, Keywords kwargs);
VmResult<Value> base_op_call(Machine& m, const ObjectCalls& calls, Value method,
                             std::span<const Value> args, Keywords kwargs);

// isinstance(value, builtin class) without script code; `object` holds every value.
bool builtin_isinstance(const Heap& heap, Value v, BuiltinId cls);

// The value at `index`, or TypeError "{name}() 缺少参数".
VmResult<Value> wrapper_arg(std::span<const Value> args, size_t index, std::string_view name);

// native_getattr, the attribute read of native objects: the object's own attribute answer, a
// BoundNative for a name of its method table, or AttributeError; none (not handled) for other
// values. (The VM core's native_getattr service answers every value through it.)
std::optional<VmResult<Value>> native_attribute(Machine& m, Value v, std::string_view name);

// A native attribute answer as a Value (a new reference).
Value native_attr_to_value(Machine& m, const NativeAttrValue& attr);

}  // namespace vorara_max
