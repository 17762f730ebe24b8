// get_item, set_item and del_item.
#include "vorara-max/cont/items.h"

#include "vesk-pal/text.h"

#include <algorithm>
#include <string>

#include "vorara-max/cont/index.h"
#include "vorara-max/cont/keys.h"
#include "vorara-max/cont/slices.h"
#include "vorara-max/cont/str_index.h"
#include "vorara-max/dict.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// Reads, stores and deletes items and slices of the built-in containers. get_item, set_item and
// del_item unwrap the container, branch on its heap kind and pass the work to a helper for that
// kind or do it in place. Integer indices go through index_to_i64 and position, slices through a
// resolved SliceRange. Items read out carry a new reference for the caller, and list stores count
// new items before releasing old ones. The functions returning bool are shortcuts for slice stores
// that change nothing when they answer false.
constexpr uint64_t kMaxByteArray = uint64_t{1} << 28;

PyErr wrong_index(const Heap& heap, std::string_view what, Value index) {
  return PyErr{vesk_pal::cat(what, " indices must be integers or slices, not ", type_name(heap, index)),
               "TypeError"};
}
PyErr out_of_range(std::string_view text) { return PyErr{std::string(text), "IndexError"}; }

// A sequence position from an integer index: none when outside 0..n-1 after adding n to a
// negative index once.
std::optional<uint64_t> position(const IndexValue& iv, uint64_t n) {
  // An integer too large for 64 bits ends here as no position, so callers report it as an index
  // error and not as a type error.
  if (iv.kind != IndexValue::Kind::Index) return std::nullopt;
  int64_t i = iv.value;
  // With n = 5, index -2 becomes 3, while -6 becomes -1 and is refused by the next line.
  if (i < 0) i += static_cast<int64_t>(n);
  if (i < 0 || static_cast<uint64_t>(i) >= n) return std::nullopt;
  return static_cast<uint64_t>(i);
}

bool is_slice(const Heap& heap, Value v) { return heap_kind(heap, v) == HeapKind::Slice; }

// Small integers live in the value itself; the others need a big integer on the heap.
Value int_value(Heap& heap, int64_t x) {
  return Value::fits_small_int(x) ? Value::small_int(x) : bigint_to_value(heap, BigInt(x));
}

VmResult<Value> str_item(Heap& heap, Value str, Value index) {
  const StrPositions text = str_positions(heap, str);
  // The length counts characters, not bytes, and so do the slice bounds and indices below.
  const uint64_t n = text.chars;
  if (is_slice(heap, index)) {
    SliceRange r = VESK_TRY(resolve_slice(heap, index, static_cast<int64_t>(n)));
    std::string out;
    if (r.step == 1) {
      // A run of neighbouring characters is one run of bytes, so two offset lookups and a single
      // copy are enough. The end offset is asked for start + count, which equals n when the slice
      // reaches the end.
      size_t from = text.byte_offset(static_cast<uint64_t>(r.start));
      size_t to = text.byte_offset(static_cast<uint64_t>(r.start + r.count));
      out = text.text->substr(from, to - from);
    } else {
      for (int64_t k = 0; k < r.count; ++k) out += text.char_at(static_cast<uint64_t>(r.at(k)));
    }
    return heap_new_str(heap, std::move(out));  // `text` is not used after the allocation
  }
  IndexValue iv = index_to_i64(heap, index);
  if (iv.kind == IndexValue::Kind::NotIndex) return vesk_pal::fail(wrong_index(heap, "string", index));
  auto p = position(iv, n);
  if (!p) return vesk_pal::fail(out_of_range("string index out of range"));
  // The character is copied into its own string before heap_new_str allocates, as `text` points
  // into the old string.
  return heap_new_str(heap, std::string(text.char_at(*p)));
}

// The items of `from` at the positions of `r`, each counted as it is copied: the sequence
// holds each, so its slot is live.
void copy_slice_items(Heap& heap, const Value* from, const SliceRange& r, Value* to) {
  if (r.step == 1) {
    std::copy(from + r.start, from + r.start + r.count, to);
    // Counting after the copy is fine because nothing between the two steps can release an item.
    incref_items(heap, std::span<const Value>(to, static_cast<size_t>(r.count)));
    return;
  }
  for (int64_t k = 0; k < r.count; ++k) {
    const Value v = from[static_cast<size_t>(r.at(k))];
    to[k] = v;
    incref_held(heap, v);
  }
}

