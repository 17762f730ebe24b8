// delattr, object.__setattr__ and the method wrappers.
#include "vorara-max/classes/wrappers.h"

#include <algorithm>

#include "vesk-pal/text.h"
#include "vorara-max/classes/classes.h"
#include "vorara-max/machine.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// Removes and stores attributes on classes, exceptions that carry a record and instances, and
// builds the method wrapper objects kept on the heap. Deletion first gives a data descriptor found
// on the class its turn, then takes the entry out of the object's own list. object_setattr checks
// its arguments and hands them to store_attr_plain, whose false result sends the store on to the
// set_attr service. Work that has to call script code goes through the ObjectCalls hooks, and a
// hook that is needed but not set is reported as a missing service.
PyErr no_attribute(const Heap& heap, Value obj, std::string_view name) {
  return pyerr_new("AttributeError", vesk_pal::cat("'", type_name(heap, obj),
                                                   "' object has no attribute '", name, "'"));
}

// Removes the first entry named `name`; the removed value goes to the caller.
template <class List, class NameOf>
std::optional<Value> remove_entry(List& attrs, std::string_view name, NameOf name_of) {
  // Entries are compared in list order, so with two entries of the same name only the earlier one
  // goes and the later one stays.
  auto it = std::find_if(attrs.begin(), attrs.end(),
                         [&](const auto& e) { return name_of(e) == name; });
  if (it == attrs.end()) return std::nullopt;
  // The entry is moved out before the erase, which invalidates the iterator. No reference count
  // changes here: the list's reference becomes the caller's to release.
  auto removed = std::move(*it);
  attrs.erase(it);
  // Class and instance lists hold AttrEntry, while an exception's record holds string and value
  // pairs, so the value sits in a different member.
  if constexpr (std::is_same_v<std::decay_t<decltype(removed)>, AttrEntry>)
    return removed.value;
  else
    return removed.second;
}

}  // namespace

VmResult<Value> delattr_value(Machine& m, const ObjectCalls& calls, Value obj,
                              std::string_view name) {
  Heap& heap = m.heap;
  if (const InstanceObject* inst = heap_get<InstanceObject>(heap, obj); inst) {
    const ClassRecord* cls = class_payload(heap, inst->cls);
    // The class lookup is made only for classes flagged as having descriptors; for other instances
    // deletion goes straight to the instance's own list.
    if (cls && cls->has_descriptors) {
      std::optional<Value> found = class_lookup(heap, inst->cls, name);
      if (found && descriptor_kind(heap, *found) == DescriptorKind::Data) {
        const Value desc = *found;
        const InstanceObject* d = heap_get<InstanceObject>(heap, desc);
        if (class_lookup(heap, d->cls, "__delete__")) {
          if (!calls.call_special) return vesk_pal::fail(missing_service("call_special_method"));
          // The descriptor gets a reference for the length of the call, since the called code
          // could remove it from the class and free it.
          incref(heap, desc);
          std::optional<VmResult<Value>> r =
              calls.call_special(m, desc, "__delete__", std::span<const Value>(&obj, 1));
          value_decref(heap, desc);
          // An empty optional means the call did not take place, and control falls through to the
          // plain removal below. A result, good or bad, settles the deletion here.
          if (r) {
            if (!*r) return vesk_pal::fail(std::move(r->error()));
            // Whatever __delete__ returned is dropped, and the caller gets None instead.
            value_decref(heap, **r);
            return Value::none();
          }
        }
      }
    }
  }
  std::optional<Value> removed;
  if (ClassRecord* rec = class_payload(heap, obj)) {
    removed = remove_entry(rec->attrs, name, [](const AttrEntry& e) { return std::string_view(*e.name); });
    // The hook is told only when an entry really left the class; a failed delete changes nothing
    // and stays silent.
    if (removed && calls.class_attrs_changed) calls.class_attrs_changed(m);
  } else if (ExceptionObject* e = heap_get<ExceptionObject>(heap, obj); e && e->record) {
    removed = remove_entry(e->record->attrs, name,
                           [](const std::pair<std::string, Value>& p) { return std::string_view(p.first); });
  } else if (InstanceObject* i = heap_get<InstanceObject>(heap, obj); i) {
    removed = remove_entry(i->attrs, name, [](const AttrEntry& e) { return std::string_view(*e.name); });
  }
  if (!removed) return vesk_pal::fail(no_attribute(heap, obj, name));
  // The list's reference is released only now, with the entry already gone, so code run by the
  // release no longer finds the attribute.
  value_decref(heap, *removed);
  return Value::none();
}

