// The readable JSON form of a MeshKey: one object named by the variant, with its fields.
#pragma once

#include <nlohmann/json.hpp>

#include "vesk-pal/result.h"
#include "vesk3d/geom/mesh_key.h"

namespace tolva3d {

vesk_pal::Result<vesk3d::MeshKey> mesh_key_from_json(const nlohmann::json& j);
vesk_pal::Result<std::vector<vesk3d::Vec2>> ring_from_json(const nlohmann::json& j);
vesk_pal::Result<std::vector<std::vector<vesk3d::Vec2>>> rings_from_json(const nlohmann::json& j);

}  // namespace tolva3d
