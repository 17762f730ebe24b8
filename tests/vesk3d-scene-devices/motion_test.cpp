// Joint motion steps, the point query, travel items along paths, and the motion verb.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "run_program.h"
#include "scene_support.h"
#include "vesk3d/motion/joints.h"
#include "vesk3d/motion/point_query.h"

namespace {

using namespace vesk3d;
using tolva_test::compile_body;
using tolva_test::MemoryFiles;
using tolva_test::node_at;
using tolva_test::problem_texts;
using Lines = std::vector<std::string>;

LiveNumber expr(const std::string& text) {
  auto e = parse_scene_expr_plain(text);
  EXPECT_TRUE(e);
  return LiveNumber(LiveExpr{text, *e});
}

// A straight path along x. lengths holds the distance travelled at each point, so it needs one
// entry per point, starting at 0.
std::shared_ptr<const TravelPath> line_path(float length, bool loop) {
  auto p = std::make_shared<TravelPath>();
  p->points = {{0, 0, 0}, {length, 0, 0}};
  p->lengths = {0, length};
  p->loop = loop;
  return p;
}

// Runs one joint at a time through a number of equal steps. The changed flag tells whether the
// last step altered a value, moving whether the joint still has somewhere to go, and the two can
// differ.
TEST(Motion, Steps) {
  struct Case {
    const char* what;
    SceneJoint joint;
    float from, dt;
    int steps;
    float expected;
    bool changed;  // by the last step
    bool moving;   // after it
  };
  auto joint = [](JointKind kind, std::optional<LiveNumber> speed, std::optional<LiveNumber> value) {
    SceneJoint j;
    j.kind = kind;
    j.speed = std::move(speed);
    j.value = std::move(value);
    return j;
  };
  auto with = [](SceneJoint j, std::optional<float> min, std::optional<float> max, std::optional<float> rate) {
    j.min = min;
    j.max = max;
    j.rate = rate;
    return j;
  };
  // Starts at distance 0 on a 10 m path; loop alone decides whether it stops at the end or begins
  // again.
  auto follower = [&](float speed, bool loop) {
    SceneJoint j = joint(JointKind::Follow, LiveNumber(speed), LiveNumber(0.0f));
    j.path = line_path(10, loop);
    return j;
  };
  // Spin wraps at 360: 350 + 30 × 0.5 = 365 gives 5. At rate 45 a half second turns 22.5, so 90 is
  // reached in step four and step five changes nothing; rate 0 jumps at once. With bounds 80 and
  // 20 the target 100 is held at 80. A flow period below 0.001 counts as 0.001, so 0.0015 leaves
  // 0.0005; without one it wraps at 1. Six steps of 2 m make 12, which ends at 10 or loops to 2.
  const Case cases[] = {
      {"spin wraps up", joint(JointKind::Spin, LiveNumber(30.0f), {}), 350, 0.5f, 1, 5, true, true},
      {"spin wraps down", joint(JointKind::Spin, LiveNumber(-30.0f), {}), 5, 0.5f, 1, 350, true, true},
      {"spin without speed", joint(JointKind::Spin, expr("missing * 2"), {}), 10, 1, 1, 10, false, false},
      {"rotate at rate", with(joint(JointKind::Rotate, {}, LiveNumber(90.0f)), {}, {}, 45), 0, 0.5f, 1, 22.5f, true, true},
      {"rotate reaches", with(joint(JointKind::Rotate, {}, LiveNumber(90.0f)), {}, {}, 45), 0, 0.5f, 5, 90, false, false},
      {"rotate jumps", with(joint(JointKind::Rotate, {}, LiveNumber(90.0f)), {}, {}, 0), 0, 0.5f, 1, 90, true, false},
      {"rotate without target", joint(JointKind::Rotate, {}, expr("nothere")), 12, 0.5f, 1, 12, false, false},
      {"reversed bounds", with(joint(JointKind::Slide, {}, LiveNumber(100.0f)), 80, 20, {}), 0, 1, 1, 80, true, false},
      {"flow period floor", with(joint(JointKind::Flow, LiveNumber(1.0f), {}), {}, 0.0001f, {}), 0, 0.0015f, 1, 0.0005f, true, true},
      {"flow without period", joint(JointKind::Flow, LiveNumber(0.75f), {}), 0, 2, 1, 0.5f, true, true},
      {"follow stops at the end", follower(2, false), 0, 1, 6, 10, false, false},
      {"follow loops", follower(2, true), 0, 1, 6, 2, true, true},
      {"negative dt", joint(JointKind::Spin, LiveNumber(30.0f), {}), 40, -1, 1, 40, false, true},
  };
  ExprVars vars;
  for (const Case& c : cases) {
    std::vector<SceneJoint> joints{c.joint};
    JointMotion m;
    // Sets the start by hand, so a case can begin at a value other than the joint's own.
    m.values = {c.from};
    bool changed = false;
    // Overwritten in each step on purpose, since the table describes the last one.
    for (int i = 0; i < c.steps; ++i) changed = motions_advance(m, joints, vars, c.dt);
    EXPECT_NEAR(m.values[0], c.expected, 1e-4f) << c.what;
    EXPECT_EQ(changed, c.changed) << c.what;
    EXPECT_EQ(m.moving, c.moving) << c.what;
    // A negative dt leaves the clock at 0 as well as the values, though the joint still counts as
    // moving.
    EXPECT_FLOAT_EQ(m.time, c.dt > 0 ? c.dt * static_cast<float>(c.steps) : 0) << c.what;
  }
}

TEST(Motion, CreationResizingAndTransforms) {
  ExprVars vars;
  vars.set("p.angle", ExprValue::number(30));
  SceneJoint valve;
  valve.kind = JointKind::Rotate;
  // The scope is put in front of names in the expression, so "angle" finds the variable p.angle.
  valve.scope = "p.";
  valve.value = expr("angle");
  SceneJoint carton;
  carton.kind = JointKind::Follow;
  carton.value = LiveNumber(3.0f);
  carton.speed = LiveNumber(1.0f);
  carton.path = line_path(10, false);
  std::vector<SceneJoint> joints{valve, carton, SceneJoint{}};
  JointMotion m = joint_motion_new(joints, vars);
  // The valve starts at its evaluated 30 and the carton at its written 3; a joint without a value
  // starts at 0.
  EXPECT_EQ(m.values, (std::vector<float>{30, 3, 0}));
  // Imitates a scene that gained joints since the state was made. The next step has to grow the
  // list to match, and must not read past its end.
  m.values.resize(1);
  motions_advance(m, joints, vars, 0.5f);
  EXPECT_EQ(m.values.size(), 3u);
  // The start value 3 is not applied again: 0 + 1 × 0.5 = 0.5.
  EXPECT_EQ(m.values[1], 0.5f);  // a new entry starts at 0
  Mat4 at = joint_transform(carton, 2.5f);
  EXPECT_NEAR(at[12], 2.5f, 1e-6f);
  SceneJoint slide;
  slide.kind = JointKind::Slide;
  slide.axis = {0, 2, 0};
  // The axis is used with its length, not normalised: 2 × 1.5 = 3.
  EXPECT_NEAR(joint_transform(slide, 1.5f)[13], 3, 1e-6f);
}

// The point lies exactly on the face x = 1 of the first box, which counts as a hit, and outside
// the box that begins at x = 2. It is also within the wall's box, yet the wall is never returned.
TEST(PointQuery, FacesCountAndWallsNever) {
  std::vector<SceneNode> nodes(4);
  nodes[1].kind = NodeKind::Box;
  nodes[2].kind = NodeKind::Wall;
  nodes[3].kind = NodeKind::Box;
  std::vector<Aabb> boxes(4);
  boxes[1] = Aabb{{0, 0, 0}, {1, 1, 1}};
  boxes[2] = Aabb{{0, 0, 0}, {2, 2, 2}};
  boxes[3] = Aabb{{2, 0, 0}, {3, 1, 1}};
  NodesAtPoint q(boxes, nodes, Vec3{1, 0.5f, 0.5f}, {0, 1, 2, 3}, boxes);
  auto hit = q.next();
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->second, 1u);
  // The first part of a hit is the box's volume, the second the node's index.
  EXPECT_FLOAT_EQ(hit->first, 1);
  EXPECT_FALSE(q.next());
}

