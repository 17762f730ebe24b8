// Scenarios at run time: finding one by name, applying its steps over a time window, running a
// scene forward off line to a moment, and whether some device look blinks.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk3d/expr/expr.h"
#include "vesk3d/motion/joints.h"
#include "vesk3d/scene/model.h"

namespace vesk3d {

// Runs longer than this are run to this length, so an off-line run always ends soon.
inline constexpr float kMaxScenarioSeconds = 3600.0f;

const CompiledScenario* find_scenario_exact(const std::vector<CompiledScenario>& scenarios, std::string_view name);
// The scenario, or "场景里没有剧本（Scenario），找不到 {}" / "场景里没有剧本 {}；是不是 {}？".
vesk_pal::Result<const CompiledScenario*> find_scenario(const std::vector<CompiledScenario>& scenarios,
                                                        std::string_view name);
// Sets device.param for every step with after < at ≤ until, in list order.
void apply_scenario_steps(const CompiledScenario* scenario, ExprVars& vars, float after, float until);

struct ScenarioRun {
  JointMotion motion;
  ExprVars vars;
};
// The variables and joints after `duration` seconds in ticks of at most 1/30 s that land exactly
// on the steps. A non-finite or non-positive duration runs no tick.
ScenarioRun run_scenario(const std::vector<SceneJoint>& joints, const ExprVars& start,
                         const CompiledScenario* scenario, float duration);

// True when some device's look blinks with an effect and a quality other than "bad".
bool scene_has_blinking_look(const std::vector<SceneDevice>& devices, const ExprEnv& vars);
// True when some device's state reads "running" (case and surrounding blanks aside) and its
// quality is not "bad".
bool scene_has_running_device(const std::vector<SceneDevice>& devices, const ExprEnv& vars);

}  // namespace vesk3d
