// The collection builtins: len, iter, next, list, tuple, set, dict, range, slice, enumerate,
// zip, map, filter, any, all, sum, sorted, reversed, min and max.
#include "vorara-max/machine/collection_builtins.h"

#include <algorithm>
#include <cmath>

#include "machine/calls_internal.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/cont/index.h"
#include "vorara-max/cont/items.h"
#include "vorara-max/cont/script_calls.h"
#include "vorara-max/cont/sort.h"
#include "vorara-max/cont/str_index.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/ops/special.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

using B = Builtin;
using Args = std::span<const Value>;
using Kwargs = std::span<const ValueKeyword>;

PyErr type_error(std::string message) { return PyErr{std::move(message), "TypeError"}; }

std::string_view name_of(B v) {
  return builtin_name(BuiltinId::of(v));
}

// Values that hold one reference each, released when the holder goes.
struct Owned {
  Heap& heap;
  std::vector<Value> values;
  Owned(Heap& h, std::vector<Value> v = {}) : heap(h), values(std::move(v)) {}
  Owned(Owned&& o) noexcept : heap(o.heap), values(std::exchange(o.values, {})) {}
  Owned(const Owned&) = delete;
  ~Owned() {
    for (Value v : values) value_decref(heap, v);
  }
  // Hands the values (and their references) over.
  std::vector<Value> release() { return std::exchange(values, {}); }
};

const ValueKeyword* find_keyword(Kwargs kwargs, std::string_view name) {
  for (const ValueKeyword& kw : kwargs)
    if (kw.name == name) return &kw;
  return nullptr;
}

VmResult<void> check_keywords(B v, Kwargs kwargs, std::initializer_list<std::string_view> allowed) {
  for (const ValueKeyword& kw : kwargs) {
    bool ok = false;
    for (std::string_view a : allowed) ok = ok || a == kw.name;
    if (!ok)
      return vesk_pal::fail(
          type_error(vesk_pal::cat(name_of(v), "() got an unexpected keyword argument '", kw.name, "'")));
  }
  return {};
}

// Drops an error that stood for the machine's pending exception.
void discard_error(Machine& m, const PyErr& err) {
  if (!m.has_pending_exception || m.pending_marker.data() != err.kind.data()) return;
  m.has_pending_exception = false;
  Value pending = m.pending_exception;
  m.pending_exception = Value::none();
  m.pending_marker = {};
  value_decref(m.heap, pending);
}

Value int_value(Heap& heap, __int128 x) {
  if (x >= Value::kSmallIntMin && x <= Value::kSmallIntMax) return Value::small_int(static_cast<int64_t>(x));
  const bool negative = x < 0;
  unsigned __int128 mag = negative ? -static_cast<unsigned __int128>(x) : static_cast<unsigned __int128>(x);
  const uint64_t digits[2] = {static_cast<uint64_t>(mag), static_cast<uint64_t>(mag >> 64)};
  return bigint_to_value(heap, BigInt(negative ? BigIntSign::Minus : BigIntSign::Plus,
                                      std::span<const uint64_t>(digits, digits[1] ? 2 : 1)));
}

VmResult<int64_t> int_arg(const Heap& heap, Value v) {
  IndexValue iv = index_to_i64(heap, v);
  if (iv.kind != IndexValue::Kind::Index)
    return vesk_pal::fail(
        type_error(vesk_pal::cat("'", type_name(heap, v), "' object cannot be interpreted as an integer")));
  return iv.value;
}

// Whether the value's class (a class's metaclass, a native object's table) defines `name`.
bool class_defines(const Heap& heap, Value v, std::string_view name) {
  auto chain = [&](Value cls) {
    const ClassObject* c = heap_get<ClassObject>(heap, cls);
    if (!c || !c->record) return false;
    auto in = [&](const ClassRecord& r) {
      for (const AttrEntry& a : r.attrs)
        if (*a.name == name) return true;
      return false;
    };
    if (in(*c->record)) return true;
    for (Value base : c->record->mro)
      if (const ClassObject* b = heap_get<ClassObject>(heap, base); b && b->record && in(*b->record)) return true;
    return false;
  };
  if (auto cls = user_class_of(heap, v)) return chain(*cls);
  if (const auto* n = heap_get<NativeHeapObject>(heap, v); n && n->object)
    for (const NativeMethod& method : n->object->methods())
      if (method.name == name) return true;
  return false;
}

// The items of the single argument, or of all the arguments when there are several.
VmResult<std::vector<Value>> items_of_args(Heap& heap, Args args) {
  if (args.size() == 1) return collect_iterable(heap, args[0]);
  std::vector<Value> out(args.begin(), args.end());
  for (Value v : out) incref(heap, v);
  return out;
}

// --- len, iter, next ---------------------------------------------------------------------

VmResult<Value> len_body(Heap& heap, Args args) {
  if (args.size() != 1)
    return vesk_pal::fail(type_error(vesk_pal::cat("len() takes exactly one argument (", args.size(), " given)")));
  Value v = unwrap_vp_value(heap, args[0]);
  std::optional<uint64_t> n;
  if (heap_kind(heap, v) == HeapKind::Str) n = str_char_count(heap, v);
  else if (const auto* native = heap_get<NativeHeapObject>(heap, v); native && native->object)
    n = native->object->length();
  else n = builtin_len(heap, v);
  if (!n)
    return vesk_pal::fail(type_error(vesk_pal::cat("object of type '", type_name(heap, args[0]), "' has no len()")));
  return int_value(heap, static_cast<__int128>(*n));
}


