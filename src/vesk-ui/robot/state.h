// The arm-state steps that the frame tick and the command surface share: bringing the state in
// step with the control's properties, clamping the joints with their warnings, placing the tool
// and the fifteen live values written back into the properties.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vesk-ui/robot.h"

namespace vesk_ui {

// The brand, tool and preset from the properties; the joint and camera properties replace the
// live values when they moved since last seen.
void robot_state_sync(RobotArmState& st, const Catalog& catalog, const ControlNode& node);
// The joints clamped into the preset's limits; the limit mask and the singularity flag updated
// and their events queued when they rise.
void robot_clamp_joints(RobotArmState& st);
// TCP, flange and tool rotation from the current joints.
void robot_update_pose(RobotArmState& st);
// j1 … j6, tcp_x … tcp_rz, is_moving, queue_len, status_text.
std::vector<std::pair<std::string, Json>> robot_state_properties(const RobotArmState& st);
// The state of a control, made from its properties on first use.
RobotArmState& robot_state_entry(FormState& form, const Catalog& catalog, const ControlNode& node);

}  // namespace vesk_ui
