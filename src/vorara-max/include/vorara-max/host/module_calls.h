// Host calls into a loaded script module: an exported function by name with host values, and
// a global slot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara-max/host.h"
#include "vorara-max/machine/load.h"

namespace vorara_max {

// Runs export `name` of module `code_id` with `leading` (references taken over: the values a
// dispatcher fills itself, such as a handler's form) and then `args` (taken over): surplus
// arguments are dropped, missing ones are None. Refused, with nothing run: "RuntimeError"
// "程序没有导出 " + name; "TypeError" name + " 的参数要是对象（不写类型）才能由宿主传值" for a
// typed parameter.
vesk_pal::Result<std::optional<HostValue>, RunError> call_module_export(Machine& m, uint16_t code_id,
                                                                        const std::string& name,
                                                                        std::vector<HostValue> args,
                                                                        std::vector<Value> leading = {});

// A new reference to the value of global `slot` of module `code_id`, when that slot exists
// and is set.
std::optional<Value> module_global_get(Machine& m, uint16_t code_id, size_t slot);

}  // namespace vorara_max
