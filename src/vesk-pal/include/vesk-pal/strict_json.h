// JSON parsing that refuses duplicate keys and deep nesting.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vesk_pal {

// One JSON value with only white space around it; none on a syntax error, a key given twice in
// one object, or nesting deeper than `max_depth`.
std::optional<nlohmann::json> parse_strict_json(std::string_view text, int max_depth);

}  // namespace vesk_pal
