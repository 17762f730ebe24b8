// Checks and dumps on small scenes: ground, size, floating, intersections, pipes through devices
// and walls, radians, asserts and the check functions; node dumps in the scene's axes, values,
// areas and which nodes the summary lists.
#include <gtest/gtest.h>

#include "scene_support.h"
#include "vesk3d/scene/check.h"
#include "vesk3d/scene/dump.h"
#include "vesk3d/scene/eval.h"

namespace {

using namespace vesk3d;
using tolva_test::compile_body;
using tolva_test::MemoryFiles;
using Lines = std::vector<std::string>;

// The check findings after the compile problems, as "CODE node: message".
Lines findings(const std::string& body, const std::string& up = "") {
  // Both plant parts are put in the memory files, so any scene body can name parts/pump.fm or
  // parts/tank.fm as a source.
  MemoryFiles files;
  for (const char* part : {"pump", "tank"}) {
    std::string text = tolva_test::read_file(std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/scenes/plant/parts/" + part + ".fm");
    files.files[std::string("parts/") + part + ".fm"] = Bytes(text.begin(), text.end());
  }
  CompiledScene scene = compile_body(body, files, up);
  std::vector<SceneProblem> all = run_scene_checks(scene, scene_default_vars(scene.devices));
  Lines out;
  // run_scene_checks returns the compile problems first and its own findings after them, so
  // skipping as many as the scene already has leaves the findings. A problem found while compiling
  // therefore never shows up in these tests.
  for (size_t i = scene.problems.size(); i < all.size(); ++i)
    out.push_back(std::string(problem_code_text(all[i].code)) + " " + all[i].node + ": " + all[i].message);
  return out;
}

TEST(Checks, GroundScaleAndRadians) {
  // A unit box reaches 0.5 below its centre: 0.45 sinks 0.05 m and is reported, while 0.49 sinks
  // 0.01 m and is tolerated.
  EXPECT_EQ(findings("Box a:\n    position = [0, 0.45, 0]\nBox b:\n    position = [3, 0.49, 0]\n"),
            Lines{"V3D_PLACE_001 a: a 陷进地面 0.05 m（最低点 y = -0.05）"});
  // The wall is as long as the box big, but a long wall is normal and stays unreported. The
  // heights are half of each box's own, so nothing sinks or floats and only the size findings
  // appear.
  EXPECT_EQ(findings("Wall w:\n    points = [[0, 0], [150, 0]]\nBox big:\n    width = 150\n    position = [0, 0.5, 5]\n"
                     "Box tiny:\n    width = 0.005\n    height = 0.005\n    depth = 0.005\n    position = [0, 0.0025, 9]\n"),
            (Lines{"V3D_SCALE_001 big: big 有 150 m 长，是不是单位写成了毫米？",
                   "V3D_SCALE_001 tiny: tiny 只有 0.0050 m，是不是单位写成了米，该是毫米？"}));
  // 1.5708 is a right angle in radians and looks like a slip. 90 is plainly degrees, and 2 is
  // small but still passes as a real angle.
  EXPECT_EQ(findings("Box r:\n    position = [0, 0.5, 0]\n    rotation = [0, 1.5708, 0]\nBox d:\n    position = [3, 0.5, 0]\n"
                     "    rotation = [0, 90, 0]\nBox two:\n    position = [6, 0.5, 0]\n    rotation = [0, 2, 0]\n"),
            Lines{"V3D_UNIT_001 r: r 的 rotation 里的 1.5708 像弧度，角度要用度"});
}

// The floating height is measured from the underside: t has its centre at 1 and half a height of
// 0.5, so it hangs 0.50 m up. The box inside the tagged group hangs just as high and is not
// reported either.
TEST(Checks, FloatingAndIntersections) {
  // A tagged Group takes no part; a tagged Box does.
  EXPECT_EQ(findings("Group g:\n    tag = \"x\"\n    position = [0, 1, 0]\n    Box gb:\nBox t:\n    tag = \"y\"\n"
                     "    position = [5, 1, 0]\n"),
            Lines{"V3D_PLACE_002 t: t 悬空 0.50 m，下面没有支撑"});
  // A Part node placed 0.2 above a box whose top is 0.19 stands on it.
  EXPECT_EQ(findings("Box base:\n    width = 2\n    height = 0.19\n    depth = 2\n    position = [0, 0.095, 0]\nDevice3D d:\n    position = [0, 0.2, 0]\n"),
            Lines{});
  // Overlaps of 0.0005 and 0.01 m³ between unit boxes.
  EXPECT_EQ(findings("Device3D a:\nDevice3D b:\n    position = [0.9995, 0, 0]\n"), Lines{});
  // Boxes 1 m wide and 0.99 m apart share 0.01 × 1 × 1 m³, which is reported; the 0.0005 m³ of the
  // case above is small enough to pass as touching.
  EXPECT_EQ(findings("Device3D a:\nDevice3D b:\n    position = [0.99, 0, 0]\n"),
            Lines{"V3D_PLACE_003 a: a 与 b 相交（重叠体积约 0.01 m³）"});
}

TEST(Checks, AssertsAndCheckFunctions) {
  // distance measures the gap between boxes, not between centres: 3 m apart less half a metre on
  // each side gives 2. tank1 stands on the ground, so its bottom is 0 and a bare number 0 counts
  // as false.
  std::string scene =
      "Box tank1:\n    position = [0, 0.5, 0]\nBox pump1:\n    position = [3, 0.5, 0]\nBox hidden:\n    visible = False\n"
      "Assert ok:\n    check = \"tank1.top < 3 and distance(tank1, pump1) == 2 and not overlap(tank1, pump1)\"\n"
      "Assert zero:\n    check = \"tank1.bottom\"\nAssert missing:\n    check = \"ghost.top > 1\"\n"
      "Assert one:\n    check = \"overlap(pump1)\"\nAssert num:\n    check = \"overlap(1, tank1)\"\n"
      "Assert gone:\n    check = \"inside(hidden, tank1)\"\n"
      "Assert height:\n    check = \"tank1.height\"\nAssert word:\n    check = \"'full'\"\n    message = \"要满\"\n";
  Lines got = findings(scene);
  // A false condition and one that cannot be evaluated have different codes, 001 and 002, and the
  // second names the reason. ok and height hold and leave no line.
  EXPECT_EQ(got, (Lines{"V3D_ASSERT_001 zero: 断言 zero 不成立：tank1.bottom（得到 0.000）",
                        "V3D_ASSERT_002 missing: 断言 missing 算不出来：ghost.top > 1（没有叫 ghost.top 的参数或状态）",
                        "V3D_ASSERT_002 one: 断言 one 算不出来：overlap(pump1)（overlap 要两个参数）",
                        "V3D_ASSERT_002 num: 断言 num 算不出来：overlap(1, tank1)（这里要一个东西的名字，得到数）",
                        "V3D_ASSERT_002 gone: 断言 gone 算不出来：inside(hidden, tank1)（hidden 现在没有画出来（看不见））",
                        // A number other than 0 holds (tank1.height is 1); a text never does.
                        "V3D_ASSERT_001 word: 断言 word 不成立：'full'（得到 \"full\"）——要满"}));
  // Up z: top is the highest z, width still x.
  EXPECT_EQ(findings("Box t:\n    width = 2\n    depth = 3\n    height = 4\n    position = [0, 0, 2]\nAssert a:\n    check = \"t.top == 4 and t.width == 2 and t.depth == 3\"\n",
                     "z"),
            Lines{});
}

// An opening can be used in asserts like any node, although it is a hole with nothing to draw. Its
// box is the hole itself, as deep as the wall is thick.
TEST(Checks, OpeningsMeasureTheHoleInTheirWall) {
  // A door of the default 0.9 × 2.1 at 2 m along a 4 m wall of thickness 0.2: its box runs
  // 1.55 … 2.45 along the wall, 0 … 2.1 up and through the wall's thickness.
  const std::string wall =
      "Wall w1:\n    points = [[0, 0], [4, 0]]\n    thickness = 0.2\n    height = 3\n    Opening door1:\n        at = 2\n";
  // pipe1 spans x 1.85 … 2.15, y 0.85 … 1.15 and z -0.05 … 0.05, all within the hole. big is 2 m
  // wide and 3 m away from the wall, so its assert has to fail, which shows that inside does not
  // simply return true.
  EXPECT_EQ(findings(wall + "Box pipe1:\n    width = 0.3\n    height = 0.3\n    depth = 0.1\n    position = [2, 1, 0]\n"
                            "Assert fits:\n    check = \"inside(pipe1, door1) and door1.width == 0.9 and door1.height == 2.1"
                            " and door1.bottom == 0 and door1.x == 2 and door1.depth == 0.2\"\n"
                            "Box big:\n    width = 2\n    position = [2, 1, 3]\n"
                            "Assert wide:\n    check = \"inside(big, door1)\"\n"),
            Lines{"V3D_ASSERT_001 wide: 断言 wide 不成立：inside(big, door1)（得到 false）"});
  // With up z the wall's thickness lies along y and the door's height along z.
  EXPECT_EQ(findings(wall + "Assert z:\n    check = \"door1.width == 0.9 and door1.depth == 0.2 and door1.top == 2.1 and door1.y == 0\"\n",
                     "z"),
            Lines{});
  // An opening the wall refused has no box.
  Lines refused = findings("Wall w1:\n    points = [[0, 0], [4, 0]]\n    Opening far:\n        at = 9\n"
                           "Assert a:\n    check = \"far.width > 0\"\nAssert b:\n    check = \"overlap(far, w1)\"\n");
  // at = 9 lies beyond the 4 m wall. The two asserts fail differently: far.width was never set as
  // a variable, while the function still finds the node by name and says that it is not drawn.
  EXPECT_EQ(refused, (Lines{"V3D_ASSERT_002 a: 断言 a 算不出来：far.width > 0（没有叫 far.width 的参数或状态）",
                            "V3D_ASSERT_002 b: 断言 b 算不出来：overlap(far, w1)（far 现在没有画出来（看不见））"}));
}

TEST(Checks, PipesThroughDevicesAndWalls) {
  // The via points send the pipe back and forth: from tank1 at x = 8 to x = 0, then to 8 again and
  // back to pump1. It passes the device at x = 4 and both of its own devices on the way.
  const std::string devices =
      "Device3D pump1:\n    source = \"parts/pump.fm\"\nDevice3D tank1:\n    source = \"parts/tank.fm\"\n    position = [8, 0, 0]\n"
      "Device3D other:\n    position = [4, 0, 0]\n"
      "Pipe3D p:\n    start = \"tank1 at inlet\"\n    end = \"pump1 at outlet\"\n    via = [[0, 0.4, 0], [8, 0.4, 0]]\n"
      "Assert c:\n    check = \"connected(pump1.outlet, tank1.inlet)\"\n";
  Lines got = findings(devices);
  // The next line reads the first entry, so an empty list has to end the test here.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], "V3D_PIPE_001 p: 管子 p 穿过了 other（它没有接在这台设备上）");
  // A pipe may pass through a device it is connected to, or each pipe would be reported at its own
  // ends.
  for (const std::string& line : got) EXPECT_EQ(line.find("穿过了 pump1"), std::string::npos) << line;
  // The pipe starts at tank1 and the assert names pump1 first, so connected does not depend on the
  // pipe's direction.
  for (const std::string& line : got) EXPECT_EQ(line.find("V3D_ASSERT"), std::string::npos) << line;

  // The wall crosses the pipe's way at x = 4 and starts at z = -3. A pipe at z = 0 meets it 3 m
  // along, which is why the openings below have at = 3.
  const std::string wall = "Wall w:\n    points = [[4, -3], [4, 3]]\n    height = 3\n";
  const std::string pipe =
      "Device3D pump1:\n    source = \"parts/pump.fm\"\nDevice3D tank1:\n    source = \"parts/tank.fm\"\n    position = [8, 0, 0]\n"
      "Pipe3D p:\n    start = \"pump1 at outlet\"\n    end = \"tank1 at inlet\"\n    via = [[2, 0.4, 0], [6, 0.4, 0]]\n";
  // Keeps only the pipe findings that name this wall, cut to 13 characters: the twelve of the code
  // and the space after it. Other findings of the scene cannot disturb the comparison.
  auto wall_findings = [&](const std::string& opening) {
    Lines out;
    for (const std::string& l : findings(wall + opening + pipe))
      if (l.rfind("V3D_PIPE_00", 0) == 0 && l.find("墙 w") != std::string::npos) out.push_back(l.substr(0, 13));
    return out;
  };
  EXPECT_EQ(wall_findings(""), Lines{"V3D_PIPE_002 "});
  // The hole reaches from 0 to 1 m and the pipe runs at 0.4, so it passes through without a
  // finding.
  EXPECT_EQ(wall_findings("    Opening hole:\n        at = 3\n        width = 1\n        height = 1\n        sill = 0\n"), Lines{});
  // With the sill at 0.4 the pipe's centre runs along the hole's lower edge and half the pipe hits
  // the wall. That is a finding of its own, apart from having no opening at all.
  EXPECT_EQ(wall_findings("    Opening half:\n        at = 3\n        width = 1\n        height = 1\n        sill = 0.4\n"),
            Lines{"V3D_PIPE_003 "});
}

TEST(Dumps, NodesInSceneAxesValuesAndAreas) {
  MemoryFiles files;
  // The scene has z up, so the dumps below must give back the axes the author wrote in.
  CompiledScene scene = compile_body(
      "Box b1:\n    position = [1, 2, 3]\nBox h:\n    visible = False\nFloor f:\n"
      "    points = [[0, 0], [4, 0], [4, 3], [0, 3]]\n    holes = [[[1, 1], [2, 1], [2, 2], [1, 2]]]\n"
      "Extrude e:\n    points = [[0, 0], [4, 0], [4, 3], [0, 3]]\n    holes = [[[1, 1], [2, 1], [2, 2], [1, 2]]]\n    height = 2\n"
      "Device3D d:\n",
      files, "z");
  ExprVars vars = scene_default_vars(scene.devices);
  // Puts a colour where a state normally is, to see how the dump prints one. Each channel is
  // scaled by 255 and rounded: 0.133 gives 34, or 22 in hex, 0.773 gives C5 and 0.369 gives 5E.
  vars.set("d.state", ExprValue::color({0.133f, 0.773f, 0.369f, 1}));
  std::vector<Aabb> boxes = node_bounds_at_rest(scene, vars);
  auto dump = [&](const char* path) { return dump_scene_node_json(scene, scene.path_index.at(path), boxes, vars, true); };
  DumpJson b1 = dump("b1");
  EXPECT_EQ(b1["position"], DumpJson::parse("[1,2,3]"));
  EXPECT_EQ(b1["min"], DumpJson::parse("[0.5,1.5,2.5]"));
  // bottom follows the up axis: 3 - 0.5 on z, not the y value of 1.5.
  EXPECT_EQ(b1["bottom"], 2.5);
  EXPECT_EQ(b1["shape"], "Box");
  // A node that is not drawn has no box, so the keys are left out altogether and not filled with
  // zeros.
  EXPECT_FALSE(dump("h").contains("min"));
  // The outline is 4 × 3 = 12 m² and the hole takes 1, leaving 11; raised by 2 m in the extrusion
  // below that makes 22 m³.
  EXPECT_EQ(dump("f")["area"], 11);
  EXPECT_EQ(dump("e")["volume"], 22);
  EXPECT_EQ(dump("d")["values"]["state"], "#22C55E");

  DumpJson summary = scene_summary_json(scene, vars, joint_motion_new(scene.joints, vars), 0);
  std::vector<std::string> keys;
  for (const auto& [k, v] : summary.items()) keys.push_back(k);
  EXPECT_EQ(keys, (Lines{"scene", "up", "units", "nodes", "devices", "problems", "warnings"}));
  // JSON has no NaN, so such a number becomes null. Other numbers are rounded to three places.
  EXPECT_EQ(three_place(NAN), nullptr);
  EXPECT_EQ(three_place(0.0015), 0.002);

  // The summary lists what the author wrote: not the device's body.
  std::vector<size_t> items = scene_summary_items(scene);
  for (size_t i : items) EXPECT_NE(scene.nodes[i].path, "d/body");
  CompiledScene root_only = compile_body("", files);
  // The root node itself is never listed, so an empty scene gives an empty summary.
  EXPECT_TRUE(scene_summary_items(root_only).empty());
}

TEST(Dumps, WallsOpeningsAndReferenceMarks) {
  MemoryFiles files;
  // Only the picture's header is supplied: the reference needs the size in pixels, not the image.
  files.files["plan.png"] = tolva_test::png_header(1000, 600);
  const std::string body =
      "Wall w1:\n    points = [[0, 0], [4, 0]]\n    thickness = 0.2\n    height = 3\n    Opening d1:\n        at = 2\n"
      "    Opening d2:\n        at = \"w + 1\"\n"
      "Reference plan:\n    source = \"plan.png\"\n    scale = 0.02\n    Mark pump1:\n        pixel = [500, 300]\n"
      "    Mark t:\n        of = pump1\n        box = [300, 200, 100, 50]\nBox pump1:\n    position = [10, 0.5, 6]\n";
  // The same text is compiled with both up axes, so the wall and opening numbers must agree except
  // where they name a point in space.
  for (const std::string up : {"y", "z"}) {
    CompiledScene scene = compile_body(body, files, up == "z" ? "z" : "");
    ExprVars vars = scene_default_vars(scene.devices);
    std::vector<Aabb> boxes = node_bounds_at_rest(scene, vars);
    auto dump = [&](const char* path) { return dump_scene_node_json(scene, scene.path_index.at(path), boxes, vars, false); };
    // The middle of the door: 2 m along the wall and half of its 2.1 m height, 1.05, on whichever
    // axis points up.
    const DumpJson centre = up == "z" ? DumpJson::parse("[2, 0, 1.05]") : DumpJson::parse("[2, 1.05, 0]");
    const DumpJson entry = {{"name", "d1"}, {"segment", 0},    {"at", 2},          {"width", 0.9},
                            {"height", 2.1}, {"sill", 0},      {"center", centre}, {"along", DumpJson::parse("[1, 0, 0]")}};
    const DumpJson wall = dump("w1");
    EXPECT_EQ(wall["wall"], DumpJson({{"length", 4},
                                      {"thickness", 0.2},
                                      {"height", 3},
                                      {"closed", false},
                                      {"points", DumpJson::parse("[[0, 0], [4, 0]]")},
                                      {"openings", DumpJson::array({entry})}}))
        << up;
    EXPECT_EQ(vesk3d::opening_text_line(entry), "d1@2 0.9x2.1");
    // The door: no position, its own numbers and where it lies on the wall.
    const DumpJson door = dump("d1");
    // A door is placed by its distance along the wall, so printing a position would suggest a
    // value that can be edited.
    EXPECT_FALSE(door.contains("position"));
    EXPECT_EQ(door["opening"], DumpJson({{"at", 2}, {"width", 0.9}, {"height", 2.1}, {"sill", 0},
                                         {"segment", 0}, {"center", centre}, {"along", DumpJson::parse("[1, 0, 0]")}}))
        << up;
    EXPECT_FALSE(dump("d2").contains("opening"));  // `at` is an expression: refused, nothing to show

    // The reference values below are written for y up, so the second pass ends here.
    if (up == "z") continue;
    const DumpJson plan = dump("plan");
    // Pixels become metres by the scale: 500 × 0.02 = 10 and 300 × 0.02 = 6, where pump1 stands.
    // The box of t is written from its far corner and comes back sorted as [100, 50, 300, 200];
    // its middle (200, 125) is the mark's pixel and gives 4 and 2.5 m.
    const DumpJson marks = DumpJson::parse(R"([{"name": "pump1", "of": "pump1", "pixel": [500, 300], "box": null, "at": [10, 0, 6]},
        {"name": "t", "of": "pump1", "pixel": [200, 125], "box": [100, 50, 300, 200], "at": [4, 0, 2.5]}])");
    EXPECT_EQ(plan["reference"], DumpJson({{"source", "plan.png"}, {"pixels", {1000, 600}}, {"scale", 0.02},
                                           {"origin", {0, 0}}, {"tolerance", 0.1}, {"marks", marks}}));
    EXPECT_EQ(vesk3d::mark_text_line(marks[0]), "pump1@[500, 300] -> [10, 0, 6]");
    // The text lines must cope with missing fields: a mark without any leaves the gaps empty,
    // while an opening shows question marks.
    EXPECT_EQ(vesk3d::mark_text_line(DumpJson::object()), "@ -> ");
    EXPECT_EQ(vesk3d::opening_text_line(DumpJson{{"name", "x"}, {"at", "?"}}), "x@? ?x?");
  }
  // Key order: wall and opening come after the box and before the shape.
  CompiledScene scene = compile_body(body, files);
  ExprVars vars = scene_default_vars(scene.devices);
  std::vector<Aabb> boxes = node_bounds_at_rest(scene, vars);
  std::vector<std::string> keys;
  const DumpJson full = dump_scene_node_json(scene, scene.path_index.at("w1"), boxes, vars, true);
  for (const auto& [k, v] : full.items()) keys.push_back(k);
  // Readers see the keys in this order, so the list is compared as a sequence and a moved key
  // fails the test.
  EXPECT_EQ(keys, (Lines{"path", "type", "position", "min", "max", "size", "bottom", "top", "wall", "shape", "children"}));
}

}  // namespace
