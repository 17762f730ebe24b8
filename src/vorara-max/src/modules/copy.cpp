// The copy module: shallow and deep copies decided by heap kind.
//
// Texts, numbers, functions, classes and modules are shared; lists, dicts, sets, bytearrays,
// script-class instances and deques are rebuilt; a script class may take over with __copy__
// or __deepcopy__. A deep copy keeps sharing and cycles through a memo from the source's value
// word to its copy; lists, dicts, instances and deques enter the memo before their contents
// are copied, tuples and sets only after.
#include "modules/copy.h"

#include <chrono>
#include <unordered_map>

#include "modules/collections.h"
#include "modules/data_items.h"
#include "vorara-max/classes/object_calls.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine.h"

namespace vorara_max::copy_module {
namespace {

// Nested containers a deep copy may be inside at once, as the VM's frame limit.
constexpr int kMaxDepth = 1000;

// False for a builtin class and for a value that is no class: heap_get gives a null pointer unless
// the value is a ClassObject.
bool is_script_class(const Heap& heap, Value cls) { return heap_get<ClassObject>(heap, cls) != nullptr; }

// An instance of a script class (forms and classless objects are not).
bool is_class_instance(const Heap& heap, Value v) {
  if (const InstanceObject* i = heap_get<InstanceObject>(heap, v))
    return i->info().form_marker == 0 && is_script_class(heap, i->cls);
  // Exceptions are stored as their own object kind, so one raised from a script class counts only
  // when it has a record and that record's class is a ClassObject.
  if (const ExceptionObject* e = heap_get<ExceptionObject>(heap, v))
    return e->record && is_script_class(heap, e->record->cls);
  return false;
}

// For places that must hand out or store an owned value while the one they read it from keeps its
// own reference.
Value new_ref(Heap& heap, Value v) {
  incref(heap, v);
  return v;
}

// The items of a list, tuple or deque as they are now, each with a reference of its own.
std::vector<Value> snapshot(Heap& heap, std::span<const Value> items) {
  // The references are taken for the caller, who must either hand them to the object it builds or
  // give them back with release_all.
  for (Value v : items) incref(heap, v);
  return std::vector<Value>(items.begin(), items.end());
}

// Makes the bare instance for both kinds of copy: same class with a reference of its own, no
// attributes yet, and of the record only the two names. No constructor of the script class is
// called, so the caller fills in the attributes itself.
Value new_instance_like(Heap& heap, const InstanceObject& source) {
  std::unique_ptr<InstanceRecord> rec;
  if (source.record) {
    rec = std::make_unique<InstanceRecord>();
    rec->name = source.record->name;
    rec->host_name = source.record->host_name;
  }
  return heap_alloc(heap, InstanceObject{new_ref(heap, source.cls), {}, std::move(rec)});
}

}  // namespace

VmResult<Value> shallow_copy(Machine& m, Value x) {
  Heap& heap = m.heap;
  HeapSlot* slot = heap_slot(heap, x);
  // A value without a heap slot lives entirely in its word and has no count to raise, so it is
  // returned as it is.
  if (!slot) return x;
  if (is_class_instance(heap, x)) {
    // An empty optional means the class has no such method, and the rules below apply. Otherwise
    // its outcome is final, an error included.
    if (auto r = machine_object_calls(m).call_special(m, x, "__copy__", {})) return std::move(*r);
    // Looked up again after the call, so the switch does not rely on a slot pointer taken before
    // it.
    slot = heap_slot(heap, x);
  }
  switch (slot->kind()) {
    case HeapKind::ByteArray:
      return heap_alloc(heap, ByteArrayObject{std::get<ByteArrayObject>(slot->object).data});
    case HeapKind::List:
      return heap_new_list(heap, snapshot(heap, std::get<ListObject>(slot->object).items));
    case HeapKind::Dict: {
      std::vector<std::pair<Value, Value>> pairs;
      // The pairs hold borrowed values, as dict_from_pairs takes references of its own.
      // heap_new_list above is different: it takes over the ones snapshot made.
      for (const DictTable::Entry& e : std::get<DictObject>(slot->object).table.entries())
        pairs.emplace_back(e.key, e.value);
      return dict_from_pairs(heap, pairs);
    }
    case HeapKind::Set: {
      std::vector<Value> values;
      for (const DictTable::Entry& e : std::get<SetObject>(slot->object).table.entries()) values.push_back(e.key);
      return set_from_values(heap, values);
    }
    case HeapKind::Instance: {
      if (!is_class_instance(heap, x)) break;
      const Value out = new_instance_like(heap, std::get<InstanceObject>(slot->object));
      // Both pointers are taken only after the allocation of `out`, and the loop below allocates
      // nothing on the heap through which they could go stale.
      InstanceObject& copy = *heap_get<InstanceObject>(heap, out);
      const InstanceObject& source = *heap_get<InstanceObject>(heap, x);
      for (const AttrEntry& a : source.attrs) copy.attrs.push_back({a.name, new_ref(heap, a.value)});
      // An instance of a subclass of list, dict, set or bytearray gets its own container, as
      // a copy of the builtin would; sharing it would let the copy change the original.
      const size_t count = copy.attrs.size();
      for (size_t i = 0; i < count; ++i) {
        // The entry is copied out and the instance fetched again by value on each use, because the
        // nested shallow_copy allocates.
        const AttrEntry a = heap_get<InstanceObject>(heap, out)->attrs[i];
        if (*a.name != "__vp_value__" || heap_kind(heap, a.value) == HeapKind::Instance) continue;
        VmResult<Value> own = shallow_copy(m, a.value);
        if (!own) {
          value_decref(heap, out);
          return own;
        }
        // The fresh container takes the attribute's place, then the reference that the attribute
        // loop above took on the shared one is dropped. Only the first matching attribute is
        // replaced.
        heap_get<InstanceObject>(heap, out)->attrs[i].value = *own;
        value_decref(heap, a.value);
        break;
      }
      return out;
    }
    case HeapKind::Native:
      if (const collections_module::DequeObject* d = collections_module::deque_of(heap, x)) {
        std::vector<Value> items;
        for (size_t i = 0; i < d->items().size(); ++i) items.push_back(new_ref(heap, d->items()[i]));
        return collections_module::new_deque(heap, d->maxlen(), items);
      }
      break;
    // Tuples end here and are shared, as do script-class exceptions whose class has no __copy__.
    default:
      break;
  }
  return new_ref(heap, x);
}

namespace {

// splitmix64 under a seed drawn per deep copy.
struct SeededHash {
  // Added before the mixing steps, so the same value word hashes differently under another seed.
  // The memo keeps one hasher for its whole life, which keeps its lookups consistent.
  uint64_t seed = 0;
  size_t operator()(uint64_t v) const {
    uint64_t z = v + seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<size_t>(z ^ (z >> 31));
  }
};

uint64_t draw_seed() {
  static uint64_t counter = 0;
  const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The counter makes two draws within one clock tick differ: its multiplier is odd, so counts 1
  // and 2 give different products modulo 2^64.
  return now ^ (++counter * 0xD1B54A32D192ED03ull) ^ reinterpret_cast<uintptr_t>(&counter);
}

// One run of a deep copy. Whatever copy() returns carries a reference for the caller if it is a
// heap value, and the memo holds a second one on each copy it lists, so releasing a result never
// invalidates the memo.
class DeepCopy {
 public:
  explicit DeepCopy(Machine& m) : m_(m), heap_(m.heap), memo_(16, SeededHash{draw_seed()}) {}
  // Drops the memo's references only. The result has its own and outlives the run, and a copy left
  // unfinished by an error loses its memo reference here.
  ~DeepCopy() {
    for (auto& [key, copy] : memo_) value_decref(heap_, copy);
  }

