// World inspection: the scene graph of a World3D as JSON, for the "scene.inspect" action, the
// script module's inspect and the tools that show or check a scene.
#pragma once

#include <cstddef>
#include <string>
#include <nlohmann/json.hpp>

#include "vesk3d/world/world.h"

namespace vesk3d {

// {"alive_objects": n, "roots": [node…]}, each node {"id", "name", "kind" ("Group" or "Mesh"),
// "visible" (its own flag), "world_position", "children"}, depth first from the live roots.
// Stale roots and children are left out; detached objects only count. It brings the transforms
// up to date first, so it takes the world mutably.
nlohmann::ordered_json world_inspect(World3D& world);

// A float as the shortest decimal that reads back as it (0.1f is 0.1, not 0.10000000149…); null
// when not finite. A three-vector as an array of them.
nlohmann::ordered_json json_float(float v);
nlohmann::ordered_json json_vec3(const Vec3& v);
// The text dump() writes for json_float(v), appended without building the value.
void append_json_float(std::string& out, float v);

// Slots whose alive flag is set, detached objects included.
inline size_t alive_count(const World3D& world) { return world.alive_count(); }

}  // namespace vesk3d
