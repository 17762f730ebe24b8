// Builtin calls the run loop answers without leaving it: len() of builtin text and
// containers, isinstance() of builtin values against a builtin class and of any value against
// one script class, __typename__(), and the conversions and small numeric builtins of plain
// values.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vorara-max/builtin_id.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Heap;
struct Machine;

// When `callee` called with the `n` stack words at `args` needs no script code and no
// allocation, sets *out to its immediate result and returns true; the arguments are left as
// they are. Otherwise returns false and the general call path runs.
bool inline_builtin_call(const Heap& heap, Value callee, const uint64_t* args, uint32_t n,
                         Value* out);

// The builtin calls whose immediate answer may be a new value (type(), str(), repr(),
// format(v, ""), int(), abs(), min() and max() of two) of builtin values with no special
// methods, and __typename__() of any value: sets *out (one reference) and returns true; false
// leaves the general call path to answer, errors included.
bool inline_builtin_value(Machine& m, Value callee, const uint64_t* args, uint32_t n, Value* out);

// tuple(v), list(v) and sorted(v) (`which`) of a builtin list, tuple or set, or of the
// library frozenset while its walk is its set's; sorted() only of items no script comparison
// can order (numbers, texts, tuples of them) and only when they order without an error: sets
// *out (one reference) and returns true. False leaves the general call path to answer, errors
// included.
bool inline_collection_value(Machine& m, Builtin which, Value v, Value* out);

// The items of a builtin list, tuple or set, or of the library frozenset while its walk is its
// set's, borrowed in *seq (a set's are gathered in `keys`); false for every other value.
bool collection_items_view(Machine& m, Value v, std::vector<Value>& keys, std::span<const Value>* seq);

}  // namespace vorara_max
