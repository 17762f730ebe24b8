// Attribute store: a class's __setattr__ hook, data descriptors and property setters, the
// attribute lists of instances, exceptions and classes, host objects and form instances, and
// the globals of script modules.
#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "vorara-max/classes/classes.h"
#include "vorara-max/machine/iter.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

namespace {

Value new_ref(Machine& m, Value v) {
  incref(m.heap, v);
  return v;
}

// Whether storing `v` as `name` into a class whose own attributes are `attrs` leaves every
// answer the lookup caches hold standing: the class already has the name, no special method's,
// and both its value there and `v` are plain data. The store then replaces the entry in place,
// and where a name is found and what kind of thing it names stay as they were. A class-level
// counter (Pool.opened += 1) then no longer makes every call and attribute site of the program
// look its class up again.
bool class_store_keeps_lookups(const Heap& heap, const AttrList& attrs, std::string_view name,
                               Value v) {
  if (name.size() >= 4 && name.starts_with("__") && name.ends_with("__")) return false;
  if (!plain_class_data(heap, v)) return false;
  for (const AttrEntry& e : attrs)
    if (same_name(e.name, name)) return plain_class_data(heap, e.value);
  return false;
}

}  // namespace

bool class_data_store_in_place(Heap& heap, ClassRecord& rec, std::string_view name, Value v) {
  if (!class_store_keeps_lookups(heap, rec.attrs, name, v)) return false;
  for (AttrEntry& e : rec.attrs)
    if (same_name(e.name, name)) {
      const Value old = e.value;
      incref(heap, v);
      e.value = v;
      value_decref(heap, old);
      return true;
    }
  return false;
}

namespace {

VmResult<void> released(Machine& m, VmResult<Value> r) {
  if (!r) return vesk_pal::fail(std::move(r.error()));
  value_decref(m.heap, *r);
  return {};
}

VmResult<void> script_module_store(Machine& m, Value module, std::string_view name, Value v) {
  const uint16_t index = heap_get<ScriptModuleObject>(m.heap, module)->record->module_index;
  CodeObject& code = *m.code_objects[index];
  for (size_t g = 0; g < code.global_names.size() && g < code.globals.size(); ++g) {
    if (code.global_names[g] != name) continue;
    if (g < code.global_types.size() && code.global_types[g] != kObjectType)
      return vesk_pal::fail(pyerr_new("TypeError", vesk_pal::cat("模块 ", code.module_name, ".",
                                                                 name, " 是定型的变量，不能从外面改")));
    const Value old = code.globals[g];
    const bool old_owned = code.global_owned[g] != 0;
    code.globals[g] = new_ref(m, v);
    code.global_owned[g] = v.is_handle() ? 1 : 0;
    if (old_owned) value_decref(m.heap, old);
    return {};
  }
  return vesk_pal::fail(pyerr_new(
      "AttributeError",
      vesk_pal::cat("模块 ", code.module_name, " 没有全局变量 ", name, "（还不能给模块加新的名字）")));
}

// instance.__class__ = cls between script classes whose instances are plain attribute lists
// (no builtin or exception base on either side); lookups through the new class follow.
VmResult<void> assign_class(Machine& m, Value target, Value v) {
  InstanceObject& inst = *heap_get<InstanceObject>(m.heap, target);
  const InstanceRecord& rec = inst.info();
  const ClassRecord* to = class_record_of(m.heap, v);
  if (!to)
    return vesk_pal::fail(pyerr_new(
        "TypeError", vesk_pal::cat("__class__ must be set to a class, not '", type_name(m.heap, v),
                                   "' object")));
  const ClassRecord* from = class_record_of(m.heap, inst.cls);
  const auto plain = [](const ClassRecord& c) {
    return !c.has_exc_base && static_cast<uint8_t>(c.builtin_base.variant) == 0xFF;
  };
  if (!from || !plain(*from) || !plain(*to))
    return vesk_pal::fail(pyerr_new(
        "TypeError", vesk_pal::cat("__class__ assignment: '", to->name, "' object layout differs from '",
                                   from ? from->name : rec.name, "'")));
  const Value old = inst.cls;
  inst.cls = new_ref(m, v);
  value_decref(m.heap, old);
  // A property of the new class comes before an attribute the instance already holds under
  // its name; the attribute fast paths read and store the list directly, so such a class is
  // marked as one with descriptors (every path then asks the class first).
  if (ClassObject* target_class = heap_get<ClassObject>(m.heap, v);
      target_class && target_class->record && !target_class->record->has_descriptors)
    for (const AttrEntry& e : inst.attrs)
      if (const std::optional<Value> found = class_lookup(m, v, *e.name))
        if (const DescriptorObject* d = heap_get<DescriptorObject>(m.heap, *found);
            d && d->sort == DescriptorSort::Property) {
          target_class->record->has_descriptors = true;
          ++m.heap.class_epoch;
          break;
        }
  return {};
}

// `e.args = it`: the exception's arguments become the items of the iterable, as a tuple, so
// its text and every later read of `args` follow.
VmResult<void> set_exception_args(Machine& m, Value target, Value v) {
  std::vector<Value> items = VESK_TRY(iterate_all(m, v));
  // The record is found again: iterating may have run script code.
  replace_exception_args(m.heap, *heap_get<ExceptionObject>(m.heap, target)->record, std::move(items));
  return {};
}

}  // namespace

