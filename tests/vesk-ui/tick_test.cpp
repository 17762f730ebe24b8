// The frame tick (small animations, fixed steps, Scene3D spin, robot moves), the robot-arm
// inverse kinematics as a property test, and the ray-cast vehicle as a table.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "form_fixture.h"
#include "plant_draw.h"
#include "vesk-ui/input.h"
#include "vesk-ui/observer.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk-ui/tick.h"
#include "vesksound/shared.h"

namespace {

using namespace vesk_ui;
using vesk_ui_test::catalog;
using vesk_ui_test::load;
using vesk_ui_test::node;

// ---- tick_form ---------------------------------------------------------------------------------

TEST(Tick, RegionEffectsAdvanceAndStop) {
  // Four regions cover four cases: a one-shot effect that ends, one that repeats, one switched off
  // by zero intensity, and a rect flow that does not animate at all.
  FormState form = load(
      "Form Main:\n    width = 200\n    height = 100\n"
      "    Region fade:\n        effect = \"fade\"\n        period = 1\n        intensity = 1\n"
      "        width = 50\n        height = 50\n"
      "    Region pulse:\n        effect = \"pulse\"\n        period = 2\n        intensity = 1\n"
      "        width = 50\n        height = 50\n"
      "    Region dark:\n        effect = \"pulse\"\n        period = 2\n        intensity = 0\n"
      "        width = 50\n        height = 50\n"
      "    Region flat:\n        effect = \"flow\"\n        shape = \"rect\"\n        intensity = 1\n"
      "        width = 50\n        height = 50\n");
  // The path is dereferenced without a check, so the name must exist in the form above.
  auto animates = [&](const char* name) { return region_animates(form, catalog(), *find_control_path(form, name)); };
  EXPECT_TRUE(animates("fade"));
  EXPECT_FALSE(animates("dark"));
  EXPECT_FALSE(animates("flat"));
  EXPECT_TRUE(tick_form(form, catalog(), 0.4f));
  // 0.4 + 0.7 = 1.1 s runs past the fade's period of 1, so its elapsed time is held at 1.0. The
  // call still returns true because the pulse goes on asking for frames.
  EXPECT_TRUE(tick_form(form, catalog(), 0.7f));
  EXPECT_FLOAT_EQ(form.region_effects["fade"].elapsed, 1.0f);
  EXPECT_FALSE(animates("fade"));
  // The pulse wraps at its period instead of stopping: 1.1 s + 10 × 0.39 s = 5.0 s, and 5.0 modulo
  // 2 leaves 1.0. The finished fade must not move during these frames.
  for (int i = 0; i < 10; ++i) tick_form(form, catalog(), 0.39f);  // 5 s of frames in all
  EXPECT_FLOAT_EQ(form.region_effects["fade"].elapsed, 1.0f);
  EXPECT_NEAR(form.region_effects["pulse"].elapsed, 1.0f, 1e-4);
  EXPECT_EQ(form.region_effects["dark"].elapsed, 0);
  // Bad time steps move nothing.
  for (float bad : {-1.0f, NAN, INFINITY}) tick_form(form, catalog(), bad);
  // A negative, NaN or infinite step that reached the sum would spoil elapsed for good, so the
  // value has to be the one from before the loop.
  EXPECT_NEAR(form.region_effects["pulse"].elapsed, 1.0f, 1e-4);
}

TEST(Tick, PipesFlowAndHiddenOnesDoNotAsk) {
  FormState form = load(
      "Form Main:\n    width = 400\n    height = 200\n"
      "    Pipe fwd:\n        flowing = true\n        pipe_width = 12\n        flow_visual_speed = 40\n"
      "        start = \"at 10,10\"\n        end = \"at 110,10\"\n"
      "    Pipe rev:\n        flowing = true\n        pipe_width = 12\n        flow_visual_speed = 40\n"
      "        flow_direction = \"reverse\"\n        start = \"at 10,50\"\n        end = \"at 110,50\"\n");
  // One second at 40 px/s is 40 px in each direction. The offset wraps at 36, so forward gives 40
  // - 36 = 4, and reverse gives -40 + 72 = 32, which keeps it from going negative.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(tick_form(form, catalog(), 0.2f));
  EXPECT_NEAR(form.pipe_flow_offsets["fwd"], 4, 1e-3);
  EXPECT_NEAR(form.pipe_flow_offsets["rev"], 32, 1e-3);
  EXPECT_TRUE(tick_form(form, catalog(), 0));  // a flowing pipe still asks for frames
  // A step of zero asks for a frame but leaves the offset where it was, so asking and moving are
  // separate results.
  EXPECT_NEAR(form.pipe_flow_offsets["fwd"], 4, 1e-3);

  FormState hidden = load(
      "Form Main:\n    Pipe p:\n        flowing = true\n        visible = false\n"
      "        start = \"at 0,0\"\n        end = \"at 9,9\"\n");
  // Neither the return value nor the stored state may react to a hidden pipe: no offset entry is
  // even created for it.
  EXPECT_FALSE(tick_form(hidden, catalog(), 0.1f));
  EXPECT_TRUE(hidden.pipe_flow_offsets.empty());
}

TEST(Tick, FixedStepsAreCappedWithoutBacklog) {
  FixedStepClock clock = fixed_step_clock(60);
  // 0.2 s at 60 Hz would be 12 steps, but one call hands out at most 6. The other 6 are dropped,
  // not saved, so the accumulator ends below one step and a slow frame cannot cause a longer one
  // after it.
  EXPECT_EQ(clock.advance(0.2f), 6u);
  EXPECT_LT(clock.accumulator, clock.step);
  // A NaN frame time gives no steps; had it entered the accumulator, later comparisons against the
  // step would fail forever.
  EXPECT_EQ(clock.advance(NAN), 0u);
  struct Case {
    float hz, step;
  } cases[] = {{10, 1.0f / 20}, {1000, 1.0f / 240}, {NAN, 1.0f / 20}, {59.6f, 1.0f / 60}};
  // The rate is rounded and held to 20 to 240 Hz: 10 becomes 20, 1000 becomes 240, 59.6 becomes
  // 60, and NaN falls back to the lower end.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(fixed_step_clock(c.hz).step, c.step) << c.hz;

  // A game view steps its world; a hidden one builds nothing and keeps no time.
  FormState form = load(
      "Form Main:\n    GameView2D game:\n        fixed_hz = 60\n        width = 200\n        height = 100\n"
      "    GameView2D hidden:\n        visible = false\n        width = 200\n        height = 100\n");
  // The view's state is put in before the tick, so the whole 0.2 s goes through its clock and
  // shows the same cap of 6 steps as above.
  form.game.views_2d.emplace("game", GameView2DState{});
  EXPECT_TRUE(tick_form(form, catalog(), 0.2f));
  EXPECT_EQ(form.game.views_2d.at("game").step_count, 6u);
  EXPECT_FALSE(form.game.contains("hidden"));
}

// A 400 × 300 view at 40 px a metre: the ground's top is y = 0, the hero stands on it at
// x = 0 and a coin trigger waits at x = 1.5.
constexpr const char* kGame2D =
    "Form Main:\n    width = 400\n    height = 300\n"
    "    GameView2D game:\n        width = 400\n        height = 300\n        pixels_per_meter = 40\n"
    "        RigidBody2D ground:\n            body_type = \"static\"\n            left = -200\n            top = 234\n"
    "            width = 800\n            height = 40\n"
    "        Character2D hero:\n            left = 190\n            top = 194\n            width = 20\n"
    "            height = 40\n"
    "        RigidBody2D coin:\n            body_type = \"static\"\n            is_trigger = true\n"
    "            left = 250\n            top = 194\n            width = 4\n            height = 40\n"
    "        SoundPlayer beep:\n            synth_preset = \"laser\"\n";

// at() throws when the view has no state yet, so a test has to tick the form once before it calls
// this.
GameView2DState& game_of(FormState& form) { return form.game.views_2d.at("game"); }

// Draining the list means the next call reports just what happened since this one. The tests rely
// on that to check one phase of movement at a time.
std::vector<std::string> take_events(GameView2DState& g) {
  std::vector<std::string> out;
  for (const TickEvent& e : g.events) out.push_back(e.object + ":" + e.event);
  g.events.clear();
  return out;
}

void run(FormState& form, float seconds) {
  // Time goes in as 60 Hz frames, because one large step would hit the step cap and lose time. The
  // loop ends once t reaches the wanted length, so it may overshoot by up to one frame.
  for (float t = 0; t < seconds; t += 1.0f / 60) tick_form(form, catalog(), 1.0f / 60);
}

TEST(Tick, Game2DBuildsFromChildren) {
  FormState form = load(kGame2D);
  EXPECT_FALSE(tick_form(form, catalog(), 0));  // builds the state, takes no step
  GameView2DState& g = game_of(form);
  ASSERT_TRUE(g.hero);
  EXPECT_EQ(g.hero_name, "hero");
  // The hero is kept as a handle and looked up in the world. ASSERT_TRUE above stops the test
  // before an empty optional is dereferenced.
  const veskphy2d::Body2D& hero = *g.world.bodies.get(*g.hero);
  EXPECT_EQ(hero.kind, veskgeom::BodyKind::Kinematic);
  // Positions are body centres in metres with y pointing up: the hero's centre is at 194 + 20 =
  // 214 px, 20 px above the ground's top at 234, and 20 / 40 = 0.5.
  EXPECT_NEAR(hero.position.y, 0.5f, 1e-6);
  ASSERT_EQ(g.triggers.size(), 1u);
  const veskphy2d::Body2D& coin = *g.world.bodies.get(*g.triggers.begin());
  EXPECT_EQ(std::get<veskphy2d::Box>(coin.shape).half_width, 0.075f);  // 4 px is below 0.15 m
  // The widening keeps the centre: the coin spans 250 to 254 px, its middle 252 lies 52 px right
  // of the view's centre at 200, and 52 / 40 = 1.3.
  EXPECT_NEAR(coin.position.x, 1.3f, 1e-6);
  EXPECT_NEAR(g.world.gravity.y, -9.8f, 1e-6);
  {
    // The clip table is read under the mixer's lock. The SoundPlayer is reachable both by its own
    // name, beep, and by its preset, laser; the jump clip is there although the form declares no
    // player for it.
    auto mixer = g.audio->lock();
    for (const char* clip : {"jump", "coin", "beep", "laser"}) EXPECT_TRUE(mixer->clips.contains(clip)) << clip;
  }
  // Pixels per metre are held to 12 ..= 120.
  for (auto [ppm, y] : {std::pair{5.0f, 20.0f / 12}, std::pair{500.0f, 20.0f / 120}}) {
    // The hero's centre stays 20 px above the ground whatever the scale, so the held scale shows
    // up in its height: 5 counts as 12 and gives 1.667 m, 500 counts as 120 and gives 0.167 m.
    FormState f = load(kGame2D);
    // The property has to change before the first tick, since that tick builds the bodies with the
    // scale it finds.
    f.root.children[0].props["pixels_per_meter"] = ppm;
    tick_form(f, catalog(), 0);
    const GameView2DState& gf = game_of(f);
    EXPECT_NEAR(gf.world.bodies.get(*gf.hero)->position.y, y, 1e-5) << ppm;
  }
}

TEST(Tick, Game2DHeroJumpsLandsAndTouchesTriggers) {
  FormState form = load(kGame2D);
  run(form, 0.1f);
  GameView2DState& g = game_of(form);
  EXPECT_TRUE(g.grounded);
  EXPECT_EQ(take_events(g), std::vector<std::string>{"hero:on_land"});  // the first step finds the ground
  // The key stays down over several frames, yet one on_jump is expected: holding it must not raise
  // the event again in each frame.
  form.game.input.set_down("jump");
  run(form, 0.1f);
  form.game.input.set_up("jump");
  EXPECT_EQ(take_events(g), std::vector<std::string>{"hero:on_jump"});
  EXPECT_EQ(g.caption, "SFX: jump");
  EXPECT_FALSE(g.particles.empty());
  // 2.5 s is long enough for the jump to come down again, and the flight must end in a single
  // landing event.
  run(form, 2.5f);
  EXPECT_EQ(take_events(g), std::vector<std::string>{"hero:on_land"});
  EXPECT_NEAR(g.world.bodies.get(*g.hero)->position.y, 0.5f, 0.02f);

  // Walking over the coin fires it once; coming back over it fires it again.
  form.game.input.set_down("right");
  // At 0.6 s of walking the hero has passed the coin at x = 1.3, so the trigger has been both
  // entered and left. That is what lets the walk back fire it a second time.
  run(form, 0.6f);
  form.game.input.set_up("right");
  EXPECT_EQ(take_events(g), std::vector<std::string>{"game:on_trigger"});
  form.game.input.set_down("left");
  run(form, 0.6f);
  form.game.input.set_up("left");
  // The size is asserted before events[0] is read. The event belongs to the view, not to the coin;
  // the coin's name travels in the state pairs.
  ASSERT_EQ(g.events.size(), 1u);
  EXPECT_EQ(g.events[0].event, "on_trigger");
  EXPECT_EQ(g.events[0].state, (std::vector<std::pair<std::string, Json>>{{"last_trigger", "coin"}}));
  EXPECT_EQ(g.caption, "SFX: coin");
  EXPECT_EQ(g.facing, -1);
}

TEST(Tick, Game2DCollisionsAboveTheSpeedAndCooledDown) {
  // A box slides over frictionless ground: its contact counts at 3 m/s, not at 2 m/s, and
  // fires again only after the cool-down.
  for (auto [speed, fires] : {std::pair{2.0f, false}, std::pair{3.0f, true}}) {
    FormState form = load(
        "Form Main:\n    GameView2D game:\n        width = 400\n        height = 300\n        pixels_per_meter = 40\n"
        "        RigidBody2D ground:\n            body_type = \"static\"\n            friction = 0\n"
        "            left = -200\n            top = 234\n            width = 800\n            height = 40\n"
        "        RigidBody2D box:\n            friction = 0\n            left = 180\n            top = 194\n"
        "            width = 40\n            height = 40\n");
    // A tick of zero builds the world without stepping it, so the box can be given its speed
    // before friction, gravity or a contact has acted.
    tick_form(form, catalog(), 0);
    GameView2DState& g = game_of(form);
    // The iterator's entry refers to the stored body, so writing through this local copy of the
    // entry changes the world itself.
    for (auto entry : g.world.bodies.iter())
      if (entry.value.name == "box") entry.value.velocity = {speed, 0};
    run(form, 0.2f);
    // The box touches the ground for the whole 0.2 s, but the cool-down lets a single event
    // through. Draining it here makes the event checked further down provably the second one.
    const std::vector<std::string> first = take_events(g);
    EXPECT_EQ(first, fires ? std::vector<std::string>{"game:on_collision"} : std::vector<std::string>{}) << speed;
    if (!fires) continue;
    EXPECT_EQ(g.events.size(), 0u);
    // By about 0.3 s the cool-down has run out and the lasting contact counts again.
    run(form, 0.1f);
    ASSERT_EQ(g.events.size(), 1u);
    EXPECT_EQ(g.events[0].state, (std::vector<std::pair<std::string, Json>>{{"last_collision", "ground <-> box"}}));
  }
}

TEST(Tick, Game2DPatrolTurnsEveryHalfPeriod) {
  FormState form = load(kGame2D);
  // children[1] is the hero, after the ground. The capital and the trailing space are deliberate
  // input: the mode has to be recognised regardless of case and surrounding blanks.
  form.root.children[0].children[1].props["ai_mode"] = "Patrol ";
  run(form, 0.5f);
  EXPECT_EQ(game_of(form).facing, 1);
  // At 0.5 s the hero still faces right. After about 5.74 s in all it faces left, without any key
  // having been pressed.
  run(form, 5.24f);
  EXPECT_EQ(game_of(form).facing, -1);
}

TEST(Tick, RealtimeTrendRedrawsOncePerPixel) {
  FormState form = load("Form Main:\n    Trend t:\n        width = 700\n        height = 300\n");
  const ControlNode& t = node(form, "t");
  // With no recorded layout there is no pixel width to measure time against, so the trend does not
  // ask for frames.
  EXPECT_FALSE(trend_animates(form, catalog(), t));  // never drawn
  TrendState& state = form.trend_states["t"];
  TrendDrawRecord drawn;
  drawn.start = 1000;
  drawn.end = 1060;  // 60 s over 600 px: 0.1 s a pixel
  drawn.plot_width = 600;
  drawn.now = 1060;
  state.last_layout = drawn;
  EXPECT_TRUE(trend_animates(form, catalog(), t));
  // 0.09 s since the last drawing is less than the 0.1 s one pixel stands for, so a new picture
  // would look the same. At 1060.1001 a full pixel has passed and the tick asks for a redraw.
  form.trend_now = 1060.09;
  EXPECT_FALSE(tick_form(form, catalog(), 0.016f));
  form.trend_now = 1060.1001;
  EXPECT_TRUE(tick_form(form, catalog(), 0.016f));
  // Changing the recorded layout in place alters the scale to 1 s a pixel, at which the trend no
  // longer counts as animated.
  state.last_layout->start = 460;  // 600 s over 600 px
  EXPECT_FALSE(trend_animates(form, catalog(), t));
  state.last_layout->start = 1000;
  // Setting view_end pins the right edge of the view, so passing time no longer shifts the curve.
  state.view_end = 1060;  // paused
  EXPECT_FALSE(trend_animates(form, catalog(), t));
}

veskgeom::BodyHandle add_box3d(GameView3DState& g, const char* name, Vec3 at) {
  // Shape and kind stay at the descriptor's defaults. The tests lean on the default box having
  // half sides of 0.5: centred at y = 0.5 it rests on y = 0, and centred at y = 1 its top is at
  // 1.5.
  veskphy3d::BodyDesc3D d;
  d.name = name;
  d.position = at;
  return g.world.add_body(d);
}

TEST(Tick, Game3DFollowersGroundAndMirrors) {
  FormState form = load("Form Main:\n    GameView3D drive:\n        width = 300\n        height = 200\n"
                        "    GameView3D mirror:\n        sync_from = \"drive\"\n");
  EXPECT_TRUE(tick_form(form, catalog(), 0));  // the mirror asks for every frame
  // A mirroring view shows another view's world and gets no state of its own, so nothing is
  // simulated twice.
  EXPECT_FALSE(form.game.contains("mirror"));
  GameView3DState& g = form.game.views_3d.at("drive");
  EXPECT_EQ(g.world.bodies.live_count(), 1u);  // the ground slab
  // The world's camera starts where the view's own camera_distance (12) and fov_deg (60) put it.
  EXPECT_EQ(g.fov, 60);
  // The height is the look-at height plus the raised part of the distance: 0.8 + 12 × sin(0.38) is
  // about 5.25.
  EXPECT_NEAR(g.eye.y, 0.8f + 12 * std::sin(0.38f), 1e-4f);
  // Two boxes resting on the ground raise no collision.
  add_box3d(g, "a", {0, 0.5f, 0});
  add_box3d(g, "b", {3, 0.5f, 0});
  // A full second gives resting contacts every chance to raise an event. The list must still be
  // empty, which separates resting on the ground from hitting it.
  for (int i = 0; i < 60; ++i) tick_form(form, catalog(), 1.0f / 60);
  EXPECT_TRUE(g.events.empty());
  // A follower far off its road is pulled back to its width + 1.5 from the nearest point.
  RibbonPath road;
  // The road's points are x and z pairs on the ground plane. The bus at x = 50, z = 0 has the
  // corner (10, 0) as its nearest road point.
  road.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  road.half_width = 2;
  g.ribbons.push_back(road);
  add_box3d(g, "bus", {50, 1, 0});
  // The follower names its body, so a body called bus has to be in the world when the tick runs.
  g.path_follows.push_back({"bus", 0, 0, 0});
  tick_form(form, catalog(), 1.0f / 60);
  for (auto entry : g.world.bodies.iter())
    if (entry.value.name == "bus") {
      // The full width is 2 × 2 = 4 and the allowed distance 4 + 1.5 = 5.5. The bus is 40 away, so
      // it is put at 10 + 5.5 = 15.5, along the line to the nearest point, which leaves z at 0.
      EXPECT_FLOAT_EQ(entry.value.position.x, 15.5f);
      EXPECT_FLOAT_EQ(entry.value.position.z, 0);
    }
}

TEST(Vehicle, WheelRayCastFindsTheNearestBody) {
  // This world is made without a form, so it starts without the ground slab a tick would add; the
  // test adds its own floor.
  GameView3DState g = GameView3DState{};
  const veskgeom::BodyHandle car = add_box3d(g, "car", {0, 1, 0});
  veskphy3d::BodyDesc3D ground;
  ground.name = "ground";
  ground.kind = veskgeom::BodyKind::Static;
  ground.shape = veskphy3d::Box{{50, 0.5f, 50}};
  // The floor's half height is 0.5, so centring it at -0.5 puts its top exactly at y = 0.
  ground.position = {0, -0.5f, 0};
  const veskgeom::BodyHandle floor = g.world.add_body(ground);
  // The car's top is at y = 1.5, so the ray from 3 travels 1.5 to it. The floor lies 3 below, also
  // within the range of 5, so returning any hit instead of the nearest would be noticed.
  auto hit = wheel_ray_cast(g.world, {0, 3, 0}, {0, -1, 0}, 5);  // meets the car's top first
  ASSERT_TRUE(hit);
  EXPECT_FLOAT_EQ(hit->first, 1.5f);
  EXPECT_EQ(hit->second, car);
  // At x = 2 the ray passes beside the car, which ends at x = 0.5, and reaches the floor after
  // 0.6.
  hit = wheel_ray_cast(g.world, {2, 0.6f, 0}, {0, -1, 0}, 1);
  ASSERT_TRUE(hit);
  EXPECT_FLOAT_EQ(hit->first, 0.6f);
  EXPECT_EQ(hit->second, floor);
  // The floor is 0.6 away, beyond the range of 0.5, so there is no hit. The next call shows that a
  // zero direction gives no hit either.
  EXPECT_FALSE(wheel_ray_cast(g.world, {2, 0.6f, 0}, {0, -1, 0}, 0.5f));
  EXPECT_FALSE(wheel_ray_cast(g.world, {2, 0.6f, 0}, {0, 0, 0}, 1));
}

TEST(Tick, Scene3DSpinWrapsYaw) {
  FormState form = load("Form Main:\n    Scene3D s:\n        spin = 30\n        yaw = 350\n");
  EXPECT_TRUE(scene3d_animates(form, catalog(), *find_control_path(form, "s")));
  // One second at 30 degrees a second takes yaw from 350 to 380, which wraps to 20. The result is
  // written back to the control's own property, where the next line reads it.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(tick_form(form, catalog(), 0.25f));
  EXPECT_NEAR(prop_number(node(form, "s"), catalog(), "yaw"), 20, 1e-3);
  FormState still = load("Form Main:\n    Scene3D s:\n        yaw = 10\n");
  EXPECT_FALSE(tick_form(still, catalog(), 0.25f));
}

TEST(Tick, ShowcaseWorldTakesAtMostFiftyMillisecondsAFrame) {
  FormState form = load("Form Main:\n    Scene3D s:\n        width = 200\n        height = 100\n");
  auto built = build_v2_preset("showcase");
  // The build can fail and carries a reason, so the result is asserted, with its error printed,
  // before it is moved out.
  ASSERT_TRUE(built) << built.error();
  auto world = std::make_shared<V2State>(std::move(*built));
  // The form and the test share one world through the pointer, so the test sees the time the tick
  // adds.
  form.scene3d.v2["s"] = world;
  // The preset may start at a time other than zero, so the checks compare differences.
  const float start = world->time;
  // A slow frame, a normal one, a frame of no time and a bad one.
  const std::pair<float, float> steps[] = {{0.2f, 0.05f}, {0.016f, 0.016f}, {0, 0}, {-1, 0}};
  for (const auto& [dt, advanced] : steps) {
    const float before = world->time;
    // The view asks for another frame even when the step is zero or negative; a bad step stops the
    // world's time, not the redraws.
    EXPECT_TRUE(tick_form(form, catalog(), dt)) << dt;
    EXPECT_NEAR(world->time - before, advanced, 1e-6) << dt;
  }
  // The sum over the four frames is 0.05 + 0.016 + 0 + 0 = 0.066.
  EXPECT_NEAR(world->time - start, 0.066f, 1e-5);
  // The camera flight of a scene-language view keeps the whole frame time.
  FormState flying = load("Form Main:\n    Scene3D s:\n        width = 200\n        height = 100\n");
  SceneCameraFlight flight;
  flight.to_target = {10, 0, 0};
  flight.duration = 2;
  flight.from_distance = flight.to_distance = 5;
  flying.scene3d.controls["s"].flight = flight;
  // 0.2 s is well short of the flight's 2 s, so the flight still exists afterwards. An elapsed
  // time of 0.05 here would mean the world's cap had been applied to it too.
  tick_form(flying, catalog(), 0.2f);
  ASSERT_TRUE(flying.scene3d.controls["s"].flight);
  EXPECT_FLOAT_EQ(flying.scene3d.controls["s"].flight->elapsed, 0.2f);
}

// The joint values the tick keeps for a Scene3D.
std::vector<float> joint_values(const FormState& form, const std::string& name) {
  auto it = form.scene3d.controls.find(name);
  // An unknown control and a control without motion both give an empty list, so a test can compare
  // the result without checking for either first.
  return it == form.scene3d.controls.end() || !it->second.motion ? std::vector<float>{} : it->second.motion->values;
}

TEST(Tick, Scene3DPartMotionsAdvanceEachFrame) {
  // A spinning rotor turns frame by frame and keeps asking for frames; a hidden one does not.
  FormState form = load(
      "Form Main:\n    Scene3D s:\n        Part pump1:\n            Box rotor:\n            Joint r:\n"
      "                target = \"rotor\"\n                rate = 90\n");
  const ControlPath path = *find_control_path(form, "s");
  EXPECT_TRUE(scene3d_animates(form, catalog(), path));
  // The angle is the rate times the time: 3 × 0.25 s × 90 = 67.5 degrees.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(tick_form(form, catalog(), 0.25f));
  EXPECT_EQ(joint_values(form, "s"), std::vector<float>{67.5f});
  EXPECT_FLOAT_EQ(form.scene3d.controls.at("s").motion->time, 0.75f);
  // Hiding the view pauses the motion rather than resetting it: the values are kept, so the rotor
  // can go on from 67.5 degrees.
  set_control_property(form, catalog(), "s", "visible", false);
  EXPECT_FALSE(scene3d_animates(form, catalog(), path));
  EXPECT_FALSE(tick_form(form, catalog(), 0.25f));
  EXPECT_EQ(joint_values(form, "s"), std::vector<float>{67.5f});

  // A valve that follows its device's opening moves at its rate, then stops asking.
  FormState valve = load(
      "Form Main:\n    Scene3D s:\n        Device3D v1:\n            Param open:\n                type = \"Float\"\n"
      "                default = 0\n            Box stem:\n            Joint turn:\n                target = \"stem\"\n"
      "                kind = \"rotate\"\n                value = \"open\"\n                speed = 40\n");
  const ControlPath vpath = *find_control_path(valve, "s");
  // The joint already stands at the value its parameter asks for, 0, so there is nothing to move
  // and no frame is wanted.
  EXPECT_FALSE(scene3d_animates(valve, catalog(), vpath));
  EXPECT_FALSE(tick_form(valve, catalog(), 0.5f));
  // Setting the parameter on the device inside the scene moves the goal to 30, while the joint
  // stays at 0 until the ticks carry it there.
  set_control_property(valve, catalog(), "v1", "open", 30);
  EXPECT_TRUE(scene3d_animates(valve, catalog(), vpath));
  // At 40 degrees a second, half a second covers 20 of the 30 degrees.
  EXPECT_TRUE(tick_form(valve, catalog(), 0.5f));
  EXPECT_EQ(joint_values(valve, "s"), std::vector<float>{20});
  // Another 20 degrees would overshoot, so the joint stops at 30. The frame that arrives still
  // returns true because it changed the picture; the one after it returns false.
  EXPECT_TRUE(tick_form(valve, catalog(), 0.5f));
  EXPECT_EQ(joint_values(valve, "s"), std::vector<float>{30});
  EXPECT_FALSE(scene3d_animates(valve, catalog(), vpath));
  EXPECT_FALSE(tick_form(valve, catalog(), 0.5f));
}

TEST(Tick, Scene3DRunningDeviceKeepsFramesComing) {
  FormState form = load("Form Main:\n    Scene3D s:\n        Device3D pump1:\n            Box body:\n");
  const ControlPath path = *find_control_path(form, "s");
  struct Case {
    const char* state;
    const char* quality;
    bool animates;
  } cases[] = {{"stopped", "good", false}, {" Running ", "good", true}, {"running", "BAD", false},
               {"running", "uncertain", true}, {"alarm", "good", false}};
  for (const Case& c : cases) {
    // The rows share one form, so each sets both properties and nothing is left over from the row
    // before.
    set_control_property(form, catalog(), "pump1", "state", c.state);
    set_control_property(form, catalog(), "pump1", "quality", c.quality);
    EXPECT_EQ(scene3d_animates(form, catalog(), path), c.animates) << c.state << " " << c.quality;
    EXPECT_EQ(tick_form(form, catalog(), 0.1f), c.animates) << c.state << " " << c.quality;
  }
}

TEST(Tick, RobotJointMoveCompletesAndReports) {
  FormState form = load("Form Main:\n    RobotArm3D arm:\n        width = 300\n        height = 200\n");
  tick_form(form, catalog(), 0.01f);  // creates the state, the gripper already open
  RobotArmState& arm = form.views.robot_states.at("arm");
  // Events of the first tick are discarded, so what is found later comes from the moves queued
  // here.
  arm.events.clear();
  RobotMotion move;
  // The move starts from the arm's present joints, so there is no jump on its first frame.
  move.start_joints = arm.joints;
  move.end_joints = {30, 10, 20, 0, 45, 0};
  arm.motions.push_back(move);
  EXPECT_TRUE(tick_form(form, catalog(), 0.01f));
  // 0.01 s of the 0.02 s is half way, so the move must still be queued and reported as running.
  EXPECT_EQ(arm.motions.size(), 1u);
  EXPECT_NE(arm.status.find("运行中"), std::string::npos);
  EXPECT_TRUE(tick_form(form, catalog(), 0.01f));  // the duration counts as 0.02 s
  EXPECT_TRUE(arm.motions.empty());
  EXPECT_EQ(arm.status, "运动到位");
  // back() on an empty list is undefined, so the list is asserted to hold something first.
  ASSERT_FALSE(arm.events.empty());
  EXPECT_EQ(arm.events.back().event, "on_reached");
  // The reached joints and the status are written back to the control's properties, so a script or
  // a redraw sees the same values as the internal state.
  EXPECT_EQ(prop_number(node(form, "arm"), catalog(), "j1"), 30);
  EXPECT_EQ(prop_text(node(form, "arm"), "status_text"), "运动到位");

  // An unreachable linear move is dropped and said.
  RobotMotion far;
  // A linear move takes its ends from start and end, as tool positions, instead of from the joint
  // lists. Each point on the way therefore needs the inverse kinematics, and that is what can
  // fail.
  far.kind = RobotMotion::Kind::Linear;
  far.start = arm.tcp;
  far.end = {5000, 0, 500};
  far.duration = 0.02f;
  arm.motions.push_back(far);
  // The step is longer than the whole move, so the tick goes straight to the far end, 5000 out,
  // which the arm cannot reach.
  tick_form(form, catalog(), 0.05f);
  EXPECT_TRUE(arm.motions.empty());
  EXPECT_EQ(arm.status, "路径点不可达");
  // The list still holds the earlier on_reached, so the check looks at the newest event.
  EXPECT_EQ(arm.events.back().event, "on_unreachable");
}

TEST(Tick, XorshiftRepeatsFromItsSeed) {
  uint32_t a = 0, b = 1;
  // Shifts and xors can turn zero into nothing but zero, so a zero state would repeat one value
  // forever. Replacing it by 1 makes both states give the same number.
  EXPECT_EQ(xorshift_next(a), xorshift_next(b));  // a zero state starts as 1
  for (int i = 0; i < 1000; ++i) {
    // The call updates the state it is given, so the loop walks along one sequence. The upper
    // bound is exclusive, which matters to a caller that scales the value to an index.
    const float r = xorshift_next(a);
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
  }
  EXPECT_NEAR(terrain_height(0, 0), 0, 1e-6);
}

// ---- inverse kinematics ------------------------------------------------------------------------

TEST(Ik, RandomPosesSolveBack) {
  for (const char* brand : {"yaskawa", "fanuc", "abb", "kuka"}) {
    const KinematicPreset k = robot_kinematic_preset(brand);
    // The fixed seed makes a failing pose number mean the same pose on the next run, and each
    // brand starts again from it.
    std::mt19937 rng(7);
    int checked = 0;
    for (int n = 0; n < 200; ++n) {
      std::array<float, 6> q{};
      for (size_t i = 0; i < 6; ++i) {
        // Inside the limits by a margin, away from the singular wrist.
        std::uniform_real_distribution<float> d(k.min_deg[i] * 0.9f, k.max_deg[i] * 0.9f);
        q[i] = d(rng);
      }
      // With joint 5 near zero, the axes of joints 4 and 6 line up and the pose fixes just their
      // sum. The angles could then not be compared one by one, so joint 5 is pushed out to at
      // least 5 degrees, keeping its sign.
      if (std::fabs(q[4]) < 5) q[4] = q[4] < 0 ? -5.0f : 5.0f;
      const RobotPose f = robot_forward_kinematics(k, q);
      // One tool pose can belong to several sets of joint angles. Passing q as the present joints
      // makes the solver pick the set nearest to it, without which the angle comparison below
      // would not hold.
      const auto solved = robot_inverse_kinematics(k, q, RobotTarget{f.tool, f.tool_rpy});
      ASSERT_TRUE(solved) << brand << " pose " << n;
      const RobotPose g = robot_forward_kinematics(k, *solved);
      // The first check is on the tool's position, the one after it on the joints, so a wrong
      // branch that still reaches the point is caught as well.
      EXPECT_LT(length(g.tool - f.tool), 0.01f) << brand << " pose " << n;
      // Near-singular wrists amplify the float round trip through the angles to a few 0.01°.
      for (size_t i = 0; i < 6; ++i) EXPECT_NEAR((*solved)[i], q[i], 0.05f) << brand << " pose " << n << " j" << i + 1;
      ++checked;
    }
    EXPECT_EQ(checked, 200);
  }
}

TEST(Ik, ReachLimitsAndNearestWrist) {
  const KinematicPreset k = robot_kinematic_preset("yaskawa");
  // a3 and d4 are at right angles, so the forearm's straight length from elbow to wrist is their
  // hypotenuse. Stretched out, the wrist reaches a2 + l3 from the shoulder.
  const float l3 = std::sqrt(k.a3 * k.a3 + k.d4 * k.d4);
  auto target = [&](float beyond) {
    // The wrist is placed on a 45 degree line from the shoulder, the given amount past full
    // stretch.
    const float d = k.a2 + l3 + beyond, a = 0.7853982f;
    const Vec3 wrist{k.a1 + d * std::sin(a), 0, k.d1 + d * std::cos(a)};
    // With zero rotation the tool points along x, so the flange and tool lengths are added there
    // to turn the wrist point into a tool point.
    return RobotTarget{wrist + Vec3{k.d6 + k.tool_z, 0, 0}, {0, 0, 0}};
  };
  const std::array<float, 6> home{0, 0, 0, 0, 30, 0};
  // A target 0.6 past full stretch is refused and one 0.4 past it is accepted as fully stretched,
  // so the tolerance lies between the two.
  EXPECT_FALSE(robot_inverse_kinematics(k, home, target(0.6f)));
  EXPECT_TRUE(robot_inverse_kinematics(k, home, target(0.4f)));

  const std::array<float, 6> now{10, 20, 10, 170, 40, 0};
  // The pose is made with joint 4 at -175, but the arm stands at 170. The equal angle -175 + 360 =
  // 185 is 15 degrees away instead of 345, so the solver has to return 185 and spare the wrist
  // almost a full turn.
  const RobotPose f = robot_forward_kinematics(k, {10, 20, 10, -175, 40, 0});
  const auto solved = robot_inverse_kinematics(k, now, RobotTarget{f.tool, f.tool_rpy});
  ASSERT_TRUE(solved);
  EXPECT_NEAR((*solved)[3], 185, 0.01f);

  // Half a turn keeps the sign of its input: 540 gives 180 and -540 gives -180.
  EXPECT_EQ(wrap_deg(540), 180);
  EXPECT_EQ(wrap_deg(-540), -180);
  // Building a matrix from roll, pitch and yaw and reading the angles back must give the same
  // three in the same order, with the signs kept.
  const Vec3 e = rotation_to_euler_zyx(rotation_from_rpy_deg(10, -20, 30));
  EXPECT_NEAR(e.x, 10, 1e-3);
  EXPECT_NEAR(e.y, -20, 1e-3);
  EXPECT_NEAR(e.z, 30, 1e-3);
}

// ---- vehicle -----------------------------------------------------------------------------------

VehicleState car_at(float mount_y) {
  VehicleState car;
  const float x[4] = {-0.8f, 0.8f, -0.8f, 0.8f}, z[4] = {1.3f, 1.3f, -1.3f, -1.3f};
  // The first two wheels, at z = 1.3, have the last flag set; the pair at z = -1.3 does not. Above
  // flat ground at mount height 0.5, 0.3 + 0.35 = 0.65 reaches 0.15 too far, half of 0.3, which
  // agrees with the compression of 0.5 expected below.
  for (size_t i = 0; i < 4; ++i) car.wheel_defs[i] = {{x[i], mount_y, z[i]}, 0.3f, 0.35f, i < 2};
  return car;
}

TEST(Vehicle, StepTable) {
  const float s = 1.0f / 60;
  // With an empty ray cast the wheels meet just the ground plane at y = 0.
  const WheelRayCast no_colliders;
  struct Case {
    const char* what;
    float mount_y;
    Vec3 velocity;
    float compression;
    bool contact;
    uint8_t gear;
  } cases[] = {
      {"at rest on the ground", 0.5f, {0, 0, 0}, 0.5f, true, 1},
      {"below the ground plane", -0.5f, {0, 0, 0}, 0, false, 1},
      {"at 100 km/h", 0.5f, {0, 0, 100 / 3.6f}, 0.5f, true, 3},
  };
  for (const Case& c : cases) {
    // vehicle_step changes both the car and the body, so each row starts with fresh ones.
    VehicleState car = car_at(c.mount_y);
    VehicleBody body{{0, 0, 0}, {}, c.velocity, {}, 1.0f / 1200};
    vehicle_step(car, body, s, no_colliders);
    for (const WheelState& w : car.wheels) {
      EXPECT_NEAR(w.compression, c.compression, 1e-5) << c.what;
      EXPECT_EQ(w.contact, c.contact) << c.what;
    }
    EXPECT_EQ(car.gear, c.gear) << c.what;
  }
  // The engine speed eases towards its goal: 1200 + 6800 × 18/43 at 100 km/h.
  VehicleState fast = car_at(0.5f);
  // The speed starts at its goal, about 4046.5, because a single step from idle would cover just
  // part of the way. The tolerance of 2 leaves room for the goal to shift as the car slows a
  // little within the step.
  fast.rpm = 1200 + 6800 * 18.0f / 43;
  VehicleBody body{{0, 0, 0}, {}, {0, 0, 100 / 3.6f}, {}, 1.0f / 1200};
  vehicle_step(fast, body, s, no_colliders);
  EXPECT_NEAR(fast.rpm, 1200 + 6800 * 18.0f / 43, 2);
}

TEST(Vehicle, OwnBodyHitsUseTheGroundAndRollIsDamped) {
  VehicleState car = car_at(0.5f);
  VehicleBody body{{0, 0, 0}, {}, {}, {}, 1.0f / 1200};
  // The true flag marks the hit as the car's own body. Its distance of 0.05 must be ignored in
  // favour of the ground plane, which gives the same 0.5 as with no colliders; otherwise the car
  // would push itself up.
  const WheelRayCast own = [](Vec3, Vec3, float) { return std::optional<WheelHit>(WheelHit{0.05f, true}); };
  vehicle_step(car, body, 1.0f / 60, own);
  EXPECT_NEAR(car.wheels[0].compression, 0.5f, 1e-5);

  VehicleState rolled = car_at(0.5f);
  // At a height of 5 no wheel reaches the ground, so the change in roll comes from the damping and
  // not from the springs.
  VehicleBody tilted{{0, 5, 0}, veskgeom::quat_from_axis_angle({0, 0, 1}, 30 * 0.017453292f), {}, {}, 1.0f / 1200};
  vehicle_step(rolled, tilted, 1.0f / 60, {});
  // One step takes 4.5 of the 30 degrees away.
  EXPECT_NEAR(veskgeom::quat_to_euler_deg(tilted.rotation).z, 25.5f, 1e-2);

  // Holding the throttle at top speed adds no engine force.
  VehicleState top = car_at(0.5f);
  top.throttle = 1;
  VehicleBody fast{{0, 0, 0}, {}, {0, 0, 40}, {}, 1.0f / 1200};
  // The copy is taken before the first step, so both bodies start alike and the throttle is the
  // one difference. Comparing the two, instead of checking for 40, leaves room for whatever slows
  // both equally.
  VehicleBody coast = fast;
  vehicle_step(top, fast, 1.0f / 60, {});
  VehicleState idle = car_at(0.5f);
  vehicle_step(idle, coast, 1.0f / 60, {});
  EXPECT_FLOAT_EQ(fast.linear_velocity.z, coast.linear_velocity.z);
  // A body that is not dynamic is left as it is.
  VehicleBody fixed{{0, 0, 0}, {}, {1, 0, 0}, {}, 0};
  vehicle_step(top, fixed, 1.0f / 60, {});
  EXPECT_EQ(fixed.linear_velocity, (Vec3{1, 0, 0}));
}

}  // namespace

