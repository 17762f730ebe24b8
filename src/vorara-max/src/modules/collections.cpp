// The _collections module: `deque`, its ring buffer, methods, repr and item access, and the
// entries of array's item access.
//
// Iteration reads by position against the current length, so a deque may change while it is
// walked. count, index and remove scan a snapshot of the items, since a script __eq__ may
// change the deque under the scan.
#include "modules/collections.h"

#include <algorithm>

#include "modules/data_items.h"
#include "modules/decimal_core.h"
#include "vorara-max/modules/data_args.h"
#include "vesk-pal/text.h"
#include "vorara-max/classes/instances.h"
#include "vorara-max/classes/object_calls.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/field_methods.h"
#include "vorara-max/ops/special.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max::collections_module {

// ---- ring buffer -------------------------------------------------------------------------

void Ring::grow() {
  const size_t capacity = buf_.empty() ? 8 : buf_.size() * 2;
  std::vector<Value> next(capacity);
  for (size_t i = 0; i < size_; ++i) next[i] = (*this)[i];
  buf_ = std::move(next);
  head_ = 0;
}

void Ring::push_back(Value v) {
  if (size_ == buf_.size()) grow();
  buf_[(head_ + size_) & (buf_.size() - 1)] = v;
  ++size_;
}

void Ring::push_front(Value v) {
  if (size_ == buf_.size()) grow();
  head_ = (head_ + buf_.size() - 1) & (buf_.size() - 1);
  buf_[head_] = v;
  ++size_;
}

Value Ring::pop_back() {
  const Value v = (*this)[size_ - 1];
  --size_;
  return v;
}

Value Ring::pop_front() {
  const Value v = buf_[head_];
  head_ = (head_ + 1) & (buf_.size() - 1);
  --size_;
  return v;
}

std::vector<Value> Ring::take_all() {
  std::vector<Value> out;
  out.reserve(size_);
  for (size_t i = 0; i < size_; ++i) out.push_back((*this)[i]);
  size_ = 0;
  head_ = 0;
  return out;
}

void Ring::remove_at(size_t i) {
  // The shorter side moves over the gap.
  if (i < size_ / 2) {
    for (size_t k = i; k > 0; --k) (*this)[k] = (*this)[k - 1];
    head_ = (head_ + 1) & (buf_.size() - 1);
  } else {
    for (size_t k = i; k + 1 < size_; ++k) (*this)[k] = (*this)[k + 1];
  }
  --size_;
}

// ---- the native object ---------------------------------------------------------------------

void DequeObject::push(Value v, bool left) {
  if (maxlen_ && *maxlen_ == 0) {
    value_decref(*heap_, v);
    return;
  }
  if (left)
    items_.push_front(v);
  else
    items_.push_back(v);
  if (maxlen_ && items_.size() > *maxlen_) value_decref(*heap_, left ? items_.pop_back() : items_.pop_front());
}

std::string DequeObject::repr() const {
  // A deque met again inside itself shows as "[...]".
  if (in_repr_) return "[...]";
  in_repr_ = true;
  std::string out = "deque([";
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) out += ", ";
    out += value_repr(*heap_, items_[i]);
  }
  out += "]";
  if (maxlen_) out += vesk_pal::cat(", maxlen=", std::to_string(*maxlen_));
  out += ")";
  in_repr_ = false;
  return out;
}

void DequeObject::references(std::vector<Value>& out) const {
  for (size_t i = 0; i < items_.size(); ++i) out.push_back(items_[i]);
}

NativeIterStep DequeObject::iterate(uint64_t position) const {
  if (position >= items_.size()) return {NativeIterStep::Kind::End, Value::none()};
  const Value v = items_[static_cast<size_t>(position)];
  incref(*heap_, v);
  return {NativeIterStep::Kind::Item, v};
}

std::optional<NativeAttrValue> DequeObject::get_attr(std::string_view name) const {
  if (name != "maxlen") return std::nullopt;
  if (!maxlen_) return NativeAttrValue{NativeAttrValue::None{}};
  return NativeAttrValue{static_cast<int64_t>(*maxlen_)};
}