std::optional<VmResult<void>> object_setattr(Machine& m, Value target, std::string_view name,
                                             Value v) {
  const HeapKind kind = heap_kind(m.heap, target);
  if (kind == HeapKind::Instance || kind == HeapKind::Exception) {
    const Value cls = class_of(m.heap, target);
    if (!class_record_of(m.heap, cls)) {
      if (kind == HeapKind::Exception && name == "args") return set_exception_args(m, target, v);
      return std::nullopt;
    }
    if (kind == HeapKind::Instance && name == "__class__") return assign_class(m, target, v);
    if (std::optional<Value> found = class_lookup(m, cls, name)) {
      const DescriptorObject* d = heap_get<DescriptorObject>(m.heap, *found);
      if (d && d->sort == DescriptorSort::Property) {
        if (!heap_slot(m.heap, d->second))
          return VmResult<void>(vesk_pal::fail(pyerr_new(
              "AttributeError", vesk_pal::cat("property '", name, "' of '",
                                              class_record_of(m.heap, cls)->name,
                                              "' object has no setter"))));
        const Value setter = new_ref(m, d->second);
        const Value args[2] = {target, v};
        VmResult<Value> r = call_object(m, setter, args);
        value_decref(m.heap, setter);
        return released(m, std::move(r));
      }
    }
    if (kind == HeapKind::Exception) {
      if (name == "args") return set_exception_args(m, target, v);
      auto& attrs = heap_get<ExceptionObject>(m.heap, target)->record->attrs;
      for (auto& [n, value] : attrs)
        if (n == name) {
          const Value old = value;
          value = new_ref(m, v);
          value_decref(m.heap, old);
          return VmResult<void>();
        }
      attrs.emplace_back(std::string(name), new_ref(m, v));
      return VmResult<void>();
    }
    if (const ClassRecord* rec = class_record_of(m.heap, cls); rec->refuses_attr(name))
      return VmResult<void>(vesk_pal::fail(pyerr_new(
          "AttributeError", vesk_pal::cat("'", rec->name, "' object has no attribute '", name, "'"))));
    attr_list_store(m.heap, heap_get<InstanceObject>(m.heap, target)->attrs, name,
                    new_ref(m, v));
    return VmResult<void>();
  }
  if (ClassObject* c = heap_get<ClassObject>(m.heap, target); c && c->record) {
    // The name lives in the record, which the class, its instances' type names and their
    // error texts all read.
    if (name == "__name__") {
      const StrObject* text = heap_get<StrObject>(m.heap, v);
      if (!text)
        return VmResult<void>(vesk_pal::fail(pyerr_new(
            "TypeError", vesk_pal::cat("can only assign string to ", c->record->name,
                                       ".__name__, not '", type_name(m.heap, v), "'"))));
      c->record->name = text->text;
      return VmResult<void>();
    }
    if (class_data_store_in_place(m.heap, *c->record, name, v)) return VmResult<void>();
    attr_list_store(m.heap, c->record->attrs, name, new_ref(m, v));
    class_attribute_stored(m.heap, target, name, v);
    class_attrs_changed(m);
    return VmResult<void>();
  }
  return std::nullopt;
}

