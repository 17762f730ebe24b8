// tolva-scene: the expression, template and compile verbs as the shell sees them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "run_program.h"

namespace {

// Output and exit code are compared as one value, so a right message with the wrong code still
// fails.
struct Outcome {
  std::string out;
  int code;
  bool operator==(const Outcome&) const = default;
};

Outcome scene_tool(std::vector<std::string> args) {
  auto r = tolva_test::run_program("tolva-scene", args);
  return {r.out, r.exit_code};
}

// Lets a failed EXPECT_EQ print the code and output readably. It has to stay in the namespace of
// Outcome, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Outcome& o) { return os << o.code << " " << o.out; }

// The remainder takes the sign of the divisor, so -7 % 3 is 2, and round(-0.5) goes away from zero
// to -1. With scope "line1.pump1." the name rpm resolves to line1.rpm (5) ahead of the global rpm
// (1). Without --assert, overlap is refused while parsing and the message has a position; with it,
// the call parses and fails in evaluation, so there is no position.
TEST(Tool, Expr) {
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
  };
  const Case cases[] = {
      {{"a < b < c"}, {"第 7 个字符：表达式后面多了内容\n", 1}},
      {{"-7 % 3"}, {"数 2\n", 0}},
      {{"0.1 + 0.2 == 0.3"}, {"布尔 true\n", 0}},
      {{"1 + 'x'"}, {"需要数，得到字符串\n", 1}},
      {{"min()"}, {"第 1 个字符：函数 min 至少要一个参数\n", 1}},
      {{"sin(90)"}, {"数 1\n", 0}},
      {{"round(-0.5)"}, {"数 -1\n", 0}},
      {{"#Running"}, {"颜色 #22C55EFF\n", 0}},
      {{"x / 4", "--var", "x=10"}, {"数 2.5\n", 0}},
      {{"label", "--var", "label=P-1"}, {"字符串 \"P-1\"\n", 0}},
      {{"c", "--var", "c=#ff8800"}, {"颜色 #FF8800FF\n", 0}},
      {{"on", "--var", "on=true"}, {"布尔 true\n", 0}},
      {{"rpm", "--scope", "line1.pump1.", "--var", "line1.rpm=5", "--var", "rpm=1"}, {"数 5\n", 0}},
      {{"overlap(a, b)"}, {"第 1 个字符：没有函数 overlap\n", 1}},
      {{"overlap(a, b)", "--assert", "--var", "a=1", "--var", "b=2"}, {"没有函数 overlap\n", 1}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"expr"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(scene_tool(args), c.outcome) << c.args[0];
  }
  // A missing expression is a usage error, code 2, distinct from code 1 for an expression that
  // fails.
  EXPECT_EQ(scene_tool({"expr"}).code, 2);
}

TEST(Tool, Template) {
  EXPECT_EQ(scene_tool({"template", "T-101  {tank1.level} m"}),
            (Outcome{"[{\"literal\":\"T-101  \"},{\"expr\":\"tank1.level\"},{\"literal\":\" m\"}]\n", 0}));
  EXPECT_EQ(scene_tool({"template", "{tank1.level"}), (Outcome{"文字里的 { 没有配上 }（要写 { 本身就写成 {{）\n", 1}));
}

// The exit code is 1 when an error is reported, 0 for a scene without problems, and 2 when the
// file is missing or the --control value is unknown.
TEST(Tool, Compile) {
  const std::string dir = TOLVA_SOURCE_DIR "/tests/fixtures/scenes/";
  EXPECT_EQ(scene_tool({"compile", dir + "unknown_kind.fm"}),
            (Outcome{"{\"severity\":\"error\",\"code\":\"V3D_TYPE_001\",\"node\":\"b1\",\"line\":4,"
                     "\"message\":\"没有叫 box 的节点类型（b1）\",\"hint\":\"是不是 Box？\"}\n", 1}));
  EXPECT_EQ(scene_tool({"compile", dir + "empty.fm", "--nodes"}),
            (Outcome{"{\"index\":0,\"path\":\"scene\",\"kind\":\"Root\",\"parent\":null,\"line\":2,"
                     "\"position\":[0,0,0],\"rotation\":[0,0,0],\"scale\":[1,1,1],\"shape\":null}\n", 0}));

  Outcome settings = scene_tool({"compile", dir + "root_settings.fm", "--settings"});
  EXPECT_EQ(settings.code, 1);
  std::istringstream lines(settings.out);
  std::vector<nlohmann::json> rows;
  // Output is one JSON object per line; a line that is not JSON throws and fails the test.
  for (std::string line; std::getline(lines, line);) rows.push_back(nlohmann::json::parse(line));
  // Four problems come first and the settings row last. This must be an ASSERT because the rows
  // are indexed up to 4 below. The refused fov of 0.8 leaves 45 in the settings row.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2]["code"], "V3D_VALUE_001");
  EXPECT_EQ(rows[2]["message"], "Scene3D scene 的属性 fov：垂直视场角要在 1 到 170 度之间，得到 0.8（是不是写成了弧度？）");
  EXPECT_EQ(rows[0]["message"], "Scene3D scene 的属性 up：要写成 y 或 z，得到 x");
  EXPECT_EQ(rows[4]["fov"], 45);
  EXPECT_EQ(rows[4]["camera_pitch"], 90);
  EXPECT_EQ(rows[4]["blueprint_scale"], 80);
  EXPECT_EQ(rows[4]["background"], "#22C55EFF");

  // Only the start of the row is matched, so fields after the rotation may change freely. An
  // expression in the position appears as its quoted source among plain numbers.
  Outcome nodes = scene_tool({"compile", dir + "nodes.fm", "--nodes", "--scenarios"});
  EXPECT_NE(nodes.out.find("{\"index\":1,\"path\":\"b1\",\"kind\":\"Box\",\"parent\":0,\"line\":4,"
                           "\"position\":[1,\"tank1.level * 0.01\",0],\"rotation\":[0,0,90]"),
            std::string::npos)
      << nodes.out;
  EXPECT_NE(nodes.out.find("{\"name\":\"alpha\",\"line\":"), std::string::npos);

  EXPECT_EQ(scene_tool({"compile", dir + "missing.fm"}).code, 2);
  EXPECT_EQ(scene_tool({"compile", dir + "empty.fm", "--control", "other"}).code, 2);
}

}  // namespace