Value sequence_slice_of(Heap& heap, Value seq, const SliceRange& r, bool tuple) {
  const SeqItems items = tuple ? SeqItems(&heap_get<TupleObject>(heap, seq)->items)
                               : SeqItems(&heap_get<ListObject>(heap, seq)->items);
  if (tuple) {
    // Tuples cannot change, so a slice covering the whole of one is the tuple itself with one more
    // reference. A list must be copied even then, since either copy may be changed later.
    if (r.step == 1 && r.count == static_cast<int64_t>(items.size())) {
      incref(heap, seq);
      return seq;
    }
    TupleItems out(static_cast<size_t>(r.count));
    copy_slice_items(heap, items.data(), r, out.data());
    return heap_alloc(heap, TupleObject{std::move(out)});
  }
  // A small list's buffer comes from those of freed lists, as the run loop's new lists'
  // do: slices made and dropped in a loop then allocate none.
  std::vector<Value> out;
  // Only results up to the pooled capacity take a spare buffer; a longer one would have to grow it
  // anyway.
  if (static_cast<size_t>(r.count) <= Heap::kPooledListCapacity && !heap.list_buffers.empty()) {
    out = std::move(heap.list_buffers.back());
    heap.list_buffers.pop_back();
  }
  if (r.step == 1) {
    // Assigning replaces whatever length and contents the reused buffer had.
    out.assign(items.begin() + r.start, items.begin() + r.start + r.count);
    incref_items(heap, out);
  } else {
    // The resize sets the length to the slice's count, and copy_slice_items then writes each of
    // those places.
    out.resize(static_cast<size_t>(r.count));
    copy_slice_items(heap, items.data(), r, out.data());
  }
  // The list takes over the references counted above, so they are not released here.
  return heap_new_list(heap, std::move(out));
}

VmResult<Value> sequence_item(Heap& heap, Value seq, Value index, bool tuple) {
  // SeqItems gives lists and tuples one form for reading, so the code below differs only in its
  // messages and in the kind of slice it builds.
  const SeqItems items = tuple ? SeqItems(&heap_get<TupleObject>(heap, seq)->items)
                               : SeqItems(&heap_get<ListObject>(heap, seq)->items);
  const uint64_t n = items.size();
  if (is_slice(heap, index)) {
    const SliceRange r = VESK_TRY(resolve_slice(heap, index, static_cast<int64_t>(n)));
    return sequence_slice_of(heap, seq, r, tuple);
  }
  IndexValue iv = index_to_i64(heap, index);
  if (iv.kind == IndexValue::Kind::NotIndex)
    return vesk_pal::fail(wrong_index(heap, tuple ? "tuple" : "list", index));
  auto p = position(iv, n);
  if (!p) return vesk_pal::fail(out_of_range(tuple ? "tuple index out of range" : "list index out of range"));
  Value x = items[*p];
  // The caller gets a reference of its own, so the item survives if the sequence later drops it.
  incref(heap, x);
  return x;
}

VmResult<Value> bytes_item(Heap& heap, Value container, Value index, bool bytearray) {
  // `data` refers into the heap object. The slice is therefore built completely in `out` before
  // heap_alloc makes the new object.
  const std::vector<uint8_t>& data = bytearray ? heap_get<ByteArrayObject>(heap, container)->data
                                               : heap_get<BytesObject>(heap, container)->data;
  if (is_slice(heap, index)) {
    SliceRange r = VESK_TRY(resolve_slice(heap, index, static_cast<int64_t>(data.size())));
    std::vector<uint8_t> out;
    if (r.step == 1 && r.count > 0) {
      const auto first = data.begin() + r.start;
      out.assign(first, first + r.count);
    } else {
      out.reserve(static_cast<size_t>(r.count));
      for (int64_t k = 0; k < r.count; ++k) out.push_back(data[static_cast<size_t>(r.at(k))]);
    }
    return bytearray ? heap_alloc(heap, ByteArrayObject{std::move(out)})
                     : heap_alloc(heap, BytesObject{std::move(out)});
  }
  IndexValue iv = index_to_i64(heap, index);
  if (iv.kind == IndexValue::Kind::NotIndex)
    return vesk_pal::fail(wrong_index(heap, bytearray ? "bytearray" : "byte", index));
  auto p = position(iv, data.size());
  if (!p) return vesk_pal::fail(out_of_range(bytearray ? "bytearray index out of range" : "index out of range"));
  // A single item comes back as an integer from 0 to 255, for bytes and bytearray alike.
  return Value::small_int(data[*p]);
}

