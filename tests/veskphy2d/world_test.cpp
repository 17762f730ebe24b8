// The 2D world: stepping, contacts, sensors, layers, sleeping, continuous collision,
// warnings, the snapshot text and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "veskphy2d/world.h"

using namespace veskphy2d;

namespace {

// Steps small PhysicsWorld2D scenes and checks the state they end in. Tests describe bodies with
// body() and ground(), keep the handles that add_body returns, advance the world with step() or
// run(), then read it back through those handles, the contact, trigger and warning lists, or the
// snapshot text. Most expected numbers follow from the scene's sizes and the 1/60 s step, so
// changing a size, a start height or a step count means working them out again. The snapshot text
// also serves to compare whole worlds at once.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kDt = 1.0f / 60.0f;

// Fields not set here keep the BodyDesc2D defaults, and several expected values below depend on
// them, such as masses worked out with density 1.
BodyDesc2D body(std::string name, Shape2D shape, Vec2 position,
                BodyKind kind = BodyKind::Dynamic) {
  BodyDesc2D d;
  d.name = std::move(name);
  d.shape = std::move(shape);
  d.position = position;
  d.kind = kind;
  return d;
}

// Sizes are half extents, so the box centred at y = -0.5 has its top face at y = 0. A box of half
// height 0.5 therefore rests with its centre at 0.5.
BodyDesc2D ground() { return body("ground", Box{5, 0.5f}, {0, -0.5f}, BodyKind::Static); }

void run(PhysicsWorld2D& w, int steps) {
  for (int i = 0; i < steps; ++i) w.step(kDt);
}

TEST(World2D, BodiesGetMassesAndLeaves) {
  PhysicsWorld2D w({0, -9.81f});
  EXPECT_EQ(w.substeps, 4u);
  EXPECT_EQ(w.iterations, 6u);
  BodyHandle a = w.add_body(body("a", Box{0.5f, 1}, {0, 0}));
  BodyDesc2D fixed = body("b", Circle{1}, {5, 0});
  fixed.fixed_rotation = true;
  fixed.density = 0;
  BodyHandle b = w.add_body(fixed);
  BodyHandle c = w.add_body(body("c", Box{1, 1}, {9, 0}, BodyKind::Kinematic));
  // Half extents 0.5 and 1 give a box of 1 by 2, so area and mass are 2 and the inverse mass is
  // 0.5.
  EXPECT_FLOAT_EQ(w.bodies.get(a)->inv_mass, 0.5f);
  // The inertia of a box is m(w² + h²)/12 = 2 · (1 + 4)/12, about 0.833, and its inverse is 1.2.
  EXPECT_FLOAT_EQ(w.bodies.get(a)->inv_inertia, 1 / (2 * (1 + 4) / 12.0f));
  EXPECT_FLOAT_EQ(w.bodies.get(b)->inv_mass, 1 / (0.001f * kPi));  // density 0 acts as 0.001
  // An inverse inertia of exactly 0 is what fixed rotation means to the solver: no contact impulse
  // can turn the body.
  EXPECT_EQ(w.bodies.get(b)->inv_inertia, 0);
  // A kinematic body has inverse mass 0, so impulses leave its velocity alone.
  EXPECT_EQ(w.bodies.get(c)->inv_mass, 0);
  // Each body's leaf holds its box enlarged by 0.1.
  const auto& leaf = w.tree.nodes[w.bodies.get(a)->proxy];
  // The leaf's user value is the index of its body, 0 for the first one added.
  EXPECT_EQ(leaf.user, 0);
  EXPECT_NEAR(leaf.bounds.min.x, -0.6f, 1e-6f);
  EXPECT_NEAR(leaf.bounds.max.y, 1.1f, 1e-6f);
}

TEST(World2D, InvalidTimeStepsChangeNothing) {
  PhysicsWorld2D w({0, -9.81f});
  w.add_body(body("box", Box{0.5f, 0.5f}, {0, 3}));
  const std::string before = w.physics2d_snapshot_text();
  // NaN compares false with everything, so a guard written as dt <= 0 would let it through; the
  // infinities need a check of their own too.
  for (float dt : {0.0f, -1.0f, kNaN, kInf, -kInf}) w.step(dt);
  EXPECT_EQ(w.physics2d_snapshot_text(), before);
  EXPECT_EQ(w.frame(), 0u);
  EXPECT_EQ(w.time(), 0);
}

TEST(World2D, ZeroSubstepsRunOne) {
  PhysicsWorld2D zero({0, -9.81f}), one({0, -9.81f});
  zero.substeps = 0;
  one.substeps = 1;
  for (PhysicsWorld2D* w : {&zero, &one}) {
    w->add_body(ground());
    // The box starts 0.1 above its resting height and lands after about 9 of the 30 steps, so the
    // comparison covers contacts as well as free fall.
    w->add_body(body("box", Box{0.5f, 0.5f}, {0, 0.6f}));
    run(*w, 30);
  }
  EXPECT_EQ(zero.physics2d_snapshot_text(), one.physics2d_snapshot_text());
  // Without this, two worlds that both stood still would pass. The handle {1, 1} is that of the
  // second body added, the box.
  EXPECT_NE(zero.bodies.get({1, 1})->position.y, 0.6f);
}

TEST(World2D, FallingBoxLandsAndSleepsAndAnImpulseWakesIt) {
  PhysicsWorld2D w({0, -9.81f});
  w.add_body(ground());
  BodyHandle box = w.add_body(body("box", Box{0.5f, 0.5f}, {0, 2}));
  int slept_at = -1;
  // The limit is 4 s. The drop of 1.5 takes about 33 steps and the stillness before sleep about 37
  // more, which leaves ample room for settling.
  for (int i = 0; i < 240 && slept_at < 0; ++i) {
    w.step(kDt);
    if (w.bodies.get(box)->sleeping) slept_at = i;
  }
  ASSERT_GE(slept_at, 0);
  const Body2D& b = *w.bodies.get(box);
  EXPECT_NEAR(b.position.y, 0.5f, 0.01f);
  // The comparison is exact: falling asleep must set the velocity to zero, not leave a small
  // remainder.
  EXPECT_EQ(b.velocity, (Vec2{0, 0}));
  // It stays asleep and still; the text marks it.
  run(w, 30);
  EXPECT_TRUE(w.bodies.get(box)->sleeping);
  EXPECT_NE(w.physics2d_snapshot_text().find("        sleeping = True\n"), std::string::npos);
  w.apply_impulse(box, {0, 5});
  EXPECT_FALSE(w.bodies.get(box)->sleeping);
  // The box is 1 by 1 with density 1, so its mass is 1 and an impulse of 5 gives a velocity of 5.
  // It is exact because the sleeping velocity was exactly zero.
  EXPECT_EQ(w.bodies.get(box)->velocity.y, 5);
  w.step(kDt);
  // One step of gravity takes away about 9.81/60 = 0.16, so most of the upward speed is left.
  EXPECT_GT(w.bodies.get(box)->velocity.y, 0);
  EXPECT_GT(w.bodies.get(box)->position.y, 0.5f);
}

TEST(World2D, RestingBoxSleepsAfterSixTenthsOfASecond) {
  // Resting from the start: the contact keeps pushing back, yet stillness accumulates.
  PhysicsWorld2D w({0, -9.81f});
  w.add_body(ground());
  BodyHandle box = w.add_body(body("box", Box{0.5f, 0.5f}, {0, 0.5f}));
  run(w, 36);  // 0.6 s: not yet
  EXPECT_FALSE(w.bodies.get(box)->sleeping);
  // The time of stillness is a sum of rounded floats, so the test brackets the moment, awake after
  // 36 steps and asleep after 38, and does not name one step.
  run(w, 2);
  EXPECT_TRUE(w.bodies.get(box)->sleeping);
  EXPECT_LE(w.bodies.get(box)->position.y, 0.5f);
  EXPECT_GE(w.bodies.get(box)->position.y, 0.49f);
}

TEST(World2D, StacksSleepAndAMovingBodyWakesThem) {
  PhysicsWorld2D w({0, -9.81f});
  w.add_body(ground());
  BodyHandle lower = w.add_body(body("lower", Box{0.5f, 0.5f}, {0, 0.5f}));
  BodyHandle upper = w.add_body(body("upper", Box{0.5f, 0.5f}, {0, 1.5f}));
  run(w, 120);
  ASSERT_TRUE(w.bodies.get(lower)->sleeping);
  ASSERT_TRUE(w.bodies.get(upper)->sleeping);
  EXPECT_EQ(w.contacts().size(), 0u);  // a pair of sleeping or static bodies is skipped
  // A ball dropped on the stack wakes the body it hits, and through it the one below.
  BodyHandle ball = w.add_body(body("ball", Circle{0.3f}, {0, 3}));
  // The ball's lower edge is at 2.7 and the stack's top near 2.0. At a speed of 6 the gap closes
  // in about 7 steps, well inside the 30 below.
  w.bodies.get_mut(ball)->velocity = {0, -6};
  bool upper_woke = false, lower_woke = false;
  for (int i = 0; i < 30; ++i) {
    w.step(kDt);
    // The flags latch, so it doesn't matter in which step a body wakes.
    upper_woke |= !w.bodies.get(upper)->sleeping;
    lower_woke |= !w.bodies.get(lower)->sleeping;
  }
  EXPECT_TRUE(upper_woke);
  EXPECT_TRUE(lower_woke);
  EXPECT_GT(w.bodies.get(upper)->position.y, 1.4f);  // it held the ball up
}

TEST(World2D, PairsThatNeverPush) {
  PhysicsWorld2D w({0, -9.81f});
  // The two kinematic boxes overlap, but neither can be moved by an impulse, so the pair must
  // yield no contact.
  w.add_body(body("a", Box{1, 1}, {0, 0}, BodyKind::Kinematic));
  w.add_body(body("b", Box{1, 1}, {0.5f, 0}, BodyKind::Kinematic));
  BodyDesc2D zone = body("zone", Box{1, 1}, {10, 0}, BodyKind::Static);
  zone.is_trigger = true;
  BodyHandle zone_h = w.add_body(zone);
  BodyDesc2D crate = body("crate", Box{0.5f, 0.5f}, {10, 0.2f});
  // With gravity off, a push from the sensor would be the one thing able to move the crate.
  crate.gravity_scale = 0;
  BodyHandle crate_h = w.add_body(crate);
  w.step(kDt);
  EXPECT_EQ(w.contacts().size(), 0u);
  ASSERT_EQ(w.trigger_pairs().size(), 1u);
  // The body added first comes first in the pair.
  EXPECT_EQ(w.trigger_pairs()[0], std::make_pair(zone_h, crate_h));
  // The sensor never resets the crate's stillness: it falls asleep in place.
  run(w, 50);
  EXPECT_TRUE(w.bodies.get(crate_h)->sleeping);
  // Exact equality holds only if no correction, however small, ever touched the position.
  EXPECT_EQ(w.bodies.get(crate_h)->position, (Vec2{10, 0.2f}));
  // A sleeping crate is not woken by the sensor either.
  w.step(kDt);
  EXPECT_TRUE(w.bodies.get(crate_h)->sleeping);
}

TEST(World2D, LayersMustMatchBothWays) {
  PhysicsWorld2D w({0, -9.81f});
  BodyDesc2D floor = ground();
  floor.layer = 2;  // its mask takes everything
  w.add_body(floor);
  BodyDesc2D ghost = body("ghost", Box{0.5f, 0.5f}, {0, 0.6f});
  // Layers and masks are compared as bits: 1 & 2 is 0, so the pair is dropped although the floor's
  // mask accepts the ghost.
  ghost.mask = 1;  // does not take the floor's layer
  BodyHandle g = w.add_body(ghost);
  // At x = 3 the box spans 2.5 to 3.5, clear of the ghost, so the two can't affect each other.
  BodyDesc2D solid = body("solid", Box{0.5f, 0.5f}, {3, 0.6f});
  solid.mask = 2;
  solid.layer = 4;  // the floor's mask takes it, and it takes the floor
  BodyHandle s = w.add_body(solid);
  run(w, 60);
  // A second of free fall covers nearly 5 units, so a ghost that passes the floor is far below -2.
  EXPECT_LT(w.bodies.get(g)->position.y, -2);
  EXPECT_GT(w.bodies.get(s)->position.y, 0.45f);
}

TEST(World2D, ContinuousCollisionStopsShortOfTheFace) {
  PhysicsWorld2D w({0, 0});
  // With a single sub-step, velocity times kDt is the whole travel of a sub-step, which lets the
  // speeds below be written as distances.
  w.substeps = 1;
  w.add_body(body("wall", Box{0.5f, 2}, {1, 0}, BodyKind::Static));  // face at x = 0.5
  BodyDesc2D bullet = body("bullet", Circle{0.01f}, {0.4f, 0});
  bullet.ccd = true;
  bullet.linear_damping = 0;
  bullet.velocity = {0.2f / kDt, 0};  // 0.2 a sub-step
  BodyHandle b = w.add_body(bullet);
  w.step(kDt);
  // Unhindered, the bullet would end at 0.4 + 0.2 = 0.6. It stops at 0.48, which is the face at
  // 0.5 less the radius of 0.01 and a gap of another 0.01.
  EXPECT_NEAR(w.bodies.get(b)->position.x, 0.48f, 1e-5f);
  EXPECT_NEAR(w.bodies.get(b)->velocity.x, 0, 1e-4f);
  // Travelling 0.15 a sub-step is left to the ordinary contacts (and here tunnels into the
  // wall's side, as a plain body would).
  PhysicsWorld2D slow({0, 0});
  slow.substeps = 1;
  slow.add_body(body("wall", Box{0.5f, 2}, {1, 0}, BodyKind::Static));
  bullet.velocity = {0.15f / kDt, 0};
  bullet.position = {0.3f, 0};
  BodyHandle sb = slow.add_body(bullet);
  slow.step(kDt);
  EXPECT_NEAR(slow.bodies.get(sb)->position.x, 0.45f, 1e-5f);
  // A sensor in the way does not stop it.
  PhysicsWorld2D sensor({0, 0});
  sensor.substeps = 1;
  BodyDesc2D zone = body("zone", Box{0.5f, 2}, {1, 0}, BodyKind::Static);
  zone.is_trigger = true;
  sensor.add_body(zone);
  bullet.velocity = {0.2f / kDt, 0};
  bullet.position = {0.4f, 0};
  BodyHandle tb = sensor.add_body(bullet);
  sensor.step(kDt);
  // The full travel, 0.4 + 0.2 = 0.6, carries the bullet past the zone's edge at 0.5.
  EXPECT_NEAR(sensor.bodies.get(tb)->position.x, 0.6f, 1e-5f);
}

TEST(World2D, Warnings) {
  PhysicsWorld2D w({0, 0});
  BodyDesc2D fast = body("rocket", Circle{0.1f}, {0, 50});
  fast.velocity = {200, 0};
  // Without damping the speed is still 200 when the warning records it.
  fast.linear_damping = 0;
  w.add_body(fast);
  w.add_body(body("deep_a", Box{1, 1}, {0, 0}, BodyKind::Static));
  // The centres are 1 apart and the half heights add up to 2, so the boxes overlap by 1, far more
  // than the 0.08 checked below.
  w.add_body(body("deep_b", Box{1, 1}, {0, 1}));
  BodyDesc2D lost = body("lost", Circle{0.1f}, {kNaN, 0});
  w.add_body(lost);
  w.step(kDt);
  const auto& ws = w.warnings();
  // The order is part of the check: warnings about single bodies come first, in the order the
  // bodies were added, and those about contacts follow. That is why deep_a comes after lost,
  // although it was added earlier.
  ASSERT_EQ(ws.size(), 3u);
  EXPECT_STREQ(ws[0].kind, "velocity_spike");
  EXPECT_EQ(ws[0].body, "rocket");
  EXPECT_FLOAT_EQ(ws[0].value, 200);
  EXPECT_STREQ(ws[1].kind, "nan_state");
  EXPECT_EQ(ws[1].body, "lost");
  EXPECT_STREQ(ws[2].kind, "high_penetration");
  EXPECT_EQ(ws[2].body, "deep_a");
  EXPECT_EQ(ws[2].other, "deep_b");
  EXPECT_GT(ws[2].value, 0.08f);
  const std::string text = w.physics2d_snapshot_text();
  EXPECT_NE(text.find("    Warning w0:\n        kind = velocity_spike\n        body = rocket\n"
                      "        value = 200.0000\n"),
            std::string::npos);
  EXPECT_NE(text.find("        other = deep_b\n"), std::string::npos);
  // The text spells the value "NaN", whereas printf would write "nan" or "-nan" depending on the C
  // library.
  EXPECT_NE(text.find("        pos = [NaN, 0.000]\n"), std::string::npos);
}

TEST(World2D, SnapshotText) {
  PhysicsWorld2D empty({0, -9.81f});
  EXPECT_EQ(empty.physics2d_snapshot_text(),
            "Physics2DSnapshot:\n    frame = 0\n    time = 0.0000\n    bodies = 0\n"
            "    contacts = 0\n");
  PhysicsWorld2D w({0, -9.81f});
  w.add_body(ground());
  BodyDesc2D tilted = body("", Box{0.5f, 0.5f}, {0, 0.45f});
  tilted.angle = 0.5f;
  w.add_body(tilted);
  w.add_body(body("c", Circle{0.5f}, {kInf, -kInf}, BodyKind::Kinematic));
  w.add_body(body("", Circle{0.5f}, {20, 0}, BodyKind::Static));
  const std::string text = w.physics2d_snapshot_text();
  // The angle is stored in radians and printed in degrees: 0.5 · 180/π = 28.65.
  EXPECT_NE(text.find("    Body body_1:\n        kind = dynamic\n        pos = [0.000, 0.450]\n"
                      "        angle_deg = 28.65\n        vel = [0.000, 0.000]\n"),
            std::string::npos);
  EXPECT_NE(text.find("        pos = [inf, -inf]\n"), std::string::npos);
  EXPECT_NE(text.find("    Body body_3:\n        kind = static\n"), std::string::npos);
  w.step(kDt);
  const std::string stepped = w.physics2d_snapshot_text();
  // One step of 1/60 s is 0.01667, printed with four decimals as 0.0167.
  EXPECT_NE(stepped.find("    frame = 1\n    time = 0.0167\n    bodies = 4\n"), std::string::npos);
  // In a contact an unnamed body is called after its side, body_b, and not after its index as in
  // its own block, body_1.
  EXPECT_NE(stepped.find("    Contact c0:\n        a = ground\n        b = body_b\n"
                         "        normal = ["),
            std::string::npos);
}

// A plank on four legs on the floor, a crate on the plank and a ball beside it, while they
// still move: each leg meets the floor and the plank, so the solver must give every body its
// contacts' impulses in list order however it arranges its work. The text is what the
// contact-by-contact solver gives.
TEST(World2D, LoadedPlankMatchesTheListOrderSolver) {
  PhysicsWorld2D w({0, -9.81f});
  w.add_body(body("floor", Box{6, 0.5f}, {0, -0.5f}, BodyKind::Static));
  // The legs start at slightly different heights, and the plank and crate are tilted, so contacts
  // form at different moments and the impulses are uneven. A perfectly level scene would hide
  // differences in solving order.
  w.add_body(body("leg0", Box{0.2f, 0.3f}, {-1.5f, 0.3f}));
  w.add_body(body("leg1", Box{0.2f, 0.3f}, {-0.5f, 0.31f}));
  w.add_body(body("leg2", Box{0.2f, 0.3f}, {0.5f, 0.32f}));
  w.add_body(body("leg3", Box{0.2f, 0.3f}, {1.5f, 0.3f}));
  BodyDesc2D plank = body("plank", Box{2, 0.1f}, {0, 0.75f});
  plank.angle = 0.02f;
  w.add_body(plank);
  BodyDesc2D crate = body("crate", Box{0.3f, 0.3f}, {0.4f, 1.6f});
  crate.angle = 0.3f;
  w.add_body(crate);
  w.add_body(body("ball", Circle{0.25f}, {-1.0f, 2.2f}));
  // After 40 steps the bodies still have small velocities and none is asleep, so the solver's work
  // shows in every dynamic body's block.
  run(w, 40);
  const std::string text = w.physics2d_snapshot_text();
  // The comparison ends before the first contact block, leaving the contact points and impulses
  // out of the expected text.
  EXPECT_EQ(text.substr(0, text.find("    Contact c0:")),
      "Physics2DSnapshot:\n"
      "    frame = 40\n"
      "    time = 0.6667\n"
      "    bodies = 8\n"
      "    contacts = 10\n"
      "    Body floor:\n"
      "        kind = static\n"
      "        pos = [0.000, -0.500]\n"
      "        angle_deg = 0.00\n"
      "        vel = [0.000, 0.000]\n"
      "    Body leg0:\n"
      "        kind = dynamic\n"
      "        pos = [-1.501, 0.298]\n"
      "        angle_deg = -0.18\n"
      "        vel = [0.002, -0.001]\n"
      "    Body leg1:\n"
      "        kind = dynamic\n"
      "        pos = [-0.498, 0.297]\n"
      "        angle_deg = -0.09\n"
      "        vel = [0.002, -0.002]\n"
      "    Body leg2:\n"
      "        kind = dynamic\n"
      "        pos = [0.502, 0.298]\n"
      "        angle_deg = -0.07\n"
      "        vel = [0.002, -0.003]\n"
      "    Body leg3:\n"
      "        kind = dynamic\n"
      "        pos = [1.502, 0.298]\n"
      "        angle_deg = -0.09\n"
      "        vel = [0.003, -0.003]\n"
      "    Body plank:\n"
      "        kind = dynamic\n"
      "        pos = [0.003, 0.696]\n"
      "        angle_deg = -0.06\n"
      "        vel = [0.003, -0.003]\n"
      "    Body crate:\n"
      "        kind = dynamic\n"
      "        pos = [0.547, 1.094]\n"
      "        angle_deg = 0.18\n"
      "        vel = [0.004, -0.004]\n"
      "    Body ball:\n"
      "        kind = dynamic\n"
      "        pos = [-0.999, 1.047]\n"
      "        angle_deg = 0.02\n"
      "        vel = [0.007, -0.002]\n");
  // Four legs on the floor, four under the plank, the crate and the ball make 4 + 4 + 1 + 1 = 10.
  EXPECT_EQ(w.contacts().size(), 10u);
}

TEST(World2D, HostileInputStaysContained) {
  PhysicsWorld2D w({0, -9.81f});
  w.add_body(ground());
  const Shape2D shapes[] = {Circle{kNaN}, Circle{-1},           Box{kInf, 1},
                            Box{0, 0},    Capsule{kNaN, kInf},   Polygon{},
                            Polygon{{{0, 0}, {1, 0}, {2, 0}}},  Segment{{0, 0}, {0, 0}}};
  const Vec2 places[] = {{0, 0.5f}, {kNaN, 1}, {kInf, 1}, {0.2f, 0.4f}};
  // Every shape is placed at every position three times: with a NaN velocity, with a huge velocity
  // and infinite spin, and at rest with bad material values. That makes 8 · 4 · 3 = 96 bodies.
  for (const Shape2D& s : shapes)
    for (Vec2 p : places) {
      BodyDesc2D d = body("", s, p);
      d.velocity = {kNaN, 0};
      w.add_body(d);
      d.velocity = {1e30f, -1e30f};
      d.angular_velocity = kInf;
      w.add_body(d);
      // The descriptor is reused, so the motion is reset here; otherwise the bad material values
      // would not be tried on their own.
      d.velocity = {0, 0};
      d.angular_velocity = 0;
      d.density = kInf;
      d.friction = -1;
      d.restitution = kNaN;
      d.linear_damping = kNaN;
      w.add_body(d);
    }
  // A sound box far from the hostile ones, and one in the thick of them.
  BodyHandle far = w.add_body(body("far", Box{0.5f, 0.5f}, {4, 2}));
  run(w, 120);
  const Body2D& f = *w.bodies.get(far);
  EXPECT_NEAR(f.position.y, 0.5f, 0.02f);
  EXPECT_TRUE(veskgeom::is_finite(f.velocity));
  EXPECT_TRUE(veskgeom::is_finite(w.bodies.get({0, 1})->position));  // the static ground
  for (const Contact2D& c : w.contacts()) {
    EXPECT_TRUE(veskgeom::is_finite(c.normal));
    for (const ContactPoint2D& p : c.points) EXPECT_TRUE(std::isfinite(p.normal_impulse));
  }
  EXPECT_FALSE(w.physics2d_snapshot_text().empty());

  // A finite but enormous body overlapping everything may fling its neighbours, never make
  // them NaN.
  PhysicsWorld2D huge({0, -9.81f});
  huge.add_body(ground());
  BodyHandle near = huge.add_body(body("near", Box{0.5f, 0.5f}, {4, 0.5f}));
  // 1e30 is a finite float, but its square exceeds the float maximum of about 3.4e38 and becomes
  // infinite. Areas, masses and squared lengths can thus turn into infinity, and their differences
  // into NaN.
  huge.add_body(body("huge", Box{1e30f, 1e30f}, {0, 0}));
  huge.add_body(body("huge_circle", Circle{1e30f}, {0, 0}));
  run(huge, 120);
  EXPECT_TRUE(veskgeom::is_finite(huge.bodies.get(near)->position));
  EXPECT_TRUE(veskgeom::is_finite(huge.bodies.get(near)->velocity));
}

}  // namespace
