// call_builtin: the one pipeline through which every builtin object is called (keyword
// check, materialised iterable arguments, the special-method path, unwrapping of
// builtin-subclass instances) and then the body of the builtin its id selects.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorara-max/builtin_id.h"
#include "vorara-max/errors.h"
#include "vorara-max/host.h"
#include "vorara-max/ops/special.h"

namespace vorara_max {

struct Machine;
struct Heap;

// What the pipeline needs of the call machinery. A missing service makes the calls that need
// it fail with a clear error instead of being answered without the user's methods.
struct BuiltinCallServices {
  // call_special_method: the method of the value's class (a class's metaclass, a native
  // object's table) called with the value first; absent when there is none.
  SpecialMethodCall special = nullptr;
  // call_class_hook: the class attribute `hook` (unwrapped from staticmethod / classmethod)
  // called with the class; absent when the class has no such attribute.
  std::optional<VmResult<Value>> (*class_hook)(Machine& m, Value cls, std::string_view hook) =
      nullptr;
  // materialise_iterable_args: for each argument that is a generator (or, when `ordinary`,
  // defines __iter__ or is a class with _vp_iter_), a new list of all its items; the
  // returned list holds one reference per value; absent when nothing was replaced.
  VmResult<std::optional<std::vector<Value>>> (*materialise)(Machine& m,
                                                             std::span<const Value> args,
                                                             bool ordinary) = nullptr;
  // call_from_native: the key functions of sorted, min and max, the functions of map and
  // filter.
  VmResult<Value> (*call)(Machine& m, Value callable, std::span<const Value> args) = nullptr;
  // iterator_next: the next item of a generator or script iterator for next(); none at the end.
  VmResult<std::optional<Value>> (*next)(Machine& m, Value iterator) = nullptr;
  // plain_special_method: the script function an instance's class finds for a special method.
  std::optional<Value> (*plain_method)(Machine& m, Value self, std::string_view name) = nullptr;
  // call_script_function_each: a key function called for every item of a sort.
  VmResult<void> (*call_each)(Machine& m, Value callable, std::span<const Value> items,
                              std::vector<Value>& out) = nullptr;
};

// Calls builtin `id`; the arguments are borrowed, the result is a new reference.
VmResult<Value> call_builtin(Machine& m, const BuiltinId& id, std::span<const Value> args,
                             std::span<const ValueKeyword> kwargs,
                             const BuiltinCallServices& services = {});

// "{name}() takes exactly {min} argument(s) ({given} given)" or "… {min} to {max} arguments …".
PyErr arity_error(std::string_view name, size_t given, size_t min, size_t max);

// The keyword names a builtin accepts ("sep", "end", "file", "flush" for print); Dict accepts
// any and ClassNew and TvCall take theirs before the check.
std::span<const std::string_view> kw_allowed_names(Builtin variant);

// Whether the value, or an item, key or element of a list, tuple, dict or set inside it down to
// nesting depth 20, has a class (a class's metaclass, a native object's table) with __str__ or
// __repr__.
bool needs_special_text(const Heap& heap, Value v);

}  // namespace vorara_max
