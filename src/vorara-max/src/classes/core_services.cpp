// The object model joined to the VM core: the machine's ObjectCalls table over the core's
// call, attribute and item services, and the class and method-object services the core's
// dispatchers route to (call_class, new_base_op, new_type_method, new_bound_native,
// native_getattr). Each service is filled in where the component that provides it is part of
// the machine; a missing one answers SystemError through missing_service.
#include <vector>

#include "vesk-pal/text.h"
#include "vorara-max/binding/method_objects.h"
#include "vorara-max/classes/classes.h"
#include "vorara-max/classes/instances.h"
#include "vorara-max/machine.h"
#include "vorara-max/type_name.h"

#if __has_include("vorara-max/machine/calls.h") && __has_include("vorara-max/machine/object_services.h")
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/object_services.h"
#define VORARA_HAVE_CORE_CALLS 1
#endif
#if __has_include("vorara-max/machine/modules.h")
#include "vorara-max/machine/modules.h"
#define VORARA_HAVE_IMPORTS 1
#endif
#if __has_include("vorara-max/cont/items.h")
#include "vorara-max/cont/items.h"
#define VORARA_HAVE_ITEMS 1
#endif
#if __has_include("vorara-max/machine/iter.h")
#include "vorara-max/machine/iter.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/ops/special.h"
#define VORARA_HAVE_ITERATION 1
#endif

