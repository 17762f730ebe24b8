// ScriptCalls: the calls into script code that the builtin types need (key functions, map
// functions, __lt__, __len__, generators). The call machinery owns them and passes them in,
// so the container rules stay here and the calls stay there.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vorara-max/errors.h"
#include "vorara-max/ops/special.h"

namespace vorara_max {

struct Machine;

// Calls `callable` with positional arguments (borrowed) to completion: a new reference or
// the error that ended it.
using CallFromNative = VmResult<Value> (*)(Machine& machine, Value callable,
                                           std::span<const Value> args);
// Calls `callable` once for each of `items` (borrowed), each item its one argument, in order,
// and appends each result (a new reference) to `out`; stops at the first error.
using CallEachFromNative = VmResult<void> (*)(Machine& machine, Value callable,
                                              std::span<const Value> items, std::vector<Value>& out);
// The next item of an iterator the builtin stepping does not know (a generator, a script
// iterator): a new reference, none at the end, or the error.
using IteratorNextCall = VmResult<std::optional<Value>> (*)(Machine& machine, Value iterator);
// The script function (borrowed) that the class of instance `self` finds for the special
// method `name`, when a plain function answers it; none for anything else (no such method,
// a descriptor, a native method …), which the general path then handles.
using PlainMethodFind = std::optional<Value> (*)(Machine& machine, Value self, std::string_view name);

struct ScriptCalls {
  SpecialMethodCall special = nullptr;  // __lt__, __gt__, __len__, __next__, __reversed__ ...
  CallFromNative call = nullptr;        // key functions, map and filter functions
  IteratorNextCall next = nullptr;      // generators and script iterators in next()
  PlainMethodFind plain_method = nullptr;  // sorts of instances of one class resolve __lt__ once
  CallEachFromNative call_each = nullptr;  // a sort's key function over all its items
};

}  // namespace vorara_max
