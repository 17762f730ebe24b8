// Modules: import from the four sources in their fixed order (system modules, native modules,
// the embedded library, the host's project modules), attributes of builtin, native and script
// modules, the class-level attributes and method names of the builtin types, and the
// environment snapshot behind os.environ.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorara-max/builtin_id.h"
#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara {
struct CompiledProgram;
}

namespace vorara_max {

struct Machine;
struct FunctionMetadata;

// Every function of a compiled image with its parameter names (stars kept) and defaults, as
// the loader takes them; the table starts with function 1 (function 0 is the module body).
std::vector<FunctionMetadata> function_metadata_list(const vorara::CompiledProgram& program);

// --- import ------------------------------------------------------------------------------

// The module object for `name`, or the error to raise (ModuleNotFoundError for a name no
// source provides; ImportError for a library module that fails). Only dotted names whose
// parts are identifiers reach the host's import hook.
VmResult<Value> import_module(Machine& m, std::string_view name);

// The code object of a library module, compiled, loaded and run on its first import; none
// when the library has no module of that name. A module whose body fails leaves the registry,
// so the next import compiles it again.
VmResult<std::optional<uint16_t>> import_embedded(Machine& m, std::string_view name);

// The source line of the instruction at `pc` of `function` in `module` when that module is a
// loaded library module; none for any other module.
std::optional<LibrarySourceLine> library_source_line(const Machine& m, uint16_t module, uint16_t function,
                                                     uint64_t pc);

// An attribute of the companion library module of builtin module `module` ("_vpx_" and the
// name with dots as underscores): none when there is no companion or it lacks the attribute.
VmResult<std::optional<Value>> companion_getattr(Machine& m, std::string_view module,
                                                 std::string_view name);

// The process environment as (name, value) texts in block order, without the machine's
// secret variables.
std::vector<std::pair<std::string, std::string>> environ_pairs(const Machine& m);
// Whether scripts must not see the environment variable `name` (os.environ, os.getenv).
bool is_secret_variable(const Machine& m, std::string_view name);

// Whether `name` is a dotted name whose parts are identifiers by the lexer's rules.
bool is_dotted_identifier(std::string_view name);

// The host's project module `name` (the machine must have a host): its code id; a failure is
// ModuleNotFoundError with the host's text, except that the exception which ended the
// module's own body is raised itself when the host's text is its rendering.
VmResult<uint16_t> import_through_host(Machine& m, std::string_view name);

// --- module attributes -------------------------------------------------------------------

inline constexpr std::string_view kSystemModules[] = {"os",   "gc",      "sys",     "math",
                                                      "json", "os.path", "builtins"};

// The system-module function table: entry n is (module, attribute); reading it gives the
// machine's Builtin object of variant Mod with payload n.
struct SystemFunction {
  std::string_view module;
  std::string_view name;
};
inline constexpr size_t kSystemFunctionCount = 64;
std::span<const SystemFunction> system_functions();

// An attribute of a named module (builtin or native); a new reference. A value the module
// makes itself is made once per machine, so reading it again gives the same object.
VmResult<Value> module_getattr(Machine& m, Value module, std::string_view name);
// The machine's one value of attribute `name` of system or native module `module` (also a
// native class attribute, "Class.name"): the cached one, else `make`'s result, then kept
// unless `make` cleared its flag (a value built anew at every read). A new reference; none
// when `make` has none.
using ModuleValueMaker = std::function<std::optional<Value>(bool& keep)>;
std::optional<Value> cached_module_value(Machine& m, std::string_view module, std::string_view name,
                                         const ModuleValueMaker& make);
// The machine's one module object of a system or native module; a new reference.
Value named_module_object(Machine& m, std::string_view name);
// An attribute of a loaded script module; resolves the module's pending late defaults first.
VmResult<Value> script_module_getattr(Machine& m, uint16_t module, std::string_view name);
// module.name = value for a script module: only an existing object global can be written.
// `value` is borrowed.
VmResult<void> script_module_setattr(Machine& m, uint16_t module, std::string_view name,
                                     Value value);
// Fills every late default whose global is bound by now; the others stay pending.
void resolve_late_defaults(Machine& m, uint16_t module);
// Where script_module_getattr finds `name` of a module with no late defaults pending: the
// index of its object global (read first, while bound) and of its named function, either
// kNoModuleSpot; none when it would answer otherwise (a typed global, a name it has neither
// for). A name's spot never changes once the module is loaded.
inline constexpr uint32_t kNoModuleSpot = UINT32_MAX;
std::optional<std::pair<uint32_t, uint32_t>> script_module_attr_spot(Machine& m, uint16_t module,
                                                                     std::string_view name);

// The builtin a class-level attribute of builtin type `type` names (str.maketrans,
// bytes.fromhex, object.__new__ ...), or none.
std::optional<BuiltinId> builtin_type_attr(Builtin type, std::string_view name);
// Whether `name` is a method of the builtin type named `type` ("str", "list" ...).
bool builtin_method_names(std::string_view type, std::string_view name);

}  // namespace vorara_max
