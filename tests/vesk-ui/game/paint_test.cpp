// The 3D game-view painter: the face limits of the projection, the view's look with its clamps,
// the minimap scale, 2D body corners, the trigger overlap query, and the drawn track.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "../form_fixture.h"
#include "reference_image.h"
#include "vesk-ui/game.h"

namespace {

using namespace vesk_ui;
using vesk_ui_test::catalog;
using vesk_ui_test::load;

// Looking from the origin down −z: right is +x, up is +y.
GameCamera straight_camera() {
  return game_camera({{0, 0, 0}, {0, 0, -1}, 60}, 0, 0, 800, 600);
}

// A unit-high box whose near face (corners 0–3) lies at depth `near` and far face 1 deeper,
// from x0 to x0 + 1.
std::array<Vec3, 8> slab(float near, float x0, float near_left = NAN) {
  const float nl = std::isnan(near_left) ? near : near_left;
  return {{{x0, -0.5f, -nl},
           {x0 + 1, -0.5f, -near},
           {x0 + 1, 0.5f, -near},
           {x0, 0.5f, -nl},
           {x0, -0.5f, -nl - 1},
           {x0 + 1, -0.5f, -near - 1},
           {x0 + 1, 0.5f, -near - 1},
           {x0, 0.5f, -nl - 1}}};
}

TEST(GamePainter, FacesKeptOnlyWithinTheDepthWindowAndWhollyProjected) {
  struct Case {
    const char* what;
    std::array<Vec3, 8> corners;
    size_t faces;
    float first_depth;
  } cases[] = {
      {"seen along an axis: one face", slab(5, -0.5f), 1, 5},
      {"near face at exactly 0.35 is dropped", slab(0.35f, -0.5f), 0, 0},
      {"near face just past 0.35", slab(0.36f, -0.5f), 1, 0.36f},
      {"0.35 dropped, the side face of the same box kept", slab(0.35f, 1), 1, 0.85f},
      {"near face at 240 kept", slab(240, -0.5f), 1, 240},
      {"near face at 240.5 dropped", slab(240.5f, -0.5f), 0, 0},
      // A tilted near face: centroid 0.5 ahead, but its left corners only 0.25.
      {"one corner nearer than 0.3", slab(0.75f, -0.5f, 0.25f), 0, 0},
      {"the same face moved back", slab(0.85f, -0.5f, 0.35f), 1, 0.6f},
  };
  const GameCamera cam = straight_camera();
  for (const Case& c : cases) {
    std::vector<GameFace> faces;
    game_box_faces(faces, c.corners, 0xFF808080, false, 0, cam, game_light());
    ASSERT_EQ(faces.size(), c.faces) << c.what;
    if (c.faces > 0) {
      EXPECT_NEAR(faces[0].depth, c.first_depth, 1e-4) << c.what;
    }
  }
}

TEST(GamePainter, ProjectionShadeAndStableFarToNearOrder) {
  const GameCamera cam = straight_camera();
  EXPECT_FALSE(game_project_point(cam, {0, 0, -0.3f}).has_value());
  auto p = game_project_point(cam, {1, 1, -2});
  ASSERT_TRUE(p.has_value());
  EXPECT_NEAR(p->x, 400 + 0.5f * cam.focal, 1e-3);
  EXPECT_NEAR(p->y, 312 - 0.5f * cam.focal, 1e-3);
  std::vector<GameFace> faces;
  // A box in front, its near face seen square on: shade 0.36 + 0.64 × (n · light).
  game_box_corners(faces, {0, 0, -5}, {}, {1, 1, 1}, 0xFF646464, true, 0xFF010203, cam, game_light());
  ASSERT_EQ(faces.size(), 1u);
  const auto shade = static_cast<uint32_t>(100 * (0.36f + 0.64f * game_light().z));
  EXPECT_EQ(faces[0].fill, 0xEE000000u | shade << 16 | shade << 8 | shade);
  EXPECT_TRUE(faces[0].outline);
  GameFace near = faces[0], far = faces[0], tie = faces[0];
  near.depth = 2, far.depth = 9, tie.depth = 2, tie.fill = 1;
  std::vector<GameFace> list{near, far, tie};
  game_sort_faces(list);
  EXPECT_EQ(list[0].depth, 9);
  EXPECT_NE(list[1].fill, 1u);  // equal depths keep their queue order
  EXPECT_EQ(list[2].fill, 1u);
}

TEST(GamePainter, ViewLookClampsOnlyWithoutAnOwnWorld) {
  auto form = load("Form F:\n    GameView3D g3:\n        width = 800\n        height = 600\n");
  struct Case {
    double fov, distance;
    float want_fov, want_distance;
  } cases[] = {{10, 1, 30, 4}, {150, 100, 110, 40}, {70, 12, 70, 12}};
  for (const Case& c : cases) {
    set_control_property(form, catalog(), "g3", "fov_deg", c.fov);
    set_control_property(form, catalog(), "g3", "camera_distance", c.distance);
    const GameViewLook look = game_view_look(form, catalog(), vesk_ui_test::node(form, "g3"));
    EXPECT_FLOAT_EQ(look.fov_deg, c.want_fov);
    EXPECT_NEAR(veskgeom::length(look.eye - Vec3{0, 0.8f, 0}), c.want_distance, 1e-4);
    EXPECT_EQ(look.target, (Vec3{0, 0.8f, 0}));
  }
  GameView3DState own;
  own.eye = {0, 500, 0.1f}, own.target = {3, 0, 0}, own.fov = 150;
  form.game.views_3d.emplace("g3", std::move(own));
  const GameViewLook look = game_view_look(form, catalog(), vesk_ui_test::node(form, "g3"));
  EXPECT_FLOAT_EQ(look.fov_deg, 150);
  EXPECT_EQ(look.eye, (Vec3{0, 500, 0.1f}));
  EXPECT_EQ(look.target, (Vec3{3, 0, 0}));

  // A sync_from naming no running 2D game falls back to the view's own world; a running one
  // takes over with the clamped synced camera.
  set_control_property(form, catalog(), "g3", "sync_from", "g2");
  EXPECT_EQ(game_view_look(form, catalog(), vesk_ui_test::node(form, "g3")).target, (Vec3{3, 0, 0}));
  form.game.views_2d.emplace("g2", GameView2DState{});
  const GameViewLook synced = game_view_look(form, catalog(), vesk_ui_test::node(form, "g3"));
  EXPECT_EQ(synced.target, (Vec3{0, 0.9f, 0}));
  EXPECT_FLOAT_EQ(synced.fov_deg, 70);
}

TEST(GamePainter, MinimapNeverZoomsPastTwentyMetres) {
  RibbonPath small, big;
  small.points = {{-5, -5}, {5, -5}, {5, 5}};
  big.points = {{0, 0}, {80, 0}, {80, 40}};
  EXPECT_FALSE(game_minimap({}, 0, 0, 800, 600).has_value());
  auto m = game_minimap({small}, 0, 0, 800, 600);
  ASSERT_TRUE(m.has_value());
  EXPECT_FLOAT_EQ(m->side, 100);
  EXPECT_FLOAT_EQ(m->left, 688);
  EXPECT_FLOAT_EQ(m->top, 12);
  EXPECT_FLOAT_EQ(m->scale, 0.78f * 100 / 20);
  EXPECT_EQ(game_map_2d(*m, 0, 0), (views::ScreenPoint{738, 62}));
  auto b = game_minimap({big}, 10, 20, 400, 200);
  ASSERT_TRUE(b.has_value());
  EXPECT_FLOAT_EQ(b->side, 70);
  EXPECT_FLOAT_EQ(b->scale, 0.78f * 70 / 80);
  EXPECT_EQ(game_map_2d(*b, 40, 20), (views::ScreenPoint{10 + 400 - 70 - 12 + 35, 20 + 12 + 35}));
}

TEST(GamePainter, BodyCornersAndTriggerOverlaps) {
  EXPECT_EQ(rotate_point_2d({3, 4}, 0, {0.5f, -1}), (Vec2{3.5f, 3}));
  const Vec2 turned = rotate_point_2d({1, 1}, std::numbers::pi_v<float> / 2, {1, 0});
  EXPECT_NEAR(turned.x, 1, 1e-6);
  EXPECT_NEAR(turned.y, 2, 1e-6);

  veskphy2d::PhysicsWorld2D world({0, -10});
  auto add = [&](const char* name, Vec2 at) {
    veskphy2d::BodyDesc2D d;
    d.name = name;
    d.shape = veskphy2d::Box{0.5f, 0.5f};
    d.position = at;
    d.kind = veskgeom::BodyKind::Static;
    d.is_trigger = true;
    return world.add_body(d);
  };
  const BodyHandle touching = add("touching", {1.5f, 0}), apart = add("apart", {3, 0});
  const BodyHandle stale{touching.index, touching.generation + 1};
  const veskgeom::Aabb2 hero{{-1, -1}, {1, 1}};  // ends exactly where "touching" begins
  auto found = bodies_with_box_overlap({touching, apart, stale}, world.bodies, hero);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "touching");
  EXPECT_TRUE(found[0].overlaps);
  EXPECT_EQ(found[0].position, (Vec2{1.5f, 0}));
  EXPECT_EQ(found[1].name, "apart");
  EXPECT_FALSE(found[1].overlaps);
  EXPECT_TRUE(bodies_with_box_overlap({stale}, world.bodies, hero).empty());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto none = bodies_with_box_overlap({touching}, world.bodies, {{nan, -1}, {1, 1}});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_FALSE(none[0].overlaps);
}

// A vehicle on a ribbon, two decor boxes, the minimap and a set camera, after three ticks.
TEST(GamePainter, TrackReference) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);  // the view's audio engine plays to SDL's silent driver
  auto r = tolva_test::check_render_reference(
      TOLVA_SOURCE_DIR, TOLVA_BIN_DIR "/..", {TOLVA_SOURCE_DIR "/tests/fixtures/forms/game3d.fm"}, "game3d_track",
      {"--input", TOLVA_SOURCE_DIR "/tests/fixtures/game/track.json"});
  EXPECT_TRUE(r.ok) << r.message;
}

}  // namespace
