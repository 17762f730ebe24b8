// Unary operators and augmented assignment on values without special methods.
#pragma once

#include "vorara-max/errors.h"
#include "vorara-max/heap.h"

namespace vorara_max {

struct Machine;

// UNARY codes: 0 -x, 1 +x, 2 ~x, 3 not x.
VmResult<Value> unary_op(Heap& heap, int code, Value operand);

// x op= y (code without bit 7): list += extends in place; list *=, bytearray += and *=,
// dict |= and set -= &= |= ^= compute the new value and move it into the left object, which
// keeps its identity; every other pair rebinds to the computed value. "unsupported operand
// type(s) for +:" errors read "+=:". The special-method steps (__iadd__ and the reflected
// operators of user classes) are the interpreter's, before and around this call.
VmResult<Value> inplace_op(Machine& machine, int code, Value left, Value right);

}  // namespace vorara_max
