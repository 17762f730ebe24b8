// Comparison and equality of values without script code: the COMPARE codes, value_eq and the
// ordering of numbers, texts, byte strings and sequences.
#pragma once

#include <span>

#include "vorara-max/dict_table.h"
#include "vorara-max/errors.h"
#include "vorara-max/heap.h"
#include "vorara-max/ops/num.h"

namespace vorara_max {

// COMPARE codes.
enum class CompareCode : uint8_t { Eq, Ne, Lt, Le, Gt, Ge, Is, IsNot, In, NotIn };

// The bool result of `left code right`; TypeError for ordering of incomparable values, and
// the errors of membership.
VmResult<Value> compare_op(Heap& heap, int code, Value left, Value right);

// Python equality without an identity shortcut and without script code; containers compare
// item by item (any depth, without native recursion); a pair of containers met again while
// it is being compared counts as equal (only a cycle reaches it). Never fails.
bool value_eq(Heap& heap, Value a, Value b);
// value_eq over two equally long sequences, stopping at the first unequal pair.
bool pairs_all_equal(Heap& heap, std::span<const Value> a, std::span<const Value> b);
// Every element of `a` is present in `b`.
bool set_all_in(const Heap& heap, const DictTable& a, const DictTable& b);

// Two lists or two tuples: the first index where the items differ by value_eq decides, by a
// native comparison of those items (or compare_op's TypeError, naming the ordering `code`
// the caller asked for, 2 to 5); a prefix is less.
VmResult<Order> sequence_compare(Heap& heap, Value a, Value b, int code = 2);

}  // namespace vorara_max
