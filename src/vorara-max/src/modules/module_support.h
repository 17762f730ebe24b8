// The helpers the builtin module functions share: the arity rule, argument conversion of
// numbers and path texts, keyword lookup, and the module bodies the dispatcher routes to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform-hostfs/hostfs.h"
#include "vorara-max/errors.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Heap;
struct Machine;

// TypeError "{q}() 的参数个数不对（{n} 个）".
PyErr arity_error(std::string_view q, size_t n);
// That error unless minimum <= n <= maximum. Inline: every module function runs it.
inline std::optional<PyErr> check_arity(std::string_view q, size_t n, size_t minimum,
                                        size_t maximum) {
  if (n >= minimum && n <= maximum) return std::nullopt;
  return arity_error(q, n);
}

// A float as it is, a bool as 0.0 or 1.0, an int converted (OverflowError when it does not
// fit); TypeError "{q}：must be real number, not {type}" for anything else. __float__ and
// __index__ are not consulted.
VmResult<double> math_arg_to_f64_slow(const Heap& heap, Value v, std::string_view q);
inline VmResult<double> math_arg_to_f64(const Heap& heap, Value v, std::string_view q) {
  if (v.is_float()) return v.as_double();
  if (v.is_small_int()) return static_cast<double>(v.as_small_int());
  return math_arg_to_f64_slow(heap, v, q);
}

// A float result; ValueError "math domain error" when `domain_ok` is false.
VmResult<Value> math_result(bool domain_ok, double x);

// The text of a str, or of a pathlib path object; TypeError "{label}：expected str, not
// {type}" for anything else.
VmResult<std::string> arg_to_path_text(const Heap& heap, Value v, std::string_view label);
// The path text of a pathlib path object; none for every other value.
std::optional<std::string> path_object_text(const Heap& heap, Value v);

// The keyword argument called exactly `name`, or null.
const KeywordArg* kwarg_find(std::span<const KeywordArg> kwargs, std::string_view name);

// The VM's working directory: its own when set, else the process's.
vesk_pal::Result<std::string, platform_hostfs::HostError> vm_current_dir(const Machine& m);
// os.chdir: the process's directory without a VM working directory; with one, the canonical
// form of the target, which must be an existing directory (else "not a directory"), replaces
// it. Errors are already converted for `path`.
VmResult<void> vm_change_dir(Machine& m, std::string_view path);
// The names of a listing as str values sorted by their bytes (a name before every longer
// name it begins), in a new list.
Value collect_dir_names(Machine& m, std::vector<std::string> names);
// The seconds since 1970 of a Windows file time; 0.0 for an earlier or absent time.
double file_time_to_seconds(std::optional<uint64_t> ticks);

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