  VmResult<Value> copy(Value x) {
    HeapSlot* slot = heap_slot(heap_, x);
    if (!slot) return x;
    switch (slot->kind()) {
      case HeapKind::Str:
      case HeapKind::Bytes:
      case HeapKind::BigInt:
      case HeapKind::Builtin:
      case HeapKind::Range:
      case HeapKind::Slice:
      case HeapKind::Function:
      case HeapKind::Module:
      case HeapKind::ScriptModule:
      case HeapKind::Class:
        return new_ref(heap_, x);
      default:
        break;
    }
    // Checked before __deepcopy__ and before any descent, so an object already in the memo is
    // neither copied twice nor entered again. This is what ends a cycle.
    if (auto it = memo_.find(x.bits); it != memo_.end()) return new_ref(heap_, it->second);
    if (is_class_instance(heap_, x)) {
      // The method gets a new empty dict as its memo argument; the entries of `memo_` are not
      // visible to it.
      const Value arg = VESK_TRY(dict_from_pairs(heap_, {}));
      std::optional<VmResult<Value>> r = machine_object_calls(m_).call_special(m_, x, "__deepcopy__", {&arg, 1});
      value_decref(heap_, arg);
      if (r) return std::move(*r);
    }
    switch (heap_kind(heap_, x)) {
      case HeapKind::List:
      case HeapKind::Tuple:
      case HeapKind::Dict:
      case HeapKind::Set:
      case HeapKind::Instance:
      case HeapKind::Native: {
        // `depth_` is 0 at the outermost container, so 1,000 nested ones pass and the next, which
        // finds 1000 here, fails. A script's __deepcopy__ that calls deepcopy starts a new run,
        // which counts from 0.
        if (depth_ >= kMaxDepth)
          return vesk_pal::fail(pyerr_new("RecursionError", "maximum recursion depth exceeded"));
        ++depth_;
        VmResult<Value> r = copy_container(x);
        --depth_;
        return r;
      }
      default:
        break;
    }
    return copy_other(x);
  }

