// Hash registration of instances whose class defines __hash__ (their hash and equality id
// recorded before they become dict keys or set elements), the hashability pre-check, and the
// list and tuple searches that compare through script equality.
#include <algorithm>

#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "machine/native_stack.h"
#include "vorara-max/classes/object_calls.h"
#include "vorara-max/classes/relations.h"
#include "vorara-max/dict.h"
#include "vorara-max/ops/compare.h"
#include "vorara-max/ops/error_text.h"
#include "vorara-max/ops/special.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

namespace {

// The id of `x` among the equal-hash instances of its class: an equal representative's, or a
// new one.
VmResult<uint32_t> equality_id(Machine& m, Value x, int64_t hash, Value cls) {
  {
    // An instance registered before is its own representative: found without a copy, as no
    // script code runs meanwhile.
    const auto& held = m.heap.registry.representatives(hash, cls);
    for (const HashRegistry::Representative& r : held)
      if (r.handle == x) return r.equality_id;
    if (held.empty()) return m.heap.registry.next_equality_id(hash, cls);
  }
  // __eq__ may change the registry: the representatives are walked in a copy.
  std::vector<HashRegistry::Representative> reps(m.heap.registry.representatives(hash, cls).begin(),
                                                 m.heap.registry.representatives(hash, cls).end());
  for (const HashRegistry::Representative& r : reps) {
    // __eq__ may free a representative: the handle is checked before each use.
    if (heap_kind(m.heap, r.handle) != HeapKind::Instance) continue;
    bool equal = false;
    if (std::optional<VmResult<Value>> eq = call_special_method(m, x, "__eq__", {&r.handle, 1})) {
      if (!*eq) return vesk_pal::fail(std::move(eq->error()));
      equal = value_truth_builtin(m.heap, **eq);
      value_decref(m.heap, **eq);
    } else {
      equal = value_eq(m.heap, x, r.handle);
    }
    if (equal) return r.equality_id;
  }
  return m.heap.registry.next_equality_id(hash, cls);
}

void registry_record(Machine& m, Value x, int64_t hash, Value cls, uint32_t id) {
  HashRegistry& registry = m.heap.registry;
  if (std::optional<HashRegistry::Registration> old = registry.find(x)) {
    if (old->hash == hash && old->equality_id == id) return;
    registry.forget(m.heap, x, HeapKind::Instance, cls);
  }
  registry.add(x, hash, cls, id);
}

// An instance whose class's __hash__ was deleted or set to None after the instance was
// hashed: the hash recorded then no longer holds.
[[gnu::noinline]] void forget_registration(Machine& m, Value x, Value cls) {
  if (m.heap.registry.find(x)) m.heap.registry.forget(m.heap, x, HeapKind::Instance, cls);
}

// The hash a __hash__ marked with the attribute it hashes (an int enumeration's) returns for
// the instance `x`, when that attribute is the instance's own small int: such an int is its
// own hash, but for -1 (whose hash is -2), which the method is left to answer. No value when
// the method must run (a debugger attached, any other attribute value).
std::optional<int64_t> attr_hash(Machine& m, Value hook, Value x) {
  const FunctionObject* f = heap_get<FunctionObject>(m.heap, hook);
  if (!f || !f->record || !f->record->hash_attr || m.debugger_involved) return std::nullopt;
  const InstanceObject* inst = heap_get<InstanceObject>(m.heap, x);
  if (!inst) return std::nullopt;
  const SharedName name = f->record->hash_attr;
  const AttrEntry* found = nullptr;
  for (const AttrEntry& e : inst->attrs)
    if (e.name == name) {
      found = &e;
      break;
    }
  if (!found) found = find_attr_entry(inst->attrs, *name);
  // A small int below 2**61 - 1 in size hashes to itself.
  constexpr int64_t kModulus = (int64_t{1} << 61) - 1;
  if (!found || !found->value.is_small_int()) return std::nullopt;
  const int64_t v = found->value.as_small_int();
  if (v == -1 || v >= kModulus || v <= -kModulus) return std::nullopt;
  return v;
}

// Whether registering the instance `x` again would change nothing and run no script code: its
// class's __hash__ is answered without a frame (attr_hash), the hash recorded for it is that
// answer, and it stands as its own representative, so no __eq__ is asked. Members of an int
// enumeration inside the tuple keys a program makes again and again are so.
bool registered_as_is(Machine& m, Value x) {
  if (m.heap.registry.empty()) return false;
  const InstanceObject* inst = heap_get<InstanceObject>(m.heap, x);
  if (!inst) return false;
  // The answer found for this instance under the same classes and registry: only its hashed
  // attribute may have changed since.
  Machine::KeyAsIs& known = m.keys_as_is[x.slot() % Machine::kKeysAsIs];
  if (known.key == x.bits && known.epoch == m.heap.class_epoch &&
      known.registry_version == m.heap.registry.version() && known.cls == inst->cls) {
    const std::optional<int64_t> direct = attr_hash(m, known.hook, x);
    return direct && *direct == known.hash;
  }
  const std::optional<HashRegistry::Registration> reg = m.heap.registry.find(x);
  if (!reg) return false;
  const Value cls = inst->cls;
  const ClassRecord* rec = class_record_of(m.heap, cls);
  if (!rec || !rec->has_hashed_instances) return false;
  const std::optional<Value> hook = class_hash_hook(m, cls);
  if (!hook) return false;
  const std::optional<int64_t> direct = attr_hash(m, *hook, x);
  if (!direct || *direct != reg->hash) return false;
  for (const HashRegistry::Representative& r : m.heap.registry.representatives(reg->hash, cls))
    if (r.handle == x) {
      if (r.equality_id != reg->equality_id) return false;
      known = {x.bits, m.heap.class_epoch, m.heap.registry.version(), cls, *hook, reg->hash};
      return true;
    }
  return false;
}

// Whether an instance may be among a tuple's items, nested tuples included; deep nests are
// left to the guarded walk that registers the instances.
bool may_hold_instance(const Heap& heap, const TupleObject& t, int depth) {
  constexpr int kMaxPlainDepth = 32;
  for (Value item : t.items) {
    if (!item.is_handle()) continue;
    const HeapSlot* s = heap_slot(heap, item);
    if (!s) continue;
    if (s->kind() == HeapKind::Instance) return true;
    if (const auto* sub = std::get_if<TupleObject>(&s->object))
      if (depth == kMaxPlainDepth || may_hold_instance(heap, *sub, depth + 1)) return true;
  }
  return false;
}

SeqItems sequence_items(const Heap& heap, Value v) {
  if (const auto* l = heap_get<ListObject>(heap, v)) return &l->items;
  if (const auto* t = heap_get<TupleObject>(heap, v)) return &t->items;
  return nullptr;
}

}  // namespace

