// json.dumps and json.loads as the module-function dispatcher calls them.
#pragma once

#include <span>

#include "vorara-max/errors.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;

// The keyword names have been checked against the function's own list already.
VmResult<Value> json_dumps_entry(Machine& m, std::span<const Value> args,
                                 std::span<const KeywordArg> kwargs);
VmResult<Value> json_loads_entry(Machine& m, std::span<const Value> args,
                                 std::span<const KeywordArg> kwargs);

}  // namespace vorara_max