 private:
  // The memo takes its own reference before the old entry, if there is one, is released, so the
  // counts stay balanced when a key is stored twice.
  void remember(Value x, Value copy) {
    incref(heap_, copy);
    auto [it, fresh] = memo_.try_emplace(x.bits, copy);
    if (!fresh) {
      const Value old = it->second;
      it->second = copy;
      value_decref(heap_, old);
    }
  }

  // The shallow rule, memoised when it made a new object.
  VmResult<Value> copy_other(Value x) {
    const Value out = VESK_TRY(shallow_copy(m_, x));
    // Getting `x` itself back means it is shared, and a later meeting simply shares it again, so
    // no entry is needed.
    if (out != x) remember(x, out);
    return out;
  }

  // Deep copies of the values, in order; on failure the copies made are released.
  VmResult<std::vector<Value>> copy_all(const std::vector<Value>& values) {
    std::vector<Value> out;
    out.reserve(values.size());
    for (Value v : values) {
      VmResult<Value> c = copy(v);
      if (!c) {
        // The copies made before the failure belong to nobody else yet.
        data_modules::release_all(heap_, out);
        return vesk_pal::fail(std::move(c.error()));
      }
      out.push_back(*c);
    }
    return out;
  }

  VmResult<Value> copy_container(Value x) {
    switch (heap_kind(heap_, x)) {
      case HeapKind::List: return copy_list(x);
      case HeapKind::Tuple: return copy_tuple(x);
      case HeapKind::Dict: return copy_dict(x);
      case HeapKind::Set: return copy_set(x);
      case HeapKind::Instance:
        if (is_class_instance(heap_, x)) return copy_instance(x);
        return copy_other(x);
      default:
        if (collections_module::deque_of(heap_, x)) return copy_deque(x);
        return copy_other(x);
    }
  }

