// Allocation, the counting rule of the collector, the freeing cascade and integer normal form.
#include "vorara-max/heap.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <utility>

#include "heap/references.h"

namespace vorara_max {
namespace {

// Kinds that can never be part of a reference cycle (a tuple is judged by its items).
[[gnu::always_inline]] inline bool never_in_cycles(HeapKind kind) {
  switch (kind) {
    case HeapKind::Str:
    case HeapKind::Bytes:
    case HeapKind::ByteArray:
    case HeapKind::BigInt:
    case HeapKind::Builtin:
    case HeapKind::Range:
    case HeapKind::HostObject:
    case HeapKind::Module:
      return true;
    default:
      return false;
  }
}

// Whether a new object advances the collector's allocation counter. Objects that can never
// be part of a reference cycle do not; a tuple counts only when it may hold something that can.
bool counts_for_collection(const Heap& heap, const HeapObject& object) {
  const HeapKind kind = kind_of(object);
  if (kind == HeapKind::Tuple)
    return heap_detail::tuple_counts(heap, std::get<TupleObject>(object).items);
  return !never_in_cycles(kind);
}

Value registered_class(const HeapObject& object) {
  if (kind_of(object) != HeapKind::Instance) return Value{0};
  return std::get<InstanceObject>(object).cls;
}

// A dying object's reference to v: a child others still hold is counted down at once, and one
// whose last reference this was goes on the worklist, to be freed in turn. Counting down in
// place keeps the worklist to the objects that die, which for most releases is none.
[[gnu::always_inline]] inline void release_child(Heap& heap, Value v, std::vector<Value>& worklist) {
  if (!v.is_handle()) return;
  const uint32_t i = v.slot();
  if (i >= heap.slots.size()) return;
  HeapSlot& s = heap.slots[i];
  if (s.is_free()) return;
  if (s.refcount > 1) {
    --s.refcount;
    return;
  }
  worklist.push_back(v);
}

// Frees one live slot: its children are released (those that die go on the worklist), and
// its payload is dropped in place (payload destructors release buffers only, never counts,
// so the order is safe). The kinds are told apart once, most common first, and each payload
// is destroyed as the kind it is and the free marker built over it, without the variant's
// general reset. A text, the most common death, holds nothing, never counts for the
// collector and is never registered: it only gives back its buffer.
[[gnu::always_inline]] inline void free_slot(Heap& heap, uint32_t index, std::vector<Value>& worklist) {
  HeapSlot& slot = heap.slots[index];
  assert(!slot.is_free() && "heap slot freed twice");
  const HeapKind kind = slot.kind();
  if (kind == HeapKind::Str) {
    std::destroy_at(std::get_if<StrObject>(&slot.object));
    ::new (&slot.object) HeapObject(FreeMarker{});
    slot.refcount = 0;
    forget_text_shape(heap, index);
    heap.free_list.push_back(index);
    return;
  }
  // The collector's counter follows the containers still live, as their allocations advanced
  // it: one freed by its count can no longer be part of a cycle. Objects made and dropped in a
  // loop then bring no collection on, and garbage held in cycles still does.
  if (heap.alloc_counter != 0) {
    if (kind == HeapKind::Tuple ? !slot.acyclic_tuple : !never_in_cycles(kind))
      --heap.alloc_counter;
  }
  switch (kind) {
    case HeapKind::Tuple: {
      auto* tuple = std::get_if<TupleObject>(&slot.object);
      for (Value v : tuple->items) release_child(heap, v, worklist);
      if (const uint32_t id = tuple->items.key_cache()) heap.tuple_keys.release(id);
      std::destroy_at(tuple);
      break;
    }
    case HeapKind::Instance: {
      // Only instances enter the hash registry (their class's __hash__ results).
      if (!heap.registry.empty())
        heap.registry.forget(heap, Value::handle(index), kind, registered_class(slot.object));
      auto* inst = std::get_if<InstanceObject>(&slot.object);
      for (const AttrEntry& a : inst->attrs) release_child(heap, a.value, worklist);
      release_child(heap, inst->cls, worklist);
      if (inst->attrs.capacity() != 0 && inst->attrs.capacity() <= Heap::kPooledAttrCapacity &&
          heap.instance_attrs.size() < Heap::kPooledInstanceAttrs) {
        inst->attrs.forget_all();
        heap.instance_attrs.push_back(std::move(inst->attrs));
      }
      std::destroy_at(inst);
      break;
    }
    case HeapKind::List: {
      auto* list = std::get_if<ListObject>(&slot.object);
      const Value* p = list->items.data();
      const Value* const end = p + list->items.size();
      for (; end - p >= 8; p += 8)
        if (any_handle_in_8(p))
          for (int k = 0; k < 8; ++k) release_child(heap, p[k], worklist);
      for (; p < end; ++p) release_child(heap, *p, worklist);
      if (list->items.capacity() != 0 && list->items.capacity() <= Heap::kPooledListCapacity &&
          heap.list_buffers.size() < Heap::kPooledListBuffers) {
        list->items.clear();
        heap.list_buffers.push_back(std::move(list->items));
      }
      std::destroy_at(list);
      break;
    }
    case HeapKind::Slice: {
      // Slices are made and dropped by every a[i:j] the run loop cannot read in place.
      auto* slice = std::get_if<SliceObject>(&slot.object);
      static_assert(std::is_trivially_destructible_v<SliceObject>);
      release_child(heap, slice->start, worklist);
      release_child(heap, slice->stop, worklist);
      release_child(heap, slice->step, worklist);
      break;
    }
    case HeapKind::BigInt:
      std::destroy_at(std::get_if<BigIntObject>(&slot.object));
      break;
    case HeapKind::Bytes:
      std::destroy_at(std::get_if<BytesObject>(&slot.object));
      break;
    case HeapKind::Generator: {
      // Most generators die finished, their saved slots empty: the state goes back to the pool
      // with its buffers, and only a suspended one has references to give up.
      auto* gen = std::get_if<GeneratorObject>(&slot.object);
      if (GeneratorState* st = gen->state.get()) {
        st->slots.for_each_owned([&](Value v) { release_child(heap, v, worklist); });
        st->slots.clear();
        st->handlers.clear();
        for (SuspendedHandler& h : st->handling)
          if (h.exception) release_child(heap, *h.exception, worklist);
        st->handling.clear();
        st->blocks_held = 0;
        if (heap.generator_states.size() < Heap::kPooledGeneratorStates)
          heap.generator_states.push_back(std::move(gen->state));
      }
      std::destroy_at(gen);
      break;
    }
    default:
      for_each_reference(slot.object, [&](Value v) { release_child(heap, v, worklist); });
      slot.object.emplace<FreeMarker>();
      slot.refcount = 0;
      heap.free_list.push_back(index);
      return;
  }
  ::new (&slot.object) HeapObject(FreeMarker{});
  slot.refcount = 0;
  heap.free_list.push_back(index);
}

// Frees the slot and then every object that dies with it. The one call of free_slot, so that
// it is inlined here.
void free_cascade(Heap& heap, uint32_t index, std::vector<Value>& worklist) {
  for (;;) {
    free_slot(heap, index, worklist);
    for (;;) {
      if (worklist.empty()) return;
      const Value v = worklist.back();
      worklist.pop_back();
      const uint32_t i = v.slot();
      if (i >= heap.slots.size() || heap.slots[i].is_free()) continue;
      HeapSlot& s = heap.slots[i];
      if (s.refcount > 1) {
        --s.refcount;
        continue;
      }
      index = i;
      break;
    }
  }
}

}  // namespace

namespace heap_detail {

Value append_slot(Heap& heap, HeapObject&& object) {
  uint32_t index = static_cast<uint32_t>(heap.slots.size());
  heap.slots.push_back(HeapSlot{std::move(object), 1});
  return Value::handle(index);
}

}  // namespace heap_detail

Value heap_alloc_object(Heap& heap, HeapObject&& object) {
  ++heap.allocations_total;
  if (kind_of(object) == HeapKind::Class) ++heap.class_epoch;
  const bool counted = counts_for_collection(heap, object);
  if (counted) ++heap.alloc_counter;
  const bool acyclic_tuple = !counted && kind_of(object) == HeapKind::Tuple;
  if (heap.free_list.empty()) {
    const Value v = heap_detail::append_slot(heap, std::move(object));
    heap.slots[v.slot()].acyclic_tuple = acyclic_tuple;
    return v;
  }
  uint32_t index = heap.free_list.back();
  heap.free_list.pop_back();
  HeapSlot& slot = heap.slots[index];
  // A slot on the free list is free; should it not be, its old payload is dropped here.
  slot.object = std::move(object);
  slot.refcount = 1;
  slot.acyclic_tuple = acyclic_tuple;
  slot.str_hash_known = 0;
  return Value::handle(index);
}

void heap_free_object(Heap& heap, uint32_t slot) {
  if (slot >= heap.slots.size()) return;
  assert(!heap.slots[slot].is_free() && "heap slot freed twice");
  if (heap.slots[slot].is_free()) return;
  if (heap.freeing) {  // only reached if a payload's destructor releases Values itself
    std::vector<Value> local;
    free_cascade(heap, slot, local);
    return;
  }
  heap.freeing = true;
  free_cascade(heap, slot, heap.worklist);
  heap.freeing = false;
}

void drop_heap_object(HeapObject&& object) {
  HeapObject dropped = std::move(object);
  (void)dropped;
}

Value bigint_to_value(Heap& heap, BigInt&& value) {
  if (value.fits_small_int()) return Value::small_int(value.to_int64());
  return heap_alloc(heap, BigIntObject{std::move(value)});
}

std::optional<BigInt> value_to_bigint(const Heap& heap, Value v) {
  if (v.is_bool()) return BigInt(int64_t{v.as_bool()});
  if (v.is_small_int()) return BigInt(v.as_small_int());
  if (const auto* b = heap_get<BigIntObject>(heap, v)) return b->value;
  return std::nullopt;
}

Heap::Heap() : vp_value_name(intern_attr_name(*this, "__vp_value__")) {}

SharedName intern_attr_name(Heap& heap, std::string_view text) {
  auto it = heap.names.find(text);
  // Names take the summary's 64 bits in turn: the names a class and its methods use are
  // mostly first met together, so they rarely share a bit.
  if (it == heap.names.end())
    it = heap.names.emplace(text, static_cast<uint32_t>(heap.names.size() & 63)).first;
  return &*it;
}

Value attr_name_str(Heap& heap, SharedName name) {
  if (name->text_object.is_none()) {
    name->text_object = heap_new_str_from(heap, *name);
    name->index_hash = dict_index_hash_str(*name);
  }
  incref(heap, name->text_object);
  return name->text_object;
}

Value heap_new_str(Heap& heap, std::string text) {
  return heap_alloc(heap, StrObject{std::move(text)});
}
Value heap_new_str_from(Heap& heap, std::string_view text) {
  return heap_alloc(heap, StrObject{std::string(text)});
}
Value heap_new_instance(Heap& heap, Value cls) {
  // An instance of a class is named by its class whenever asked (so a class renamed later
  // names its instances too); only an object() instance carries a name of its own.
  std::unique_ptr<InstanceRecord> record;
  if (cls.bits == 0) {
    record = std::make_unique<InstanceRecord>();
    record->name = "object";
  }
  AttrList attrs;
  if (!heap.instance_attrs.empty()) {
    attrs = std::move(heap.instance_attrs.back());
    heap.instance_attrs.pop_back();
  }
  return heap_alloc(heap, InstanceObject{cls, std::move(attrs), std::move(record)});
}
Value heap_new_list(Heap& heap, std::vector<Value> items) {
  return heap_alloc(heap, ListObject{std::move(items)});
}
Value heap_new_list_of_words(Heap& heap, const uint64_t* words, size_t n) {
  std::vector<Value> items;
  if (n <= Heap::kPooledListCapacity && !heap.list_buffers.empty()) {
    items = std::move(heap.list_buffers.back());
    heap.list_buffers.pop_back();
  }
  const Value* from = reinterpret_cast<const Value*>(words);
  items.assign(from, from + n);
  return heap_alloc(heap, ListObject{std::move(items)});
}
Value heap_new_tuple(Heap& heap, std::vector<Value> items) {
  return heap_alloc(heap, TupleObject{TupleItems(items)});
}
Value heap_new_tuple(Heap& heap, std::initializer_list<Value> items) {
  return heap_alloc(heap, TupleObject{TupleItems(items)});
}

void replace_exception_args(Heap& heap, ExceptionRecord& rec, std::vector<Value> args) {
  std::vector<Value> old = std::exchange(rec.args, std::move(args));
  const Value old_tuple = std::exchange(rec.args_tuple, Value{0});
  for (Value a : old) value_decref(heap, a);
  if (old_tuple.is_handle()) value_decref(heap, old_tuple);
}

}  // namespace vorara_max
