// The scene check: placement, scale, pipe and radian warnings found on the evaluated scene, and
// the author's Assert nodes measured against it.
#pragma once

#include <string>
#include <vector>

#include "vesk3d/expr/expr.h"
#include "vesk3d/scene/model.h"

namespace vesk3d {

// The compile problems, then every check finding. Never fails.
std::vector<SceneProblem> run_scene_checks(const CompiledScene& scene, const ExprVars& vars);

// The box of the hole an Opening cuts in its wall, through the wall's matrix at rest, in the
// internal frame; empty for an Opening its wall did not accept.
Aabb opening_box(const CompiledScene& scene, size_t opening, const ExprEnv& vars);

// "V3D_PLACE_001 {message}（第 N 行）；{hint}": one problem as a line of text.
std::string scene_problem_text(const SceneProblem& problem);

// A fixed-point number with `places` decimals, as the check messages write them.
std::string fixed_text(double v, int places);

}  // namespace vesk3d
