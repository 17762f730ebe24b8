// The services of the object model, the builtin types and the modules that calls, attribute
// lookup and method dispatch hand work to. Each belongs to the component that implements that
// subject; the call machinery only routes to them, in the order its dispatchers fix. Where a
// component is not part of the machine, its service answers the unknown-code error of the
// instruction that needs it (or "not handled" where a dispatcher can go on).
//
// Every function borrows its arguments and returns new references. An optional result that is
// absent means "not handled here": the dispatcher goes on with its next step.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vorara-max/builtin_id.h"
#include "vorara-max/errors.h"
#include "vorara-max/list_method_code.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct NativeEntry;
struct Signature;

// --- classes, instances and method objects ---------------------------------------------------

// Calling a class once a metaclass __call__ has declined: `_vp_call_`, `__new__`, builtin
// bases, a fresh instance and `__init__`.
VmResult<Value> call_class(Machine& m, Value cls, std::span<const Value> args,
                           std::span<const KeywordArg> kwargs);
// The method objects of builtin values: a method-wrapper for an operator dunder of `value`, a
// method descriptor read from a builtin type, a bound builtin method of `obj`.
VmResult<Value> new_base_op(Machine& m, Value value, std::string_view op);
VmResult<Value> new_type_method(Machine& m, std::string_view op, BuiltinId type);
VmResult<Value> new_bound_native(Machine& m, std::string_view name, std::string_view owner,
                                 Value obj);
// The attribute read of a native object; it always answers.
VmResult<Value> native_getattr(Machine& m, Value native, std::string_view name);

// --- builtins and native argument binding ----------------------------------------------------

VmResult<Value> call_builtin(Machine& m, BuiltinId id, std::span<const Value> args,
                             std::span<const KeywordArg> kwargs);

// --- builtin types -------------------------------------------------------------------------

// The methods of str, bytes, bytearray, list, tuple, dict, set, int and float values.
std::optional<VmResult<Value>> call_builtin_method(Machine& m, Value receiver,
                                                   std::string_view name,
                                                   std::span<const Value> args,
                                                   std::span<const KeywordArg> kwargs);
// The list method `code` (list_call_is_direct for the arguments) of an exact list, `name`
// its name for the errors; none where this profile has no list methods.
std::optional<VmResult<Value>> call_list_method(Machine& m, Value list, ListMethodCode code,
                                                std::string_view name, std::span<const Value> args);
// value[key], value[key] = x and del value[key] on builtin containers (and instances of
// builtin subclasses); the not-subscriptable TypeError for other values.
VmResult<Value> get_item(Machine& m, Value container, Value key);
VmResult<void> set_item(Machine& m, Value container, Value key, Value value);
VmResult<void> del_item(Machine& m, Value container, Value key);
// Sorts items taken out of a list (key: None for none); the items come back even on error.
VmResult<void> list_sort_script(Machine& m, std::vector<Value>& items, Value key, bool reverse);
std::optional<VmResult<Value>> file_method(Machine& m, Value file, std::string_view name,
                                           std::span<const Value> args,
                                           std::span<const KeywordArg> kwargs);

// --- modules, iteration and generators -------------------------------------------------------

// send, throw, close, __next__ and __iter__ of a generator; every other name is its error.
VmResult<Value> generator_method(Machine& m, Value generator, std::string_view name,
                                 std::span<const Value> args);
// Generator arguments (with `ordinary`, also script iterables) replaced by lists of their
// items, each returned value holding a reference; absent when nothing was replaced.
VmResult<std::optional<std::vector<Value>>> materialise_iterable_args(Machine& m,
                                                                      std::span<const Value> args,
                                                                      bool ordinary);
VmResult<Value> module_getattr(Machine& m, Value module, std::string_view name);
VmResult<Value> script_module_getattr(Machine& m, uint16_t module, std::string_view name);
// The class-level attributes of builtin type objects (str.maketrans, int.from_bytes, ...).
std::optional<BuiltinId> builtin_type_attr(Builtin type, std::string_view name);
// Whether `name` is a method of the builtin type named `type_name`.
bool builtin_method_names(std::string_view type_name, std::string_view name);
std::optional<VmResult<Value>> call_module_function(Machine& m, uint16_t number,
                                                    std::span<const Value> args,
                                                    std::span<const KeywordArg> kwargs);
// math's function of row `id` on `n` plain numbers (ints, bools, floats) where it answers
// without raising and without a big int: the answer the module body gives; false otherwise.
bool math_number_call(uint16_t id, const Value* args, uint32_t n, Value* out);
// `module.function(...)` for a function module's function, found by its names; none when the
// names are no row of the function table.
std::optional<VmResult<Value>> call_module_function_named(Machine& m, std::string_view module,
                                                          std::string_view function,
                                                          std::span<const Value> args,
                                                          std::span<const KeywordArg> kwargs);
std::optional<VmResult<Value>> call_native_function(Machine& m, uint16_t module, uint16_t function,
                                                    std::span<const Value> args,
                                                    std::span<const KeywordArg> kwargs);
// The same for an entry whose function is built and its parsed signature (a call site keeps
// both once it has found them).
VmResult<Value> call_native_entry(Machine& m, const NativeEntry& entry, const Signature& signature,
                                  std::span<const Value> args, std::span<const KeywordArg> kwargs);

// --- threads -------------------------------------------------------------------------------

// tv.ui(callable, args...) and tv.start_thread(callable, args...).
VmResult<Value> tv_ui(Machine& m, std::span<const Value> args);
VmResult<Value> tv_start_thread(Machine& m, std::span<const Value> args);

}  // namespace vorara_max