DequeObject* deque_of(Heap& heap, Value v) {
  const NativeHeapObject* n = heap_get<NativeHeapObject>(heap, v);
  return n ? native_cast<DequeObject>(n->object.get()) : nullptr;
}

Value new_deque(Heap& heap, std::optional<uint64_t> maxlen, std::span<const Value> items) {
  auto d = std::make_unique<DequeObject>(heap, maxlen);
  for (Value v : items) d->push(v, false);
  return heap_alloc(heap, NativeHeapObject{std::move(d)});
}

namespace {

using data_modules::arg_or_none;
using data_modules::collect_items;

PyErr index_error(std::string message) { return pyerr_new("IndexError", std::move(message)); }

// The receiver; methods are reached only through a deque.
DequeObject& self_of(Machine& m, Value self) { return *deque_of(m.heap, self); }

// _field_compare(function, names, op): the data class decorator marks a generated comparison.
VmResult<Value> field_compare_mark(Machine& m, const BoundArgs& a) {
  if (VmResult<void> r = mark_field_comparison(m, *a.slots[0], *a.slots[1], *a.slots[2]); !r)
    return vesk_pal::fail(std::move(r.error()));
  return Value::none();
}

// _identity_compare(function, op, any_class): the enum module marks its members' == and !=.
VmResult<Value> identity_compare_mark(Machine& m, const BoundArgs& a) {
  if (VmResult<void> r = mark_identity_comparison(m, *a.slots[0], *a.slots[1], *a.slots[2]); !r)
    return vesk_pal::fail(std::move(r.error()));
  return Value::none();
}

// _field_init(function, plan, missing): the data class decorator marks a generated __init__.
VmResult<Value> field_init_mark(Machine& m, const BoundArgs& a) {
  if (VmResult<void> r = mark_field_init(m, *a.slots[0], *a.slots[1], *a.slots[2]); !r)
    return vesk_pal::fail(std::move(r.error()));
  return Value::none();
}

// _tuple_field(function, index): namedtuple marks a field getter of its own, which returns
// the item at `index` of the tuple its instance is.
VmResult<Value> tuple_field_mark(Machine& m, const BoundArgs& a) {
  FunctionObject* f = heap_get<FunctionObject>(m.heap, *a.slots[0]);
  const Value index = *a.slots[1];
  if (!f || !f->record || !index.is_small_int())
    return vesk_pal::fail(pyerr_new("TypeError", "_tuple_field(function, index) 的参数类型不对"));
  FunctionRecord& rec = *f->record;
  const int64_t i = index.as_small_int();
  // Only the collections module's own getters are known to read their item so.
  if (i < 0 || i >= UINT16_MAX || rec.module_index >= m.code_objects.size() ||
      m.code_objects[rec.module_index]->module_name != "collections")
    return Value::none();
  rec.tuple_item = static_cast<uint16_t>(i + 1);
  return Value::none();
}

// _lru_call(function): functools marks its cache wrapper's __call__, whose hits a call then
// answers without running it.
VmResult<Value> lru_call_mark(Machine& m, const BoundArgs& a) {
  FunctionObject* f = heap_get<FunctionObject>(m.heap, *a.slots[0]);
  if (!f || !f->record) return vesk_pal::fail(pyerr_new("TypeError", "_lru_call(function) 的参数类型不对"));
  FunctionRecord& rec = *f->record;
  // Only the functools module's own wrapper is known to do what the native hit does.
  if (rec.module_index < m.code_objects.size() && m.code_objects[rec.module_index]->module_name == "functools")
    rec.lru_call = true;
  return Value::none();
}

// _attr_hash(function, name): the enum module marks an int enumeration's __hash__, which
// returns hash(self.<name>).
VmResult<Value> attr_hash_mark(Machine& m, const BoundArgs& a) {
  FunctionObject* f = heap_get<FunctionObject>(m.heap, *a.slots[0]);
  const StrObject* name = heap_get<StrObject>(m.heap, *a.slots[1]);
  if (!f || !f->record || !name)
    return vesk_pal::fail(pyerr_new("TypeError", "_attr_hash(function, name) 的参数类型不对"));
  FunctionRecord& rec = *f->record;
  // Only the enum module's own method is known to hash so.
  if (rec.module_index < m.code_objects.size() && m.code_objects[rec.module_index]->module_name == "enum")
    rec.hash_attr = intern_attr_name(m.heap, name->text);
  return Value::none();
}

// _tuple_replace(self, fields, changes): namedtuple's _replace when each name in the dict
// `changes` is one of the text tuple `fields`: a new instance of self's class holding self's
// items with the named ones replaced, as tuple.__new__(type(self), items) makes it. None when
// a name is no field or self holds no tuple of as many items: _replace then takes its own
// path, which names the stray fields or fails as the item reads do.
VmResult<Value> tuple_replace(Machine& m, const BoundArgs& a) {
  Heap& heap = m.heap;
  const Value self = *a.slots[0];
  const InstanceObject* inst = heap_get<InstanceObject>(heap, self);
  const Value* wrapped = inst ? wrapped_vp_value(heap, self) : nullptr;
  const TupleObject* base = wrapped ? heap_get<TupleObject>(heap, *wrapped) : nullptr;
  const TupleObject* fields = heap_get<TupleObject>(heap, *a.slots[1]);
  const DictObject* changes = heap_get<DictObject>(heap, *a.slots[2]);
  if (!base || !fields || !changes || inst->cls == Value{0} ||
      base->items.size() != fields->items.size())
    return Value::none();
  const size_t count = base->items.size();
  // The items as words, in place for the usual few fields.
  uint64_t small[8];
  std::vector<uint64_t> large(count > 8 ? count : 0);
  uint64_t* const words = count > 8 ? large.data() : small;
  for (size_t i = 0; i < count; ++i) words[i] = base->items[i].bits;
  for (const DictTable::Entry& e : changes->table.entries()) {
    const StrObject* name = heap_get<StrObject>(heap, e.key);
    if (!name) return Value::none();
    size_t i = 0;
    for (; i < count; ++i) {
      const Value field = fields->items[i];
      if (field == e.key) break;
      const StrObject* text = heap_get<StrObject>(heap, field);
      if (text && text->text == name->text) break;
    }
    if (i == count) return Value::none();
    words[i] = e.value.bits;
  }
  for (size_t i = 0; i < count; ++i) incref(heap, Value::from_bits(words[i]));
  const Value instance = new_instance(m, inst->cls, {});
  set_vp_value(m, instance, heap_new_tuple_of_words(heap, words, count));
  return instance;
}

// _attr_tuple(object, names): the tuple of the object's attributes of the plain names, read in
// turn as getattr reads them (attrgetter with several names).
VmResult<Value> attr_tuple(Machine& m, const BoundArgs& a) {
  const Value obj = *a.slots[0];
  const TupleObject* names = heap_get<TupleObject>(m.heap, *a.slots[1]);
  if (!names) return vesk_pal::fail(pyerr_new("TypeError", "_attr_tuple(object, names) 的 names 要是 tuple"));
  // The names are copied: a property read may run script code that moves the heap.
  std::vector<std::string> texts;
  texts.reserve(names->items.size());
  for (Value v : names->items) {
    const StrObject* s = heap_get<StrObject>(m.heap, v);
    if (!s) return vesk_pal::fail(pyerr_new("TypeError", "attribute name must be a string"));
    texts.push_back(s->text);
  }
  std::vector<Value> items;
  items.reserve(texts.size());
  for (const std::string& name : texts) {
    VmResult<Value> v = get_attr(m, obj, name);
    if (!v) {
      for (Value done : items) value_decref(m.heap, done);
      return vesk_pal::fail(std::move(v.error()));
    }
    items.push_back(*v);
  }
  return heap_new_tuple(m.heap, std::move(items));
}

// _fill_fields(self, args, plan, missing, kwargs): the common case of a generated __init__.
VmResult<Value> fill_fields_entry(Machine& m, const BoundArgs& a) {
  return fill_fields(m, *a.slots[0], *a.slots[1], *a.slots[2], *a.slots[3],
                     a.slots[4].value_or(Value::none()));
}

VmResult<Value> deque_new(Machine& m, const BoundArgs& a) {
  std::optional<uint64_t> maxlen;
  if (auto v = arg_or_none(a, 1)) {
    const int64_t n = VESK_TRY(arg_to_i64(m.heap, *v, "deque() 的 maxlen"));
    if (n < 0) return vesk_pal::fail(pyerr_new("ValueError", "maxlen must be non-negative"));
    maxlen = static_cast<uint64_t>(n);
  }
  std::vector<Value> items;
  if (a.slots[0]) items = VESK_TRY(collect_items(m, *a.slots[0]));
  return new_deque(m.heap, maxlen, items);
}

VmResult<Value> push(Machine& m, Value self, const BoundArgs& a, bool left) {
  const Value v = *a.slots[0];
  incref(m.heap, v);
  self_of(m, self).push(v, left);
  return Value::none();
}
VmResult<Value> append(Machine& m, Value self, const BoundArgs& a) { return push(m, self, a, false); }
VmResult<Value> appendleft(Machine& m, Value self, const BoundArgs& a) { return push(m, self, a, true); }

VmResult<Value> extend_at(Machine& m, Value self, const BoundArgs& a, bool left) {
  // Collected first, so d.extend(d) reads d as it was.
  std::vector<Value> items = VESK_TRY(collect_items(m, *a.slots[0]));
  DequeObject* d = deque_of(m.heap, self);
  for (Value v : items) d->push(v, left);
  return Value::none();
}
VmResult<Value> extend(Machine& m, Value self, const BoundArgs& a) { return extend_at(m, self, a, false); }
VmResult<Value> extendleft(Machine& m, Value self, const BoundArgs& a) { return extend_at(m, self, a, true); }

VmResult<Value> pop_at(Machine& m, Value self, bool left) {
  Ring& items = self_of(m, self).items();
  if (items.empty()) return vesk_pal::fail(index_error("pop from an empty deque"));
  return left ? items.pop_front() : items.pop_back();
}
VmResult<Value> pop(Machine& m, Value self, const BoundArgs&) { return pop_at(m, self, false); }
VmResult<Value> popleft(Machine& m, Value self, const BoundArgs&) { return pop_at(m, self, true); }

VmResult<Value> clear(Machine& m, Value self, const BoundArgs&) {
  // Emptied before any release: a release may run code that looks at the deque.
  const std::vector<Value> items = self_of(m, self).items().take_all();
  data_modules::release_all(m.heap, items);
  return Value::none();
}

VmResult<Value> rotate(Machine& m, Value self, const BoundArgs& a) {
  int64_t n = 1;
  if (auto v = arg_or_none(a, 0)) n = VESK_TRY(arg_to_i64(m.heap, *v, "rotate() 的参数 n"));
  Ring& items = self_of(m, self).items();
  const size_t len = items.size();
  if (len == 0) return Value::none();
  const int64_t l = static_cast<int64_t>(len);
  const size_t k = static_cast<size_t>(((n % l) + l) % l);
  if (k <= len - k) {
    for (size_t i = 0; i < k; ++i) items.push_front(items.pop_back());
  } else {
    for (size_t i = 0; i < len - k; ++i) items.push_back(items.pop_front());
  }
  return Value::none();
}

VmResult<Value> reverse(Machine& m, Value self, const BoundArgs&) {
  Ring& items = self_of(m, self).items();
  for (size_t i = 0, j = items.size(); i + 1 < j; ++i, --j) std::swap(items[i], items[j - 1]);
  return Value::none();
}

// The snapshot scan of count, index and remove: the positions where item == x held, stopping
// at the first when `first_only`.
VmResult<std::vector<size_t>> scan(Machine& m, Value self, Value x, bool first_only) {
  std::vector<Value> snapshot;
  {
    const Ring& items = self_of(m, self).items();
    snapshot.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      snapshot.push_back(items[i]);
      incref(m.heap, items[i]);
    }
  }
  const SpecialMethodCall call = machine_object_calls(m).call_special;
  std::vector<size_t> hits;
  VmResult<std::vector<size_t>> out = hits;
  for (size_t i = 0; i < snapshot.size(); ++i) {
    VmResult<bool> eq = py_eq(m, call, snapshot[i], x);
    if (!eq) {
      out = vesk_pal::fail(std::move(eq.error()));
      break;
    }
    if (*eq) {
      out->push_back(i);
      if (first_only) break;
    }
  }
  data_modules::release_all(m.heap, snapshot);
  return out;
}

