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
// One line the link reads holds at most this many bytes and this many values (every member,
// item and scalar counts, the outer value too). A larger line is dropped whole, with a note on
// standard error and in the run log; the lines after it are read as usual.
inline constexpr size_t kHostLinkMaxLineBytes = size_t{64} << 20;
inline constexpr size_t kHostJsonMaxValues = size_t{1} << 20;
// One line a child host writes holds at most this many bytes, its "\n" included: the runtime
// reads no longer line of its output, so a longer message is refused before it is written.
inline constexpr size_t kHostLinkMaxSentLineBytes = size_t{16} << 20;

enum class HostJsonRefusal : uint8_t { Invalid, TooManyValues };

// Exactly one JSON value, white space around it allowed, nested at most kHostJsonMaxDepth
// deep and of at most kHostJsonMaxValues values; none for anything else (trailing text, bad
// UTF-8, NaN, too deep, too many values), with the reason in `refusal` when given. Never
// throws; linear in the text, however many members an object has.
std::optional<Json> parse_host_json(std::string_view text, HostJsonRefusal* refusal = nullptr);

// The member `key` of an object; none when `object` is no object or has no such key.
inline const Json* json_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}
// The text of member `key`; empty when it is missing or not a string.
inline std::string json_text_member(const Json& object, std::string_view key) {
  const Json* v = json_member(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Compact JSON text: no white space between tokens, keys in order, non-finite floats as null.
std::string compact_json(const Json& value);
void append_compact_json(std::string& out, const Json& value);

}  // namespace vorara_max