VmResult<Value> range_item(Heap& heap, Value container, Value index) {
  // The range is copied by value, so the later allocation cannot disturb it.
  const RangeObject r = *heap_get<RangeObject>(heap, container);
  const uint64_t n = range_length(r);
  if (is_slice(heap, index)) {
    SliceRange s = VESK_TRY(resolve_slice(heap, index, static_cast<int64_t>(n)));
    // The selected elements form a range again: start + k * step for k below the count.
    __int128 start = __int128{r.start} + __int128{s.start} * r.step;
    // For range(0, 10, 2)[1:4], start is 0 + 1 * 2 = 2, step is 2 * 1 = 2 and stop is 2 + 2 * 3 =
    // 8, which gives 2, 4, 6.
    __int128 step = __int128{r.step} * s.step;
    __int128 stop = start + step * s.count;
    auto fits = [](__int128 x) { return x >= INT64_MIN && x <= INT64_MAX; };
    // The 128-bit results must fit the 64-bit fields of RangeObject. The stop lies one step past
    // the last element, so it can be too large although the elements themselves fit.
    if (!fits(start) || !fits(step) || !fits(stop))
      return vesk_pal::fail(PyErr{"range 切片超出 64 位整数", "OverflowError"});
    return heap_alloc(heap, RangeObject{static_cast<int64_t>(start), static_cast<int64_t>(stop),
                                        static_cast<int64_t>(step)});
  }
  IndexValue iv = index_to_i64(heap, index);
  if (iv.kind == IndexValue::Kind::NotIndex) return vesk_pal::fail(wrong_index(heap, "range", index));
  auto p = position(iv, n);
  if (!p) return vesk_pal::fail(out_of_range("range object index out of range"));
  // start + p * step lies between start and stop for every p below the length.
  return int_value(heap, static_cast<int64_t>(static_cast<uint64_t>(r.start) +
                                             *p * static_cast<uint64_t>(r.step)));
}

VmResult<Value> dict_item(Heap& heap, Value dict, Value key) {
  const DictTable& table = heap_get<DictObject>(heap, dict)->table;
  DictLookup found = dict_lookup(heap, table, key);
  if (!found.hashable) return vesk_pal::fail(unhashable_error(heap, key, "dict key"));
  // The KeyError text is the key's repr, so a missing string key shows with its quotes.
  if (!found.position) return vesk_pal::fail(PyErr{value_repr(heap, key), "KeyError"});
  Value v = table.entry(*found.position).value;
  incref(heap, v);
  return v;
}

// --- stores ------------------------------------------------------------------------------

// The items of `value` a slice store can read where they are: those of a list or tuple other
// than the target itself, which stay put while the target changes. None for anything else,
// whose items are collected first.
std::optional<std::span<const Value>> items_in_place(Heap& heap, Value list, Value value) {
  // A list stored into itself cannot be read in place, because the store would overwrite or move
  // items still to be read.
  if (value.bits == list.bits) return std::nullopt;
  HeapSlot* s = heap_slot(heap, value);
  if (!s) return std::nullopt;
  if (s->kind() == HeapKind::List) return std::span<const Value>(std::get<ListObject>(s->object).items);
  if (s->kind() == HeapKind::Tuple) {
    const TupleItems& t = std::get<TupleObject>(s->object).items;
    return std::span<const Value>(t.data(), t.size());
  }
  return std::nullopt;
}

