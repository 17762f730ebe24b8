// to_dict_key, building dicts and sets, and borrowed-key lookup and store.
#include "vorara-max/dict.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vesk-pal/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// Deeper tuple keys (and longer __vp_value__ chains) count as unhashable rather than
// exhausting the native stack.
constexpr int kMaxKeyDepth = 1000;

// The value a class or its ancestors give an attribute, or null when none defines it.
const Value* class_attr(const Heap& heap, Value cls, std::string_view name) {
  const auto* c = heap_get<ClassObject>(heap, cls);
  if (!c || !c->record) return nullptr;
  for (const AttrEntry& a : c->record->attrs)
    if (*a.name == name) return &a.value;
  for (Value base : c->record->mro) {
    const auto* b = heap_get<ClassObject>(heap, base);
    if (!b || !b->record) continue;
    for (const AttrEntry& a : b->record->attrs)
      if (*a.name == name) return &a.value;
  }
  return nullptr;
}

// What key_of and key_probe ask of an instance's class: whether __eq__ is defined along its
// order, and whether __hash__ is set to None or defined. Found by name once per class and
// class epoch (every class creation and class attribute store advances the epoch), then read
// from the class record.
constexpr uint8_t kRuleEq = 1;
constexpr uint8_t kRuleHashNone = 2;
constexpr uint8_t kRuleHash = 4;
uint8_t class_key_rule(const Heap& heap, Value cls) {
  const auto* c = heap_get<ClassObject>(heap, cls);
  if (!c || !c->record) return 0;
  ClassRecord& rec = *c->record;
  if (rec.key_rule_epoch == heap.class_epoch) return rec.key_rule;
  uint8_t rule = 0;
  if (class_attr(heap, cls, "__eq__")) rule |= kRuleEq;
  if (const Value* hash = class_attr(heap, cls, "__hash__"))
    rule |= hash->is_none() ? kRuleHashNone : kRuleHash;
  rec.key_rule = rule;
  rec.key_rule_epoch = heap.class_epoch;
  return rule;
}

// The value an instance of a builtin subclass wraps, when the instance's key is that value's
// (key_of's rule: no registered hash, no __eq__ along its class and no __hash__ = None), so
// that a lookup or store probes with the wrapped tuple or text on its own fast paths, its
// kept key included, instead of building a key for the instance each time. The key itself
// otherwise.
// The probe of an instance whose class gives `rule`.
inline Value instance_key_probe(const Heap& heap, Value key, const InstanceObject& inst, uint8_t rule) {
  if (!inst.attrs.may_hold(heap.vp_value_name) || (rule & (kRuleEq | kRuleHashNone)) ||
      (!heap.registry.empty() && heap.registry.find(key)))
    return key;
  for (const AttrEntry& a : inst.attrs)
    if (a.name == heap.vp_value_name)
      return a.value != key && heap_kind(heap, a.value) != HeapKind::Instance ? a.value : key;
  return key;
}

// class_key_rule with its answer for the current class epoch read in place.
inline uint8_t current_key_rule(const Heap& heap, Value cls) {
  if (const auto* c = heap_get<ClassObject>(heap, cls); c && c->record &&
                                                       c->record->key_rule_epoch == heap.class_epoch)
    return c->record->key_rule;
  return class_key_rule(heap, cls);
}

Value key_probe(const Heap& heap, Value key) {
  const InstanceObject* inst = heap_get<InstanceObject>(heap, key);
  if (!inst || !heap_slot(heap, inst->cls)) return key;
  return instance_key_probe(heap, key, *inst, current_key_rule(heap, inst->cls));
}

DictKey int_key_from_bigint(BigInt&& b) {
  if (b.fits_int64()) return DictKey{KeyInt{b.to_int64()}};
  return DictKey{KeyBigInt{std::move(b)}};
}