VmResult<Value> next_body(Machine& m, const ScriptCalls& calls, Args args) {
  Heap& heap = m.heap;
  if (args.empty() || args.size() > 2)
    return vesk_pal::fail(type_error(vesk_pal::cat("next expected 1 or 2 arguments, got ", args.size())));
  std::optional<Value> item;
  switch (heap_kind(heap, args[0])) {
    case HeapKind::Iterator: {
      VmResult<std::optional<Value>> r = builtin_iterator_next(heap, args[0]);
      if (!r) return vesk_pal::fail(std::move(r.error()));
      item = *r;
      break;
    }
    case HeapKind::Generator: {
      if (!calls.next) return vesk_pal::fail(PyErr{"这里不能恢复生成器", "RuntimeError"});
      VmResult<std::optional<Value>> r = calls.next(m, args[0]);
      if (!r) {
        if (args.size() < 2 || r.error().kind != "StopIteration") return vesk_pal::fail(std::move(r.error()));
        discard_error(m, r.error());
      } else {
        item = *r;
      }
      break;
    }
    default:
      return vesk_pal::fail(type_error(vesk_pal::cat("'", type_name(heap, args[0]), "' object is not an iterator")));
  }
  if (item) return *item;
  if (args.size() == 2) {
    incref(heap, args[1]);
    return args[1];
  }
  return vesk_pal::fail(PyErr{"", "StopIteration"});
}

// --- constructors ------------------------------------------------------------------------

// The items of a builtin list or tuple, or the items a builtin iterator over one has still to
// give, where they stand: no reference is taken, so the caller reads them before anything can
// run that changes the source, and then leaves the iterator exhausted (done()), as collecting
// its items would.
struct ItemsInPlace {
  std::span<const Value> items;
  IteratorObject* iterator = nullptr;
  void done() const {
    if (iterator) iterator->position = kIteratorEnded;
  }
};
std::optional<ItemsInPlace> items_in_place(Heap& heap, Value v) {
  IteratorObject* it = heap_get<IteratorObject>(heap, v);
  const HeapSlot* slot = heap_slot(heap, it ? it->source : v);
  if (!slot) return std::nullopt;
  std::span<const Value> items;
  if (slot->kind() == HeapKind::List) {
    const std::vector<Value>& l = std::get<ListObject>(slot->object).items;
    items = {l.data(), l.size()};
  } else if (slot->kind() == HeapKind::Tuple) {
    const TupleItems& t = std::get<TupleObject>(slot->object).items;
    items = {t.data(), t.size()};
  } else {
    return std::nullopt;
  }
  if (!it) return ItemsInPlace{items, nullptr};
  const uint64_t skip = it->position;
  if (skip >= items.size()) return ItemsInPlace{{}, it};
  return ItemsInPlace{items.subspan(static_cast<size_t>(skip)), it};
}

VmResult<Value> sequence_body(Heap& heap, B v, Args args) {
  if (args.size() > 1)
    return vesk_pal::fail(type_error(vesk_pal::cat(name_of(v), " expected at most 1 argument, got ", args.size())));
  // A tuple cannot change, so tuple() of one is that tuple (a subclass's instance is copied).
  if (v == B::Tuple && args.size() == 1 && heap_kind(heap, args[0]) == HeapKind::Tuple) {
    incref(heap, args[0]);
    return args[0];
  }
  if (v == B::Tuple && args.size() == 1)
    if (const auto in_place = items_in_place(heap, args[0])) {
      const std::span<const Value> items = in_place->items;
      for (Value x : items) incref(heap, x);
      in_place->done();
      return heap_alloc(heap, TupleObject{TupleItems(items.data(), items.size())});
    }
  std::vector<Value> items;
  if (!args.empty()) items = VESK_TRY(collect_iterable(heap, args[0]));
  if (v == B::List) return heap_new_list(heap, std::move(items));
  if (v == B::Tuple) return heap_new_tuple(heap, std::move(items));
  Owned held(heap, std::move(items));
  return set_from_values(heap, held.values);
}

// Elements and keys that are instances with a script __hash__ (alone or inside tuples) are
// hashed by it before they are stored, as when they are added one by one.
VmResult<Value> set_body(Machine& m, Args args) {
  if (args.size() != 1) return sequence_body(m.heap, B::Set, args);
  // Elements that no script __hash__ concerns are stored from where they stand.
  if (const auto in_place = items_in_place(m.heap, args[0])) {
    bool plain = true;
    for (Value x : in_place->items) {
      const HeapKind k = heap_kind(m.heap, x);
      plain = plain && k != HeapKind::Instance && k != HeapKind::Tuple;
    }
    if (plain) {
      VmResult<Value> made = set_from_values(m.heap, in_place->items);
      in_place->done();
      return made;
    }
  }
  Owned held(m.heap, VESK_TRY(collect_iterable(m.heap, args[0])));
  for (Value x : held.values) VESK_TRY(register_hash_key(m, x));
  VmResult<Value> made = set_from_values(m.heap, held.values);
  if (made && !m.heap.registry.empty()) made = set_keep_first_equals(m, *made, 0);
  return made;
}

