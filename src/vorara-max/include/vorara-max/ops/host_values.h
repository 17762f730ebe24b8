// VM values in the form they travel to the runtime, and the lookups the attribute access of
// forms and host objects uses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "vorara-max/host.h"
#include "vorara-max/objects.h"

namespace vorara_max {

struct Machine;

// Numbers, texts, byte strings, lists, tuples and dicts by value, host objects and forms as
// Host paths, every other value as the Str of its text form. A list, tuple or dict met again
// inside itself becomes Str "[...]"; nesting of any depth is walked without native recursion.
HostValue to_host_value(const Machine& m, Value v);

// The host's answer for attribute `name` of the object at `path`; the error is the host's
// text ("AttributeError: …"), for pyerr_from_host_error in attribute mode.
HostResult<HostValue> host_object_attr(Machine& m, const HostPath& path, std::string_view name);

// The entry named "{prefix}.{name}" (a form's method), or null.
const std::pair<std::string, Value>* find_qualified_function(
    std::span<const std::pair<std::string, Value>> functions, std::string_view prefix,
    std::string_view name);

// Name `index` of the running frame's code object; an empty name outside its tables.
SharedName code_name_at(const Machine& m, size_t index);

}  // namespace vorara_max
