// A hit of functools' cache wrapper answered without running its script __call__.
#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "machine/lru_hit_cache.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine/run.h"

#include <span>
#include <cstring>

namespace vorara_max {

namespace {

// A name equal to a literal, compared with the literal's length known to the compiler.
template <size_t N>
bool name_is(const std::string& name, const char (&literal)[N]) {
  return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}

// The wrapper's attributes a hit reads, where the cache says the last wrapper held them, or
// else found in one walk of the instance's own (and the places kept for the next hit).
struct WrapperAttrs {
  Value* typed = nullptr;
  Value* maxsize = nullptr;
  Value* cache = nullptr;
  Value* hits = nullptr;
};
WrapperAttrs wrapper_attrs(Heap& heap, LruHitCache& c, AttrList& attrs) {
  constexpr int kN = LruHitCache::kAttrs;
  if (!c.names[0]) {
    static constexpr const char* kNames[kN] = {"_typed", "_maxsize", "_cache", "_hits"};
    for (int k = 0; k < kN; ++k) c.names[k] = intern_attr_name(heap, kNames[k]);
  }
  Value* found[kN] = {};
  int left = 0;
  for (int k = 0; k < kN; ++k) {
    const uint32_t at = c.at[k];
    if (at < attrs.size() && attrs[at].name == c.names[k])
      found[k] = &attrs[at].value;
    else
      ++left;
  }
  // An attribute's name is in the list once: the first entry of a name is its only one.
  for (size_t i = 0; left != 0 && i < attrs.size(); ++i)
    for (int k = 0; k < kN; ++k)
      if (!found[k] && attrs[i].name == c.names[k]) {
        found[k] = &attrs[i].value;
        c.at[k] = static_cast<uint32_t>(i);
        --left;
        break;
      }
  return WrapperAttrs{found[0], found[1], found[2], found[3]};
}

// Whether the class `cls` is functools' wrapper class itself, not a subclass: one that
// inherits __call__ may still change what it reads.
bool is_wrapper_class(Machine& m, LruHitCache& c, Value cls) {
  if (c.epoch == m.heap.class_epoch && c.cls == cls.slot()) return c.wrapper;
  const ClassRecord* rec = class_record_of(m.heap, cls);
  bool wrapper = false;
  if (rec && !rec->has_getattribute) {
    for (const AttrEntry& e : rec->attrs)
      if (name_is(*e.name, "__call__")) {
        const FunctionObject* fo = heap_get<FunctionObject>(m.heap, e.value);
        wrapper = fo && fo->record && fo->record->lru_call;
        break;
      }
  }
  c.epoch = m.heap.class_epoch;
  c.cls = cls.slot();
  c.wrapper = wrapper;
  return wrapper;
}

// Whether instances of the class `cls`, with record `rec`, hash with no script code and have
// no registered hash to forget first; the answer for a class is kept for the class epoch.
bool class_hash_runs_no_script(Machine& m, LruHitCache& c, Value cls, const ClassRecord& rec) {
  if (rec.has_hashed_instances) return false;
  if (c.hash_epoch != m.heap.class_epoch) {
    c.hash_epoch = m.heap.class_epoch;
    for (uint32_t& slot : c.plain_hash) slot = ~uint32_t{0};
  }
  for (uint32_t slot : c.plain_hash)
    if (slot == cls.slot()) return true;
  if (!class_hash_is_plain(m, cls)) return false;
  // class_hash_is_plain may have learnt it under a new epoch: keep it for that one.
  if (c.hash_epoch != m.heap.class_epoch) {
    c.hash_epoch = m.heap.class_epoch;
    for (uint32_t& slot : c.plain_hash) slot = ~uint32_t{0};
  }
  for (int i = LruHitCache::kHashClasses - 1; i > 0; --i) c.plain_hash[i] = c.plain_hash[i - 1];
  c.plain_hash[0] = cls.slot();
  return true;
}

// Whether keying `v` needs more than the table's look-up: an instance (at any depth of tuples)
// whose class hashes through a script __hash__, or whose class has had instances hashed so (a
// stale registration to forget first). Such keys, and deep nests, keep to the script path,
// which hashes them once.
bool key_runs_script(Machine& m, LruHitCache& c, Value v, int depth);

bool tuple_key_runs_script(Machine& m, LruHitCache& c, const TupleObject& t, int depth) {
  if (t.items.key_cache() != 0) return false;
  if (depth == 8) return true;
  for (Value item : t.items)
    if (key_runs_script(m, c, item, depth + 1)) return true;
  return false;
}

// Inline for the usual arguments (numbers, texts, records), out of line for tuples.
[[gnu::always_inline]] inline bool key_runs_script(Machine& m, LruHitCache& c, Value v, int depth) {
  if (!v.is_handle()) return false;
  const HeapSlot* s = heap_slot(m.heap, v);
  if (!s) return false;
  if (s->kind() == HeapKind::Instance) {
    const Value cls = std::get_if<InstanceObject>(&s->object)->cls;
    const ClassRecord* rec = class_record_of(m.heap, cls);
    return !rec || !class_hash_runs_no_script(m, c, cls, *rec);
  }
  if (const auto* t = std::get_if<TupleObject>(&s->object)) return tuple_key_runs_script(m, c, *t, depth);
  return false;
}

}  // namespace

bool lru_cache_hit(Machine& m, uint64_t callee_at, uint32_t n) {
  Heap& heap = m.heap;
  const Value callee = Value::from_bits(m.stack_words[callee_at]);
  InstanceObject* inst = heap_get<InstanceObject>(heap, callee);
  if (!inst || inst->record) return false;
  LruHitCache& c = lru_hit_cache(m);
  if (!is_wrapper_class(m, c, inst->cls)) return false;
  const WrapperAttrs w = wrapper_attrs(heap, c, inst->attrs);
  if (!w.typed || w.typed->bits != Value::from_bool(false).bits || !w.maxsize || !w.cache || !w.hits ||
      !w.hits->is_small_int() || !Value::fits_small_int(w.hits->as_small_int() + 1))
    return false;
  DictObject* dict = heap_get<DictObject>(heap, *w.cache);
  if (!dict) return false;
  // The key is the tuple of the arguments, as the script's *args makes it, looked up where the
  // arguments lie, with no tuple made.
  for (uint32_t i = 1; i <= n; ++i)
    if (key_runs_script(m, c, Value::from_bits(m.stack_words[callee_at + i]), 0)) return false;
  // The stack's words are the arguments' values.
  const std::span<const Value> args(reinterpret_cast<const Value*>(&m.stack_words[callee_at + 1]), n);
  size_t at = DictTable::npos;
  if (const std::optional<size_t> found = dict_find_tuple_of(heap, dict->table, args)) {
    at = *found;
  } else {
    // Some argument's key is built: by the tuple, as the script's own look-up builds it.
    for (uint32_t i = 1; i <= n; ++i) incref(heap, Value::from_bits(m.stack_words[callee_at + i]));
    const Value key = heap_new_tuple_of_words(heap, &m.stack_words[callee_at + 1], n);
    const DictLookup looked = dict_lookup(heap, dict->table, key);
    value_decref(heap, key);
    // An unhashable argument: the script raises as it does.
    if (!looked.hashable) return false;
    if (looked.position) at = *looked.position;
  }
  // A miss: the script counts and calls.
  if (at == DictTable::npos) return false;
  const Value result = dict->table.entry(at).value;
  incref(heap, result);
  // The look-up ran no script code: the attributes are where they were.
  *w.hits = Value::small_int(w.hits->as_small_int() + 1);
  if (!w.maxsize->is_none()) {
    // The entry moves to the end, its key equal to the arguments' tuple, as del and a store of
    // that tuple leave it.
    DictTable::Entry old = dict->table.remove(at);
    dict->table.append(std::move(old.dkey), old.hash, old.key, old.value);
  }
  // The result takes the callee's slot, which the truncation has just freed.
  truncate_stack(m, callee_at);
  m.stack_words[m.top] = result.bits;
  m.stack_owned[m.top++] = result.is_handle() ? 1 : 0;
  return true;
}

}  // namespace vorara_max