// The new items, each already counted, take the places `r` selects (an extended slice's as
// many as they are), or the run at `at` of `r.count` items for a simple slice. The items they
// replace are released only once the list is whole again, as a release may run script code.
void replace_slice(Heap& heap, Value list, const SliceRange& r, size_t at, std::span<const Value> items) {
  // `items` must not point into this vector, since the insert below may reallocate it.
  std::vector<Value>& target = heap_get<ListObject>(heap, list)->items;
  // The first few replaced objects wait in place, the rest in a vector.
  constexpr size_t kKeptInPlace = 16;
  uint64_t kept[kKeptInPlace];
  size_t kept_count = 0;
  std::vector<Value> removed;
  const auto keep = [&](Value old) {
    if (kept_count < kKeptInPlace)
      kept[kept_count++] = old.bits;
    else
      removed.push_back(old);
  };
  // When the number of items stays the same, values are swapped place by place and the tail does
  // not move. Extended slices come this way in each case, so callers must have checked their
  // count.
  if (!r.simple || items.size() == static_cast<size_t>(r.count)) {
    for (size_t k = 0; k < items.size(); ++k) {
      const size_t p = r.simple ? at + k : static_cast<size_t>(r.at(static_cast<int64_t>(k)));
      const Value old = target[p];
      target[p] = items[k];
      // Only handles refer to heap objects; other values need no release.
      if (old.is_handle()) keep(old);
    }
  } else {
    const auto first = target.begin() + static_cast<ptrdiff_t>(at);
    const auto last = first + static_cast<ptrdiff_t>(r.count);
    for (auto it = first; it != last; ++it)
      if (it->is_handle()) keep(*it);
    // Take [a, b, c, d] with at = 1 and count 2. Storing x, y, z overwrites b and c, then inserts
    // z before d, giving [a, x, y, z, d].
    if (items.size() > static_cast<size_t>(r.count)) {
      std::copy(items.begin(), items.begin() + r.count, first);
      target.insert(last, items.begin() + r.count, items.end());
    } else {
      // The shorter case: storing x alone over b and c overwrites b and erases c, giving [a, x,
      // d].
      std::copy(items.begin(), items.end(), first);
      target.erase(first + static_cast<ptrdiff_t>(items.size()), last);
    }
  }
  for (size_t k = 0; k < kept_count; ++k) value_decref(heap, Value::from_bits(kept[k]));
  for (Value x : removed) value_decref(heap, x);
}

PyErr extended_size_error(size_t given, int64_t count) {
  return PyErr{vesk_pal::cat("attempt to assign sequence of size ", given, " to extended slice of size ", count),
               "ValueError"};
}

VmResult<void> list_store_slice(Heap& heap, Value list, Value slice, Value value) {
  const int64_t n = static_cast<int64_t>(heap_get<ListObject>(heap, list)->items.size());
  SliceRange r = VESK_TRY(resolve_slice(heap, slice, n));
  std::vector<Value> collected;
  std::span<const Value> items;
  // Both branches leave `items` with one counted reference each, which replace_slice then moves
  // into the list. Borrowed items are counted here; collected ones arrive already counted.
  if (auto borrowed = items_in_place(heap, list, value)) {
    items = *borrowed;
    // The size is compared before the borrowed items are counted, so this failure has nothing to
    // undo. The collected branch below has to release its items first.
    if (!r.simple && static_cast<int64_t>(items.size()) != r.count)
      return vesk_pal::fail(extended_size_error(items.size(), r.count));
    incref_items(heap, items);
  } else {
    collected = VESK_TRY(collect_iterable(heap, value));
    items = collected;
    if (!r.simple && static_cast<int64_t>(items.size()) != r.count) {
      for (Value x : collected) value_decref(heap, x);
      return vesk_pal::fail(extended_size_error(items.size(), r.count));
    }
  }
  // An empty simple slice's place is its start, clamped as a nonempty one's would be.
  size_t at = static_cast<size_t>(r.start);
  if (r.simple && r.count == 0) {
    // For a list of five, l[4:2] = [x] selects nothing and inserts x at 4. The start is read again
    // from the slice, not taken from the empty range.
    VmResult<int64_t> start = slice_start_position(heap, slice, n);
    if (!start) {
      for (Value x : items) value_decref(heap, x);
      return vesk_pal::fail(std::move(start.error()));
    }
    at = static_cast<size_t>(*start);
  }
  replace_slice(heap, list, r, at, items);
  return {};
}