VmResult<Value> count(Machine& m, Value self, const BoundArgs& a) {
  const std::vector<size_t> hits = VESK_TRY(scan(m, self, *a.slots[0], false));
  return data_modules::uint_value(m.heap, hits.size());
}

VmResult<Value> index(Machine& m, Value self, const BoundArgs& a) {
  const std::vector<size_t> hits = VESK_TRY(scan(m, self, *a.slots[0], true));
  if (hits.empty())
    return vesk_pal::fail(pyerr_new("ValueError", value_repr(m.heap, *a.slots[0]) + " is not in deque"));
  return data_modules::uint_value(m.heap, hits[0]);
}

VmResult<Value> remove(Machine& m, Value self, const BoundArgs& a) {
  const std::vector<size_t> hits = VESK_TRY(scan(m, self, *a.slots[0], true));
  if (hits.empty()) return vesk_pal::fail(pyerr_new("ValueError", "deque.remove(x): x not in deque"));
  Ring& items = self_of(m, self).items();
  // An __eq__ that shortened the deque past the match leaves nothing to remove there.
  if (hits[0] >= items.size()) return vesk_pal::fail(index_error("deque mutated during iteration"));
  const Value gone = items[hits[0]];
  items.remove_at(hits[0]);
  value_decref(m.heap, gone);
  return Value::none();
}

