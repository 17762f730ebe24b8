// Brand presets and looks, the arm state made from a control, and the forward kinematics: joint 1
// about z, joints 2 and 3 about y, the spherical wrist Rx(j4) · Ry(j5) · Rx(j6), the tool along
// the flange's first axis.
#include <algorithm>
#include <cmath>

#include "rotations.h"
#include "vesk-pal/text.h"
#include "vesk-ui/props.h"
#include "vesk-ui/robot.h"

namespace vesk_ui {

namespace {

using namespace robot_rotations;

constexpr float kDeg = 0.017453292f;
constexpr float kToDeg = 57.29578f;

// Row r, column c of a column-major matrix.
float at(const Mat3& m, int r, int c) {
  const Vec3& v = m.col[c];
  return r == 0 ? v.x : r == 1 ? v.y : v.z;
}


}  // namespace

// An empty name, "custom" and any unknown brand all take the last row, the kuka values.
KinematicPreset robot_kinematic_preset(std::string_view brand) {
  if (brand == "fanuc")
    return {{-170, -100, -145, -200, -140, -270}, {170, 160, 180, 200, 140, 270},
            {195, 175, 180, 360, 360, 550}, 525, 150, 790, 250, 835, 100, 95};
  if (brand == "abb")
    return {{-180, -100, -60, -200, -120, -400}, {180, 110, 65, 200, 120, 400},
            {150, 150, 150, 360, 360, 450}, 615, 100, 705, 135, 755, 85, 95};
  if (brand == "yaskawa")
    return {{-170, -90, -85, -200, -150, -455}, {170, 155, 150, 200, 150, 455},
            {260, 230, 260, 470, 470, 700}, 450, 155, 614, 200, 640, 100, 95};
  return {{-185, -155, -130, -350, -130, -350}, {185, 35, 154, 350, 130, 350},
          {156, 156, 156, 330, 330, 615}, 675, 260, 680, -35, 670, 158, 95};
}

// body_color matters only for "custom"; callers that just want the label pass 0.
BrandLook robot_brand_look(std::string_view brand, ArgbColor body_color) {
  if (brand == "fanuc") return {"FANUC M-20iA (官方CAD)", 0xFFFACC15, 0xFF1F2937, 0xFF334155};
  if (brand == "abb") return {"ABB IRB 2400 (官方CAD)", 0xFFE2E8F0, 0xFF334155, 0xFF1E293B};
  if (brand == "yaskawa") return {"YASKAWA GP12 (官方CAD)", 0xFF2563EB, 0xFF1E293B, 0xFF94A3B8};
  if (brand == "custom") return {"CUSTOM 6-AXIS", body_color, 0xFF1E293B, 0xFF94A3B8};
  return {"KUKA KR 16-2 (官方CAD)", 0xFFF97316, 0xFF18181B, 0xFF3F3F46};
}

KinematicPreset robot_kinematics_from_props(const ControlNode& node, const Catalog& catalog,
                                            std::string_view brand) {
  KinematicPreset k = robot_kinematic_preset(brand);
  auto link = [&](std::string_view key, float& field) {
    // Only a property actually set on the control replaces the preset value, so an untouched
    // control follows its brand.
    if (prop_is_set(node.props, key)) field = prop_number(node, catalog, key);
  };
  link("d1", k.d1);
  link("a1", k.a1);
  link("a2", k.a2);
  link("a3", k.a3);
  link("d4", k.d4);
  link("d6", k.d6);
  link("tool_offset_z", k.tool_z);
  // NaN fails every comparison, so `!(v >= bound)` lifts it to the bound as well.
  auto floor = [](float& v, float bound) {
    if (!(v >= bound)) v = bound;
  };
  // a1 and a3 get no bound, since they are offsets that may be zero or negative. A d1 of 40 is
  // raised to 100.
  floor(k.d1, 100);
  floor(k.a2, 100);
  floor(k.d4, 100);
  floor(k.d6, 20);
  floor(k.tool_z, 0);
  return k;
}

// The brand is read before the kinematics because the preset depends on it. An empty brand or tool
// text keeps the default of the state.
RobotArmState robot_arm_state_new(const ControlNode& node, const Catalog& catalog) {
  RobotArmState st;
  auto num = [&](std::string_view key) { return prop_number(node, catalog, key); };
  st.name = node.name;
  if (std::string brand = prop_text_or_default(node, catalog, "brand"); !brand.empty()) st.brand = brand;
  if (std::string tool = prop_text_or_default(node, catalog, "tool_type"); !tool.empty()) st.tool = tool;
  st.status = "就绪";
  for (size_t i = 0; i < 6; ++i) st.joints[i] = num(vesk_pal::cat("j", i + 1));
  st.seen_joints = st.joints;
  st.preset = robot_kinematics_from_props(node, catalog, st.brand);
  st.tool_active = prop_bool(node, catalog, "tool_active");
  // The gripper starts in the position that matches the tool property, 0 when active and 1 when
  // not.
  st.gripper_opening = st.tool_active ? 0 : 1;
  const std::array<float, 3> cam{num("camera_yaw"), num("camera_pitch"), num("camera_distance")};
  st.camera_yaw = cam[0];
  st.camera_pitch = std::clamp(cam[1], 5.0f, 82.0f);
  st.camera_distance = std::clamp(cam[2], 0.9f, 8.0f);
  // Holds the property values as read, before limiting: a camera_pitch of 90 gives a camera at 82
  // but is remembered here as 90.
  st.seen_camera = cam;
  // Fills the tool and flange positions at once, so a new state already has a valid pose for its
  // joints.
  const RobotPose pose = robot_forward_kinematics(st.preset, st.joints);
  st.tcp = pose.tool;
  st.flange = pose.flange;
  st.tcp_rotation = pose.frames[5];
  return st;
}

// Multiplies column by column; the product applies b first, then a.
Mat3 mat3_mul(const Mat3& a, const Mat3& b) {
  return {{mat3_mul_vec3(a, b.col[0]), mat3_mul_vec3(a, b.col[1]), mat3_mul_vec3(a, b.col[2])}};
}

// Turns about x first, then y, then z, all about fixed axes. rotation_to_euler_zyx is the way
// back.
Mat3 rotation_from_rpy_deg(float rx, float ry, float rz) {
  return mat3_mul(rot_z(rz * kDeg), mat3_mul(rot_y(ry * kDeg), rot_x(rx * kDeg)));
}

Vec3 rotation_to_euler_zyx(const Mat3& m) {
  // Element (2, 0) is −sin(ry). Rounding can push it slightly past 1, where asin would give NaN,
  // hence the clamp.
  const float ry = std::asin(-std::clamp(at(m, 2, 0), -1.0f, 1.0f));
  float rx = 0, rz;
  if (std::fabs(std::cos(ry)) > 0.00001f) {
    rx = std::atan2(at(m, 2, 1), at(m, 2, 2));
    rz = std::atan2(at(m, 1, 0), at(m, 0, 0));
  } else {
    // Near ry = ±90° the x and z turns share one axis and cannot be told apart, so rx stays 0 and
    // rz carries the whole turn.
    rz = std::atan2(-at(m, 0, 1), at(m, 1, 1));
  }
  return Vec3{rx * kToDeg, ry * kToDeg, rz * kToDeg};
}

// 190 becomes −170, while 180 and −180 both stay. NaN and infinity are returned as they are,
// because subtracting 360 from infinity would never end the loop.
float wrap_deg(float x) {
  if (!std::isfinite(x)) return x;
  while (x > 180) x -= 360;
  while (x < -180) x += 360;
  return x;
}

// r[i] is the product of joints 1 to i + 1, so each frame builds on the one before. With all
// joints at 0, d1 400, a1 100, a2 700, a3 50 and d4 600, the wrist is at (700, 0, 1150); d6 100
// and tool_z 95 put the tool at x = 895.
RobotPose robot_forward_kinematics(const KinematicPreset& k, const std::array<float, 6>& j) {
  RobotPose p;
  auto& r = p.frames;
  r[0] = rot_z(j[0] * kDeg);
  r[1] = mat3_mul(r[0], rot_y(j[1] * kDeg));
  r[2] = mat3_mul(r[1], rot_y(j[2] * kDeg));
  r[3] = mat3_mul(r[2], rot_x(j[3] * kDeg));
  r[4] = mat3_mul(r[3], rot_y(j[4] * kDeg));
  r[5] = mat3_mul(r[4], rot_x(j[5] * kDeg));
  p.base = {0, 0, k.d1};
  p.shoulder = mat3_mul_vec3(r[0], {k.a1, 0, 0}) + p.base;
  p.elbow = p.shoulder + mat3_mul_vec3(r[1], {0, 0, k.a2});
  p.wrist = p.elbow + mat3_mul_vec3(r[2], {k.d4, 0, k.a3});
  // The offset lies along the axis joint 6 turns about, so j6 changes the orientation but not this
  // position.
  p.flange = p.wrist + mat3_mul_vec3(r[5], {k.d6, 0, 0});
  p.tool = p.wrist + mat3_mul_vec3(r[5], {k.d6 + k.tool_z, 0, 0});
  p.tool_rpy = rotation_to_euler_zyx(r[5]);
  return p;
}

// Length of the stretched arm, measured from the joint 1 axis at height d1. a3 and d4 are at right
// angles, so they count as a hypotenuse: 30 and 40 add 50.
float robot_reach(const KinematicPreset& k) {
  return k.a1 + k.a2 + std::sqrt(k.a3 * k.a3 + k.d4 * k.d4) + k.d6 + k.tool_z;
}

}  // namespace vesk_ui
