// The object-model services of the call machinery: routes to the components that implement
// them (converting keyword arguments and passing the call services they need), and stand-ins
// where a component is not part of the machine. A stand-in answers the unknown-code error of
// the instruction that needs it (or "not handled" where the dispatcher can go on), so that a
// program using it fails cleanly.
#include "machine/calls_internal.h"
#include "machine/inline_builtins.h"
#include "modules/file_object.h"
#include "machine/internal.h"
#include "vorara-max/dict.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"
#include "vorara/isa.h"

#if __has_include("vorara-max/classes/object_calls.h")
#define VORARA_HAVE_CLASSES 1
#endif
#if __has_include("vorara-max/machine/builtins.h")
#include "vorara-max/machine/builtins.h"
#define VORARA_HAVE_BUILTINS 1
#endif
#if __has_include("vorara-max/cont/methods.h") && __has_include("vorara-max/cont/items.h") && \
    __has_include("vorara-max/cont/sort.h")
#include "vorara-max/cont/items.h"
#include "vorara-max/cont/methods.h"
#include "vorara-max/cont/script_calls.h"
#include "vorara-max/cont/sort.h"
#define VORARA_HAVE_CONTAINERS 1
#endif
#if __has_include("vorara-max/machine/modules.h")
#include "vorara-max/machine/modules.h"
#define VORARA_HAVE_MODULES 1
#endif
#if __has_include("vorara-max/machine/gen.h")
#include "vorara-max/machine/gen.h"
#define VORARA_HAVE_GENERATORS 1
#endif
#if __has_include("vorara-max/machine/iter.h")
#include "vorara-max/machine/iter.h"
#define VORARA_HAVE_ITERATION 1
#endif

