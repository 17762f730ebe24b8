// Class records, shared names, attribute lists, descriptors, the C3 merge and lookup along a
// class's method order.
#include <algorithm>

#include "vorara-max/classes/classes.h"

#include "machine/internal.h"
#include "vorara/isa.h"

namespace vorara_max {

PyErr missing_service(std::string_view service) {
  // The machine's one answer for what it cannot run yet: the unknown-code error of the call
  // instruction, as every other service not yet part of the machine gives.
  (void)service;
  return unknown_extended(static_cast<uint16_t>(vorara::ExtOp::CALL_OBJ));
}

ClassRecord* class_payload(Heap& heap, Value v) {
  ClassObject* c = heap_get<ClassObject>(heap, v);
  return c ? c->record.get() : nullptr;
}
const ClassRecord* class_payload(const Heap& heap, Value v) {
  const ClassObject* c = heap_get<ClassObject>(heap, v);
  return c ? c->record.get() : nullptr;
}

SharedName intern_name(Heap& heap, std::string_view text) {
  return intern_attr_name(heap, text);
}

std::optional<Value> attr_list_set(AttrList& attrs, SharedName name, Value value) {
  for (AttrEntry& e : attrs)
    if (e.name == name) {
      const Value old = e.value;
      e.value = value;
      return old;
    }
  // Most instances get a few attributes in __init__: one allocation for the first four.
  if (attrs.capacity() == 0) attrs.reserve(4);
  attrs.push_back({name, value});
  return std::nullopt;
}

const AttrEntry* attr_list_get(const AttrList& attrs, std::string_view name) {
  for (const AttrEntry& e : attrs)
    if (*e.name == name) return &e;
  return nullptr;
}

std::optional<Value> class_lookup(const Heap& heap, Value cls, std::string_view name,
                                  bool super_mode, Value start) {
  const ClassRecord* rec = class_payload(heap, cls);
  if (!rec) return std::nullopt;
  size_t from = 0;
  if (!super_mode) {
    if (const AttrEntry* e = attr_list_get(rec->attrs, name)) return e->value;
  } else if (start != cls) {
    auto at = std::find(rec->mro.begin(), rec->mro.end(), start);
    if (at == rec->mro.end()) return std::nullopt;
    from = static_cast<size_t>(at - rec->mro.begin()) + 1;
  }
  for (size_t i = from; i < rec->mro.size(); ++i)
    if (const ClassRecord* base = class_payload(heap, rec->mro[i]))
      if (const AttrEntry* e = attr_list_get(base->attrs, name)) return e->value;
  return std::nullopt;
}

std::optional<Value> class_lookup_shared(const Heap& heap, Value cls, SharedName name) {
  const ClassRecord* rec = class_payload(heap, cls);
  if (!rec) return std::nullopt;
  for (const AttrEntry& e : rec->attrs)
    if (e.name == name) return e.value;
  for (Value v : rec->mro)
    if (const ClassRecord* base = class_payload(heap, v))
      for (const AttrEntry& e : base->attrs)
        if (e.name == name) return e.value;
  return std::nullopt;
}

DescriptorKind descriptor_kind(const Heap& heap, Value v) {
  const InstanceObject* inst = heap_get<InstanceObject>(heap, v);
  if (!inst || !class_payload(heap, inst->cls)) return DescriptorKind::None;
  const Value cls = inst->cls;
  if (class_lookup(heap, cls, "__set__") || class_lookup(heap, cls, "__delete__"))
    return DescriptorKind::Data;
  if (class_lookup(heap, cls, "__get__")) return DescriptorKind::NonData;
  return DescriptorKind::None;
}

void class_attribute_stored(Heap& heap, Value cls, std::string_view name, Value value) {
  bool ClassRecord::*flag = nullptr;
  if (name == "__setattr__") {
    flag = &ClassRecord::has_setattr;
  } else if (name == "__getattribute__") {
    flag = &ClassRecord::has_getattribute;
  } else if (descriptor_kind(heap, value) != DescriptorKind::None) {
    flag = &ClassRecord::has_descriptors;
  } else if (const DescriptorObject* d = heap_get<DescriptorObject>(heap, value);
             d && d->sort == DescriptorSort::Property) {
    // A property comes before the attributes instances already hold under its name.
    flag = &ClassRecord::has_descriptors;
  }
  if (!flag) return;
  // Rare (hooks and descriptors are mostly defined in the class body), so the subclasses are
  // found by walking the classes of the heap rather than kept in lists.
  for (size_t i = 0; i < heap.slots.size(); ++i) {
    ClassObject* c = std::get_if<ClassObject>(&heap.slots[i].object);
    if (!c || !c->record) continue;
    ClassRecord& r = *c->record;
    if (Value::handle(static_cast<uint32_t>(i)) == cls ||
        std::find(r.mro.begin(), r.mro.end(), cls) != r.mro.end())
      r.*flag = true;
  }
  ++heap.class_epoch;
}

std::optional<std::vector<Value>> c3_merge(std::vector<std::vector<Value>> sequences) {
  std::vector<Value> result;
  // Each sequence is consumed from the front; `heads` marks how far.
  std::vector<size_t> heads(sequences.size(), 0);
  for (;;) {
    bool any = false;
    std::optional<Value> chosen;
    for (size_t s = 0; s < sequences.size() && !chosen; ++s) {
      if (heads[s] >= sequences[s].size()) continue;
      any = true;
      const Value candidate = sequences[s][heads[s]];
      bool rejected = false;
      for (size_t t = 0; t < sequences.size() && !rejected; ++t)
        for (size_t i = heads[t] + 1; i < sequences[t].size(); ++i)
          if (sequences[t][i] == candidate) {
            rejected = true;
            break;
          }
      if (!rejected) chosen = candidate;
    }
    if (!any) return result;
    if (!chosen) return std::nullopt;
    result.push_back(*chosen);
    for (size_t s = 0; s < sequences.size(); ++s)
      if (heads[s] < sequences[s].size() && sequences[s][heads[s]] == *chosen) ++heads[s];
  }
}

bool class_chain_contains(const Heap& heap, Value cls, Value other) {
  const ClassRecord* rec = class_payload(heap, cls);
  if (!rec) return false;
  if (cls == other) return true;
  return std::find(rec->mro.begin(), rec->mro.end(), other) != rec->mro.end();
}

}  // namespace vorara_max