VmResult<void> set_attr(Machine& m, Value target, std::string_view name, Value v) {
  const HeapKind kind = heap_kind(m.heap, target);
  if (kind == HeapKind::Instance) {
    const Value cls = class_of(m.heap, target);
    if (const ClassRecord* rec = class_record_of(m.heap, cls)) {
      if (rec->has_setattr)
        if (std::optional<Value> hook = class_lookup(m, cls, "__setattr__")) {
          const Value h = new_ref(m, *hook);
          VmResult<Value> bound = bind_attribute(m, h, target, cls);
          value_decref(m.heap, h);
          if (!bound) return vesk_pal::fail(std::move(bound.error()));
          const Value args[2] = {heap_new_str(m.heap, std::string(name)), v};
          VmResult<Value> r = call_object(m, *bound, args);
          value_decref(m.heap, args[0]);
          value_decref(m.heap, *bound);
          return released(m, std::move(r));
        }
      if (rec->has_descriptors)
        if (std::optional<Value> found = class_lookup(m, cls, name);
            found && descriptor_kind_of(m, *found) == 1) {
          const Value d = new_ref(m, *found);
          const Value args[2] = {target, v};
          std::optional<VmResult<Value>> r = call_special_method(m, d, "__set__", args);
          value_decref(m.heap, d);
          if (!r)
            return vesk_pal::fail(pyerr_new(
                "AttributeError", vesk_pal::cat("'", type_name(m.heap, target), "' object attribute '",
                                                name, "' is read-only")));
          return released(m, std::move(*r));
        }
    }
  }
  if (std::optional<VmResult<void>> r = object_setattr(m, target, name, v)) return std::move(*r);

  switch (kind) {
    case HeapKind::HostObject: {
      if (!m.host) return vesk_pal::fail(no_host_error());
      const HostPath path = heap_get<HostObjectData>(m.heap, target)->path;
      HostResult<void> r = m.host->set_attribute(m, path, std::string(name), to_host_value(m, v));
      if (!r) return vesk_pal::fail(pyerr_from_host_error(m, r.error(), true));
      return {};
    }
    case HeapKind::Instance: {
      const InstanceObject& inst = *heap_get<InstanceObject>(m.heap, target);
      const InstanceRecord& rec = inst.info();
      if (!rec.host_name.empty() && !find_attr_entry(inst.attrs, name) && m.host) {
        const std::string host_name = rec.host_name;
        HostResult<bool> handled =
            m.host->assign_form_property(m, host_name, std::string(name), to_host_value(m, v));
        if (!handled) return vesk_pal::fail(pyerr_from_host_error(m, handled.error(), true));
        if (*handled) return {};
      } else if (rec.host_name.empty() && rec.name == "object") {
        return vesk_pal::fail(pyerr_new(
            "AttributeError", vesk_pal::cat("'object' object has no attribute '", name,
                                            "' and no __dict__ for setting new attributes")));
      }
      // The host may have run script code: the record is found again.
      attr_list_store(m.heap, heap_get<InstanceObject>(m.heap, target)->attrs, name,
                      new_ref(m, v));
      return {};
    }
    case HeapKind::ScriptModule:
      return script_module_store(m, target, name, v);
    case HeapKind::Function:
      if (std::optional<VmResult<void>> r = function_setattr(m, target, name, v)) return std::move(*r);
      [[fallthrough]];
    default:
      return vesk_pal::fail(pyerr_new(
          "AttributeError", vesk_pal::cat("'", type_name(m.heap, target), "' object has no attribute '",
                                          name, "'（类在 RFC-VP-006 的 M4）")));
  }
}

}  // namespace vorara_max
