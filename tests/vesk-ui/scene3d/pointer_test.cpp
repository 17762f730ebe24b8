// The pointer on Scene3D views through the form's input entry points: the wheel zooms a v2
// world's orbit camera or a compiled scene towards the point under the pointer, and a drag
// orbits either.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../form_fixture.h"
#include "vesk-ui/input.h"
#include "vesk-ui/scene3d.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk-ui/tick.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

namespace {

constexpr std::string_view kBoxes = R"(Form Main:
    width = 480
    height = 320
    Scene3D s1:
        left = 0
        top = 0
        width = 480
        height = 280
        Box b1:
            width = 1
            height = 1
            depth = 1
            position = [-1, 0.5, 0]
        Box b2:
            width = 1
            height = 1
            depth = 1
            position = [1, 0.5, 0]
)";

struct Rig {
  explicit Rig(std::string_view text = kBoxes) : form(load(text)) {}
  FormState form;
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;

  TextSystem text() { return {engine, fonts}; }
  InputTime now() const { return {0, 0}; }
  InputOutcome down(float x, float y) { return on_mouse_down(form, catalog(), text(), x, y, now()); }
  InputOutcome move(float x, float y) { return on_mouse_move(form, catalog(), text(), x, y, now()); }
  InputOutcome up(float x, float y) { return on_mouse_up(form, catalog(), x, y, now()); }
  InputOutcome wheel(float x, float y, float d) { return on_mouse_wheel(form, catalog(), text(), x, y, d, now()); }
  ControlNode& s1() { return control_at_path_mut(form, *find_control_path(form, "s1")); }
  vesk3d::CameraBlock camera() { return build_scene3d_frame(form, catalog(), s1(), 480, 280).frame.camera; }
  V2State& v2(std::string_view preset) {
    auto state = build_v2_preset(preset);
    EXPECT_TRUE(state) << state.error();
    auto shared = std::make_shared<V2State>(std::move(*state));
    form.scene3d.v2["s1"] = shared;
    return *shared;
  }
};

float eye_distance(const V2State& s) {
  const auto& c = s.world.camera;
  return std::hypot(c.eye[0] - c.target[0], c.eye[1] - c.target[1], c.eye[2] - c.target[2]);
}

TEST(Scene3DWheel, V2DistanceScalesClampsAndMovesTheWorldCamera) {
  Rig rig;
  V2State& s = rig.v2("demo04");
  struct Case {
    float from, delta, want;
  } cases[] = {
      {10, 1, 8.6071f}, {10, -1, 11.6183f}, {1.2f, 3, 1.2f}, {1.3f, 5, 1.2f}, {170, -2, 180}, {180, -1, 180},
  };
  for (const Case& c : cases) {
    s.camera.distance = c.from;
    EXPECT_TRUE(rig.wheel(240, 140, c.delta).redraw);
    EXPECT_NEAR(s.camera.distance, c.want, 1e-3) << c.from << " " << c.delta;
    EXPECT_NEAR(eye_distance(s), c.want, 1e-3) << "the world's camera follows";
  }
  // No step and a broken step change nothing and ask for no drawing.
  s.camera.distance = 10;
  EXPECT_FALSE(rig.wheel(240, 140, 0).redraw);
  EXPECT_FALSE(rig.wheel(240, 140, std::nanf("")).redraw);
  EXPECT_EQ(s.camera.distance, 10);
  // The control's own properties stay as they were.
  EXPECT_FALSE(prop_own(rig.s1(), "distance"));
  EXPECT_FALSE(prop_own(rig.s1(), "target"));
}

