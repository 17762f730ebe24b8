// Scene3D controls: the compile cache and what counts as a change, the camera properties, the
// device variables and their conversions, scenario steps, the camera request and brightening of
// a frame, the callout layout, and the pictures of the placeholder, the cube and the labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "reference_image.h"
#include "run_program.h"
#include "vesk-fm/document.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d.h"
#include "vesk-ui/view_frames.h"

namespace {

using vesk_ui::Json;
using vesk3d::ExprValue;
using vesk3d::ParamType;

// Shorthand for the built-in control catalogue. Loading forms, property writes, scene builds and
// drawing in these tests share this one, so defaults such as the empty scene's yaw of 35 come from
// it.
const vesk_ui::Catalog& catalog() { return vesk_ui::Catalog::builtin(); }

// Parses the text and loads it as the single layer of a form named F. Loader errors are attached
// to the expectations, so a broken fixture shows up with its own message.
vesk_ui::FormState form_of(const std::string& text) {
  auto doc = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(doc) << doc.error();
  auto form = vesk_ui::load_form_layers(catalog(), "F", *doc);
  EXPECT_TRUE(form) << form.error();
  // A scene clock that stands at 0 keeps anything timed through it the same from run to run.
  form->scene3d.clock = [] { return uint64_t{0}; };
  // The form sits inside the loader's result object, so it has to be moved out explicitly;
  // returning *form alone would ask for a copy.
  return std::move(*form);
}

vesk_ui::FormState fixture(const std::string& name) {
  std::ifstream in(std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/forms/" + name);
  return form_of(std::string(std::istreambuf_iterator<char>(in), {}));
}

// The name must exist in the form, as the path found for it is dereferenced unchecked. The result
// refers into the form: a temporary form, as in node(fixture("scene_boxes.fm"), "s1"), serves just
// for the expression it stands in.
const vesk_ui::ControlNode& node(const vesk_ui::FormState& f, std::string_view name) {
  return vesk_ui::control_at_path(f, *vesk_ui::find_control_path(f, name));
}

std::string fixture_path(const std::string& name) {
  return std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/forms/" + name;
}

// ---- conversions ---------------------------------------------------------------------------------

TEST(Scene3DVars, ParamValueFromJsonFollowsTheTable) {
  // Each row gives a JSON value, the type asked for and the expected result, where nullopt means
  // the value is refused. Text is trimmed before it is read, and " TRUE " shows that case does not
  // matter. A whole number as a colour is read as alpha, red, green, blue: 0x00FF0000 has alpha 0
  // and red FF, hence {1, 0, 0, 0}, while "#00FF00" carries no alpha and gets 1. A boolean turns
  // into the integer 1 but is no colour.
  struct Case {
    Json value;
    ParamType type;
    std::optional<ExprValue> want;
  } cases[] = {
      {" TRUE ", ParamType::Boolean, ExprValue::boolean(true)},
      {"yes", ParamType::Boolean, std::nullopt},
      {0.0, ParamType::Boolean, ExprValue::boolean(false)},
      {std::nan(""), ParamType::Boolean, ExprValue::boolean(true)},
      {nullptr, ParamType::Boolean, std::nullopt},
      {0x00FF0000, ParamType::Color, ExprValue::color({1, 0, 0, 0})},
      {-1, ParamType::Color, std::nullopt},
      {1.5, ParamType::Color, std::nullopt},
      {"#00FF00", ParamType::Color, ExprValue::color({0, 1, 0, 1})},
      {"not a colour", ParamType::Color, std::nullopt},
      {true, ParamType::Color, std::nullopt},
      {" 2.5 ", ParamType::Float, ExprValue::number(2.5)},
      {"2.5x", ParamType::Float, std::nullopt},
      {nullptr, ParamType::Float, std::nullopt},
      {Json::array({1}), ParamType::Integer, std::nullopt},
      {true, ParamType::Integer, ExprValue::number(1)},
      {3, ParamType::String, ExprValue::text("3")},
      {Json::array({1, "a"}), ParamType::String, ExprValue::text("[1,\"a\"]")},
      {"text", ParamType::String, ExprValue::text("text")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vesk_ui::param_value_from_json(c.value, c.type), c.want) << c.value.dump();
}

TEST(Scene3DVars, ExprValuesBecomeJsonAndScenarioStepsFallDueOnce) {
  // Channels are scaled to 255, rounded and written with alpha last: 0.5 gives 127.5, which
  // becomes 128, or 80 in hex.
  EXPECT_EQ(vesk_ui::expr_value_to_json(ExprValue::color({1, 0.5f, 0, 1})), "#FF8000FF");
  // Values outside 0 to 1 are clamped first, so 2 becomes FF and -1 becomes 00; the alpha 0.25
  // gives 63.75, rounded to 64, or 40 in hex.
  EXPECT_EQ(vesk_ui::expr_value_to_json(ExprValue::color({2, -1, 0, 0.25f})), "#FF000040");
  EXPECT_EQ(vesk_ui::expr_value_to_json(ExprValue::number(2.5)), 2.5);
  EXPECT_EQ(vesk_ui::expr_value_to_json(ExprValue::boolean(true)), true);

  // The last field of a step is its time, here 1, 2 and 3 seconds, and the windows below are
  // tested against it.
  std::vector<vesk3d::ScenarioStep> steps(3);
  steps[0] = {"a", "pump1", "running", ExprValue::boolean(true), 1, 1.0f};
  steps[1] = {"b", "pump1", "rpm", ExprValue::number(30), 2, 2.0f};
  steps[2] = {"c", "tank1", "level", ExprValue::number(1), 3, 3.0f};
  // The window is open at its start and closed at its end. From 1 to 2 it leaves out the step at
  // exactly 1 and takes the one at 2, so windows laid end to end deliver a step once and skip
  // none.
  auto due = vesk_ui::scenario_steps_due(steps, 1.0f, 2.0f);  // after < t <= until
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].device, "pump1");
  EXPECT_EQ(due[0].property, "rpm");
  EXPECT_EQ(due[0].value, 30.0);
  EXPECT_EQ(vesk_ui::scenario_steps_due(steps, 0.5f, 3.0f).size(), 3u);
  // The step at 3 belonged to the window that ended there, so one starting at 3 has nothing left
  // to deliver.
  EXPECT_TRUE(vesk_ui::scenario_steps_due(steps, 3.0f, 9.0f).empty());
}

// ---- definition and cache ------------------------------------------------------------------------

TEST(Scene3DBuild, CameraPropertiesLeaveTheDefinition) {
  // The target leaves the definition when it is text holding three numbers that fit a float. 1e39
  // is beyond the float range of about 3.4e38, two numbers are too few, and a real JSON array
  // stays even with the same content. Whatever stays in the definition takes part in the
  // comparison that decides on a recompile.
  struct Case {
    Json target;
    bool removed;
  } cases[] = {{"[1, 2, 3]", true},   {" [0.5,-2,3e3] ", true}, {Json::array({1, 2, 3}), false},
               {"[1, 2, 1e39]", false}, {"[1, 2]", false},        {"pump1", false}};
  for (const Case& c : cases) {
    // A new form for each row keeps one row's properties out of the next.
    vesk_ui::FormState f = fixture("scene_boxes.fm");
    vesk_ui::ControlNode& s1 = vesk_ui::control_at_path_mut(f, *vesk_ui::find_control_path(f, "s1"));
    s1.props["target"] = c.target;
    s1.props["yaw"] = 10;
    s1.props["distance"] = 4;
    const vesk3d::SceneDefNode d = vesk_ui::scene3d_definition(s1, catalog());
    EXPECT_EQ(d.properties.contains("target"), !c.removed) << c.target.dump();
    // Yaw and distance go in every row, whether or not the target could be taken as a camera
    // position.
    EXPECT_FALSE(d.properties.contains("yaw"));
    EXPECT_FALSE(d.properties.contains("distance"));
  }
  // The default scene keeps its automatic distance and takes the control's colours.
  vesk_ui::FormState e = fixture("scene_empty.fm");
  vesk_ui::set_control_property(e, catalog(), "s1", "background", "$FF112233");
  const vesk3d::SceneDefNode d = vesk_ui::scene3d_definition(node(e, "s1"), catalog());
  EXPECT_EQ(d.properties.at("background"), "$FF112233");
  EXPECT_EQ(d.properties.at("distance"), 2.6);
  ASSERT_EQ(d.children.size(), 1u);
  // The default scene's one child has a colour of its own; DefaultCubeFrame below checks the same
  // colour after it has become floats.
  EXPECT_EQ(d.children[0].properties.at("color"), "$FFF29E40");
}

TEST(Scene3DBuild, ContentIsChildrenOrAShownBlueprint) {
  vesk_ui::FormState f = fixture("scene_empty.fm");
  // s1 refers into f, so the property writes below act on the form directly, without going through
  // set_control_property.
  vesk_ui::ControlNode& s1 = vesk_ui::control_at_path_mut(f, *vesk_ui::find_control_path(f, "s1"));
  EXPECT_FALSE(vesk_ui::scene3d_has_content(s1));
  // A blueprint name of blanks counts as no blueprint, so the control still has no content.
  s1.props["blueprint"] = "  ";
  EXPECT_FALSE(vesk_ui::scene3d_has_content(s1));
  s1.props["blueprint"] = "plan.png";
  EXPECT_TRUE(vesk_ui::scene3d_has_content(s1));
  s1.props["blueprint_visible"] = false;
  EXPECT_FALSE(vesk_ui::scene3d_has_content(s1));
  EXPECT_TRUE(vesk_ui::scene3d_has_content(node(fixture("scene_boxes.fm"), "s1")));
}

TEST(Scene3DBuild, OnlyARealDefinitionChangeRecompiles) {
  vesk_ui::FormState f = fixture("scene_boxes.fm");
  // Looks the node up again on each call, so a build reads the control as the form holds it after
  // the latest write.
  auto build = [&] { return vesk_ui::build_scene3d(f, catalog(), node(f, "s1")); };
  const vesk_ui::SharedCompiledScene first = build();
  ASSERT_TRUE(first);
  EXPECT_EQ(f.scene3d.compiles, 1u);
  EXPECT_EQ(build(), first);  // one lookup, the same shared scene

  // A device's live value is not structural; its position is, but writing it moves no
  // generation, so the cached scene stands until a write that does.
  vesk_ui::set_control_property(f, catalog(), "pump1", "rpm", 40);
  vesk_ui::set_control_property(f, catalog(), "pump1", "position", Json::array({3, 0, 0}));
  EXPECT_EQ(build(), first);
  EXPECT_EQ(f.scene3d.compiles, 1u);
  // The label's text is not what makes the next build compile: the write moves the generation on,
  // the definitions are compared, and the pump position written earlier is then found to differ.
  // The later text change to the same label, with no position pending, compiles nothing.
  vesk_ui::set_control_property(f, catalog(), "lbl1", "text", "新");
  const vesk_ui::SharedCompiledScene second = build();
  EXPECT_NE(second, first);
  EXPECT_EQ(f.scene3d.compiles, 2u);
  // The live value reached the variables without a compile of its own.
  const vesk3d::ExprVars vars = vesk_ui::build_scene_vars(f, second->devices, 1.5f);
  // The variable is named by device and parameter joined with a dot, and the 40 written to the
  // control replaces the compiled value.
  EXPECT_EQ(*vars.find("pump1.rpm"), ExprValue::number(40));
  EXPECT_EQ(*vars.find("time"), ExprValue::number(1.5));
  // A write elsewhere moves the generation on; the structural comparison finds nothing changed.
  vesk_ui::set_control_property(f, catalog(), "lbl1", "text", "再");
  EXPECT_EQ(build(), second);
  EXPECT_EQ(f.scene3d.compiles, 2u);

  // A Box colour through the script path recompiles; the same value again does not.
  vesk_ui::set_control_property(f, catalog(), "b1", "color", "$FF00FF00");
  // The third compile. The repeated write of the same colour and the build after it must leave the
  // count at 3.
  EXPECT_NE(build(), second);
  vesk_ui::set_control_property(f, catalog(), "b1", "color", "$FF00FF00");
  build();
  EXPECT_EQ(f.scene3d.compiles, 3u);
}

TEST(Scene3DVars, ANestedDeviceNeverMatchesAControl) {
  // tank1 sits inside another device and pump2 directly in the scene. Both start from a default of
  // 10, so a result of 10 below means that the value written to the control was not used.
  vesk_ui::FormState f = form_of(R"(Form F:
    Scene3D s1:
        Device3D line1:
            Device3D tank1:
                Param level:
                    type = "Float"
                    default = 10
        Device3D pump2:
            Param rpm:
                type = "Float"
                default = 10
)");
  // Written after the compile, as live values (device writes recompile nothing).
  const auto scene = vesk_ui::build_scene3d(f, catalog(), node(f, "s1"));
  vesk_ui::set_control_property(f, catalog(), "tank1", "level", 50);
  vesk_ui::set_control_property(f, catalog(), "pump2", "rpm", "bad");
  EXPECT_EQ(vesk_ui::build_scene3d(f, catalog(), node(f, "s1")), scene);
  const vesk3d::ExprVars vars = vesk_ui::build_scene_vars(f, scene->devices, 0);
  // Copies the value out, which lets the last check pass in a temporary set of variables. A
  // missing variable comes back as nullopt and fails the comparison instead of dereferencing null.
  auto value = [&](const vesk3d::ExprVars& v, std::string_view name) {
    const ExprValue* found = v.find(name);
    return found ? std::optional<ExprValue>(*found) : std::nullopt;
  };
  // Its path "line1/tank1" names no control: only its own values count.
  EXPECT_EQ(value(vars, "line1.tank1.level"), ExprValue::number(10));
  // A value that does not convert to the parameter's type leaves the default in place, not a zero
  // or a gap.
  EXPECT_EQ(value(vars, "pump2.rpm"), ExprValue::number(10));  // "bad" gives no variable
  // Padded text converts to 7, and the variables are rebuilt from the same compiled scene, so a
  // live value needs no new compile.
  vesk_ui::set_control_property(f, catalog(), "pump2", "rpm", " 7 ");
  EXPECT_EQ(value(vesk_ui::build_scene_vars(f, scene->devices, 0), "pump2.rpm"), ExprValue::number(7));
}

// ---- frames ---------------------------------------------------------------------------------------

TEST(Scene3DFrame, CameraRequestFollowsTheControl) {
  vesk_ui::FormState f = fixture("scene_boxes.fm");
  const auto scene = vesk_ui::build_scene3d(f, catalog(), node(f, "s1"));
  // Fields of the override are empty where the control asks for nothing, and that is different
  // from asking for 0. Before the test writes a projection the request is 2; writing
  // "orthographic" below makes it 1.
  vesk3d::CameraOverride ov = vesk_ui::scene3d_camera_override(f, catalog(), node(f, "s1"), *scene);
  EXPECT_FALSE(ov.yaw);  // a scene with content keeps its own yaw unless the control writes one
  EXPECT_FALSE(ov.distance);
  EXPECT_EQ(ov.projection, 2);
  vesk_ui::set_control_property(f, catalog(), "s1", "distance", 0);
  vesk_ui::set_control_property(f, catalog(), "s1", "yaw", 80);
  vesk_ui::set_control_property(f, catalog(), "s1", "target", "[1, 2, 3]");
  vesk_ui::set_control_property(f, catalog(), "s1", "projection", "orthographic");
  ov = vesk_ui::scene3d_camera_override(f, catalog(), node(f, "s1"), *scene);
  ASSERT_TRUE(ov.distance);
  EXPECT_EQ(*ov.distance, 0);  // a written 0 is not the automatic distance
  EXPECT_EQ(ov.yaw, 80);
  EXPECT_EQ(ov.target, (vesk3d::Vec3{1, 2, 3}));
  EXPECT_EQ(ov.projection, 1);
  // The interaction's override wins over the properties.
  f.scene3d.controls["s1"].camera = vesk_ui::SceneCameraOverride{{4, 5, 6}, 9};
  ov = vesk_ui::scene3d_camera_override(f, catalog(), node(f, "s1"), *scene);
  EXPECT_EQ(ov.distance, 9);
  EXPECT_EQ(ov.target, (vesk3d::Vec3{4, 5, 6}));
  // No content: yaw and pitch always come from the control (catalogue defaults).
  vesk_ui::FormState e = fixture("scene_empty.fm");
  const auto cube = vesk_ui::build_scene3d(e, catalog(), node(e, "s1"));
  ov = vesk_ui::scene3d_camera_override(e, catalog(), node(e, "s1"), *cube);
  EXPECT_EQ(ov.yaw, 35);
  EXPECT_EQ(ov.pitch, 25);
}

TEST(Scene3DFrame, DevicesAndDesignerSelectionBrighten) {
  // Groups add nothing to a node's path but devices do: the boxes are known as a, b, c, pump1/body
  // and pump2/body. Two boxes named body therefore stay apart.
  vesk_ui::FormState f = form_of(R"(Form F:
    Scene3D s1:
        Group g:
            Box a:
                width = 1
            Group inner:
                Box b:
                    width = 1
        Device3D pump1:
            Box body:
                width = 1
        Device3D pump2:
            Box body:
                width = 1
        Box c:
            width = 1
)");
  // Builds a fresh frame from the form's present state and maps each drawn node's path to its
  // emissive value. Draws that shared a path would overwrite each other, so the size check of 5
  // also shows that the paths are distinct.
  auto emissive = [&] {
    const vesk_ui::Scene3DFrame built = vesk_ui::build_scene3d_frame(f, catalog(), node(f, "s1"), 200, 100);
    std::map<std::string, float> out;
    for (const vesk3d::DrawItem& d : built.frame.draws) out[built.scene->nodes[d.object_index].path] = d.emissive;
    return out;
  };
  // The reference for all later checks: they measure what is added to it, so the materials' own
  // emissive value does not matter.
  auto base = emissive();
  ASSERT_EQ(base.size(), 5u);
  f.design_selection = {"g"};
  EXPECT_EQ(emissive(), base);  // outside design mode the designer's selection shows nothing
  f.design_mode = true;
  auto lit = emissive();
  EXPECT_FLOAT_EQ(lit["a"], base["a"] + 0.35f);
  // b is lit through the nested group inside g, so a selected group reaches boxes at any depth
  // tested here and adds its 0.35 a single time.
  EXPECT_FLOAT_EQ(lit["b"], base["b"] + 0.35f);  // through its own group, once
  EXPECT_FLOAT_EQ(lit["c"], base["c"]);
  EXPECT_FLOAT_EQ(lit["pump1/body"], base["pump1/body"]);
  f.design_selection = {"body"};  // a node inside a device has a path with "/": it equals no name
  EXPECT_EQ(emissive(), base);
  f.design_selection = {"s1", "lbl"};  // the control itself and names that are no control
  EXPECT_EQ(emissive(), base);
  // The designer state is cleared so that the sums below contain nothing but the device
  // brightening.
  f.design_mode = false;
  f.design_selection.clear();

  // pump2 is highlighted and selected at once, which must add 0.45 alone and not 0.45 + 0.30.
  // pump1 is merely hovered and gets 0.16.
  f.scene3d.controls["s1"].highlighted = std::vector<std::string>{"pump2"};
  f.scene_selection["s1"] = "pump2";
  f.part_hover["s1"] = {"pump1", ""};
  auto devices = emissive();
  EXPECT_FLOAT_EQ(devices["pump2/body"], base["pump2/body"] + 0.45f);  // highlighted wins over selected
  EXPECT_FLOAT_EQ(devices["pump1/body"], base["pump1/body"] + 0.16f);
  // This empties the list but leaves the optional set. An empty list highlights nothing, so the
  // selection underneath shows again with its 0.30.
  f.scene3d.controls["s1"].highlighted->clear();
  devices = emissive();
  EXPECT_FLOAT_EQ(devices["pump2/body"], base["pump2/body"] + 0.30f);
  EXPECT_FLOAT_EQ(devices["c"], base["c"]);
}

TEST(Scene3DFrame, ViewportStepKeepsEyeAndLabels) {
  vesk_ui::FormState f = fixture("scene_labels.fm");
  // Collecting the frames and taking the next job is what fills the control's runtime entry, so
  // the labels and the eye are read after that.
  vesk_ui::ViewFrames jobs = vesk_ui::collect_view_frames(f, catalog());
  auto job = jobs.next();
  ASSERT_TRUE(job);
  EXPECT_EQ(job->type, "Scene3D");
  const vesk_ui::Scene3DRuntime& r = f.scene3d.controls.at("s1");
  ASSERT_TRUE(r.labels && r.eye);
  EXPECT_EQ(r.labels->labels.size(), 5u);
  // The stored matrix projects an anchor where the renderer's camera puts it.
  const auto p = vesk_ui::project_point_to_view(r.labels->view_projection, 640, 360, job->frame.camera.target);
  // The camera looks at its target, so the target must land in the middle of the 640 by 360 view,
  // at 320, 180. A matrix stored for another view size or camera would miss it.
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->x, 320, 0.5);
  EXPECT_NEAR(p->y, 180, 0.5);
  // In the designer the frame path leaves the scene to its placeholder.
  f.design_mode = true;
  EXPECT_FALSE(vesk_ui::collect_view_frames(f, catalog()).next());
}

