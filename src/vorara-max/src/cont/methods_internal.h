// Helpers shared by the method families of the builtin types.
#pragma once

#include <span>
#include <string_view>

#include "vesk-pal/text.h"
#include "vorara-max/errors.h"
#include "vorara-max/heap.h"
#include "vorara-max/host.h"
#include "vorara-max/list_method_code.h"

namespace vorara_max {

struct Machine;
struct ScriptCalls;

// Only builds the error; the caller passes it to vesk_pal::fail. set_method reports just the first
// keyword, so add(x=1) gives "add() got an unexpected keyword argument 'x'".
inline PyErr unexpected_keyword(std::string_view method, std::string_view keyword) {
  return PyErr{vesk_pal::cat(method, "() got an unexpected keyword argument '", keyword, "'"), "TypeError"};
}

// Takes ScriptCalls, unlike dict_method: list_sort needs it to run key functions and script
// comparisons.
VmResult<Value> list_method(Machine& m, const ScriptCalls& calls, Value list, std::string_view name,
                            std::span<const Value> args, std::span<const ValueKeyword> kwargs);
VmResult<Value> dict_method(Machine& m, Value dict, std::string_view name, std::span<const Value> args,
                            std::span<const ValueKeyword> kwargs);

// Releases every value of the vector.
inline void release_values(Heap& heap, std::span<const Value> values) {
  // A value listed twice loses two references. The span keeps its now stale handles, so it must
  // not be released again.
  for (Value v : values) value_decref(heap, v);
}

}  // namespace vorara_max