VmResult<Value> copy(Machine& m, Value self, const BoundArgs&) {
  const DequeObject& d = self_of(m, self);
  std::vector<Value> items;
  items.reserve(d.items().size());
  for (size_t i = 0; i < d.items().size(); ++i) {
    items.push_back(d.items()[i]);
    incref(m.heap, d.items()[i]);
  }
  return new_deque(m.heap, d.maxlen(), items);
}

VmResult<size_t> index_arg(Machine& m, Value self, Value i) {
  const int64_t n = VESK_TRY(arg_to_i64(m.heap, i, "deque 的下标"));
  const size_t len = self_of(m, self).items().size();
  const int64_t p = n < 0 ? n + static_cast<int64_t>(len) : n;
  if (p < 0 || static_cast<uint64_t>(p) >= len) return vesk_pal::fail(index_error("deque index out of range"));
  return static_cast<size_t>(p);
}

VmResult<Value> getitem(Machine& m, Value self, const BoundArgs& a) {
  const size_t p = VESK_TRY(index_arg(m, self, *a.slots[0]));
  const Value v = self_of(m, self).items()[p];
  incref(m.heap, v);
  return v;
}

VmResult<Value> setitem(Machine& m, Value self, const BoundArgs& a) {
  const size_t p = VESK_TRY(index_arg(m, self, *a.slots[0]));
  const Value v = *a.slots[1];
  incref(m.heap, v);
  Value& slot = self_of(m, self).items()[p];
  const Value old = slot;
  slot = v;
  value_decref(m.heap, old);
  return Value::none();
}

