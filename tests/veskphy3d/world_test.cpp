// The 3D world: masses and leaves, stepping, pairs, sensors, restitution, sleeping,
// warnings, the snapshot text and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "veskphy3d/world.h"

using namespace veskphy3d;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kDt = 1.0f / 60.0f;

BodyDesc3D body(std::string name, Shape3D shape, Vec3 position,
                BodyKind kind = BodyKind::Dynamic) {
  BodyDesc3D d;
  d.name = std::move(name);
  d.shape = std::move(shape);
  d.position = position;
  d.kind = kind;
  return d;
}

BodyDesc3D ground() {
  return body("ground", Box{{5, 0.5f, 5}}, {0, -0.5f, 0}, BodyKind::Static);
}

void run(PhysicsWorld3D& w, int steps) {
  for (int i = 0; i < steps; ++i) w.step(kDt);
}

TEST(World3D, DefaultsMassesAndLeaves) {
  BodyDesc3D d;
  EXPECT_EQ(std::get<Box>(d.shape).half_extents, (Vec3{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(d.group, 1u);
  EXPECT_EQ(d.mask, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(d.linear_damping, 0.05f);
  EXPECT_FLOAT_EQ(d.angular_damping, 0.08f);
  EXPECT_FLOAT_EQ(d.friction, 0.5f);

  PhysicsWorld3D w({0, -9.81f, 0});
  EXPECT_EQ(w.substeps, 4u);
  EXPECT_EQ(w.iterations, 6u);
  d.rotation = {0, 0, 0, 2};
  d.lock_rotation_y = true;
  BodyHandle a = w.add_body(d);
  BodyHandle s = w.add_body(ground());
  const Body3D* ba = w.bodies.get(a);
  EXPECT_EQ(ba->rotation.w, 1);
  EXPECT_FLOAT_EQ(ba->inverse_mass, 1);
  EXPECT_FLOAT_EQ(ba->inverse_inertia.x, 6);
  EXPECT_EQ(ba->inverse_inertia.y, 0);
  EXPECT_EQ(w.bodies.get(s)->inverse_mass, 0);
  // Static leaves in the static tree, the others in the dynamic tree, each grown by 0.1.
  ASSERT_GE(w.static_tree.root, 0);
  EXPECT_FLOAT_EQ(w.static_tree.nodes[w.bodies.get(s)->proxy].bounds.max.x, 5.1f);
  EXPECT_FLOAT_EQ(w.dynamic_tree.nodes[ba->proxy].bounds.min.y, -0.6f);
}

TEST(World3D, InvalidTimeStepsChangeNothing) {
  PhysicsWorld3D w({0, -9.81f, 0});
  w.add_body(ground());
  w.add_body(body("box", Box{{0.5f, 0.5f, 0.5f}}, {0, 0.49f, 0}));
  run(w, 1);
  const std::string before = w.snapshot_text();
  const auto contacts = w.contacts().size();
  for (float dt : {0.0f, -kDt, kNaN, kInf}) {
    w.step(dt);
    EXPECT_EQ(w.snapshot_text(), before) << dt;
    EXPECT_EQ(w.frame(), 1u);
    EXPECT_EQ(w.contacts().size(), contacts);
  }
  // Sub-steps 0 act as one sub-step of the whole dt.
  PhysicsWorld3D one({0, -10, 0}), zero({0, -10, 0});
  one.substeps = 1;
  zero.substeps = 0;
  BodyHandle h1 = one.add_body(body("b", Sphere{1}, {0, 5, 0}));
  BodyHandle h0 = zero.add_body(body("b", Sphere{1}, {0, 5, 0}));
  one.step(0.1f);
  zero.step(0.1f);
  EXPECT_EQ(one.bodies.get(h1)->position, zero.bodies.get(h0)->position);
}

TEST(World3D, PairsOnlyWhereSomethingCanMove) {
  PhysicsWorld3D w({0, 0, 0});
  w.add_body(body("s1", Box{{1, 1, 1}}, {0, 0, 0}, BodyKind::Static));
  w.add_body(body("s2", Box{{1, 1, 1}}, {0.5f, 0, 0}, BodyKind::Static));
  w.add_body(body("k1", Box{{1, 1, 1}}, {0, 0.5f, 0}, BodyKind::Kinematic));
  w.add_body(body("k2", Box{{1, 1, 1}}, {0.5f, 0.5f, 0}, BodyKind::Kinematic));
  run(w, 1);
  EXPECT_TRUE(w.contacts().empty());
  // A dynamic body among them touches all four; layers keep one of them out.
  BodyDesc3D d = body("d", Box{{1, 1, 1}}, {0.25f, 0.25f, 0});
  d.mask = ~2u;
  BodyHandle dyn = w.add_body(d);
  w.bodies.get_mut(*w.bodies.handle_at(3))->group = 2;
  run(w, 1);
  ASSERT_EQ(w.contacts().size(), 3u);
  for (const Contact3D& c : w.contacts()) {
    EXPECT_EQ(c.body_b, dyn);  // the lower slot is A
    EXPECT_LT(c.body_a.index, dyn.index);
  }
}

TEST(World3D, SensorsReportAndWakeNobody) {
  PhysicsWorld3D w({0, 0, 0});
  BodyDesc3D s = body("zone", Box{{1, 1, 1}}, {0, 0, 0}, BodyKind::Static);
  s.sensor = true;
  BodyHandle zone = w.add_body(s);
  BodyHandle sleeper = w.add_body(body("sleeper", Sphere{0.5f}, {0.5f, 0, 0}));
  BodyHandle mover = w.add_body(body("mover", Sphere{0.5f}, {-0.5f, 0, 0}));
  w.bodies.get_mut(sleeper)->sleeping = true;
  w.bodies.get_mut(sleeper)->sleep_timer = 1;
  w.bodies.get_mut(mover)->linear_velocity = {0, 0, 1};
  // A sensor the mover carries past the sleeper: a trigger pair, no contact, no waking.
  BodyDesc3D carried = body("probe", Sphere{0.5f}, {0.9f, 0, 0});
  carried.sensor = true;
  w.add_body(carried);
  run(w, 1);
  EXPECT_TRUE(w.contacts().empty());
  ASSERT_EQ(w.trigger_pairs().size(), 3u);
  EXPECT_EQ(w.trigger_pairs()[0], std::make_pair(zone, mover));
  EXPECT_TRUE(w.bodies.get(sleeper)->sleeping);
  EXPECT_EQ(w.bodies.get(sleeper)->sleep_timer, 1);
}

// Dropped onto the ground at 3 m/s it bounces with the larger restitution (0.5); at 0.5 m/s
// the approach is below the bounce speed and it stays down.
TEST(World3D, RestitutionAboveOneMetrePerSecond) {
  for (float speed : {3.0f, 0.5f}) {
    PhysicsWorld3D w({0, -9.81f, 0});
    BodyDesc3D g = ground();
    g.restitution = 0.5f;
    w.add_body(g);
    BodyDesc3D d = body("box", Box{{0.5f, 0.5f, 0.5f}}, {0, 0.5f + speed * kDt * 0.5f, 0});
    d.linear_velocity = {0, -speed, 0};
    BodyHandle box = w.add_body(d);
    float highest = -speed;
    for (int i = 0; i < 5; ++i) {
      w.step(kDt);
      highest = std::max(highest, w.bodies.get(box)->linear_velocity.y);
    }
    if (speed > 1) {
      EXPECT_GT(highest, 1.0f);
      EXPECT_LT(highest, 1.6f);
    } else {
      EXPECT_LT(highest, 0.05f);
    }
  }
}

TEST(World3D, SleepingOnlyWithoutContacts) {
  // Floating still out of gravity: asleep after 0.6 s of sub-steps.
  PhysicsWorld3D w({0, -9.81f, 0});
  BodyDesc3D floating = body("still", Sphere{1}, {0, 10, 0});
  floating.gravity_scale = 0;
  BodyHandle still = w.add_body(floating);
  BodyHandle resting = w.add_body(body("box", Box{{0.5f, 0.5f, 0.5f}}, {0, 0.5f, 0}));
  w.add_body(ground());
  run(w, 36);
  EXPECT_FALSE(w.bodies.get(still)->sleeping);
  run(w, 2);
  EXPECT_TRUE(w.bodies.get(still)->sleeping);
  // A body touching another never sleeps: every contact resets its stillness.
  EXPECT_FALSE(w.bodies.get(resting)->sleeping);
  EXPECT_LT(w.bodies.get(resting)->sleep_timer, 0.01f);
  EXPECT_NE(w.snapshot_text().find("    Body still:\n        kind = dynamic\n"), std::string::npos);
  EXPECT_NE(w.snapshot_text().find("        sleeping = True\n    Body box:"), std::string::npos);
}

TEST(World3D, WarningsAndSnapshot) {
  PhysicsWorld3D w({0, 0, 0});
  w.substeps = 1;  // so that the contact of the last sub-step is the first, still deep one
  for (int i = 0; i < 3; ++i) {
    std::string name = "s";
    name += std::to_string(i);
    w.add_body(body(name, Sphere{0.1f}, {10.0f * i, 50, 0}, BodyKind::Static));
  }
  BodyDesc3D fast = body("", Sphere{0.5f}, {0, 0, 0});
  fast.linear_velocity = {151, 0, 0};
  fast.linear_damping = 0;
  w.add_body(fast);
  BodyDesc3D broken = body("broken", Sphere{0.5f}, {kNaN, 0, 0});
  w.add_body(broken);
  BodyDesc3D a = body("a", Box{{1, 1, 1}}, {0, -20, 0});
  BodyDesc3D b = body("b", Box{{1, 1, 1}}, {0, -19.5f, 0});
  w.add_body(a);
  w.add_body(b);
  w.step(kDt);
  const std::string text = w.snapshot_text();
  EXPECT_EQ(text.rfind("Physics3DSnapshot:\n    frame = 1\n    time = 0.0167\n    bodies = 7\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("    Body body_3:\n        kind = dynamic\n        pos = [2.517, 0.000, 0.000]\n"
                      "        rot_deg = [-0.0, 0.0, 0.0]\n        vel = [151.000, 0.000, 0.000]\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    Warning w0:\n        kind = velocity_spike\n        body = \n"
                      "        value = 151.0000\n"
                      "    Warning w1:\n        kind = nan_state\n        body = broken\n"
                      "        value = 0.0000\n"
                      "    Warning w2:\n        kind = high_penetration\n        body = a\n"
                      "        other = b\n        value = "),
            std::string::npos)
      << text;
}

// NaN and infinite bodies, zero and NaN sizes, a mesh body and many bodies in one heap:
// stepping ends, the broken bodies are reported, and the healthy ones stay finite.
TEST(World3D, HostileInputStaysBounded) {
  PhysicsWorld3D w({0, -9.81f, 0});
  w.add_body(ground());
  auto mesh = veskgeom::tri_mesh_build({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {kNaN, 0, 0}},
                                       {{0, 1, 2}, {0, 1, 3}, {2, 2, 2}});
  const Shape3D shapes[] = {Sphere{0},          Sphere{kNaN},       Box{{-1, 0, kNaN}},
                            Capsule{kInf, 0.5f}, ConvexHull{},       TriMesh{mesh},
                            Box{{0.5f, 0.5f, 0.5f}}};
  for (const Shape3D& s : shapes) {
    BodyDesc3D d = body("odd", s, {0, 0.3f, 0});
    d.density = kNaN;
    d.friction = -1;
    w.add_body(d);
  }
  BodyDesc3D nan_body = body("nan", Box{{0.5f, 0.5f, 0.5f}}, {0, 0.4f, 0});
  nan_body.linear_velocity = {kNaN, kInf, 0};
  nan_body.rotation = {kNaN, 0, 0, 1};
  w.add_body(nan_body);
  for (int i = 0; i < 200; ++i) w.add_body(body("heap", Sphere{0.3f}, {0, 0.3f, 0}));
  run(w, 30);
  bool reported = false;
  for (const Warning3D& warning : w.warnings())
    reported |= warning.body == "nan" && std::string(warning.kind) == "nan_state";
  EXPECT_TRUE(reported);
  for (auto entry : w.bodies.iter())
    if (entry.value.name == "heap") {
      EXPECT_TRUE(veskgeom::is_finite(entry.value.position));
    }
}

}  // namespace