// The items of a builtin list or tuple (or what an iterator over one has still to give) when
// every one is a builtin tuple of two: the pairs a dict is made of.
std::optional<std::span<const Value>> pairs_in_place(Heap& heap, Value source) {
  const std::optional<ItemsInPlace> in_place = items_in_place(heap, source);
  if (!in_place) return std::nullopt;
  for (Value item : in_place->items) {
    const TupleObject* t = heap_get<TupleObject>(heap, item);
    if (!t || t->items.size() != 2) return std::nullopt;
  }
  return in_place->items;
}

VmResult<Value> dict_body(Machine& m, Args args, Kwargs kwargs) {
  Heap& heap = m.heap;
  Owned held(heap);  // every key and value below, one reference each
  std::vector<std::pair<Value, Value>> pairs;
  if (!args.empty()) {
    Value source = unwrap_vp_value(heap, args[0]);
    if (const auto* d = heap_get<DictObject>(heap, source)) {
      if (kwargs.empty() && args.size() == 1) return dict_copy(heap, d->table);
      for (const DictTable::Entry& e : d->table.entries()) {
        pairs.emplace_back(e.key, e.value);
        incref(heap, e.key);
        incref(heap, e.value);
        held.values.push_back(e.key);
        held.values.push_back(e.value);
      }
    } else if (const std::optional<std::span<const Value>> in_place = pairs_in_place(heap, source)) {
      // Pairs that are tuples (zip's rows, items()) are read where they stand: no list of
      // the items, no vector per pair. Every reference is taken before a key's script
      // __hash__ can run and change the source.
      pairs.reserve(in_place->size());
      held.values.reserve(2 * in_place->size());
      for (Value item : *in_place) {
        const TupleItems& two = heap_get<TupleObject>(heap, item)->items;
        incref(heap, two[0]);
        incref(heap, two[1]);
        held.values.push_back(two[0]);
        held.values.push_back(two[1]);
        pairs.emplace_back(two[0], two[1]);
      }
      if (IteratorObject* it = heap_get<IteratorObject>(heap, source)) it->position = kIteratorEnded;
      for (const auto& kv : pairs) VESK_TRY(register_hash_key(m, kv.first));
    } else {
      Owned items(heap, VESK_TRY(collect_iterable(heap, source)));
      for (Value item : items.values) {
        std::vector<Value> two = VESK_TRY(unpack_exact(heap, item, 2));
        held.values.insert(held.values.end(), two.begin(), two.end());
        pairs.emplace_back(two[0], two[1]);
        VESK_TRY(register_hash_key(m, two[0]));
      }
    }
  }
  for (const ValueKeyword& kw : kwargs) {
    Value key = heap_new_str(heap, kw.name);
    incref(heap, kw.value);
    held.values.push_back(key);
    held.values.push_back(kw.value);
    pairs.emplace_back(key, kw.value);
  }
  return dict_from_pairs(heap, pairs);
}

VmResult<Value> range_body(Heap& heap, Args args) {
  if (args.empty()) return vesk_pal::fail(type_error("range expected at least 1 argument, got 0"));
  if (args.size() > 3)
    return vesk_pal::fail(type_error(vesk_pal::cat("range expected at most 3 arguments, got ", args.size())));
  int64_t bounds[3] = {0, 0, 1};
  for (size_t i = 0; i < args.size(); ++i) bounds[i] = VESK_TRY(int_arg(heap, args[i]));
  if (args.size() == 1) {
    bounds[1] = bounds[0];
    bounds[0] = 0;
  }
  if (bounds[2] == 0) return vesk_pal::fail(PyErr{"range() arg 3 must not be zero", "ValueError"});
  return heap_alloc(heap, RangeObject{bounds[0], bounds[1], bounds[2]});
}

VmResult<Value> slice_body(Heap& heap, Args args) {
  if (args.empty()) return vesk_pal::fail(type_error("slice expected at least 1 argument, got 0"));
  if (args.size() > 3)
    return vesk_pal::fail(type_error(vesk_pal::cat("slice expected at most 3 arguments, got ", args.size())));
  Value parts[3] = {Value::none(), Value::none(), Value::none()};
  if (args.size() == 1) parts[1] = args[0];
  else
    for (size_t i = 0; i < args.size(); ++i) parts[i] = args[i];
  for (Value p : parts) incref(heap, p);
  return heap_alloc(heap, SliceObject{parts[0], parts[1], parts[2]});
}

// --- enumerate, zip, map, filter ---------------------------------------------------------

VmResult<Value> enumerate_body(Heap& heap, Args args, Kwargs kwargs) {
  const ValueKeyword* start_kw = find_keyword(kwargs, "start");
  if (args.empty() || args.size() > 2 || (args.size() == 2 && start_kw))
    return vesk_pal::fail(type_error("enumerate() 需要一个可迭代对象（和可选的 start）"));
  int64_t start = 0;
  if (args.size() == 2) start = VESK_TRY(int_arg(heap, args[1]));
  else if (start_kw) start = VESK_TRY(int_arg(heap, start_kw->value));
  std::vector<Value> items = VESK_TRY(collect_iterable(heap, args[0]));
  std::vector<Value> out;
  out.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i)
    out.push_back(heap_new_tuple(heap, {int_value(heap, __int128{start} + static_cast<__int128>(i)), items[i]}));
  return heap_new_list(heap, std::move(out));
}

