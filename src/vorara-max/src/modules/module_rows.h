// The entry tables and attribute hooks of the time and datetime native modules.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "vorara-max/binding/native_table.h"

namespace vorara_max {

std::span<const NativeEntry> time_module_entries();
std::optional<Value> time_module_attr(Machine& m, std::string_view name);

std::span<const NativeEntry> datetime_module_entries();
std::optional<Value> datetime_module_attr(Machine& m, std::string_view name);

}  // namespace vorara_max
