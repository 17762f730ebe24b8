// The JSON value of the host link (object keys keep their order; unsigned, signed and float
// numbers stay apart) with its bounded reader and its compact writer.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vorara_max {

using Json = nlohmann::ordered_json;

// Arrays and objects nest at most this deep in anything the host link reads or converts.
inline constexpr int kHostJsonMaxDepth = 127;

// Exactly one JSON value, white space around it allowed, nested at most kHostJsonMaxDepth
// deep; none for anything else (trailing text, bad UTF-8, NaN, too deep). Never throws.
std::optional<Json> parse_host_json(std::string_view text);

// Compact JSON text: no white space between tokens, keys in order, non-finite floats as null.
std::string compact_json(const Json& value);
void append_compact_json(std::string& out, const Json& value);

}  // namespace vorara_max
