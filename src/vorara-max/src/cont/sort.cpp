// list_sort, the plain and special orders, and key_less.
#include "vorara-max/cont/sort.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "cont/sort_engine.h"
#include "vorara-max/cont/script_calls.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/field_methods.h"
#include "vorara-max/ops/compare.h"
#include "vorara-max/ops/special.h"
#include "vorara-max/truth.h"

namespace vorara_max {
namespace {

constexpr int kLt = static_cast<int>(CompareCode::Lt);
constexpr int kGt = static_cast<int>(CompareCode::Gt);
constexpr int kNoAnswer = kNoQuickOrder;

bool int_like(Value v) { return v.is_small_int() || v.is_bool(); }
int64_t int_of(Value v) { return v.is_bool() ? int64_t{v.as_bool()} : v.as_small_int(); }

template <class X>
int three_way(X a, X b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

int quick_compare(const Heap& heap, Value a, Value b) {
  if (int_like(a)) {
    if (int_like(b)) return three_way(int_of(a), int_of(b));
    // Small ints have 48 bits, so they are exact as doubles.
    if (b.is_float() && !std::isnan(b.as_double())) return three_way(static_cast<double>(int_of(a)), b.as_double());
    return kNoAnswer;
  }
  if (a.is_float()) {
    double x = a.as_double();
    if (std::isnan(x)) return kNoAnswer;
    if (b.is_float() && !std::isnan(b.as_double())) return three_way(x, b.as_double());
    if (int_like(b)) return three_way(x, static_cast<double>(int_of(b)));
    return kNoAnswer;
  }
  const auto* sa = heap_get<StrObject>(heap, a);
  const auto* sb = sa ? heap_get<StrObject>(heap, b) : nullptr;
  if (sb) {
    int c = sa->text.compare(sb->text);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return kNoAnswer;
}

namespace {

// compare_op(code) is exactly True: 1, 0, or -1 with the error kept.
int op_true(Heap& heap, int code, Value a, Value b, std::optional<PyErr>& error) {
  VmResult<Value> r = compare_op(heap, code, a, b);
  if (!r) {
    error = std::move(r.error());
    return -1;
  }
  bool yes = *r == Value::from_bool(true);
  value_decref(heap, *r);
  return yes;
}

int plain_less_raw(Heap& heap, Value a, Value b, std::optional<PyErr>& error);

// Two lists or two tuples: -1, 0 or 1, or -2 after an error.
int sequence_order(Heap& heap, const SeqItems& x, const SeqItems& y,
                   std::optional<PyErr>& error) {
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    Value p = x[i], q = y[i];
    if (p == q) continue;
    // Records keyed by numbers (`(price, name)`) decide on their ints, compared here.
    if (p.is_small_int() && q.is_small_int()) return three_way(p.as_small_int(), q.as_small_int());
    // Numbers and texts are ordered where they stand; their equality is their order's 0.
    if (const int c = quick_compare(heap, p, q); c != kNoAnswer) {
      if (c != 0) return c;
      continue;
    }
    if (value_eq(heap, p, q)) continue;
    int lt = op_true(heap, kLt, p, q, error);
    if (lt < 0) return -2;
    if (lt) return -1;
    int gt = op_true(heap, kGt, p, q, error);
    if (gt < 0) return -2;
    return gt ? 1 : 0;
  }
  return three_way(x.size(), y.size());
}

[[gnu::noinline]] int plain_less_general(Heap& heap, Value a, Value b, std::optional<PyErr>& error) {
  // Two tuples or two lists, the usual records sorted whole, go to their items at once: the
  // quick comparison has no answer for them.
  if (const HeapSlot *sa = heap_slot(heap, a), *sb = sa ? heap_slot(heap, b) : nullptr;
      sb && sa->kind() == sb->kind()) {
    SeqItems x, y;
    if (sa->kind() == HeapKind::Tuple) {
      x = &std::get<TupleObject>(sa->object).items;
      y = &std::get<TupleObject>(sb->object).items;
    } else if (sa->kind() == HeapKind::List) {
      x = &std::get<ListObject>(sa->object).items;
      y = &std::get<ListObject>(sb->object).items;
    }
    if (x) {
      const int o = sequence_order(heap, x, y, error);
      return o == -2 ? -1 : o < 0;
    }
  }
  int c = quick_compare(heap, a, b);
  if (c != kNoAnswer) return c < 0;
  return op_true(heap, kLt, a, b, error);
}

// Records keyed by a number and sorted whole (`(price, name)`) differ in their first items in
// most comparisons, which sequence_order answers from those ints alone: that answer is given
// here, before the general comparison sets up its frame.
int plain_less_raw(Heap& heap, Value a, Value b, std::optional<PyErr>& error) {
  const uint64_t ia = handle_index(a);
  const uint64_t ib = handle_index(b);
  const uint64_t slot_count = heap.slots.size();
  if (ia < slot_count && ib < slot_count) {
    const TupleObject* x = std::get_if<TupleObject>(&heap.slots[ia].object);
    const TupleObject* y = std::get_if<TupleObject>(&heap.slots[ib].object);
    if (x && y && !x->items.empty() && !y->items.empty()) {
      const Value p = x->items[0];
      const Value q = y->items[0];
      if (p != q && p.is_small_int() && q.is_small_int()) return p.as_small_int() < q.as_small_int();
    }
  }
  return plain_less_general(heap, a, b, error);
}

// `left < right` through the special methods (reflected __gt__ included), then compare_op;
// `full_truth` takes a method's answer by value_truth, otherwise by the builtin truth.
// left < right (`code` kLt) or left > right (kGt) by the object model's rule: the special
// method with its reflected one, then the ordinary comparison.
int special_order(Machine& m, SpecialMethodCall call, int code, Value left, Value right, bool full_truth,
                  std::optional<PyErr>& error) {
  if (call && (offers_special_methods(m.heap, left) || offers_special_methods(m.heap, right))) {
    if (auto r = special_method_operator(m, call, kInstrCompare, code, left, right)) {
      if (!*r) {
        error = std::move(r->error());
        return -1;
      }
      Value v = **r;
      int answer;
      if (full_truth) {
        VmResult<bool> t = value_truth_special(m, call, v);
        if (!t) {
          error = std::move(t.error());
          answer = -1;
        } else {
          answer = *t;
        }
      } else {
        answer = value_truth_builtin(m.heap, v);
      }
      value_decref(m.heap, v);
      return answer;
    }
  }
  // Lists and tuples whose items carry a script ordering are ordered item by item through it.
  if (call)
    if (auto r = sequence_order_special(m, call, code, left, right)) {
      if (!*r) {
        error = std::move(r->error());
        return -1;
      }
      const Value v = **r;
      int answer;
      if (full_truth) {
        VmResult<bool> t = value_truth_special(m, call, v);
        if (!t) error = std::move(t.error());
        answer = t ? int{*t} : -1;
      } else {
        answer = value_truth_builtin(m.heap, v);
      }
      value_decref(m.heap, v);
      return answer;
    }
  if (full_truth) return op_true(m.heap, code, left, right, error);
  VmResult<Value> r = compare_op(m.heap, code, left, right);
  if (!r) {
    error = std::move(r.error());
    return -1;
  }
  bool t = value_truth_builtin(m.heap, *r);
  value_decref(m.heap, *r);
  return t;
}

int special_less(Machine& m, SpecialMethodCall call, Value left, Value right, bool full_truth,
                 std::optional<PyErr>& error) {
  return special_order(m, call, kLt, left, right, full_truth, error);
}

// The general path's comparison context. Keys that are instances of one script class find
// that class's __lt__ once (again after any class attribute store): `lt_class` and
// `lt_epoch` say for which class and epoch `lt` (borrowed from the class) was found.
struct SortContext {
  Machine& m;
  const ScriptCalls& calls;
  bool rich_keys;
  std::optional<PyErr> error;
  Value lt_class = Value{0};
  uint64_t lt_epoch = 0;
  std::optional<Value> lt;
  // What `lt` computes when it is a data class's generated comparison.
  const FieldComparison* lt_fields = nullptr;
  // The same for __gt__, which max asks (item > best).
  Value gt_class = Value{0};
  uint64_t gt_epoch = 0;
  std::optional<Value> gt;
  const FieldComparison* gt_fields = nullptr;
};

constexpr int kNotFound = -2;

// key a < key b (a > b with `greater`) when both are instances of one script class whose
// __lt__ (__gt__) is a plain function: that function called directly, then (for
// NotImplemented) the reflected __gt__ (__lt__) and the operator's error, as the general path
// would. kNotFound when it does not apply.
template <bool greater>
int same_class_order(SortContext& ctx, Value a, Value b, bool full_truth) {
  Machine& m = ctx.m;
  Heap& heap = m.heap;
  const InstanceObject* ia = heap_get<InstanceObject>(heap, a);
  const InstanceObject* ib = ia ? heap_get<InstanceObject>(heap, b) : nullptr;
  if (!ib || ia->cls != ib->cls || !ctx.calls.plain_method ||
      !ctx.calls.call)
    return kNotFound;
  const Value cls = ia->cls;
  Value& found_class = greater ? ctx.gt_class : ctx.lt_class;
  uint64_t& found_epoch = greater ? ctx.gt_epoch : ctx.lt_epoch;
  std::optional<Value>& method = greater ? ctx.gt : ctx.lt;
  const FieldComparison*& fields = greater ? ctx.gt_fields : ctx.lt_fields;
  if (found_class != cls || found_epoch != heap.class_epoch) {
    method = ctx.calls.plain_method(m, a, greater ? "__gt__" : "__lt__");
    fields = method ? field_comparison_of(heap, *method) : nullptr;
    found_class = cls;
    found_epoch = heap.class_epoch;
  }
  if (!method) return kNotFound;
  if (fields) {
    // Its answer without its frame; the function runs when the fields are not plain values.
    const int answer = field_compare(m, *fields, a, b);
    if (answer >= 0) return answer;
  }
  // __lt__ nearly always reads attributes of both: their lists are fetched now, side by side,
  // instead of one after the other deep inside the call (a large sort misses the cache here).
  __builtin_prefetch(ia->attrs.data());
  __builtin_prefetch(ib->attrs.data());
  // The class may drop the function while it runs: the call holds its own reference.
  const Value args[2] = {a, b};
  VmResult<Value> r = ctx.calls.call(m, *method, std::span<const Value>(args, 2));
  if (!r) {
    ctx.error = std::move(r.error());
    return -1;
  }
  if (r->is_bool()) return r->as_bool();
  if (is_not_implemented(heap, *r)) {
    value_decref(heap, *r);
    if (auto g = ctx.calls.special(m, b, greater ? "__lt__" : "__gt__", std::span<const Value>(&a, 1))) {
      if (!*g) {
        ctx.error = std::move(g->error());
        return -1;
      }
      if (!is_not_implemented(heap, **g)) {
        r = std::move(*g);
      } else {
        value_decref(heap, **g);
        return op_true(heap, greater ? kGt : kLt, a, b, ctx.error);
      }
    } else {
      return op_true(heap, greater ? kGt : kLt, a, b, ctx.error);
    }
  }
  const Value v = *r;
  if (v.is_bool()) return v.as_bool();
  if (!full_truth) {
    const bool t = value_truth_builtin(heap, v);
    value_decref(heap, v);
    return t;
  }
  VmResult<bool> t = value_truth_special(m, ctx.calls.special, v);
  value_decref(heap, v);
  if (!t) {
    ctx.error = std::move(t.error());
    return -1;
  }
  return *t;
}

int same_class_less(SortContext& ctx, Value a, Value b, bool full_truth) {
  return same_class_order<false>(ctx, a, b, full_truth);
}

// Brings a key's slot (far) or, once the slot is there, an instance's attribute list (near)
// towards the cache: a large sort of instances otherwise waits on both at every comparison.
void prefetch_key(const Heap& heap, Value v, bool near) {
  if (!v.is_handle() || v.slot() >= heap.slots.size()) return;
  const HeapSlot& s = heap.slots[v.slot()];
  if (!near) {
    __builtin_prefetch(&s);
    return;
  }
  if (const InstanceObject* inst = std::get_if<InstanceObject>(&s.object)) __builtin_prefetch(inst->attrs.data());
}

// A comparison of the general path with the prefetch the merge asks for (sort_engine.h).
template <class Less>
struct PrefetchingLess {
  Less less;
  const Heap& heap;
  template <class E>
  int operator()(const E& a, const E& b) {
    return less(a, b);
  }
  void prefetch(Value v, bool near) const { prefetch_key(heap, v, near); }
  template <class E>
  void prefetch(const E& e, bool near) const {
    prefetch_key(heap, e.key, near);
  }
};
template <class Less>
PrefetchingLess<Less> prefetching(const Heap& heap, Less less) {
  return PrefetchingLess<Less>{std::move(less), heap};
}

// A key with the position of its item; the engine sorts these, so comparisons read the keys
// without an indirection and the items move once at the end.
struct KeyedEntry {
  Value key;
  uint32_t index;
};

// Whether key a < key b: plain_less, or with rich keys the special-method path for pairs in
// which a key offers special methods.
int key_less(SortContext& ctx, const KeyedEntry& a, const KeyedEntry& b) {
  if (!ctx.rich_keys) return plain_less_raw(ctx.m.heap, a.key, b.key, ctx.error);
  const int same = same_class_less(ctx, a.key, b.key, true);
  if (same != kNotFound) return same;
  return special_less(ctx.m, ctx.calls.special, a.key, b.key, true, ctx.error);
}

// A str key by its text, with the position of its item. Texts compare as str compares them,
// by code points, which their UTF-8 bytes order alike; a sort of them reads no heap slot.
struct TextEntry {
  const char* data;
  size_t size;
  uint32_t index;
};

int text_less(const TextEntry& a, const TextEntry& b) {
  const size_t n = std::min(a.size, b.size);
  const int c = n == 0 ? 0 : std::memcmp(a.data, b.data, n);
  return c < 0 || (c == 0 && a.size < b.size);
}

// Whether every key is a str; `texts` then holds them in order.
bool texts_of(const Heap& heap, std::span<const Value> keys, std::vector<TextEntry>& texts) {
  texts.clear();
  // Keys of other kinds (tuples, numbers) are told at the first one, before any allocation.
  if (keys.empty() || !heap_get<StrObject>(heap, keys[0])) return false;
  texts.reserve(keys.size());
  for (uint32_t i = 0; i < keys.size(); ++i) {
    const StrObject* s = heap_get<StrObject>(heap, keys[i]);
    if (!s) return false;
    texts.push_back({s->text.data(), s->text.size(), i});
  }
  return true;
}

// Puts `items` in the stable order of their str keys (no script code runs, so the texts stay
// where they are while the sort reads them).
void sort_by_texts(std::vector<TextEntry>& texts, std::vector<Value>& items, bool reverse) {
  if (reverse)
    sort_engine::sort(texts, [](const TextEntry& a, const TextEntry& b) { return text_less(b, a); });
  else
    sort_engine::sort(texts, [](const TextEntry& a, const TextEntry& b) { return text_less(a, b); });
  std::vector<Value> sorted(items.size());
  for (size_t i = 0; i < texts.size(); ++i) sorted[i] = items[texts[i].index];
  items = std::move(sorted);
}

// From this many entries small-int keys are put in order by an LSD radix sort instead of by
// comparisons: a byte at a time, the bytes that every key shares skipped, so a sort costs a
// few linear passes. Each pass keeps the order of equal digits, so the whole is stable.
constexpr size_t kRadixFrom = 256;
constexpr uint64_t kSmallIntOrderTop = uint64_t{1} << 47;
constexpr uint64_t kSmallIntOrderMask = (uint64_t{1} << 48) - 1;

// A small int's place in [0, 2^48) in ascending order (its 48-bit payload with the sign
// bit flipped), or in descending order.
inline uint64_t small_int_order(Value v, bool descending) {
  const uint64_t up = (v.bits ^ kSmallIntOrderTop) & kSmallIntOrderMask;
  return descending ? kSmallIntOrderMask - up : up;
}

// Sorts `v` stably by `order(entry)`, a number below 2^48.
template <class T, class Order>
void radix_sort(std::vector<T>& v, Order order) {
  constexpr int kDigits = 6;
  const size_t n = v.size();
  std::vector<uint32_t> counts(kDigits * 256, 0);
  for (const T& x : v) {
    const uint64_t u = order(x);
    for (int d = 0; d < kDigits; ++d) ++counts[static_cast<size_t>(d) * 256 + ((u >> (8 * d)) & 255)];
  }
  const std::unique_ptr<T[]> buffer(new T[n]);
  T* src = v.data();
  T* dst = buffer.get();
  for (int d = 0; d < kDigits; ++d) {
    uint32_t* c = &counts[static_cast<size_t>(d) * 256];
    const int shift = 8 * d;
    if (c[(order(src[0]) >> shift) & 255] == n) continue;  // every key has this byte
    uint32_t sum = 0;
    for (size_t b = 0; b < 256; ++b) {
      const uint32_t k = c[b];
      c[b] = sum;
      sum += k;
    }
    for (size_t i = 0; i < n; ++i) dst[c[(order(src[i]) >> shift) & 255]++] = src[i];
    std::swap(src, dst);
  }
  if (src != v.data()) std::copy(src, src + n, v.data());
}

PyErr no_call_service() {
  return PyErr{"这里不能调用脚本函数", "RuntimeError"};
}

void release_all(Heap& heap, const std::vector<Value>& values) {
  for (Value v : values) value_decref(heap, v);
}

}  // namespace

bool needs_script_compare(const Heap& heap, std::span<const Value> values) {
  for (Value v : values)
    if (v.is_handle() && (offers_special_methods(heap, v) || holds_special_items(heap, v))) return true;
  return false;
}

VmResult<bool> plain_less(Heap& heap, Value a, Value b) {
  std::optional<PyErr> error;
  int r = plain_less_raw(heap, a, b, error);
  if (r < 0) return vesk_pal::fail(std::move(*error));
  return r != 0;
}

VmResult<bool> value_less(Heap& heap, Value a, Value b) {
  int c = quick_compare(heap, a, b);
  if (c != kNoAnswer) return c < 0;
  // Two tuples or two lists (min and max over records such as `(count, name)`) are ordered
  // by their items where they stand, as a sort orders them, with no result object made.
  std::optional<PyErr> error;
  int r = plain_less_raw(heap, a, b, error);
  if (r < 0) return vesk_pal::fail(std::move(*error));
  return r != 0;
}

VmResult<bool> script_order(Machine& m, const ScriptCalls& calls, bool greater, Value a, Value b) {
  // Numbers and texts have no special methods to run: the common keys of min and max.
  if (const int c = quick_compare(m.heap, a, b); c != kNoAnswer) return greater ? c > 0 : c < 0;
  std::optional<PyErr> error;
  int r = special_order(m, calls.special, greater ? kGt : kLt, a, b, true, error);
  if (r < 0) return vesk_pal::fail(std::move(*error));
  return r != 0;
}

VmResult<bool> script_less(Machine& m, const ScriptCalls& calls, Value a, Value b) {
  return script_order(m, calls, false, a, b);
}

VmResult<void> sort_values_plain(Heap& heap, std::vector<Value>& items, bool reverse) {
  std::optional<PyErr> error;
  bool ok;
  // Lists of small ints are the common case; they never leave the quick comparison.
  bool all_ints = true;
  for (Value v : items)
    if (!v.is_small_int()) {
      all_ints = false;
      break;
    }
  std::vector<TextEntry> texts;
  if (!all_ints && texts_of(heap, items, texts)) {
    sort_by_texts(texts, items, reverse);
    return {};
  }
  if (all_ints && items.size() >= kRadixFrom) {
    radix_sort(items, [reverse](Value v) { return small_int_order(v, reverse); });
    return {};
  }
  if (all_ints) {
    if (reverse)
      ok = sort_engine::sort(items, [](Value a, Value b) { return int{b.as_small_int() < a.as_small_int()}; });
    else
      ok = sort_engine::sort(items, [](Value a, Value b) { return int{a.as_small_int() < b.as_small_int()}; });
  } else if (reverse) {
    ok = sort_engine::sort(items, [&](Value a, Value b) { return plain_less_raw(heap, b, a, error); });
  } else {
    ok = sort_engine::sort(items, [&](Value a, Value b) { return plain_less_raw(heap, a, b, error); });
  }
  if (!ok) return vesk_pal::fail(std::move(*error));
  return {};
}

VmResult<void> list_sort(Machine& m, const ScriptCalls& calls, std::vector<Value>& items, Value key,
                         bool reverse) {
  if (items.empty()) return {};
  const bool has_key = !key.is_none();
  if (!has_key && !needs_script_compare(m.heap, items)) return sort_values_plain(m.heap, items, reverse);
  std::vector<Value> keys;
  keys.reserve(items.size());
  if (has_key) {
    if (!calls.call) return vesk_pal::fail(no_call_service());
    // Every key is computed before the first comparison, as CPython's sort does.
    if (calls.call_each) {
      if (VmResult<void> made = calls.call_each(m, key, items, keys); !made) {
        release_all(m.heap, keys);
        return vesk_pal::fail(std::move(made.error()));
      }
    } else {
      for (Value item : items) {
        VmResult<Value> k = calls.call(m, key, std::span<const Value>(&item, 1));
        if (!k) {
          release_all(m.heap, keys);
          return vesk_pal::fail(std::move(k.error()));
        }
        keys.push_back(*k);
      }
    }
  } else {
    for (Value item : items) {
      incref(m.heap, item);
      keys.push_back(item);
    }
  }
  SortContext ctx{m, calls, needs_script_compare(m.heap, keys), std::nullopt, Value{0}, 0, std::nullopt, nullptr, Value{0}, 0, std::nullopt, nullptr};
  if (ctx.rich_keys && !calls.special) {
    // Keys with special methods cannot be ordered without the calls that run them.
    release_all(m.heap, keys);
    return vesk_pal::fail(no_call_service());
  }
  if (std::vector<TextEntry> texts; !ctx.rich_keys && has_key && texts_of(m.heap, keys, texts)) {
    sort_by_texts(texts, items, reverse);
    release_all(m.heap, keys);
    return {};
  }
  std::vector<KeyedEntry> entries(items.size());
  bool small_ints = !ctx.rich_keys;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    entries[i] = {keys[i], i};
    small_ints = small_ints && keys[i].is_small_int();
  }
  bool ok;
  if (small_ints && entries.size() >= kRadixFrom) {
    radix_sort(entries, [reverse](const KeyedEntry& e) { return small_int_order(e.key, reverse); });
    ok = true;
  } else if (small_ints) {
    // Keys that are all small ints never leave the quick comparison.
    ok = reverse ? sort_engine::sort(entries, [](const KeyedEntry& a, const KeyedEntry& b) {
           return int{b.key.as_small_int() < a.key.as_small_int()};
         })
                 : sort_engine::sort(entries, [](const KeyedEntry& a, const KeyedEntry& b) {
                     return int{a.key.as_small_int() < b.key.as_small_int()};
                   });
  } else {
    const Heap& heap = m.heap;
    ok = reverse ? sort_engine::sort(entries, prefetching(heap, [&](const KeyedEntry& a, const KeyedEntry& b) {
           return key_less(ctx, b, a);
         }))
                 : sort_engine::sort(entries, prefetching(heap, [&](const KeyedEntry& a, const KeyedEntry& b) {
                     return key_less(ctx, a, b);
                   }));
  }
  if (ok) {
    std::vector<Value> sorted(items.size());
    for (size_t i = 0; i < entries.size(); ++i) sorted[i] = items[entries[i].index];
    items = std::move(sorted);
  }
  release_all(m.heap, keys);
  if (!ok) return vesk_pal::fail(std::move(*ctx.error));
  return {};
}

VmResult<void> sort_list_in_place(Machine& m, Value list,
                                  const std::function<VmResult<void>(std::vector<Value>&)>& sort) {
  std::vector<Value>& held = heap_get<ListObject>(m.heap, list)->items;
  std::vector<Value> items = std::move(held);
  held.clear();
  VmResult<void> sorted = sort(items);
  // Script code that ran meanwhile may have moved the heap: the list is found again.
  std::vector<Value>& now = heap_get<ListObject>(m.heap, list)->items;
  std::vector<Value> meanwhile = std::move(now);
  now = std::move(items);
  const bool modified = !meanwhile.empty();
  for (Value v : meanwhile) value_decref(m.heap, v);
  if (!sorted) return sorted;
  if (modified) return vesk_pal::fail(PyErr{"list modified during sort", "ValueError"});
  return {};
}

VmResult<void> sort_values(Machine& m, const ScriptCalls& calls, std::vector<Value>& items, bool has_key,
                           Value key, bool reverse) {
  return list_sort(m, calls, items, has_key ? key : Value::none(), reverse);
}

VmResult<void> sort_special(Machine& m, const ScriptCalls& calls, std::vector<Value>& items, bool reverse) {
  if (!calls.special && needs_script_compare(m.heap, items)) return vesk_pal::fail(no_call_service());
  SortContext ctx{m, calls, true, std::nullopt, Value{0}, 0, std::nullopt, nullptr, Value{0}, 0, std::nullopt, nullptr};
  std::vector<Value> work = items;
  auto less = [&](Value a, Value b) {
    const int same = same_class_less(ctx, a, b, false);
    if (same != kNotFound) return same;
    return special_less(m, calls.special, a, b, false, ctx.error);
  };
  bool ok = reverse ? sort_engine::sort(work, prefetching(m.heap, [&](Value a, Value b) { return less(b, a); }))
                    : sort_engine::sort(work, prefetching(m.heap, less));
  if (!ok) return vesk_pal::fail(std::move(*ctx.error));
  items = std::move(work);
  return {};
}

VmResult<size_t> select_special(Machine& m, const ScriptCalls& calls, std::span<const Value> items,
                                bool greatest) {
  if (!calls.special && needs_script_compare(m.heap, items)) return vesk_pal::fail(no_call_service());
  SortContext ctx{m, calls, true, std::nullopt, Value{0}, 0, std::nullopt, nullptr, Value{0}, 0, std::nullopt, nullptr};
  // min asks item < best, max item > best, as CPython's do: an item replaces the best only
  // when it is strictly better, so the first of equal items stays.
  const int code = greatest ? kGt : kLt;
  size_t best = 0;
  for (size_t i = 1; i < items.size(); ++i) {
    int better = greatest ? same_class_order<true>(ctx, items[i], items[best], false)
                          : same_class_order<false>(ctx, items[i], items[best], false);
    if (better == kNotFound) better = special_order(m, calls.special, code, items[i], items[best], false, ctx.error);
    if (better < 0) return vesk_pal::fail(std::move(*ctx.error));
    if (better) best = i;
  }
  return best;
}

}  // namespace vorara_max
