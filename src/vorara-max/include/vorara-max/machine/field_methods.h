// Data classes' generated methods helped natively. The comparisons (__eq__, __lt__, __le__,
// __gt__, __ge__) are answered without running them, for callers that would otherwise enter a
// frame per comparison (a sort, an operator): the decorator marks each generated function with
// what it computes, and a call of a marked function that meets anything but the plain case
// runs the function itself. The generated __init__ has its positional case filled in one step.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vorara-max/objects.h"
#include "vorara-max/ops/compare.h"
#include "vorara-max/errors.h"

namespace vorara_max {

struct Machine;

// What a generated comparison computes for (self, other) of one class: the named fields of
// both, in order, until a pair that is neither identical nor equal; that pair decides by `<`
// (Lt, Le), by `>` (Gt, Ge) or as unequal (Eq). With no such pair: Eq, Le and Ge are true.
// The function reads its fields through the builtins `type` and `getattr` of its module
// (`type_name` and `getattr_name` are their places in that module's name list).
// An enumeration's == and != (`identity` not None) compare no fields: their members are one
// object per value, so the answer is the operands' identity (`op` Eq or Ne), for any right
// operand (Any) or for one of the left operand's own class (SameClass).
enum class IdentityRule : uint8_t { None, SameClass, Any };
struct FieldComparison {
  CompareCode op = CompareCode::Eq;
  IdentityRule identity = IdentityRule::None;
  std::vector<SharedName> names;
  uint16_t module_index = 0;
  uint32_t type_name = 0;
  uint32_t getattr_name = 0;
};

// The function's result when it is plain to give: 1 (True) or 0 (False). -1 when the function
// must run: the operands are not two instances of one class without attribute hooks or
// descriptors that hold every field themselves, a pair to compare is not two ints, floats
// (no NaN) or strs, or its module's `type` or `getattr` is not the builtin. Nothing is read
// that running the function would not read, and nothing changes.
int field_compare(Machine& m, const FieldComparison& c, Value self, Value other);

// `_identity_compare(function, op, any_class)`: marks an enumeration's __eq__ (op "==") or
// __ne__ ("!=") of the enum module as the operands' identity, for any right operand when
// `any_class` is true, else for one of the left operand's class. A function of any other
// module stays unmarked.
VmResult<void> mark_identity_comparison(Machine& m, Value function, Value op, Value any_class);

// The comparison `function` is marked with, or null.
const FieldComparison* field_comparison_of(const Heap& heap, Value function);

// `_field_compare(function, names, op)`: marks a function of the data class module as the
// comparison of the fields `names` (a tuple of strs) by `op` ("==", "<", "<=", ">", ">=").
// A function of any other module stays unmarked.
VmResult<void> mark_field_comparison(Machine& m, Value function, Value names, Value op);

// `_fill_fields(self, args, plan, missing, kwargs=None)`: the generated __init__'s common
// case. `plan` is a list of (name, default, factory) per field and `args` a tuple no longer
// than it; `kwargs`, a dict or None, names fields the positional arguments leave. Each field
// gets its argument, else its keyword's value, else its default, else what its factory makes,
// stored in field order as object.__setattr__ stores. False, with nothing done, when a field
// has none of them, its factory is not a builtin, or a keyword names no field left (the
// script takes its own path and raises the binding errors); errors of the stores and
// factories raise.
VmResult<Value> fill_fields(Machine& m, Value self, Value args, Value plan, Value missing,
                            Value kwargs);

// `_field_init(function, plan, missing)`: marks a generated __init__ of the data class module
// (one without __post_init__ whose fields all bind positionally) with the arguments its
// _fill_fields call takes. A function of any other module stays unmarked.
VmResult<void> mark_field_init(Machine& m, Value function, Value plan, Value missing);

// The call of class `cls` whose __init__ is `init`, marked by mark_field_init, with the
// positional arguments `args` and the keywords `pairs` (name, value, name, value …): the new
// instance with its fields filled, as the __init__'s _fill_fields would fill them. Value{0}
// (nothing made) when that __init__ must run instead.
VmResult<Value> construct_with_fields(Machine& m, Value cls, const FunctionRecord& init,
                                      std::span<const Value> args, std::span<const Value> pairs = {});

}  // namespace vorara_max