VmResult<void> bytearray_store_slice(Heap& heap, Value container, Value slice, Value value) {
  const int64_t n = static_cast<int64_t>(bytearray_buffer(heap, container).size());
  SliceRange r = VESK_TRY(resolve_slice(heap, slice, n));
  // The new bytes arrive as a separate copy before the target's buffer is touched, so b[1:3] = b
  // works.
  std::optional<std::string> bytes = VESK_TRY(bytes_from_value(heap, value, "byte"));
  if (!bytes)
    return vesk_pal::fail(PyErr{"can assign only bytes, buffers, or iterables of ints in range(0, 256)",
                                "TypeError"});
  std::vector<uint8_t>& data = bytearray_buffer(heap, container);
  if (!r.simple) {
    if (static_cast<int64_t>(bytes->size()) != r.count)
      return vesk_pal::fail(PyErr{vesk_pal::cat("attempt to assign bytes of size ", bytes->size(),
                                                " to extended slice of size ", r.count),
                                  "ValueError"});
    // An extended slice keeps the length: the k-th byte goes to the k-th selected position, in the
    // slice's own direction.
    for (int64_t k = 0; k < r.count; ++k)
      data[static_cast<size_t>(r.at(k))] = static_cast<uint8_t>((*bytes)[static_cast<size_t>(k)]);
    return {};
  }
  // The final length is what remains plus what comes in. It is checked before the erase, so a
  // refused store leaves the bytearray unchanged.
  if (static_cast<uint64_t>(n - r.count) + bytes->size() > kMaxByteArray)
    return vesk_pal::fail(PyErr{"", "MemoryError"});
  const size_t at = static_cast<size_t>(r.count > 0 ? r.start : VESK_TRY(slice_start_position(heap, slice, n)));
  // The replaced run goes first, and then the new bytes go in at the same offset, so the two
  // lengths may differ.
  data.erase(data.begin() + at, data.begin() + at + static_cast<size_t>(r.count));
  data.insert(data.begin() + at, bytes->begin(), bytes->end());
  return {};
}

// The positions of a slice in ascending order without repeats.
std::vector<size_t> ascending_positions(const SliceRange& r) {
  std::vector<size_t> out(static_cast<size_t>(r.count));
  for (int64_t k = 0; k < r.count; ++k) out[static_cast<size_t>(k)] = static_cast<size_t>(r.at(k));
  // A negative step lists positions from high to low: start 4, step -2, count 3 gives 4, 2, 0,
  // turned here into 0, 2, 4.
  if (r.step < 0) std::reverse(out.begin(), out.end());
  return out;
}

// Removes the positions (ascending) from the vector, keeping the order of the rest.
template <class T>
void remove_positions(std::vector<T>& v, const std::vector<size_t>& positions, std::vector<T>* removed) {
  if (positions.empty()) return;
  // Items before the first removed position already stand where they belong, so the pass starts
  // there.
  size_t write = positions.front();
  size_t next = 0;
  for (size_t read = positions.front(); read < v.size(); ++read) {
    // One pass is enough because positions ascend. For [a, b, c, d, e] with positions 1 and 3, c
    // moves to 1, e moves to 2, and the final resize leaves [a, c, e].
    if (next < positions.size() && positions[next] == read) {
      // Values are handed over without a change of count; the caller that asked for them has to
      // release them.
      if (removed) removed->push_back(v[read]);
      ++next;
      continue;
    }
    v[write++] = v[read];
  }
  v.resize(write);
}

}  // namespace

