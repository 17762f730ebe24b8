// The script methods of a RobotArm3D: direct joint positioning, queued joint, straight-line and
// circular moves for the frame tick to play, kinematics queries, brand switching, view presets,
// pause/stop/e-stop and the snapshot text. Every command first brings the arm state in step with
// the properties; the state is let go before the property updates are applied, because a
// property write may reach the form's own handlers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "state.h"
#include "vesk-ui/game.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

namespace {

using Updates = std::vector<std::pair<std::string, Json>>;

// JSON has no NaN or infinity, so such a value becomes null, which the script sees as None. Poses,
// joint lists and the link lengths of a brand switch all go through here.
Json number(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr); }

// The position is the tool tip in mm, not the flange, and the angles are in degrees.
Json pose_json(const RobotPose& p) {
  Json o = Json::object();
  o["x"] = number(p.tool.x);
  o["y"] = number(p.tool.y);
  o["z"] = number(p.tool.z);
  o["rx"] = number(p.tool_rpy.x);
  o["ry"] = number(p.tool_rpy.y);
  o["rz"] = number(p.tool_rpy.z);
  return o;
}

Json joints_to_json(const std::array<float, 6>& j) {
  Json a = Json::array();
  for (float v : j) a.push_back(number(v));
  return a;
}

// Reads six consecutive arguments starting at `first`. The values are not limited here; callers
// that move the arm clamp them afterwards.
std::array<float, 6> joint_args(const Json& args, size_t first = 0) {
  std::array<float, 6> j{};
  for (size_t i = 0; i < 6; ++i) j[i] = arg_f32(args, first + i);
  return j;
}

// Direct positioning wins over whatever was queued and also lifts an e-stop. seen_joints is copied
// after the clamp, so it holds the limited values and equals joints, not the raw request.
void set_joints_now(RobotArmState& st, const std::array<float, 6>& j) {
  st.motions.clear();
  st.estopped = false;
  st.joints = j;
  robot_clamp_joints(st);
  st.seen_joints = st.joints;
}

// Where the queue ends: position and tool rotation (mm, robot axes).
std::pair<Vec3, Quat> queue_end_pose(const RobotArmState& st) {
  // The last queued move decides. A straight or circular move stores its end pose, while a joint
  // move stores only angles, so its end pose is computed from them.
  if (!st.motions.empty()) {
    const RobotMotion& m = st.motions.back();
    if (m.kind != RobotMotion::Kind::Joint) return {m.end, m.end_orientation};
    const RobotPose p = robot_forward_kinematics(st.preset, m.end_joints);
    return {p.tool, veskgeom::quat_from_rotation(p.frames[5])};
  }
  // With nothing queued, the next move starts from where the arm stands now.
  const RobotPose p = robot_forward_kinematics(st.preset, st.joints);
  return {p.tool, veskgeom::quat_from_rotation(p.frames[5])};
}

// Takes three consecutive angles in degrees, about x, y and z, and turns them into the quaternion
// a motion stores.
Quat rpy_quat(const Json& args, size_t first) {
  return veskgeom::quat_from_rotation(
      rotation_from_rpy_deg(arg_f32(args, first), arg_f32(args, first + 1), arg_f32(args, first + 2)));
}

// The longest finite float has 39 digits before the point; with sign, point and two decimals that
// is 43 characters, which fits the 64-byte buffer for the decimals used here.
std::string fixed(float v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
  // A value that rounds to zero prints without a sign: −0.00004 and −0 read "0.0".
  if (buf[0] == '-' && std::strspn(buf + 1, "0.") == std::strlen(buf + 1)) return buf + 1;
  return buf;
}

// N is deduced from the array, so the same code prints the three-value and the six-value lists.
// Two values 1 and 2 with one decimal give "[1.0, 2.0]".
template <size_t N>
std::string fixed_list(const std::array<float, N>& values, int decimals) {
  std::string out = "[";
  for (size_t i = 0; i < N; ++i) out += (i ? ", " : "") + fixed(values[i], decimals);
  return out + "]";
}

