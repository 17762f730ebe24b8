// tolva-scene frame, check, dump, scenario and render on fixture forms, and the reference
// pictures of the plant and of device looks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "reference_image.h"
#include "run_program.h"

namespace {

using nlohmann::json;

const std::string kScenes = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/scenes/";

// The stem is also the name of the reference picture in the rendering test.
std::string out_png(const std::string& name) {
  return tolva_test::test_output_dir(TOLVA_BIN_DIR "/..") + "/" + name + ".png";
}

// EXPECT, since ASSERT cannot be used in a function that returns a value. Parsing has exceptions
// turned off, so output that is not JSON gives a discarded value here.
json run_json(const std::vector<std::string>& args, int want_exit = 0) {
  auto r = tolva_test::run_program("tolva-scene", args);
  EXPECT_EQ(r.exit_code, want_exit) << r.out << r.err;
  return json::parse(r.out, nullptr, false);
}

TEST(Tool, FrameOfEmptySceneAndGrid) {
  json j = run_json({"frame", kScenes + "empty.fm"});
  EXPECT_EQ(j["camera"]["distance"], 5);
  EXPECT_EQ(j["camera"]["target"], json::parse("[0,0,0]"));
  // Compared as a double, so the tool must print 0.1 and not the longer digits of the nearest
  // float.
  EXPECT_EQ(j["camera"]["near"], 0.1);
  EXPECT_EQ(j["camera"]["far"], 8);
  j = run_json({"frame", kScenes + "runtime/grid.fm"});
  EXPECT_EQ(j["lines"], 32);
}

TEST(Tool, CheckTextAndJson) {
  // The exit code must be 0 although the last finding is an error.
  json j = run_json({"check", kScenes + "runtime/check.fm"});
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[0]["code"], "V3D_PLACE_001");
  EXPECT_EQ(j[0]["message"], "b1 陷进地面 0.05 m（最低点 y = -0.05）");
  EXPECT_EQ(j[1]["message"], "b2 的 rotation 里的 1.5708 像弧度，角度要用度");
  EXPECT_EQ(j[2]["message"], "断言 a2 不成立：b1.top > 3（得到 false）——太矮");
  EXPECT_EQ(j[2]["severity"], "error");
  auto r = tolva_test::run_program("tolva-scene", {"check", kScenes + "runtime/check.fm", "--text"});
  // Only the first line is compared: code, message, source line and the hint, which the JSON
  // checks above do not cover.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "V3D_PLACE_001 b1 陷进地面 0.05 m（最低点 y = -0.05）（第 3 行）；把它抬起来，或者用 on / beside 让引擎摆");
}

TEST(Tool, DumpAndScenario) {
  auto r = tolva_test::run_program("tolva-scene", {"dump", kScenes + "runtime/up_z.fm"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Compared as raw text because parsed JSON would hide the key order and spacing.
  EXPECT_EQ(r.out.rfind(R"({"scene":"scene","up":"z","units":"m, degrees","nodes":1,"devices":[],"problems":0,"warnings":0,)", 0), 0u) << r.out;
  json j = json::parse(r.out);
  EXPECT_EQ(j["items"][0]["position"], json::parse("[1,2,3]"));
  // Measured along the scene's own up axis: 2.5 is half a metre below the z of 3.
  EXPECT_EQ(j["items"][0]["bottom"], 2.5);

  // Run directly, since the answer is plain text on standard output and not JSON.
  r = tolva_test::run_program("tolva-scene", {"scenario", kScenes + "plant/scenarios.fm", "strat"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "场景里没有剧本 strat；是不是 start？\n");
  j = run_json({"scenario", kScenes + "plant/scenarios.fm", "start", "--at", "2.5"});
  EXPECT_EQ(j["variables"]["pump1.running"], true);
  EXPECT_EQ(j["variables"]["time"], 2.5);
  j = run_json({"scenario", kScenes + "plant/scenarios.fm", "start", "--at", "inf"});
  EXPECT_EQ(j["variables"]["time"], 0);
}

TEST(Tool, RenderedReferences) {
  for (auto [form, name] : {std::pair{"plant/scene.fm", "scene_plant"}, std::pair{"runtime/looks.fm", "scene_looks"}}) {
    const std::string p = out_png(name);
    // Size and quality are fixed so that the picture can be compared with its stored reference.
    auto r = tolva_test::run_program("tolva-scene", {"render", kScenes + form, p, "--size", "640x480", "--quality", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    auto ref = tolva_test::compare_reference(TOLVA_SOURCE_DIR, p, name);
    // EXPECT lets the second picture be compared even if the first differs.
    EXPECT_TRUE(ref.ok) << ref.message;
  }
}

}  // namespace
