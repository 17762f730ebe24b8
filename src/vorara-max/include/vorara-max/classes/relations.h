// vars(), dir() and hash() of values, and the class relation behind issubclass.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorara-max/builtin_id.h"

#include "vorara-max/classes/object_calls.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;

// A new dict snapshot of the value's own attributes ("__vp_value__" left out); TypeError
// "vars() argument must have __dict__ attribute" for values without an attribute list.
VmResult<Value> vars_dict(Machine& m, Value v);

// The attribute names of the value and its classes, sorted by bytes, each once. Values
// without attribute lists (numbers, texts, builtin containers, functions ...) have none.
std::vector<std::string> dir_names(Machine& m, Value v);
// A new list of new str objects.
Value names_to_str_objects(Machine& m, const std::vector<std::string>& names);

// hash(value): instance __hash__ methods run first (through the call layer); TypeError
// "unhashable type: '{type}'" for values that cannot be keys. -1 becomes -2.
VmResult<Value> hash_value(Machine& m, const ObjectCalls& calls, Value v);

// The Native id of the first class entry of that name in the native module tables, searched
// module by module and entry by entry; none when no native class has the name.
std::optional<BuiltinId> find_native_class(std::string_view name);
// The name of a native entry ("Path", "date.today"), as isinstance compares type names.
std::string_view native_entry_name(const BuiltinId& id);

}  // namespace vorara_max
