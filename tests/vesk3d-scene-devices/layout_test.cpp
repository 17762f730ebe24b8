// Placement relations and pipe routing: where related nodes land, what goes wrong, the courses
// pipes take between ports, their supports and stubs, and the plant fixture's pipe through the
// door of its wall.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "run_program.h"
#include "scene_support.h"

namespace {

using namespace vesk3d;
using tolva_test::compile_body;
using tolva_test::MemoryFiles;
using tolva_test::node_at;
using tolva_test::problem_texts;
using Lines = std::vector<std::string>;

// Reads the three position components as plain numbers. A component driven by an expression has no
// fixed value and stays NaN, so a position written as ["time", 0, 0] comes back as {NAN, 0, 0} and
// a test can tell a live axis from one that is really 0.
Vec3 fixed_position(const SceneNode& n) {
  Vec3 p{NAN, NAN, NAN};
  for (int i = 0; i < 3; ++i)
    if (const float* f = n.position[i].fixed()) p[i] = *f;
  return p;
}

// Each case compiles one small scene and checks two things: where the named node lands, and the
// exact list of problems in order. An empty list therefore also proves that a valid relation is
// accepted silently.
TEST(Relations, Results) {
  // A 2 m cube standing on the ground: x and z run from -1 to 1, y from 0 to 2. The expected
  // positions follow from these faces and from b's half size of 0.5. Left with a gap of 0.5 gives
  // x = -1 - 0.5 - 0.5 = -2, and front without a gap gives z = 1 + 0.5 = 1.5.
  const std::string tank = "Box tank1:\n    width = 2\n    height = 2\n    depth = 2\n    position = [0, 1, 0]\n";
  struct Case {
    std::string body;
    std::string node;
    // NaN in a component means that axis must still be live, not a fixed number.
    Vec3 position;
    Lines problems;
  };
  // With align, the written position acts as an offset: min puts b's centre at -1 + 0.5 = -0.5,
  // and adding 5 gives 4.5. For up and max it is 2 - 0.5 + 7 = 8.5. A relation that cannot be used
  // leaves the written position standing, as with the misspelt pmup1. In the ring of a and b only
  // a's relation is dropped, so a stays at 0 and b still lands on its top, at 0.5 + 0.5 = 1.
  const Case cases[] = {
      {"Box table:\n    width = 2\n    height = 0.8\n    position = [3, 0.4, 1]\nBox b:\n    on = \"table\"\n", "b",
       {3, 1.3f, 1}, {}},
      {tank + "Box b:\n    beside = {of: tank1, gap: 0.5, side: left}\n", "b", {-2, 0.5f, 0}, {}},
      {tank + "Box b:\n    position = [5, 7, 5]\n    align = {with: tank1, axis: [x, z], at: min}\n", "b", {4.5f, 7, 4.5f}, {}},
      {tank + "Box b:\n    position = [5, 7, 5]\n    align = {with: tank1, axis: up, at: max}\n", "b", {5, 8.5f, 5}, {}},
      {tank + "Box b:\n    on = \"tank1\"\n    beside = {of: tank1, side: front}\n", "b", {0, 0.5f, 1.5f},
       {"V3D_REL_005 Box b：on 和 beside 只能写一个"}},
      {"Box a:\n    on = \"b\"\nBox b:\n    on = \"a\"\n", "b", {0, 1, 0},
       {"V3D_REL_001 Box a 的摆放关系绕成了圈（它依赖的东西又依赖它）"}},
      {"Box pump1:\nBox b:\n    position = [1, 2, 3]\n    on = \"pmup1\"\n", "b", {1, 2, 3},
       {"V3D_REL_002 Box b 的摆放关系指向 pmup1，场景里没有这个东西 [是不是 pump1？]"}},
      {"Box t:\nBox b:\n    position = [\"time\", 0, 0]\n    on = \"t\"\n", "b", {NAN, 0, 0},
       {"V3D_REL_004 Box b 写了摆放关系，position 就要是固定的数"}},
      {"Group g:\n    Box inner:\nBox b:\n    on = \"inner\"\n", "b", {0, 0, 0},
       {"V3D_REL_003 Box b 和 inner 不在同一个父节点下，摆放关系只能用在并列的东西之间"}},
      // A target with neither shape nor children counts as the point at its origin.
      {"Group g:\n    position = [2, 0, 0]\nBox b:\n    on = \"g\"\n", "b", {2, 0.5f, 0}, {}},
      {tank + "Box b:\n    beside = {of: tank1, far: 1}\n    align = 5\n    snap = {port: a}\n", "b", {0, 0, 0},
       {"V3D_VALUE_001 Box b 的属性 beside：里面没有 far，可以写 of、gap、side",
        "V3D_VALUE_001 Box b 的属性 align：要写成 {with: 名字, axis: x, at: center}",
        "V3D_VALUE_001 Box b 的属性 snap：要写成 {port: 自己的端口, to: \"设备 at 端口\"}"}},
      {tank + "Box b:\n    beside = {of: tank1, side: up}\n    align = {with: tank1, axis: []}\n", "b", {0, 0, 0},
       {"V3D_VALUE_001 Box b 的属性 beside：要写成 {of: 名字, gap: 米, side: right}，side 可以是 right、left、front、back",
        "V3D_VALUE_001 Box b 的属性 align：要写成 {with: 名字, axis: x, at: center}，axis 是 x、y、z 或它们的列表，at 是 min、center、max"}},
      {"Box b:\n    snap = {port: inlet, to: \"pump1 at outlet\"}\nBox pump1:\n", "b", {0, 0, 0},
       {"V3D_PORT_001 Box b 写了 snap，它自己要是带端口的设备（Part）"}},
  };
  for (const Case& c : cases) {
    MemoryFiles files;
    CompiledScene scene = compile_body(c.body, files);
    EXPECT_EQ(problem_texts(scene), c.problems) << c.body;
    Vec3 p = fixed_position(node_at(scene, c.node));
    for (int i = 0; i < 3; ++i) {
      // NaN compares unequal to everything, itself included, so EXPECT_NEAR could not pass for a
      // live axis and it needs its own test.
      if (std::isnan(c.position[i])) {
        EXPECT_TRUE(std::isnan(p[i])) << c.body;
      } else {
        EXPECT_NEAR(p[i], c.position[i], 1e-5f) << c.body << " axis " << i;
      }
    }
  }
}

// A snap moves the whole Part until its own port lies on the other one. The misspelt port on v2
// must be reported with the ports that do exist, without disturbing the snap of valve.
TEST(Relations, SnapMeetsPorts) {
  MemoryFiles files;
  CompiledScene scene = compile_body(
      "Part pump1:\n    position = [1, 0, 0]\n    Port outlet:\n        position = [0.5, 0.4, 0]\n"
      "Part valve:\n    snap = {port: inlet, to: \"pump1 at outlet\"}\n    Port inlet:\n        position = [-0.2, 0, 0]\n"
      "Part v2:\n    snap = {port: inlt, to: \"pump1 at outlet\"}\n    Port inlet:\n",
      files);
  EXPECT_EQ(problem_texts(scene), (Lines{"V3D_PORT_001 Part v2 没有端口 inlt（有：inlet） [是不是 inlet？]"}));
  // The pump at x = 1 plus its outlet at 0.5 puts the meeting point at 1.5. The inlet sits at -0.2
  // inside valve, so valve goes to 1.5 + 0.2 = 1.7. The height 0.4 comes from the outlet alone.
  EXPECT_EQ(fixed_position(node_at(scene, "valve")), (Vec3{1.7f, 0.4f, 0}));
}

// Two Parts with one port each and a pipe between them.
std::string two_ports(const std::string& a_port, const std::string& b_at, const std::string& b_port,
                      const std::string& pipe) {
  // The pieces are pasted in as they are, so indentation is up to the caller: eight spaces for
  // lines inside a port, four for lines inside the pipe, each ending in a newline. Part a gets no
  // position and stays at the origin, which makes b_at the offset between the two devices.
  return "Part a:\n    Port out:\n" + a_port + "Part b:\n    position = " + b_at + "\n    Port in:\n" + b_port +
         "Pipe3D p1:\n    start = \"a at out\"\n    end = \"b at in\"\n" + pipe;
}

// Both ports are at height 1 and look at each other, so the stubs and the run between them lie on
// one line. The test then follows that line into the tube's radius and the supports under it.
TEST(Pipes, FacingPortsGiveOneStraightRun) {
  MemoryFiles files;
  CompiledScene scene = compile_body(
      two_ports("        position = [0, 1, 0]\n        direction = \"right\"\n", "[10, 0, 0]",
                "        position = [0, 1, 0]\n        direction = \"left\"\n", ""),
      files);
  EXPECT_EQ(problem_texts(scene), Lines{});
  const SceneNode& p = node_at(scene, "p1");
  ASSERT_TRUE(p.pipe);
  // The ends of the stubs add no points of their own on a straight line; just the two port
  // positions remain.
  EXPECT_EQ(p.pipe->route, (std::vector<Vec3>{{0, 1, 0}, {10, 1, 0}}));
  ASSERT_TRUE(p.shape);
  // Neither port nor pipe gives a diameter here, so this is the default radius.
  EXPECT_EQ(std::get<MeshKey::Tube>(p.shape->shape).radius, 0.05f);
  // A 10 m run with r = 0.05: spacing 3, margin 0.45, four gaps.
  std::vector<float> xs;
  for (size_t child : p.children) xs.push_back(*scene.nodes[child].position[0].fixed());
  ASSERT_EQ(xs.size(), 5u);
  // Taking the margin off both ends leaves 10 - 0.9 = 9.1 m. Divided by the spacing of 3 that is a
  // little over three, rounded up to four gaps of 2.275 m, so five supports: 0.45, 0.45 + 2.275 =
  // 2.725, and so on.
  const float expected[] = {0.45f, 2.725f, 5, 7.275f, 9.55f};
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(xs[i], expected[i], 1e-4f);
  const SceneNode& post = node_at(scene, "p1/support_1/post");
  // The pipe's centre is 1 m up. The post ends below the pipe's radius of 0.05 and the saddle's
  // height of 0.05, which leaves 0.9 m.
  EXPECT_NEAR(std::get<MeshKey::Box>(post.shape->shape).height, 1 - 0.05f - 0.05f, 1e-5f);
  const SceneNode& saddle = node_at(scene, "p1/support_1/saddle");
  EXPECT_EQ(std::get<MeshKey::Box>(saddle.shape->shape), (MeshKey::Box{0.1f, 0.05f, 0.2f}));
}

TEST(Pipes, ShortStubAndCorners) {
  MemoryFiles files;
  // Start and end 0.3 apart: the stub is a third of that; sharp corners with bend_radius 0.
  CompiledScene scene = compile_body(
      two_ports("        position = [0, 0.5, 0]\n        direction = \"up\"\n", "[0.3, 0, 0]",
                "        position = [0, 0.5, 0]\n        direction = \"up\"\n", "    bend_radius = 0\n    supports = False\n"),
      files);
  EXPECT_EQ(problem_texts(scene), Lines{});
  const std::vector<Vec3>& route = node_at(scene, "p1").pipe->route;
  // Start, top of the start stub, top of the end stub, end: with bend_radius 0 no arc points are
  // added at the two corners.
  ASSERT_EQ(route.size(), 4u);
  // A third of the 0.3 m distance is 0.1, so the stub rises from 0.5 to 0.6.
  EXPECT_NEAR(route[1][1], 0.6f, 1e-5f);
  EXPECT_NEAR(route[2][0], 0.3f, 1e-5f);
  // The default bend radius, 3 r, rounds a right angle in six steps.
  CompiledScene bent = compile_body(
      two_ports("        position = [0, 0, 0]\n        direction = \"right\"\n", "[4, 0, 3]",
                "        position = [0, 0, 0]\n        direction = \"back\"\n", "    supports = False\n"),
      files);
  const std::vector<Vec3>& arc = node_at(bent, "p1").pipe->route;
  // Two port positions plus the arc: six steps need seven points, both ends of the arc included.
  EXPECT_EQ(arc.size(), 2u + 7u);
  // The legs meet at (4, 0, 0). For a right angle the arc starts one bend radius before the
  // corner, here 3 × 0.05 = 0.15, hence x = 3.85.
  EXPECT_NEAR(length(arc[1] - Vec3{3.85f, 0, 0}), 0, 1e-4f);
}

TEST(Pipes, EndProblems) {
  MemoryFiles files;
  const std::string parts =
      "Part pump1:\n    Port outlet:\n        medium = \"water\"\n        diameter = 0.2\n"
      "Part tank1:\n    position = [5, 0, 0]\n    Port inlet:\n        medium = \"steam\"\n        direction = \"left\"\n";
  CompiledScene scene = compile_body(parts +
                                         "Pipe3D p1:\n    start = \"pump1 outlet\"\n    end = \"tank1 at inlet\"\n"
                                         "Pipe3D p2:\n    start = \"pump1 at outlet\"\n    end = \"tank1 at inlet\"\n"
                                         "Pipe3D p3:\n    start = \"pump1 at outlt\"\n    end = \"tnak1 at inlet\"\n"
                                         "Pipe3D p4:\n    start = \"pump1 at outlet\"\n",
                                     files);
  // The order matters: p4, which has no end at all, is reported ahead of pipes declared before it.
  // The others follow in the order of the scene, and p3 gets one problem for each of its two wrong
  // ends.
  EXPECT_EQ(problem_texts(scene),
            (Lines{"V3D_PORT_001 Pipe3D p4 的 start 和 end 都要写成 \"设备 at 端口\" [start = pump1 at outlet]",
                   "V3D_PORT_001 Pipe3D p1 的 start 要写成 \"设备 at 端口\"，现在是 pump1 outlet [start = pump1 at outlet]",
                   "V3D_PORT_002 Pipe3D p2 两端介质不同（water 对 steam）",
                   "V3D_PORT_001 Pipe3D p3 的 start：pump1 没有端口 outlt（有：outlet） [是不是 outlet？]",
                   "V3D_PORT_001 Pipe3D p3 的 end：没有设备 tnak1 [是不是 tank1？]"}));
  // An end that cannot be resolved leaves the pipe node in the scene but without a shape.
  // Different media are only a warning, so p2 below is still built.
  EXPECT_FALSE(node_at(scene, "p1").shape);
  const SceneNode& p2 = node_at(scene, "p2");
  ASSERT_TRUE(p2.shape);
  EXPECT_EQ(std::get<MeshKey::Tube>(p2.shape->shape).radius, 0.1f);  // the start port's diameter / 2
  EXPECT_EQ(scene.problems[2].severity, Severity::Warning);
}

TEST(Pipes, FlowJoint) {
  MemoryFiles files;
  CompiledScene scene = compile_body(
      two_ports("        direction = \"right\"\n", "[3, 0, 0]", "        direction = \"left\"\n",
                "    flowing = \"a.running\"\n    flow_speed = 1.5\n"),
      files);
  ASSERT_EQ(scene.joints.size(), 1u);
  const SceneJoint& j = scene.joints[0];
  EXPECT_EQ(j.kind, JointKind::Flow);
  EXPECT_EQ(j.name, "p1/flow");
  // flowing and flow_speed are joined into one expression, so the flow stands still at speed 0 as
  // soon as the condition is false.
  EXPECT_EQ(j.speed->expr()->text, "(a.running) ? (1.5) : 0");
  // For a flow joint, max is the length after which the moving offset wraps, not a limit at which
  // it stops.
  EXPECT_EQ(j.max, std::optional<float>(0.5f));
}

// True when a sampled point of the segment from a to b lies strictly within the box lo … hi after
// the margin is taken off. Touching or grazing a face does not count, and a box 4 cm thick or less
// on some axis has no inside left to enter.
bool enters(const Vec3& a, const Vec3& b, const Vec3& lo, const Vec3& hi) {
  // Sampled: a route segment entering the box's inside, 2 cm in from its faces.
  for (int k = 0; k <= 1000; ++k) {
    // k / 1000 runs from 0 to 1 with both ends included; on a 10 m segment the samples are 1 cm
    // apart.
    Vec3 p = a + (b - a) * (static_cast<float>(k) / 1000);
    bool inside = true;
    for (int i = 0; i < 3; ++i) inside = inside && p[i] > lo[i] + 0.02f && p[i] < hi[i] - 0.02f;
    if (inside) return true;
  }
  return false;
}

TEST(Pipes, PlantPipeUsesTheDoorAndAvoidsOtherEquipment) {
  auto r = tolva_test::run_program("tolva-scene", {"compile", TOLVA_SOURCE_DIR "/tests/fixtures/scenes/plant/scene.fm", "--nodes"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::istringstream lines(r.out);
  std::vector<nlohmann::json> nodes;
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json j = nlohmann::json::parse(line);
    // The tool prints one JSON object per line; those with an index are the nodes, and other lines
    // are passed over.
    if (j.contains("index")) nodes.push_back(j);
  }
  std::vector<Vec3> route;
  std::vector<std::pair<Vec3, Vec3>> third;
  for (const nlohmann::json& n : nodes) {
    if (n["path"] == "p1") route = n["pipe"]["route"].get<std::vector<Vec3>>();
    std::string path = n["path"];
    bool equipment = n["kind"] == "Part" || n["kind"] == "Device3D";
    // pump1 and tank1 are left out, so the route may enter their boxes. Equipment without a box
    // has nothing to hit.
    if (equipment && path != "pump1" && path != "tank1" && n.contains("box"))
      third.emplace_back(n["box"]["min"].get<Vec3>(), n["box"]["max"].get<Vec3>());
  }
  ASSERT_GE(route.size(), 2u);
  // Without this the avoidance loop would have no boxes to compare and would pass without testing
  // anything.
  ASSERT_FALSE(third.empty());
  // The wall stands at x = 4 from z = -4; its door spans z 1.4 … 2.6 and heights 0 … 2.1.
  bool through_door = false;
  for (size_t i = 1; i < route.size(); ++i) {
    const Vec3 &a = route[i - 1], &b = route[i];
    // The product is zero or negative when the ends lie on different sides of x = 4 or on it. The
    // second condition drops segments running within the wall's plane, which would divide by zero
    // below.
    if ((a[0] - 4) * (b[0] - 4) <= 0 && a[0] != b[0]) {
      // The share of the segment at which it meets the wall: from x = 1 to x = 7, t = 3 / 6 = 0.5.
      float t = (4 - a[0]) / (b[0] - a[0]);
      Vec3 p = a + (b - a) * t;
      through_door = p[2] > 1.4f && p[2] < 2.6f && p[1] > 0 && p[1] < 2.1f;
    }
    for (const auto& [lo, hi] : third) EXPECT_FALSE(enters(a, b, lo, hi)) << "segment " << i;
  }
  EXPECT_TRUE(through_door);
}

}  // namespace