std::optional<DictKey> key_of(const Heap& heap, Value v, int depth) {
  if (depth > kMaxKeyDepth) return std::nullopt;
  if (v.is_float()) {
    double d = v.as_double();
    if (!std::isfinite(d) || d != std::trunc(d)) return DictKey{KeyFloat{v.bits}};
    if (std::fabs(d) < 9e18) return DictKey{KeyInt{static_cast<int64_t>(d)}};
    return int_key_from_bigint(BigInt::from_double_trunc(d));
  }
  if (v.is_none()) return DictKey{KeyNone{}};
  if (v.is_bool()) return DictKey{KeyInt{int64_t{v.as_bool()}}};
  if (v.is_small_int()) return DictKey{KeyInt{v.as_small_int()}};
  if (!v.is_handle()) return DictKey{KeyIdentity{v}};
  const HeapSlot* slot = heap_slot(heap, v);
  if (!slot) return std::nullopt;
  const HeapObject& o = slot->object;
  switch (slot->kind()) {
    case HeapKind::Str:
      return DictKey{KeyStr{std::get<StrObject>(o).text}};
    case HeapKind::Bytes: {
      const auto& d = std::get<BytesObject>(o).data;
      return DictKey{KeyBytes{std::string(d.begin(), d.end())}};
    }
    case HeapKind::BigInt:
      return int_key_from_bigint(BigInt(std::get<BigIntObject>(o).value));
    case HeapKind::Tuple: {
      const auto& items = std::get<TupleObject>(o).items;
      // A key built for this tuple before is shared, not built again.
      if (const uint32_t id = items.key_cache())
        if (const TupleKeyCache::Entry& e = heap.tuple_keys[id]; !e.items.empty())
          return DictKey{KeyTuple{e.items}};
      KeyTuple t;
      t.items.reserve(items.size());
      for (Value item : items) {
        auto k = key_of(heap, item, depth + 1);
        if (!k) return std::nullopt;
        t.items.push_back(std::move(*k));
      }
      return DictKey{std::move(t)};
    }
    case HeapKind::ByteArray:
    case HeapKind::List:
    case HeapKind::Dict:
    case HeapKind::Set:
      return std::nullopt;
    case HeapKind::Instance: {
      const InstanceObject* r = &std::get<InstanceObject>(o);
      if (!heap_slot(heap, r->cls)) return DictKey{KeyIdentity{v}};
      if (auto reg = heap.registry.find(v))
        return DictKey{KeyHashed{reg->hash, r->cls, reg->equality_id}};
      const uint8_t rule = class_key_rule(heap, r->cls);
      // __hash__ = None refuses the instance whatever it wraps (a tuple subclass included).
      if (rule & kRuleHashNone) return std::nullopt;
      if (!(rule & kRuleEq)) {
        for (const AttrEntry& a : r->attrs) {
          if (*a.name != "__vp_value__") continue;
          if (a.value != v) return key_of(heap, a.value, depth + 1);
          break;
        }
      }
      if ((rule & kRuleEq) && !(rule & kRuleHash)) return std::nullopt;
      return DictKey{KeyIdentity{v}};
    }
    case HeapKind::BoundMethod: {
      // Equal as bound methods are equal: one function bound to one self. The unbound marker
      // is no script value, so no tuple a script builds has this key.
      const auto& b = std::get<BoundMethodObject>(o);
      KeyTuple t;
      t.items.push_back(DictKey{KeyIdentity{Value::unbound()}});
      t.items.push_back(DictKey{KeyIdentity{b.function}});
      t.items.push_back(DictKey{KeyIdentity{b.self}});
      return DictKey{std::move(t)};
    }
    case HeapKind::Native: {
      const auto& n = std::get<NativeHeapObject>(o).object;
      if (n)
        if (auto k = n->dict_key()) return std::move(*k);
      return DictKey{KeyIdentity{v}};
    }
    default:
      return DictKey{KeyIdentity{v}};
  }
}

void release_table(Heap& heap, DictTable& table) {
  for (auto& e : table.take_entries()) {
    value_decref(heap, e.key);
    value_decref(heap, e.value);
  }
}

}  // namespace

std::optional<DictKey> to_dict_key(const Heap& heap, Value v) {
  return key_of(heap, v, 0);
}

Value dict_key_probe(const Heap& heap, Value v) {
  return key_probe(heap, v);
}

Value dict_plain_key_probe(const Heap& heap, Value v) {
  const InstanceObject* inst = heap_get<InstanceObject>(heap, v);
  if (!inst || !heap_slot(heap, inst->cls)) return v;
  const uint8_t rule = class_key_rule(heap, inst->cls);
  return rule == 0 ? instance_key_probe(heap, v, *inst, rule) : v;
}

bool plain_key_value(const Heap& heap, Value v) {
  if (!v.is_handle()) return true;
  switch (heap_kind(heap, v)) {
    case HeapKind::Str:
    case HeapKind::Class:
    case HeapKind::Builtin:
    case HeapKind::Function:
      return true;
    case HeapKind::Tuple: {
      const TupleObject* t = heap_get<TupleObject>(heap, v);
      if (t->items.key_cache() != 0) return true;
      for (const Value x : t->items)
        if (x.is_handle() && heap_kind(heap, x) != HeapKind::Str) return false;
      return true;
    }
    default:
      return false;
  }
}

PyErr unhashable_error(const Heap& heap, Value key, std::string_view role) {
  std::string_view t = type_name(heap, key);
  return PyErr{vesk_pal::cat("cannot use '", t, "' as a ", role, " (unhashable type: '", t, "')"),
               "TypeError"};
}

