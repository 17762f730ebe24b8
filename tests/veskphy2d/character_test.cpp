// The kinematic character mover.
#include <gtest/gtest.h>

#include <string>

#include "veskphy2d/world.h"

using namespace veskphy2d;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// A flat floor whose top lies at y = 0, with the hero box (0.5 wide, 1 high) resting exactly on
// it. The floor is added before the hero, so it takes the handle {0, 1} that a test below compares
// with.
struct Scene {
  PhysicsWorld2D world{{0, -9.81f}};
  BodyHandle hero;

  BodyHandle add(std::string name, Shape2D shape, Vec2 at, BodyKind kind, float angle = 0) {
    BodyDesc2D d;
    d.name = std::move(name);
    d.shape = std::move(shape);
    d.position = at;
    d.kind = kind;
    d.angle = angle;
    return world.add_body(d);
  }
  Scene() {
    add("ground", Box{10, 0.5f}, {0, -0.5f}, BodyKind::Static);
    hero = add("hero", Box{0.25f, 0.5f}, {0, 0.5f}, BodyKind::Kinematic);
  }
};

TEST(MoveCharacter, StandsOnFlatGround) {
  Scene s;
  // One step at speed 1 would sink the hero 1/60, about 0.017, into the floor, so the position
  // check below shows that it was pushed back out.
  auto m = move_character(s.world, s.hero, {0, -1}, kDt, 45);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->on_ground);
  EXPECT_FALSE(m->on_wall);
  EXPECT_FALSE(m->on_ceiling);
  ASSERT_TRUE(m->ground_normal);
  EXPECT_EQ(m->ground_normal->x, 0);
  EXPECT_EQ(m->ground_normal->y, 1);
  EXPECT_EQ(m->velocity.y, 0);
  EXPECT_NEAR(m->position.y, 0.5f, 1e-4f);
  ASSERT_EQ(m->touched.size(), 1u);
  EXPECT_EQ(m->touched[0], (BodyHandle{0, 1}));
  // The result is written into the body, and its leaf follows.
  const Body2D& hero = *s.world.bodies.get(s.hero);
  EXPECT_EQ(hero.position, m->position);
  EXPECT_EQ(hero.velocity, m->velocity);
  // A slope limit of 0 still takes flat ground: the comparison is >=.
  EXPECT_TRUE(move_character(s.world, s.hero, {0, -1}, kDt, 0)->on_ground);
}

TEST(MoveCharacter, SlopesWallsAndCeilings) {
  // A slope of 30°: ground for a limit of 31°, a wall for 29°.
  for (float limit : {31.0f, 29.0f}) {
    PhysicsWorld2D w({0, 0});
    BodyDesc2D slope;
    slope.shape = Box{10, 0.5f};
    slope.kind = BodyKind::Static;
    // Body angles are in radians, while the slope limit passed to the mover is in degrees.
    slope.angle = 30 * 0.017453292f;
    w.add_body(slope);
    BodyDesc2D hero;
    hero.shape = Circle{0.5f};
    hero.kind = BodyKind::Kinematic;
    // Circle radius plus slab half height is 1, so 0.99 along the slab's normal starts the hero
    // 0.01 deep in it.
    hero.position = veskgeom::rotate2(slope.angle, {0, 0.99f});
    BodyHandle h = w.add_body(hero);
    auto m = move_character(w, h, {0, -1}, kDt, limit);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->on_ground, limit > 30);
    EXPECT_EQ(m->on_wall, limit < 30);
  }
  Scene s;
  s.add("roof", Box{2, 0.5f}, {0, 1.9f}, BodyKind::Static);
  s.add("wall", Box{0.5f, 2}, {1.2f, 1}, BodyKind::Static);
  // The step is 30/60 = 0.5 on each axis. The gaps are 0.4 up to the roof (1.4 - 1.0) and 0.45
  // across to the wall (0.7 - 0.25), so one move meets both.
  auto m = move_character(s.world, s.hero, {30, 30}, kDt, 45);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->on_ceiling);
  EXPECT_TRUE(m->on_wall);
  EXPECT_EQ(m->touched.size(), 2u);
  EXPECT_LE(m->velocity.x, 0);
  EXPECT_LE(m->velocity.y, 0);
}

TEST(MoveCharacter, PushesDynamicBodiesAndWakesThem) {
  Scene s;
  // The crate's near side is at x = 0.3 and the hero's at 0.25; a step of 6/60 = 0.1 closes the
  // gap and overlaps by 0.05.
  BodyHandle crate = s.add("crate", Box{0.5f, 0.5f}, {0.8f, 0.5f}, BodyKind::Dynamic);
  Body2D& c = *s.world.bodies.get_mut(crate);
  // Put to sleep by hand, so that only the push can explain the crate being awake afterwards.
  c.sleeping = true;
  c.sleep_time = 1;
  const float inv_mass = c.inv_mass;
  auto m = move_character(s.world, s.hero, {6, 0}, kDt, 45);
  ASSERT_TRUE(m);
  const Body2D& pushed = *s.world.bodies.get(crate);
  EXPECT_FALSE(pushed.sleeping);
  // The approach speed along the normal (1, 0) is 6: the crate gains 0.5 · 6 · inv_mass.
  EXPECT_FLOAT_EQ(pushed.velocity.x, 0.5f * 6 * inv_mass);
  EXPECT_EQ(m->velocity.x, 0);
  EXPECT_TRUE(m->on_wall);
}

TEST(MoveCharacter, TriggersAndStaleHandles) {
  Scene s;
  BodyDesc2D zone;
  // The zone spans -0.5 to 1.5 on both axes, so the hero is inside it for the whole move.
  zone.shape = Box{1, 1};
  zone.position = {0.5f, 0.5f};
  zone.kind = BodyKind::Static;
  zone.is_trigger = true;
  s.world.add_body(zone);
  auto m = move_character(s.world, s.hero, {3, 0}, kDt, 45);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->touched.size(), 0u);
  EXPECT_FLOAT_EQ(m->position.x, 3 * kDt);
  EXPECT_EQ(m->velocity.x, 3);
  // A handle that names no body moves nothing.
  const std::string before = s.world.physics2d_snapshot_text();
  // The world holds three bodies, so 9 names no slot; {1, 7} names a used slot but with a second
  // number that does not match.
  EXPECT_FALSE(move_character(s.world, {9, 1}, {1, 1}, kDt, 45));
  EXPECT_FALSE(move_character(s.world, {1, 7}, {1, 1}, kDt, 45));
  EXPECT_EQ(s.world.physics2d_snapshot_text(), before);
}

}  // namespace
