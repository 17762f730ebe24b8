// The per-frame evaluation: problems and their cap, device looks and badges, blinking, glow
// shells, the camera of an empty scene and straight down, contact shadows, grid and colour
// fallbacks, and the scenario windows.
#include <gtest/gtest.h>

#include <cmath>

#include "scene_support.h"
#include "vesk3d/geom/quat.h"
#include "vesk3d/scene/eval.h"
#include "vesk3d/scene/scenario.h"

namespace {

using namespace vesk3d;
using tolva_test::compile_body;
using tolva_test::MemoryFiles;

// Each call builds new joint motion from the variables, so two frames in one test share only the
// compiled scene and no motion carries over.
RenderFrame frame_of(const CompiledScene& scene, const ExprVars& vars, const CameraOverride& ov = {}) {
  return evaluate_scene_frame(scene, vars, joint_motion_new(scene.joints, vars), 1.0f, ov);
}

// Splits 0xRRGGBB into channels over 255 with no gamma step: 0x22C55E gives 34/255, 197/255 and
// 94/255, alpha 1.
Vec4 hex(uint32_t h) { return {((h >> 16) & 255) / 255.0f, ((h >> 8) & 255) / 255.0f, (h & 255) / 255.0f, 1}; }

void expect_near4(const Vec4& a, const Vec4& b) {
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(a[k], b[k], 1e-5) << k;
}

TEST(Frame, FailingExpressionsReportOnceAndCapAtTwenty) {
  MemoryFiles files;
  std::string body = "Box b:\n    visible = \"missing.flag\"\n";
  // With `b` this makes 26 boxes that each fail once, more than the cap lets through.
  for (int i = 0; i < 25; ++i) body += "Box c" + std::to_string(i) + ":\n    opacity = \"nope" + std::to_string(i) + "\"\n";
  CompiledScene scene = compile_body(body, files);
  ExprVars vars = scene_default_vars(scene.devices);
  RenderFrame f = frame_of(scene, vars);
  // ASSERT, because the next line reads the first text.
  ASSERT_EQ(f.texts.size(), kMaxRuntimeProblems);
  // rfind from position 0 is a starts-with test. Only the node and the expression are pinned here;
  // the evaluator's own wording after the colon is left free.
  EXPECT_EQ(f.texts[0].rfind("b：表达式 `missing.flag`：", 0), 0u) << f.texts[0];
  EXPECT_EQ(f.draws.size(), 26u);  // the failing visibility shows the node
  // A node failing every frame still adds one text to that frame.
  RenderFrame again = frame_of(scene, vars);
  // Equal lists mean the second frame started from an empty one: nothing piles up, and the same
  // problems survive the cap in the same order.
  EXPECT_EQ(again.texts, f.texts);
  std::vector<std::string> list;
  // The same problem reported twice into one list is kept once.
  report_expr_problem(list, "p", "x", "e");
  report_expr_problem(list, "p", "x", "e");
  EXPECT_EQ(list, std::vector<std::string>{"p：表达式 `x`：e"});
}

TEST(Frame, ColourExpressionOfWrongKind) {
  MemoryFiles files;
  CompiledScene scene = compile_body("Box b:\n    color = \"1 + 2\"\n", files);
  RenderFrame f = frame_of(scene, scene_default_vars(scene.devices));
  ASSERT_EQ(f.draws.size(), 1u);
  // The expression itself evaluates well, to 3; it is the kind that is wrong. The box is then
  // drawn in opaque magenta and still appears in the frame.
  expect_near4(f.draws[0].color, {1, 0, 1, 1});
  ASSERT_EQ(f.texts.size(), 1u);
  EXPECT_EQ(f.texts[0], "b：表达式 `1 + 2`：颜色表达式得到的是数");
}

TEST(Looks, StateTableQualityAndBadges) {
  MemoryFiles files;
  CompiledScene scene = compile_body("Device3D d1:\n", files);
  ExprVars vars = scene_default_vars(scene.devices);
  struct Case { const char* state; const char* quality; uint32_t color; LookEffect effect; bool blink; };
  // The first row has leading blanks and a capital, so state names are matched without regard to
  // either. The last has an empty state and an odd-cased quality, and gets the same grey as a
  // stopped device.
  const Case cases[] = {
      {"  Running", "good", 0x22C55E, LookEffect::Tint, false}, {"stopped", "good", 0x9CA3AF, LookEffect::None, false},
      {"alarm", "good", 0xEF4444, LookEffect::Tint, true},      {"disabled", "good", 0x9CA3AF, LookEffect::Disabled, false},
      {"", "Uncertain", 0x9CA3AF, LookEffect::None, false},
  };
  for (const Case& c : cases) {
    vars.set("d1.state", ExprValue::text(c.state));
    vars.set("d1.quality", ExprValue::text(c.quality));
    std::optional<DeviceLook> look = device_look(scene.devices, 0, vars);
    ASSERT_TRUE(look) << c.state;
    expect_near4(look->color, hex(c.color));
    EXPECT_EQ(look->effect, c.effect) << c.state;
    EXPECT_EQ(look->blink, c.blink) << c.state;
  }
  // The scene has one device, so index 5 is out of range and gives an empty result.
  EXPECT_FALSE(device_look(scene.devices, 5, vars));

  // Bad quality: every item grey with 0.8, one grey "?" and nothing else.
  vars.set("d1.state", ExprValue::text("stopped"));
  // A stopped device with good quality has no effect, so this frame yields the untouched body
  // colour from which the expected colours below are worked out.
  vars.set("d1.quality", ExprValue::text("good"));
  RenderFrame f = frame_of(scene, vars);
  ASSERT_EQ(f.draws.size(), 1u);
  const Vec4 base = f.draws[0].color;  // no effect: the body's own colour
  vars.set("d1.state", ExprValue::text("running"));
  vars.set("d1.quality", ExprValue::text("bad"));
  f = frame_of(scene, vars);
  // Brightness is squeezed to 0.6 of its range, lifted by 0.25, then scaled by 0.8: black becomes
  // 0.2 and white 0.68. The state is running here, so bad quality replaces the green tint instead
  // of mixing with it.
  float g = ((0.299f * base[0] + 0.587f * base[1] + 0.114f * base[2]) * 0.6f + 0.25f) * 0.8f;
  expect_near4(f.draws[0].color, {g, g, g, 1});
  ASSERT_EQ(f.labels.size(), 1u);
  EXPECT_EQ(f.labels[0].text, "?");
  expect_near4(*f.labels[0].background, hex(0x6B7280));
  EXPECT_EQ(f.labels[0].name, "d1");

  // Uncertain keeps the tint and adds an amber "?".
  vars.set("d1.quality", ExprValue::text("uncertain"));
  f = frame_of(scene, vars);
  Vec4 c = hex(0x22C55E);
  // The state is still running from above. The tint goes 65% of the way from the body colour to
  // the state colour: a green channel of 0.2 moves towards 0.773 and ends near 0.572.
  expect_near4(f.draws[0].color, {base[0] + (c[0] - base[0]) * 0.65f, base[1] + (c[1] - base[1]) * 0.65f,
                                  base[2] + (c[2] - base[2]) * 0.65f, 1});
  ASSERT_EQ(f.labels.size(), 1u);
  EXPECT_EQ(f.labels[0].text, "?");
  expect_near4(*f.labels[0].background, hex(0xF59E0B));
}

TEST(Looks, BlinkingGlowAndShells) {
  MemoryFiles files;
  // Three alarm devices differ in how they show it: a glow on a solid body, a badge, and a glow on
  // a half-transparent child. Each alarm look blinks.
  CompiledScene scene = compile_body(
      "Device3D d1:\n    effect = \"glow\"\nDevice3D d2:\n    effect = \"badge\"\n    position = [3, 0, 0]\n"
      "Device3D d3:\n    effect = \"glow\"\n    position = [6, 0, 0]\n    Box glass:\n        opacity = 0.5\n",
      files);
  ExprVars vars = scene_default_vars(scene.devices);
  for (const char* d : {"d1.state", "d2.state", "d3.state"}) vars.set(d, ExprValue::text("alarm"));
  vars.set("time", ExprValue::number(0.3));  // phase 0.6: a blinking look hides
  RenderFrame hidden = frame_of(scene, vars);
  size_t shells = 0;
  // The flag adds as 0 or 1, so this counts the shells.
  for (const DrawItem& d : hidden.draws) shells += d.glow_shell;
  EXPECT_EQ(shells, 0u);
  EXPECT_TRUE(hidden.labels.empty());

  ExprVars no_time;  // no time variable: the phase is 0 and everything shows
  // Copies everything but `time`. Leaving the variable out, instead of setting it to 0, tests the
  // fallback for a missing clock.
  for (const auto& [k, v] : vars.entries())
    if (k != "time") no_time.set(k, v);
  RenderFrame shown = frame_of(scene, no_time);
  shells = 0;
  for (const DrawItem& d : shown.draws) {
    if (!d.glow_shell) continue;
    ++shells;
    // A shell is decoration: it must not be picked, cast a shadow or take light.
    EXPECT_TRUE(d.transparent && d.unlit && !d.pickable && !d.cast_shadow);
    EXPECT_EQ(scene.nodes[d.object_index].path, "d1/body");  // the transparent d3 gets none
  }
  // Both shells belong to the one solid glowing body, as the path check above shows.
  EXPECT_EQ(shells, 2u);
  // The glowing devices get no badge, so the single label comes from d2.
  ASSERT_EQ(shown.labels.size(), 1u);
  EXPECT_EQ(shown.labels[0].text, "●");
  for (const DrawItem& d : shown.draws)
    if (scene.nodes[d.object_index].path == "d3/glass") {
      // A transparent part shows its glow as emission on its own draw instead of through shells.
      EXPECT_NEAR(d.emissive, 0.35f, 1e-6);
    }
}

TEST(Camera, EmptySceneAndStraightDown) {
  MemoryFiles files;
  // A group without geometry leaves the scene with no bounds to fit, so the camera takes fixed
  // values.
  CompiledScene empty = compile_body("Group g:\n", files);
  RenderFrame f = frame_of(empty, {});
  EXPECT_EQ(f.camera.distance, 5.0f);
  EXPECT_EQ(f.camera.target, (Vec3{0, 0, 0}));
  EXPECT_EQ(f.camera.near_plane, 0.1f);
  EXPECT_EQ(f.camera.far_plane, 8.0f);
  EXPECT_EQ(axis_length_for_bounds(Aabb{}), 3.0f);
  EXPECT_TRUE(f.contact_shadows.empty());

  CompiledScene scene = compile_body("Box b:\n", files);
  CameraOverride ov;
  // Yaw still matters when looking straight down: the eye stays above the target, but yaw decides
  // which way is up on screen.
  ov.yaw = 30;
  ov.pitch = 100;  // clamped to 90
  RenderFrame down = frame_of(scene, {}, ov);
  Vec3 eye = down.camera.eye - down.camera.target;
  EXPECT_NEAR(eye[0], 0, 1e-4);
  EXPECT_NEAR(eye[2], 0, 1e-4);
  EXPECT_GT(eye[1], 0);
  // The view's up row is the camera's up: (−sin yaw, 0, −cos yaw).
  const Mat4& v = down.camera.view;
  // Entries 1, 5 and 9 are the second row of a column-major matrix. For a yaw of 30 they are -0.5,
  // 0 and about -0.866. World up would be parallel to the view here and could not fix the camera's
  // roll.
  float y = 30 * kDegToRad;
  EXPECT_NEAR(v[1], -std::sin(y), 1e-4);
  EXPECT_NEAR(v[5], 0, 1e-4);
  EXPECT_NEAR(v[9], -std::cos(y), 1e-4);

  // Orthographic with the automatic distance: every corner at least 0.1 in front of the eye.
  ov = {};
  // The override was reset first, so the yaw and pitch of the last case do not leak into this one.
  ov.projection = 1;
  RenderFrame ortho = frame_of(scene, {}, ov);
  // d points from the target to the eye, so the dot product below is a corner's depth in front of
  // the eye.
  Vec3 d = normalize(ortho.camera.eye - ortho.camera.target);
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the corner: i = 5 gives (0.5, 0, 0.5). The box stands on y = 0, hence 0
    // to 1 for the height.
    Vec3 q{(i & 1) ? 0.5f : -0.5f, (i & 2) ? 1.0f : 0.0f, (i & 4) ? 0.5f : -0.5f};
    EXPECT_GE(dot(ortho.camera.eye - q, d), 0.1f - 1e-4f);
  }
}

