// Dict keys from values, and the dict and set operations that need the heap.
#pragma once

#include <optional>
#include <span>
#include <utility>

#include "vorara-max/dict_key.h"
#include "vorara-max/dict_table.h"
#include "vorara-max/errors.h"
#include "vorara-max/heap.h"

namespace vorara_max {

// The key of a value, or none when it is unhashable (lists, dicts, sets, bytearrays, tuples
// holding one, instances that refuse hashing, free or out-of-range handles). Takes no
// references and never runs script code.
std::optional<DictKey> to_dict_key(const Heap& heap, Value v);
// The value whose key an instance of a builtin type's subclass has (what it wraps, when its
// class has no __eq__ and no __hash__ = None and no hash is registered for it), or `v`
// itself for every other value.
Value dict_key_probe(const Heap& heap, Value v);
// dict_key_probe for an instance whose class defines neither __eq__ nor __hash__ along its
// order (so that keying it has no script hash to register first); `v` itself otherwise.
Value dict_plain_key_probe(const Heap& heap, Value v);
// Whether the value's hash and equality are the builtin ones and it has no hash to register,
// so that keying it runs no script code: a value that is no heap object, a str, a class,
// builtin or function (keyed by identity), or a tuple of values that are no heap objects and
// strs, or one the tuple key cache holds (it takes in only tuples of such values, nested ones
// included).
bool plain_key_value(const Heap& heap, Value v);

// A new Dict of the pairs in order; a repeated key keeps its first key object and its last
// value. Borrows the pairs. TypeError "cannot use '...' as a dict key (unhashable type: '...')".
VmResult<Value> dict_from_pairs(Heap& heap, std::span<const std::pair<Value, Value>> pairs);
// A new Dict with the entries of `source` in order: its keys and hashes are taken over, so
// nothing is hashed again; the new dict takes its own references.
Value dict_copy(Heap& heap, const DictTable& source);
// The same for a new Set with the elements of `source`.
Value set_copy(Heap& heap, const DictTable& source);
// A new Set of the values in order, a repeated element kept at its first place. Borrows the
// values. TypeError "cannot use '...' as a set element (unhashable type: '...')".
VmResult<Value> set_from_values(Heap& heap, std::span<const Value> values);

// dict_index_hash_str of the text of the str at `slot` (its heap slot `s`), worked out the
// first time and kept for the object's life: a text does not change once made (an append in
// place clears the mark), so a key used again, a constant or an interned name above all, is
// hashed once.
uint64_t str_index_hash_slow(const Heap& heap, const HeapSlot& s, uint32_t slot);
[[gnu::always_inline]] inline uint64_t str_index_hash(const Heap& heap, const HeapSlot& s,
                                                      uint32_t slot) {
  if (s.str_hash_known) return heap.str_hashes[slot];
  return str_index_hash_slow(heap, s, slot);
}

// Where a key stands in a table. Texts and byte strings probe with the heap's own bytes.
struct DictLookup {
  bool hashable = true;
  std::optional<size_t> position;
};
DictLookup dict_lookup(const Heap& heap, const DictTable& table, Value key);
// The lookup of a tuple of 1 to 8 small ints (coordinates, pairs of counts), the commonest
// tuple key, into `out`: hashed from its items where they lie, an entry holding that very
// tuple matching at once. False, with nothing done, for every other key.
bool dict_small_int_tuple_lookup(const Heap& heap, const DictTable& table, Value key,
                                 DictLookup* out);
// The position of the tuple of `items` in the table, found from the items where they lie (the
// arguments of a call, keyed as one tuple) with no tuple made: DictTable::npos when absent;
// nullopt when some item's key must be built (look the tuple up with dict_lookup then) and for
// no items.
std::optional<size_t> dict_find_tuple_of(const Heap& heap, const DictTable& table,
                                         std::span<const Value> items);
// The value stored under `key` (borrowed, valid until the table changes), or null when the
// key is absent or unhashable: a read that needs no position answers in one word.
const Value* dict_find(const Heap& heap, const DictTable& table, Value key);

// table[key] = value with borrowed arguments (the table takes its own references; a replaced
// value is released). False, with nothing changed, when the key is unhashable.
bool dict_store(Heap& heap, DictTable& table, Value key, Value value);

// del table[key] for a key plain_key_value accepts (no script hash or equality to ask) that
// the table holds: the entry goes and its key and value are released. False, with nothing
// done, for every other key and for an absent one (whose KeyError the caller raises).
bool dict_delete_plain(Heap& heap, DictTable& table, Value key);

// A record key (a namedtuple, an instance of another tuple subclass) whose class defines
// neither __eq__ nor __hash__ along its order, with no hash registered for it, and whose
// wrapped tuple holds up to 8 numbers with int keys: such a key is that tuple's, so it is
// found, hashed and compared once, from the instance, with no script code to run.
// dict_record_lookup answers the lookup of such a key into `out`; dict_record_store stores
// under it as dict_store does. Both return false, with nothing done, for any other key.
// Other keys are told apart by their kind, in place: the record paths cost them no more.
bool dict_record_lookup_instance(const Heap& heap, const DictTable& table, Value key,
                                 DictLookup* out);
bool dict_record_store_instance(Heap& heap, DictTable& table, Value key, Value value);
inline bool dict_record_lookup(const Heap& heap, const DictTable& table, Value key,
                               DictLookup* out) {
  return heap_kind(heap, key) == HeapKind::Instance &&
         dict_record_lookup_instance(heap, table, key, out);
}
inline bool dict_record_store(Heap& heap, DictTable& table, Value key, Value value) {
  return heap_kind(heap, key) == HeapKind::Instance &&
         dict_record_store_instance(heap, table, key, value);
}
// The value stored under such a record key (borrowed), or null when the key is absent or no
// such record.
const Value* dict_record_find(const Heap& heap, const DictTable& table, Value key);

// The TypeError for an unhashable key; `role` is "dict key" or "set element".
PyErr unhashable_error(const Heap& heap, Value key, std::string_view role);

}  // namespace vorara_max
