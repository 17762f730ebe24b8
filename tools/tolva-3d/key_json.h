// The readable JSON form of a MeshKey: one object named by the variant, with its fields; and the
// number form the tools write floats in.
#pragma once

#include <nlohmann/json.hpp>

#include "vesk-pal/result.h"
#include "vesk3d/geom/mesh_key.h"

namespace tolva3d {

using OrderedJson = nlohmann::ordered_json;

vesk_pal::Result<vesk3d::MeshKey> mesh_key_from_json(const nlohmann::json& j);
// {"Box":{"width":1,"height":1,"depth":1}}; an imported mesh as {"Imported":{"key":K}}.
OrderedJson mesh_key_to_json(const vesk3d::MeshKey& key);

// A float as the shortest decimal that reads back as it (whole numbers without a fraction, as
// JSON writers of other languages give them), null when not finite.
OrderedJson json_number(float v);
template <size_t N>
OrderedJson json_numbers(const std::array<float, N>& v) {
  OrderedJson out = OrderedJson::array();
  for (float x : v) out.push_back(json_number(x));
  return out;
}
vesk_pal::Result<std::vector<vesk3d::Vec2>> ring_from_json(const nlohmann::json& j);
vesk_pal::Result<std::vector<std::vector<vesk3d::Vec2>>> rings_from_json(const nlohmann::json& j);

}  // namespace tolva3d
