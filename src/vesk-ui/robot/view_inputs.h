// What both pictures of a RobotArm3D start from: the arm state (a fresh one in design mode or
// before the first tick), its pose, the resolved model with the parts' placements and the look,
// and the map from the robot frame (mm, z up) to view axes (m, y up).
#pragma once

#include <optional>

#include "vesk-ui/robot.h"

namespace vesk_ui {

struct RobotViewInputs {
  std::optional<RobotArmState> fresh;
  const RobotArmState* state = nullptr;
  RobotPose pose;
  ResolvedRobotModel model;
  std::array<RobotPartPlacement, 7> placements;
  BrandLook look;
  bool body_set = false;  // the control sets `body_color`: it replaces every brand's body
};
RobotViewInputs robot_view_inputs(const FormState& form, const Catalog& catalog, const ControlNode& node);

// How far each gripper finger stands off the tool axis (m) at an opening of 0 (closed) … 1: the
// software picture draws slightly larger boxes than the 3D view, so it spreads them wider.
inline float gripper_finger_offset(float opening, bool software) {
  return software ? 0.024f + 0.036f * opening : 0.022f + 0.034f * opening;
}

// (x, y, z) ↦ (x, z, −y): robot axes to view axes, for points, and P · R · Pᵀ for rotations.
inline Vec3 robot_to_view_axes(Vec3 p) { return {p.x, p.z, -p.y}; }
inline Mat3 robot_to_view_rotation(const Mat3& r) {
  return {{robot_to_view_axes(r.col[0]), robot_to_view_axes(r.col[2]), robot_to_view_axes(r.col[1]) * -1.0f}};
}

}  // namespace vesk_ui
