// The check report of a Scene3D control: the fixture with one of each finding, and the edges of
// each rule on small scenes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "vesk-fm/document.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d_v2.h"

namespace {

using vesk_ui::Json;

// Feeds small scene texts to the "check" command of a Scene3D control and pins the findings it
// answers with. form_of parses a text and loads it as a form, and report runs the command on the
// control named s1, so each scene here has to use that name. findings wraps a scene body in such a
// form and flattens the answer to strings, which lets a table compare complete lists. The fixture
// test looks at the raw JSON instead, and the pipe test also reads the hints that findings leaves
// out.
const vesk_ui::Catalog& catalog() { return vesk_ui::Catalog::builtin(); }

vesk_ui::FormState form_of(const std::string& text) {
  auto doc = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(doc) << doc.error();
  auto form = vesk_ui::load_form_layers(catalog(), "F", *doc);
  EXPECT_TRUE(form) << form.error();
  form->base_dir = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/forms";
  return std::move(*form);
}

Json report(vesk_ui::FormState& f) {
  // A failed command is recorded as a test failure and answered with an empty array, so callers
  // can loop over the result without a check of their own.
  auto r = vesk_ui::scene3d_command(f, catalog(), "s1", "check", Json::array());
  EXPECT_TRUE(r) << r.error();
  return r ? *r : Json::array();
}

// "CODE node: message" of each finding of a scene under Scene3D s1.
std::vector<std::string> findings(const std::string& body) {
  std::string text = "Form f:\n    Scene3D s1:\n        width = 200\n        height = 200\n";
  std::istringstream lines(body);
  // Eight spaces put the body one level below s1 and keep its own relative indentation, so bodies
  // are written as if they began at column 0.
  for (std::string line; std::getline(lines, line);) text += "        " + line + "\n";
  vesk_ui::FormState f = form_of(text);
  std::vector<std::string> out;
  for (const Json& p : report(f))
    out.push_back(p["code"].get<std::string>() + " " + p["node"].get<std::string>() + ": " + p["message"].get<std::string>());
  return out;
}

// One size serves all three dimensions and position is the centre: size 1 at y = 0.5 stands on the
// ground, size 2 at y = 1 has its top at 2.
std::string box(const std::string& name, const std::string& position, const std::string& size = "1") {
  return "Box " + name + ":\n    width = " + size + "\n    height = " + size + "\n    depth = " + size +
         "\n    position = " + position + "\n";
}

TEST(scene3d_check, FixtureReportsEachFinding) {
  std::ifstream in(std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/forms/scene_check.fm");
  vesk_ui::FormState f = form_of(std::string(std::istreambuf_iterator<char>(in), {}));
  const Json all = report(f);
  std::vector<std::string> codes;
  for (const Json& p : all) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : p.items()) keys.push_back(k);
    // The expected order is not alphabetical, so this pins the order in which the keys are written
    // as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"severity", "code", "node", "line", "message", "hint"}));
    codes.push_back(p["code"]);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"V3D_PLACE_001", "V3D_SCALE_001", "V3D_PLACE_003", "V3D_PIPE_002",
                                             "V3D_MARK_001", "V3D_UNIT_001", "V3D_ASSERT_001"}));
  // Stops the test here if the count is off, because the lines below index up to all[6].
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0]["message"], "sunk 陷进地面 0.03 m（最低点 y = -0.03）");
  EXPECT_EQ(all[0]["severity"], "warning");
  EXPECT_EQ(all[0]["line"], 9);
  EXPECT_EQ(all[1]["node"], "long");
  EXPECT_EQ(all[2]["message"], "big 与 small 相交（重叠体积约 0.01 m³）");
  EXPECT_EQ(all[3]["message"], "管子 p1 穿过墙 w1（沿墙 3.00 m、高 0.40 m 处），那里没有洞");
  EXPECT_EQ(all[4]["message"], "pump1：离图上的标记 4.24 m（偏左 30 像素、偏上 30 像素）（容差 0.10 m）");
  EXPECT_EQ(all[4]["node"], "m1");
  EXPECT_EQ(all[5]["message"], "turned 的 rotation 里的 1.5708 像弧度，角度要用度");
  EXPECT_EQ(all[6]["severity"], "error");
  EXPECT_EQ(all[6]["message"], "断言 three 不成立：1 + 2 == 4（得到 false）");
  EXPECT_EQ(all[6]["hint"], nullptr);
}