VmResult<Value> zip_body(Heap& heap, Args args, Kwargs kwargs) {
  const ValueKeyword* strict_kw = find_keyword(kwargs, "strict");
  const bool strict = strict_kw && value_truth_builtin(heap, strict_kw->value);
  if (args.empty()) return heap_new_list(heap, {});
  // A builtin list or tuple is read where it stands (the caller holds it, and nothing here
  // runs code that could change it); any other iterable is collected first.
  std::vector<Owned> collected;
  collected.reserve(args.size());
  struct Column {
    const Value* items;
    size_t size;
  };
  std::vector<Column> lists;
  lists.reserve(args.size());
  for (Value a : args) {
    if (const ListObject* l = heap_get<ListObject>(heap, a)) {
      lists.push_back(Column{l->items.data(), l->items.size()});
    } else if (const TupleObject* t = heap_get<TupleObject>(heap, a)) {
      lists.push_back(Column{t->items.data(), t->items.size()});
    } else {
      collected.emplace_back(heap, VESK_TRY(collect_iterable(heap, a)));
      lists.push_back(Column{collected.back().values.data(), collected.back().values.size()});
    }
  }
  size_t n = lists[0].size;
  for (size_t k = 1; k < lists.size(); ++k) {
    size_t len = lists[k].size;
    if (strict && len != lists[0].size) {
      const char* how = len < lists[0].size ? "shorter" : "longer";
      std::string message = k == 1 ? vesk_pal::cat("zip() argument 2 is ", how, " than argument 1")
                                   : vesk_pal::cat("zip() argument ", k + 1, " is ", how, " than arguments 1-", k);
      return vesk_pal::fail(PyErr{std::move(message), "ValueError"});
    }
    n = std::min(n, len);
  }
  std::vector<Value> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // Each row is built in its tuple: a pair or a triple then costs no allocation.
    TupleItems row(lists.size());
    for (size_t k = 0; k < lists.size(); ++k) {
      incref(heap, lists[k].items[i]);
      row[k] = lists[k].items[i];
    }
    out.push_back(heap_alloc(heap, TupleObject{std::move(row)}));
  }
  return heap_new_list(heap, std::move(out));
}

VmResult<Value> map_filter_body(Machine& m, const ScriptCalls& calls, B v, Args args) {
  Heap& heap = m.heap;
  const bool is_map = v == B::Map;
  if (is_map ? args.size() < 2 : args.size() != 2)
    return vesk_pal::fail(type_error(vesk_pal::cat(name_of(v), "() 的参数个数不对")));
  std::vector<Owned> lists;
  lists.reserve(args.size() - 1);
  for (size_t i = 1; i < args.size(); ++i) lists.emplace_back(heap, VESK_TRY(collect_iterable(heap, args[i])));
  size_t steps = lists[0].values.size();
  for (const Owned& l : lists) steps = std::min(steps, l.values.size());
  const Value fn = args[0];
  if ((is_map || !fn.is_none()) && !calls.call) return vesk_pal::fail(PyErr{"这里不能调用脚本函数", "RuntimeError"});
  Owned kept(heap);
  if (is_map && lists.size() == 1 && calls.call_each) {
    // One function over one iterable: called for every item in order, its entry settled once.
    VESK_TRY(calls.call_each(m, fn, lists[0].values, kept.values));
    steps = 0;
  }
  for (size_t i = 0; i < steps; ++i) {
    if (is_map) {
      std::vector<Value> row;
      for (const Owned& l : lists) row.push_back(l.values[i]);
      kept.values.push_back(VESK_TRY(calls.call(m, fn, row)));
      continue;
    }
    Value item = lists[0].values[i];
    bool keep;
    if (fn.is_none()) {
      keep = value_truth_builtin(heap, item);
    } else {
      Value r = VESK_TRY(calls.call(m, fn, std::span<const Value>(&item, 1)));
      keep = value_truth_builtin(heap, r);
      value_decref(heap, r);
    }
    if (keep) {
      incref(heap, item);
      kept.values.push_back(item);
    }
  }
  Value list = heap_new_list(heap, kept.release());
  VmResult<Value> it = make_iterator(heap, list);
  value_decref(heap, list);
  return it;
}

// --- any, all, sum -----------------------------------------------------------------------

// The items of a list or tuple, or of a builtin iterator over one from its position on, read
// in place: the common argument of any, all, sum, min and max, a generator expression's
// iterator over its list among them. The items are borrowed, so the caller runs no script
// code and frees nothing while it reads them, and tells an iterator how far it got.
struct InPlace {
  SeqItems items = nullptr;
  IteratorObject* iterator = nullptr;
  size_t start = 0;
  void consumed_to(size_t end) const {
    if (iterator) iterator->position = end;
  }
  // The consumer read to the end, so the iterator has ended.
  void ran_out() const {
    if (iterator) iterator->position = kIteratorEnded;
  }
};