// The pose is recomputed from the current joints instead of being read from the stored tcp, so the
// text agrees with the joints it prints.
std::string snapshot_text(const RobotArmState& st) {
  const RobotPose p = robot_forward_kinematics(st.preset, st.joints);
  const KinematicPreset& k = st.preset;
  auto flag = [](bool b) { return b ? "true" : "false"; };
  std::string t;
  t += "RobotArmSnapshot " + st.name + ":\n";
  t += "    brand = " + st.brand + "\n";
  t += "    model = \"" + robot_brand_look(st.brand, 0).label + "\"\n";
  t += "    tool = " + st.tool + "\n";
  t += std::string("    tool_active = ") + flag(st.tool_active) + "\n";
  t += "    joints_deg = " + fixed_list(st.joints, 2) + "\n";
  t += "    tcp_mm = " + fixed_list(std::array<float, 3>{p.tool.x, p.tool.y, p.tool.z}, 1) + "\n";
  t += "    tcp_rpy_deg = " + fixed_list(std::array<float, 3>{p.tool_rpy.x, p.tool_rpy.y, p.tool_rpy.z}, 1) + "\n";
  t += "    links_mm = " + fixed_list(std::array<float, 6>{k.d1, k.a1, k.a2, k.a3, k.d4, k.d6}, 0) + "\n";
  t += "    queue_len = " + std::to_string(st.motions.size()) + "\n";
  t += "    limit_warn_mask = " + std::to_string(st.warnings) + "\n";
  t += std::string("    singularity = ") + flag(st.singular) + "\n";
  t += "    status = \"" + st.status + "\"\n";
  return t;
}

// The view presets of `set_view`: yaw, pitch.
std::pair<float, float> view_preset(std::string_view name) {
  if (name == "front") return {0, 16};
  if (name == "side") return {90, 16};
  if (name == "top") return {0, 78};
  // Any other name, including an empty one, gives this oblique view instead of an error.
  return {38, 24};
}

// What each command reads from its arguments, in order: 'n' a number, 'b' a boolean, 't' a
// text. A missing argument (or None, a keyword left out) takes its default; one of another kind
// is the script's error, found before anything changes, so a wrong call queues nothing.
std::optional<std::string_view> argument_kinds(std::string_view c) {
  // The length of a kinds string is also the largest number of arguments the command accepts. A
  // command must be listed here and have a branch in `run`; with only one of the two it is
  // reported as an unknown method.
  static constexpr std::pair<std::string_view, std::string_view> kCommands[] = {
      {"set_joints", "nnnnnn"},   {"set_joint", "nn"},          {"move_j", "nnnnnnn"},
      {"move_l", "nnnnnnn"},      {"move_c", "nnnnnnnnnn"},     {"move_to_pose", "nnnnnn"},
      {"forward_kinematics", "nnnnnn"}, {"inverse_kinematics", "nnnnnn"}, {"get_pose", ""},
      {"get_joints", ""},         {"set_tool", "b"},            {"set_view", "t"},
      {"apply_brand_preset", "t"}, {"home", ""},                {"pause", ""},
      {"resume", ""},             {"stop", ""},                 {"estop", ""},
      {"clear_trail", ""},        {"snapshot_fm", ""}};
  for (const auto& [name, kinds] : kCommands)
    if (name == c) return kinds;
  // No match is different from an empty string, which means a known command that takes no
  // arguments.
  return std::nullopt;
}

// Names a value's type in the script's words for the error text. Whatever matches no test is
// reported as None.
std::string_view script_kind(const Json& v) {
  if (v.is_boolean()) return "布尔值";
  if (v.is_number()) return "数字";
  if (v.is_string()) return "文本";
  if (v.is_array()) return "列表";
  if (v.is_object()) return "字典";
  return "None";
}

// Only surplus arguments and wrong kinds are refused; too few are accepted, because the readers
// fill in defaults.
vesk_pal::Status check_arguments(std::string_view command, std::string_view kinds, const Json& args) {
  if (!args.is_array()) return {};
  const std::string c(command);
  // This test has to come before the loop, since it keeps kinds[i] within the string.
  if (args.size() > kinds.size()) {
    if (kinds.empty()) return vesk_pal::fail(c + " 不要参数，得到 " + std::to_string(args.size()) + " 个");
    return vesk_pal::fail(c + " 最多要 " + std::to_string(kinds.size()) + " 个参数，得到 " +
                          std::to_string(args.size()) + " 个");
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const Json& v = args[i];
    if (v.is_null()) continue;
    const char k = kinds[i];
    // A boolean does not count as a number, so set_joint(True, 10) is refused instead of acting on
    // J1.
    const bool fits = k == 'n' ? v.is_number() : k == 'b' ? v.is_boolean() : v.is_string();
    if (fits) continue;
    const char* wanted = k == 'n' ? "数字" : k == 'b' ? " True 或 False" : "文本";
    std::string text = c + " 的第 " + std::to_string(i + 1) + " 个参数要是" + wanted + "，得到的是" +
                       std::string(script_kind(v));
    // Catches a list passed where separate numbers are wanted, as in set_joints([30, -10, 20, 0,
    // 60, 0]). The hint shows six numbers, so it is added just for commands that begin with a
    // number and take at least six arguments.
    if (v.is_array() && i == 0 && kinds.size() >= 6 && kinds[0] == 'n')
      text += "（几个数要分开写，例如 " + c + "(30, -10, 20, 0, 60, 0)）";
    return vesk_pal::fail(std::move(text));
  }
  return {};
}

