// The bodies of the builtins that build collections from iterables or walk them: len, iter,
// next, list, tuple, set, dict, range, slice, enumerate, zip, map, filter, any, all, sum,
// sorted, reversed, min and max.
//
// They run inside the builtin call pipeline: generator arguments have been turned into lists
// already. enumerate, zip and reversed return lists; map and filter compute their whole
// result at the call and return an iterator over it.
#pragma once

#include <optional>
#include <span>

#include "vorara-max/builtin_id.h"
#include "vorara-max/errors.h"
#include "vorara-max/host.h"

namespace vorara_max {

struct Heap;
struct Machine;
struct ScriptCalls;

// Whether `variant` is one of the builtins above.
bool is_collection_builtin(Builtin variant);

// The special-method step of len (__len__), iter (__iter__), next (__next__), reversed
// (__reversed__), and of min, max and sorted over items whose class defines __lt__ or
// __gt__: the result, or none when the call is left to the body.
std::optional<VmResult<Value>> collection_builtin_special(Machine& m, const ScriptCalls& calls,
                                                          Builtin variant, std::span<const Value> args,
                                                          std::span<const ValueKeyword> kwargs);

// The body of a collection builtin (arguments borrowed, result a new reference); keyword
// names outside each builtin's own are refused. None for other builtins.
std::optional<VmResult<Value>> call_collection_builtin(Machine& m, const ScriptCalls& calls,
                                                       Builtin variant, std::span<const Value> args,
                                                       std::span<const ValueKeyword> kwargs);

// The length len() gives for `r`, what a script __len__ returned (its reference passes in):
// an int >= 0 that fits 64 bits, else TypeError "__len__() should return an integer >= 0".
VmResult<Value> len_result(Heap& heap, Value r);

}  // namespace vorara_max
