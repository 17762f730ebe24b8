// Calls, attributes and method dispatch: how native code and the instructions call any
// callable, bind arguments to script functions, read and store attributes, dispatch method
// and special-method calls, register instance hashes, and run script code nested under native
// code.
//
// Every operation borrows its arguments; a returned Value is a new reference. An optional
// result that is absent means "not handled": the caller tries its next step.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorara-max/bigint.h"
#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;

// One keyword argument of a call, in the order written; the value is borrowed.
struct KeywordArg {
  std::string name;
  Value value;
};

// --- calling -------------------------------------------------------------------------------

// Calls any callable; a script function runs to its return in a nested loop.
VmResult<Value> call_object(Machine& m, Value callee, std::span<const Value> args,
                            std::span<const KeywordArg> kwargs = {});
// The entry of native callers (key functions, host events): positional arguments only.
VmResult<Value> call_from_native(Machine& m, Value callable, std::span<const Value> args);
// call_from_native for a callee that is most often a script function called again and again
// (a sort's comparisons and key functions): a plain positional call of a function with an
// object result enters its frame with the fewest steps; any other callee takes
// call_from_native.
VmResult<Value> call_script_function(Machine& m, Value function, std::span<const Value> args);
// call_script_function for each of `items` as the one argument, results appended to `out`:
// what does not change from one call to the next (the callee's plain entry, the native stack's
// room, the caller's location) is settled once for all of them.
VmResult<void> call_script_function_each(Machine& m, Value function, std::span<const Value> items,
                                         std::vector<Value>& out);
// Binds the arguments, enters the function and runs until that frame returns. Afterwards
// `location`, `top` (apart from the result) and the frame count are as they were.
VmResult<Value> run_nested_call(Machine& m, Value function, std::span<const Value> args,
                                std::span<const KeywordArg> kwargs);

// The parameter values of a script call in parameter order (each a new reference), the code
// to enter, and the function's closure cells (not referenced by this copy).
struct BoundCall {
  std::vector<Value> values;
  std::vector<Value> cells;
  uint16_t module = 0;
  uint16_t function = 0;
};
VmResult<BoundCall> bind_call_args(Machine& m, Value callee, std::span<const Value> args,
                                   std::span<const KeywordArg> kwargs);
// Releases the values of a binding that will not be entered.
void release_bound_call(Machine& m, BoundCall& call);

// --- method and special-method calls -------------------------------------------------------

// receiver.name(args, kwargs) for every kind of receiver.
VmResult<Value> call_method(Machine& m, Value receiver, std::string_view name,
                            std::span<const Value> args, std::span<const KeywordArg> kwargs = {});
// A dunder of a script class (through its class, or a class's metaclass) or a native object's
// method table; absent when there is no such method.
std::optional<VmResult<Value>> call_special_method(Machine& m, Value v, std::string_view name,
                                                   std::span<const Value> args,
                                                   std::span<const KeywordArg> kwargs = {});
bool has_special_method(Machine& m, Value v, std::string_view name);
// An instance or exception with a class, a class with a metaclass, or a native object with a
// dunder in its method table.
bool may_have_special_methods(const Machine& m, Value v);
// cls.name(cls[, arg]) for a name found on the class (a staticmethod or classmethod wrapper
// unwrapped); absent when `cls` is not a class or lacks the name.
std::optional<VmResult<Value>> call_class_method(Machine& m, Value cls, std::string_view name,
                                                 std::optional<Value> arg);
// A native object's method by name, its arguments bound by the method's signature.
std::optional<VmResult<Value>> call_native_method(Machine& m, Value receiver,
                                                  std::string_view name,
                                                  std::span<const Value> args,
                                                  std::span<const KeywordArg> kwargs);
// RuntimeError "没有宿主".
PyErr no_host_error();

// --- attributes ----------------------------------------------------------------------------

VmResult<Value> get_attr(Machine& m, Value v, std::string_view name);
// get_attr for callers that only ask whether the attribute is there (hasattr, getattr with a
// default): when an instance or a class plainly has no such attribute and no script hook is
// asked, *missing is set and none returned, without the AttributeError and its text. Any other
// miss fails as get_attr does.
VmResult<Value> get_attr_or_miss(Machine& m, Value v, std::string_view name, bool* missing);
// The lookup of an instance with a class (`hooks`: consult __getattribute__ and __getattr__);
// absent for any other value. `missing` as for get_attr_or_miss.
std::optional<VmResult<Value>> instance_getattr(Machine& m, Value instance, std::string_view name,
                                                bool hooks, bool* missing = nullptr);
// The lookup of a class without its metaclass's __getattribute__ and __getattr__ (what
// type.__getattribute__ does); absent for any other value.
std::optional<VmResult<Value>> class_getattr_plain(Machine& m, Value cls, std::string_view name);
// Whether a value kept in a class binds to an instance read through: a function, or a native
// entry marked as a method descriptor.
bool binds_to_instances(const Machine& m, Value v);
// A value found on class `owner` as read through `instance` (Value{0}: through the class).
VmResult<Value> bind_attribute(Machine& m, Value found, Value instance, Value owner);
// The class's own attributes, then those of its resolution order; the value is borrowed.
// Answers come from a per-machine cache that every class-attribute store invalidates.
std::optional<Value> class_lookup(Machine& m, Value cls, std::string_view name);
// Every change to a class's own attributes (a store, a deletion) must call this.
void class_attrs_changed(Machine& m);

VmResult<void> set_attr(Machine& m, Value target, std::string_view name, Value v);
// The plain store behind object.__setattr__: absent for targets other than instances and
// exceptions with a class, and classes.
std::optional<VmResult<void>> object_setattr(Machine& m, Value target, std::string_view name,
                                             Value v);

// --- hashing and searching -------------------------------------------------------------------

// Runs __hash__ (and __eq__ against equal-hash instances) for an instance whose class defines
// __hash__, also inside tuples, and records the result for the dict-key conversion.
VmResult<void> register_hash_key(Machine& m, Value v);
int64_t bigint_hash(const BigInt& n);
// A builtin value (a number, text, tuple …) that a dict's or set's table missed may still equal
// one of its keys: an instance whose class's __hash__ gave the value's hash and whose __eq__
// says so (`5 in {Key(5): 1}`). That key (a new reference), or none; never a hit for an
// instance probe (its own registration finds its equals) nor while no instance is registered.
// With `before`, only keys standing at table positions below it count.
VmResult<std::optional<Value>> equal_instance_key(Machine& m, Value container, Value probe,
                                                  size_t before = ~size_t{0});
// A set made or merged element by element keeps the first of two elements that `in` takes for
// one: each element at position `from` or later that is no instance and that an instance key
// standing before it equals by that key's __eq__ is removed. `set` is a new set no script code
// can reach yet; on an error it is released. Callers skip it while no instance is registered
// (`m.heap.registry.empty()`): there is nothing to ask then.
VmResult<Value> set_keep_first_equals(Machine& m, Value set, size_t from);
// A set looked for among the elements of a set (`{1} in s`, `s.discard({1})`) is looked for
// as the frozenset of its elements, the form a set has as an element: that frozenset (a new
// reference) with its hash registered, or none when `container` or `item` is no set.
VmResult<std::optional<Value>> set_item_as_frozenset(Machine& m, Value container, Value item);
// count, index and remove of lists and tuples through script equality.
VmResult<Value> sequence_search(Machine& m, Value receiver, std::string_view name, Value x);
// The hash test of every value (a list element by element) before a dict or set changes.
VmResult<void> check_hashable_all(Machine& m, std::span<const Value> values);

}  // namespace vorara_max