  VmResult<Value> copy_list(Value x) {
    const Value out = heap_new_list(heap_, {});
    // Entered while still empty: for a list that holds itself, copying the item finds this entry
    // and puts `out` inside `out`.
    remember(x, out);
    // Copying an item can run a script's __deepcopy__, which may change the source list. The
    // snapshot fixes the items to visit and keeps them alive.
    const std::vector<Value> items = snapshot(heap_, heap_get<ListObject>(heap_, x)->items);
    VmResult<Value> result = out;
    for (Value item : items) {
      VmResult<Value> c = copy(item);
      if (!c) {
        result = vesk_pal::fail(std::move(c.error()));
        break;
      }
      heap_get<ListObject>(heap_, out)->items.push_back(*c);
    }
    data_modules::release_all(heap_, items);
    // Gives up the caller's reference; the one held by the memo lasts until the run ends.
    if (!result) value_decref(heap_, out);
    return result;
  }

  VmResult<Value> copy_tuple(Value x) {
    const std::vector<Value> items = snapshot(heap_, heap_get<TupleObject>(heap_, x)->items);
    VmResult<std::vector<Value>> copies = copy_all(items);
    if (!copies) {
      data_modules::release_all(heap_, items);
      return vesk_pal::fail(std::move(copies.error()));
    }
    // When no item changed, the original tuple is shared: (1, "a") comes back as itself, while (1,
    // [2]) becomes a new tuple because its list was copied.
    const bool same = *copies == items;
    data_modules::release_all(heap_, items);
    if (same) {
      data_modules::release_all(heap_, *copies);
      return new_ref(heap_, x);
    }
    const Value out = heap_new_tuple(heap_, std::move(*copies));
    remember(x, out);
    return out;
  }

  VmResult<Value> copy_dict(Value x) {
    const Value out = VESK_TRY(dict_from_pairs(heap_, {}));
    remember(x, out);
    std::vector<Value> pairs;
    for (const DictTable::Entry& e : heap_get<DictObject>(heap_, x)->table.entries()) {
      // Keys and values alternate in one flat vector, so {a: b, c: d} becomes a, b, c, d and the
      // loop below steps by 2. This lets one snapshot call hold them all.
      pairs.push_back(e.key);
      pairs.push_back(e.value);
    }
    pairs = snapshot(heap_, pairs);
    VmResult<Value> result = out;
    for (size_t i = 0; i < pairs.size() && result; i += 2) {
      VmResult<Value> key = copy(pairs[i]);
      if (!key) {
        result = vesk_pal::fail(std::move(key.error()));
        break;
      }
      VmResult<Value> value = copy(pairs[i + 1]);
      if (!value) {
        // The key's copy is already owned at this point and would leak if only the value's error
        // were passed on.
        value_decref(heap_, *key);
        result = vesk_pal::fail(std::move(value.error()));
        break;
      }
      VmResult<void> stored = store(out, *key, *value);
      // The dict keeps references of its own, so both copies are released whether or not the store
      // worked. A failed store then ends the loop through its condition.
      value_decref(heap_, *key);
      value_decref(heap_, *value);
      if (!stored) result = vesk_pal::fail(std::move(stored.error()));
    }
    data_modules::release_all(heap_, pairs);
    if (!result) value_decref(heap_, out);
    return result;
  }

  VmResult<void> store(Value dict, Value key, Value value) {
    const ObjectCalls& calls = machine_object_calls(m_);
    // The machine's own item store is preferred when it is installed. The plain table store is the
    // fallback, and its false result is reported as an unhashable key.
    if (calls.set_item) return calls.set_item(m_, dict, key, value);
    if (!dict_store(heap_, heap_get<DictObject>(heap_, dict)->table, key, value))
      return vesk_pal::fail(unhashable_error(heap_, key, "dict key"));
    return {};
  }