TEST(Scene3DWheel, CompiledSceneZoomsTowardsThePointUnderThePointer) {
  Rig rig;
  const vesk3d::RenderFrame before = build_scene3d_frame(rig.form, catalog(), rig.s1(), 480, 280).frame;
  const auto vp = vesk3d::mat4_mul(before.camera.proj, before.camera.view);
  const auto at = project_point_to_view(vp, 480, 280, {-1, 0.5f, 0});  // b1's centre
  ASSERT_TRUE(at);
  const auto pick = scene3d_pick(rig.form, catalog(), *find_control_path(rig.form, "s1"), at->x, at->y);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->part, "b1");

  EXPECT_TRUE(rig.wheel(at->x, at->y, 2).redraw);
  const Json* distance = prop_own(rig.s1(), "distance");
  ASSERT_TRUE(distance && distance->is_number());
  EXPECT_NEAR(distance->get<float>(), before.camera.distance * std::exp(-0.3f), 1e-3);
  // The target is written as text and moved towards the box; the angles the picture showed
  // are pinned beside it.
  const Json* target = prop_own(rig.s1(), "target");
  ASSERT_TRUE(target && target->is_string());
  const auto t = scene_target_text_point(*target);
  ASSERT_TRUE(t);
  EXPECT_LT((*t)[0], before.camera.target[0] - 0.05f);
  EXPECT_EQ(prop_number(rig.s1(), catalog(), "yaw"), 35);
  EXPECT_EQ(prop_number(rig.s1(), catalog(), "pitch"), 25);
  // The surface point under the pointer stays under it.
  const auto again = scene3d_pick(rig.form, catalog(), *find_control_path(rig.form, "s1"), at->x, at->y);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->part, "b1");
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(again->point[i], pick->point[i], 2e-3) << i;
  EXPECT_NEAR(rig.camera().distance, distance->get<float>(), 1e-4);

  // Over empty space the point is on the plane through the target facing the camera: the
  // target still moves towards the pointer's side, and the distance never goes below 0.1.
  rig.s1().props["distance"] = 0.12;
  const vesk3d::Vec3 old_target = rig.camera().target;
  EXPECT_TRUE(rig.wheel(470, 10, 5).redraw);
  EXPECT_NEAR(prop_own(rig.s1(), "distance")->get<float>(), 0.1f, 1e-6);
  EXPECT_NE(rig.camera().target, old_target);
}

// A label card drawn over the view is picked before the scene behind it: its name, no part, its
// anchor and distance 0; edges count, and of two cards the one drawn last is on top.
TEST(Scene3DPick, ALabelCardIsPickedBeforeWhatLiesBehindIt) {
  Rig rig;
  const vesk3d::RenderFrame frame = build_scene3d_frame(rig.form, catalog(), rig.s1(), 480, 280).frame;
  const auto vp = vesk3d::mat4_mul(frame.camera.proj, frame.camera.view);
  const auto b1 = project_point_to_view(vp, 480, 280, {-1, 0.5f, 0});
  ASSERT_TRUE(b1);
  const ControlPath path = *find_control_path(rig.form, "s1");
  ASSERT_EQ(scene3d_pick(rig.form, catalog(), path, b1->x, b1->y)->part, "b1");
  rig.form.scene3d.controls["s1"].callouts = {
      {"pump1", b1->x - 20, b1->y - 10, 40, 20, {7, 8, 9}},
      {"valve2", b1->x + 10, b1->y - 10, 40, 20, {1, 2, 3}},
  };
  const auto on_card = scene3d_pick(rig.form, catalog(), path, b1->x, b1->y);
  ASSERT_TRUE(on_card);
  EXPECT_EQ(on_card->node, "pump1");
  EXPECT_EQ(on_card->part, "");
  EXPECT_EQ(on_card->point, (std::array<float, 3>{7, 8, 9}));
  EXPECT_EQ(on_card->distance, 0.0f);
  EXPECT_EQ(scene3d_pick(rig.form, catalog(), path, b1->x + 15, b1->y + 10)->node, "valve2");  // both
  EXPECT_EQ(scene3d_pick(rig.form, catalog(), path, b1->x - 20, b1->y - 10)->node, "pump1");   // a corner
  // A press on the card selects what it labels.
  InputOutcome out = rig.down(b1->x, b1->y);
  EXPECT_EQ(prop_text(rig.s1(), "selected"), "pump1");
  ASSERT_FALSE(out.arg_events.empty());
  EXPECT_EQ(out.arg_events[0].object, "pump1");
  EXPECT_EQ(out.arg_events[0].event, "mouse_down");
}

