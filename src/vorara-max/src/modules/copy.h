// The copy module: shallow and deep copies of values.
#pragma once

#include "vorara-max/binding/native_table.h"
#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {
struct Machine;
}

namespace vorara_max::copy_module {

// A new reference: a copy, or `x` itself where it is shared.
VmResult<Value> shallow_copy(Machine& m, Value x);
// RecursionError past 1,000 nested containers; the first error of a __deepcopy__, a dict
// store or a set build ends the copy.
VmResult<Value> deep_copy(Machine& m, Value x);

NativeModuleRow row();

}  // namespace vorara_max::copy_module
