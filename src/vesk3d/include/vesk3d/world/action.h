// The JSON face of World3D: one JSON object in, one out, for callers that only speak JSON (a
// script's dictionary, an AI assistant's tool, a view). It draws "render.capture_summary" on the
// software 3D device, so it lives in its own library (vesk3d-actions) above the renderer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vesk3d/world/world.h"

namespace vesk3d {

// {"ok": true, "result": {…}} or {"ok": false, "error": text}; never throws. The payload names its
// action in the string field "action"; every other field is an optional parameter.
nlohmann::ordered_json dispatch_action(World3D& world, const nlohmann::json& payload);

// The same for a payload as JSON text, answered with the reply's text as dump() writes it (UTF-8,
// invalid bytes replaced); none when the text is not JSON. The callers that hold text use this:
// the common payloads are then read and answered without building either JSON tree.
std::optional<std::string> dispatch_action_text(World3D& world, std::string_view text);

}  // namespace vesk3d
