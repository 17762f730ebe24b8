// HostValue and its JSON form on the host link, both ways, and the texts made from them.
#pragma once

#include <string>

#include "vorara-max/host.h"
#include "vorara-max/host/json.h"

namespace vorara_max {

// The error of a value that cannot cross the link because it nests too deep.
inline constexpr const char* kHostValueTooDeep = "ValueError: 值嵌套超过 127 层，不能发给运行时";

// JSON → HostValue. {"$bytes": text} alone is Bytes; a text the base64 decoder refuses is the
// error `ValueError: "$bytes" 不是有效的 base64：<reason>`. Non-negative integers above 2^63-1
// become Float.
HostResult<HostValue> json_to_host_value(const Json& json);

// HostValue → JSON. Ints outside 64 bits become decimal text, non-finite Floats null, Host
// paths "a.b", Bytes {"$bytes": base64}; non-text dict keys become their compact JSON text.
// Fails with kHostValueTooDeep when arrays and objects would nest deeper than 127.
HostResult<Json> host_value_to_json(const HostValue& value);

// A readable rendering: compact scalars, ", " between items and ": " after keys.
std::string json_to_display_text(const Json& json);

// Str unchanged; anything else as the compact JSON text of its JSON form.
HostResult<std::string> host_value_to_text(const HostValue& value);

}  // namespace vorara_max