// ---- labels -----------------------------------------------------------------------------------------

struct LabelCanvas {
  // Members are constructed in the order they are declared, and ctx is built from the engine,
  // fonts, canvas and form, as the canvas is from target. Moving ctx or canvas up would use
  // members that do not exist yet.
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  std::optional<vesk_render::PixelBuffer> target = vesk_render::PixelBuffer::make(320, 200);
  vesk_render::Canvas canvas = vesk_render::canvas_new_segmented(*target);
  vesk_ui::FormState form;
  vesk_ui::DrawContext ctx{form, canvas, {engine, fonts}, catalog()};
};

// Makes a callout card with its name as its text. In the tests below layout[0] is the leader
// length, 44, layout[1] the maximum distance, and options[1] says whether the card avoids others.
vesk3d::FrameLabel callout(std::string name, vesk3d::Vec3 anchor, int32_t priority = 0) {
  vesk3d::FrameLabel l;
  l.text = name;
  l.name = name;
  l.anchor = anchor;
  l.size = 13;
  l.options = {1, 1};
  l.priority = priority;
  l.layout = {44, 0};
  return l;
}

TEST(SceneLabels, CardsStayInsideAndOrderByPriorityThenHeight) {
  LabelCanvas c;
  // Label layout has a time budget. With a clock that stands still no time passes, so the boxes do
  // not depend on the machine's speed and budget_spent stays false.
  const vesk_ui::MicrosClock frozen = [] { return uint64_t{0}; };
  // The identity matrix puts anchors in clip space directly: (0, 0) is the centre.
  std::vector<vesk3d::FrameLabel> labels = {callout("low", {0.2f, -0.6f, 0}), callout("high", {-0.3f, 0.3f, 0}),
                                            callout("top", {0.6f, -0.9f, 0}, 5)};
  // In the 200 high view the anchors fall at y 70 for high, 100 for centre, 160 for low and 190
  // for top. top is the lowest on screen, yet its priority of 5 puts it first.
  labels.push_back(callout("centre", {0, 0, 0}));
  vesk3d::Mat4 m = vesk3d::kIdentity;
  vesk_ui::SceneLabelStats stats;
  auto boxes = vesk_ui::draw_scene_labels(c.ctx, labels, m, std::nullopt, {0, 0, 320, 200}, frozen, &stats);
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].name, "top");   // priority first
  EXPECT_EQ(boxes[1].name, "high");  // then the anchor higher on screen
  EXPECT_EQ(boxes[2].name, "centre");
  EXPECT_EQ(boxes[3].name, "low");
  // Cards keep a margin of 8 from each edge, which makes the limits 320 - 8 = 312 and 200 - 8 =
  // 192.
  for (const auto& b : boxes) {
    EXPECT_GE(b.x, 8);
    EXPECT_GE(b.y, 8);
    EXPECT_LE(b.x + b.w, 312);
    EXPECT_LE(b.y + b.h, 192);
  }
  EXPECT_GT(stats.evaluations, 0u);
  EXPECT_FALSE(stats.budget_spent);

  // Behind the camera, beyond the maximum distance or faded out: not drawn.
  vesk3d::Mat4 behind = vesk3d::kIdentity;
  behind[15] = -1;  // w = −1 for every point
  EXPECT_TRUE(vesk_ui::draw_scene_labels(c.ctx, labels, behind, std::nullopt, {0, 0, 320, 200}, frozen).empty());
  std::vector<vesk3d::FrameLabel> far = {callout("far", {0, 0, 0})};
  far[0].layout[1] = 10;
  // The anchor is the origin and the eye lies on the z axis, so d is the distance itself. With a
  // maximum of 10, a card at 9.9 is still drawn, but at 9.97 it has already faded too far although
  // it is within the limit.
  for (auto [d, drawn] : {std::pair{7.5f, true}, {9.9f, true}, {9.97f, false}, {10.0f, false}}) {
    auto got = vesk_ui::draw_scene_labels(c.ctx, far, m, vesk3d::Vec3{0, 0, d}, {0, 0, 320, 200}, frozen);
    EXPECT_EQ(got.size(), drawn ? 1u : 0u) << d;
  }
  // A card with nowhere to go is dropped; one that does not avoid others is clamped inside.
  std::vector<vesk3d::FrameLabel> cramped = {callout("x", {0, 0, 0})};
  // After the margins of 8 a 40 by 30 view leaves 24 by 14, too little for the card.
  EXPECT_TRUE(vesk_ui::draw_scene_labels(c.ctx, cramped, m, std::nullopt, {0, 0, 40, 30}, frozen).empty());
  cramped[0].options[1] = 0;
  auto clamped = vesk_ui::draw_scene_labels(c.ctx, cramped, m, std::nullopt, {0, 0, 320, 200}, frozen);
  ASSERT_EQ(clamped.size(), 1u);
  // The anchor is at y 100, the leader takes 44 and the card's height comes off as well, since y
  // is the card's top edge. The result is rounded to whole pixels.
  EXPECT_EQ(clamped[0].y, std::round(100.0f - 44 - clamped[0].h));  // above the anchor by its leader
}

