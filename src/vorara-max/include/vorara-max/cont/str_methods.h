// The methods of str values and str.format.
#pragma once

#include <span>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/host.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;

// `receiver.name(*args, **kwargs)` for a str receiver (arguments borrowed); a new reference.
VmResult<Value> call_str_method(Machine& m, Value receiver, std::string_view name,
                                std::span<const Value> args, std::span<const ValueKeyword> kwargs);
// `template.format(*args, **kwargs)`.
VmResult<Value> format_str(Machine& m, std::string_view templ, std::span<const Value> args,
                           std::span<const ValueKeyword> kwargs);

}  // namespace vorara_max