// Returns true when the value was stored or a property setter took it, false when the object is
// neither a class, an instance nor an exception with a record, and an error otherwise. On false
// nothing was changed, so the caller may try another way.
VmResult<bool> store_attr_plain(Machine& m, const ObjectCalls& calls, Value obj,
                                std::string_view name, Value value) {
  Heap& heap = m.heap;
  const SharedName shared = intern_name(heap, name);
  if (ClassRecord* rec = class_payload(heap, obj)) {
    incref(heap, value);
    if (std::optional<Value> old = attr_list_set(rec->attrs, shared, value))
      value_decref(heap, *old);
    class_attribute_stored(heap, obj, name, value);
    if (calls.class_attrs_changed) calls.class_attrs_changed(m);
    return true;
  }
  Value cls = Value{0};
  if (const InstanceObject* i = heap_get<InstanceObject>(heap, obj); i)
    cls = i->cls;
  else if (const ExceptionObject* e = heap_get<ExceptionObject>(heap, obj); e && e->record)
    cls = e->record->cls;
  else
    return false;
  // The class is asked before the object's own list, so a property wins over an instance entry of
  // the same name.
  if (std::optional<Value> found = class_lookup_shared(heap, cls, shared)) {
    const DescriptorObject* d = heap_get<DescriptorObject>(heap, *found);
    if (d && d->sort == DescriptorSort::Property) {
      if (!heap_slot(heap, d->second) && d->second.bits == 0)
        return vesk_pal::fail(pyerr_new("AttributeError", "property '" + std::string(name) +
                                                              "' of '" + class_payload(heap, cls)->name +
                                                              "' object has no setter"));
      if (!calls.call_object) return vesk_pal::fail(missing_service("call_object"));
      const Value setter = d->second;
      // The setter is held while it runs, because it may replace the property on the class and so
      // drop the last reference to itself.
      incref(heap, setter);
      const Value args[2] = {obj, value};
      VmResult<Value> r = calls.call_object(m, setter, std::span<const Value>(args, 2), {});
      value_decref(heap, setter);
      if (!r) return vesk_pal::fail(std::move(r.error()));
      value_decref(heap, *r);
      return true;
    }
  }
  // The class may refuse names for its instances only; exceptions skip this test. It comes after
  // the property check, so a property still works under a name the class refuses.
  if (const ClassRecord* rec = class_payload(heap, cls); rec && heap_get<InstanceObject>(heap, obj) &&
                                                         rec->refuses_attr(name))
    return vesk_pal::fail(pyerr_new("AttributeError", "'" + rec->name + "' object has no attribute '" +
                                                          std::string(name) + "'"));
  incref(heap, value);
  if (InstanceObject* i = heap_get<InstanceObject>(heap, obj)) {
    if (std::optional<Value> old = attr_list_set(i->attrs, shared, value))
      value_decref(heap, *old);
    return true;
  }
  // Instances have returned by now, so the object is an exception whose record was found above.
  auto& attrs = heap_get<ExceptionObject>(heap, obj)->record->attrs;
  for (auto& [key, held] : attrs)
    if (key == name) {
      // The new value is in place before the old one is released, since that release can run code
      // that reads the attribute.
      const Value old = held;
      held = value;
      value_decref(heap, old);
      return true;
    }
  attrs.emplace_back(std::string(name), value);
  return true;
}

VmResult<Value> object_setattr(Machine& m, const ObjectCalls& calls, std::span<const Value> args) {
  if (args.size() != 3)
    return vesk_pal::fail(
        pyerr_new("TypeError", "expected 3 arguments, got " + std::to_string(args.size())));
  const StrObject* name = heap_get<StrObject>(m.heap, args[1]);
  if (!name) return vesk_pal::fail(pyerr_new("TypeError", "attribute name must be string"));
  // The name is copied out of the heap object, so it stays usable while setters run and the heap
  // changes.
  const std::string text = name->text;
  VmResult<bool> stored = store_attr_plain(m, calls, args[0], text, args[2]);
  if (!stored) return vesk_pal::fail(std::move(stored.error()));
  if (!*stored) {
    if (!calls.set_attr) return vesk_pal::fail(missing_service("set_attr"));
    VmResult<void> r = calls.set_attr(m, args[0], text, args[2]);
    if (!r) return vesk_pal::fail(std::move(r.error()));
  }
  return Value::none();
}

VmResult<Value> make_method_wrapper(Machine& m, DescriptorSort sort, std::span<const Value> args) {
  // A Property may take a second argument, its setter; the other sorts take exactly one. Two
  // arguments therefore pass for Property and fail for the rest.
  const size_t most = sort == DescriptorSort::Property ? 2 : 1;
  if (args.empty() || args.size() > most)
    return vesk_pal::fail(pyerr_new("TypeError", "参数个数不对"));
  DescriptorObject d;
  d.first = args[0];
  // Zero bits stand for an absent second argument, the same bits store_attr_plain looks for when
  // it reports that a property has no setter.
  d.second = args.size() > 1 ? args[1] : Value{0};
  d.sort = sort;
  incref(m.heap, d.first);
  incref(m.heap, d.second);
  return heap_alloc(m.heap, std::move(d));
}

}  // namespace vorara_max
