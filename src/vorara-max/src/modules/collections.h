// The _collections module's `deque`: a ring buffer of values with an optional maximum length.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vorara-max/binding/native_table.h"
#include "vorara-max/heap.h"
#include "vorara-max/native.h"

namespace vorara_max::collections_module {

// Items from left (position 0) to right, each holding one reference. The buffer grows by
// doubling when full and never shrinks.
class Ring {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Value operator[](size_t i) const { return buf_[(head_ + i) & (buf_.size() - 1)]; }
  Value& operator[](size_t i) { return buf_[(head_ + i) & (buf_.size() - 1)]; }
  void push_back(Value v);
  void push_front(Value v);
  Value pop_back();
  Value pop_front();
  // Takes every item out, left to right.
  std::vector<Value> take_all();
  void remove_at(size_t i);

 private:
  void grow();
  std::vector<Value> buf_;  // capacity a power of two, or empty
  size_t head_ = 0;
  size_t size_ = 0;
};

class DequeObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x766f726172612e64ull, 0x6571756500000001ull};

  DequeObject(Heap& heap, std::optional<uint64_t> maxlen) : heap_(&heap), maxlen_(maxlen) {}

  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "deque"; }
  std::string repr() const override;
  void references(std::vector<Value>& out) const override;
  std::optional<uint64_t> length() const override { return items_.size(); }
  NativeIterStep iterate(uint64_t position) const override;
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
  std::span<const NativeMethod> methods() const override;

  Ring& items() { return items_; }
  const Ring& items() const { return items_; }
  std::optional<uint64_t> maxlen() const { return maxlen_; }

  // Takes over one reference to `v`; keeps the maximum length by dropping from the other end.
  void push(Value v, bool left);

 private:
  Heap* heap_;
  Ring items_;
  std::optional<uint64_t> maxlen_;
  mutable bool in_repr_ = false;
};

DequeObject* deque_of(Heap& heap, Value v);

// A new deque object holding `items` (their references taken over) under the maximum length.
Value new_deque(Heap& heap, std::optional<uint64_t> maxlen, std::span<const Value> items);

// The item access of the library's `array` (array_items.cpp): `_array_item(array, index)`
// and `_array_store(array, index, value)`, the class's __getitem__ and __setitem__.
VmResult<Value> array_item(Machine& m, const BoundArgs& args);
VmResult<Value> array_store(Machine& m, const BoundArgs& args);
// Their common case without argument binding, for the run loop's subscripts: a read at a plain
// integer index (the item borrowed into `*out`), a store of a value that needs no check beyond
// the cheap ones. False, with nothing changed, when the call itself must answer.
bool array_item_fast(Heap& heap, Value self, Value index, Value* out);
bool array_store_fast(Heap& heap, Value self, Value index, Value value);

// The common cases of the csv reader and writer (csv_records.cpp): `_csv_line(...)` splits a
// record standing on one line, `_csv_row(...)` writes one row of plain values; False from
// either sends the script down its own path.
VmResult<Value> csv_line(Machine& m, const BoundArgs& args);
// `_csv_line_at(text, start, mark, ...)` is the same for the line of a text at a position, with
// the position after it: what a reader of a StringIO answers without the line's own str.
VmResult<Value> csv_line_at(Machine& m, const BoundArgs& args);
VmResult<Value> csv_row(Machine& m, const BoundArgs& args);
// `_csv_dict(names, row, restkey, restval)` is the dict of a DictReader row, False where the
// script pairs them itself.
VmResult<Value> csv_dict(Machine& m, const BoundArgs& args);
// `_csv_dict_at(text, start, mark, params, limit, names, restkey, restval)` is the two in one:
// the dict of the record at a position of a text, with the position after it.
VmResult<Value> csv_dict_at(Machine& m, const BoundArgs& args);

// pprint's safe repr of a tree of plain values (pprint_repr.cpp): `_pp_repr(object,
// sort_dicts)` is the text, readable and not recursive; False sends the script down its own
// path.
VmResult<Value> pprint_safe_repr(Machine& m, const BoundArgs& args);

// A "%(key)s" format over an object's own attributes, as logging formats a record
// (percent_record.cpp): `_percent_record(format, object)` is the text; False sends the
// script down its own path.
VmResult<Value> percent_record(Machine& m, const BoundArgs& args);
// The same for a "{key}" format: `_brace_record(format, object)`.
VmResult<Value> brace_record(Machine& m, const BoundArgs& args);

// The combinatoric iterators of itertools (combinatorics.cpp): `_permutations(pool, r)`,
// `_combinations(pool, r)` and `_combinations_wr(pool, r)` over a tuple and a checked length,
// `_product(pools)` over a list of tuples; each returns a lazy iterator of tuples.
VmResult<Value> permutations_entry(Machine& m, const BoundArgs& args);
VmResult<Value> combinations_entry(Machine& m, const BoundArgs& args);
VmResult<Value> combinations_wr_entry(Machine& m, const BoundArgs& args);
VmResult<Value> product_entry(Machine& m, const BoundArgs& args);

// The module's entries in table order.
std::span<const NativeEntry> entries();

}  // namespace vorara_max::collections_module
