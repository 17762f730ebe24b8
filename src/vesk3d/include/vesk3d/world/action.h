// The JSON face of World3D: one JSON object in, one out, for callers that only speak JSON (a
// script's dictionary, an AI assistant's tool, a view). It draws "render.capture_summary" on the
// software 3D device, so it lives in its own library (vesk3d-actions) above the renderer.
#pragma once

#include <nlohmann/json.hpp>

#include "vesk3d/world/world.h"

namespace vesk3d {

// {"ok": true, "result": {…}} or {"ok": false, "error": text}; never throws. The payload names its
// action in the string field "action"; every other field is an optional parameter.
nlohmann::ordered_json dispatch_action(World3D& world, const nlohmann::json& payload);

}  // namespace vesk3d
