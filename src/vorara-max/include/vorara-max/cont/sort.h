// The sort engine behind list.sort, sorted, min and max: one stable merge sort (blocks of 32
// by binary insertion, bottom-up merge passes with run copies and galloping), over the values
// themselves when they compare natively and over positions of their keys otherwise.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "vorara-max/errors.h"
#include "vorara-max/heap.h"

namespace vorara_max {

struct Machine;
struct ScriptCalls;

// The order of two values whose `==`, `<` and `>` are the builtin ones and answer without an
// error (ints and bools, floats other than NaN, strs): -1, 0 (equal) or 1; kNoQuickOrder for
// any other pair.
inline constexpr int kNoQuickOrder = 2;
int quick_compare(const Heap& heap, Value a, Value b);

// Sorts `items` (taken out of their list by the caller) by the key function (None: the items
// themselves) and the reverse flag. Equal items keep their order, also reversed. The key is
// called once per item, in order. On an error the items keep their order, except on the plain
// path (no key, no item with special methods), which leaves them in the order reached.
VmResult<void> list_sort(Machine& m, const ScriptCalls& calls, std::vector<Value>& items, Value key,
                         bool reverse);
// list.sort on the list object `list`: its items are taken out and the list stays empty while
// `sort` orders them (script code called meanwhile sees an empty list), then they come back,
// also when sorting fails. Items the script added meanwhile are dropped, and a sort that
// succeeded then raises ValueError "list modified during sort".
VmResult<void> sort_list_in_place(Machine& m, Value list,
                                  const std::function<VmResult<void>(std::vector<Value>&)>& sort);
// list_sort with an explicit key flag (a key of None counts as none).
VmResult<void> sort_values(Machine& m, const ScriptCalls& calls, std::vector<Value>& items,
                           bool has_key, Value key, bool reverse);
// The plain path: values without special methods, compared by plain_less.
VmResult<void> sort_values_plain(Heap& heap, std::vector<Value>& items, bool reverse);
// Sorts by `__lt__` with the reflected `__gt__`, then the ordinary `<`, each answer taken by
// its builtin truth: the order of min, max and sorted over items with such methods.
VmResult<void> sort_special(Machine& m, const ScriptCalls& calls, std::vector<Value>& items,
                            bool reverse);
// The position of the item min (`greatest` false) or max returns over items that may order
// themselves by special methods: the first, in input order, of the least or greatest items.
// One pass of n - 1 comparisons, item < best for min and item > best for max (each with its
// reflected method, answered by builtin truth); `items` is not empty.
VmResult<size_t> select_special(Machine& m, const ScriptCalls& calls, std::span<const Value> items,
                                bool greatest);

// a < b in the builtin order: numbers and strs directly, lists and tuples item by item, the
// rest through compare_op (TypeError for unorderable values).
VmResult<bool> plain_less(Heap& heap, Value a, Value b);
// Whether compare_op's `<` gives exactly True (min and max without a key).
VmResult<bool> value_less(Heap& heap, Value a, Value b);
// a < b for values that may have special methods: the `<` special method (reflected `__gt__`
// included) by full truth when either offers special methods, else compare_op's exactly True.
VmResult<bool> script_less(Machine& m, const ScriptCalls& calls, Value a, Value b);
// a > b (`greater`) or a < b by the same rule: max asks whether an item's key is greater
// than the best one's, min whether it is less, so each runs the special method CPython's does.
VmResult<bool> script_order(Machine& m, const ScriptCalls& calls, bool greater, Value a, Value b);
// Whether any value may compare through script code (offers special methods).
bool needs_script_compare(const Heap& heap, std::span<const Value> values);

}  // namespace vorara_max
