// The Scene3D command surface: v2 commands and switches, fly_to and the tick that plays it,
// focus, highlight with its hints, play, the dumps and the spatial queries, and what the tool
// prints for a script's calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "reference_image.h"
#include "run_program.h"
#include "vesk-fm/document.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk-ui/tick.h"

namespace {

using vesk_ui::Json;

// Drives Scene3D controls by command name, first in process and then through the tolva-view
// program. In process, a form is loaded from a fixture or an inline scene, call sends the command,
// and the tests compare the JSON reply with the state left in the form's scene3d data and control
// properties. Flights and scenarios are only started by their commands; tick_form has to run
// before they move anything. The tool tests write their steps to a JSON file, run the program on a
// fixture and parse what it prints.
const vesk_ui::Catalog& catalog() { return vesk_ui::Catalog::builtin(); }

vesk_ui::FormState form_of(const std::string& text) {
  auto doc = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(doc) << doc.error();
  auto form = vesk_ui::load_form_layers(catalog(), "F", *doc);
  EXPECT_TRUE(form) << form.error();
  return std::move(*form);
}

std::string fixture_path(const std::string& name) {
  return std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/forms/" + name;
}

vesk_ui::FormState fixture(const std::string& name) {
  std::ifstream in(fixture_path(name));
  return form_of(std::string(std::istreambuf_iterator<char>(in), {}));
}

// A scene of its own under Scene3D s1.
vesk_ui::FormState scene(const std::string& body) {
  std::string text = "Form f:\n    Scene3D s1:\n        width = 200\n        height = 200\n";
  std::istringstream lines(body);
  // Eight spaces make each body line a descendant of s1 while keeping the body's own nesting.
  for (std::string line; std::getline(lines, line);) text += "        " + line + "\n";
  return form_of(text);
}

Json err(const std::string& text) { return Json{{"error", text}}; }

// The command through both halves, as scripts reach it: a value, or {"error": text}.
Json call(vesk_ui::FormState& f, const std::string& control, const std::string& command, Json args = Json::array()) {
  // The v2 half is asked first and returns an empty optional for a command it does not handle;
  // only then does the general half run. An error from the v2 half counts as a reply and does not
  // fall through.
  auto reply = vesk_ui::scene3d_v2_action(f, catalog(), control, command, args);
  if (!reply) reply = vesk_ui::scene3d_command(f, catalog(), control, command, args);
  // The first dereference opens the optional, the second the expected value inside it. Errors
  // become JSON so that tests compare both outcomes in the same way.
  return *reply ? **reply : err(reply->error());
}

TEST(scene3d_commands, V2SwitchesAndModes) {
  vesk_ui::FormState f = fixture("scene_v2.fm");
  EXPECT_EQ(call(f, "s1", "v2_toggle", {"bloom"}),
            err("s1 尚未加载 Vesk3D V2 场景，请先调用 v2_preset(...) 或 v2_action(...)"));
  // The refused toggle above must not have created a v2 scene: the mode is still "fm" and the
  // preset name is empty.
  EXPECT_EQ(call(f, "s1", "v2_stats"), (Json{{"preset", ""}, {"mode", "fm"}}));
  // Has to succeed before the next line, which looks up the v2 state that this preset creates.
  ASSERT_EQ(call(f, "s1", "v2_preset", {"demo04"})["preset"], "demo04_pbr_gallery");
  // A reference into the form's own state, used to set values behind the commands' back. It must
  // not be used after the numeric preset below, which removes the entry.
  vesk_ui::V2State& s = *f.scene3d.v2.at("s1");
  // Bloom comes back at the saved intensity, but never below 0.45.
  s.saved_bloom = 0.2f;
  EXPECT_EQ(call(f, "s1", "v2_toggle", {"bloom"}), (Json{{"feature", "bloom"}, {"enabled", false}}));
  EXPECT_EQ(call(f, "s1", "v2_toggle", {"bloom"})["enabled"], true);
  EXPECT_FLOAT_EQ(s.world.post.bloom_intensity, 0.45f);
  // Feature names match in any letter case, and the pause toggle below shows that surrounding
  // spaces are ignored too.
  EXPECT_EQ(call(f, "s1", "v2_toggle", {"FOG"})["enabled"], true);
  EXPECT_EQ(s.world.fog.mode, vesk3d::FogMode::ExponentialSquared);
  EXPECT_EQ(call(f, "s1", "v2_toggle", {" pause "})["enabled"], true);
  // The text "yes" does not count as true. The view was paused just before, so the false here is a
  // written value and not a leftover.
  EXPECT_EQ(call(f, "s1", "v2_set_paused", {"yes"})["paused"], false);
  s.camera.yaw = 99;
  EXPECT_EQ(call(f, "s1", "v2_reset_camera")["yaw"], 8);
  // A failing preset changes nothing; a number drops the v2 scene.
  EXPECT_TRUE(call(f, "s1", "v2_preset", {"nope"}).contains("error"));
  // Compares addresses, so a rebuilt scene with equal contents would fail: the refused preset must
  // leave the same object in place.
  EXPECT_EQ(f.scene3d.v2.at("s1").get(), &s);
  EXPECT_EQ(call(f, "s1", "v2_preset", {3}), (Json{{"preset", ""}, {"mode", "fm"}}));
  EXPECT_FALSE(f.scene3d.v2.contains("s1"));
  // v2_action runs on a blank scene, which stays even when its payload is bad.
  EXPECT_EQ(call(f, "s1", "v2_action", {"{bad"})["error"].get<std::string>().rfind("无效 JSON: ", 0), 0u);
  EXPECT_EQ(call(f, "s1", "v2_stats")["preset"], "custom");
  // A single JSON argument is spelled as an array: GCC and Clang read a braced single value
  // differently (a one-item array, a copy of the value).
  const Json made = call(f, "s1", "v2_action", Json::array({Json{{"action", "object.create"}, {"kind", "box"}}}));
  EXPECT_FALSE(made.contains("error")) << made.dump();
  // The second coordinate moves the ray up or down: -0.2 aims below the look-at point and meets
  // the box, while 0.99 further down meets nothing.
  const Json hit = call(f, "s1", "v2_raycast", {0, -0.2});  // the camera looks at (0, 0.8, 0)
  EXPECT_EQ(hit["hit"], true) << hit.dump();
  EXPECT_EQ(hit["name"], "box");
  // Only the start of the id is compared, so the test does not depend on which index the object
  // was given.
  EXPECT_EQ(hit["id"].get<std::string>().rfind("ObjectId { index: ", 0), 0u);
  EXPECT_EQ(call(f, "s1", "v2_raycast", {0, 0.99}), (Json{{"hit", false}}));
}

TEST(scene3d_commands, FlyToStoresItsFlightAndTheTickPlaysIt) {
  struct Case {
    Json args;
    float yaw, pitch, duration;
  } cases[] = {
      {{"[1,2,3]", -170}, 190, 25, 1.15f},
      {{{1, 2, 3}, 0, 120, 50, "perspective", 0}, 0, 90, 0.05f},
      {{{1, 2, 3}, 0, -100, 50, "orthographic", 60}, 0, -89.5f, 10},
  };
  // Each case gets a fresh form with yaw 170. The target yaw is moved by full turns to the shorter
  // way round: -170 becomes 190, a turn of 20° instead of 340°, while 0 stays 0. Pitch and
  // duration are clamped, so 120 becomes 90, -100 becomes -89.5, 0 s becomes 0.05 s and 60 s
  // becomes 10 s.
  for (const Case& c : cases) {
    vesk_ui::FormState f = fixture("scene_boxes.fm");
    vesk_ui::set_control_property(f, catalog(), "s1", "yaw", 170);
    // Puts a focus in place so that the check below can see the flight remove it.
    f.scene3d.controls["s1"].camera = vesk_ui::SceneCameraOverride{{0, 0, 0}, 5};
    EXPECT_EQ(call(f, "s1", "fly_to", c.args), nullptr);
    const vesk_ui::Scene3DRuntime& rt = f.scene3d.controls.at("s1");
    ASSERT_TRUE(rt.flight);
    EXPECT_FALSE(rt.camera);  // a flight ends the focus
    EXPECT_FLOAT_EQ(rt.flight->to_yaw, c.yaw) << c.args.dump();
    EXPECT_FLOAT_EQ(rt.flight->to_pitch, c.pitch) << c.args.dump();
    EXPECT_FLOAT_EQ(rt.flight->duration, c.duration) << c.args.dump();
  }
  vesk_ui::FormState f = fixture("scene_boxes.fm");
  vesk_ui::set_control_property(f, catalog(), "s1", "yaw", 170);
  call(f, "s1", "fly_to", {"[1,2,3]", -170, 25, 8, "orthographic", 1});
  // Half of the one-second flight: yaw has gone from 170 to 180, halfway to 190.
  vesk_ui::tick_form(f, catalog(), 0.5f);
  const vesk_ui::ControlNode& s1 = vesk_ui::control_at_path(f, *vesk_ui::find_control_path(f, "s1"));
  EXPECT_EQ(s1.props.at("projection"), "perspective");  // during the flight
  EXPECT_NEAR(vesk_ui::prop_number(s1, catalog(), "yaw"), 180, 1e-3);
  // Brings the total to 1.5 s, past the end of the flight, so the values below also show that it
  // lands on its goal without overshooting.
  for (int i = 0; i < 4; ++i) vesk_ui::tick_form(f, catalog(), 0.25f);
  // The yaw is stored as 190 and not wrapped back to the -170 that was asked for.
  EXPECT_EQ(s1.props.at("yaw"), 190);
  EXPECT_EQ(s1.props.at("target"), "[1.0000, 2.0000, 3.0000]");
  EXPECT_EQ(s1.props.at("projection"), "orthographic");
  EXPECT_FALSE(f.scene3d.controls.at("s1").flight);
  // A point with two numbers, no argument at all, and text holding a non-number all get the same
  // message.
  for (const Json& bad : {Json::array({Json::array({1, 2})}), Json::array(), Json::array({"[1,2,\"x\"]"})})
    EXPECT_EQ(call(f, "s1", "fly_to", bad), err("fly_to 第 1 个参数 target 要写成 [x, y, z]"));
}

TEST(scene3d_commands, FocusHighlightAndPlay) {
  vesk_ui::FormState f = scene(
      "Group empty:\n"
      "Box tiny:\n    width = 0.1\n    height = 0.1\n    depth = 0.1\n    position = [0, 0.05, 0]\n"
      "Box far:\n    position = [10, 0.5, 0]\n"
      "Device3D pump1:\n    position = [0, 0, 4]\n"
      "Scenario start:\n    Step s:\n        at = 1\n        set = \"pump1.state\"\n        value = \"running\"\n");
  // The distance is 2.5 times the largest extent but at least 3: for tiny that would be 0.25, so 3
  // is used.
  EXPECT_EQ(call(f, "s1", "focus", {"tiny"}), (Json{{"target", {0, 0.05, 0}}, {"distance", 3}}));
  // The outer array is the argument list and the inner one a single argument that holds two names.
  const Json both = call(f, "s1", "focus", Json::array({Json::array({"tiny", "far"})}));
  // Together the boxes reach from x = -0.05 to 10.5, an extent of 10.55.
  EXPECT_NEAR(both["distance"].get<double>(), 2.5 * 10.55, 1e-4);
  // Names without geometry: null, and the focus stands.
  EXPECT_EQ(call(f, "s1", "focus", Json::array({Json::array({"empty"})})), nullptr);
  ASSERT_TRUE(f.scene3d.controls.at("s1").camera);
  // Without any argument the command clears the focus, unlike the call above whose name had no
  // geometry.
  EXPECT_EQ(call(f, "s1", "focus", Json::array()), nullptr);
  EXPECT_FALSE(f.scene3d.controls.at("s1").camera);

  struct Case {
    const char* command;
    Json args, want;
  } cases[] = {
      {"highlight", {"pmup1"}, err("s1 里没有设备 pmup1；是不是 pump1？")},
      {"highlight", {"pu"}, err("s1 里没有设备 pu")},
      {"highlight", {"p"}, err("s1 里没有设备 p")},
      {"highlight", Json::array({Json::array({"pump1", 2})}), err("highlight 要名字或名字的列表")},
      {"highlight", Json::array({Json{{"a", 1}}}), Json{{"error", "highlight 要名字或名字的列表，得到 {\"a\":1}"}}},
      {"focus", {"tiyn"}, err("s1 里没有叫这个名字的东西 tiyn；是不是 tiny？")},
      {"highlight", {""}, Json::array()},
      {"highlight", {"pump1"}, Json::array({"pump1"})},
  };
  // The cases share one form and run in order. The last one highlights pump1, which the line after
  // the loop reads, so a new case belongs before it.
  for (const Case& c : cases) EXPECT_EQ(call(f, "s1", c.command, c.args), c.want) << c.args.dump();
  EXPECT_EQ(f.scene3d.controls.at("s1").highlighted, std::vector<std::string>{"pump1"});

  EXPECT_EQ(call(f, "s1", "play", {"nope"}), err("场景里没有剧本 nope"));
  // An unknown scenario must leave both the property and the runtime entry untouched.
  EXPECT_EQ(vesk_ui::prop_text(vesk_ui::control_at_path(f, *vesk_ui::find_control_path(f, "s1")), "scenario"), "");
  EXPECT_FALSE(f.scene3d.controls.at("s1").scenario);
  EXPECT_EQ(call(f, "s1", "play", {"start"}), nullptr);
  // The -1 is not a clock reading to count up from: two ticks of 0.6 s reach the step at 1 s,
  // whereas counting from -1 they would only reach 0.2.
  EXPECT_EQ(f.scene3d.controls.at("s1").scenario, std::make_pair(std::string("start"), -1.0f));
  // The tick plays it: the step at 1 s falls due in the frame that passes it.
  auto state = [&] { return vesk_ui::prop_text(vesk_ui::control_at_path(f, *vesk_ui::find_control_path(f, "pump1")), "state"); };
  EXPECT_TRUE(vesk_ui::scene3d_animates(f, catalog(), *vesk_ui::find_control_path(f, "s1")));
  vesk_ui::tick_form(f, catalog(), 0.6f);
  // Only 0.6 s have passed, so the step is not yet due; the next tick reaches 1.2 s and passes it.
  EXPECT_NE(state(), "running");
  vesk_ui::tick_form(f, catalog(), 0.6f);
  EXPECT_EQ(state(), "running");
  // The scenario is over; the pump it started keeps the view animating until it stops.
  EXPECT_TRUE(vesk_ui::scene3d_animates(f, catalog(), *vesk_ui::find_control_path(f, "s1")));
  vesk_ui::set_control_property(f, catalog(), "pump1", "state", "stopped");
  EXPECT_FALSE(vesk_ui::scene3d_animates(f, catalog(), *vesk_ui::find_control_path(f, "s1")));
}

TEST(scene3d_commands, QueriesAndTheirErrors) {
  // Box a fills x -0.5 to 0.5 and y 0 to 1. touching shares its face at x = 0.5, and lid rests on
  // its top at y = 1. The hull inside shell spans x 4 to 6 and y 0 to 2, with core wholly inside
  // it. Most numbers below follow from these extents.
  vesk_ui::FormState f = scene(
      "Box a:\n    position = [0, 0.5, 0]\n"
      "Box touching:\n    position = [1, 0.5, 0]\n"
      "Box lid:\n    width = 0.5\n    height = 0.2\n    depth = 0.5\n    position = [0, 1.1, 0]\n"
      "Part shell:\n    position = [5, 0, 0]\n    Box hull:\n        width = 2\n        height = 2\n        depth = 2\n"
      "        position = [0, 1, 0]\n"
      "Box core:\n    width = 0.4\n    height = 0.4\n    depth = 0.4\n    position = [5, 1, 0]\n");
  // The gap is measured between surfaces and centers between midpoints, so touching boxes of size
  // 1 give 0 and 1.
  EXPECT_EQ(call(f, "s1", "gap", {"a", "touching"}), (Json{{"gap", 0}, {"centers", 1}}));
  // Things are what the scene itself writes: not the body of a part.
  EXPECT_EQ(call(f, "s1", "overlaps"), Json::parse(R"([{"a":"shell","b":"core","volume":0.064}])"));
  EXPECT_EQ(call(f, "s1", "above", {"a"}), Json::array({"lid"}));
  // lid also rests on a and has the nearer centre, 0.6 against 1, yet the answer is touching,
  // which the scene writes first.
  EXPECT_EQ(call(f, "s1", "nearest", {"a"}), (Json{{"path", "touching"}, {"gap", 0}}));
  // The second argument limits the search to one type. shell begins at x = 4 and a ends at 0.5,
  // hence 3.5.
  EXPECT_EQ(call(f, "s1", "nearest", {"a", "Part"}), (Json{{"path", "shell"}, {"gap", 3.5}}));
  // No thing of the type is a null result, not an error.
  EXPECT_EQ(call(f, "s1", "nearest", {"a", "Tube"}), nullptr);
  EXPECT_EQ(call(f, "s1", "nearest", {"a", ""})["path"], "touching");
  // The coordinate "x" reads as 0, which puts the point on the bottom face of the hull. The face
  // counts as inside, while core starts higher, at y = 0.8.
  EXPECT_EQ(call(f, "s1", "contains", {{5, "x", 0}}), Json::array({"shell", "shell/hull"}));
  EXPECT_EQ(call(f, "s1", "contains", {{5, 1, 0}}), Json::array({"core", "shell", "shell/hull"}));
  EXPECT_EQ(call(f, "s1", "where_is", {"lid"})["top"], 1.2);
  EXPECT_EQ(call(f, "s1", "dump", {7}), call(f, "s1", "dump", {2}));
  EXPECT_EQ(call(f, "s1", "dump", {-1}), call(f, "s1", "dump", {"x"}));
  EXPECT_FALSE(call(f, "s1", "dump", {0}).contains("items"));
  const std::string text = call(f, "s1", "dump_text").get<std::string>();
  // Cuts the text before the second item, leaving the header and the line for a. The six nodes
  // include the hull inside shell.
  EXPECT_EQ(text.substr(0, text.find("\n  touching")),
            "s1  Scene3D  up=y  nodes 6  devices 1  problems 0  warnings 0\n  a  Box  position [0, 0.5, 0]  size [1, 1, 1]"
            "  bottom 0  top 1");
  // Depth 0 prints the header alone, so there is no line break in the text.
  EXPECT_EQ(call(f, "s1", "dump_text", {0}).get<std::string>().find('\n'), std::string::npos);

  struct Case {
    const char* control;
    const char* command;
    Json args;
    const char* error;
  } errors[] = {
      {"s1", "where_is", Json::array(), "where_is 要一个名字，比如 where_is(\"pump1\")"},
      {"s1", "where_is", {"lidd"}, "s1 里没有叫 lidd 的东西；是不是 lid？"},
      {"s1", "gap", {"a"}, "gap 要两个名字"},
      {"s1", "above", {1}, "above 要一个名字"},
      {"s1", "nearest", Json::array(), "nearest 要一个名字"},
      {"s1", "contains", {{1, 2}}, "contains 要一个点 [x, y, z]"},
      {"s1", "fly", Json::array(), "Scene3D 没有方法 fly"},
      {"nope", "dump", Json::array(), "没有组件 nope"},
  };
  for (const Case& c : errors) EXPECT_EQ(call(f, c.control, c.command, c.args), err(c.error)) << c.command;
  vesk_ui::FormState b = fixture("scene_boxes.fm");
  // Calls each half directly here, because call would hide which of them answered.
  auto button = vesk_ui::scene3d_command(b, catalog(), "btn1", "dump", Json::array());
  ASSERT_FALSE(button);
  EXPECT_EQ(button.error(), "Button 没有方法 dump");
  // An empty optional means the command is left to the other half. That happens for a control that
  // is not a Scene3D, and on the next line for a command that is not one of the v2 set.
  EXPECT_FALSE(vesk_ui::scene3d_v2_action(b, catalog(), "btn1", "highlight", Json::array()));
  EXPECT_FALSE(vesk_ui::scene3d_v2_action(b, catalog(), "s1", "dump", Json::array()));
}

TEST(scene3d_commands, AnimatingFormsAndTheSkipFlag) {
  vesk_ui::FormState f = fixture("scene_v2.fm");
  EXPECT_FALSE(vesk_ui::form_animates_3d(f, catalog()));
  call(f, "s1", "v2_preset", {"demo06"});
  EXPECT_TRUE(vesk_ui::form_animates_3d(f, catalog()));
  // The flag overrides a scene that would otherwise animate. It is cleared again below so that the
  // last check depends on the pause alone.
  f.scene3d.skip_animation = true;
  EXPECT_FALSE(vesk_ui::form_animates_3d(f, catalog()));
  f.scene3d.skip_animation = false;
  call(f, "s1", "v2_set_paused", {true});
  EXPECT_FALSE(vesk_ui::form_animates_3d(f, catalog()));
}

// What tolva-view prints for a script's calls.
std::vector<Json> tool_lines(const std::string& form, const Json& steps) {
  const std::string file = tolva_test::test_output_dir(TOLVA_BIN_DIR "/..") + "/scene3d_v2_steps.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program opens it.
  std::ofstream(file) << steps.dump();
  auto run = tolva_test::run_program("tolva-view", {"call", fixture_path(form), file});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<Json> out;
  std::istringstream lines(run.out);
  // The tool prints one JSON value per line, so each line is parsed by itself.
  for (std::string line; std::getline(lines, line);) out.push_back(Json::parse(line));
  return out;
}

TEST(scene3d_commands, ToolAnswersScriptCalls) {
  auto c = [](const char* method, Json args) { return Json{{"call", {"s1", method, std::move(args)}}}; };
  const std::vector<Json> v2 = tool_lines(
      "scene_v2.fm", Json::array({c("v2_preset", {" Demo04 "}), c("v2_toggle", {"Bloom "}), c("v2_preset", {"neural_10k"}),
                                  c("v2_stats", Json::array())}));
  ASSERT_EQ(v2.size(), 4u);
  EXPECT_EQ(v2[0]["result"]["preset"], "demo04_pbr_gallery");
  // The name is matched without regard to case or the trailing space, but the reply repeats it
  // exactly as the script wrote it.
  EXPECT_EQ(v2[1], Json::parse(R"({"result":{"feature":"Bloom ","enabled":false}})"));
  EXPECT_EQ(v2[3]["result"]["neurons"], 10000);
  EXPECT_EQ(v2[3]["result"]["synapses"], 100000);

  const std::vector<Json> boxes = tool_lines(
      "scene_boxes.fm",
      Json::array({c("gap", {"b1", "b2"}), c("dump_text", Json::array()), Json{{"call", {"btn1", "dump", Json::array(), "scene3d"}}},
                   Json{{"set", {"s1", "yaw", 170}}}, c("fly_to", {"[1,2,3]", -170}), Json{{"ticks", {80, 0.0166667}}},
                   Json{{"get", {"s1", "yaw"}}}}));
  // Seven steps give five lines, because set and ticks print nothing. The indices below count
  // printed lines, not steps.
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0], Json::parse(R"({"result":{"gap":1,"centers":2}})"));
  EXPECT_EQ(boxes[1]["result"].get<std::string>().rfind("s1  Scene3D  up=y  nodes ", 0), 0u);
  EXPECT_EQ(boxes[2], Json::parse(R"({"error":"Button 没有方法 dump"})"));
  // The 80 ticks add up to about 1.33 s, longer than the default flight of 1.15 s, so the yaw has
  // arrived at 190, the short way from 170 to -170.
  EXPECT_EQ(boxes[4], Json::parse(R"({"value":190})"));
}