VmResult<Value> dict_from_pairs(Heap& heap, std::span<const std::pair<Value, Value>> pairs) {
  DictTable table;
  table.reserve(pairs.size());
  std::vector<Value> replaced;
  for (const auto& [k, v] : pairs) {
    if (const HeapSlot* s = heap_slot(heap, k); s && s->kind() == HeapKind::Str) {
      // A text key, most often a constant of the display: its hash is kept with it.
      const std::string& text = std::get<StrObject>(s->object).text;
      const uint64_t hash = str_index_hash(heap, *s, k.slot());
      incref(heap, k);
      incref(heap, v);
      if (const size_t at = table.find_str_pos(k, text, hash); at != DictTable::npos) {
        replaced.push_back(k);
        replaced.push_back(std::exchange(table.entry(at).value, v));
      } else {
        table.append(DictKey{KeyStr{text}}, hash, k, v);
      }
      continue;
    }
    auto key = to_dict_key(heap, k);
    if (!key) {
      PyErr err = unhashable_error(heap, k, "dict key");
      release_table(heap, table);
      for (Value r : replaced) value_decref(heap, r);
      return vesk_pal::fail(std::move(err));
    }
    incref(heap, k);
    incref(heap, v);
    DictInsertResult r = dict_insert(table, std::move(*key), k, v);
    if (r.outcome == InsertOutcome::Replaced) {
      replaced.push_back(r.key);
      replaced.push_back(r.old_value);
    }
  }
  for (Value r : replaced) value_decref(heap, r);
  return heap_alloc(heap, DictObject{std::move(table)});
}

Value dict_copy(Heap& heap, const DictTable& source) {
  DictTable table;
  table.reserve(source.size());
  for (const DictTable::Entry& e : source.entries()) {
    incref(heap, e.key);
    incref(heap, e.value);
    table.append(e.dkey, e.hash, e.key, e.value);
  }
  return heap_alloc(heap, DictObject{std::move(table)});
}

Value set_copy(Heap& heap, const DictTable& source) {
  DictTable table;
  table.reserve(source.size());
  for (const DictTable::Entry& e : source.entries()) {
    incref(heap, e.key);
    table.append(e.dkey, e.hash, e.key, Value::none());
  }
  return heap_alloc(heap, SetObject{std::move(table)});
}

VmResult<Value> set_from_values(Heap& heap, std::span<const Value> values) {
  DictTable table;
  table.reserve(values.size());
  // Through the borrowed-key store: ints, texts and tuples of ints are probed without
  // building a key, and a repeated element finds its first place and keeps it.
  for (Value v : values) {
    if (!dict_store(heap, table, v, Value::none())) {
      PyErr err = unhashable_error(heap, v, "set element");
      release_table(heap, table);
      return vesk_pal::fail(std::move(err));
    }
  }
  return heap_alloc(heap, SetObject{std::move(table)});
}