VmResult<std::optional<Value>> set_item_as_frozenset(Machine& m, Value container, Value item) {
  if (heap_kind(m.heap, container) != HeapKind::Set || heap_kind(m.heap, item) != HeapKind::Set)
    return std::optional<Value>();
  VmResult<Value> cls = builtin_named(m, "frozenset");
  if (!cls) return vesk_pal::fail(std::move(cls.error()));
  VmResult<Value> frozen = call_object(m, *cls, std::span<const Value>(&item, 1));
  value_decref(m.heap, *cls);
  if (!frozen) return vesk_pal::fail(std::move(frozen.error()));
  if (VmResult<void> r = register_hash_key(m, *frozen); !r) {
    value_decref(m.heap, *frozen);
    return vesk_pal::fail(std::move(r.error()));
  }
  return std::optional<Value>(*frozen);
}

bool has_no_equal_instance_key(const Heap& heap, Value probe) {
  // The hash equal_instance_key would take for the probe: a text's or a small int's own.
  int64_t hash = 0;
  if (probe.is_small_int()) {
    hash = probe.as_small_int();
  } else if (const StrObject* text = heap_get<StrObject>(heap, probe)) {
    hash = static_cast<int64_t>(dict_str_key_hash(text->text));
  } else {
    return false;
  }
  if (hash == -1) hash = -2;
  return heap.registry.classes_with_hash(hash).empty();
}

