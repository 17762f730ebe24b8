// Item access on builtin containers (value[index], value[index] = x, del value[index]), the
// iterator objects of builtin values and their stepping.
//
// Instances of classes derived from a builtin type are served through the value they keep
// under __vp_value__; only the container is unwrapped, never the index or the stored value.
// Every failure leaves the container unchanged.
#pragma once

#include <optional>
#include <span>

#include "vorara-max/cont/slices.h"
#include "vorara-max/errors.h"
#include "vorara-max/heap.h"

namespace vorara_max {

// container[index] of a str, list, tuple, bytes, bytearray, range or dict: a new reference.
VmResult<Value> get_item(Heap& heap, Value container, Value index);
// The items of a list or tuple at the positions of `r` (resolved against its length): a new
// list, or a tuple (the tuple itself when `r` takes all of it in order).
Value sequence_slice(Heap& heap, Value sequence, const SliceRange& r);
// container[index] = value on a list, bytearray or dict (slice assignment included).
VmResult<void> set_item(Heap& heap, Value container, Value index, Value value);
// list[slice] = value for a builtin list when the slice's bounds are None or small ints and
// `value` is a list or tuple other than the list (as many items as an extended slice takes):
// true once stored. False, with nothing changed, leaves every other case to set_item. The
// replaced items are released, which may run script code.
bool list_store_plain_slice(Heap& heap, Value list, Value slice, Value value);
// list[slice] = source[read] for a builtin list when the slice's bounds are None or small ints,
// `source` is a list or tuple (the list itself among them) and `read` its positions (as many as
// an extended slice takes, a few): true once stored, as the slice read and the store one after
// the other would, with no list made between them. False, with nothing changed, leaves the
// read and the store to their own paths. The replaced items are released, which may run
// script code.
bool list_store_slice_of(Heap& heap, Value list, Value slice, Value source, const SliceRange& read);
// del container[index] on a list, bytearray or dict.
VmResult<void> del_item(Heap& heap, Value container, Value index);
// get_item of args[0] at `index`, then one reference of `index` released whatever the outcome
// (for an index that __index__ has just made).
VmResult<Value> get_item_release_index(Heap& heap, std::span<const Value> args, Value index);
// The class of an instance or exception of a user class, the metaclass of a class object.
std::optional<Value> user_class_of(const Heap& heap, Value v);
// TypeError "'{type}' object does not support item assignment" for args[0].
PyErr item_assignment_error(const Heap& heap, std::span<const Value> args);

// A new iterator over a str, bytes, bytearray, list, tuple, dict (its keys), set, range or
// iterable native object; an iterator or generator is returned itself (one more reference).
// TypeError "'{type}' object is not iterable" otherwise.
VmResult<Value> make_iterator(Heap& heap, Value v);
// The next item of an iterator object (a new reference), or none at its end. A list that
// grows while it is walked gives its new items too; a dict or set whose size changed since its
// iterator was made is the RuntimeError of changed_during_iteration.
VmResult<std::optional<Value>> builtin_iterator_next(Heap& heap, Value iterator);
// A dict's or set's iterator keeps the size its source had when it was made; a step after the
// size changed fails with RuntimeError "dictionary changed size during iteration" (or "Set
// changed size during iteration"), as a loop whose body adds or removes keys would otherwise
// walk entries that keep coming. None for every other source, and while the size holds.
std::optional<PyErr> changed_during_iteration(const HeapSlot& source, const IteratorObject& it);

}  // namespace vorara_max