// What a command leaves for robot_command to do once the state has been let go: the value to
// return and the properties to write. `run` itself writes no property.
struct Outcome {
  Json result;
  bool mirror = false;  // write the fifteen live values
  // Further property writes, applied after the live values and in this order.
  Updates extra;
};

// Changes the state and describes the remaining work. Queries and commands without live values to
// publish return their own Outcome with mirror off; the others fall through to the shared one at
// the end.
std::optional<Outcome> run(RobotArmState& st, std::string_view c, const Json& args) {
  Outcome out{Json(nullptr), true, {}};
  if (c == "set_joints") {
    set_joints_now(st, joint_args(args));
    st.status = "手动定位";
  } else if (c == "set_joint") {
    // Rounded half away from zero and saturated at 0, so any negative index acts on J1.
    const float n = std::round(arg_f32(args, 0));
    // Casting a float beyond the 64-bit range is undefined, so huge values saturate first. NaN
    // fails n > 0 and becomes 0. An argument of 2.5 rounds to 3, giving index 2, which is J3.
    const uint64_t k = n > 0 ? (n >= 1.8e19f ? UINT64_MAX : static_cast<uint64_t>(n)) : 0;
    const uint64_t i = k > 0 ? k - 1 : 0;
    // A joint number above 6 is ignored without an error: the queue, joints and status stay as
    // they were.
    if (i >= 6) return Outcome{Json(nullptr), false, {}};
    std::array<float, 6> j = st.joints;
    j[i] = arg_f32(args, 1);
    // The other five joints keep their live angles, but the queue is dropped just as with
    // set_joints.
    set_joints_now(st, j);
    st.status = "单轴 J" + std::to_string(i + 1) + " 定位";
  } else if (c == "move_j") {
    st.estopped = false;
    RobotArmState probe = st;  // clamping the target must not touch the live warnings
    probe.joints = joint_args(args);
    // The copy also carries the events already waiting. Clearing them means the append below adds
    // just those raised by this clamp, and none twice.
    probe.events.clear();
    robot_clamp_joints(probe);
    st.events.insert(st.events.end(), probe.events.begin(), probe.events.end());
    st.warnings = probe.warnings;
    st.singular = probe.singular;
    // The seventh argument is a speed percentage, 50 by default. Limited to 5–100, it becomes a
    // factor from 0.05 to 1.
    const float s = std::clamp(arg_f32_or(args, 6, 50), 5.0f, 100.0f) / 100;
    RobotMotion m;
    m.kind = RobotMotion::Kind::Joint;
    // Consecutive joint moves chain: the second one is timed from the end of the first, not from
    // where the arm is now.
    m.start_joints = !st.motions.empty() && st.motions.back().kind == RobotMotion::Kind::Joint
                         ? st.motions.back().end_joints
                         : st.joints;
    m.end_joints = probe.joints;
    float longest = 0;
    for (size_t i = 0; i < 6; ++i) {
      // Time for this joint at its own speed times the factor; the lower bound of 1 keeps the
      // divisor away from zero. With speed_deg 160 and 50 %, 80° of travel takes 80 / 80 = 1. The
      // slowest joint sets the duration of the whole move.
      const float ratio = std::fabs(m.end_joints[i] - m.start_joints[i]) / std::max(st.preset.speed_deg[i] * s, 1.0f);
      if (!std::isnan(ratio)) longest = std::max(longest, ratio);
    }
    // Even a move to the present position gets a duration above zero.
    m.duration = std::max(0.25f, longest);
    st.motions.push_back(m);
    st.status = "MoveJ 队列 (" + std::to_string(st.motions.size()) + ")";
  } else if (c == "move_l" || c == "move_c") {
    st.estopped = false;
    const bool circular = c == "move_c";
    const float speed = circular ? std::clamp(arg_f32_or(args, 9, 180), 20.0f, 1500.0f)
                                 : std::clamp(arg_f32_or(args, 6, 220), 20.0f, 2000.0f);
    // Must be read before the new motion is pushed, because it looks at the last entry of the
    // queue.
    auto [start, start_q] = queue_end_pose(st);
    RobotMotion m;
    m.kind = circular ? RobotMotion::Kind::Circular : RobotMotion::Kind::Linear;
    m.start = start;
    m.start_orientation = start_q;
    // For an arc, arguments 0–2 are the point passed through, 3–5 the end, 6–8 the end angles and
    // 9 the speed. A straight move has no middle point, so its angles start at 3 and its speed is
    // argument 6.
    if (circular) {
      m.via = {arg_f32(args, 0), arg_f32(args, 1), arg_f32(args, 2)};
      m.end = {arg_f32(args, 3), arg_f32(args, 4), arg_f32(args, 5)};
      m.end_orientation = rpy_quat(args, 6);
      // The path length is taken as the two chords start–via–end, which is never longer than the
      // arc itself. Chords of 90 mm each at speed 180 give a duration of 1.
      m.duration = std::max(0.45f, (veskgeom::length(m.via - start) + veskgeom::length(m.end - m.via)) / speed);
    } else {
      m.end = {arg_f32(args, 0), arg_f32(args, 1), arg_f32(args, 2)};
      m.via = m.end;
      m.end_orientation = rpy_quat(args, 3);
      // 110 mm at the default 220 gives 0.5; very short lines are held at 0.28.
      m.duration = std::max(0.28f, veskgeom::length(m.end - start) / speed);
    }
    st.motions.push_back(m);
    st.status = std::string(circular ? "MoveC 圆弧 (" : "MoveL 直线 (") + std::to_string(st.motions.size()) + ")";
  } else if (c == "move_to_pose") {
    const RobotTarget target{{arg_f32(args, 0), arg_f32(args, 1), arg_f32(args, 2)},
                             {arg_f32(args, 3), arg_f32(args, 4), arg_f32(args, 5)}};
    // Only a solution touches the joints and the queue. When there is none, the arm and its queued
    // moves stay as they were, and the script gets false plus an on_unreachable event.
    if (auto solved = robot_inverse_kinematics(st.preset, st.joints, target)) {
      set_joints_now(st, *solved);
      st.status = "逆解直达成功";
      out.result = true;
    } else {
      st.status = "目标位姿不可达";
      st.events.push_back({st.name, "on_unreachable", {{"status_text", "目标位姿不可达"}}});
      out.result = false;
    }
  } else if (c == "forward_kinematics") {
    return Outcome{pose_json(robot_forward_kinematics(st.preset, joint_args(args))), false, {}};
  } else if (c == "inverse_kinematics") {
    const RobotTarget target{{arg_f32(args, 0), arg_f32(args, 1), arg_f32(args, 2)},
                             {arg_f32(args, 3), arg_f32(args, 4), arg_f32(args, 5)}};
    // The same solver call as move_to_pose, but the answer is just returned: joints, queue and
    // status do not change. No solution gives null.
    auto solved = robot_inverse_kinematics(st.preset, st.joints, target);
    return Outcome{solved ? joints_to_json(*solved) : Json(nullptr), false, {}};
  } else if (c == "get_pose") {
    return Outcome{pose_json(robot_forward_kinematics(st.preset, st.joints)), false, {}};
  } else if (c == "get_joints") {
    return Outcome{joints_to_json(st.joints), false, {}};
  } else if (c == "set_tool") {
    // Only a literal true switches the tool on; a missing or null argument switches it off.
    st.tool_active = args.is_array() && !args.empty() && args[0].is_boolean() && args[0].get<bool>();
    return Outcome{Json(nullptr), false, {{"tool_active", st.tool_active}}};
  } else if (c == "set_view") {
    const auto [yaw, pitch] = view_preset(arg_text(args, 0));
    // The view lives in the state alone: no property is written, and the camera distance is kept.
    st.camera_yaw = yaw;
    st.camera_pitch = pitch;
    return Outcome{Json(nullptr), false, {}};
  } else if (c == "apply_brand_preset") {
    std::string b = arg_text(args, 0);
    // Unknown names become kuka, in line with the fallback of robot_kinematic_preset. "custom"
    // keeps its own name although it gets the same preset numbers.
    if (b != "fanuc" && b != "kuka" && b != "abb" && b != "yaskawa" && b != "custom") b = "kuka";
    st.brand = b;
    st.preset = robot_kinematic_preset(b);
    st.trail.clear();
    st.status = "已切换 " + robot_brand_look(b, 0).label;
    const KinematicPreset& k = st.preset;
    // The link lengths are written to the control as well, because robot_kinematics_from_props
    // prefers a set property to the preset; lengths left from the former brand would otherwise
    // override the new ones.
    out.extra = {{"brand", b},        {"d1", number(k.d1)}, {"a1", number(k.a1)}, {"a2", number(k.a2)},
                 {"a3", number(k.a3)}, {"d4", number(k.d4)}, {"d6", number(k.d6)}};
  } else if (c == "home") {
    st.motions.clear();
    st.estopped = false;
    RobotMotion m;
    m.kind = RobotMotion::Kind::Joint;
    m.start_joints = st.joints;
    // A fixed target, queued as it stands without passing robot_clamp_joints. The duration is
    // fixed too, whatever the distance.
    m.end_joints = {0, -20, 35, 0, 75, 0};
    m.duration = 0.9f;
    st.motions.push_back(m);
    st.status = "回归原点中";
  } else if (c == "pause") {
    // The queue is kept, unlike with stop and estop.
    st.paused = true;
    st.status = "已暂停";
  } else if (c == "resume") {
    st.paused = false;
    // Also lifts an e-stop, but estop emptied the queue, so the moves from before it do not come
    // back.
    st.estopped = false;
    st.status = "恢复运行";
  } else if (c == "stop") {
    // Drops the remaining moves and leaves the joints where they are. An e-stop stays in force.
    st.motions.clear();
    st.paused = false;
    st.status = "已停止";
  } else if (c == "estop") {
    st.motions.clear();
    // Stays set until resume, home, a new queued move or a direct positioning clears it.
    st.estopped = true;
    st.tool_active = false;
    st.status = "紧急停止 (E-STOP)";
    out.extra = {{"tool_active", false}};
  } else if (c == "clear_trail") {
    st.trail.clear();
    return Outcome{Json(nullptr), false, {}};
  } else if (c == "snapshot_fm") {
    return Outcome{snapshot_text(st), false, {}};
  } else {
    return std::nullopt;
  }
  return out;
}

}  // namespace