TEST(SceneLabels, PlainBackgroundsKeepCardsAway) {
  LabelCanvas c;
  const vesk_ui::MicrosClock frozen = [] { return uint64_t{0}; };
  vesk3d::FrameLabel plain;
  plain.text = "PLAIN LABEL WITH A WIDE BOX";
  plain.anchor = {0, 0.5f, 0};
  // The plain label is anchored at y 50 and the callout at y 70, close enough to compete for the
  // same space. Both calls pass both labels, and a single box comes back each time: the callout's.
  std::vector<vesk3d::FrameLabel> labels = {plain, callout("c", {0, 0.3f, 0})};
  const vesk3d::Mat4 m = vesk3d::kIdentity;
  auto free_box = vesk_ui::draw_scene_labels(c.ctx, labels, m, std::nullopt, {0, 0, 320, 200}, frozen);
  // The background is the one difference between the two calls, so a moved card shows that a plain
  // label blocks space once it has one.
  labels[0].background = vesk3d::Vec4{0, 0, 0, 1};
  auto blocked = vesk_ui::draw_scene_labels(c.ctx, labels, m, std::nullopt, {0, 0, 320, 200}, frozen);
  ASSERT_EQ(free_box.size(), 1u);
  ASSERT_EQ(blocked.size(), 1u);
  EXPECT_NE(free_box[0].y, blocked[0].y);  // the first choice sits where the plain box is
}

