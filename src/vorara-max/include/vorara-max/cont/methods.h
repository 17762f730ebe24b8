// The methods of builtin values: int, float, list, tuple, dict and set (str, bytes and
// bytearray have their own families), with the shared arity rule.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/heap.h"
#include "vorara-max/host.h"
#include "vorara-max/list_method_code.h"

namespace vorara_max {

struct Machine;
struct ScriptCalls;

// A method call on a builtin receiver (an instance of a builtin subclass through its
// __vp_value__): a new reference, the error, or none when not handled here (str, bytes,
// bytearray and host objects, whose families answer elsewhere). Arguments are borrowed.
std::optional<VmResult<Value>> call_builtin_method(Machine& m, const ScriptCalls& calls, Value receiver,
                                                   std::string_view name, std::span<const Value> args,
                                                   std::span<const ValueKeyword> kwargs);
// The method `code` (found from `name`, which the errors give) of an exact list.
VmResult<Value> list_method_of_code(Machine& m, const ScriptCalls& calls, Value list, ListMethodCode code,
                                    std::string_view name, std::span<const Value> args,
                                    std::span<const ValueKeyword> kwargs);
// The methods of a set receiver.
VmResult<Value> set_method(Machine& m, Value receiver, std::string_view name, std::span<const Value> args,
                           std::span<const ValueKeyword> kwargs);

// TypeError "{name}() takes {n} argument{s} ({given} given)" unless min <= given <= max.
VmResult<void> check_method_arity(std::string_view name, size_t given, size_t min, size_t max);
// A new set of the items of any iterable (its TypeErrors: not iterable, unhashable element).
VmResult<Value> set_from_iterable(Heap& heap, Value iterable);

}  // namespace vorara_max