// Handles a slice store only when the bounds are plain and the items can be read in place. False
// covers the rest, including a size mismatch for an extended slice, so the full store can then
// report the error.
bool list_store_plain_slice(Heap& heap, Value list, Value slice, Value value) {
  const SliceObject* s = heap_get<SliceObject>(heap, slice);
  if (!s) return false;
  SliceRange r;
  const int64_t n = static_cast<int64_t>(heap_get<ListObject>(heap, list)->items.size());
  if (!plain_slice_range(s->start, s->stop, s->step, n, &r)) return false;
  const std::optional<std::span<const Value>> items = items_in_place(heap, list, value);
  if (!items || (!r.simple && static_cast<int64_t>(items->size()) != r.count)) return false;
  // New items are counted before old ones are released, because an object may be in both and would
  // otherwise be freed while still needed.
  incref_items(heap, *items);
  // A simple slice's start is already clamped to 0..n, where an empty one inserts.
  replace_slice(heap, list, r, static_cast<size_t>(r.start), *items);
  return true;
}

// Stores the items that `read` selects from `source` without building a slice object between them.
// `read` must already be resolved against the source's length. False means the list is untouched.
bool list_store_slice_of(Heap& heap, Value list, Value slice, Value source, const SliceRange& read) {
  constexpr int64_t kMostItems = 32;
  const SliceObject* s = heap_get<SliceObject>(heap, slice);
  ListObject* target = heap_get<ListObject>(heap, list);
  // The limit lets the copies below live in fixed arrays on the stack.
  if (!s || !target || read.count > kMostItems) return false;
  SliceRange r;
  // The target range is resolved against the target's own length. An extended slice must select
  // exactly as many places as are read.
  if (!plain_slice_range(s->start, s->stop, s->step, static_cast<int64_t>(target->items.size()), &r) ||
      (!r.simple && r.count != read.count))
    return false;
  const HeapSlot* from = heap_slot(heap, source);
  const Value* items = nullptr;
  if (from && from->kind() == HeapKind::List) items = std::get<ListObject>(from->object).items.data();
  if (from && from->kind() == HeapKind::Tuple) items = std::get<TupleObject>(from->object).items.data();
  if (!items) return false;
  // As many items in place of as many that hold no references, the usual store of a run of
  // numbers: the new items are read out first (the source may be the list itself) and written
  // over the old ones, which need no release.
  std::vector<Value>& out = target->items;
  if (r.count == read.count) {
    bool plain = true;
    // One handle among the old items is enough to leave this path, since it would have to be
    // released.
    for (int64_t k = 0; k < r.count && plain; ++k) plain = !out[static_cast<size_t>(r.at(k))].is_handle();
    if (plain) {
      uint64_t picked[kMostItems];
      // Reading and writing are separate passes. With l = [1, 2, 3], l[1:3] = l[0:2] picks 1 and 2
      // and gives [1, 1, 2]; a single pass would read the 1 just written and give [1, 1, 1].
      for (int64_t k = 0; k < read.count; ++k) picked[k] = items[static_cast<size_t>(read.at(k))].bits;
      for (int64_t k = 0; k < r.count; ++k) {
        const Value v = Value::from_bits(picked[k]);
        incref_held(heap, v);
        out[static_cast<size_t>(r.at(k))] = v;
      }
      return true;
    }
  }
  // The items are copied out first: the source may be the list itself.
  Value taken[kMostItems];
  // The copy also counts each item, which is the state replace_slice expects, and the array lies
  // outside the target vector.
  copy_slice_items(heap, items, read, taken);
  replace_slice(heap, list, r, static_cast<size_t>(r.start), std::span<const Value>(taken, static_cast<size_t>(read.count)));
  return true;
}

// Anything but a tuple is treated as a list, so the value must be one of the two, with `r` already
// resolved against its length.
Value sequence_slice(Heap& heap, Value sequence, const SliceRange& r) {
  return sequence_slice_of(heap, sequence, r, heap_kind(heap, sequence) == HeapKind::Tuple);
}

VmResult<Value> get_item(Heap& heap, Value container, Value index) {
  Value c = unwrap_vp_value(heap, container);
  switch (heap_kind(heap, c)) {
    case HeapKind::Str: return str_item(heap, c, index);
    case HeapKind::List: return sequence_item(heap, c, index, false);
    case HeapKind::Tuple: return sequence_item(heap, c, index, true);
    case HeapKind::Bytes: return bytes_item(heap, c, index, false);
    case HeapKind::ByteArray: return bytes_item(heap, c, index, true);
    case HeapKind::Range: return range_item(heap, c, index);
    case HeapKind::Dict: return dict_item(heap, c, index);
    default:
      // Kinds without a branch above end here, sets among them, and the message names the type of
      // the unwrapped value.
      return vesk_pal::fail(PyErr{vesk_pal::cat("'", type_name(heap, c), "' object is not subscriptable"),
                                  "TypeError"});
  }
}