namespace vorara_max {
namespace {

#ifdef VORARA_HAVE_CORE_CALLS
// Keywords are carried over one for one, in order. No reference is taken on the values, so the
// result must not outlive the caller's hold on them.
std::vector<KeywordArg> to_core(Keywords kwargs) {
  std::vector<KeywordArg> out;
  out.reserve(kwargs.size());
  for (const ValueKeyword& k : kwargs) out.push_back({k.name, k.value});
  return out;
}
// The way back, for calls that come from the core's dispatchers into the class services, such as
// call_class below. The values are borrowed here as well.
std::vector<ValueKeyword> from_core(std::span<const KeywordArg> kwargs) {
  std::vector<ValueKeyword> out;
  out.reserve(kwargs.size());
  for (const KeywordArg& k : kwargs) out.push_back({k.name, k.value});
  return out;
}

VmResult<Value> core_call_object(Machine& m, Value callee, std::span<const Value> args,
                                 Keywords kwargs) {
  // Most work of this adapter is the keyword conversion, so a call without keywords goes straight
  // through and builds no vector.
  if (kwargs.empty()) return call_object(m, callee, args);
  const std::vector<KeywordArg> kw = to_core(kwargs);
  return call_object(m, callee, args, kw);
}
// The optional is passed on untouched, so that "no answer" stays distinct from a call that was
// made and failed.
std::optional<VmResult<Value>> core_call_special(Machine& m, Value self, std::string_view name,
                                                 std::span<const Value> args) {
  return call_special_method(m, self, name, args);
}
VmResult<Value> core_call_method(Machine& m, Value receiver, std::string_view name,
                                 std::span<const Value> args, Keywords kwargs) {
  const std::vector<KeywordArg> kw = to_core(kwargs);
  return call_method(m, receiver, name, args, kw);
}
std::optional<VmResult<Value>> core_call_native_method(Machine& m, Value native,
                                                       std::string_view name,
                                                       std::span<const Value> args,
                                                       Keywords kwargs) {
  const std::vector<KeywordArg> kw = to_core(kwargs);
  return call_native_method(m, native, name, args, kw);
}
// An answer from instance_getattr ends the search. class_getattr_plain is asked when there is
// none, so the order of the two lines decides which one wins for a name both know.
std::optional<VmResult<Value>> core_instance_attr_plain(Machine& m, Value v, std::string_view name) {
  if (auto r = instance_getattr(m, v, name, false)) return r;
  return class_getattr_plain(m, v, name);
}
VmResult<Value> core_module_function(Machine& m, uint16_t index, std::span<const Value> args,
                                     Keywords kwargs) {
  const std::vector<KeywordArg> kw = to_core(kwargs);
  // An empty optional means the call was not taken up at all and turns into the missing_service
  // error. A result that is present, be it a value or an error, is moved out as it stands.
  if (std::optional<VmResult<Value>> r = call_module_function(m, index, args, kw)) return std::move(*r);
  return vesk_pal::fail(missing_service("call_module_function"));
}
VmResult<Value> core_native_function(Machine& m, uint16_t module, uint16_t entry,
                                     std::span<const Value> args, Keywords kwargs) {
  const std::vector<KeywordArg> kw = to_core(kwargs);
  // The same rule as in core_module_function, for a function named by its module and entry
  // indexes. missing_service ignores the text it is given, so both fallbacks end in the same
  // error.
  if (std::optional<VmResult<Value>> r = call_native_function(m, module, entry, args, kw))
    return std::move(*r);
  return vesk_pal::fail(missing_service("call_native_function"));
}
#endif

#ifdef VORARA_HAVE_ITEMS
// make_iterator works on the heap alone; this adapter gives it the signature with a Machine that
// the table's slot needs.
VmResult<Value> core_make_iterator(Machine& m, Value v) {
  return make_iterator(m.heap, v);
}
#endif

#ifdef VORARA_HAVE_ITERATION
// Builtin iterables are collected natively; generators and script iterables (a class's
// __iter__, _vp_iter_) through the machine's iteration protocol.
VmResult<std::vector<Value>> core_collect_iterable(Machine& m, Value v) {
  // collect_iterable is handed the heap and no machine, so it has nothing to run script code with.
  // Generators and values with a script class must therefore be picked out before it is reached.
  if (heap_kind(m.heap, v) == HeapKind::Generator || has_script_class(m.heap, v)) return iterate_all(m, v);
  return collect_iterable(m.heap, v);
}
#endif

// Fills the slots whose component is present and leaves the others as ObjectCalls sets them up.
// Users such as call_found, base_init and hash_value test a slot before they call through it, and
// new users should do the same.
ObjectCalls make_core_calls() {
  ObjectCalls c;
#ifdef VORARA_HAVE_CORE_CALLS
  c.call_object = &core_call_object;
  c.call_special = &core_call_special;
  c.get_attr = [](Machine& m, Value v, std::string_view name) { return get_attr(m, v, name); };
  c.get_attr_or_miss = [](Machine& m, Value v, std::string_view name, bool* missing) {
    return get_attr_or_miss(m, v, name, missing);
  };
  c.set_attr = [](Machine& m, Value v, std::string_view name, Value value) {
    return set_attr(m, v, name, value);
  };
  c.call_method = &core_call_method;
  c.call_native_method = &core_call_native_method;
  c.prepare_key_hash = [](Machine& m, Value key) { return register_hash_key(m, key); };
  c.get_item = [](Machine& m, Value container, Value key) { return get_item(m, container, key); };
  c.set_item = [](Machine& m, Value container, Value key, Value value) {
    return set_item(m, container, key, value);
  };
  c.del_item = [](Machine& m, Value container, Value key) { return del_item(m, container, key); };
  c.instance_attr_plain = &core_instance_attr_plain;
  c.class_attrs_changed = [](Machine& m) { class_attrs_changed(m); };
  c.call_module_function = &core_module_function;
  c.call_native_function = &core_native_function;
#endif
#ifdef VORARA_HAVE_ITEMS
  // Items, iteration and imports are each tested for apart from the call services, so these slots
  // can be filled while the ones above are not.
  c.make_iterator = &core_make_iterator;
#endif
#ifdef VORARA_HAVE_ITERATION
  c.collect_iterable = &core_collect_iterable;
#endif
#ifdef VORARA_HAVE_IMPORTS
  c.import_module = [](Machine& m, std::string_view name) { return import_module(m, name); };
#endif
  return c;
}

}  // namespace

const ObjectCalls& core_object_calls() {
  // Built on the first call and shared by all machines from then on. That works because the
  // functions in it keep no state and get their machine as an argument.
  static const ObjectCalls calls = make_core_calls();
  return calls;
}

const ObjectCalls& machine_object_calls(const Machine& m) {
  // A machine's own table replaces the core's table as a whole. Slots are not merged: one left
  // empty in the machine's table does not fall back to the core's function.
  return m.object_calls ? *m.object_calls : core_object_calls();
}

#ifdef VORARA_HAVE_CORE_CALLS
// The services the core's dispatchers route to.
VmResult<Value> call_class(Machine& m, Value cls, std::span<const Value> args,
                           std::span<const KeywordArg> kwargs) {
  // This overload differs from the one in instances.cpp by its keyword type and by having no table
  // parameter. It converts the keywords, picks the machine's table and leaves the construction to
  // the other; kw stays alive until that call returns.
  const std::vector<ValueKeyword> kw = from_core(kwargs);
  return call_class(m, machine_object_calls(m), cls, args, kw);
}
VmResult<Value> new_base_op(Machine& m, Value value, std::string_view op) {
  return make_base_op(m, value, op);
}
VmResult<Value> new_type_method(Machine& m, std::string_view op, BuiltinId type) {
  return make_type_method(m, op, type);
}
VmResult<Value> new_bound_native(Machine& m, std::string_view name, std::string_view owner,
                                 Value obj) {
  // The bound object keeps obj for as long as it lives, so it needs a reference of its own. The
  // name and owner are copied into strings for the same reason, as the views may point at text
  // that goes away sooner.
  incref(m.heap, obj);
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<BoundNative>(
                                obj, std::string(name), std::string(owner))});
}
VmResult<Value> native_getattr(Machine& m, Value native, std::string_view name) {
  // A present result is final, even when it is an error. An empty one means the name is unknown
  // and gives the AttributeError: for name "foo" on a type "T" it reads 'T' object has no
  // attribute 'foo'.
  if (std::optional<VmResult<Value>> r = native_attribute(m, native, name)) return std::move(*r);
  return vesk_pal::fail(pyerr_new(
      "AttributeError",
      vesk_pal::cat("'", type_name(m.heap, native), "' object has no attribute '", name, "'")));
}
#endif

}  // namespace vorara_max