namespace {

// The Int key of an immediate value that has one (bools, small ints, integral floats of
// moderate size), so that such lookups build no DictKey.
std::optional<int64_t> immediate_int_key(Value v) {
  if (v.is_small_int()) return v.as_small_int();
  if (v.is_bool()) return int64_t{v.as_bool()};
  if (v.is_float()) {
    double d = v.as_double();
    if (d == std::trunc(d) && std::fabs(d) < 9e18) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

bool identity_key_kind(HeapKind kind);
Value key_probe(const Heap& heap, Value key);

// The Int keys of a short tuple's items when every item has one (coordinates, pairs of
// counts), so that such lookups build no DictKey either; the count, or 0 for other values.
constexpr size_t kMaxIntTuple = 8;
size_t int_tuple_key(const Heap& heap, Value v, std::array<int64_t, kMaxIntTuple>& out) {
  const auto* t = heap_get<TupleObject>(heap, v);
  if (!t || t->items.empty() || t->items.size() > kMaxIntTuple) return 0;
  for (size_t i = 0; i < t->items.size(); ++i) {
    std::optional<int64_t> k = immediate_int_key(t->items[i]);
    if (!k) return 0;
    out[i] = *k;
  }
  return t->items.size();
}

// The index hash of a tuple of 1 to kMaxIntTuple small ints (dict_index_hash_int_tuple of
// their values), worked out in the one pass that checks them; false for any other tuple.
inline bool small_int_tuple_hash(const TupleObject& t, uint64_t* out) {
  const size_t n = t.items.size();
  if (n == 0 || n > kMaxIntTuple) return false;
  const Value* items = t.items.data();
  TupleIndexHash hash(n);
  for (size_t i = 0; i < n; ++i) {
    if (!items[i].is_small_int()) return false;
    hash.int_item(items[i].as_small_int());
  }
  *out = hash.finish();
  return true;
}

// The key key_of builds for an instance with a registered hash, read without building it.
std::optional<KeyHashed> registered_key(const Heap& heap, Value v) {
  if (heap.registry.empty()) return std::nullopt;
  const InstanceObject* inst = heap_get<InstanceObject>(heap, v);
  if (!inst || !heap_slot(heap, inst->cls)) return std::nullopt;
  const std::optional<HashRegistry::Registration> reg = heap.registry.find(v);
  if (!reg) return std::nullopt;
  return KeyHashed{reg->hash, inst->cls, reg->equality_id};
}

// A tuple's keyed items fed into `hash` as key_of would build them, for items of kinds whose
// keys need no registry or class lookup (numbers of int64 range, None, texts, byte strings,
// tuples of these, classes and functions); false for any other item, whose key is built.
// With `through`, an instance whose key is the value it wraps (a namedtuple, a str subclass)
// is fed as that value; such a hash depends on the classes and the registry of the moment, so
// it is never kept with the tuple.
bool feed_tuple_hash(const Heap& heap, std::span<const Value> items, TupleIndexHash& hash,
                     int depth, bool through);
uint32_t tuple_key_id_at(const Heap& heap, const TupleObject& t, int depth);

// The index hash of `sub`, an item of a tuple at `depth`, into `hash`: the one its cache entry
// keeps, if it has one, else worked out from its items. `wrapped` (the tuple a record is, which
// lives as long as the record and is hashed again at each lookup of a key holding it) makes
// the entry when the tuple's key depends on its items alone.
bool feed_sub_tuple(const Heap& heap, const TupleObject& sub, TupleIndexHash& hash, int depth,
                    bool through, bool wrapped) {
  uint32_t id = sub.items.key_cache();
  if (!id && wrapped) id = tuple_key_id_at(heap, sub, depth + 1);
  if (id) {
    hash.tuple_hashed(heap.tuple_keys[id].hash);
    return true;
  }
  TupleIndexHash own(sub.items.size());
  if (!feed_tuple_hash(heap, sub.items, own, depth + 1, through)) return false;
  hash.tuple_hashed(own.finish());
  return true;
}

bool feed_tuple_hash(const Heap& heap, std::span<const Value> items, TupleIndexHash& hash,
                     int depth, bool through) {
  if (depth > kMaxKeyDepth) return false;
  for (Value item : items) {
    if (through && item.is_handle() && heap_kind(heap, item) == HeapKind::Instance) {
      item = key_probe(heap, item);
      if (heap_kind(heap, item) == HeapKind::Instance) {
        // An instance with a registered hash (an enumeration member) is fed as its Hashed key.
        const std::optional<KeyHashed> k = registered_key(heap, item);
        if (!k) return false;
        hash.hashed(k->hash, k->cls, k->equality_id);
        continue;
      }
      if (const auto* sub = heap_get<TupleObject>(heap, item)) {
        // A record's tuple hashed before: its kept hash, without a call.
        if (const uint32_t id = sub->items.key_cache()) {
          hash.tuple_hashed(heap.tuple_keys[id].hash);
        } else if (!feed_sub_tuple(heap, *sub, hash, depth, through, true)) {
          return false;
        }
        continue;
      }
    }
    if (std::optional<int64_t> i = immediate_int_key(item)) {
      hash.int_item(*i);
    } else if (item.is_float()) {
      const double d = item.as_double();
      if (std::isfinite(d) && d == std::trunc(d)) return false;  // a big integral float
      hash.float_item(item.bits);
    } else if (item.is_none()) {
      hash.none();
    } else {
      const HeapSlot* s = item.is_handle() ? heap_slot(heap, item) : nullptr;
      if (!s) return false;
      if (s->kind() == HeapKind::Str) {
        hash.str_hashed(str_index_hash(heap, *s, item.slot()));
      } else if (const auto* sub = std::get_if<TupleObject>(&s->object)) {
        if (!feed_sub_tuple(heap, *sub, hash, depth, through, false)) return false;
      } else if (const auto* b = std::get_if<BytesObject>(&s->object)) {
        hash.bytes(std::string_view(reinterpret_cast<const char*>(b->data.data()), b->data.size()));
      } else if (identity_key_kind(s->kind())) {
        hash.identity(item);
      } else {
        return false;
      }
    }
  }
  return true;
}

// Whether `key` is the key key_of builds for `v`, for the values feed_tuple_hash accepts
// (seeing through instances as it does with `through`).
bool value_has_key(const Heap& heap, Value v, const DictKey& key, bool through = false) {
  if (through && v.is_handle() && heap_kind(heap, v) == HeapKind::Instance) v = key_probe(heap, v);
  if (std::optional<int64_t> i = immediate_int_key(v)) {
    const KeyInt* k = std::get_if<KeyInt>(&key.v);
    return k && k->value == *i;
  }
  if (v.is_float()) {
    const KeyFloat* k = std::get_if<KeyFloat>(&key.v);
    return k && k->bits == v.bits;
  }
  if (v.is_none()) return key.kind() == DictKeyKind::None;
  if (through && key.kind() == DictKeyKind::Hashed) {
    const std::optional<KeyHashed> k = registered_key(heap, v);
    return k && *k == std::get<KeyHashed>(key.v);
  }
  const HeapSlot* s = heap_slot(heap, v);
  if (const auto* str = std::get_if<StrObject>(&s->object)) {
    const KeyStr* k = std::get_if<KeyStr>(&key.v);
    return k && k->bytes == str->text;
  }
  if (const auto* t = std::get_if<TupleObject>(&s->object)) {
    const KeyTuple* k = std::get_if<KeyTuple>(&key.v);
    if (!k || k->items.size() != t->items.size()) return false;
    for (size_t i = 0; i < t->items.size(); ++i)
      if (!value_has_key(heap, t->items[i], k->items[i], through)) return false;
    return true;
  }
  if (const auto* b = std::get_if<BytesObject>(&s->object)) {
    const KeyBytes* k = std::get_if<KeyBytes>(&key.v);
    return k && std::string_view(k->bytes) ==
                    std::string_view(reinterpret_cast<const char*>(b->data.data()), b->data.size());
  }
  const KeyIdentity* k = std::get_if<KeyIdentity>(&key.v);
  return k && k->value == v;
}

struct TupleProbe {
  const Heap* heap;
  Value tuple;
};

bool tuple_probe_eq(const void* context, const DictKey& key) {
  const auto* p = static_cast<const TupleProbe*>(context);
  return value_has_key(*p->heap, p->tuple, key);
}

// Whether the stored key `stored` is a tuple of the very objects `items`: the same object has
// one key (what an instance wraps does not change, nor does its registered hash).
inline bool holds_same_items(const Heap& heap, Value stored, std::span<const Value> items) {
  const auto* t = heap_get<TupleObject>(heap, stored);
  if (!t || t->items.size() != items.size()) return false;
  for (size_t i = 0; i < items.size(); ++i)
    if (t->items[i] != items[i]) return false;
  return true;
}

// A stored tuple whose items are the probe's own objects is the same key: the same object has
// one key (what an instance wraps does not change, nor does its registered hash). The
// arguments of a cached call, made anew at each call from the same records, match so.
bool tuple_probe_through_eq(const void* context, const DictTable::Entry& entry) {
  const auto* p = static_cast<const TupleProbe*>(context);
  if (entry.key == p->tuple ||
      holds_same_items(*p->heap, entry.key, heap_get<TupleObject>(*p->heap, p->tuple)->items))
    return true;
  return value_has_key(*p->heap, p->tuple, entry.dkey, true);
}

// The position of a tuple holding instances keyed by what they wrap (the arguments of a
// cached call on namedtuples, a pair of records), hashed and compared against the stored keys
// in place; nullopt when some item needs its key built (a registered hash, an instance with
// __eq__, a big integral float).
std::optional<size_t> find_tuple_through(const Heap& heap, const DictTable& table, Value tuple,
                                         const TupleObject& t) {
  if (t.items.empty()) return std::nullopt;
  TupleIndexHash hash(t.items.size());
  if (!feed_tuple_hash(heap, t.items, hash, 1, true)) return std::nullopt;
  const TupleProbe probe{&heap, tuple};
  return table.find_entry_pos_if(hash.finish(), tuple_probe_through_eq, &probe);
}

struct ItemsProbe {
  const Heap* heap;
  std::span<const Value> items;
};

// A stored key against the items of a tuple not made: a stored tuple of the very same objects
// matches at once, as in tuple_probe_through_eq; other keys item by item.
bool items_probe_through_eq(const void* context, const DictTable::Entry& entry) {
  const auto* p = static_cast<const ItemsProbe*>(context);
  if (holds_same_items(*p->heap, entry.key, p->items)) return true;
  const size_t n = p->items.size();
  const KeyTuple* k = std::get_if<KeyTuple>(&entry.dkey.v);
  if (!k || k->items.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!value_has_key(*p->heap, p->items[i], k->items[i], true)) return false;
  return true;
}

// The id of the cache entry of a tuple whose items feed_tuple_hash accepts, made with its
// index hash on first use, so that a lookup, store or removal of it hashes it once in its life
// and compares it against the stored keys without building a key; 0 for other tuples (their
// keys may depend on registered hashes) and for the empty one.
uint32_t tuple_key_id_at(const Heap& heap, const TupleObject& t, int depth) {
  if (const uint32_t id = t.items.key_cache()) return id;
  if (t.items.empty()) return 0;
  TupleIndexHash hash(t.items.size());
  if (!feed_tuple_hash(heap, t.items, hash, depth, false)) return 0;
  const uint32_t id = heap.tuple_keys.add(hash.finish());
  t.items.set_key_cache(id);
  return id;
}

uint32_t tuple_key_id(const Heap& heap, const TupleObject& t) {
  return tuple_key_id_at(heap, t, 1);
}

// A stored key against a tuple's cached key items: equal at once when the table's key was
// made from the same cache entry.
bool cached_items_eq(const void* context, const DictKey& key) {
  const KeyTuple* k = std::get_if<KeyTuple>(&key.v);
  return k && k->items == *static_cast<const KeyItems*>(context);
}

// The position of the tuple with cache entry `id` in the table, or npos.
size_t find_cached_tuple(const Heap& heap, const DictTable& table, Value tuple, uint32_t id) {
  const TupleKeyCache::Entry& e = heap.tuple_keys[id];
  if (!e.items.empty()) return table.find_pos_if(e.hash, cached_items_eq, &e.items);
  const TupleProbe probe{&heap, tuple};
  return table.find_pos_if(e.hash, tuple_probe_eq, &probe);
}

}  // namespace

namespace {
// Heap kinds whose values are their own keys (key_of gives them Identity keys).
bool identity_key_kind(HeapKind kind) {
  return kind == HeapKind::Class || kind == HeapKind::Builtin || kind == HeapKind::Function;
}
}  // namespace

namespace {
// The Int keys of the items of the tuple a record key wraps, under dict_record_lookup's rule,
// with their index hash (dict_index_hash_int_tuple's), worked out in the one pass that reads
// them.
struct RecordInts {
  size_t count = 0;  // 0 when the key is no such record
  uint64_t hash = 0;
  std::array<int64_t, kMaxIntTuple> items;
  std::span<const int64_t> span() const { return {items.data(), count}; }
};

inline bool record_int_items(const Heap& heap, Value key, RecordInts& out) {
  const InstanceObject* inst = heap_get<InstanceObject>(heap, key);
  if (!inst || !inst->attrs.may_hold(heap.vp_value_name)) return false;
  if (!heap_get<ClassObject>(heap, inst->cls)) return false;
  if (current_key_rule(heap, inst->cls) != 0 || (!heap.registry.empty() && heap.registry.find(key))) return false;
  const Value* wrapped = nullptr;
  for (const AttrEntry& a : inst->attrs)
    if (a.name == heap.vp_value_name) {
      wrapped = &a.value;
      break;
    }
  const TupleObject* t = wrapped ? heap_get<TupleObject>(heap, *wrapped) : nullptr;
  if (!t) return false;
  const size_t n = t->items.size();
  if (n == 0 || n > kMaxIntTuple) return false;
  const Value* items = t->items.data();
  TupleIndexHash hash(n);
  for (size_t i = 0; i < n; ++i) {
    int64_t v;
    if (items[i].is_small_int()) [[likely]] {
      v = items[i].as_small_int();
    } else if (const std::optional<int64_t> k = immediate_int_key(items[i])) {
      v = *k;
    } else {
      return false;
    }
    out.items[i] = v;
    hash.int_item(v);
  }
  out.count = n;
  out.hash = hash.finish();
  return true;
}
}  // namespace

bool dict_record_lookup_instance(const Heap& heap, const DictTable& table, Value key,
                                 DictLookup* out) {
  RecordInts ints;
  if (!record_int_items(heap, key, ints)) return false;
  const size_t at = table.find_int_tuple_pos(key, ints.span(), ints.hash);
  *out = {true, at == DictTable::npos ? std::nullopt : std::optional<size_t>(at)};
  return true;
}

bool dict_record_store_instance(Heap& heap, DictTable& table, Value key, Value value) {
  RecordInts ints;
  if (!record_int_items(heap, key, ints)) return false;
  const size_t at = table.find_int_tuple_pos(key, ints.span(), ints.hash);
  incref(heap, value);
  if (at != DictTable::npos) {
    value_decref(heap, std::exchange(table.entry(at).value, value));
    return true;
  }
  incref(heap, key);
  table.append(DictKey{KeyTuple{KeyItems::of_ints(ints.span())}}, ints.hash, key, value);
  return true;
}

const Value* dict_record_find(const Heap& heap, const DictTable& table, Value key) {
  DictLookup found;
  if (!dict_record_lookup(heap, table, key, &found) || !found.position) return nullptr;
  return &table.entry(*found.position).value;
}

uint64_t str_index_hash_slow(const Heap& heap, const HeapSlot& s, uint32_t slot) {
  const uint64_t hash = dict_index_hash_str(std::get<StrObject>(s.object).text);
  if (slot >= heap.str_hashes.size())
    heap.str_hashes.resize(std::max<size_t>(heap.slots.size(), size_t{slot} + 1));
  heap.str_hashes[slot] = hash;
  s.str_hash_known = 1;
  return hash;
}

namespace {
DictLookup lookup_other(const Heap& heap, const DictTable& table, Value key);

// The slot of `key` when it is a text whose hash is already known, the most common key, which
// goes straight to its probe; null for every other key (those lookups are out of line).
inline const HeapSlot* hashed_text(const Heap& heap, Value key) {
  if (!key.is_handle()) return nullptr;
  const uint64_t i = handle_index(key);
  if (i >= heap.slots.size()) return nullptr;
  const HeapSlot& s = heap.slots[i];
  return s.kind() == HeapKind::Str && s.str_hash_known ? &s : nullptr;
}
}  // namespace

DictLookup dict_lookup(const Heap& heap, const DictTable& table, Value key) {
  if (const HeapSlot* s = hashed_text(heap, key)) {
    const size_t at = table.find_str_pos(key, std::get<StrObject>(s->object).text, heap.str_hashes[key.slot()]);
    return {true, at == DictTable::npos ? std::nullopt : std::optional<size_t>(at)};
  }
  return lookup_other(heap, table, key);
}

const Value* dict_find(const Heap& heap, const DictTable& table, Value key) {
  if (const HeapSlot* s = hashed_text(heap, key))
    return table.find_str_value(key, std::get<StrObject>(s->object).text, heap.str_hashes[key.slot()]);
  size_t at = DictTable::npos;
  if (const DictLookup found = lookup_other(heap, table, key); found.position) {
    at = *found.position;
  }
  return at == DictTable::npos ? nullptr : &table.entry(at).value;
}

namespace {
[[gnu::noinline]] DictLookup lookup_other(const Heap& heap, const DictTable& table, Value key) {
  if (auto i = immediate_int_key(key)) return {true, table.find_int(*i, dict_int_key_hash(*i))};
  const HeapSlot* s = key.is_handle() ? heap_slot(heap, key) : nullptr;
  if (const TupleObject* t = s ? std::get_if<TupleObject>(&s->object) : nullptr) {
    if (uint64_t hash; small_int_tuple_hash(*t, &hash)) {
      const size_t at = table.find_small_int_tuple_pos(key, t->items.data(), t->items.size(), hash);
      return {true, at == DictTable::npos ? std::nullopt : std::optional<size_t>(at)};
    }
  }
  if (s && s->kind() == HeapKind::Str) {
    const size_t at = table.find_str_pos(key, std::get<StrObject>(s->object).text,
                                         str_index_hash(heap, *s, key.slot()));
    return {true, at == DictTable::npos ? std::nullopt : std::optional<size_t>(at)};
  }
  if (s && s->kind() == HeapKind::Instance) {
    // An instance with a registered hash (an enumeration member) is keyed by that hash.
    if (const std::optional<KeyHashed> k = registered_key(heap, key)) return {true, table.find(DictKey{*k})};
    if (DictLookup record; dict_record_lookup(heap, table, key, &record)) return record;
    if (const Value probe = key_probe(heap, key); probe != key) return dict_lookup(heap, table, probe);
  }
  std::array<int64_t, kMaxIntTuple> ints;
  if (size_t n = int_tuple_key(heap, key, ints)) {
    const std::span<const int64_t> items(ints.data(), n);
    const size_t at = table.find_int_tuple_pos(items, dict_index_hash_int_tuple(items));
    return {true, at == DictTable::npos ? std::nullopt : std::optional<size_t>(at)};
  }
  if (const auto* t = heap_get<TupleObject>(heap, key)) {
    if (const uint32_t id = tuple_key_id(heap, *t)) {
      const size_t at = find_cached_tuple(heap, table, key, id);
      return {true, at == DictTable::npos ? std::nullopt : std::optional<size_t>(at)};
    }
    if (const std::optional<size_t> at = find_tuple_through(heap, table, key, *t))
      return {true, *at == DictTable::npos ? std::nullopt : std::optional<size_t>(*at)};
  }
  if (s) {
    if (identity_key_kind(s->kind())) {
      const size_t at = table.find_identity_pos(key, dict_index_hash_identity(key));
      return {true, at == DictTable::npos ? std::nullopt : std::optional<size_t>(at)};
    }
    if (const auto* b = std::get_if<BytesObject>(&s->object)) {
      std::string_view bytes(reinterpret_cast<const char*>(b->data.data()), b->data.size());
      return {true, table.find_bytes(bytes, dict_index_hash_bytes(bytes))};
    }
  }
  auto k = to_dict_key(heap, key);
  if (!k) return {false, std::nullopt};
  return {true, table.find(*k)};
}
}  // namespace

bool dict_small_int_tuple_lookup(const Heap& heap, const DictTable& table, Value key,
                                 DictLookup* out) {
  const TupleObject* t = heap_get<TupleObject>(heap, key);
  uint64_t hash;
  if (!t || !small_int_tuple_hash(*t, &hash)) return false;
  const size_t at = table.find_small_int_tuple_pos(key, t->items.data(), t->items.size(), hash);
  *out = {true, at == DictTable::npos ? std::nullopt : std::optional<size_t>(at)};
  return true;
}

std::optional<size_t> dict_find_tuple_of(const Heap& heap, const DictTable& table,
                                         std::span<const Value> items) {
  if (items.empty()) return std::nullopt;
  TupleIndexHash hash(items.size());
  if (!feed_tuple_hash(heap, items, hash, 1, true)) return std::nullopt;
  const ItemsProbe probe{&heap, items};
  return table.find_entry_pos_if(hash.finish(), items_probe_through_eq, &probe);
}

bool dict_delete_plain(Heap& heap, DictTable& table, Value key) {
  if (!plain_key_value(heap, key)) return false;
  const DictLookup found = dict_lookup(heap, table, key);
  if (!found.position) return false;
  const DictTable::Entry removed = table.remove(*found.position);
  value_decref(heap, removed.key);
  value_decref(heap, removed.value);
  return true;
}

bool dict_store(Heap& heap, DictTable& table, Value key, Value value) {
  std::optional<size_t> pos;
  std::optional<DictKey> dkey;
  uint64_t hash;
  // The value whose key the stored `key` has: the key itself, or what an instance wraps.
  Value probe = key;
  if (key.is_handle() && heap_kind(heap, key) == HeapKind::Instance) {
    if (dict_record_store(heap, table, key, value)) return true;
    probe = key_probe(heap, key);
  }
  const auto* str = heap_get<StrObject>(heap, probe);
  std::optional<int64_t> int_key = immediate_int_key(probe);
  std::array<int64_t, kMaxIntTuple> ints;
  size_t int_items = 0;
  uint32_t tuple_id = 0;
  if (int_key) {
    hash = dict_int_key_hash(*int_key);
    pos = table.find_int(*int_key, hash);
  } else if (!str && (int_items = int_tuple_key(heap, probe, ints)) != 0) {
    // A tuple stored before keeps its hash; the table's entry holding this very tuple
    // matches without its items compared.
    const std::span<const int64_t> items(ints.data(), int_items);
    const uint32_t id = heap_get<TupleObject>(heap, probe)->items.key_cache();
    hash = id ? heap.tuple_keys[id].hash : dict_index_hash_int_tuple(items);
    const size_t at = table.find_int_tuple_pos(probe, items, hash);
    if (at != DictTable::npos) pos = at;
  } else if (str) {
    hash = str_index_hash(heap, *heap_slot(heap, probe), probe.slot());
    if (const size_t at = table.find_str_pos(probe, str->text, hash); at != DictTable::npos)
      pos = at;
  } else if (identity_key_kind(heap_kind(heap, probe))) {
    hash = dict_index_hash_identity(probe);
    const size_t at = table.find_identity_pos(probe, hash);
    if (at != DictTable::npos) pos = at;
    dkey = DictKey{KeyIdentity{probe}};
  } else if (const auto* t = heap_get<TupleObject>(heap, probe);
             t && (tuple_id = tuple_key_id(heap, *t)) != 0) {
    // The key is built only when the tuple is new to the table, and only once for the tuple.
    hash = heap.tuple_keys[tuple_id].hash;
    const size_t at = find_cached_tuple(heap, table, probe, tuple_id);
    if (at != DictTable::npos) pos = at;
  } else if (std::optional<size_t> at; t && (at = find_tuple_through(heap, table, probe, *t)) &&
                                      *at != DictTable::npos) {
    // A tuple of registered instances (enumeration members) or records already in the
    // table: its value is replaced without the key being built.
    pos = *at;
  } else {
    dkey = to_dict_key(heap, probe);
    if (!dkey) return false;
    hash = dict_index_hash(*dkey);
    pos = table.find(*dkey, hash);
  }
  incref(heap, value);
  if (pos) {
    Value old = std::exchange(table.entry(*pos).value, value);
    value_decref(heap, old);
    return true;
  }
  if (int_key) {
    dkey = DictKey{KeyInt{*int_key}};
  } else if (int_items) {
    // The tuple keeps the key's items (and its hash) in its cache entry, so that a tuple stored,
    // removed and stored again (a cell of a search, set and cleared at each step) builds them
    // once and every table's key of it shares them.
    const TupleObject* t = heap_get<TupleObject>(heap, probe);
    uint32_t id = t->items.key_cache();
    if (!id) {
      id = heap.tuple_keys.add(hash);
      t->items.set_key_cache(id);
    }
    KeyItems& cached = heap.tuple_keys[id].items;
    if (cached.empty()) cached = KeyItems::of_ints(std::span<const int64_t>(ints.data(), int_items));
    dkey = DictKey{KeyTuple{cached}};
  } else if (str) {
    dkey = DictKey{KeyStr{str->text}};
  } else if (tuple_id) {
    KeyItems& cached = heap.tuple_keys[tuple_id].items;
    if (!cached.empty()) {
      dkey = DictKey{KeyTuple{cached}};
    } else {
      dkey = to_dict_key(heap, probe);
      if (!dkey) {
        value_decref(heap, value);
        return false;
      }
      heap.tuple_keys[tuple_id].items = std::get<KeyTuple>(dkey->v).items;
    }
  }
  incref(heap, key);
  table.append(std::move(*dkey), hash, key, value);
  return true;
}

}  // namespace vorara_max