InPlace in_place(Heap& heap, Value v) {
  v = unwrap_vp_value(heap, v);
  InPlace out;
  out.iterator = heap_get<IteratorObject>(heap, v);
  const Value source = out.iterator ? out.iterator->source : v;
  if (const auto* l = heap_get<ListObject>(heap, source)) out.items = &l->items;
  else if (const auto* t = heap_get<TupleObject>(heap, source)) out.items = &t->items;
  if (!out.items) return InPlace{};
  if (out.iterator) out.start = std::min<size_t>(out.iterator->position, out.items->size());
  return out;
}

VmResult<Value> any_all_body(Heap& heap, B v, Args args) {
  if (args.size() != 1)
    return vesk_pal::fail(
        type_error(vesk_pal::cat(name_of(v), "() takes exactly one argument (", args.size(), " given)")));
  const bool any = v == B::Any;
  if (const InPlace seq = in_place(heap, args[0]); seq.items) {
    // An iterator is left after the item that decided, as the loop it stands for would be.
    const Value* const at = seq.items->data();
    const size_t n = seq.items->size();
    for (size_t i = seq.start; i < n; ++i) {
      // The bools of conditions, the usual items, are their own truth.
      const Value x = at[i];
      if (x.is_bool() ? x.as_bool() == any : value_truth_builtin(heap, x) == any) {
        seq.consumed_to(i + 1);
        return Value::from_bool(any);
      }
    }
    seq.ran_out();
    return Value::from_bool(!any);
  }
  // Any other builtin iterator is also left after the item that decided.
  if (const Value iterator = unwrap_vp_value(heap, args[0]); heap_kind(heap, iterator) == HeapKind::Iterator) {
    for (;;) {
      VmResult<std::optional<Value>> x = builtin_iterator_next(heap, iterator);
      if (!x) return vesk_pal::fail(std::move(x.error()));
      if (!*x) return Value::from_bool(!any);
      const bool decided = value_truth_builtin(heap, **x) == any;
      value_decref(heap, **x);
      if (decided) return Value::from_bool(any);
    }
  }
  Owned items(heap, VESK_TRY(collect_iterable(heap, args[0])));
  for (Value x : items.values)
    if (value_truth_builtin(heap, x) == any) return Value::from_bool(any);
  return Value::from_bool(!any);
}

VmResult<Value> sum_body(Machine& m, const ScriptCalls& calls, Args args, Kwargs kwargs) {
  Heap& heap = m.heap;
  if (args.empty() || args.size() > 2)
    return vesk_pal::fail(
        type_error(vesk_pal::cat("sum() takes at least 1 positional argument (", args.size(), " given)")));
  Value start = Value::small_int(0);
  if (args.size() == 2) start = args[1];
  else if (const ValueKeyword* kw = find_keyword(kwargs, "start")) start = kw->value;
  if (heap_kind(heap, start) == HeapKind::Str)
    return vesk_pal::fail(type_error("sum() can't sum strings [use ''.join(seq) instead]"));
  incref(heap, start);
  Value acc = start;
  double compensation = 0.0;
  auto settle = [&] {
    if (acc.is_float() && compensation != 0.0 && std::isfinite(compensation))
      acc = Value::from_double(acc.as_double() + compensation);
    compensation = 0.0;
  };
  // Neumaier's compensated summation of a float total and a plain number; false for any other pair.
  auto add_to_float = [&](Value item) {
    if (!acc.is_float() || !(item.is_float() || item.is_small_int())) return false;
    const double a = acc.as_double();
    const double x = item.is_float() ? item.as_double() : static_cast<double>(item.as_small_int());
    const double s = a + x;
    compensation += std::fabs(a) >= std::fabs(x) ? (a - s) + x : (x - s) + a;
    acc = Value::from_double(s);
    return true;
  };
  // Plain numbers are added where they stand; the first item that needs the general addition
  // (which may run script code) sends the rest down the general path, over a copy.
  Owned items(heap);
  if (const InPlace seq = in_place(heap, args[0]); seq.items) {
    const Value* const at = seq.items->data();
    const size_t n = seq.items->size();
    size_t i = seq.start;
    while (i < n) {
      if (acc.is_small_int()) {
        // A run of small ints adds up in a machine word: each has 48 bits, so the total can
        // leave the small range but not the word's before 2^15 of them are added.
        int64_t total = acc.as_small_int();
        const size_t run_end = i + std::min<size_t>(n - i, size_t{1} << 15);
        for (; i < run_end && at[i].is_small_int(); ++i) total += at[i].as_small_int();
        acc = int_value(heap, total);
        if (i < run_end) {
          if (acc.is_small_int() && at[i].is_float()) {
            // A float after ints (the first term of a float sum started at 0): the float of
            // the int total plus the item, as the general addition gives it, exact for a
            // small int, and the rest adds up here too.
            acc = Value::from_double(static_cast<double>(acc.as_small_int()) + at[i].as_double());
            ++i;
            continue;
          }
          if (!add_to_float(at[i])) break;
          ++i;
        }
        continue;
      }
      if (!add_to_float(at[i])) break;
      ++i;
    }
    seq.ran_out();
    items.values.assign(seq.items->begin() + static_cast<ptrdiff_t>(i), seq.items->end());
    for (Value x : items.values) incref(heap, x);
  } else {
    items.values = VESK_TRY(collect_iterable(heap, args[0]));
  }
  for (Value item : items.values) {
    if (add_to_float(item)) continue;
    settle();
    if (acc.is_small_int() && item.is_small_int()) {
      acc = int_value(heap, __int128{acc.as_small_int()} + item.as_small_int());
      continue;
    }
    VmResult<Value> r = Value::none();
    std::optional<VmResult<Value>> special;
    if (calls.special && (offers_special_methods(heap, acc) || offers_special_methods(heap, item)))
      special = special_method_operator(m, calls.special, kInstrBinary, static_cast<int>(BinaryCode::Add), acc, item);
    r = special ? std::move(*special) : binary_op(heap, static_cast<int>(BinaryCode::Add), acc, item);
    value_decref(heap, acc);
    if (!r) return r;
    acc = *r;
  }
  settle();
  return acc;
}

