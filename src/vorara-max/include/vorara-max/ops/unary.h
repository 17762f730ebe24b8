// Unary operators and augmented assignment on values without special methods.
#pragma once

#include "vorara-max/errors.h"
#include "vorara-max/heap.h"
#include "vorara-max/ops/special.h"

namespace vorara_max {

struct Machine;

// UNARY codes: 0 -x, 1 +x, 2 ~x, 3 not x.
VmResult<Value> unary_op(Heap& heap, int code, Value operand);

// x op= y (code without bit 7). With `call`: first the in-place method of a user-class
// instance or a class with a metaclass (__iadd__ ...; @= tries __imatmul__), whose answer,
// NotImplemented included, is the result. Then list += extends in place; list *=, bytearray
// += and *=, dict |= and set -= &= |= ^= compute the new value (the special path first, with
// `call`, then binary_op) and move it into the left object, which keeps its identity; every
// other pair rebinds to the computed value. binary_op's "unsupported operand type(s) for +:"
// errors read "+=:".
VmResult<Value> inplace_op(Machine& machine, int code, Value left, Value right,
                           SpecialMethodCall call = nullptr);
// inplace_op when the in-place method is absent; with `after_left` the
// binary rule's left forward method has answered NotImplemented too.
VmResult<Value> inplace_without_method(Machine& machine, int code, Value left, Value right,
                                       SpecialMethodCall call, bool after_left);
// The in-place method of code `code` (__iadd__ …).
std::string_view inplace_method_name(int code);
// Whether `v` is an instance of a list, bytearray, dict or set subclass whose base changes
// itself for x op= y of code `code` (list +=, set |= …): that operator comes before the
// class's binary method.
bool base_changes_in_place(const Heap& heap, Value v, int code);

}  // namespace vorara_max
