// Scenario lookup and the off-line run.
#include "vesk3d/scene/scenario.h"

#include <cmath>
#include <string>

#include "vesk-pal/text.h"
#include "vesk3d/scene/compile.h"
#include "vesk3d/scene/eval.h"

namespace vesk3d {

using vesk_pal::cat;

// The result points into the caller's vector, so it holds only while that vector lives and is not
// resized. If two scenarios share a name, the first one wins.
const CompiledScenario* find_scenario_exact(const std::vector<CompiledScenario>& scenarios, std::string_view name) {
  for (const CompiledScenario& s : scenarios)
    if (s.name == name) return &s;
  return nullptr;
}

vesk_pal::Result<const CompiledScenario*> find_scenario(const std::vector<CompiledScenario>& scenarios,
                                                        std::string_view name) {
  if (const CompiledScenario* s = find_scenario_exact(scenarios, name)) return s;
  // Answered before the suggestion step, which needs at least one name to pick from.
  if (scenarios.empty()) return vesk_pal::fail(cat("场景里没有剧本（Scenario），找不到 ", name));
  std::vector<std::string> names;
  for (const CompiledScenario& s : scenarios) names.push_back(s.name);
  std::optional<std::string> near = closest_name(name, names);
  return vesk_pal::fail(cat("场景里没有剧本 ", name, near ? cat("；是不是 ", *near, "？") : std::string()));
}

// The window leaves out after and includes until, so back-to-back windows apply a step exactly
// once: with (0.4, 0.5] and then (0.5, 0.6], a step at 0.5 falls in the first only. Steps are
// applied in list order, so a later entry for the same device and param overwrites an earlier one.
void apply_scenario_steps(const CompiledScenario* scenario, ExprVars& vars, float after, float until) {
  if (!scenario) return;
  for (const ScenarioStep& step : scenario->steps)
    if (after < step.at && step.at <= until) vars.set(cat(step.device, ".", step.param), step.value);
}

ScenarioRun run_scenario(const std::vector<SceneJoint>& joints, const ExprVars& start,
                         const CompiledScenario* scenario, float duration) {
  ScenarioRun run{{}, start};
  run.vars.set("time", ExprValue::number(0));
  // Starting the window below zero lets steps at exactly 0 through. They must be set before the
  // joint motion is created, because it takes its starting state from these variables.
  apply_scenario_steps(scenario, run.vars, -1.0f, 0.0f);
  run.motion = joint_motion_new(joints, run.vars);
  // A NaN or infinite duration gives just the state at time 0, as does a zero or negative one,
  // which never enters the loop.
  if (!std::isfinite(duration)) return run;
  duration = std::min(duration, kMaxScenarioSeconds);
  constexpr float kTick = 1.0f / 30.0f;
  float t = 0;
  while (t < duration) {
    float dt = std::min(duration - t, kTick);
    if (scenario) {
      for (const ScenarioStep& step : scenario->steps) {
        // The tick is cut short so that it ends on the next step: at t = 0.10 with a step at 0.12,
        // dt is 0.02 and not 1/30. Taking the first later step relies on the steps being sorted by
        // time.
        if (step.at > t) {
          dt = std::min(dt, step.at - t);
          break;
        }
      }
    }
    float next = t + dt;
    run.vars.set("time", ExprValue::number(next));
    // Motion advances before the steps at next are applied, so this interval runs on the old
    // values and a changed value acts from the following tick.
    motions_advance(run.motion, joints, run.vars, dt);
    apply_scenario_steps(scenario, run.vars, t, next);
    // A step too close to t for float addition to move past it would stall the run.
    if (!(next > t)) break;
    t = next;
  }
  return run;
}

bool scene_has_blinking_look(const std::vector<SceneDevice>& devices, const ExprEnv& vars) {
  for (size_t i = 0; i < devices.size(); ++i) {
    std::optional<DeviceLook> look = device_look(devices, i, vars);
    if (look && look->blink && look->effect != LookEffect::None && look->quality != "bad") return true;
  }
  return false;
}

// The state matches whatever its case and surrounding spaces, and one running device whose quality
// is not bad is enough.
bool scene_has_running_device(const std::vector<SceneDevice>& devices, const ExprEnv& vars) {
  for (const SceneDevice& device : devices)
    if (vesk_pal::ascii_lower(vesk_pal::trim(device_var_text(vars, device, "state"))) == "running" &&
        vesk_pal::ascii_lower(device_var_text(vars, device, "quality")) != "bad")
      return true;
  return false;
}

}  // namespace vesk3d
