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
OrderedJson node_json(const vesk3d::CompiledScene& scene, size_t index);
OrderedJson settings_json(const vesk3d::CompiledScene& scene);
OrderedJson scenario_json(const vesk3d::CompiledScenario& s);

}  // namespace tolva_scene