// ---- Counter's tally ------------------------------------------------------------------------

// `_tally(items)`: a new dict counting the elements of a list or tuple, in first-seen order,
// each element hashed once; False, counting nothing, when the items are of another type or an
// element could run script code (its own hash or equality), which the script counts itself.
VmResult<Value> tally(Machine& m, const BoundArgs& a) {
  Heap& heap = m.heap;
  std::span<const Value> items;
  if (const ListObject* l = heap_get<ListObject>(heap, *a.slots[0]))
    items = {l->items.data(), l->items.size()};
  else if (const TupleObject* t = heap_get<TupleObject>(heap, *a.slots[0]))
    items = {t->items.data(), t->items.size()};
  else
    return Value::from_bool(false);
  for (const Value v : items)
    if (!plain_key_value(heap, v)) return Value::from_bool(false);
  const Value out = heap_alloc(heap, DictObject{});
  // Nothing below runs script code or allocates heap objects, so the items stay as they are.
  DictTable& table = heap_get<DictObject>(heap, out)->table;
  for (const Value v : items) {
    const DictLookup at = dict_lookup(heap, table, v);
    if (at.position) {
      Value& count = table.entry(*at.position).value;
      count = Value::small_int(count.as_small_int() + 1);
    } else if (!at.hashable || !dict_store(heap, table, v, Value::small_int(1))) {
      const PyErr e = unhashable_error(heap, v, "dict key");
      value_decref(heap, out);
      return vesk_pal::fail(e);
    }
  }
  return out;
}

