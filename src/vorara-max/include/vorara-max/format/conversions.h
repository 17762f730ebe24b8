// The bodies of int(), float() and round() on builtin values, and the checks on what a
// class's __len__ and __index__ return. Special methods are offered by the caller first.
#pragma once

#include <cstdint>

#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Heap;

// int(x): ints and bools as ints, floats truncated, str by parse_decimal_int.
VmResult<Value> int_from_value(Heap& heap, Value x);
// int(x, base): `base` must be an int or bool of 64 bits, 0 or 2..36; x must be a str.
VmResult<Value> int_from_text_with_base(Heap& heap, Value x, Value base);
// float(x): floats, ints and bools (nearest double), str by float_from_text.
VmResult<Value> float_from_value(Heap& heap, Value x);

// round(value) when `has_ndigits` is false, else round(value, ndigits); the caller has
// checked that ndigits is an integer of 64 bits (or left it out for None).
VmResult<Value> round_number(Heap& heap, Value value, bool has_ndigits, int64_t ndigits);

// What __len__ returned (owned): an int or bool in 0..2^63-1, returned as it is; otherwise
// released and TypeError "__len__() should return an integer >= 0".
VmResult<Value> len_result_check(Heap& heap, Value returned);
// What __index__ returned (owned, always released) as a float for float().
VmResult<Value> index_result_to_float(Heap& heap, Value returned);

}  // namespace vorara_max