TEST(scene3d_check, RuleEdges) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string body;
    Lines want;
  } cases[] = {
      {box("b", "[0, 0.5, 0]"), {}},
      {box("b", "[0, 0.47, 0]"), {"V3D_PLACE_001 b: b 陷进地面 0.03 m（最低点 y = -0.03）"}},
      {box("b", "[0, 0.49, 0]"), {}},
      // Support within 0.05 of the bottom; a box 0.06 above it floats.
      {box("base", "[0, 1, 0]", "2") + "Part top:\n    position = [0, 2.04, 0]\n    Box t:\n        position = [0, 0.5, 0]\n",
       {}},
      {box("base", "[0, 1, 0]", "2") + "Part top:\n    position = [0, 2.06, 0]\n    Box t:\n        position = [0, 0.5, 0]\n",
       {"V3D_PLACE_002 top: top 悬空 2.06 m，下面没有支撑"}},
      // Face to face: no overlap.
      {"Part a:\n    Box x:\n        position = [0, 0.5, 0]\nPart b:\n    position = [1, 0, 0]\n    Box y:\n"
       "        position = [0, 0.5, 0]\n",
       {}},
      {"Wall w:\n    points = [[-60, 0], [60, 0]]\n" + box("tiny", "[0, 0.0025, 5]", "0.005"),
       {"V3D_SCALE_001 tiny: tiny 只有 0.0050 m，是不是单位写成了米，该是毫米？"}},
      {"Box r:\n    position = [0, 0.5, 0]\n    rotation = [0, 6.2832, 0]\n", {"V3D_UNIT_001 r: r 的 rotation 里的 6.2832 像弧度，角度要用度"}},
      {"Box r:\n    position = [0, 0.5, 0]\n    rotation = [0, 7.0686, 0]\n", {}},
  };
  // Whole lists are compared, so an extra finding fails a case as much as a lacking one. Sinking
  // shows the tolerance: centre 0.47 puts the bottom at -0.03 and is reported, 0.49 puts it at
  // -0.01 and is not.
  for (const Case& c : cases) EXPECT_EQ(findings(c.body), c.want) << c.body;
}

TEST(scene3d_check, PipesThroughWallsAndDevices) {
  // The wall stands at x = 4 from z = -6 to 6, between the outlet at x = 0.5 and the inlet at x =
  // 7.5, so a pipe joining them has to cross it.
  const std::string devices =
      "Wall w1:\n    points = [[4, -6], [4, 6]]\n    height = 3\n"
      "Device3D pump1:\n    Port outlet:\n        position = [0.5, 0.4, 0]\n        direction = \"right\"\n"
      "        diameter = 0.1\n"
      "Device3D tank1:\n    position = [8, 0, 0]\n    Port inlet:\n        position = [-0.5, 0.4, 0]\n"
      "        direction = \"left\"\n        diameter = 0.1\n";
  auto pipe = [](const std::string& via) {
    return "Pipe3D p:\n    start = \"pump1 at outlet\"\n    end = \"tank1 at inlet\"\n    via = " + via + "\n";
  };
  // Builds its own form because findings drops the hint. The answer is the hint of the first wall
  // crossing, or an empty string if none is reported.
  auto hint_of = [&](const std::string& via) {
    std::string text = "Form f:\n    Scene3D s1:\n";
    std::istringstream lines(devices + pipe(via));
    for (std::string line; std::getline(lines, line);) text += "        " + line + "\n";
    vesk_ui::FormState f = form_of(text);
    for (const Json& p : report(f))
      if (p["code"] == "V3D_PIPE_002") return p["hint"].get<std::string>();
    return std::string();
  };
  // Half widths along the wall: radius ÷ sin 45°, and the sine held at 0.2 for a shallow crossing.
  EXPECT_EQ(hint_of("[[3, 0.4, -1], [5, 0.4, 1]]"),
            "在墙 w1 下面写一个 Opening：at = 6.00、sill = 0.30、width = 0.24、height = 0.20；或者给管子写 via 绕过去");
  // The pipe moves 0.2 across the wall and 2.3 along it, a sine of about 0.087, so 0.2 is used.
  // Radius 0.05 ÷ 0.2 plus a margin of 0.05 gives 0.30 to each side, 0.60 in all. The 45° case
  // follows the same sum: 0.071 + 0.05, doubled, is 0.24.
  EXPECT_NE(hint_of("[[3.9, 0.4, -4], [4.1, 0.4, -1.7]]").find("width = 0.60"), std::string::npos);
  // A pipe that ends in pump1 is connected to it; one crossing another device is not.
  const std::vector<std::string> ends = findings(devices + pipe("[[2, 0.4, 0], [6, 0.4, 0]]"));
  // Searches for the one code instead of expecting an empty list, since this pipe still passes
  // through w1 at x = 4.
  for (const std::string& line : ends) EXPECT_EQ(line.find("V3D_PIPE_001"), std::string::npos) << line;
}

}  // namespace
