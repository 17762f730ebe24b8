// The bodies of the object builtins: text and output (print, str, repr, ascii, format),
// attributes (getattr, hasattr, setattr, delattr, object.__getattribute__), types
// (isinstance, issubclass, callable, type, object, super, __typename__, vars, dir, hash), the
// class builtins, and the host and compiler-support builtins (_call, msg, __import__,
// globals, __unpack_ex__, __apply__, __defaults__, __kwdefaults__, __closure__,
// __raise_from__, __merge__, __form__, __unbound__, module functions and exception classes).
//
// They run after the builtin pipeline's keyword check; print, str, repr, msg and format take
// the special-method text themselves, so they are right also when called directly.
#pragma once

#include <optional>
#include <span>

#include "vorara-max/builtin_id.h"
#include "vorara-max/classes/object_calls.h"

namespace vorara_max {

struct Machine;

// The body of `id` when it is one of the builtins above; none for any other builtin.
std::optional<VmResult<Value>> object_builtin_body(Machine& m, const ObjectCalls& calls,
                                                   BuiltinId id, std::span<const Value> args,
                                                   Keywords kwargs);

// The pipeline's special-method step for these builtins: print, msg, str and repr when an
// argument needs special text, format when its value defines __format__; none otherwise.
std::optional<VmResult<Value>> object_builtin_special(Machine& m, const ObjectCalls& calls,
                                                      BuiltinId id, std::span<const Value> args,
                                                      Keywords kwargs);

}  // namespace vorara_max