// --- sorted, reversed, min, max ----------------------------------------------------------

VmResult<Value> sorted_body(Machine& m, const ScriptCalls& calls, Args args, Kwargs kwargs) {
  Heap& heap = m.heap;
  if (args.size() != 1)
    return vesk_pal::fail(type_error(vesk_pal::cat("sorted expected 1 argument, got ", args.size())));
  Owned items(heap, VESK_TRY(collect_iterable(heap, args[0])));
  const ValueKeyword* key = find_keyword(kwargs, "key");
  const ValueKeyword* reverse = find_keyword(kwargs, "reverse");
  VESK_TRY(list_sort(m, calls, items.values, key ? key->value : Value::none(),
                     reverse && value_truth_builtin(heap, reverse->value)));
  return heap_new_list(heap, items.release());
}

VmResult<Value> reversed_body(Heap& heap, Args args) {
  if (args.size() != 1)
    return vesk_pal::fail(type_error(vesk_pal::cat("reversed expected 1 argument, got ", args.size())));
  std::vector<Value> items = VESK_TRY(collect_iterable(heap, args[0]));
  std::reverse(items.begin(), items.end());
  return heap_new_list(heap, std::move(items));
}

VmResult<Value> minmax_body(Machine& m, const ScriptCalls& calls, B v, Args args, Kwargs kwargs) {
  Heap& heap = m.heap;
  const bool is_min = v == B::Min;
  const std::string_view name = name_of(v);
  const ValueKeyword* key_kw = find_keyword(kwargs, "key");
  const ValueKeyword* default_kw = find_keyword(kwargs, "default");
  const bool has_key = key_kw && !key_kw->value.is_none();
  if (args.empty()) return vesk_pal::fail(type_error(vesk_pal::cat(name, " expected at least 1 argument, got 0")));
  if (const InPlace seq = args.size() == 1 && !has_key ? in_place(heap, args[0]) : InPlace{};
      seq.items && seq.start < seq.items->size()) {
    // Builtin comparisons only: the items are compared where they stand.
    const SeqItems& s = seq.items;
    Value best = s[seq.start];
    const Value* const at = s.data();
    const size_t n = s.size();
    for (size_t i = seq.start + 1; i < n; ++i) {
      const Value x = at[i];
      // Two small ints are ordered by their numbers, without the general comparison's call.
      if (x.is_small_int() && best.is_small_int()) {
        if (is_min ? x.as_small_int() < best.as_small_int() : best.as_small_int() < x.as_small_int())
          best = x;
        continue;
      }
      const bool better = VESK_TRY(is_min ? value_less(heap, x, best) : value_less(heap, best, x));
      if (better) best = x;
    }
    seq.ran_out();
    incref(heap, best);
    return best;
  }
  Owned items(heap, VESK_TRY(items_of_args(heap, args)));
  if (items.values.empty()) {
    if (default_kw && args.size() == 1) {
      incref(heap, default_kw->value);
      return default_kw->value;
    }
    return vesk_pal::fail(PyErr{vesk_pal::cat(name, "() iterable argument is empty"), "ValueError"});
  }
  Value best = items.values[0];
  if (!has_key) {
    for (size_t i = 1; i < items.values.size(); ++i) {
      Value x = items.values[i];
      bool better = VESK_TRY(is_min ? value_less(heap, x, best) : value_less(heap, best, x));
      if (better) best = x;
    }
    incref(heap, best);
    return best;
  }
  if (!calls.call) return vesk_pal::fail(PyErr{"这里不能调用脚本函数", "RuntimeError"});
  Owned keys(heap);
  keys.values.push_back(VESK_TRY(calls.call(m, key_kw->value, std::span<const Value>(&best, 1))));
  size_t best_key = 0;
  // Keys that run no script comparison (numbers, texts, tuples of them: `(price, name)`) are
  // ordered by min where they stand, as a sort orders them; max keeps the general path, whose
  // errors name its own operator.
  bool best_plain = is_min && !needs_script_compare(heap, std::span<const Value>(&keys.values[0], 1));
  for (size_t i = 1; i < items.values.size(); ++i) {
    Value x = items.values[i];
    keys.values.push_back(VESK_TRY(calls.call(m, key_kw->value, std::span<const Value>(&x, 1))));
    Value k = keys.values.back(), b = keys.values[best_key];
    const bool plain = is_min && !needs_script_compare(heap, std::span<const Value>(&k, 1));
    bool better = plain && best_plain ? VESK_TRY(value_less(heap, k, b))
                                      : VESK_TRY(script_order(m, calls, !is_min, k, b));
    if (better) best_plain = plain;
    if (better) {
      best = x;
      best_key = keys.values.size() - 1;
    }
  }
  incref(heap, best);
  return best;
}

