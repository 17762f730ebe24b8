// The helpers the builtin module functions share: the arity rule, argument conversion of
// numbers and path texts, keyword lookup, and the module bodies the dispatcher routes to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Heap;
struct Machine;

// TypeError "{q}() 的参数个数不对（{n} 个）" unless minimum <= n <= maximum.
std::optional<PyErr> check_arity(std::string_view q, size_t n, size_t minimum, size_t maximum);

// A float as it is, a bool as 0.0 or 1.0, an int converted (OverflowError when it does not
// fit); TypeError "{q}：must be real number, not {type}" for anything else. __float__ and
// __index__ are not consulted.
VmResult<double> math_arg_to_f64(const Heap& heap, Value v, std::string_view q);

// A float result; ValueError "math domain error" when `domain_ok` is false.
VmResult<Value> math_result(bool domain_ok, double x);

// The text of a str, or of a pathlib path object; TypeError "{label}：expected str, not
// {type}" for anything else.
VmResult<std::string> arg_to_path_text(const Heap& heap, Value v, std::string_view label);
// The path text of a pathlib path object; none for every other value.
std::optional<std::string> path_object_text(const Heap& heap, Value v);

// The keyword argument called exactly `name`, or null.
const KeywordArg* kwarg_find(std::span<const KeywordArg> kwargs, std::string_view name);

// AttributeError "{q} 还没有实现": the guard for an id that no body answers.
PyErr module_function_missing(std::string_view q);

// The bodies of the function modules, by function id; `q` is the qualified name.
using ModuleBodyArgs = std::span<const Value>;
using ModuleBodyKwargs = std::span<const KeywordArg>;
VmResult<Value> math_function(Machine& m, uint16_t id, std::string_view q, ModuleBodyArgs args,
                              ModuleBodyKwargs kwargs);
VmResult<Value> os_function(Machine& m, uint16_t id, std::string_view q, ModuleBodyArgs args,
                            ModuleBodyKwargs kwargs);
VmResult<Value> os_path_function(Machine& m, uint16_t id, std::string_view q,
                                 ModuleBodyArgs args);
VmResult<Value> sys_function(Machine& m, uint16_t id, std::string_view q, ModuleBodyArgs args);
VmResult<Value> gc_function(Machine& m, uint16_t id, std::string_view q, ModuleBodyArgs args,
                            ModuleBodyKwargs kwargs);

}  // namespace vorara_max
