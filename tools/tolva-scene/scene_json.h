// The JSON forms tolva-scene prints: problems, nodes, root settings, scenarios and values.
#pragma once

#include "key_json.h"
#include "vesk3d/scene/model.h"

namespace tolva_scene {

using tolva3d::OrderedJson;

// "#RRGGBB", or "#RRGGBBAA" with the alpha, upper case.
std::string hex_color(const vesk3d::Vec4& rgba, bool alpha);
OrderedJson value_json(const vesk3d::ExprValue& v);
OrderedJson problem_json(const vesk3d::SceneProblem& p);
// With `box`, the node's box at rest in the compiled frame is shown too (when it holds anything).
OrderedJson node_json(const vesk3d::CompiledScene& scene, size_t index, const vesk3d::Aabb* box = nullptr);
OrderedJson device_json(const vesk3d::CompiledScene& scene, const vesk3d::SceneDevice& d);
OrderedJson joint_json(const vesk3d::CompiledScene& scene, const vesk3d::SceneJoint& j);
OrderedJson settings_json(const vesk3d::CompiledScene& scene);
OrderedJson scenario_json(const vesk3d::CompiledScenario& s);

}  // namespace tolva_scene