constexpr NativeMethod kMethods[] = {
    {"append", "append(x, /)", &append},
    {"appendleft", "appendleft(x, /)", &appendleft},
    {"extend", "extend(iterable, /)", &extend},
    {"extendleft", "extendleft(iterable, /)", &extendleft},
    {"pop", "pop()", &pop},
    {"popleft", "popleft()", &popleft},
    {"clear", "clear()", &clear},
    {"rotate", "rotate(n=1, /)", &rotate},
    {"reverse", "reverse()", &reverse},
    {"count", "count(x, /)", &count},
    {"index", "index(x, /)", &index},
    {"remove", "remove(value, /)", &remove},
    {"copy", "copy()", &copy},
    {"__getitem__", "__getitem__(i, /)", &getitem},
    {"__setitem__", "__setitem__(i, v, /)", &setitem},
};

constexpr NativeEntry kEntries[] = {
    {"deque(iterable=(), maxlen=None)", &deque_new, true},
    {"_array_item(array, index, /)", &array_item, false, true},
    {"_array_store(array, index, value, /)", &array_store, false, true},
    {"_csv_line(line, delimiter, quotechar, escapechar, quoting, doublequote, skipinitialspace, limit, /)",
     &csv_line},
    {"_csv_line_at(text, start, mark, params, limit, /)", &csv_line_at},
    {"_csv_row(items, delimiter, quotechar, escapechar, doublequote, quoting, lineterminator, /)", &csv_row},
    {"_csv_dict(names, row, restkey, restval, /)", &csv_dict},
    {"_csv_dict_at(text, start, mark, params, limit, names, restkey, restval, /)", &csv_dict_at},
    {"_pp_repr(object, sort_dicts, /)", &pprint_safe_repr},
    {"_percent_record(format, object, /)", &percent_record},
    {"_brace_record(format, object, /)", &brace_record},
    {"_field_compare(function, names, op, /)", &field_compare_mark},
    {"_field_init(function, plan, missing, /)", &field_init_mark},
    {"_identity_compare(function, op, any_class, /)", &identity_compare_mark},
    {"_fill_fields(self, args, plan, missing, kwargs=None, /)", &fill_fields_entry},
    {"_attr_tuple(object, names, /)", &attr_tuple},
    {"_tuple_field(function, index, /)", &tuple_field_mark},
    {"_tuple_replace(self, fields, changes, /)", &tuple_replace},
    {"_lru_call(function, /)", &lru_call_mark},
    {"_attr_hash(function, name, /)", &attr_hash_mark},
    {"_permutations(pool, r, /)", &permutations_entry},
    {"_combinations(pool, r, /)", &combinations_entry},
    {"_combinations_wr(pool, r, /)", &combinations_wr_entry},
    {"_product(pools, /)", &product_entry},
    {"_dec_mul(a, b, context, /)", &decimal_core::dec_mul},
    {"_dec_add(a, b, negate, context, /)", &decimal_core::dec_add},
    {"_dec_div(a, b, context, /)", &decimal_core::dec_div},
    {"_dec_quantize(a, exp, rounding, context, /)", &decimal_core::dec_quantize},
    {"_dec_cmp(a, b, /)", &decimal_core::dec_cmp},
    {"_dec_text(a, /)", &decimal_core::dec_text},
    {"_dec_digits(n, /)", &decimal_core::dec_digits},
    {"_dec_strip(q, room, /)", &decimal_core::dec_strip},
    {"_dec_from_text(cls, text, like, /)", &decimal_core::dec_from_text},
    {"_dec_shortcut(function, kind, data, /)", &decimal_core::dec_shortcut},
    {"_tally(items, /)", &tally},
};

}  // namespace

std::span<const NativeMethod> DequeObject::methods() const { return kMethods; }

std::span<const NativeEntry> entries() { return kEntries; }

}  // namespace vorara_max::collections_module