  VmResult<Value> copy_set(Value x) {
    std::vector<Value> elements;
    for (const DictTable::Entry& e : heap_get<SetObject>(heap_, x)->table.entries()) elements.push_back(e.key);
    elements = snapshot(heap_, elements);
    // Elements are copied before any set exists, since the new set is built in one go from the
    // finished copies.
    VmResult<std::vector<Value>> copies = copy_all(elements);
    data_modules::release_all(heap_, elements);
    if (!copies) return vesk_pal::fail(std::move(copies.error()));
    // Instances with a __hash__ of their own are keyed by the hash that runs here.
    VmResult<Value> out = Value::none();
    // Must come before set_from_values, which needs the hashes in place. The first failure skips
    // the build, yet the copies are still released below.
    if (const auto prepare = machine_object_calls(m_).prepare_key_hash)
      for (Value c : *copies)
        if (VmResult<void> r = prepare(m_, c); !r) {
          out = vesk_pal::fail(std::move(r.error()));
          break;
        }
    // `out` holds None as a placeholder until here, so this test only asks whether a hash failed.
    if (out) out = set_from_values(heap_, *copies);
    data_modules::release_all(heap_, *copies);
    if (out) remember(x, *out);
    return out;
  }

  VmResult<Value> copy_instance(Value x) {
    const Value out = new_instance_like(heap_, *heap_get<InstanceObject>(heap_, x));
    remember(x, out);
    AttrList attrs = heap_get<InstanceObject>(heap_, x)->attrs;
    // The attribute list is duplicated without counting, so each value gets its reference by hand,
    // matched by the release loop after the copying.
    for (const AttrEntry& a : attrs) incref(heap_, a.value);
    VmResult<Value> result = out;
    for (const AttrEntry& a : attrs) {
      VmResult<Value> c = copy(a.value);
      if (!c) {
        result = vesk_pal::fail(std::move(c.error()));
        break;
      }
      // Attributes are appended directly, in the source's order, without calling the class's
      // attribute hooks. A wrapped builtin container is copied like any other attribute value.
      heap_get<InstanceObject>(heap_, out)->attrs.push_back({a.name, *c});
    }
    for (const AttrEntry& a : attrs) value_decref(heap_, a.value);
    if (!result) value_decref(heap_, out);
    return result;
  }

  VmResult<Value> copy_deque(Value x) {
    const collections_module::DequeObject* source = collections_module::deque_of(heap_, x);
    // The length bound is carried over, and the empty deque enters the memo first so that a deque
    // holding itself resolves to its copy.
    const Value out = collections_module::new_deque(heap_, source->maxlen(), {});
    remember(x, out);
    std::vector<Value> items;
    for (size_t i = 0; i < source->items().size(); ++i) items.push_back(new_ref(heap_, source->items()[i]));
    VmResult<Value> result = out;
    for (Value item : items) {
      VmResult<Value> c = copy(item);
      if (!c) {
        result = vesk_pal::fail(std::move(c.error()));
        break;
      }
      // The deque takes over the reference that copy() returned, so there is no release here.
      collections_module::deque_of(heap_, out)->push(*c, false);
    }
    data_modules::release_all(heap_, items);
    if (!result) value_decref(heap_, out);
    return result;
  }

  Machine& m_;
  Heap& heap_;
  // Maps a source's value word to its copy. Tuples that came back unchanged and values that are
  // shared have no entry.
  std::unordered_map<uint64_t, Value, SeededHash> memo_;
  int depth_ = 0;
};

VmResult<Value> copy_entry(Machine& m, const BoundArgs& a) { return shallow_copy(m, *a.slots[0]); }

// The memo argument is accepted and left untouched: every call has a memo of its own.
VmResult<Value> deepcopy_entry(Machine& m, const BoundArgs& a) { return deep_copy(m, *a.slots[0]); }

constexpr NativeEntry kEntries[] = {
    {"copy(x)", &copy_entry},
    {"deepcopy(x, memo=None)", &deepcopy_entry},
};

}  // namespace

VmResult<Value> deep_copy(Machine& m, Value x) {
  // The run lives for this one call. Its result is formed before the destructor releases the memo,
  // so the returned copy keeps its reference.
  DeepCopy run(m);
  return run.copy(x);
}

NativeModuleRow row() { return {"copy", kEntries, nullptr}; }

}  // namespace vorara_max::copy_module
