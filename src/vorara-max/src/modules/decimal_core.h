// The decimal module's native steps on finite Decimals with coefficients of at most 38 digits, entries of
// the _collections module that decimal.py calls. Each answers a new Decimal, or None where the
// module's script code decides (and then nothing has been changed).
#pragma once

#include "vorara-max/binding/signature.h"
#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {
struct Machine;
}

namespace vorara_max::decimal_core {

// _dec_mul(a, b, context, /): `b` may be an int.
VmResult<Value> dec_mul(Machine& m, const BoundArgs& args);
// _dec_add(a, b, negate, context, /): a + b, or a - b when `negate` is true; `b` may be an int.
VmResult<Value> dec_add(Machine& m, const BoundArgs& args);
// _dec_div(a, b, context, /)
VmResult<Value> dec_div(Machine& m, const BoundArgs& args);
// _dec_quantize(a, exp, rounding, context, /): rounding None takes the context's.
VmResult<Value> dec_quantize(Machine& m, const BoundArgs& args);
// _dec_cmp(a, b, /): -1, 0 or 1 against a Decimal or an int.
VmResult<Value> dec_cmp(Machine& m, const BoundArgs& args);
// _dec_digits(n, /): len(str(n)) of an int, without its text.
VmResult<Value> dec_digits(Machine& m, const BoundArgs& args);
// _dec_strip(q, room, /): (q // 10**k, k) for the most trailing zeros k <= room that q has.
VmResult<Value> dec_strip(Machine& m, const BoundArgs& args);
// _dec_text(a, /): the text in plain notation.
VmResult<Value> dec_text(Machine& m, const BoundArgs& args);
// _dec_from_text(cls, text, like, /): the value of a text of plain digits.
VmResult<Value> dec_from_text(Machine& m, const BoundArgs& args);
// _dec_shortcut(function, kind, data, /): gives one of the module's methods (kind "add", "sub",
// "mul", "truediv", "quantize", "eq", "lt", "le", "gt", "ge", "str", "new" or "format") the native
// shortcut its calls then take; `data` is (Decimal, the list holding the current context, an
// instance with the slot names in order).
VmResult<Value> dec_shortcut(Machine& m, const BoundArgs& args);

}  // namespace vorara_max::decimal_core