TEST(SceneLabels, ToolPrintsTheSameBoxesInsideTheControl) {
  const std::vector<std::string> args = {"labels", fixture_path("scene_labels.fm"), "s1", "--size", "640x360"};
  auto first = tolva_test::run_program("tolva-view", args);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  // A second process must print exactly the same text, so the layout may not depend on timing or
  // on anything left over from a run.
  auto second = tolva_test::run_program("tolva-view", args);
  EXPECT_EQ(first.out, second.out);
  const Json boxes = Json::parse(first.out);
  ASSERT_EQ(boxes.size(), 3u);
  std::map<std::string, Json> by_name;
  for (const Json& b : boxes) {
    EXPECT_GE(b["x"].get<double>(), 8);
    EXPECT_GE(b["y"].get<double>(), 8);
    // The same margin of 8 applied to the 640 by 360 size passed to the tool: 632 and 352.
    EXPECT_LE(b["x"].get<double>() + b["w"].get<double>(), 632);
    EXPECT_LE(b["y"].get<double>() + b["h"].get<double>(), 352);
    by_name[b["name"]] = b;
  }
  // The two cards of equal priority come in the order of their anchors' screen y: the tank's
  // top lies above the pump's.
  EXPECT_EQ(boxes[0]["name"], "V-7");
  EXPECT_EQ(boxes[1]["name"], "T-101");
  EXPECT_EQ(boxes[2]["name"], "P-101");
}