VmResult<std::optional<Value>> equal_instance_key(Machine& m, Value container, Value probe,
                                                  size_t before) {
  const std::optional<Value> none;
  if (m.heap.registry.empty()) return none;
  const HeapKind pk = heap_kind(m.heap, probe);
  if (pk == HeapKind::Instance || pk == HeapKind::Exception || pk == HeapKind::Class) return none;
  const auto table_of = [&m](Value c) -> const DictTable* {
    if (const auto* d = heap_get<DictObject>(m.heap, c)) return &d->table;
    if (const auto* s = heap_get<SetObject>(m.heap, c)) return &s->table;
    return nullptr;
  };
  if (!table_of(container)) return none;
  // No instance is registered with the hash of a text or small int that has none: nothing
  // to ask. A missed lookup of such a key is common where enumeration members are about.
  if (has_no_equal_instance_key(m.heap, probe)) return none;
  int64_t hash = 0;
  if (const StrObject* text = heap_get<StrObject>(m.heap, probe)) {
    // A text's hash (what hash() gives it), worked out without building its key.
    hash = static_cast<int64_t>(dict_str_key_hash(text->text));
    if (hash == -1) hash = -2;
  } else {
    VmResult<Value> h = hash_value(m, machine_object_calls(m), probe);
    if (!h) {
      // An unhashable probe: the caller's own lookup reports it.
      discard_pyerr(m, h.error());
      return none;
    }
    if (h->is_small_int()) {
      hash = h->as_small_int();
    } else if (const auto* b = heap_get<BigIntObject>(m.heap, *h); b && b->value.fits_int64()) {
      hash = b->value.to_int64();
    }
    value_decref(m.heap, *h);
  }
  // The keys of the table registered with that hash, held while their __eq__ runs: it may
  // change the table or the registry.
  std::vector<Value> candidates;
  {
    const DictTable& t = *table_of(container);
    const HashRegistry& registry = m.heap.registry;
    for (uint64_t cls : registry.classes_with_hash(hash))
      for (const HashRegistry::Representative& r : registry.representatives(hash, Value::from_bits(cls))) {
        const DictKey key{KeyHashed{hash, Value::from_bits(cls), r.equality_id}};
        if (const std::optional<size_t> pos = t.find(key); pos && *pos < before) {
          const Value k = t.entry(*pos).key;
          incref(m.heap, k);
          candidates.push_back(k);
        }
      }
  }
  std::optional<Value> found;
  std::optional<PyErr> error;
  for (Value k : candidates) {
    if (found || error) {
      value_decref(m.heap, k);
      continue;
    }
    if (std::optional<VmResult<Value>> eq = call_special_method(m, k, "__eq__", {&probe, 1})) {
      if (!*eq) {
        error = std::move(eq->error());
      } else {
        if (!is_not_implemented(m.heap, **eq) && value_truth_builtin(m.heap, **eq)) found = k;
        value_decref(m.heap, **eq);
      }
    }
    if (found != k) value_decref(m.heap, k);
  }
  if (error) {
    if (found) value_decref(m.heap, *found);
    return vesk_pal::fail(std::move(*error));
  }
  return found;
}

