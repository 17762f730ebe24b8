// The methods of lists.
#include <algorithm>

#include "cont/methods_internal.h"
#include "vorara-max/cont/index.h"
#include "vorara-max/cont/methods.h"
#include "vorara-max/cont/script_calls.h"
#include "vorara-max/cont/sort.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/ops/compare.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"

namespace vorara_max {
namespace {

// Carries out the list methods, chosen by a method code that list_method derives from the name. A
// value put into a list brings a counted reference with it; pop passes that reference to the
// caller, while remove and clear release it. The item vector lives inside the heap object, so it
// is fetched again through items_of after steps that may change the heap. items_of does not check
// its argument, which must be a list.
std::vector<Value>& items_of(Heap& heap, Value list) { return heap_get<ListObject>(heap, list)->items; }

// Takes `key` and `reverse` by keyword only and returns None, as the list itself is reordered.
VmResult<Value> sort_method(Machine& m, const ScriptCalls& calls, Value list, std::span<const Value> args,
                            std::span<const ValueKeyword> kwargs) {
  Heap& heap = m.heap;
  if (!args.empty()) return vesk_pal::fail(PyErr{"sort() takes no positional arguments", "TypeError"});
  Value key = Value::none();
  bool reverse = false;
  for (const ValueKeyword& kw : kwargs) {
    if (kw.name == "key") key = kw.value;
    else if (kw.name == "reverse") reverse = value_truth_builtin(heap, kw.value);
    else return vesk_pal::fail(unexpected_keyword("sort", kw.name));
  }
  // The sort may call script code, so the key function is held by a reference of its own until the
  // sort is over.
  incref(heap, key);
  VmResult<void> sorted = sort_list_in_place(
      m, list, [&](std::vector<Value>& items) { return list_sort(m, calls, items, key, reverse); });
  // Comes before the error check, so that the reference is given back on failure too.
  value_decref(heap, key);
  if (!sorted) return vesk_pal::fail(std::move(sorted.error()));
  return Value::none();
}

// A position for insert: clamped into 0..n.
int64_t insert_position(const IndexValue& iv, int64_t n) {
  // The index does not fit 64 bits, so only its sign counts: far below goes to the front, far
  // above to the end.
  if (iv.kind == IndexValue::Kind::OutOfRange) return iv.negative ? 0 : n;
  int64_t i = iv.value;
  // With n = 3, -1 becomes 2, -5 becomes -2 and then 0, and 9 becomes 3.
  if (i < 0) {
    i += n;
    if (i < 0) i = 0;
  }
  return i > n ? n : i;
}

}  // namespace

VmResult<Value> list_method(Machine& m, const ScriptCalls& calls, Value list, std::string_view name,
                            std::span<const Value> args, std::span<const ValueKeyword> kwargs) {
  return list_method_of_code(m, calls, list, list_method_code(name), name, args, kwargs);
}

// For callers that already have the code; `name` serves only the messages. Only sort looks at
// `kwargs`, so keywords for other methods must be refused beforehand, as call_builtin_method does.
VmResult<Value> list_method_of_code(Machine& m, const ScriptCalls& calls, Value list, ListMethodCode code,
                                    std::string_view name, std::span<const Value> args,
                                    std::span<const ValueKeyword> kwargs) {
  Heap& heap = m.heap;
  switch (code) {
    case ListMethodCode::Sort:
      return sort_method(m, calls, list, args, kwargs);
    case ListMethodCode::Append: {
      VESK_TRY(check_method_arity(name, args.size(), 1, 1));
      // The argument is only borrowed from the caller, so the list needs a reference of its own.
      incref(heap, args[0]);
      items_of(heap, list).push_back(args[0]);
      return Value::none();
    }
    case ListMethodCode::Extend: {
      VESK_TRY(check_method_arity(name, args.size(), 1, 1));
      // Everything is collected before the list is touched, so a list can extend itself: [1, 2]
      // becomes [1, 2, 1, 2]. A failure midway leaves the list as it was.
      std::vector<Value> more = VESK_TRY(collect_iterable(heap, args[0]));
      std::vector<Value>& items = items_of(heap, list);
      // The collected references pass to the list, so no incref is needed.
      items.insert(items.end(), more.begin(), more.end());
      return Value::none();
    }
    case ListMethodCode::Insert: {
      VESK_TRY(check_method_arity(name, args.size(), 2, 2));
      // A small int is its own index; anything else (__index__, big ints, errors) is read.
      IndexValue iv{IndexValue::Kind::Index, args[0].is_small_int() ? args[0].as_small_int() : 0, false};
      if (!args[0].is_small_int()) iv = VESK_TRY(list_index_arg(heap, args[0]));
      // Fetched only after the index is read, so that the size is the current one.
      std::vector<Value>& items = items_of(heap, list);
      int64_t at = insert_position(iv, static_cast<int64_t>(items.size()));
      incref(heap, args[1]);
      // Position n is valid and appends. In a list of 3, insert(-1, x) puts x at 2, before the
      // last item.
      items.insert(items.begin() + at, args[1]);
      return Value::none();
    }
    case ListMethodCode::Pop: {
      VESK_TRY(check_method_arity(name, args.size(), 0, 1));
      std::vector<Value>& items = items_of(heap, list);
      // Tested before the index is read, so an empty list gives this message whatever the
      // argument.
      if (items.empty()) return vesk_pal::fail(PyErr{"pop from empty list", "IndexError"});
      int64_t n = static_cast<int64_t>(items.size());
      int64_t at = n - 1;
      if (!args.empty() && args[0].is_small_int()) {
        at = args[0].as_small_int();
        // Unlike insert, pop does not clamp. With n = 3, -3 becomes 0, but -4 becomes -1 and is
        // refused.
        if (at < 0) at += n;
        if (at < 0 || at >= n) return vesk_pal::fail(PyErr{"pop index out of range", "IndexError"});
      } else if (!args.empty()) {
        IndexValue iv = VESK_TRY(list_index_arg(heap, args[0]));
        if (iv.kind != IndexValue::Kind::Index) return vesk_pal::fail(PyErr{"pop index out of range", "IndexError"});
        at = iv.value < 0 ? iv.value + n : iv.value;
        if (at < 0 || at >= n) return vesk_pal::fail(PyErr{"pop index out of range", "IndexError"});
      }
      Value out = items[static_cast<size_t>(at)];
      items.erase(items.begin() + at);
      return out;  // the list's reference passes to the caller
    }
    case ListMethodCode::Remove:
    case ListMethodCode::Index:
    case ListMethodCode::Count: {
      VESK_TRY(check_method_arity(name, args.size(), 1, 1));
      const std::vector<Value>& items = items_of(heap, list);
      std::optional<size_t> first;
      int64_t count = 0;
      for (size_t i = 0; i < items.size(); ++i)
        if (value_eq(heap, items[i], args[0])) {
          if (!first) first = i;
          ++count;
          // Only count needs the whole list; remove and index stop at the first match.
          if (code != ListMethodCode::Count) break;
        }
      if (code == ListMethodCode::Count) return Value::small_int(count);
      if (!first) {
        if (code == ListMethodCode::Remove)
          return vesk_pal::fail(PyErr{"list.remove(x): x not in list", "ValueError"});
        return vesk_pal::fail(PyErr{value_repr(heap, args[0]) + " is not in list", "ValueError"});
      }
      if (code == ListMethodCode::Index) return Value::small_int(static_cast<int64_t>(*first));
      std::vector<Value>& again = items_of(heap, list);
      Value removed = again[*first];
      again.erase(again.begin() + static_cast<ptrdiff_t>(*first));
      // Done after the erase, so that the list never holds a value whose reference has been given
      // up.
      value_decref(heap, removed);
      return Value::none();
    }
    case ListMethodCode::Clear: {
      VESK_TRY(check_method_arity(name, args.size(), 0, 0));
      // The items are moved out and the list emptied before any of them is released. The explicit
      // clear is needed because a moved-from vector has no guaranteed content.
      std::vector<Value> old = std::move(items_of(heap, list));
      items_of(heap, list).clear();
      release_values(heap, old);
      return Value::none();
    }
    case ListMethodCode::Copy: {
      VESK_TRY(check_method_arity(name, args.size(), 0, 0));
      std::vector<Value> copy = items_of(heap, list);
      // The copy is shallow: both lists share the items, and each holds its own reference to them.
      incref_items(heap, copy);
      return heap_new_list(heap, std::move(copy));
    }
    case ListMethodCode::Reverse: {
      VESK_TRY(check_method_arity(name, args.size(), 0, 0));
      std::vector<Value>& items = items_of(heap, list);
      // Only the order changes, so no reference counts do.
      std::reverse(items.begin(), items.end());
      return Value::none();
    }
    case ListMethodCode::None:
      break;
  }
  return vesk_pal::fail(PyErr{vesk_pal::cat("'list' object has no attribute '", name, "'"), "AttributeError"});
}

}  // namespace vorara_max
