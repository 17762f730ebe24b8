// Host requests: a "call" message sent on the link and the wait for the reply with its id.
#pragma once

#include <string_view>

#include "vorara-max/host.h"
#include "vorara-max/host/host_link.h"

namespace vorara_max {

// The text of a request whose link is gone (raised as the call site's default class).
inline constexpr const char* kHostLinkLost = "运行时已断开连接";

// Sends `arguments` (an object, or null for none) with "kind":"call", "op", "id" and, inside
// an AI call, "ai_call", and waits without limit for the reply of that id. Events that arrive
// meanwhile are kept in order for later; other messages are dropped. A failed reply gives
// "PermissionError: …" when denied, else "RuntimeError: …".
HostResult<Json> host_request(HostLink& link, std::string_view op, Json arguments);

// host_request, with the reply's value converted to a HostValue.
HostResult<HostValue> host_request_value(HostLink& link, std::string_view op, Json arguments);

}  // namespace vorara_max