VmResult<Value> set_keep_first_equals(Machine& m, Value made, size_t from) {
  if (!heap_get<SetObject>(m.heap, made)) return made;
  const std::vector<DictTable::Entry>& entries = heap_get<SetObject>(m.heap, made)->table.entries();
  // Elements before the first instance key have none to equal.
  size_t first = 0;
  while (first < entries.size() && entries[first].dkey.kind() != DictKeyKind::Hashed) ++first;
  std::vector<Value> probes;
  for (size_t i = std::max(from, first + 1); i < entries.size(); ++i) {
    const DictKeyKind k = entries[i].dkey.kind();
    if (k == DictKeyKind::Hashed || k == DictKeyKind::Identity) continue;
    incref(m.heap, entries[i].key);
    probes.push_back(entries[i].key);
  }
  std::optional<PyErr> error;
  for (Value p : probes) {
    // __eq__ runs between the steps: each position is looked up again.
    const DictLookup at =
        error ? DictLookup{} : dict_lookup(m.heap, heap_get<SetObject>(m.heap, made)->table, p);
    if (at.position) {
      VmResult<std::optional<Value>> equal = equal_instance_key(m, made, p, *at.position);
      if (!equal) {
        error = std::move(equal.error());
      } else if (*equal) {
        value_decref(m.heap, **equal);
        DictTable& table = heap_get<SetObject>(m.heap, made)->table;
        if (const DictLookup again = dict_lookup(m.heap, table, p); again.position) {
          const DictTable::Entry e = table.remove(*again.position);
          value_decref(m.heap, e.key);
          value_decref(m.heap, e.value);
        }
      }
    }
    value_decref(m.heap, p);
  }
  if (error) {
    value_decref(m.heap, made);
    return vesk_pal::fail(std::move(*error));
  }
  return made;
}

int64_t bigint_hash(const BigInt& n) {
  // (x rem M + M) rem M with M = 2^61 - 1; the remainder keeps the dividend's sign.
  BigInt modulus;
  mpz_set_ui(modulus.raw(), 1);
  mpz_mul_2exp(modulus.raw(), modulus.raw(), 61);
  mpz_sub_ui(modulus.raw(), modulus.raw(), 1);
  BigInt r;
  mpz_tdiv_r(r.raw(), n.raw(), modulus.raw());
  mpz_add(r.raw(), r.raw(), modulus.raw());
  mpz_tdiv_r(r.raw(), r.raw(), modulus.raw());
  return static_cast<int64_t>(mpz_get_ui(r.raw()));
}

namespace {

// Whether registering the tuple `t` would change nothing and run no script code.
bool tuple_key_as_is(Machine& m, const TupleObject& t) {
  // Most tuple keys hold no instance at any depth: they are looked at without a copy, and
  // not at all once the key cache knows the tuple (it takes in only such tuples).
  if (t.items.key_cache() != 0 || !may_hold_instance(m.heap, t, 0)) return true;
  // A tuple whose instances are all registered as they stand needs neither the copy nor
  // the walk.
  return std::all_of(t.items.begin(), t.items.end(), [&m](Value item) {
    const HeapKind k = heap_kind(m.heap, item);
    return k == HeapKind::Instance ? registered_as_is(m, item) : k != HeapKind::Tuple;
  });
}

}  // namespace

bool hash_key_as_is(Machine& m, Value key) {
  if (!key.is_handle()) return true;
  const HeapSlot* s = heap_slot(m.heap, key);
  if (!s) return false;
  if (const TupleObject* t = std::get_if<TupleObject>(&s->object)) return tuple_key_as_is(m, *t);
  return s->kind() != HeapKind::Instance || registered_as_is(m, key);
}

