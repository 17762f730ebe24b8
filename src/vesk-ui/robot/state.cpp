// The arm-state steps shared by the frame tick and the robot commands.
#include "state.h"

#include <algorithm>
#include <cmath>

#include "vesk-pal/text.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

namespace {

// JSON has no NaN or infinity, so a non-finite value becomes null here and the property stays well
// formed.
Json json_number(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr); }

}  // namespace

// Six joints, six tool values and three status values make up the fifteen reserved pairs. The pose
// values are copied from the state as they stand, so robot_update_pose has to run after a joint
// change or tcp_* would lag behind j1 to j6.
std::vector<std::pair<std::string, Json>> robot_state_properties(const RobotArmState& st) {
  std::vector<std::pair<std::string, Json>> pairs;
  pairs.reserve(15);
  for (size_t i = 0; i < 6; ++i)
    pairs.emplace_back(vesk_pal::cat("j", i + 1), json_number(st.joints[i]));
  const Vec3 e = rotation_to_euler_zyx(st.tcp_rotation);
  pairs.emplace_back("tcp_x", json_number(st.tcp.x));
  pairs.emplace_back("tcp_y", json_number(st.tcp.y));
  pairs.emplace_back("tcp_z", json_number(st.tcp.z));
  pairs.emplace_back("tcp_rx", json_number(e.x));
  pairs.emplace_back("tcp_ry", json_number(e.y));
  pairs.emplace_back("tcp_rz", json_number(e.z));
  // A paused or stopped arm reports false although motions are still queued; queue_len goes on
  // counting them.
  pairs.emplace_back("is_moving", !st.motions.empty() && !st.paused && !st.estopped);
  pairs.emplace_back("queue_len", st.motions.size());
  pairs.emplace_back("status_text", st.status);
  return pairs;
}

// The brand is settled first because the preset is built from st.brand. An empty tool_type keeps
// the tool the state already has.
void robot_state_sync(RobotArmState& st, const Catalog& catalog, const ControlNode& node) {
  const std::string brand = prop_text_or_default(node, catalog, "brand");
  st.brand = brand.empty() ? "yaskawa" : brand;
  if (std::string tool = prop_text_or_default(node, catalog, "tool_type"); !tool.empty()) st.tool = tool;
  st.tool_active = prop_bool(node, catalog, "tool_active");
  st.preset = robot_kinematics_from_props(node, catalog, st.brand);
  std::array<float, 6> j{};
  for (size_t i = 0; i < 6; ++i) j[i] = prop_number(node, catalog, vesk_pal::cat("j", i + 1));
  // The properties are compared with the values last seen, not with the live joints, so a motion
  // is not undone by an unchanged property. With j1 seen as 10 and the arm now at 45, a property
  // still at 10 leaves 45; setting it to 20 replaces all six joints at once.
  bool moved = !st.seen_joints;
  for (size_t i = 0; i < 6 && !moved; ++i) moved = std::fabs(j[i] - (*st.seen_joints)[i]) > 0.001f;
  if (moved) st.joints = *(st.seen_joints = j);
  const std::array<float, 3> cam{prop_number(node, catalog, "camera_yaw"),
                                 prop_number(node, catalog, "camera_pitch"),
                                 prop_number(node, catalog, "camera_distance")};
  // Unlike the joints, each camera value is taken over on its own: a new yaw leaves a live pitch
  // and distance alone.
  auto differs = [&](size_t i) { return !st.seen_camera || std::fabs(cam[i] - (*st.seen_camera)[i]) > 0.001f; };
  if (differs(0)) st.camera_yaw = cam[0];
  if (differs(1)) st.camera_pitch = std::clamp(cam[1], 5.0f, 82.0f);
  if (differs(2)) st.camera_distance = std::clamp(cam[2], 0.9f, 8.0f);
  // The raw values are remembered, not the clamped ones. A pitch property of 90 shows as 82 and
  // still counts as unchanged on the next call.
  st.seen_camera = cam;
}

void robot_update_pose(RobotArmState& st) {
  const RobotPose p = robot_forward_kinematics(st.preset, st.joints);
  st.tcp = p.tool;
  st.flange = p.flange;
  st.tcp_rotation = p.frames[5];
}

// Limits and joints are in degrees, and each minimum must not exceed its maximum, as std::clamp
// requires.
void robot_clamp_joints(RobotArmState& st) {
  uint8_t mask = 0;
  for (size_t i = 0; i < 6; ++i) {
    const float lo = st.preset.min_deg[i], hi = st.preset.max_deg[i];
    st.joints[i] = std::clamp(st.joints[i], lo, hi);
    // Bit i stands for joint i + 1 and is set within 6 degrees of either limit. With limits of
    // -170 and 170, a joint at 165 leaves 5 and sets its bit.
    if (st.joints[i] - lo < 6 || hi - st.joints[i] < 6) mask |= static_cast<uint8_t>(1u << i);
  }
  // The event fires only when the mask leaves zero; a second joint nearing its limit meanwhile
  // changes the mask but queues nothing.
  if (mask != 0 && st.warnings == 0)
    st.events.push_back({st.name, "on_limit_warning", {{"status_text", "关节接近软限位"}}});
  st.warnings = mask;
  const bool singular = std::fabs(st.joints[4]) < 3.5f;
  if (singular && !st.singular)
    st.events.push_back({st.name, "on_singularity", {{"status_text", "腕部奇异点预警 (J5≈0°)"}}});
  st.singular = singular;
}

RobotArmState& robot_state_entry(FormState& form, const Catalog& catalog, const ControlNode& node) {
  auto& states = form.views.robot_states;
  auto it = states.find(node.name);
  if (it == states.end()) it = states.emplace(node.name, robot_arm_state_new(node, catalog)).first;
  if (it->second.name.empty()) it->second.name = node.name;
  return it->second;
}

}  // namespace vesk_ui

#include "view_inputs.h"

namespace vesk_ui {

RobotViewInputs robot_view_inputs(const FormState& form, const Catalog& catalog, const ControlNode& node) {
  RobotViewInputs in;
  if (!form.design_mode)
    if (auto it = form.views.robot_states.find(node.name); it != form.views.robot_states.end())
      in.state = &it->second;
  if (!in.state) in.state = &in.fresh.emplace(robot_arm_state_new(node, catalog));
  const RobotArmState& st = *in.state;
  // The pose is worked out from the joints here, not read from the state's tcp and flange, so a
  // state that was just created needs no earlier robot_update_pose.
  in.pose = robot_forward_kinematics(st.preset, st.joints);
  std::optional<std::filesystem::path> project;
  if (form.base_dir) project = *form.base_dir;
  in.model = resolve_robot_model(project, prop_text_or_default(node, catalog, "model_dir"), st.brand);
  in.placements = robot_part_placements(st.brand, st.preset, in.pose);
  in.body_set = prop_own(node, "body_color") != nullptr;
  const ArgbColor body = prop_color(node, catalog, "body_color").value_or(0xFFF97316);
  in.look = robot_brand_look(st.brand, body);
  if (in.body_set) in.look.primary = body;
  return in;
}

}  // namespace vesk_ui