namespace vorara_max {

namespace {

using vorara::ExtOp;

[[maybe_unused]] PyErr missing(ExtOp op) {
  return unknown_extended(static_cast<uint16_t>(op));
}

[[maybe_unused]] std::vector<ValueKeyword> value_keywords(std::span<const KeywordArg> kwargs) {
  std::vector<ValueKeyword> out;
  out.reserve(kwargs.size());
  for (const KeywordArg& k : kwargs) out.push_back({k.name, k.value});
  return out;
}

#ifdef VORARA_HAVE_CONTAINERS
#ifdef VORARA_HAVE_ITERATION
VmResult<std::optional<Value>> next_of_iterator(Machine& m, Value iterator) {
  VmResult<IterStep> step = iter_next(m, iterator);
  if (!step) return vesk_pal::fail(std::move(step.error()));
  if (!step->produced) return std::optional<Value>();
  return std::optional<Value>(step->value);
}
#endif
const ScriptCalls& script_calls() {
  static const ScriptCalls calls = [] {
    ScriptCalls c;
    c.special = &special_method_call;
    c.call = &call_script_function;
    c.call_each = &call_script_function_each;
    c.plain_method = &plain_special_method;
#ifdef VORARA_HAVE_ITERATION
    c.next = &next_of_iterator;
#endif
    return c;
  }();
  return calls;
}
#endif

}  // namespace

std::vector<HostValue> values_to_host(Machine& m, std::span<const Value> values) {
  std::vector<HostValue> out;
  out.reserve(values.size());
  for (Value v : values) out.push_back(to_host_value(m, v));
  return out;
}

// --- classes, instances and method objects ---------------------------------------------------

#ifndef VORARA_HAVE_CLASSES
VmResult<Value> call_class(Machine&, Value, std::span<const Value>, std::span<const KeywordArg>) {
  return vesk_pal::fail(missing(ExtOp::CALL_OBJ));
}
VmResult<Value> new_base_op(Machine&, Value, std::string_view) {
  return vesk_pal::fail(missing(ExtOp::GETATTR));
}
VmResult<Value> new_type_method(Machine&, std::string_view, BuiltinId) {
  return vesk_pal::fail(missing(ExtOp::GETATTR));
}
VmResult<Value> new_bound_native(Machine&, std::string_view, std::string_view, Value) {
  return vesk_pal::fail(missing(ExtOp::GETATTR));
}
VmResult<Value> native_getattr(Machine&, Value, std::string_view) {
  return vesk_pal::fail(missing(ExtOp::GETATTR));
}
#endif

// --- builtins and native argument binding ----------------------------------------------------

#ifdef VORARA_HAVE_BUILTINS
namespace {
std::optional<VmResult<Value>> class_hook(Machine& m, Value cls, std::string_view hook) {
  return call_class_method(m, cls, hook, std::nullopt);
}

VmResult<std::optional<Value>> next_item(Machine& m, Value iterator) {
  VmResult<IterStep> step = iter_next(m, iterator);
  if (!step) return vesk_pal::fail(std::move(step.error()));
  if (!step->produced) return std::optional<Value>();
  return std::optional<Value>(step->value);
}
}  // namespace

namespace {
const BuiltinCallServices& builtin_services() {
  static const BuiltinCallServices services = [] {
    BuiltinCallServices s;
    s.special = &special_method_call;
    s.class_hook = &class_hook;
    s.materialise = &materialise_iterable_args;
    s.call = &call_script_function;
    s.call_each = &call_script_function_each;
    s.next = &next_item;
    s.plain_method = &plain_special_method;
    return s;
  }();
  return services;
}
}  // namespace

VmResult<Value> call_builtin(Machine& m, BuiltinId id, std::span<const Value> args,
                             std::span<const KeywordArg> kwargs) {
  // Most calls pass no keywords: no list of them to build.
  if (kwargs.empty())
    return call_builtin(m, id, args, std::span<const ValueKeyword>(), builtin_services());
  const std::vector<ValueKeyword> kw = value_keywords(kwargs);
  return call_builtin(m, id, args, std::span<const ValueKeyword>(kw), builtin_services());
}

VmResult<Value> call_builtin_keywords(Machine& m, BuiltinId id, std::span<const Value> args,
                                      std::span<const ValueKeyword> kwargs) {
  return call_builtin(m, id, args, kwargs, builtin_services());
}
#else
// The builtins the first programs need: print with sep and end, str, repr and the builtin
// exception classes.
VmResult<Value> call_builtin(Machine& m, BuiltinId id, std::span<const Value> args,
                             std::span<const KeywordArg> kwargs) {
  const auto unknown = [] { return vesk_pal::fail(missing(ExtOp::CALL_OBJ)); };
  if (!kwargs.empty() && id.variant != Builtin::Print) return unknown();
  switch (id.variant) {
    case Builtin::Print: {
      std::string sep = " ";
      std::string end = "\n";
      for (const KeywordArg& k : kwargs) {
        if (k.name == "sep" || k.name == "end") {
          std::string& target = k.name == "sep" ? sep : end;
          if (const StrObject* t = heap_get<StrObject>(m.heap, k.value))
            target = t->text;
          else if (!k.value.is_none())
            return vesk_pal::fail(
                pyerr_new("TypeError", k.name + " must be None or a string, not " +
                                           std::string(type_name(m.heap, k.value))));
        } else if (k.name == "flush") {
        } else if (k.name == "file") {
          return unknown();
        } else {
          return vesk_pal::fail(pyerr_new(
              "TypeError", "'" + k.name + "' is an invalid keyword argument for print()"));
        }
      }
      std::string text;
      for (size_t i = 0; i < args.size(); ++i) {
        if (i) text += sep;
        text += object_str(m, args[i]);
      }
      text += end;
      if (m.host) m.host->write_output(text);
      return Value::none();
    }
    case Builtin::Str:
      if (args.size() > 1) break;
      return heap_new_str(m.heap, args.empty() ? std::string() : object_str(m, args[0]));
    case Builtin::Repr:
      if (args.size() != 1)
        return vesk_pal::fail(pyerr_new(
            "TypeError",
            "repr() takes exactly one argument (" + std::to_string(args.size()) + " given)"));
      return heap_new_str(m.heap, value_repr(m.heap, args[0]));
    case Builtin::Exc: {
      if (id.byte >= kBuiltinExceptionCount) break;
      std::vector<Value> held(args.begin(), args.end());
      for (Value a : held) incref(m.heap, a);
      return new_builtin_exception(m, os_error_class_for(id.byte, held), std::move(held));
    }
    default:
      break;
  }
  return unknown();
}

VmResult<Value> call_builtin_keywords(Machine& m, BuiltinId id, std::span<const Value> args,
                                      std::span<const ValueKeyword> kwargs) {
  std::vector<KeywordArg> named;
  named.reserve(kwargs.size());
  for (const ValueKeyword& k : kwargs) named.push_back({k.name, k.value});
  return call_builtin(m, id, args, named);
}
#endif

// --- builtin types -------------------------------------------------------------------------

#ifdef VORARA_HAVE_CONTAINERS
std::optional<VmResult<Value>> call_builtin_method(Machine& m, Value receiver, std::string_view name,
                                                   std::span<const Value> args,
                                                   std::span<const KeywordArg> kwargs) {
  const std::vector<ValueKeyword> kw = value_keywords(kwargs);
  return call_builtin_method(m, script_calls(), receiver, name, args, kw);
}
std::optional<VmResult<Value>> call_list_method(Machine& m, Value list, ListMethodCode code,
                                                std::string_view name, std::span<const Value> args) {
  return list_method_of_code(m, script_calls(), list, code, name, args, {});
}
VmResult<Value> get_item(Machine& m, Value container, Value key) {
  VmResult<Value> r = get_item(m.heap, container, key);
  if (!r && r.error().kind == "KeyError" && heap_kind(m.heap, unwrap_vp_value(m.heap, container)) == HeapKind::Dict)
    return vesk_pal::fail(missing_key_error(m, r.error(), key));
  return r;
}
VmResult<void> set_item(Machine& m, Value container, Value key, Value value) {
  return set_item(m.heap, container, key, value);
}
VmResult<void> del_item(Machine& m, Value container, Value key) {
  VmResult<void> r = del_item(m.heap, container, key);
  if (!r && r.error().kind == "KeyError" && heap_kind(m.heap, unwrap_vp_value(m.heap, container)) == HeapKind::Dict)
    return vesk_pal::fail(missing_key_error(m, r.error(), key));
  return r;
}
VmResult<void> list_sort_script(Machine& m, std::vector<Value>& items, Value key, bool reverse) {
  return list_sort(m, script_calls(), items, key, reverse);
}
#else
std::optional<VmResult<Value>> call_list_method(Machine&, Value, ListMethodCode, std::string_view,
                                                std::span<const Value>) {
  return std::nullopt;
}
// Values whose methods the builtin types answer; every other receiver is not handled.
std::optional<VmResult<Value>> call_builtin_method(Machine& m, Value receiver, std::string_view,
                                                   std::span<const Value>,
                                                   std::span<const KeywordArg>) {
  switch (heap_kind(m.heap, receiver)) {
    case HeapKind::Str:
    case HeapKind::Bytes:
    case HeapKind::ByteArray:
    case HeapKind::BigInt:
    case HeapKind::List:
    case HeapKind::Tuple:
    case HeapKind::Dict:
    case HeapKind::Set:
      return VmResult<Value>(vesk_pal::fail(missing(ExtOp::CALL_METHOD)));
    case HeapKind::Free:
      if (!receiver.is_unbound()) return VmResult<Value>(vesk_pal::fail(missing(ExtOp::CALL_METHOD)));
      return std::nullopt;
    default:
      return std::nullopt;
  }
}
VmResult<Value> get_item(Machine&, Value, Value) {
  return vesk_pal::fail(missing(ExtOp::GETITEM));
}
VmResult<void> set_item(Machine&, Value, Value, Value) {
  return vesk_pal::fail(missing(ExtOp::SETITEM));
}
VmResult<void> del_item(Machine&, Value, Value) {
  return vesk_pal::fail(missing(ExtOp::DELITEM));
}
VmResult<void> list_sort_script(Machine&, std::vector<Value>&, Value, bool) {
  return vesk_pal::fail(missing(ExtOp::CALL_METHOD));
}
#endif

std::optional<VmResult<Value>> sorted_with_keywords(Machine& m, Value arg,
                                                    std::span<const ValueKeyword> kwargs) {
#ifdef VORARA_HAVE_CONTAINERS
  Heap& heap = m.heap;
  Value key = Value::none();
  bool reverse = false;
  for (const ValueKeyword& k : kwargs) {
    if (k.name == "key") {
      key = k.value;
    } else if (k.name == "reverse" && (k.value.is_bool() || k.value.is_small_int())) {
      reverse = k.value.is_bool() ? k.value.as_bool() : k.value.as_small_int() != 0;
    } else {
      return std::nullopt;
    }
  }
  std::span<const Value> seq;
  std::vector<Value> keys;
  if (!collection_items_view(m, arg, keys, &seq)) return std::nullopt;
  // Without a key, items with a script ordering take the general path's own steps.
  if (key.is_none() && needs_script_compare(heap, seq)) return std::nullopt;
  // The items are held while the key function runs: it may change the source.
  std::vector<Value> items(seq.begin(), seq.end());
  for (Value x : items) incref(heap, x);
  if (VmResult<void> sorted = list_sort(m, script_calls(), items, key, reverse); !sorted) {
    for (Value x : items) value_decref(heap, x);
    return VmResult<Value>(vesk_pal::fail(std::move(sorted.error())));
  }
  return VmResult<Value>(heap_new_list(heap, std::move(items)));
#else
  (void)m;
  (void)arg;
  (void)kwargs;
  return std::nullopt;
#endif
}

std::optional<VmResult<Value>> file_method(Machine& m, Value file, std::string_view name,
                                           std::span<const Value> args,
                                           std::span<const KeywordArg>) {
  return file_call_method(m, file, name, args);
}

// --- modules, iteration and generators -------------------------------------------------------

#ifndef VORARA_HAVE_GENERATORS
VmResult<Value> generator_method(Machine&, Value, std::string_view, std::span<const Value>) {
  return vesk_pal::fail(missing(ExtOp::CALL_METHOD));
}
#endif
#ifndef VORARA_HAVE_ITERATION
VmResult<std::optional<std::vector<Value>>> materialise_iterable_args(Machine& m,
                                                                      std::span<const Value> args,
                                                                      bool) {
  for (Value a : args)
    if (heap_kind(m.heap, a) == HeapKind::Generator) return vesk_pal::fail(missing(ExtOp::GET_ITER));
  return std::optional<std::vector<Value>>();
}
#endif
#ifndef VORARA_HAVE_MODULES
VmResult<Value> module_getattr(Machine&, Value, std::string_view) {
  return vesk_pal::fail(missing(ExtOp::GETATTR));
}
VmResult<Value> script_module_getattr(Machine&, uint16_t, std::string_view) {
  return vesk_pal::fail(missing(ExtOp::GETATTR));
}
std::optional<BuiltinId> builtin_type_attr(Builtin, std::string_view) {
  return std::nullopt;
}
// Every name counts as a method, so that reading one reaches the method objects' stand-ins.
bool builtin_method_names(std::string_view, std::string_view) {
  return true;
}
#endif

}  // namespace vorara_max
