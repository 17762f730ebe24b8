// Instance creation: calling a class, the instance records, builtin values of builtin-type
// subclasses, and the __new__ / __init__ builtins of builtin types and of object.
#pragma once

#include <span>

#include "vorara-max/classes/object_calls.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;

// C(*args, **kwargs) for a class object without a metaclass __call__: a metaclass creates a
// class, _vp_call_ takes the whole call, __new__ is called, or a fresh instance (with its
// builtin value) goes through __init__.
VmResult<Value> call_class(Machine& m, const ObjectCalls& calls, Value cls,
                           std::span<const Value> args, Keywords kwargs);

// A new object record, or an exception record holding `args` when the class derives from a
// builtin exception class. The class gains a reference.
Value new_instance(Machine& m, Value cls, std::span<const Value> args);
// A new `object()` instance: no class, named "object", no attributes.
Value new_plain_object(Machine& m);

// Runs init(instance, *args, **kwargs); the caller's reference to the instance passes in and
// comes back as the result. TypeError "__init__() should return None" for another result.
VmResult<Value> call_init(Machine& m, const ObjectCalls& calls, Value instance, Value init,
                          std::span<const Value> args, Keywords kwargs);

// Stores the builtin value of an instance under "__vp_value__"; takes over the reference.
void set_vp_value(Machine& m, Value instance, Value value);

// The builtins BaseNew (__new__ of builtin types), ObjectNew (object.__new__) and BaseInit
// (__baseinit__).
VmResult<Value> base_new(Machine& m, const ObjectCalls& calls, std::span<const Value> args,
                         Keywords kwargs);
VmResult<Value> object_new(Machine& m, std::span<const Value> args);
VmResult<Value> base_init(Machine& m, const ObjectCalls& calls, std::span<const Value> args,
                          Keywords kwargs);

}  // namespace vorara_max