TEST(Frame, ContactShadowsAndGrid) {
  MemoryFiles files;
  struct Case { float lift; size_t shadows; float opacity; };
  // A 1 m box on a floor: size 1, so a lift of 0.75 or more leaves no shadow.
  for (Case c : {Case{0, 1, 0.5f}, Case{0.3f, 1, 0.5f * (1 - 0.3f / 0.75f)}, Case{0.75f, 0, 0}}) {
    // Half the box height plus the lift puts the underside exactly `lift` above the floor.
    CompiledScene scene = compile_body("Floor f:\n    width = 10\n    depth = 10\nBox b:\n    position = [0, " +
                                           std::to_string(0.5f + c.lift) + ", 0]\n",
                                       files);
    RenderFrame frame = frame_of(scene, {});
    ASSERT_EQ(frame.contact_shadows.size(), c.shadows) << c.lift;
    if (c.shadows) {
      // Opacity falls in a straight line from 0.5 at contact: a lift of 0.3 leaves 0.5 * (1 - 0.4)
      // = 0.3.
      EXPECT_NEAR(frame.contact_shadows[0].opacity, c.opacity, 1e-5) << c.lift;
    }
  }
  Aabb box{{0, 0, 0}, {30, 0, 30}};
  std::vector<LineSegment> lines = grid_lines_for_bounds(box);
  // A 2 m step over 30 m gives 16 positions, 0 to 30 with both ends, and so 32 lines for two
  // directions. The first 16 advance along x, which indices 1 and 15 check.
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[1].from[0], 2.0f);
  EXPECT_EQ(lines[15].from[0], 30.0f);
}

