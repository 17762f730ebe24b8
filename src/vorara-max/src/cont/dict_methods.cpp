// The methods of dicts.
#include "cont/methods_internal.h"
#include "vorara-max/cont/items.h"
#include "vorara-max/cont/keys.h"
#include "vorara-max/cont/methods.h"
#include "vorara-max/cont/view.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/ops/text.h"

namespace vorara_max {
namespace {

// Runs the built-in methods of dicts by name and builds their key, value and item views.
// dict_method picks the branch, checks the argument count and works on the table inside the heap
// object, while stores go through set_item. Values handed back carry a reference for the caller.
// Entries that outlive a table change are first copied with references of their own, and table_of
// needs a value already known to be a dict, as it tests nothing.
DictTable& table_of(Heap& heap, Value dict) { return heap_get<DictObject>(heap, dict)->table; }

// The (key, value) entries in order, each with a reference of its own.
std::vector<std::pair<Value, Value>> entries_snapshot(Heap& heap, Value dict) {
  std::vector<std::pair<Value, Value>> out;
  for (const DictTable::Entry& e : table_of(heap, dict).entries()) {
    incref(heap, e.key);
    incref(heap, e.value);
    out.emplace_back(e.key, e.value);
  }
  return out;
}

void release_pairs(Heap& heap, const std::vector<std::pair<Value, Value>>& pairs) {
  for (const auto& [k, v] : pairs) {
    value_decref(heap, k);
    value_decref(heap, v);
  }
}

VmResult<Value> update(Heap& heap, Value dict, std::span<const Value> args, std::span<const ValueKeyword> kwargs) {
  // The count is checked before a reference is taken, so this early return has nothing to release.
  VESK_TRY(check_method_arity("update", args.size(), 0, 1));
  std::vector<std::pair<Value, Value>> pairs;
  if (!args.empty()) {
    Value source = unwrap_vp_value(heap, args[0]);
    if (heap_kind(heap, source) == HeapKind::Dict) {
      // A copy is used because the stores below may change the source itself, as in d.update(d).
      pairs = entries_snapshot(heap, source);
    } else {
      std::vector<Value> items = VESK_TRY(collect_iterable(heap, source));
      // The whole input is unpacked before the first store. With [(1, 2), 5] the second item
      // fails, the one pair gathered is released, and the dict is as it was.
      for (size_t i = 0; i < items.size(); ++i) {
        VmResult<std::vector<Value>> two = unpack_exact(heap, items[i], 2);
        if (!two) {
          release_pairs(heap, pairs);
          release_values(heap, items);
          return vesk_pal::fail(std::move(two.error()));
        }
        pairs.emplace_back((*two)[0], (*two)[1]);
      }
      release_values(heap, items);
    }
  }
  VmResult<void> stored;
  // The first failed store stops the later ones but not the earlier: [(1, 2), ([], 3), (4, 5)]
  // leaves key 1 stored, and 4 is not tried. The loop has no early return so that release_pairs
  // still runs.
  for (const auto& [k, v] : pairs)
    if (stored) stored = set_item(heap, dict, k, v);
  release_pairs(heap, pairs);
  if (!stored) return vesk_pal::fail(std::move(stored.error()));
  // Keywords go in after the positional source, so they win: d.update({"a": 1}, a=2) ends with "a"
  // at 2.
  for (const ValueKeyword& kw : kwargs) {
    Value key = heap_new_str(heap, kw.name);
    VmResult<void> r = set_item(heap, dict, key, kw.value);
    // This drops the reference from creating the string, on success and on failure alike, so it
    // comes before the error test.
    value_decref(heap, key);
    if (!r) return vesk_pal::fail(std::move(r.error()));
  }
  return Value::none();
}

}  // namespace

// The view receives a list of items gathered now, each with its own reference, and not the dict;
// the copying loop is the only time the table is read.
Value dict_view(Heap& heap, Value dict, ViewKind kind) {
  std::vector<Value> items;
  items.reserve(table_of(heap, dict).size());
  // The table is found again at every step: a new item tuple may move the heap's slots.
  for (size_t i = 0; i < table_of(heap, dict).size(); ++i) {
    const DictTable::Entry& e = table_of(heap, dict).entry(i);
    // Key and value are copied out since `e` points into the table, and that may move when the
    // tuple is made.
    const Value k = e.key, v = e.value;
    if (kind == ViewKind::Keys) {
      incref(heap, k);
      items.push_back(k);
    } else if (kind == ViewKind::Values) {
      incref(heap, v);
      items.push_back(v);
    } else {
      incref(heap, k);
      incref(heap, v);
      // The two references counted above pass into the tuple.
      items.push_back(heap_new_tuple(heap, {k, v}));
    }
  }
  return make_view(heap, kind, std::move(items));
}

// Only update looks at kwargs; the other methods ignore them.
VmResult<Value> dict_method(Machine& m, Value dict, std::string_view name, std::span<const Value> args,
                            std::span<const ValueKeyword> kwargs) {
  Heap& heap = m.heap;
  if (name == "update") return update(heap, dict, args, kwargs);
  if (name == "get" || name == "setdefault") {
    VESK_TRY(check_method_arity(name, args.size(), 1, 2));
    DictLookup found = dict_lookup(heap, table_of(heap, dict), args[0]);
    // An unhashable key is an error even for get with a fallback, so it is told apart from a key
    // that is merely absent.
    if (!found.hashable) return vesk_pal::fail(unhashable_error(heap, args[0], "dict key"));
    Value fallback = args.size() > 1 ? args[1] : Value::none();
    if (found.position) {
      Value v = table_of(heap, dict).entry(*found.position).value;
      incref(heap, v);
      return v;
    }
    // Without a second argument the stored value is None, so d.setdefault(k) on an absent key adds
    // k with None.
    if (name == "setdefault") VESK_TRY(set_item(heap, dict, args[0], fallback));
    incref(heap, fallback);
    return fallback;
  }
  if (name == "pop") {
    VESK_TRY(check_method_arity(name, args.size(), 1, 2));
    DictTable& table = table_of(heap, dict);
    const DictLookup found = dict_lookup(heap, table, args[0]);
    if (!found.hashable) return vesk_pal::fail(unhashable_error(heap, args[0], "dict key"));
    if (found.position) {
      const DictTable::Entry e = table.remove(*found.position);
      // The entry's two references leave the table with it: the key's is released here, and the
      // value's passes to the caller without a new count.
      value_decref(heap, e.key);
      return e.value;
    }
    if (args.size() > 1) {
      incref(heap, args[1]);
      return args[1];
    }
    return vesk_pal::fail(PyErr{value_repr(heap, args[0]), "KeyError"});
  }
  if (name == "popitem") {
    // The last pair inserted, as a (key, value) tuple whose references move out of the dict.
    VESK_TRY(check_method_arity(name, args.size(), 0, 0));
    DictTable& table = table_of(heap, dict);
    if (table.empty()) return vesk_pal::fail(PyErr{"'popitem(): dictionary is empty'", "KeyError"});
    // Entries stand in insertion order, so the last index is the newest pair. The empty case must
    // be ruled out first, or size() - 1 would wrap around.
    const DictTable::Entry e = table.remove(table.size() - 1);
    return heap_new_tuple(heap, {e.key, e.value});
  }
  if (name == "keys" || name == "values" || name == "items") {
    VESK_TRY(check_method_arity(name, args.size(), 0, 0));
    ViewKind kind = name == "keys" ? ViewKind::Keys : name == "values" ? ViewKind::Values : ViewKind::Items;
    return dict_view(heap, dict, kind);
  }
  if (name == "copy") {
    VESK_TRY(check_method_arity(name, args.size(), 0, 0));
    return dict_copy(heap, table_of(heap, dict));
  }
  if (name == "clear") {
    VESK_TRY(check_method_arity(name, args.size(), 0, 0));
    // The entries are taken out of the table before the first release, so code run by a release
    // does not meet half-released pairs.
    for (const DictTable::Entry& e : table_of(heap, dict).take_entries()) {
      value_decref(heap, e.key);
      value_decref(heap, e.value);
    }
    return Value::none();
  }
  return vesk_pal::fail(PyErr{vesk_pal::cat("'dict' object has no attribute '", name, "'"), "AttributeError"});
}

}  // namespace vorara_max
