// JSON parsing that refuses duplicate keys and deep nesting.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vesk_pal {

// One JSON value with only white space around it; none on a syntax error, a key given twice in
// one object, or nesting deeper than `max_depth`.
std::optional<nlohmann::json> parse_strict_json(std::string_view text, int max_depth);

// One step from a container to the one inside it: an object's member `key`, or an array's
// element `index` (the key then empty).
struct JsonStep {
  std::string key;
  std::optional<size_t> index;
};
// Which keys may not be given twice, for formats that leave some values free: called with the
// steps from the top value to the object and the key read there; true when a second `key` in
// that object is refused. parse_strict_json refuses every key given twice.
using JsonKeyChecked = std::function<bool(std::span<const JsonStep> path, std::string_view key)>;
std::optional<nlohmann::json> parse_strict_json(std::string_view text, int max_depth,
                                                const JsonKeyChecked& key_checked);
// The same, the members of each object kept in the order they are written.
std::optional<nlohmann::ordered_json> parse_strict_ordered_json(std::string_view text, int max_depth,
                                                                const JsonKeyChecked& key_checked);

}  // namespace vesk_pal
