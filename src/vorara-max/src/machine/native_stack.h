// The guard on the native stack of the thread running the machine: script code that recurses
// through native code (generators resumed by yield from, special methods, callbacks) raises
// RecursionError while enough of the thread's own stack is left to raise and unwind it.
#pragma once

#include "vorara-max/errors.h"

namespace vorara_max {

// True when less than the reserve is left below the caller's frame on this thread's stack.
bool native_stack_low();

// RecursionError "maximum recursion depth exceeded" when native_stack_low(), else nothing.
VmResult<void> check_native_stack();

}  // namespace vorara_max
