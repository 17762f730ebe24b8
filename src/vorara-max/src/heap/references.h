// for_each_reference: the Values each heap object kind references, in payload order.
//
// This is the one list that the freeing cascade, the collector's counting and its marking all
// follow; a kind that owns Values and is missing here would leak or be freed while in use.
#pragma once

#include <vector>

#include "vorara-max/objects.h"

namespace vorara_max {

// Hands visit the Values that one heap object holds directly, picking the payload by kind and
// going one level deep, so following what those Values refer to is left to the callback.
// Duplicates are not filtered: a list holding the same handle twice reports it twice, which
// reference counting relies on. Most fields are passed on without a handle check, so visit must
// accept plain numbers and None as well. Apart from natives, the object's own containers are
// iterated live, so visit must not add to or remove from them.
template <class F>
void for_each_reference(const HeapObject& object, F&& visit) {
  switch (kind_of(object)) {
    case HeapKind::List:
      for (Value v : std::get<ListObject>(object).items) visit(v);
      break;
    case HeapKind::Tuple:
      for (Value v : std::get<TupleObject>(object).items) visit(v);
      break;
    case HeapKind::Dict:
      for (const auto& e : std::get<DictObject>(object).table.entries()) {
        visit(e.key);
        visit(e.value);
      }
      break;
    case HeapKind::Set:
      for (const auto& e : std::get<SetObject>(object).table.entries()) {
        // Set entries have the same key and value fields as dict entries, and both are reported.
        visit(e.key);
        visit(e.value);
      }
      break;
    case HeapKind::Slice: {
      const auto& s = std::get<SliceObject>(object);
      visit(s.start);
      visit(s.stop);
      visit(s.step);
      break;
    }
    case HeapKind::Iterator:
      visit(std::get<IteratorObject>(object).source);
      break;
    case HeapKind::Generator:
      // A generator without state reports nothing; otherwise its slots decide which Values they
      // own, and a suspended handler adds its exception only if it has one.
      if (const auto& g = std::get<GeneratorObject>(object).state) {
        g->slots.for_each_owned([&](Value v) { visit(v); });
        for (const SuspendedHandler& h : g->handling)
          if (h.exception) visit(*h.exception);
      }
      break;
    case HeapKind::Instance:
      for (const AttrEntry& a : std::get<InstanceObject>(object).attrs) visit(a.value);
      visit(std::get<InstanceObject>(object).cls);
      break;
    case HeapKind::Exception:
      if (const auto& r = std::get<ExceptionObject>(object).record) {
        for (Value v : r->args) visit(v);
        // Reported besides the separate args, because the record holds this Value as a reference
        // of its own.
        visit(r->args_tuple);
        for (const auto& a : r->attrs) visit(a.second);
        visit(r->cls);
      }
      break;
    case HeapKind::Function:
      if (const auto& r = std::get<FunctionObject>(object).record) {
        for (Value v : r->defaults) visit(v);
        for (const auto& kw : r->kw_defaults) visit(kw.second);
        for (Value v : r->cells) visit(v);
        // These four are reported only when they hold a handle, unlike the defaults and cells
        // above.
        if (r->attr_dict.is_handle()) visit(r->attr_dict);
        if (r->field_plan.is_handle()) visit(r->field_plan);
        if (r->field_missing.is_handle()) visit(r->field_missing);
        if (r->shortcut_data.is_handle()) visit(r->shortcut_data);
      }
      break;
    case HeapKind::Cell: {
      const auto& c = std::get<CellObject>(object);
      // While present is false the value field is not treated as a reference.
      if (c.present) visit(c.value);
      break;
    }
    case HeapKind::Class:
      if (const auto& r = std::get<ClassObject>(object).record) {
        for (Value v : r->bases) visit(v);
        for (const AttrEntry& a : r->attrs) visit(a.value);
        visit(r->metaclass);
      }
      break;
    case HeapKind::BoundMethod: {
      const auto& b = std::get<BoundMethodObject>(object);
      visit(b.function);
      visit(b.self);
      break;
    }
    case HeapKind::Descriptor: {
      const auto& d = std::get<DescriptorObject>(object);
      visit(d.first);
      visit(d.second);
      break;
    }
    case HeapKind::Super: {
      const auto& s = std::get<SuperObject>(object);
      visit(s.first);
      visit(s.second);
      break;
    }
    case HeapKind::Native:
      if (const auto& n = std::get<NativeHeapObject>(object).object) {
        // The native object first lists its references into a local vector, so visit runs only
        // after references() has returned.
        std::vector<Value> held;
        n->references(held);
        for (Value v : held) visit(v);
      }
      break;
    // Because of this default, a new kind that holds Values gets no compiler warning for lacking a
    // case.
    default:  // texts, numbers, builtins, ranges, host objects, files, modules hold no Values
      break;
  }
}

}  // namespace vorara_max