namespace {

// ---- pictures after scripted time --------------------------------------------------------------

TEST(TickPictures, AfterScriptedTime) {
  using vesk_ui_test::expect_fixture_reference;
  // The ticks and their length script the time, so the picture does not depend on how fast the
  // test runs: 5 × 0.2 s is the one second in the reference's name.
  expect_fixture_reference("plant_pipes.fm", "pipes_1s", {"--ticks", "5", "--dt", "0.2"});
  expect_fixture_reference("plant19_devices.fm", "device_blink", {"--ticks", "1", "--dt", "0.3"});
  // The placeholder shows the orbit's yaw and pitch without the 3D pass.
  expect_fixture_reference("view_scene.fm", "scene_orbit",
                           {"--input", TOLVA_SOURCE_DIR "/tests/fixtures/input/orbit.json", "--no-3d"});
  // 20 × 0.05 s lets the robot's move run for one second before the picture is taken.
  expect_fixture_reference("robot_move.fm", "robot_move", {"--ticks", "20", "--dt", "0.05", "--no-3d"});
}

}  // namespace

namespace {

// ---- view orbit, digit pad and device buttons --------------------------------------------------

TEST(ViewInput, OrbitStartsAfterFourUnitsAndRaisesNoClick) {
  FormState form = load("Form Main:\n    width = 300\n    height = 300\n"
                        "    Scene3D s:\n        width = 260\n        height = 240\n        yaw = 10\n");
  const InputTime t{};
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  const TextSystem text{engine, fonts};
  on_mouse_down(form, catalog(), text, 100, 100, t);
  // The press alone makes the scene the target for keys, before it is known whether it becomes an
  // orbit or a click.
  EXPECT_EQ(form.key_target, "s");
  on_mouse_move(form, catalog(), text, 103.9f, 100, t);
  EXPECT_EQ(prop_number(node(form, "s"), catalog(), "yaw"), 10);  // below the threshold
  on_mouse_move(form, catalog(), text, 104, 100, t);
  // Reaching 4 units exactly starts the orbit, and the distance travelled below the threshold is
  // counted too: 10 - 0.35 × 4 = 8.6.
  EXPECT_NEAR(prop_number(node(form, "s"), catalog(), "yaw"), 10 - 0.35f * 4, 1e-4);
  // 900 units downwards would turn the pitch far past the top, so it is held at 89.
  on_mouse_move(form, catalog(), text, 104, 1000, t);
  EXPECT_EQ(prop_number(node(form, "s"), catalog(), "pitch"), 89);
  // The orbit used up the press, so its release must not also count as a click on the scene.
  const InputOutcome up = on_mouse_up(form, catalog(), 104, 100, t);
  EXPECT_TRUE(up.events.empty());
  EXPECT_FALSE(form.view_drag);
  // Losing the capture ends the orbit: later moves turn nothing.
  on_mouse_down(form, catalog(), text, 100, 100, t);
  form_cancel_pointer_capture(form);
  EXPECT_FALSE(form.view_drag);
  const float yaw = prop_number(node(form, "s"), catalog(), "yaw");
  on_mouse_move(form, catalog(), text, 200, 100, t);
  EXPECT_EQ(prop_number(node(form, "s"), catalog(), "yaw"), yaw);
  // The release ends the cancelled press, so the click below starts from a clean pointer state.
  on_mouse_up(form, catalog(), 200, 100, t);
  // A press and release without moving is a click.
  const InputOutcome click = simulate_click(form, catalog(), text, 50, 50, t);
  ASSERT_EQ(click.events.size(), 1u);
  EXPECT_EQ(click.events[0].second, "on_click");

  // An AIObserver whose propagation is off does not orbit and asks for no redraw.
  FormState off = load("Form Main:\n    width = 300\n    height = 300\n"
                       "    AIObserver o:\n        width = 260\n        height = 240\n        propagation_mode = \"off\"\n");
  on_mouse_down(off, catalog(), text, 100, 100, t);
  // The pointer moves well past the threshold, so the missing redraw is due to the mode and not to
  // a short drag.
  EXPECT_FALSE(on_mouse_move(off, catalog(), text, 150, 130, t).redraw);
  // prop_own looks at what is set on the node itself, so this shows that no yaw was written, not
  // merely that it equals the default.
  EXPECT_FALSE(prop_own(node(off, "o"), "yaw"));
  on_mouse_up(off, catalog(), 150, 130, t);
}

TEST(ViewInput, ObserverForkTreeClickSelectsTheRevision) {
  FormState form = load("Form Main:\n    width = 500\n    height = 400\n"
                        "    AIObserver obs:\n        width = 480\n        height = 360\n        view_mode = \"fork_tree\"\n"
                        "        target = \"mnist\"\n");
  // The model is found through the observer's target property, so this key has to match the one in
  // the form.
  AiModelState& model = form.views.ai_models["mnist"];
  model.revisions.resize(2);
  model.revisions[0].id = "r1";
  model.revisions[1].id = "r2";
  model.revisions[1].parent = "r1";
  // The layout is asked for with the observer's own rectangle and the number of revisions, so the
  // click is aimed at the place where the card really is.
  const auto cards = views::revision_rows_layout(0, 0, 480, 360, 2);
  ASSERT_EQ(cards.size(), 2u);
  const InputTime t{};
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  const views::ForkCard& second = cards[1];
  const InputOutcome out =
      simulate_click(form, catalog(), {engine, fonts}, second.x + second.w / 2, second.y + second.h / 2, t);
  EXPECT_EQ(out.events, (std::vector<std::pair<std::string, std::string>>{{"obs", "on_select_node"}, {"obs", "on_click"}}));
  // The card carries the index of its revision, so the check holds whichever order the layout puts
  // the cards in. The selection is kept in two places, the control's property and the model, and
  // both must agree.
  EXPECT_EQ(prop_text(node(form, "obs"), "selected_node"), model.revisions[second.revision].id);
  EXPECT_EQ(model.selected, model.revisions[second.revision].id);
  // A click beside the cards selects nothing.
  const InputOutcome miss = simulate_click(form, catalog(), {engine, fonts}, 2, 358, t);
  EXPECT_EQ(miss.events, (std::vector<std::pair<std::string, std::string>>{{"obs", "on_click"}}));
}

TEST(ViewInput, ObserverMixGraphClickSelectsSubmodelHeaderOrNode) {
  FormState form = load("Form Main:\n    width = 640\n    height = 340\n"
                        "    AIObserver obs:\n        left = 10\n        top = 10\n        width = 600\n"
                        "        height = 300\n        view_mode = \"mix_graph\"\n        target = \"m\"\n");
  AiModelState& model = form.views.ai_models["m"];
  model.nodes = {{"in", "input", "输入", std::nullopt, false},
                 {"e1", "dense", "编码", "enc", false},
                 {"e2", "relu", "激活", "enc", false},
                 {"f1", "dense", "辅助", "aux", false},
                 {"out", "output", "输出", std::nullopt, false}};
  model.edges = {{"in", "e1"}, {"e1", "e2"}, {"e2", "f1"}, {"f1", "out"}};
  // The last field folds a group. Aux is folded, so its member f1 has no box of its own and the
  // group is one box under the key submodel:aux.
  model.groups = {{"enc", "Encoder", 2, false}, {"aux", "Aux", 1, true}};
  // The rectangle repeats the control's left, top, width and height, so the layout's coordinates
  // can be used directly as pointer positions.
  const MixGraphLayout layout = mix_graph_layout({10, 10, 600, 300}, model);
  auto box = [&](const std::string& key) {
    for (const MixGraphBox& b : layout.boxes)
      if (b.key == key) return b.rect;
    // A missing key is reported as a failure and an empty rectangle returned, so the test names
    // the key and goes on.
    ADD_FAILURE() << key;
    return ChildRect{};
  };
  const ChildRect e1 = box("e1"), e2 = box("e2"), folded = box("submodel:aux"), out = box("out");
  // The header strip is located from e1 alone, which is right just as long as both members of the
  // group stand in one row.
  ASSERT_FLOAT_EQ(e1.top, e2.top);
  // The strip begins 8 left of the first member and is 150 wide, with its far edge included: 150
  // still hits, 151 does not. A box includes its bottom right corner in the same way.
  struct Case {
    const char* what;
    float x, y;
    std::optional<std::string> selects;
  } cases[] = {
      {"header strip", e1.left, e1.top - 12, "submodel:enc"},
      {"header strip's far corner", e1.left - 8 + 150, e1.top - 2, "submodel:enc"},
      {"just right of the strip", e1.left - 8 + 151, e1.top - 12, std::nullopt},
      {"a member's box", e2.left + e2.width / 2, e2.top + 30, "e2"},
      {"a box's bottom right corner", out.left + out.width, out.top + out.height, "out"},
      {"a folded submodel", folded.left + 5, folded.top + 5, "submodel:aux"},
      {"between rows", out.left + 5, out.top - 10, std::nullopt},
  };
  const InputTime t{};
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  for (const Case& c : cases) {
    // Both records of the selection are cleared before each row, or a click that selects nothing
    // would find the choice of the row before.
    set_control_property(form, catalog(), "obs", "selected_node", "");
    model.selected.reset();
    const InputOutcome got = simulate_click(form, catalog(), {engine, fonts}, c.x, c.y, t);
    if (c.selects) {
      // The selection is reported before the click, so a handler for on_click already sees the new
      // node.
      EXPECT_EQ(got.events, (std::vector<std::pair<std::string, std::string>>{{"obs", "on_select_node"},
                                                                               {"obs", "on_click"}}))
          << c.what;
      EXPECT_EQ(prop_text(node(form, "obs"), "selected_node"), *c.selects) << c.what;
      EXPECT_EQ(model.selected, c.selects) << c.what;
    } else {
      EXPECT_EQ(got.events, (std::vector<std::pair<std::string, std::string>>{{"obs", "on_click"}})) << c.what;
      EXPECT_FALSE(model.selected) << c.what;
    }
  }
}

TEST(ViewInput, DigitPadDots) {
  std::vector<float> cells;
  const std::array<float, 3> square{0, 0, 28};
  // A point outside the square returns false and leaves the cells unallocated, so an untouched pad
  // stays empty.
  EXPECT_FALSE(digit_pad_paint(square, cells, 29, 5));
  EXPECT_TRUE(cells.empty());
  EXPECT_TRUE(digit_pad_paint(square, cells, 10.5f, 10.5f));  // the centre of cell (10, 10)
  // The first dot creates the whole grid, 28 × 28 = 784 cells stored row by row, so a cell's index
  // is row × 28 + column.
  ASSERT_EQ(cells.size(), 784u);
  EXPECT_FLOAT_EQ(cells[10 * 28 + 10], 0.85f);
  EXPECT_EQ(cells[10 * 28 + 12], 0);  // 2 cells away
  // Paint adds up and is capped: 0.5 + 0.85 = 1.35 is stored as 1.
  cells[5 * 28 + 5] = 0.5f;
  digit_pad_paint(square, cells, 5.5f, 5.5f);
  EXPECT_EQ(cells[5 * 28 + 5], 1);
}

TEST(ViewInput, DeviceButtonsAndKeys) {
  FormState form = load("Form Main:\n    width = 300\n    height = 100\n"
                        "    Device a:\n        left = 0\n        width = 60\n        height = 60\n"
                        "    Device b:\n        left = 100\n        width = 60\n        height = 60\n");
  auto names = [](const InputOutcome& o) {
    std::vector<std::string> n;
    for (const ArgEvent& e : o.arg_events) n.push_back(e.object + ":" + e.event);
    return n;
  };
  // The press lands on a and the release on b, so b hears mouse_up but nobody gets a right_click;
  // that needs both on the same device.
  aux_button_event(form, catalog(), 30, 30, "right", true);
  EXPECT_EQ(names(aux_button_event(form, catalog(), 130, 30, "right", false)), std::vector<std::string>{"b:mouse_up"});
  aux_button_event(form, catalog(), 30, 30, "right", true);
  EXPECT_EQ(names(aux_button_event(form, catalog(), 30, 30, "right", false)),
            (std::vector<std::string>{"a:mouse_up", "a:right_click"}));
  // The middle button has no click event of its own, even when pressed and released on the same
  // device.
  aux_button_event(form, catalog(), 30, 30, "middle", true);
  EXPECT_EQ(names(aux_button_event(form, catalog(), 30, 30, "middle", false)), std::vector<std::string>{"a:mouse_up"});
  // No key target was set by hand here: the key goes to a, the device the last presses landed on.
  const InputOutcome key = target_key_event(form, true, "F1", {"shift"});
  ASSERT_EQ(key.arg_events.size(), 1u);
  EXPECT_EQ(key.arg_events[0].object, "a");
  EXPECT_EQ(Json(key.arg_events[0].args).dump(), R"(["F1",["shift"]])");
  // A Scene3D target with a selected node hears the key after the node.
  form.key_target = "plant";
  form.scene_selection["plant"] = "pump";
  const InputOutcome scene = target_key_event(form, false, "a", {});
  EXPECT_EQ(names(scene), (std::vector<std::string>{"pump:key_up", "plant:key_up"}));
  // The scene's event carries the selected node as a third argument. The list of modifiers is sent
  // even when empty, so the node's position among the arguments does not shift.
  EXPECT_EQ(Json(scene.arg_events[1].args).dump(), R"(["a",[],"pump"])");
}

}  // namespace
