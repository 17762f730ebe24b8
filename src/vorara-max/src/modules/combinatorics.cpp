// The combinatoric iterators behind itertools' permutations, combinations,
// combinations_with_replacement and product. The library checks the arguments and reads the
// pools into tuples; these step the index vectors lazily and build each result tuple
// directly, where the script versions built a list and a tuple per result.
//
// Each result comes from a builtin iterator over a native state object that only that
// iterator sees, so the state advances once per item and an exhausted iterator stays
// exhausted however often it is iterated again.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/collections.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/type_name.h"

namespace vorara_max::collections_module {

namespace {

enum class Sort : uint8_t { Permutations, Combinations, CombinationsWithReplacement, Product };

class CombinatoricState final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x766f726172612e69ull, 0x7465727300000001ull};

  CombinatoricState(Heap& heap, Sort sort, std::vector<Value> items, size_t r)
      : heap_(&heap), sort_(sort), items_(std::move(items)), r_(r) {}

  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "itertools state"; }
  std::string repr() const override { return "<itertools state>"; }
  void references(std::vector<Value>& out) const override {
    out.insert(out.end(), items_.begin(), items_.end());
    if (last_.is_handle()) out.push_back(last_);
  }
  NativeIterStep iterate(uint64_t) const override;

  // Product: the pools' sizes, their items laid out one pool after another in `items_`.
  std::vector<size_t> sizes;
  // The iteration's state: the current indices, the permutations' cycles, and whether the
  // first result has been given and whether the last has.
  mutable std::vector<size_t> indices;
  mutable std::vector<size_t> cycles;
  mutable bool started = false;
  mutable bool done = false;

 private:
  bool advance() const;
  Value result() const;

  Heap* heap_;
  Sort sort_;
  std::vector<Value> items_;
  size_t r_;
  // The last result tuple, with a reference of its own: refilled in place for the next result
  // when nothing else holds it any more (the loop that read it has unpacked and dropped it).
  // Once a result is found still held (a loop variable keeps it until the next store), every
  // later result is a new tuple that the state does not keep.
  mutable Value last_ = Value::none();
  mutable bool reuse_ = true;
};

// Moves the indices to the next result; false when there is none.
bool CombinatoricState::advance() const {
  const size_t n = items_.size();
  const size_t r = r_;
  switch (sort_) {
    case Sort::Permutations:
      for (size_t i = r; i-- > 0;) {
        if (--cycles[i] == 0) {
          std::rotate(indices.begin() + static_cast<ptrdiff_t>(i),
                      indices.begin() + static_cast<ptrdiff_t>(i) + 1, indices.end());
          cycles[i] = n - i;
        } else {
          std::swap(indices[i], indices[n - cycles[i]]);
          return true;
        }
      }
      return false;
    case Sort::Combinations:
      for (size_t i = r; i-- > 0;) {
        if (indices[i] != i + n - r) {
          ++indices[i];
          for (size_t j = i + 1; j < r; ++j) indices[j] = indices[j - 1] + 1;
          return true;
        }
      }
      return false;
    case Sort::CombinationsWithReplacement:
      for (size_t i = r; i-- > 0;) {
        if (indices[i] != n - 1) {
          std::fill(indices.begin() + static_cast<ptrdiff_t>(i), indices.end(), indices[i] + 1);
          return true;
        }
      }
      return false;
    case Sort::Product:
      // An odometer: the last pool turns fastest.
      for (size_t i = sizes.size(); i-- > 0;) {
        if (++indices[i] < sizes[i]) return true;
        indices[i] = 0;
      }
      return false;
  }
  return false;
}

Value CombinatoricState::result() const {
  const size_t k = sort_ == Sort::Product ? sizes.size() : r_;
  constexpr size_t kOnStack = 16;
  uint64_t small[kOnStack];
  std::vector<uint64_t> large;
  uint64_t* words = small;
  if (k > kOnStack) {
    large.resize(k);
    words = large.data();
  }
  size_t base = 0;
  for (size_t i = 0; i < k; ++i) {
    const Value v = items_[base + indices[i]];
    if (sort_ == Sort::Product) base += sizes[i];
    incref(*heap_, v);
    words[i] = v.bits;
  }
  if (reuse_) {
    // A tuple nothing else holds is no one's value: it is refilled, unless a key cache entry
    // names it. Its old items are the pools' own, which the state still holds.
    if (HeapSlot* s = heap_slot(*heap_, last_); s && s->refcount == 1)
      if (TupleObject* t = std::get_if<TupleObject>(&s->object);
          t && t->items.size() == k && t->items.key_cache() == 0) {
        Value* at = t->items.data();
        for (size_t i = 0; i < k; ++i) {
          const Value old = at[i];
          at[i] = Value::from_bits(words[i]);
          value_decref(*heap_, old);
        }
        ++s->refcount;
        return last_;
      }
    if (last_.is_handle()) {
      value_decref(*heap_, last_);
      last_ = Value::none();
      reuse_ = false;
    }
  }
  const Value made = heap_new_tuple_of_words(*heap_, words, k);
  if (reuse_) {
    last_ = made;
    incref(*heap_, made);
  }
  return made;
}

NativeIterStep CombinatoricState::iterate(uint64_t) const {
  if (done) return {NativeIterStep::Kind::End, Value::none()};
  if (started && !advance()) {
    done = true;
    value_decref(*heap_, last_);
    last_ = Value::none();
    indices.clear();
    indices.shrink_to_fit();
    cycles.clear();
    cycles.shrink_to_fit();
    return {NativeIterStep::Kind::End, Value::none()};
  }
  started = true;
  return {NativeIterStep::Kind::Item, result()};
}