TEST(Travel, SpawnedItems) {
  MemoryFiles files;
  CompiledScene scene = compile_body("Path belt:\n    points = [[0, 0, 0], [9, 0, 0]]\n    spawn = {gap: 2}\n", files);
  EXPECT_EQ(problem_texts(scene), Lines{});
  // 9 m divided by a gap of 2 is 4.5, rounded down to four items, starting at 0, 2, 4 and 6 m.
  ASSERT_EQ(scene.joints.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const SceneJoint& j = scene.joints[i];
    EXPECT_EQ(scene.nodes[j.target].path, "belt_" + std::to_string(i + 1));
    EXPECT_EQ(*j.value->fixed(), 2.0f * static_cast<float>(i));
    EXPECT_EQ(j.kind, JointKind::Follow);
  }
  const SceneNode& carton = node_at(scene, "belt_1/carton");
  EXPECT_EQ(std::get<MeshKey::Box>(carton.shape->shape), (MeshKey::Box{0.4f, 0.3f, 0.3f}));
  // Half the carton's height of 0.3, so that it stands on the path and is not sunk into it.
  EXPECT_EQ(*carton.position[1].fixed(), 0.15f);

  CompiledScene square = compile_body(
      "Path loop:\n    points = [[0, 0, 0], [4, 0, 0], [4, 0, 4], [0, 0, 4]]\n    closed = True\n    spawn = {gap: 1}\n", files);
  // A closed path counts the side back to its first point: 4 × 4 = 16 m, and a gap of 1 gives 16
  // items.
  ASSERT_EQ(square.joints.size(), 16u);
  EXPECT_TRUE(square.joints[15].path->loop);
  EXPECT_EQ(square.joints[15].path->lengths.back(), 16);
}