VmResult<void> set_item(Heap& heap, Value container, Value index, Value value) {
  Value c = unwrap_vp_value(heap, container);
  switch (heap_kind(heap, c)) {
    case HeapKind::List: {
      if (is_slice(heap, index)) return list_store_slice(heap, c, index, value);
      IndexValue iv = VESK_TRY(list_index_arg(heap, index));
      std::vector<Value>& items = heap_get<ListObject>(heap, c)->items;
      auto p = position(iv, items.size());
      if (!p) return vesk_pal::fail(out_of_range("list assignment index out of range"));
      // The new value is counted first, so storing the object already held at this place cannot
      // free it.
      incref(heap, value);
      Value old = items[*p];
      items[*p] = value;
      // The old item goes last, when the list is complete again, because a release may run script
      // code that looks at it.
      value_decref(heap, old);
      return {};
    }
    case HeapKind::ByteArray: {
      if (is_slice(heap, index)) return bytearray_store_slice(heap, c, index, value);
      IndexValue iv = index_to_i64(heap, index);
      if (iv.kind == IndexValue::Kind::NotIndex) return vesk_pal::fail(wrong_index(heap, "bytearray", index));
      // The value is checked before the index range: b[99] = 300 on a short bytearray raises
      // ValueError, not IndexError.
      uint8_t byte = VESK_TRY(byte_value_arg(heap, value, "byte"));
      std::vector<uint8_t>& data = bytearray_buffer(heap, c);
      auto p = position(iv, data.size());
      if (!p) return vesk_pal::fail(out_of_range("bytearray index out of range"));
      data[*p] = byte;
      return {};
    }
    case HeapKind::Dict:
      // A false result from dict_store means the key cannot be hashed.
      if (!dict_store(heap, heap_get<DictObject>(heap, c)->table, index, value))
        return vesk_pal::fail(unhashable_error(heap, index, "dict key"));
      return {};
    default:
      return vesk_pal::fail(PyErr{vesk_pal::cat("'", type_name(heap, c), "' object does not support item assignment"),
                                  "TypeError"});
  }
}