VmResult<void> register_hash_key(Machine& m, Value x) {
  if (const TupleObject* t = heap_get<TupleObject>(m.heap, x)) {
    if (tuple_key_as_is(m, *t)) return {};
    if (auto room = check_native_stack(); !room) return room;
    const std::vector<Value> items = t->items.to_vector();  // the copy outlives calls
    for (Value item : items)
      if (auto r = register_hash_key(m, item); !r) return r;
    return {};
  }
  if (heap_kind(m.heap, x) != HeapKind::Instance) return {};
  const Value cls = class_of(m.heap, x);
  const ClassRecord* rec = class_record_of(m.heap, cls);
  if (!rec) return {};
  const std::optional<Value> hook = class_hash_hook(m, cls);
  if (!hook) {
    if (rec->has_hashed_instances) [[unlikely]]
      forget_registration(m, x, cls);
    return {};
  }
  std::optional<VmResult<Value>> called;
  if (const std::optional<int64_t> direct = attr_hash(m, *hook, x)) {
    called = VmResult<Value>(Value::small_int(*direct));
  } else if (heap_kind(m.heap, *hook) == HeapKind::Function) {
    // The function found is called with the instance, held while it runs: no second lookup.
    const Value f = *hook;
    incref(m.heap, f);
    called = call_script_function(m, f, {&x, 1});
    value_decref(m.heap, f);
  } else {
    called = call_special_method(m, x, "__hash__", {});
  }
  if (!called) return {};
  if (!*called) return vesk_pal::fail(std::move(called->error()));
  const Value result = **called;
  int64_t hash = 0;
  if (result.is_small_int()) {
    hash = result.as_small_int();
  } else {
    std::optional<BigInt> n = value_to_bigint(m.heap, result);
    value_decref(m.heap, result);
    if (!n) return vesk_pal::fail(pyerr_new("TypeError", "__hash__ method should return an integer"));
    hash = n->fits_int64() ? n->to_int64() : bigint_hash(*n);
  }
  VmResult<uint32_t> id = equality_id(m, x, hash, cls);
  if (!id) return vesk_pal::fail(std::move(id.error()));
  registry_record(m, x, hash, cls, *id);
  if (ClassObject* owner = heap_get<ClassObject>(m.heap, cls); owner && owner->record)
    owner->record->has_hashed_instances = true;
  return {};
}

VmResult<void> check_hashable_all(Machine& m, std::span<const Value> values) {
  for (Value v : values) {
    if (const ListObject* l = heap_get<ListObject>(m.heap, v)) {
      std::vector<Value> items = l->items;
      for (Value item : items) incref(m.heap, item);
      VmResult<void> r;
      for (Value item : items)
        if (r) r = register_hash_key(m, item);
      for (Value item : items) value_decref(m.heap, item);
      if (!r) return r;
    } else if (auto r = register_hash_key(m, v); !r) {
      return r;
    }
  }
  return {};
}

VmResult<Value> sequence_search(Machine& m, Value receiver, std::string_view name, Value x) {
  const bool is_list = heap_kind(m.heap, receiver) == HeapKind::List;
  int64_t count = 0;
  for (size_t i = 0;; ++i) {
    // Script equality may change the list: it is read again at every step.
    SeqItems items = sequence_items(m.heap, receiver);
    if (!items || i >= items->size()) break;
    const Value element = (*items)[i];
    incref(m.heap, element);
    VmResult<bool> eq = py_eq(m, special_method_call, element, x);
    value_decref(m.heap, element);
    if (!eq) return vesk_pal::fail(std::move(eq.error()));
    if (!*eq) continue;
    if (name == "count") {
      ++count;
    } else if (name == "index") {
      return Value::small_int(static_cast<int64_t>(i));
    } else {
      ListObject* list = heap_get<ListObject>(m.heap, receiver);
      if (!list || i >= list->items.size()) break;
      const Value removed = list->items[i];
      list->items.erase(list->items.begin() + static_cast<std::ptrdiff_t>(i));
      value_decref(m.heap, removed);
      return Value::none();
    }
  }
  if (name == "count") return Value::small_int(count);
  if (name == "index")
    return vesk_pal::fail(pyerr_new("ValueError", is_list ? "list.index(x): x not in list"
                                                          : "tuple.index(x): x not in tuple"));
  return vesk_pal::fail(pyerr_new("ValueError", "list.remove(x): x not in list"));
}

}  // namespace vorara_max
