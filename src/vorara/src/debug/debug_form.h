// Structural debug forms: "Name { field: value, … }", "Name(value)" and bare names, in the
// compact form or the alternate form with one field per line indented by four spaces; numbers
// in decimal, or in lower-case hex ("0x" first in the alternate form).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorara/vbc.h"

namespace vorara::detail {

std::string debug_number(uint64_t value, DebugStyle style);
// A text between double quotes with ", \ and control characters escaped.
std::string debug_quoted(std::string_view text);
std::string debug_struct(std::string_view name,
                         const std::vector<std::pair<std::string_view, std::string>>& fields,
                         DebugStyle style);
std::string debug_tuple(std::string_view name, const std::string& value, DebugStyle style);

}  // namespace vorara::detail
