// Builtin names: the table through which program names become builtins, the builtin-module
// function table, and the Python-visible name of a builtin id.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "vorara-max/builtin_id.h"

namespace vorara_max {

struct BuiltinNameRow {
  std::string_view name;
  Builtin variant;
};
struct ModuleFunctionRow {
  std::string_view module;
  std::string_view function;
};

inline constexpr int kBuiltinNameCount = 77;
inline constexpr int kModuleFunctionCount = 64;

// Searched in order; the first row naming a variant gives its Python-visible name.
std::span<const BuiltinNameRow> builtin_name_table();
// The Mod payload is the row number.
std::span<const ModuleFunctionRow> module_function_table();

// The builtin a program name refers to: the name table, then "EnvironmentError" and "IOError"
// as "OSError", then the builtin exception classes.
std::optional<BuiltinId> builtin_from_name(std::string_view name);
// The Mod id of "module.function" (such as "os.path.join"), or none.
std::optional<BuiltinId> module_function_from_name(std::string_view module, std::string_view function);

// The name messages use ("object", "maketrans", "sqrt", "ValueError"). A Native entry answers
// its native module's name until the native module tables give its entry a name.
std::string_view builtin_name(const BuiltinId& id);

}  // namespace vorara_max
