// What the three sources of the object builtins share: the groups' bodies and small helpers.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vorara-max/machine.h"
#include "vorara-max/machine/object_builtins.h"

namespace vorara_max::object_builtins {

using Args = std::span<const Value>;

// TypeError "{name}() takes {what} ({given} given)".
PyErr arity(std::string_view name, size_t given, size_t min, size_t max);
PyErr type_error(std::string message);
// The text of a str, or none.
std::optional<std::string> str_text(const Heap& heap, Value v);
// Drops an error; when it stands for the pending exception, that object goes too.
void discard_error(Machine& m, const PyErr& err);
// Whether the value's class (a class's metaclass) defines __format__.
bool defines_format(const Heap& heap, Value v);

std::optional<VmResult<Value>> text_body(Machine& m, const ObjectCalls& calls, BuiltinId id,
                                         Args args, Keywords kwargs);
std::optional<VmResult<Value>> type_body(Machine& m, const ObjectCalls& calls, BuiltinId id,
                                         Args args, Keywords kwargs);
std::optional<VmResult<Value>> host_body(Machine& m, const ObjectCalls& calls, BuiltinId id,
                                         Args args, Keywords kwargs);

// __kwdefaults__(function, {k1: v1, ...}) with the dict's pairs still words on the stack: the
// function value that call would return (a new reference) when it is the one already made
// for these defaults; none when the call must run.
std::optional<Value> kwdefaults_cached(Machine& m, Value function, std::span<const uint64_t> pairs);
// __defaults__(function, names, d1, ...), the call that makes a def's or a lambda's function
// value, without the builtin call pipeline: the value (a new reference; the one already made
// for these names and defaults where there is one), or none when the call must run (it then
// raises what is wrong). It runs no script code.
std::optional<Value> defaults_made(Machine& m, Args args);

}  // namespace vorara_max::object_builtins