// The iterator the script sees, over a state that nothing else holds.
Value iterator_over(Machine& m, std::unique_ptr<CombinatoricState> state) {
  const Value source = heap_alloc(m.heap, NativeHeapObject{std::move(state)});
  return heap_alloc(m.heap, IteratorObject{source, 0, 0});
}

// The pool's items with a reference each; the library hands a tuple.
VmResult<std::vector<Value>> pool_items(Machine& m, Value pool) {
  const TupleObject* t = heap_get<TupleObject>(m.heap, pool);
  if (!t)
    return vesk_pal::fail(pyerr_new(
        "TypeError", vesk_pal::cat("组合的元素池要是 tuple，而不是 ", type_name(m.heap, pool))));
  std::vector<Value> items = t->items.to_vector();
  for (Value v : items) incref(m.heap, v);
  return items;
}

// The length r, already checked to be at least 0; a big integer stands for "more than any
// pool holds", told by `huge`.
VmResult<size_t> length_arg(Machine& m, Value r, bool& huge) {
  huge = false;
  if (r.is_bool()) return static_cast<size_t>(r.as_bool());
  if (r.is_small_int()) {
    const int64_t v = r.as_small_int();
    if (v < 0) return vesk_pal::fail(pyerr_new("ValueError", "r must be non-negative"));
    if (static_cast<uint64_t>(v) <= kMaxSequenceItems) return static_cast<size_t>(v);
    huge = true;
    return size_t{0};
  }
  if (heap_kind(m.heap, r) == HeapKind::BigInt) {
    if (std::get<BigIntObject>(heap_slot(m.heap, r)->object).value.sign() == BigIntSign::Minus)
      return vesk_pal::fail(pyerr_new("ValueError", "r must be non-negative"));
    huge = true;
    return size_t{0};
  }
  return vesk_pal::fail(pyerr_new(
      "TypeError", vesk_pal::cat("'", type_name(m.heap, r), "' object cannot be interpreted as an integer")));
}

// An iterator that gives nothing.
Value empty_iterator(Machine& m, Sort sort) {
  auto state = std::make_unique<CombinatoricState>(m.heap, sort, std::vector<Value>{}, 0);
  state->done = true;
  return iterator_over(m, std::move(state));
}

VmResult<Value> choose(Machine& m, const BoundArgs& a, Sort sort) {
  bool huge = false;
  const size_t r = VESK_TRY(length_arg(m, *a.slots[1], huge));
  std::vector<Value> items = VESK_TRY(pool_items(m, *a.slots[0]));
  const size_t n = items.size();
  const bool none = sort == Sort::CombinationsWithReplacement ? (n == 0 && (r > 0 || huge))
                                                              : (huge || r > n);
  if (none) {
    for (Value v : items) value_decref(m.heap, v);
    return empty_iterator(m, sort);
  }
  if (huge) {
    // Every result would hold more items than a sequence may.
    for (Value v : items) value_decref(m.heap, v);
    return vesk_pal::fail(pyerr_new("MemoryError", "序列太长"));
  }
  auto state = std::make_unique<CombinatoricState>(m.heap, sort, std::move(items), r);
  switch (sort) {
    case Sort::Permutations:
      state->indices.resize(n);
      for (size_t i = 0; i < n; ++i) state->indices[i] = i;
      state->cycles.resize(r);
      for (size_t i = 0; i < r; ++i) state->cycles[i] = n - i;
      break;
    case Sort::Combinations:
      state->indices.resize(r);
      for (size_t i = 0; i < r; ++i) state->indices[i] = i;
      break;
    default:
      state->indices.assign(r, 0);
      break;
  }
  return iterator_over(m, std::move(state));
}

}  // namespace

VmResult<Value> permutations_entry(Machine& m, const BoundArgs& a) {
  return choose(m, a, Sort::Permutations);
}

VmResult<Value> combinations_entry(Machine& m, const BoundArgs& a) {
  return choose(m, a, Sort::Combinations);
}

VmResult<Value> combinations_wr_entry(Machine& m, const BoundArgs& a) {
  return choose(m, a, Sort::CombinationsWithReplacement);
}

VmResult<Value> product_entry(Machine& m, const BoundArgs& a) {
  const ListObject* list = heap_get<ListObject>(m.heap, *a.slots[0]);
  if (!list)
    return vesk_pal::fail(pyerr_new(
        "TypeError", vesk_pal::cat("product 的元素池要是 list，而不是 ", type_name(m.heap, *a.slots[0]))));
  std::vector<Value> pools = list->items;
  std::vector<size_t> sizes;
  size_t total = 0;
  for (Value pool : pools) {
    const TupleObject* t = heap_get<TupleObject>(m.heap, pool);
    if (!t)
      return vesk_pal::fail(pyerr_new(
          "TypeError", vesk_pal::cat("product 的元素池要是 tuple，而不是 ", type_name(m.heap, pool))));
    if (t->items.empty()) return empty_iterator(m, Sort::Product);
    sizes.push_back(t->items.size());
    total += t->items.size();
  }
  if (pools.size() > kMaxSequenceItems) return vesk_pal::fail(pyerr_new("MemoryError", "序列太长"));
  std::vector<Value> items;
  items.reserve(total);
  for (Value pool : pools)
    for (Value v : std::get<TupleObject>(heap_slot(m.heap, pool)->object).items) {
      incref(m.heap, v);
      items.push_back(v);
    }
  auto state = std::make_unique<CombinatoricState>(m.heap, Sort::Product, std::move(items), 0);
  state->indices.assign(sizes.size(), 0);
  state->sizes = std::move(sizes);
  return iterator_over(m, std::move(state));
}

}  // namespace vorara_max::collections_module
