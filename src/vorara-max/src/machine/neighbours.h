// The services of neighbouring parts of the machine that imports, module attributes and
// iteration call: special-method calls, class hooks, attribute lookup and calls (the call
// machinery), builtin iterators (the container types) and file lines (the file layer). Each
// one is a single function here, so that its owner fills in one body; until then it fails
// with the text the running instruction gives for an operation this machine does not offer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/machine.h"

namespace vorara_max {

// SystemError "Dez 解释器不认识扩展指令 0x…" naming the instruction being executed.
PyErr not_offered_yet(const Machine& m);

// call_special_method: method `name` of the value's class (an instance's class, a class's
// metaclass, a native object's method table) called with the value and `args` (borrowed);
// none when there is no such method or the value has no class to look in.
std::optional<VmResult<Value>> call_special(Machine& m, Value v, std::string_view name,
                                            std::span<const Value> args);
// has_special_method: whether that lookup finds `name`.
bool has_special(Machine& m, Value v, std::string_view name);
// call_class_hook: when `cls` is a class whose method order holds `name`, that attribute
// (staticmethod or classmethod unwrapped) called with the class; none otherwise.
std::optional<VmResult<Value>> call_class_hook(Machine& m, Value cls, std::string_view name);
// Whether class `cls` has `name` along its method order (class_lookup).
bool class_defines(Machine& m, Value cls, std::string_view name);
// make_iterator: the iterator of a builtin value (iterators and generators themselves).
VmResult<Value> make_builtin_iterator(Machine& m, Value v);
// get_attr of any value; a new reference.
VmResult<Value> attribute_of(Machine& m, Value v, std::string_view name);
// call_from_native: calls `callable` with positional `args` (borrowed), running script code
// to its return; a new reference.
VmResult<Value> call_value(Machine& m, Value callable, std::span<const Value> args);
// The lines of a file object as a new list (file_iteration without the iterator): a text
// file's remaining lines, moving its position to the end; a binary file's readlines().
VmResult<Value> file_lines(Machine& m, Value file);
// next() of a file object: its next line, none at its end (file_next_line).
VmResult<std::optional<Value>> file_next(Machine& m, Value file);

}  // namespace vorara_max