// ---- the tool's compile counts -------------------------------------------------------------------

TEST(Scene3DTool, CompileCountsFollowTheWrites) {
  // Begins with one frame, then twenty yaw writes with a frame after each, then a target written
  // as text. These are camera properties, so all 22 frames must share a single compile.
  Json steps = Json::array({Json{{"frame", "s1"}}});
  for (int n = 0; n < 20; ++n) {
    steps.push_back({{"set", {"s1", "yaw", n * 7}}});
    steps.push_back({{"frame", "s1"}});
  }
  steps.push_back({{"set", {"s1", "target", "[1,2,3]"}}});
  steps.push_back({{"frame", "s1"}});
  // Runs the whole list from its first step in a new process, so each result is a total and not
  // the increase since the last call.
  auto compiles = [](const Json& s) {
    const std::string file = tolva_test::test_output_dir(TOLVA_BIN_DIR "/..") + "/scene3d_steps.json";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the tool opens it.
    std::ofstream(file) << s.dump();
    auto run = tolva_test::run_program("tolva-view", {"call", fixture_path("scene_boxes.fm"), file, "--stats"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Finds the statistics by the last opening brace in the output, which works as long as that
    // object contains no other object. A missing count becomes -1 and fails the comparison.
    const std::string last = run.out.substr(run.out.rfind('{'));
    return Json::parse(last).value("compiles", -1);
  };
  EXPECT_EQ(compiles(steps), 1);
  steps.push_back({{"set", {"b1", "color", "$FF00FF00"}}});
  steps.push_back({{"frame", "s1"}});
  EXPECT_EQ(compiles(steps), 2);
  // The device's position differs now, but the write alone does not lead to a comparison, so the
  // total stays 2.
  steps.push_back({{"set", {"pump1", "position", {3, 0, 0}}}});
  steps.push_back({{"frame", "s1"}});
  EXPECT_EQ(compiles(steps), 2);
  // The colour write brings on the comparison, and one compile takes in both this colour and the
  // waiting position: 3, not 4.
  steps.push_back({{"set", {"b2", "color", "$FF0000FF"}}});
  steps.push_back({{"frame", "s1"}});
  EXPECT_EQ(compiles(steps), 3);
  // In design mode the same position write does recompile: one compile for the first frame and one
  // after the move.
  const Json design = Json::array({Json{{"design", true}}, Json{{"frame", "s1"}},
                                   Json{{"set", {"pump1", "position", {3, 0, 0}}}}, Json{{"frame", "s1"}}});
  EXPECT_EQ(compiles(design), 2);
}

TEST(Scene3DTool, DefaultCubeFrame) {
  auto run = tolva_test::run_program("tolva-view", {"frame", fixture_path("scene_empty.fm"), "s1"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Json j = Json::parse(run.out);
  EXPECT_EQ(j["draws"], 1);
  EXPECT_EQ(j["distance"], 2.6);
  EXPECT_EQ(j["fov"], 51.6);
  // The cube's colour $FFF29E40 as floats: F2 is 242, and 242 / 255 = 0.949; 9E gives 0.620 and 40
  // gives 0.251.
  const float want[] = {0.949f, 0.620f, 0.251f, 1};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(j["colors"][0][i].get<double>(), want[i], 0.002) << i;
}

// ---- pictures ---------------------------------------------------------------------------------------

TEST(Scene3DPictures, PlaceholderCubeAndLabels) {
  const std::string src = TOLVA_SOURCE_DIR, bin = TOLVA_BIN_DIR "/..";
  // The same form is drawn twice against two references: here without 3D, which gives the
  // placeholder, and then with it, which gives the cube.
  auto placeholder = tolva_test::check_render_reference(src, bin, {fixture_path("scene_empty.fm")},
                                                        "scene_placeholder", {"--no-3d"});
  EXPECT_TRUE(placeholder.ok) << placeholder.message;
  auto cube = tolva_test::check_render_reference(src, bin, {fixture_path("scene_empty.fm")}, "scene_cube");
  EXPECT_TRUE(cube.ok) << cube.message;
  auto labels = tolva_test::check_render_reference(src, bin, {fixture_path("scene_labels.fm")}, "scene_labels");
  EXPECT_TRUE(labels.ok) << labels.message;
}

// A spinning rotor (the form of the live-window run) drawn after frame ticks: the picture changes,
// and only where the rotor is (the pixels a picture without the rotor differs in at either angle,
// its shadow included).
TEST(Scene3DPictures, TicksTurnTheSpinningPartOnly) {
  const std::string out = tolva_test::test_output_dir(TOLVA_BIN_DIR "/..") + "/scene_spin_";
  // Renders the form to a PNG and returns its pixels, read back as four bytes each. Each call
  // needs its own name, or a picture would overwrite an earlier one.
  auto render = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args{TOLVA_SOURCE_DIR "/tests/fixtures/run/spin/forms/Main/Main.fm", out + name + ".png"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto run = tolva_test::run_program("tolva-render", args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    png_image img;
    std::vector<uint8_t> px;
    EXPECT_TRUE(tolva_test::reference_detail::read_rgba(out + name + ".png", img, px)) << name;
    return px;
  };
  const std::vector<std::string> ticks{"--ticks", "10", "--dt", "0.05"};  // 45° at 90°/s
  // The rotor is hidden in a run with the same ticks, to show what they change without it.
  std::vector<std::string> hidden_ticks = ticks;
  hidden_ticks.insert(hidden_ticks.end(), {"--set", "rotor.visible=false"});
  const auto before = render("0", {}), after = render("1", ticks);
  const auto bare = render("bare", {"--set", "rotor.visible=false"}), bare_after = render("bare1", hidden_ticks);
  // The loop below uses one index for three pictures, so their sizes must match before it starts.
  ASSERT_EQ(before.size(), after.size());
  ASSERT_EQ(before.size(), bare.size());
  // Allows a difference of 2 in each channel, so slight rendering noise does not count as change.
  // The bytes are promoted to int before the subtraction, so 3 - 5 is -2 and does not wrap.
  auto differs = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t i) {
    for (size_t c = 0; c < 4; ++c)
      if (std::abs(a[i + c] - b[i + c]) > 2) return true;
    return false;
  };
  size_t changed = 0, outside = 0;
  for (size_t i = 0; i < before.size(); i += 4) {
    if (!differs(before, after, i)) continue;
    ++changed;
    // A changed pixel that matches the bare picture at both angles was covered by neither the
    // rotor nor its shadow, so something else must have moved. If a channel is 100 in bare and
    // before but 110 in after, the pixel belongs to the rotor.
    if (!differs(bare, before, i) && !differs(bare, after, i)) ++outside;
  }
  // Without this a picture that stood still would pass, having no changed pixels outside the rotor
  // either.
  EXPECT_GT(changed, 1000u);
  EXPECT_EQ(outside, 0u);
  EXPECT_EQ(bare, bare_after);  // without the rotor nothing moves
}

// ---- annotation helpers -------------------------------------------------------------------------------

TEST(Scene3DAnnotations, ColoursAndProjection) {
  // Here alpha comes first, unlike the text form "#FF8000FF" of the same colour.
  EXPECT_EQ(vesk_ui::color_to_argb({1, 0.5f, 0, 1}), 0xFFFF8000u);
  // 2 is clamped to FF, and both -1 and NaN become 00; the alpha 0.5 gives 80.
  EXPECT_EQ(vesk_ui::color_to_argb({2, -1, std::nanf(""), 0.5f}), 0x80FF0000u);
  const vesk3d::Mat4 m = vesk3d::kIdentity;
  // x is (0.5 + 1) / 2 × 200 = 150. y runs downwards on screen, so it is (1 - 0.5) / 2 × 100 = 25.
  auto p = vesk_ui::project_point_to_view(m, 200, 100, {0.5f, 0.5f, 0});
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->x, 150);
  EXPECT_FLOAT_EQ(p->y, 25);
  vesk3d::Mat4 behind = m;
  // This makes w 0 for the point, which has no place on screen: the result is empty, not a
  // division by zero.
  behind[15] = 0;
  EXPECT_FALSE(vesk_ui::project_point_to_view(behind, 200, 100, {0, 0, 0}));
}

}  // namespace