TEST(Travel, SpawnAndFollowProblems) {
  MemoryFiles files;
  CompiledScene scene = compile_body(
      "Path a:\n    points = [[0, 0, 0], [5, 0, 0]]\n    spawn = {gap: 0}\n"
      "Path b:\n    points = [[0, 0, 0], [5, 0, 0]]\n    spawn = {max: 0.5}\n"
      "Path c:\n    points = [[0, 0, 0], [1000, 0, 0]]\n    spawn = {gap: 0.02, max: 100000}\n"
      "Box x:\n    follow = {path: bet}\nPath belt:\n    points = [[0, 0, 0]]\n",
      files);
  // Path c asks for 1000 / 0.02 = 50000 items, within its own max but over the limit. The unknown
  // path of x comes last, after the paths have been read, so belt can be suggested although it is
  // declared later and is itself faulty.
  EXPECT_EQ(problem_texts(scene),
            (Lines{"V3D_VALUE_001 Path a 的属性 spawn：gap 要是大于 0 的米数，max 要是正整数",
                   "V3D_VALUE_001 Path b 的属性 spawn：gap 要是大于 0 的米数，max 要是正整数",
                   "V3D_VALUE_001 Path c 的属性 spawn：spawn 最多做 10000 个", "V3D_VALUE_001 Path belt 至少要两个点",
                   "V3D_REF_001 x 的 follow 指的路径 bet 不存在 [是不是 belt？]"}));
  // All of these belong to path c, cut to the limit; the refused spawns and the unresolved follow
  // add no joints.
  EXPECT_EQ(scene.joints.size(), 10000u);
}

std::string write_form(const std::string& name, const std::string& body) {
  // The body lands inside Scene3D, so its lines need at least eight spaces. The stream is a
  // temporary that closes at the end of its statement, so the file is complete before the tool
  // opens it.
  std::string path = testing::TempDir() + name;
  std::ofstream(path) << "Form Main:\n    Scene3D s:\n" << body;
  return path;
}

TEST(Tool, MotionSteps) {
  std::string spin = write_form("motion_spin.fm",
                                "        Part pump1:\n            Box rotor:\n            Joint r:\n"
                                "                target = \"rotor\"\n                rate = 90\n");
  auto r = tolva_test::run_program("tolva-scene", {"motion", spin, "--dt", "0.5", "--steps", "10"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::istringstream lines(r.out);
  std::vector<nlohmann::json> steps;
  std::string last;
  // last is set in the loop's own step, after a line has been parsed, so the failed read at the
  // end does not overwrite it.
  for (std::string line; std::getline(lines, line); last = line) steps.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(steps.size(), 10u);
  for (const nlohmann::json& s : steps) EXPECT_TRUE(s["changed"].get<bool>());
  // A joint without a kind spins. 90 degrees a second in half-second steps is 45 each, so step
  // eight reaches 360 and wraps to 0, and step ten stands at 450 - 360 = 90.
  EXPECT_EQ(steps[7]["values"][0].get<double>(), 0);
  EXPECT_EQ(steps[9]["values"][0].get<double>(), 90);
  // Compared as text, so the order of the keys and the short form of the numbers are fixed as
  // well.
  EXPECT_EQ(last, R"({"step":10,"time":5,"values":[90],"changed":true,"moving":true})");

  std::string valve = write_form("motion_valve.fm",
                                 "        Part v1:\n            Box stem:\n            Joint turn:\n"
                                 "                target = \"stem\"\n                kind = \"rotate\"\n"
                                 "                value = \"nothere\"\n");
  // A target that cannot be evaluated is no failure: the joint rests at 0 while time goes on.
  auto still = tolva_test::run_program("tolva-scene", {"motion", valve, "--dt", "0.5", "--steps", "1"});
  EXPECT_EQ(still.out, "{\"step\":1,\"time\":0.5,\"values\":[0],\"changed\":false,\"moving\":false}\n");
  // The point lies on the top face of the unit box rotor, and pump1 has the same box because it
  // holds nothing else.
  auto at = tolva_test::run_program("tolva-scene", {"at", spin, "0", "0.5", "0"});
  // Equal volumes stay in node order.
  EXPECT_EQ(at.out, "{\"volume\":1,\"path\":\"pump1\"}\n{\"volume\":1,\"path\":\"pump1/rotor\"}\n");
}

}  // namespace