TEST(scene3d_commands, ToolFramesOfV2Scenes) {
  const std::string file = tolva_test::test_output_dir(TOLVA_BIN_DIR "/..") + "/scene3d_v2_frame.json";
  auto frame = [&](const Json& steps) {
    std::ofstream(file) << steps.dump();
    auto run = tolva_test::run_program("tolva-view", {"frame", fixture_path("scene_v2.fm"), "s1", "--steps", file});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Keeps the output from the last line that starts with a brace, skipping whatever is printed
    // before it. If no line break precedes a brace, rfind returns npos, adding 1 wraps to 0, and
    // the whole output is parsed.
    return Json::parse(run.out.substr(run.out.rfind("\n{") + 1));
  };
  const Json neural = Json{{"call", {"s1", "v2_preset", {"neural_10k"}}}};
  const Json plain = frame(Json::array({neural}));
  EXPECT_EQ(plain["instanced"], Json::array({10000}));
  // Two vertices for each of the 100000 synapses; the 10000 neurons above are drawn as a single
  // instanced batch.
  EXPECT_EQ(plain["line_vertices"], 200000);
  // The key is left out while the mode is off, so its absence is checked and not a false value.
  EXPECT_FALSE(plain.contains("wireframe"));
  const Json wire = frame(Json::array({neural, Json{{"call", {"s1", "v2_toggle", {"wireframe"}}}}}));
  EXPECT_EQ(wire["wireframe"], true);
  const Json basic = frame(Json::array({Json{{"call", {"s1", "v2_preset", {"demo01"}}}}}));
  EXPECT_EQ(basic["objects"], Json::parse(R"(["box","demo_arm"])"));
}

}  // namespace
