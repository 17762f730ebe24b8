// The moving parts of a compiled scene at run time: one value per joint (an angle, a travel, a
// distance along a path or a pattern phase), advanced by time steps with the joints' speeds and
// targets evaluated over the scene's variables, and the transform each value gives its node.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "vesk3d/expr/expr.h"
#include "vesk3d/geom/math.h"
#include "vesk3d/scene/model.h"

namespace vesk3d {

struct JointMotion {
  std::vector<float> values;  // one per joint, in joint order
  float time = 0;             // the sum of all steps
  bool moving = false;        // joints_moving after the last creation or step
};

// Spin and flow start at 0, follow at its constant start, rotate and slide at their target.
JointMotion joint_motion_new(std::span<const SceneJoint> joints, const ExprEnv& vars);
// One step of dt seconds; true when some value changed by more than 1e-6. A negative or
// non-finite dt advances nothing, time included.
bool motions_advance(JointMotion& motion, std::span<const SceneJoint> joints, const ExprEnv& vars, float dt);
bool joints_moving(std::span<const float> values, std::span<const SceneJoint> joints, const ExprEnv& vars);
// The speed evaluated in the joint's scope; none when absent or failing.
std::optional<float> joint_speed(const SceneJoint& joint, const ExprEnv& vars);
// The target evaluated in the joint's scope and clamped to its bounds (taken in order).
std::optional<float> joint_target(const SceneJoint& joint, const ExprEnv& vars);
// The distance along the path actually used: wrapped on a looping path, else clamped.
float path_distance(const TravelPath& path, float d);
// Applied after the target node's local placement.
Mat4 joint_transform(const SceneJoint& joint, float value);

}  // namespace vesk3d
