// A hit of functools' cache wrapper answered without running its script __call__.
#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine/run.h"

#include <cstring>

namespace vorara_max {

namespace {

// A name equal to a literal, compared with the literal's length known to the compiler.
template <size_t N>
bool name_is(const std::string& name, const char (&literal)[N]) {
  return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}

// The wrapper's attributes a hit reads, found in one walk of the instance's own.
struct WrapperAttrs {
  Value* typed = nullptr;
  Value* maxsize = nullptr;
  Value* cache = nullptr;
  Value* hits = nullptr;
};
WrapperAttrs wrapper_attrs(AttrList& attrs) {
  WrapperAttrs w;
  int left = 4;
  for (AttrEntry& e : attrs) {
    const std::string& name = *e.name;
    if (name.size() < 5 || name[0] != '_' || name[1] == '_') continue;
    Value** slot = name_is(name, "_typed")     ? &w.typed
                   : name_is(name, "_maxsize") ? &w.maxsize
                   : name_is(name, "_cache")   ? &w.cache
                   : name_is(name, "_hits")    ? &w.hits
                                               : nullptr;
    if (slot && !*slot) {
      *slot = &e.value;
      if (--left == 0) break;
    }
  }
  return w;
}

// Whether keying `v` needs more than the table's look-up: an instance (at any depth of tuples)
// whose class hashes through a script __hash__, or whose class has had instances hashed so (a
// stale registration to forget first). Such keys, and deep nests, keep to the script path,
// which hashes them once.
bool key_runs_script(Machine& m, Value v, int depth) {
  if (!v.is_handle()) return false;
  const HeapSlot* s = heap_slot(m.heap, v);
  if (!s) return false;
  if (const auto* t = std::get_if<TupleObject>(&s->object)) {
    if (t->items.key_cache() != 0) return false;
    if (depth == 8) return true;
    for (Value item : t->items)
      if (key_runs_script(m, item, depth + 1)) return true;
    return false;
  }
  if (s->kind() != HeapKind::Instance) return false;
  const Value cls = std::get<InstanceObject>(s->object).cls;
  const ClassRecord* rec = class_record_of(m.heap, cls);
  return !rec || rec->has_hashed_instances || !class_hash_is_plain(m, cls);
}

}  // namespace

bool lru_cache_hit(Machine& m, uint64_t callee_at, uint32_t n) {
  Heap& heap = m.heap;
  const Value callee = Value::from_bits(m.stack_words[callee_at]);
  InstanceObject* inst = heap_get<InstanceObject>(heap, callee);
  if (!inst || inst->record) return false;
  const ClassRecord* cls = class_record_of(heap, inst->cls);
  if (!cls || cls->has_getattribute) return false;
  // The wrapper's own class, not a subclass: one that inherits __call__ may still change what
  // it reads.
  const FunctionObject* fo = nullptr;
  for (const AttrEntry& e : cls->attrs)
    if (name_is(*e.name, "__call__")) {
      fo = heap_get<FunctionObject>(heap, e.value);
      break;
    }
  if (!fo || !fo->record || !fo->record->lru_call) return false;
  const WrapperAttrs w = wrapper_attrs(inst->attrs);
  if (!w.typed || w.typed->bits != Value::from_bool(false).bits || !w.maxsize || !w.cache || !w.hits ||
      !w.hits->is_small_int() || !Value::fits_small_int(w.hits->as_small_int() + 1))
    return false;
  DictObject* dict = heap_get<DictObject>(heap, *w.cache);
  if (!dict) return false;
  for (uint32_t i = 1; i <= n; ++i)
    if (key_runs_script(m, Value::from_bits(m.stack_words[callee_at + i]), 0)) return false;
  // The key is the tuple of the arguments, as the script's *args makes it.
  for (uint32_t i = 1; i <= n; ++i) incref(heap, Value::from_bits(m.stack_words[callee_at + i]));
  const Value key = heap_new_tuple_of_words(heap, &m.stack_words[callee_at + 1], n);
  const DictLookup found = dict_lookup(heap, dict->table, key);
  if (!found.hashable || !found.position) {
    // A miss, or an unhashable argument: the script counts, calls and raises as it does.
    value_decref(heap, key);
    return false;
  }
  const Value result = dict->table.entry(*found.position).value;
  incref(heap, result);
  // The look-up ran no script code: the attributes are where they were.
  *w.hits = Value::small_int(w.hits->as_small_int() + 1);
  if (!w.maxsize->is_none()) {
    // The entry moves to the end, under the new key, as del and a store leave it.
    const DictTable::Entry old = dict->table.remove(*found.position);
    dict_store(heap, dict->table, key, result);
    value_decref(heap, old.key);
    value_decref(heap, old.value);
  }
  value_decref(heap, key);
  // The result takes the callee's slot, which the truncation has just freed.
  truncate_stack(m, callee_at);
  m.stack_words[m.top] = result.bits;
  m.stack_owned[m.top++] = result.is_handle() ? 1 : 0;
  return true;
}

}  // namespace vorara_max