TEST(Frame, TextTemplatesFormatNumbers) {
  MemoryFiles files;
  CompiledScene scene = compile_body("Box b:\n", files);
  struct Case { const char* text; const char* shown; };
  // Numbers keep at most two decimals and lose trailing zeros, so 0.001 shows as 0. `nothing`
  // names no variable in the empty set; its place becomes "?" and the text around it stays.
  for (Case c : {Case{"{2.5}", "2.5"}, Case{"{3.14159}", "3.14"}, Case{"{0.001}", "0"}, Case{"{4}", "4"},
                 Case{"{1 > 0}", "true"}, Case{"a{nothing}b", "a?b"}}) {
    auto t = parse_text_template(c.text);
    ASSERT_TRUE(t) << c.text;
    std::vector<std::string> problems;
    EXPECT_EQ(render_text_template(*t, ExprVars{}, "b", problems), c.shown) << c.text;
  }
}

TEST(Scenario, WindowsTicksAndLimits) {
  MemoryFiles files;
  CompiledScene scene = compile_body(
      "Device3D pump1:\nScenario s:\n    Step a:\n        at = 0\n        set = \"pump1.state\"\n        value = \"a\"\n"
      "    Step b:\n        at = 0.5\n        set = \"pump1.state\"\n        value = \"b\"\n"
      "    Step c:\n        at = 0.5\n        set = \"pump1.state\"\n        value = \"c\"\n",
      files);
  ASSERT_EQ(scene.scenarios.size(), 1u);
  // The streamed text is evaluated only on failure, so an empty problem list is not indexed when
  // all steps compiled.
  ASSERT_EQ(scene.scenarios[0].steps.size(), 3u) << tolva_test::problem_texts(scene)[0];
  // A pointer, because run_scenario also takes null, for a run where only time moves on.
  const CompiledScenario* s = &scene.scenarios.at(0);
  ExprVars start = scene_default_vars(scene.devices);
  // Reads the state text of pump1; the variable must exist and hold text, since neither is
  // checked.
  auto speed = [](const ScenarioRun& r) { return r.vars.find("pump1.state")->as_text_unchecked(); };
  auto time = [](const ScenarioRun& r) { return r.vars.find("time")->as_number_unchecked(); };
  EXPECT_EQ(speed(run_scenario(scene.joints, start, s, 0)), "a");
  EXPECT_EQ(speed(run_scenario(scene.joints, start, s, 0.49f)), "a");
  ScenarioRun half = run_scenario(scene.joints, start, s, 0.5f);
  EXPECT_EQ(speed(half), "c");  // both steps at 0.5, the later wins
  EXPECT_EQ(time(half), 0.5f);
  // One tick of about 1/30 s, then two without a scenario. The cast to float drops digits beyond
  // the precision of the request.
  EXPECT_EQ(static_cast<float>(time(run_scenario(scene.joints, start, s, 0.033333335f))), 0.033333335f);
  EXPECT_EQ(static_cast<float>(time(run_scenario(scene.joints, start, nullptr, 2 * 0.033333335f))), 0.06666667f);
  // A run that cannot end runs no tick; a huge one is cut to an hour.
  EXPECT_EQ(time(run_scenario(scene.joints, start, s, INFINITY)), 0);
  EXPECT_EQ(time(run_scenario(scene.joints, start, s, NAN)), 0);
  EXPECT_NEAR(time(run_scenario(scene.joints, start, nullptr, 1e9f)), kMaxScenarioSeconds, 0.01);

  CompiledScenario negative{"n", {}, 0};
  // Built by hand to use negative times. In a run of 0 seconds the step at -1 has no effect and
  // the state stays "stopped", while the one at -0.5 still sets rpm.
  negative.steps.push_back({"x", "pump1", "state", ExprValue::text("x"), 0, -1.0f});
  negative.steps.push_back({"y", "pump1", "rpm", ExprValue::number(8), 0, -0.5f});
  ScenarioRun r = run_scenario(scene.joints, start, &negative, 0);
  EXPECT_EQ(speed(r), "stopped");
  EXPECT_EQ(r.vars.find("pump1.rpm")->as_number_unchecked(), 8);

  std::vector<CompiledScenario> two{{"start", {}, 0}, {"stop", {}, 0}};
  // Three messages: a close name is suggested, a distant one is not, and an empty list says that
  // there are no scenarios at all.
  EXPECT_EQ(find_scenario(two, "strat").error(), "场景里没有剧本 strat；是不是 start？");
  EXPECT_EQ(find_scenario(two, "xyz").error(), "场景里没有剧本 xyz");
  EXPECT_EQ(find_scenario({}, "xyz").error(), "场景里没有剧本（Scenario），找不到 xyz");
}

TEST(Outline, CacheEmptiesPastItsLimit) {
  Mesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  // The two triangles share the edge between points 1 and 2, so their six sides make five edges.
  m.indices = {0, 1, 2, 2, 1, 3};
  std::vector<OutlineEdge> edges = build_outline_edges(m);
  ASSERT_EQ(edges.size(), 5u);  // four sides and the shared diagonal
  size_t shared = 0;
  // An edge keeps one normal for each face it touches: one on the outline, two on the diagonal.
  for (const OutlineEdge& e : edges) shared += e.normals.size() == 2;
  EXPECT_EQ(shared, 1u);
  // Inserts two keys more than the limit, one above the size allowed below, so the check fails
  // unless entries were dropped. The mesh is the same each time; only the key tells entries apart.
  for (uint64_t k = 0; k <= kMaxOutlineCacheEntries + 1; ++k) outline_edges(0xABC00000 + k, m);
  EXPECT_LE(outline_cache_size(), kMaxOutlineCacheEntries + 1);
}

}  // namespace
