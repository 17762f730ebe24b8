// The attribute builtins beside the VM core's read and store: delattr, object.__setattr__
// with the plain store behind it, and the wrappers staticmethod, classmethod and property.
#pragma once

#include <span>
#include <string_view>

#include "vorara-max/classes/object_calls.h"
#include "vorara-max/objects.h"

namespace vorara_max {

struct Machine;

// del obj.name: a data descriptor's __delete__ when the class has descriptors, else the
// object's own entry. None, or AttributeError "'{type}' object has no attribute '{name}'".
VmResult<Value> delattr_value(Machine& m, const ObjectCalls& calls, Value obj,
                              std::string_view name);

// The store that never calls a user __setattr__: a class's own attributes (noting a new
// __setattr__), an instance's property setter or its own attributes. Not handled (false) for
// any other value. The value is borrowed.
VmResult<bool> store_attr_plain(Machine& m, const ObjectCalls& calls, Value obj,
                                std::string_view name, Value value);

// object.__setattr__(obj, name, value).
VmResult<Value> object_setattr(Machine& m, const ObjectCalls& calls, std::span<const Value> args);

// staticmethod(f), classmethod(f), property(fget[, fset]): TypeError "参数个数不对" for
// another count.
VmResult<Value> make_method_wrapper(Machine& m, DescriptorSort sort, std::span<const Value> args);

}  // namespace vorara_max