// The special-method path of min, max and sorted.
std::optional<VmResult<Value>> ordering_special(Machine& m, const ScriptCalls& calls, B v, Args args,
                                                Kwargs kwargs) {
  Heap& heap = m.heap;
  bool reverse = false;
  const ValueKeyword* default_kw = nullptr;
  if (!kwargs.empty()) {
    if (v == B::Sorted) {
      if (kwargs.size() != 1 || kwargs[0].name != "reverse") return std::nullopt;
      reverse = value_truth_builtin(heap, kwargs[0].value);
    } else {
      // min and max take `default`, and a key of None is no key; a real key goes to the body.
      for (const ValueKeyword& k : kwargs) {
        if (k.name == "default" && !default_kw)
          default_kw = &k;
        else if (k.name != "key" || !k.value.is_none())
          return std::nullopt;
      }
    }
  }
  if (args.empty()) return std::nullopt;
  // Only instances, classes and native objects can carry a script ordering, and the answer
  // for an instance is its class's: a run of items of one class asks the class once. No
  // script code runs while the items are looked at, so no class changes meanwhile.
  Value last_class = Value::none();
  bool last_answer = false;
  auto defines_order = [&](Value x) {
    switch (heap_kind(heap, x)) {
      case HeapKind::Instance: {
        const InstanceObject& inst = std::get<InstanceObject>(heap_slot(heap, x)->object);
        if (inst.cls == last_class) return last_answer;
        const bool answer = class_defines(heap, x, "__lt__") || class_defines(heap, x, "__gt__");
        last_class = inst.cls;
        last_answer = answer;
        return answer;
      }
      case HeapKind::Exception:
      case HeapKind::Class:
      case HeapKind::Native:
        return class_defines(heap, x, "__lt__") || class_defines(heap, x, "__gt__");
      case HeapKind::List:
      case HeapKind::Tuple:
        // Ordered item by item: an item with a script ordering orders the sequence.
        return holds_special_items(heap, x);
      default:
        return false;
    }
  };
  if (args.size() == 1) {
    // Lists and tuples are looked at in place, and texts, byte strings and ranges hold no
    // ordered instances: the common calls never copy their items here.
    Value a = unwrap_vp_value(heap, args[0]);
    SeqItems seq = nullptr;
    if (const auto* l = heap_get<ListObject>(heap, a)) seq = &l->items;
    if (const auto* t = heap_get<TupleObject>(heap, a)) seq = &t->items;
    if (seq && std::none_of(seq->begin(), seq->end(), defines_order)) return std::nullopt;
    // So is the rest of an iterator over a list or tuple, which the body then reads in place.
    if (const InPlace rest = in_place(heap, a); rest.iterator && rest.items &&
        std::none_of(rest.items->begin() + static_cast<ptrdiff_t>(rest.start), rest.items->end(),
                     defines_order))
      return std::nullopt;
    switch (heap_kind(heap, a)) {
      case HeapKind::Str: case HeapKind::Bytes: case HeapKind::ByteArray: case HeapKind::Range:
        return std::nullopt;
      default:
        break;
    }
  }
  VmResult<std::vector<Value>> collected = items_of_args(heap, args);
  if (!collected) return std::nullopt;  // the body raises it
  Owned items(heap, std::move(*collected));
  const bool ordered = std::any_of(items.values.begin(), items.values.end(), defines_order);
  if (!ordered) {
    // The items of an iterator are gone once collected: the body gets them as a list.
    if (args.size() != 1 || heap_kind(heap, args[0]) != HeapKind::Iterator) return std::nullopt;
    Value list = heap_new_list(heap, items.release());
    auto r = call_collection_builtin(m, calls, v, std::span<const Value>(&list, 1), kwargs);
    value_decref(heap, list);
    return r;
  }
  if (!calls.special) return VmResult<Value>(vesk_pal::fail(PyErr{"这里不能调用脚本函数", "RuntimeError"}));
  if (v == B::Sorted) {
    if (auto sorted = sort_special(m, calls, items.values, reverse); !sorted)
      return VmResult<Value>(vesk_pal::fail(std::move(sorted.error())));
    return VmResult<Value>(heap_new_list(heap, items.release()));
  }
  const std::vector<Value>& s = items.values;
  if (s.empty()) {
    if (default_kw) {
      incref(heap, default_kw->value);
      return VmResult<Value>(default_kw->value);
    }
    return VmResult<Value>(vesk_pal::fail(PyErr{vesk_pal::cat(name_of(v), "() iterable argument is empty"), "ValueError"}));
  }
  // min and max need only the least or greatest item, not the whole order.
  VmResult<size_t> chosen = select_special(m, calls, s, v != B::Min);
  if (!chosen) return VmResult<Value>(vesk_pal::fail(std::move(chosen.error())));
  const size_t at = *chosen;
  incref(heap, s[at]);
  return VmResult<Value>(s[at]);
}

}  // namespace

