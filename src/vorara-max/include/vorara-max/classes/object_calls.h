// ObjectCalls: the services of the call machinery that classes, method objects and the
// object builtins use to run script code and reach attributes.
//
// Calling values, attribute access and method dispatch belong to the VM core's call layer;
// the object model receives them as this table (like SpecialMethodCall of the operators), so
// that the rules stay here and the calls stay there. A service left null answers SystemError.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vorara-max/errors.h"
#include "vorara-max/host.h"
#include "vorara-max/ops/special.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;

using Keywords = std::span<const ValueKeyword>;

struct ObjectCalls {
  // Calls any callable with borrowed arguments: a new reference or the callee's error.
  VmResult<Value> (*call_object)(Machine& m, Value callee, std::span<const Value> args,
                                 Keywords kwargs) = nullptr;
  // A special method of the value's class (metaclass, native method table); none when absent.
  SpecialMethodCall call_special = nullptr;
  // Attribute read, store and method call on every kind of value.
  VmResult<Value> (*get_attr)(Machine& m, Value v, std::string_view name) = nullptr;
  VmResult<void> (*set_attr)(Machine& m, Value v, std::string_view name, Value value) = nullptr;
  // get_attr for a caller that drops a plain miss: sets *missing instead of building the
  // AttributeError where it can; when null, get_attr serves.
  VmResult<Value> (*get_attr_or_miss)(Machine& m, Value v, std::string_view name,
                                      bool* missing) = nullptr;
  VmResult<Value> (*call_method)(Machine& m, Value receiver, std::string_view name,
                                 std::span<const Value> args, Keywords kwargs) = nullptr;
  // A method of a native object's method table, bound by its signature; none when the table
  // has no such method.
  std::optional<VmResult<Value>> (*call_native_method)(Machine& m, Value native,
                                                       std::string_view name,
                                                       std::span<const Value> args,
                                                       Keywords kwargs) = nullptr;
  // Runs the __hash__ of instances (also inside tuples) about to become keys.
  VmResult<void> (*prepare_key_hash)(Machine& m, Value key) = nullptr;
  // Told of every change to a class's own attributes (cached lookups go stale).
  void (*class_attrs_changed)(Machine& m) = nullptr;
  // Item access and iteration of builtin values.
  VmResult<Value> (*get_item)(Machine& m, Value container, Value key) = nullptr;
  VmResult<void> (*set_item)(Machine& m, Value container, Value key, Value value) = nullptr;
  VmResult<void> (*del_item)(Machine& m, Value container, Value key) = nullptr;
  VmResult<Value> (*make_iterator)(Machine& m, Value iterable) = nullptr;
  // An instance lookup that skips the class's own __getattribute__, a class lookup that skips
  // its metaclass's; none: neither an instance nor a class.
  std::optional<VmResult<Value>> (*instance_attr_plain)(Machine& m, Value v,
                                                        std::string_view name) = nullptr;
  // All items of an iterable, generators and script iterators included (each a new
  // reference); when null, only builtin iterables are collected.
  VmResult<std::vector<Value>> (*collect_iterable)(Machine& m, Value iterable) = nullptr;
  // The module of that name (importing it on first use).
  VmResult<Value> (*import_module)(Machine& m, std::string_view name) = nullptr;
  // The functions of the builtin modules and of the native modules.
  VmResult<Value> (*call_module_function)(Machine& m, uint16_t index, std::span<const Value> args,
                                          Keywords kwargs) = nullptr;
  VmResult<Value> (*call_native_function)(Machine& m, uint16_t module, uint16_t entry,
                                          std::span<const Value> args, Keywords kwargs) = nullptr;
};

// The error for a service the table leaves null: the unknown-code error of CALL_OBJ, which
// the machine gives for everything it cannot run yet.
PyErr missing_service(std::string_view service);

// The machine's own table: the VM core's calls, attribute access and item access. Native
// method entries use the machine's `object_calls` when set (tests), else this one.
const ObjectCalls& core_object_calls();
const ObjectCalls& machine_object_calls(const Machine& m);

}  // namespace vorara_max