// Order matters here: find the control, sync its state, check the arguments, run the command, then
// write the properties. An error returns before any property update is applied.
vesk_pal::Result<Json> robot_command(FormState& form, const Catalog& catalog, std::string_view control,
                                     std::string_view command, const Json& args) {
  auto path = find_control_path(form, control);
  if (!path) return vesk_pal::fail("窗体里没有控件 “" + std::string(control) + "”");
  const ControlNode& node = control_at_path(form, *path);
  if (node.type_name != "RobotArm3D") return vesk_pal::fail("控件 “" + std::string(control) + "” 不是 RobotArm3D");
  // Copied because the property writes below go by name and may change the form that `node` refers
  // into.
  const std::string name = node.name;
  Updates updates;
  Json result;
  {
    RobotArmState& st = robot_state_entry(form, catalog, node);
    robot_state_sync(st, catalog, node);
    const std::optional<std::string_view> kinds = argument_kinds(command);
    if (!kinds) return vesk_pal::fail("RobotArm3D 没有方法 " + std::string(command));
    if (auto checked = check_arguments(command, *kinds, args); !checked) return vesk_pal::fail(checked.error());
    std::optional<Outcome> out = run(st, command, args);
    if (!out) return vesk_pal::fail("RobotArm3D 没有方法 " + std::string(command));
    if (out->mirror) {
      // The pose has to be refreshed first, so that the properties gathered next describe the new
      // joints.
      robot_update_pose(st);
      updates = robot_state_properties(st);
    }
    for (auto& u : out->extra) updates.push_back(std::move(u));
    result = std::move(out->result);
  }
  // `updates` and `result` were moved out of the block above, so nothing here depends on the arm
  // state any more.
  for (auto& [key, value] : updates) form_set_object_prop(form, catalog, name, key, std::move(value));
  return result;
}

}  // namespace vesk_ui