TEST(Scene3DHover, PartsUnderThePointerRaiseHoverEvents) {
  Rig rig;
  const vesk3d::RenderFrame frame = build_scene3d_frame(rig.form, catalog(), rig.s1(), 480, 280).frame;
  const auto vp = vesk3d::mat4_mul(frame.camera.proj, frame.camera.view);
  const auto b1 = project_point_to_view(vp, 480, 280, {-1, 0.5f, 0});
  const auto b2 = project_point_to_view(vp, 480, 280, {1, 0.5f, 0});
  ASSERT_TRUE(b1 && b2);
  auto events = [](const InputOutcome& out) {
    std::vector<std::string> list;
    for (const ArgEvent& e : out.arg_events) list.push_back(e.object + " " + e.event + " " + e.args.at(0).get<std::string>());
    return list;
  };
  using List = std::vector<std::string>;
  EXPECT_EQ(events(rig.move(b1->x, b1->y)), (List{"s1 part_hover_enter b1"}));
  EXPECT_EQ(events(rig.move(b1->x + 1, b1->y)), List{});  // the same part
  EXPECT_EQ(events(rig.move(b2->x, b2->y)), (List{"s1 part_hover_leave b1", "s1 part_hover_enter b2"}));
  EXPECT_EQ(rig.form.part_hover.at("s1"), (std::pair<std::string, std::string>{"", "b2"}));
  EXPECT_EQ(events(rig.move(470, 310)), (List{"s1 part_hover_leave b2"}));  // off the view
  EXPECT_FALSE(rig.form.part_hover.contains("s1"));
  // Leaving the window ends the hover with the same joined name (a box outside any device).
  rig.move(b1->x, b1->y);
  EXPECT_EQ(events(form_pointer_leave(rig.form)), (List{"s1 part_hover_leave b1"}));
  EXPECT_FALSE(rig.form.part_hover.contains("s1"));
  // An orbit turns the picture under the pointer: no hover events while it runs.
  rig.down(b1->x, b1->y);
  rig.move(b1->x + 40, b1->y);
  ASSERT_TRUE(rig.form.view_drag);
  EXPECT_EQ(events(rig.move(b1->x + 41, b1->y)), List{});
}

TEST(Scene3DOrbit, APressStopsTheCameraFlight) {
  Rig rig;
  SceneCameraFlight flight;
  flight.to_target = {5, 0, 0};
  flight.duration = 2;
  rig.form.scene3d.controls["s1"].flight = flight;
  EXPECT_TRUE(scene3d_animates(rig.form, catalog(), *find_control_path(rig.form, "s1")));
  rig.down(240, 140);
  EXPECT_FALSE(rig.form.scene3d.controls["s1"].flight);
  EXPECT_EQ(rig.form.key_target, "s1");
}

TEST(Scene3DWheel, CameraOverrideTakesTheZoom) {
  Rig rig;
  rig.form.scene3d.controls["s1"].camera = SceneCameraOverride{{0, 0.5f, 0}, 8};
  EXPECT_TRUE(rig.wheel(240, 140, -1).redraw);
  const auto& ov = *rig.form.scene3d.controls["s1"].camera;
  EXPECT_NEAR(ov.distance, 8 * std::exp(0.15f), 1e-4);
  EXPECT_FALSE(prop_own(rig.s1(), "target"));
  EXPECT_NEAR(rig.camera().distance, ov.distance, 1e-4);
}

TEST(Scene3DOrbit, V2DragTurnsTheOrbitCameraPastTheThreshold) {
  Rig rig;
  V2State& s = rig.v2("showcase");
  s.camera.yaw = 10;
  s.camera.pitch = 18;
  rig.down(200, 140);
  rig.move(203, 140);  // under the threshold
  EXPECT_EQ(s.camera.yaw, 10);
  EXPECT_TRUE(rig.move(300, 140).redraw);
  EXPECT_NEAR(s.camera.yaw, 335, 1e-3);
  rig.move(300, 1000);  // pitch stops at 85
  EXPECT_NEAR(s.camera.pitch, 85, 1e-4);
  const auto eye = s.world.camera.eye, target = s.world.camera.target;
  EXPECT_NEAR((eye[1] - target[1]) / eye_distance(s), std::sin(85 * 0.017453292f), 1e-4);
  const InputOutcome released = rig.up(300, 1000);
  for (const auto& e : released.events) EXPECT_NE(e.second, "on_click");
  EXPECT_FALSE(prop_own(rig.s1(), "yaw"));
}

TEST(Scene3DOrbit, CompiledSceneTurnsFromThePictureItShows) {
  Rig rig;
  const vesk3d::CameraBlock before = rig.camera();
  rig.down(20, 20);
  rig.move(120, 30);  // 100 right, 10 down
  EXPECT_NEAR(prop_number(rig.s1(), catalog(), "yaw"), 0, 1e-4);  // the scene's 35 − 35
  EXPECT_NEAR(prop_number(rig.s1(), catalog(), "pitch"), 28.5f, 1e-4);
  // The framed distance is pinned, so the orbit does not refit the picture.
  EXPECT_NEAR(rig.camera().distance, before.distance, 1e-4);
  rig.move(120, 2000);
  EXPECT_NEAR(prop_number(rig.s1(), catalog(), "pitch"), 89, 1e-4);
  rig.up(120, 2000);
}

}  // namespace
