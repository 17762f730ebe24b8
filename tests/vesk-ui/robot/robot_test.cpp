// The robot arm: kinematics and presets, the state made from properties, the VRM1 and STL
// readers with their failure cases, part placements, the command surface and the 3D view frame.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../form_fixture.h"
#include "reference_image.h"
#include "vesk-ui/input.h"
#include "vesk-ui/robot.h"
#include "vesk-ui/tick.h"
#include "vesk-ui/view_frames.h"
#include "../../../src/vesk-ui/robot/view_inputs.h"

namespace {

using namespace vesk_ui;
using vesk_ui_test::catalog;
using vesk_ui_test::load;
using vesk_ui_test::node;

// Checks the robot arm from the bottom up: joint angles to poses, properties to state, byte
// streams and files built here to meshes, then script commands and finally the frame handed to the
// renderer. Most tests load a form with a single control named "arm" through arm_form, and the
// helpers call and job rely on that name. The live state sits in form.views.robot_states and
// appears with the first press or command, so tests take their reference to it only afterwards.
// Kinematics work in millimetres and degrees, while placements and the 3D view use metres, hence
// the factor 0.001.
void expect_near(Vec3 a, Vec3 b, float tol, const char* what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

// The given properties are appended to the control's block, so each line needs eight spaces in
// front and a line break at the end.
FormState arm_form(const std::string& props) {
  return load("Form Main:\n    RobotArm3D arm:\n        width = 400\n        height = 300\n" + props);
}

TEST(RobotKinematics, FanucChainAndGimbalLock) {
  const KinematicPreset k = robot_kinematic_preset("fanuc");
  // At zero joints the chain can be added up by hand: from the shoulder 790 up to the elbow, then
  // 835 forward and 250 up to the wrist, then 100 to the flange and 95 to the tool, which gives x
  // = 150 + 835 + 100 + 95 = 1180.
  const RobotPose p = robot_forward_kinematics(k, {0, 0, 0, 0, 0, 0});
  expect_near(p.shoulder, {150, 0, 525}, 1e-3f, "shoulder");
  expect_near(p.elbow, {150, 0, 1315}, 1e-3f, "elbow");
  expect_near(p.wrist, {985, 0, 1565}, 1e-3f, "wrist");
  expect_near(p.flange, {1085, 0, 1565}, 1e-3f, "flange");
  expect_near(p.tool, {1180, 0, 1565}, 1e-3f, "tool");
  expect_near(p.tool_rpy, {0, 0, 0}, 1e-4f, "orientation");
  // At a pitch of 90° roll and yaw turn about the same line, so many pairs describe one
  // orientation. The answer is expected to be the one with both at 0.
  const RobotPose lock = robot_forward_kinematics(k, {0, 0, 0, 0, 90, 0});
  expect_near(lock.tool_rpy, {0, 90, 0}, 1e-3f, "gimbal lock");
  // The reach adds the links stretched out straight, with the 250 by 835 bend counted as its
  // diagonal of about 871.6, for about 2006.6 in all. The base height of 525 is not part of it.
  EXPECT_NEAR(robot_reach(k), 150 + 790 + std::sqrt(250.f * 250 + 835 * 835) + 100 + 95, 1e-3f);
}

TEST(RobotState, PropertiesClampsAndBrands) {
  struct Case {
    std::string props;
    float pitch, distance, yaw;
  };
  // Pitch is held between 5 and 82 and distance between 0.9 and 8. Yaw is kept as written: 500 is
  // neither limited nor wrapped, and 38 is its default.
  for (const Case& c : {Case{"        camera_pitch = 90\n        camera_distance = 0.2\n        camera_yaw = 500\n", 82, 0.9f, 500},
                        Case{"        camera_pitch = 1\n        camera_distance = 20\n", 5, 8, 38}}) {
    FormState form = arm_form(c.props);
    const RobotArmState st = robot_arm_state_new(node(form, "arm"), catalog());
    EXPECT_EQ(st.camera_pitch, c.pitch);
    EXPECT_EQ(st.camera_distance, c.distance);
    EXPECT_EQ(st.camera_yaw, c.yaw);
  }
  FormState plain = arm_form("");
  const RobotArmState st = robot_arm_state_new(node(plain, "arm"), catalog());
  EXPECT_EQ(st.brand, "yaskawa");
  EXPECT_EQ(st.tool, "gripper");
  EXPECT_EQ(st.status, "就绪");
  EXPECT_EQ(st.gripper_opening, 1);
  EXPECT_TRUE(st.trail.empty() && st.motions.empty() && st.sparks.empty());
  FormState active = arm_form("        tool_active = true\n");
  // An opening of 1 is fully open and 0 is closed, so an arm that starts with its tool active
  // starts with the gripper shut.
  EXPECT_EQ(robot_arm_state_new(node(active, "arm"), catalog()).gripper_opening, 0);

  // The written lengths are raised to their lower limits: 50 to 100, 5 to 20 and -10 to 0. The
  // offset a3 may be negative and passes unchanged.
  FormState links = arm_form("        brand = fanuc\n        d1 = 50\n        d6 = 5\n        tool_offset_z = -10\n        a3 = -35\n");
  const KinematicPreset k = robot_kinematics_from_props(node(links, "arm"), catalog(), "fanuc");
  EXPECT_EQ(k.d1, 100);
  EXPECT_EQ(k.d6, 20);
  EXPECT_EQ(k.tool_z, 0);
  EXPECT_EQ(k.a3, -35);
  EXPECT_EQ(k.a2, 790);  // not set: the preset's, not the catalogue default
  EXPECT_EQ(robot_kinematics_from_props(node(plain, "arm"), catalog(), "fanuc").d1, 525);

  const KinematicPreset kuka = robot_kinematic_preset("kuka");
  // Brand names must match exactly, so "Fanuc" with a capital falls back to the KUKA preset just
  // like an unknown name or "custom".
  for (const char* other : {"Fanuc", "custom", "nobody"}) EXPECT_EQ(robot_kinematic_preset(other).d1, kuka.d1) << other;
  EXPECT_EQ(robot_brand_look("Fanuc", 0xFF00FF00).label, "KUKA KR 16-2 (官方CAD)");
  // A custom arm borrows KUKA's lengths but not its look: it has its own label and takes the
  // colour passed in.
  const BrandLook custom = robot_brand_look("custom", 0xFF00FF00);
  EXPECT_EQ(custom.label, "CUSTOM 6-AXIS");
  EXPECT_EQ(custom.primary, 0xFF00FF00u);
}

// ---- VRM1 and STL ------------------------------------------------------------------------------

struct PartSpec {
  // Corners are 16-bit steps across the part's box. With the unit box that vrm1 writes, 65535
  // stands for 1.
  std::vector<std::array<uint16_t, 3>> vertices;
  std::vector<std::array<uint16_t, 3>> triangles;
  uint32_t v_override = 0, t_override = 0;  // non-zero: the counts written instead
};

// The bytes are copied in the host's own order.
void put_u32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void put_f32(std::string& s, float v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// Builds an uncompressed stream: four bytes of magic, one byte with the part count, then for each
// part its box, two counts, the vertices and the triangles. The count is passed separately from
// the parts, so a caller has to keep the two in step. Seven parts from good_part take 5 + 7 × 68 =
// 481 bytes.
std::string vrm1(const std::vector<PartSpec>& parts, const char* magic = "VRM1", uint8_t count = 7) {
  std::string s(magic, 4);
  s.push_back(static_cast<char>(count));
  for (const PartSpec& p : parts) {
    for (float b : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f}) put_f32(s, b);
    put_u32(s, p.v_override ? p.v_override : static_cast<uint32_t>(p.vertices.size()));
    put_u32(s, p.t_override ? p.t_override : static_cast<uint32_t>(p.triangles.size()));
    // Three 16-bit numbers lie in an array without gaps, so 6 bytes are one whole vertex or
    // triangle.
    for (const auto& v : p.vertices) s.append(reinterpret_cast<const char*>(v.data()), 6);
    for (const auto& t : p.triangles) s.append(reinterpret_cast<const char*>(t.data()), 6);
  }
  return s;
}

std::vector<uint8_t> deflate(const std::string& raw) {
  // compressBound gives the worst-case size. compress then writes the real length into n, and the
  // buffer is cut down to it.
  uLongf n = compressBound(raw.size());
  std::vector<uint8_t> out(n);
  EXPECT_EQ(compress(out.data(), &n, reinterpret_cast<const Bytef*>(raw.data()), raw.size()), Z_OK);
  out.resize(n);
  return out;
}

// Only the first triangle is usable. The second repeats a corner and so has no area, and the third
// uses index 3 where the three vertices end at 2.
PartSpec good_part() {
  return {{{0, 0, 0}, {65535, 0, 0}, {0, 65535, 0}}, {{0, 1, 2}, {0, 1, 1}, {0, 1, 3}}};
}

TEST(RobotMesh, Vrm1ReaderKeepsGoodTrianglesAndRefusesBadStreams) {
  const std::vector<PartSpec> seven(7, good_part());
  const RobotModel ok = read_robot_mesh(deflate(vrm1(seven)));
  for (const RobotPart& part : ok.parts) {
    ASSERT_EQ(part.triangles.size(), 1u);  // (0, 1, 1) and an index equal to V are skipped
    expect_near(part.triangles[0][1], {1, 0, 0}, 1e-6f, "decoded corner");
    // The first triangle runs counter-clockwise seen from above, so its normal points up.
    expect_near(part.normals[0], {0, 0, 1}, 1e-6f, "normal");
  }
  // The claim of 4 triangles needs 24 bytes where 18 remain. It has to be in the last part, since
  // an earlier one would simply read on into the next part's bytes.
  std::vector<PartSpec> short_last = seven;
  short_last[6].t_override = 4;  // 6 × T runs past the end
  std::vector<PartSpec> wrapping = seven;
  // The two counts add up to exactly 2^32, which is 0 in 32 bits. A length check in that width
  // would accept the part and then read far past the end.
  wrapping[0].v_override = 0x2AAAAAABu;  // 6 × (V + T) wraps in 32 bits
  wrapping[0].t_override = 0xD5555555u;
  // Six parts instead of seven, a wrong magic, a short end, wrapping counts, too much inflated
  // data and bytes that are no zlib stream: each must give an empty model, with no part kept from
  // what was read before the failure.
  const std::vector<std::vector<uint8_t>> bad = {
      deflate(vrm1(std::vector<PartSpec>(6, good_part()), "VRM1", 6)),
      deflate(vrm1(seven, "VRM2")),
      deflate(vrm1(short_last)),
      deflate(vrm1(wrapping)),
      deflate(std::string(65u << 20, '\0')),  // inflates past the limit
      {1, 2, 3},
  };
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_TRUE(read_robot_mesh(bad[i]).empty()) << "stream " << i;
}

// A binary STL has 80 header bytes, a count, and 50 bytes per triangle: the normal, three corners
// and two spare bytes. With no triangles the file is therefore exactly 84 bytes long.
void write_stl(const std::filesystem::path& file, size_t triangles) {
  std::string s(80, '\0');
  put_u32(s, static_cast<uint32_t>(triangles));
  for (size_t i = 0; i < triangles; ++i) {
    for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) put_f32(s, f);
    s.append(2, '\0');
  }
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before anything reads it.
  std::ofstream(file, std::ios::binary) << s;
}

TEST(RobotMesh, FoldersBuiltinsAndLookupOrder) {
  // The test runner's scratch folder is used when the environment names one, and /tmp otherwise.
  const auto root = std::filesystem::path(std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp") / "robot_models";
  const char* files[7] = {"base_link.stl", "link_1.stl", "link_2.stl", "link_3.stl", "link_4.stl", "link_5.stl", "link_6.stl"};
  std::filesystem::create_directories(root / "good");
  std::filesystem::create_directories(root / "short");
  for (size_t i = 0; i < 7; ++i) {
    // Each file gets a different number of triangles, from 1 to 7, so a file loaded into the wrong
    // part would show.
    write_stl(root / "good" / files[i], i + 1);
    write_stl(root / "short" / files[i], i == 3 ? 0 : 2);  // link_3.stl of exactly 84 bytes
  }
  const SharedRobotModel good = load_robot_model_folder(root / "good");
  ASSERT_TRUE(good);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(good->parts[i].triangles.size(), i + 1);
  // Both pointers must name the same object, which shows that the second call did not read the
  // files again.
  EXPECT_EQ(load_robot_model_folder(root / "good"), good);  // cached
  // One part without triangles makes the whole folder unusable, although the other six are fine.
  EXPECT_FALSE(load_robot_model_folder(root / "short"));
  EXPECT_FALSE(load_robot_model_folder(root / "missing"));

  // The source text tells where the model came from: an external folder that loads goes before the
  // built-in model of the brand.
  EXPECT_EQ(resolve_robot_model(root, "good", "fanuc").source, "ext:" + (root / "good").string());
  // A folder name of spaces counts as none, and a custom arm uses the KUKA model.
  const ResolvedRobotModel spaces = resolve_robot_model(std::nullopt, "   ", "custom");
  EXPECT_EQ(spaces.source, "builtin:kuka");
  EXPECT_EQ(resolve_robot_model(root, "short", "abb").source, "builtin:abb");  // passed over silently
  for (const char* stem : {"fanuc", "abb", "yaskawa", "kuka"}) {
    const SharedRobotModel m = builtin_robot_model(stem);
    for (const RobotPart& part : m->parts) EXPECT_FALSE(part.triangles.empty()) << stem;
  }
}

TEST(RobotMesh, PlacementsFollowThePose) {
  for (const char* brand : {"fanuc", "abb", "yaskawa", "kuka"}) {
    const KinematicPreset k = robot_kinematic_preset(brand);
    // When pose and preset belong together, no part needs stretching at any joint angle, so the
    // scales are all 1.
    const auto placements = robot_part_placements(brand, k, robot_forward_kinematics(k, {10, 20, 30, 40, 50, 60}));
    for (const RobotPartPlacement& p : placements) expect_near(p.scale, {1, 1, 1}, 1e-6f, brand);
  }
  const KinematicPreset k = robot_kinematic_preset("fanuc");
  const RobotPose pose = robot_forward_kinematics(k, {0, 0, 0, 0, 0, 0});
  const auto p = robot_part_placements("fanuc", k, pose);
  // The elbow is given in millimetres and is turned into metres. The added 0.25 is the 250 mm step
  // between elbow and wrist.
  expect_near(p[4].position, pose.elbow * 0.001f + Vec3{0, 0, 0.25f}, 1e-6f, "fanuc link 4");
  KinematicPreset longer = k;
  // 1580 is twice the preset's 790, so link 2 is stretched to twice its length along z. The pose
  // is left as it was, which shows that the scale comes from the preset passed in.
  longer.a2 = 1580;
  EXPECT_NEAR(robot_part_placements("fanuc", longer, pose)[2].scale.z, 2, 1e-6f);
}

TEST(RobotView, PressBeforeTheFirstFrameMakesTheStateFromTheControl) {
  FormState form = arm_form("        brand = fanuc\n        j1 = 30\n        camera_distance = 5\n");
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  // No frame has been built yet, so the press itself has to create the state, and from the written
  // properties, not from defaults.
  EXPECT_TRUE(on_mouse_down(form, catalog(), {engine, fonts}, 200, 150, {0, 0}).redraw);
  const RobotArmState& st = form.views.robot_states.at("arm");
  EXPECT_EQ(st.brand, "fanuc");
  EXPECT_FLOAT_EQ(st.joints[0], 30);
  EXPECT_FLOAT_EQ(st.camera_distance, 5);
  // The drag has to exist before the next line reads it, and it starts at the point of the press.
  ASSERT_TRUE(st.view_drag);
  EXPECT_EQ(*st.view_drag, (std::pair<float, float>{200, 150}));
}

// ---- the command surface -----------------------------------------------------------------------

Json call(FormState& form, std::string_view method, const Json& args = Json::array()) {
  // A refused command is reported as a failure here but returns null, so the test goes on to its
  // later checks.
  auto r = robot_command(form, catalog(), "arm", method, args);
  EXPECT_TRUE(r.has_value()) << method << ": " << (r ? "" : r.error());
  return r ? *r : Json();
}

TEST(RobotCommand, JointsMovesAndTimings) {
  FormState form = arm_form("        brand = fanuc\n");
  // J5 is at 30 because at 0 the wrist would be in its singular position.
  call(form, "set_joints", Json::array({0, 0, 0, 0, 30, 0}));
  // Joints count from 1. Number 0 ends up at J1 and 6.4 at J6, while 7 is ignored: J6 keeps its 30
  // and the status still names the move before.
  call(form, "set_joint", Json::array({0, 12}));
  call(form, "set_joint", Json::array({6.4, 30}));
  call(form, "set_joint", Json::array({7, 50}));
  EXPECT_EQ(call(form, "get_joints"), Json::parse("[12.0,0.0,0.0,0.0,30.0,30.0]"));
  EXPECT_EQ(prop_text(node(form, "arm"), "status_text"), "单轴 J6 定位");

  // The earlier commands have created the state. The reference is then used through the rest of
  // the test to look at the queue.
  RobotArmState& st = form.views.robot_states.at("arm");
  call(form, "move_j", Json::array({12, 0, 0, 0, 30, 30}));
  EXPECT_FLOAT_EQ(st.motions.back().duration, 0.25f);  // already there
  // J1 has 90° to go, and 5 % of 195° per second is 9.75, so the move takes about 9.2 s.
  call(form, "move_j", Json::array({102, 0, 0, 0, 30, 30, 0}));
  EXPECT_FLOAT_EQ(st.motions.back().duration, 90 / (195 * 0.05f));  // speed 0 counts as 5 %
  EXPECT_FLOAT_EQ(st.motions.back().start_joints[0], 12);  // from the previous target
  // A speed of 500 is cut to 100 %, which takes about 0.46 s for the same 90°.
  call(form, "move_j", Json::array({12, 0, 0, 0, 30, 30, 500}));
  EXPECT_FLOAT_EQ(st.motions.back().duration, 90 / 195.0f);
  EXPECT_EQ(prop_text(node(form, "arm"), "status_text"), "MoveJ 队列 (3)");
  // Stopping ends the queued moves, so the next ones are planned from where the arm stands.
  call(form, "stop");
  const Json pose = call(form, "get_pose");
  // The target is the current pose, so there is no distance to cover and the shortest time for a
  // straight move applies.
  call(form, "move_l", Json::array({pose["x"], pose["y"], pose["z"], pose["rx"], pose["ry"], pose["rz"], 5}));
  EXPECT_FLOAT_EQ(st.motions.back().duration, 0.28f);
  call(form, "move_c", Json::array({0, 0, 0, 0, 0, 0}));
  // Via and end both at the origin: the path is the distance there, at the default 180 mm/s.
  EXPECT_NEAR(st.motions.back().duration, std::max(0.45f, veskgeom::length(st.motions.back().start) / 180), 1e-4f);
  call(form, "move_j", Json::array({0, 0, 0, 0, 30, 0}));
  EXPECT_FLOAT_EQ(st.motions.back().start_joints[0], 12);  // after a Cartesian move: from the current joints

  // A target 5000 mm away is far beyond the reach of about 2007. The move is answered with false
  // and an event and leaves the queue as it was, while inverse_kinematics answers null.
  const size_t queued = st.motions.size();
  EXPECT_EQ(call(form, "move_to_pose", Json::array({5000, 0, 0, 0, 0, 0})), false);
  EXPECT_EQ(st.motions.size(), queued);
  EXPECT_EQ(st.events.back().event, "on_unreachable");
  EXPECT_EQ(call(form, "inverse_kinematics", Json::array({5000, 0, 0, 0, 0, 0})), nullptr);
  const Json fk = call(form, "forward_kinematics", Json::array({0, 0, 0, 0, 0, 0}));
  EXPECT_NEAR(fk["x"].get<double>(), 1180, 0.01);
  // Beyond J1's 170° limit, unclamped.
  EXPECT_NEAR(call(form, "forward_kinematics", Json::array({200, 0, 0, 0, 0, 0}))["rz"].get<double>(), -160, 1e-3);
}

TEST(RobotCommand, FlagsBrandsViewsAndSnapshot) {
  FormState form = arm_form("        brand = fanuc\n        tool_active = true\n");
  // This first command creates the state that the next line looks up.
  call(form, "pause");
  RobotArmState& st = form.views.robot_states.at("arm");
  // Stop also lifts the pause, so later moves are not left waiting.
  call(form, "stop");
  EXPECT_FALSE(st.paused);
  // The emergency stop switches the tool off and writes that into the property too. Resume clears
  // the stop but leaves the tool off until it is set again.
  call(form, "estop");
  EXPECT_FALSE(prop_bool(node(form, "arm"), catalog(), "tool_active"));
  call(form, "resume");
  EXPECT_FALSE(st.estopped || st.paused || st.tool_active);
  call(form, "set_tool", Json::array({true}));
  EXPECT_TRUE(prop_bool(node(form, "arm"), catalog(), "tool_active"));
  // The view from above uses 78°, which stays inside the upper pitch limit of 82.
  call(form, "set_view", Json::array({"top"}));
  EXPECT_EQ(st.camera_pitch, 78);
  call(form, "set_view", Json::array({"iso"}));
  EXPECT_EQ(st.camera_yaw, 38);
  EXPECT_EQ(st.camera_pitch, 24);

  // The fallback name is what gets stored: "Fanuc" matches no preset, so the control becomes
  // "kuka" and its d1 is written as 675.
  call(form, "apply_brand_preset", Json::array({"Fanuc"}));
  EXPECT_EQ(prop_text(node(form, "arm"), "brand"), "kuka");
  EXPECT_EQ(prop_number(node(form, "arm"), catalog(), "d1"), 675);
  call(form, "apply_brand_preset", Json::array({"custom"}));
  EXPECT_EQ(st.status, "已切换 CUSTOM 6-AXIS");

  // Going back to fanuc at zero joints makes the snapshot repeat the numbers of the kinematics
  // test: a tool at 1180, 0, 1565.
  call(form, "apply_brand_preset", Json::array({"fanuc"}));
  call(form, "set_joints", Json::array({0, 0, 0, 0, 0, 0}));
  const std::string text = call(form, "snapshot_fm").get<std::string>();
  // The text is compared as a whole, so names, order and decimals are all fixed: two for joints,
  // one for positions and angles. The tool is still active from set_tool above, and J5 at 0 is
  // what makes the pose singular.
  EXPECT_EQ(text,
            "RobotArmSnapshot arm:\n    brand = fanuc\n    model = \"FANUC M-20iA (官方CAD)\"\n    tool = gripper\n"
            "    tool_active = true\n    joints_deg = [0.00, 0.00, 0.00, 0.00, 0.00, 0.00]\n"
            "    tcp_mm = [1180.0, 0.0, 1565.0]\n    tcp_rpy_deg = [0.0, 0.0, 0.0]\n"
            "    links_mm = [525, 150, 790, 250, 835, 100]\n    queue_len = 0\n    limit_warn_mask = 0\n"
            "    singularity = true\n    status = \"手动定位\"\n");

  FormState other = load("Form Main:\n    Button b:\n        text = x\n");
  // A missing control, a control of another kind and an unknown method each have their own
  // message, and the first two are found before the method matters.
  EXPECT_EQ(robot_command(other, catalog(), "nope", "get_pose", Json::array()).error(), "窗体里没有控件 “nope”");
  EXPECT_EQ(robot_command(other, catalog(), "b", "get_pose", Json::array()).error(), "控件 “b” 不是 RobotArm3D");
  EXPECT_EQ(robot_command(form, catalog(), "arm", "fly", Json::array()).error(), "RobotArm3D 没有方法 fly");
}

// A wrong argument is the script's error and changes nothing: no motion queued, no joint moved,
// no status written. None (a keyword left out) still takes the default.
TEST(RobotCommand, WrongArgumentsAreRefusedAndQueueNothing) {
  FormState form = arm_form("");
  // One valid move comes first, so the state exists and the queue, joints and status hold
  // something that a refused command could disturb.
  call(form, "move_j", Json::array({10, 0, 0, 0, 30, 0}));
  RobotArmState& st = form.views.robot_states.at("arm");
  // This is a copy, not a reference, so it keeps the joints as they were before the refused calls.
  const auto joints = st.joints;
  const size_t queued = st.motions.size();
  const std::string status = prop_text(node(form, "arm"), "status_text");
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // Arguments are counted from 1 in the messages. A boolean is not accepted as a number, nor a
  // number as a boolean, and text such as "20" is not converted. A list in place of separate
  // numbers adds an example of the right call.
  const Case cases[] = {
      {"move_j", Json::parse("[[30, -10, 20, 0, 60, 0]]"),
       "move_j 的第 1 个参数要是数字，得到的是列表（几个数要分开写，例如 move_j(30, -10, 20, 0, 60, 0)）"},
      {"move_j", Json::parse(R"([30, -10, "20", 0, 60, 0])"), "move_j 的第 3 个参数要是数字，得到的是文本"},
      {"move_j", Json::parse("[1, 2, 3, 4, 5, 6, 50, 7]"), "move_j 最多要 7 个参数，得到 8 个"},
      {"move_l", Json::parse("[100, 0, 500, 0, 90, true]"), "move_l 的第 6 个参数要是数字，得到的是布尔值"},
      {"move_c", Json::parse(R"([{"x": 1}])"), "move_c 的第 1 个参数要是数字，得到的是字典"},
      {"set_joints", Json::parse("[[0, 0, 0, 0, 0, 0]]"),
       "set_joints 的第 1 个参数要是数字，得到的是列表（几个数要分开写，例如 set_joints(30, -10, 20, 0, 60, 0)）"},
      {"set_joint", Json::parse(R"(["J2", 10])"), "set_joint 的第 1 个参数要是数字，得到的是文本"},
      {"move_to_pose", Json::parse("[[900, 0, 800]]"),
       "move_to_pose 的第 1 个参数要是数字，得到的是列表（几个数要分开写，例如 move_to_pose(30, -10, 20, 0, 60, 0)）"},
      {"set_tool", Json::parse("[1]"), "set_tool 的第 1 个参数要是 True 或 False，得到的是数字"},
      {"set_view", Json::parse("[3]"), "set_view 的第 1 个参数要是文本，得到的是数字"},
      {"apply_brand_preset", Json::parse("[null, 1]"), "apply_brand_preset 最多要 1 个参数，得到 2 个"},
      {"home", Json::parse("[1]"), "home 不要参数，得到 1 个"},
      {"forward_kinematics", Json::parse("[[0, 0, 0, 0, 0, 0]]"),
       "forward_kinematics 的第 1 个参数要是数字，得到的是列表（几个数要分开写，例如 forward_kinematics(30, -10, 20, 0, 60, 0)）"},
  };
  for (const Case& c : cases) {
    auto r = robot_command(form, catalog(), "arm", c.command, c.args);
    // Reading the error is valid only on a failed result, so a command that succeeds ends the test
    // here.
    ASSERT_FALSE(r) << c.command << " " << c.args.dump();
    EXPECT_EQ(r.error(), c.error);
  }
  // These checks come after the whole loop, so a change made by any of the refused calls would
  // show.
  EXPECT_EQ(st.motions.size(), queued);
  EXPECT_EQ(st.joints, joints);
  EXPECT_EQ(prop_text(node(form, "arm"), "status_text"), status);
  // Keywords left out arrive as None and take their defaults: move_j(30, 0, 0, 0, 60, 0, speed=None).
  call(form, "move_j", Json::parse("[30, 0, 0, 0, 60, 0, null]"));
  EXPECT_EQ(st.motions.size(), queued + 1);
}

// ---- the 3D view -------------------------------------------------------------------------------

std::optional<ViewportJob> job(const FormState& form) {
  // The rectangle has the size that arm_form gives the control. The result is empty when the arm
  // is not shown.
  return robot_view_frame(form, catalog(), "arm", "RobotArm3D", {0, 0, 400, 300});
}

vesk3d::Vec3 translation(const ViewportJob& j, std::string_view object) {
  // The world's slots follow the order the objects were added in.
  const size_t i = static_cast<size_t>(std::find(j.objects.begin(), j.objects.end(), object) - j.objects.begin());
  // The matrix is stored by columns, so elements 12 to 14 hold the position. A name that is not in
  // the list gives an index that no draw has, and the failure below reports it.
  for (const auto& d : j.frame.draws)
    if (d.object_index == i) return {d.model_matrix[12], d.model_matrix[13], d.model_matrix[14]};
  ADD_FAILURE() << object << " draws nothing";
  return {0, 0, 0};
}

TEST(RobotView, ObjectsLightsLinesAndFingers) {
  // Far enough back that the frustum keeps every object.
  const std::string zero = "        brand = fanuc\n        j2 = 0\n        j3 = 0\n        j5 = 0\n        camera_distance = 8\n";
  FormState form = arm_form(zero);
  auto open = job(form);
  ASSERT_TRUE(open);
  // The order is fixed as well as the names, because draws refer to objects by their position in
  // this list.
  EXPECT_EQ(open->objects, (std::vector<std::string>{"workshop_floor", "mount_plate", "link_0", "link_1", "link_2",
                                                      "link_3", "link_4", "link_5", "link_6", "grip_body", "grip_f0",
                                                      "grip_f1"}));
  EXPECT_EQ(open->frame.point_lights.size(), 2u);
  EXPECT_EQ(open->frame.spot_lights.size(), 1u);
  EXPECT_EQ(open->frame.fog.mode, vesk3d::FogMode::ExponentialSquared);
  // Tool axis along x at zero joints: the fingers stand off along z.
  EXPECT_NEAR(translation(*open, "grip_f0")[2], -0.056f, 1e-5f);
  EXPECT_NEAR(translation(*open, "grip_f1")[2], 0.056f, 1e-5f);
  FormState closed_form = arm_form(zero + "        tool_active = true\n");
  // The closed fingers stand 0.022 from the axis instead of 0.056. Only the distance is compared
  // here, not the side.
  EXPECT_NEAR(std::fabs(translation(*job(closed_form), "grip_f0")[2]), 0.022f, 1e-5f);
  // The software picture's fingers: ±0.024 closed, ±0.06 open.
  EXPECT_FLOAT_EQ(gripper_finger_offset(0, true), 0.024f);
  EXPECT_FLOAT_EQ(gripper_finger_offset(1, true), 0.06f);

  // An active welder replaces the gripper with a torch and an arc, and the arc brings a third
  // point light beside the usual two.
  FormState welder = arm_form("        tool_type = welder\n        tool_active = true\n");
  auto w = job(welder);
  EXPECT_EQ(w->objects.back(), "weld_arc");
  EXPECT_EQ(w->objects[w->objects.size() - 2], "weld_torch");
  EXPECT_EQ(w->frame.point_lights.size(), 3u);

  // Axes and trail are switched off so that no lines remain. The next form turns on only the
  // workspace, which makes its rings the first batch.
  FormState bare = arm_form("        show_axes = false\n        show_trail = false\n");
  EXPECT_TRUE(job(bare)->frame.line_batches.empty());
  FormState rings = arm_form("        show_axes = false\n        show_workspace = true\n");
  const auto ring_job = job(rings);
  // Height is the second coordinate in the view, so the rings are kept at least 0.02 above zero
  // height.
  for (const auto& v : *ring_job->frame.line_batches.at(0).vertices) EXPECT_GE(v.position[1], 0.02f);
  FormState hidden = arm_form("        visible = false\n");
  EXPECT_FALSE(job(hidden));
}

// The colour the 3D view gives the object's draw.
vesk3d::Vec4 draw_color(const ViewportJob& j, std::string_view object) {
  // The position in the name list is the object's number in the draws, as in translation.
  const size_t i = static_cast<size_t>(std::find(j.objects.begin(), j.objects.end(), object) - j.objects.begin());
  for (const auto& d : j.frame.draws)
    if (d.object_index == i) return d.color;
  ADD_FAILURE() << object << " draws nothing";
  return {0, 0, 0, 0};
}

TEST(RobotView, CustomArmsTakeTheirBodyColour) {
  const std::string near = "        j5 = 40\n        camera_distance = 8\n";
  // Without body_color a custom arm is in the property's default orange 0xFFF97316, the colour of
  // its software picture, not the KUKA orange; a written body_color paints every brand.
  const vesk3d::Vec4 plain = draw_color(*job(arm_form("        brand = custom\n" + near)), "link_1");
  // The expected channels are the bytes of 0xFFF97316 divided by 255, in the order red, green,
  // blue.
  EXPECT_NEAR(plain[0], 0xF9 / 255.0f, 1e-6f);
  EXPECT_NEAR(plain[1], 0x73 / 255.0f, 1e-6f);
  EXPECT_NEAR(plain[2], 0x16 / 255.0f, 1e-6f);
  const vesk3d::Vec4 green =
      draw_color(*job(arm_form("        brand = custom\n        body_color = \"$FF00FF00\"\n" + near)), "link_1");
  EXPECT_EQ(green, (vesk3d::Vec4{0, 1, 0, 1}));
  const vesk3d::Vec4 kuka = draw_color(*job(arm_form("        brand = kuka\n" + near)), "link_1");
  // The green channel tells the two oranges apart: KUKA's is 0.34, while the property default has
  // 0x73 / 255, about 0.45.
  EXPECT_NEAR(kuka[1], 0.34f, 1e-6f);
}

TEST(RobotView, PartMeshWeldsSmoothCornersOnly) {
  RobotPart part;
  // Two triangles meeting at 90° along an edge, and a third continuing the first one's plane.
  part.triangles = {{Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}},
                    {Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 0}},
                    {Vec3{1, 0, 0}, Vec3{1, 1, 0}, Vec3{0, 1, 0}}};
  part.normals = {{0, 0, 1}, {0, -1, 0}, {0, 0, 1}};
  const vesk3d::Mesh m = robot_part_mesh(part);
  // Three triangles give nine corners, so corners at the same place are not merged. Only their
  // normals are blended, and the indices simply count up.
  ASSERT_EQ(m.positions.size(), 9u);
  EXPECT_EQ(m.indices[8], 8u);
  // In view axes (x, z, −y): the flat pair keeps (0, 1, 0); the crease does not blend.
  for (size_t i : {0u, 1u, 2u, 6u, 7u, 8u}) EXPECT_NEAR(m.normals[i][1], 1, 1e-6f) << i;
  // The corner order sets the facing: (0, 0, 1) × (1, 0, 0) is robot +y. The result follows that
  // order and not the normal listed in the part.
  for (size_t i : {3u, 4u, 5u}) EXPECT_NEAR(m.normals[i][2], -1, 1e-6f) << i;  // robot +y is view −z
}

TEST(RobotView, SoftwareAndRenderedPictures) {
  const std::string form = TOLVA_SOURCE_DIR "/tests/fixtures/forms/robot.fm";
  // The same form is drawn twice and compared with two separate references: with --no-3d for the
  // software picture, and without it for the rendered one.
  auto soft = tolva_test::check_render_reference(TOLVA_SOURCE_DIR, TOLVA_BIN_DIR "/..", {form}, "robot_soft", {"--no-3d"});
  EXPECT_TRUE(soft.ok) << soft.message;
  auto rendered = tolva_test::check_render_reference(TOLVA_SOURCE_DIR, TOLVA_BIN_DIR "/..", {form}, "robot_3d");
  EXPECT_TRUE(rendered.ok) << rendered.message;
}

}  // namespace