VmResult<void> del_item(Heap& heap, Value container, Value index) {
  Value c = unwrap_vp_value(heap, container);
  switch (heap_kind(heap, c)) {
    case HeapKind::List: {
      std::vector<Value>& items = heap_get<ListObject>(heap, c)->items;
      // Deleted items collect here with the list's references and are released at the end, after
      // the list has its final form.
      std::vector<Value> removed;
      if (is_slice(heap, index)) {
        SliceRange r = VESK_TRY(resolve_slice(heap, index, static_cast<int64_t>(items.size())));
        // The vector is looked up again after the slice is resolved, so the edits do not rely on
        // the earlier reference.
        std::vector<Value>& again = heap_get<ListObject>(heap, c)->items;
        if (r.step == 1 || r.step == -1 || r.count <= 1) {
          // One run of neighbours: it is moved out and the tail closes up behind it.
          if (r.count > 0) {
            // With step -1 the lowest position is the last one selected: l[3:0:-1] has start 3 and
            // count 3, so low is r.at(2) = 1 and positions 1 to 3 go.
            const int64_t low = r.step > 0 ? r.start : r.at(r.count - 1);
            const auto first = again.begin() + static_cast<ptrdiff_t>(low);
            const auto last = first + static_cast<ptrdiff_t>(r.count);
            removed.assign(first, last);
            again.erase(first, last);
          }
        } else {
          remove_positions(again, ascending_positions(r), &removed);
        }
      } else {
        IndexValue iv = VESK_TRY(list_index_arg(heap, index));
        auto p = position(iv, items.size());
        if (!p) return vesk_pal::fail(out_of_range("list assignment index out of range"));
        // The reference moves from the list to `removed`, so the count is not raised.
        removed.push_back(items[*p]);
        items.erase(items.begin() + static_cast<ptrdiff_t>(*p));
      }
      for (Value x : removed) value_decref(heap, x);
      return {};
    }
    case HeapKind::ByteArray: {
      std::vector<uint8_t>& data = bytearray_buffer(heap, c);
      if (is_slice(heap, index)) {
        SliceRange r = VESK_TRY(resolve_slice(heap, index, static_cast<int64_t>(data.size())));
        std::vector<uint8_t>& again = bytearray_buffer(heap, c);
        if (r.step == 1 || r.step == -1 || r.count <= 1) {
          std::vector<size_t> pos = ascending_positions(r);
          // Positions are neighbours in ascending order here, so the run goes from the first to
          // one past the last. An empty slice removes nothing.
          if (!pos.empty()) again.erase(again.begin() + pos.front(), again.begin() + pos.back() + 1);
        } else {
          // Bytes hold no references, so nothing has to be gathered for release.
          remove_positions(again, ascending_positions(r), static_cast<std::vector<uint8_t>*>(nullptr));
        }
        return {};
      }
      IndexValue iv = index_to_i64(heap, index);
      if (iv.kind == IndexValue::Kind::NotIndex) return vesk_pal::fail(wrong_index(heap, "bytearray", index));
      auto p = position(iv, data.size());
      if (!p) return vesk_pal::fail(out_of_range("bytearray index out of range"));
      data.erase(data.begin() + static_cast<ptrdiff_t>(*p));
      return {};
    }
    case HeapKind::Dict: {
      DictTable& table = heap_get<DictObject>(heap, c)->table;
      DictLookup found = dict_lookup(heap, table, index);
      if (!found.hashable) return vesk_pal::fail(unhashable_error(heap, index, "dict key"));
      if (!found.position) return vesk_pal::fail(PyErr{value_repr(heap, index), "KeyError"});
      // The entry leaves the table before its key and value are released, so code run by a release
      // no longer finds it.
      DictTable::Entry removed = table.remove(*found.position);
      value_decref(heap, removed.key);
      value_decref(heap, removed.value);
      return {};
    }
    default:
      return vesk_pal::fail(PyErr{vesk_pal::cat("'", type_name(heap, c), "' object doesn't support item deletion"),
                                  "TypeError"});
  }
}

// Takes over the caller's reference to `index` and releases it on success and failure alike; the
// caller must not release it again.
VmResult<Value> get_item_release_index(Heap& heap, std::span<const Value> args, Value index) {
  VmResult<Value> r = args.empty() ? VmResult<Value>(vesk_pal::fail(PyErr{"参数个数不对", "TypeError"}))
                                   : get_item(heap, args[0], index);
  // The release waits until get_item is done, since both the lookup and an error text may read the
  // index. The result has its own reference and is not affected.
  value_decref(heap, index);
  return r;
}

// Gives the class of an instance or an exception with a record, and for a class its metaclass. The
// returned value is not counted, so a caller that keeps it needs a reference of its own.
std::optional<Value> user_class_of(const Heap& heap, Value v) {
  auto present = [&](Value c) -> std::optional<Value> {
    // A class value without a heap slot counts as absent, so callers get either a live class or
    // nothing.
    if (heap_slot(heap, c)) return c;
    return std::nullopt;
  };
  if (const auto* i = heap_get<InstanceObject>(heap, v); i) return present(i->cls);
  if (const auto* e = heap_get<ExceptionObject>(heap, v); e && e->record) return present(e->record->cls);
  if (const auto* c = heap_get<ClassObject>(heap, v); c && c->record) return present(c->record->metaclass);
  return std::nullopt;
}

PyErr item_assignment_error(const Heap& heap, std::span<const Value> args) {
  // With no arguments at all the message is worded for None, which avoids reading args[0].
  Value c = args.empty() ? Value::none() : args[0];
  return PyErr{vesk_pal::cat("'", type_name(heap, c), "' object does not support item assignment"), "TypeError"};
}

}  // namespace vorara_max
