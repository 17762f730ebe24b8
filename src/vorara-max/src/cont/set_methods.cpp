// The methods of sets.
#include <array>

#include "cont/methods_internal.h"
#include "vorara-max/cont/keys.h"
#include "vorara-max/cont/methods.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/ops/text.h"

namespace vorara_max {
namespace {

// Arity of each method: the fixed count, or kAny.
constexpr size_t kAny = ~size_t{0};
struct SetMethodRow {
  std::string_view name;
  size_t arity;
};
constexpr std::array<SetMethodRow, 16> kSetMethods{{
    {"add", 1}, {"clear", kAny}, {"copy", kAny}, {"discard", 1}, {"remove", 1}, {"update", kAny},
    {"union", kAny}, {"intersection", kAny}, {"difference", kAny}, {"symmetric_difference", 1},
    {"difference_update", kAny}, {"intersection_update", kAny}, {"symmetric_difference_update", 1},
    {"issubset", 1}, {"issuperset", 1}, {"isdisjoint", 1},
}};

// Places in kSetMethods.
enum : size_t {
  kAdd,
  kClear,
  kCopy,
  kDiscard,
  kRemove,
  kUpdate,
  kUnion,
  kIntersection,
  kDifference,
  kSymmetricDifference,
  kDifferenceUpdate,
  kIntersectionUpdate,
  kSymmetricDifferenceUpdate,
  kIssubset,
  kIssuperset,
  kIsdisjoint,
};
static_assert(kSetMethods[kAdd].name == "add" && kSetMethods[kUpdate].name == "update" &&
              kSetMethods[kUnion].name == "union" &&
              kSetMethods[kSymmetricDifference].name == "symmetric_difference" &&
              kSetMethods[kSymmetricDifferenceUpdate].name == "symmetric_difference_update" &&
              kSetMethods[kIsdisjoint].name == "isdisjoint" && kIsdisjoint + 1 == kSetMethods.size());

DictTable& table_of(Heap& heap, Value set) { return heap_get<SetObject>(heap, set)->table; }

VmResult<void> add(Machine& m, Value set, Value x) {
  Heap& heap = m.heap;
  // An element that an instance key equals by its __eq__ is that key, as `x in set` finds it:
  // the key stays.
  if (!heap.registry.empty() && !dict_lookup(heap, table_of(heap, set), x).position) {
    const std::optional<Value> equal = VESK_TRY(equal_instance_key(m, set, x));
    if (equal) {
      value_decref(heap, *equal);
      return {};
    }
  }
  if (!dict_store(heap, table_of(heap, set), x, Value::none()))
    return vesk_pal::fail(unhashable_error(heap, x, "set element"));
  return {};
}

void clear(Heap& heap, Value set) {
  for (const DictTable::Entry& e : table_of(heap, set).take_entries()) value_decref(heap, e.key);
}

Value copy(Heap& heap, Value set) { return set_copy(heap, table_of(heap, set)); }

VmResult<void> update(Machine& m, Value set, std::span<const Value> others) {
  Heap& heap = m.heap;
  for (Value other : others) {
    std::vector<Value> items = VESK_TRY(collect_iterable(heap, other));
    VmResult<void> r;
    for (Value x : items)
      if (r) r = add(m, set, x);
    release_values(heap, items);
    if (!r) return r;
  }
  return {};
}

// The argument as a set: a set (or frozenset) itself, with a reference taken, else a new set
// of its elements. Copying a set argument would make `small.isdisjoint(big)` cost as much as
// `big` has elements.
VmResult<Value> as_set(Heap& heap, Value other) {
  if (other.is_handle() && heap_kind(heap, other) == HeapKind::Set) {
    incref(heap, other);
    return other;
  }
  return set_from_iterable(heap, other);
}

// union, intersection, difference, symmetric_difference: copy(), then op with each argument.
VmResult<Value> combine(Machine& m, Value set, BinaryCode code, std::span<const Value> others) {
  Heap& heap = m.heap;
  Value result = copy(heap, set);
  for (Value other : others) {
    VmResult<Value> tmp = as_set(heap, other);
    if (!tmp) {
      value_decref(heap, result);
      return tmp;
    }
    VmResult<Value> next = binary_op(heap, static_cast<int>(code), result, *tmp);
    if (next && code == BinaryCode::Or && !heap.registry.empty())
      next = set_keep_first_equals(m, *next, table_of(heap, result).size());
    value_decref(heap, *tmp);
    value_decref(heap, result);
    if (!next) return next;
    result = *next;
  }
  return result;
}

// Whether every element of `walk` is (or, with `none_in`, none is) in `container`, both sets:
// each element is probed with the key and hash it is stored with, which runs no script code.
bool all_in(Heap& heap, Value walk, Value container, bool none_in) {
  const DictTable& within = table_of(heap, container);
  for (const DictTable::Entry& e : table_of(heap, walk).entries())
    if ((within.find_entry_pos(e) != DictTable::npos) == none_in) return false;
  return true;
}

BinaryCode code_of(std::string_view name) {
  if (name.starts_with("union")) return BinaryCode::Or;
  if (name.starts_with("intersection")) return BinaryCode::And;
  if (name.starts_with("difference")) return BinaryCode::Sub;
  return BinaryCode::Xor;
}

}  // namespace

VmResult<Value> set_method(Machine& m, Value set, std::string_view name, std::span<const Value> args,
                           std::span<const ValueKeyword> kwargs) {
  Heap& heap = m.heap;
  if (!kwargs.empty()) return vesk_pal::fail(unexpected_keyword(name, kwargs[0].name));
  const SetMethodRow* row = nullptr;
  for (const SetMethodRow& r : kSetMethods)
    if (r.name == name) {
      row = &r;
      break;
    }
  if (!row) return vesk_pal::fail(PyErr{vesk_pal::cat("'set' object has no attribute '", name, "'"), "AttributeError"});
  if (row->arity != kAny) VESK_TRY(check_method_arity(name, args.size(), row->arity, row->arity));

  // The row found names the method: its place in the table is compared, not the name again.
  const size_t which = static_cast<size_t>(row - kSetMethods.data());
  if (which == kAdd) {
    VESK_TRY(add(m, set, args[0]));
    return Value::none();
  }
  if (which == kClear) {
    clear(heap, set);
    return Value::none();
  }
  if (which == kCopy) return copy(heap, set);
  if (which == kDiscard || which == kRemove) {
    DictTable& table = table_of(heap, set);
    const DictLookup found = dict_lookup(heap, table, args[0]);
    if (!found.hashable) return vesk_pal::fail(unhashable_error(heap, args[0], "set element"));
    if (found.position) {
      const DictTable::Entry e = table.remove(*found.position);
      value_decref(heap, e.key);
      value_decref(heap, e.value);
    } else if (which == kRemove) {
      return vesk_pal::fail(PyErr{value_repr(heap, args[0]), "KeyError"});
    }
    return Value::none();
  }
  if (which == kUpdate) {
    VESK_TRY(update(m, set, args));
    return Value::none();
  }
  if (which >= kUnion && which <= kSymmetricDifference) return combine(m, set, code_of(name), args);
  if (which <= kSymmetricDifferenceUpdate) {
    Value result = VESK_TRY(combine(m, set, code_of(name), args));
    clear(heap, set);
    VmResult<void> r = update(m, set, std::span<const Value>(&result, 1));
    value_decref(heap, result);
    if (!r) return vesk_pal::fail(std::move(r.error()));
    return Value::none();
  }
  // issubset, issuperset, isdisjoint
  Value other = VESK_TRY(as_set(heap, args[0]));
  // Disjointness is symmetric: walk the smaller of the two.
  bool walk_other = table_of(heap, other).size() < table_of(heap, set).size();
  const bool answer = which == kIssubset     ? all_in(heap, set, other, false)
                      : which == kIssuperset ? all_in(heap, other, set, false)
                      : walk_other           ? all_in(heap, other, set, true)
                                             : all_in(heap, set, other, true);
  value_decref(heap, other);
  return Value::from_bool(answer);
}

}  // namespace vorara_max