bool is_collection_builtin(Builtin v) {
  switch (v) {
    case B::Len: case B::Iter: case B::Next: case B::List: case B::Tuple: case B::Set: case B::Dict:
    case B::Range: case B::Slice: case B::Enumerate: case B::Zip: case B::Map: case B::Filter:
    case B::Any: case B::All: case B::Sum: case B::Sorted: case B::Reversed: case B::Min: case B::Dez:
      return true;
    default:
      return false;
  }
}

std::optional<VmResult<Value>> collection_builtin_special(Machine& m, const ScriptCalls& calls, Builtin v,
                                                          Args args, Kwargs kwargs) {
  Heap& heap = m.heap;
  switch (v) {
    case B::Min: case B::Dez: case B::Sorted:
      return ordering_special(m, calls, v, args, kwargs);
    case B::Len: case B::Iter: case B::Reversed: case B::Next: {
      if (args.empty() || !calls.special || !has_script_class(heap, args[0])) return std::nullopt;
      if (v == B::Len && args.size() != 1) return std::nullopt;
      // The library frozenset's length is its set's.
      if (v == B::Len)
        if (const Value set = frozenset_whole_items(m, args[0]); set.bits != 0)
          return VmResult<Value>(Value::small_int(static_cast<int64_t>(std::get<SetObject>(heap_slot(heap, set)->object).table.size())));
      if ((v == B::Iter || v == B::Reversed) && args.size() != 1) return std::nullopt;
      const std::string_view method = v == B::Len ? "__len__" : v == B::Iter ? "__iter__"
                                    : v == B::Reversed ? "__reversed__" : "__next__";
      auto r = calls.special(m, args[0], method, {});
      if (!r) return std::nullopt;
      if (v == B::Len) {
        if (!*r) return r;
        return len_result(heap, **r);
      }
      if (v == B::Next && !*r && r->error().kind == "StopIteration") {
        discard_error(m, r->error());
        if (args.size() >= 2) {
          incref(heap, args[1]);
          return VmResult<Value>(args[1]);
        }
        return VmResult<Value>(vesk_pal::fail(PyErr{"", "StopIteration"}));
      }
      return r;
    }
    default:
      return std::nullopt;
  }
}

std::optional<VmResult<Value>> call_collection_builtin(Machine& m, const ScriptCalls& calls, Builtin v,
                                                       Args args, Kwargs kwargs) {
  if (!is_collection_builtin(v)) return std::nullopt;
  Heap& heap = m.heap;
  VmResult<void> keywords = [&]() -> VmResult<void> {
    switch (v) {
      case B::Dict: return {};
      case B::Enumerate: case B::Sum: return check_keywords(v, kwargs, {"start"});
      case B::Zip: return check_keywords(v, kwargs, {"strict"});
      case B::Sorted: return check_keywords(v, kwargs, {"key", "reverse"});
      case B::Min: case B::Dez: return check_keywords(v, kwargs, {"key", "default"});
      default: return check_keywords(v, kwargs, {});
    }
  }();
  if (!keywords) return VmResult<Value>(vesk_pal::fail(std::move(keywords.error())));
  switch (v) {
    case B::Len: return len_body(heap, args);
    case B::Iter:
      if (args.size() != 1)
        return VmResult<Value>(vesk_pal::fail(type_error(vesk_pal::cat("iter expected 1 argument, got ", args.size()))));
      return make_iterator(heap, args[0]);
    case B::Next: return next_body(m, calls, args);
    case B::List: case B::Tuple: return sequence_body(heap, v, args);
    case B::Set: return set_body(m, args);
    case B::Dict: return dict_body(m, args, kwargs);
    case B::Range: return range_body(heap, args);
    case B::Slice: return slice_body(heap, args);
    case B::Enumerate: return enumerate_body(heap, args, kwargs);
    case B::Zip: return zip_body(heap, args, kwargs);
    case B::Map: case B::Filter: return map_filter_body(m, calls, v, args);
    case B::Any: case B::All: return any_all_body(heap, v, args);
    case B::Sum: return sum_body(m, calls, args, kwargs);
    case B::Sorted: return sorted_body(m, calls, args, kwargs);
    case B::Reversed: return reversed_body(heap, args);
    case B::Min: case B::Dez: return minmax_body(m, calls, v, args, kwargs);
    default: return std::nullopt;
  }
}

VmResult<Value> len_result(Heap& heap, Value r) {
  // The usual answer, a small non-negative int, is the length as it is.
  if (r.is_small_int() && r.as_small_int() >= 0) return r;
  std::optional<BigInt> n = value_to_bigint(heap, r);
  value_decref(heap, r);
  if (!n || n->sign() == BigIntSign::Minus || !n->fits_int64())
    return vesk_pal::fail(type_error("__len__() should return an integer >= 0"));
  return int_value(heap, n->to_int64());
}

}  // namespace vorara_max
