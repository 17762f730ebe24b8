// Shapes (boxes, supports, masses) and the narrow phase.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "veskphy2d/narrowphase.h"

using namespace veskphy2d;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kQuarter = 1.5707964f;

void expect_vec(Vec2 got, Vec2 want, float tol = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

TEST(Shape2D, WorldBoxes) {
  const Transform2D at{{1, 2}, 0};
  const Transform2D turned{{1, 2}, kQuarter};
  struct Case {
    Shape2D shape;
    Transform2D xf;
    Aabb2 want;
  } cases[] = {
      {Circle{0.5f}, turned, {{0.5f, 1.5f}, {1.5f, 2.5f}}},
      {Box{2, 1}, at, {{-1, 1}, {3, 3}}},
      {Box{2, 1}, turned, {{0, 0}, {2, 4}}},
      {Capsule{1, 0.5f}, at, {{0.5f, 0.5f}, {1.5f, 3.5f}}},
      {Capsule{1, 0.5f}, turned, {{-0.5f, 1.5f}, {2.5f, 2.5f}}},
      {Polygon{{{0, 0}, {2, 0}, {0, 1}}}, at, {{1, 2}, {3, 3}}},
      {Segment{{-1, 0}, {1, 0}}, at, {{-0.02f, 1.98f}, {2.02f, 2.02f}}},
  };
  for (const Case& c : cases) {
    Aabb2 b = shape2d_aabb(c.shape, c.xf);
    expect_vec(b.min, c.want.min);
    expect_vec(b.max, c.want.max);
  }
  Aabb2 empty = shape2d_aabb(Polygon{}, at);
  EXPECT_EQ(empty.min.x, kInf);
  EXPECT_EQ(empty.max.y, -kInf);
  // Negative and NaN sizes are degenerate shapes, never inside-out boxes.
  for (Shape2D bad : {Shape2D{Circle{-1}}, Shape2D{Box{kNaN, -3}}, Shape2D{Capsule{-1, kNaN}}}) {
    Aabb2 b = shape2d_aabb(bad, at);
    EXPECT_LE(b.min.x, b.max.x);
    EXPECT_LE(b.min.y, b.max.y);
  }
}

TEST(Shape2D, Supports) {
  const Transform2D turned{{1, 0}, kQuarter};
  struct Case {
    Shape2D shape;
    Vec2 dir, want;
  } cases[] = {
      {Circle{2}, {0, 3}, {1, 2}},
      {Circle{2}, {0, 0}, {1, 0}},  // a zero direction gives the centre
      {Box{2, 1}, {1, 1}, {2, 2}},  // the local corner (2, -1)
      {Capsule{1, 0.5f}, {1, 0}, {2.5f, 0}},
      {Polygon{{{0, 0}, {1, 0}, {1, 5}}}, {0, 1}, {1, 1}},  // a tie keeps the earlier vertex
      {Polygon{}, {1, 0}, {1, 0}},
      {Segment{{0, -1}, {0, 1}}, {1, 0}, {2, 0}},
  };
  for (const Case& c : cases) expect_vec(shape_support(c.shape, turned, c.dir), c.want);
}

TEST(Shape2D, Masses) {
  struct Case {
    Shape2D shape;
    float density, mass, inertia;
  } cases[] = {
      {Circle{1}, 2, 2 * kPi, std::fmax(0.5f * 2 * kPi, 1e-4f)},
      {Box{1, 0.5f}, 1, 2, 2 * (4 + 1) / 12.0f},
      {Capsule{1, 0.5f}, 1, kPi * 0.25f + 2, (kPi * 0.25f + 2) * (9 + 1) / 12.0f},
      {Polygon{{{0, 0}, {2, 0}, {2, 2}, {0, 2}}}, 1, 4, 32.0f / 3},  // about its corner
      {Polygon{{{0, 0}, {3, 0}}}, 50, 1, 1},  // fewer than three vertices
      {Segment{{0, 0}, {1, 0}}, 5, 0, 0},
      {Circle{1e-4f}, 1, kPi * 1e-8f, 1e-4f},  // the inertia floor
  };
  for (const Case& c : cases) {
    ShapeMass m = shape_mass(c.shape, c.density);
    EXPECT_NEAR(m.mass, c.mass, 1e-5f * std::fmax(1.0f, c.mass));
    EXPECT_NEAR(m.inertia, c.inertia, 1e-5f * std::fmax(1.0f, c.inertia));
  }
  // A density of 0 or below, or NaN, acts as 0.001.
  for (float d : {0.0f, -5.0f, kNaN})
    EXPECT_FLOAT_EQ(shape_mass(Box{0.5f, 0.5f}, d).mass, 0.001f);
  EXPECT_EQ(kPi, 3.1415927f);
}

TEST(Collide, CircleCircle) {
  auto m = collide(Circle{1}, {{2, 3}, 0}, Circle{1}, {{2, 3}, 0});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->normal, (Vec2{0, 1}));
  ASSERT_EQ(m->points.size(), 1u);
  EXPECT_EQ(m->points[0].depth, 2);
  EXPECT_EQ(m->points[0].point, (Vec2{2, 3}));
  m = collide(Circle{1}, {{0, 0}, 0}, Circle{0.5f}, {{1, 0}, 0});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->normal, (Vec2{1, 0}));
  EXPECT_FLOAT_EQ(m->points[0].depth, 0.5f);
  expect_vec(m->points[0].point, {0.75f, 0});
  // Exactly touching is no contact.
  EXPECT_FALSE(collide(Circle{1}, {{0, 0}, 0}, Circle{1}, {{2, 0}, 0}));
}

TEST(Collide, CircleAndBox) {
  const Box square{1, 1};
  // Centre exactly at a square box's centre: the y branch, normal (0, -1) in the box frame.
  auto m = collide(Circle{0.5f}, {{0, 0}, 0}, square, {{0, 0}, 0});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->normal, (Vec2{0, -1}));
  EXPECT_FLOAT_EQ(m->points[0].depth, 1.5f);
  m = collide(Circle{0.5f}, {{3, 4}, 0}, square, {{3, 4}, kQuarter});
  ASSERT_TRUE(m);
  expect_vec(m->normal, veskgeom::rotate2(kQuarter, {0, -1}));
  // Outside a face: the normal points from the circle into the box.
  m = collide(Circle{0.5f}, {{0, 1.3f}, 0}, square, {{0, 0}, 0});
  ASSERT_TRUE(m);
  expect_vec(m->normal, {0, -1});
  EXPECT_NEAR(m->points[0].depth, 0.2f, 1e-5f);
  expect_vec(m->points[0].point, {0, 1});
  // The box as A: the normal turns round and the point is the circle's deepest point.
  m = collide(square, {{0, 0}, 0}, Circle{0.5f}, {{0, 1.3f}, 0});
  ASSERT_TRUE(m);
  expect_vec(m->normal, {0, 1});
  expect_vec(m->points[0].point, {0, 0.8f});
  // Touching is no contact.
  EXPECT_FALSE(collide(Circle{0.5f}, {{0, 1.5f}, 0}, square, {{0, 0}, 0}));
}

TEST(Collide, BoxBox) {
  const Box unit{0.5f, 0.5f};
  auto m = collide(unit, {{0, 0}, 0}, unit, {{0.9f, 0}, 0});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->normal, (Vec2{1, 0}));
  ASSERT_EQ(m->points.size(), 2u);
  for (const ContactPoint2D& p : m->points) {
    EXPECT_NEAR(p.depth, 0.1f, 1e-4f);
    EXPECT_NEAR(p.point.x, 0.45f, 1e-4f);
    EXPECT_EQ(p.normal_impulse, 0);
  }
  // B's axis wins as reference: normal still from A to B.
  m = collide(Box{2, 0.2f}, {{0, 0}, 0}, unit, {{0.3f, -0.6f}, 0.3f});
  ASSERT_TRUE(m);
  EXPECT_LT(m->normal.y, 0);
  EXPECT_NEAR(length(m->normal), 1, 1e-5f);
  EXPECT_FALSE(m->points.empty());
  // Separated or exactly touching on an axis: none.
  EXPECT_FALSE(collide(unit, {{0, 0}, 0}, unit, {{1, 0}, 0}));
  EXPECT_FALSE(collide(unit, {{0, 0}, 0}, unit, {{0.9f, 0.9f}, 0.785398f}));
}

TEST(Collide, GeneralPairsGoThroughGjk) {
  // A tall capsule beside a circle level with the capsule's upper half: circle–circle on the
  // centres would tilt the normal; the capsule's side gives a level one.
  auto m = collide(Capsule{1, 0.5f}, {{0, 0}, 0}, Circle{0.5f}, {{0.8f, 0.6f}, 0});
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->normal.x, 1, 1e-3f);
  EXPECT_NEAR(m->normal.y, 0, 1e-2f);
  EXPECT_NEAR(m->points[0].depth, 0.2f, 1e-3f);
  EXPECT_EQ(m->points.size(), 1u);
  m = collide(Polygon{{{-1, -1}, {1, -1}, {0, 1}}}, {{0, 0}, 0}, Segment{{-2, -1.2f}, {2, -0.8f}},
              {{0, 0}, 0});
  ASSERT_TRUE(m);
  EXPECT_LT(m->normal.y, 0);
}

TEST(Collide, DegenerateShapesNeverCrashOrSpreadNaN) {
  const Transform2D o{{0, 0}, 0};
  const Shape2D shapes[] = {Circle{0},
                            Circle{-2},
                            Circle{kNaN},
                            Circle{kInf},
                            Box{0, 0},
                            Box{-1, 2},
                            Box{kNaN, kNaN},
                            Box{kInf, 1},
                            Capsule{-1, -1},
                            Capsule{kInf, kNaN},
                            Polygon{},
                            Polygon{{{0, 0}}},
                            Polygon{{{kNaN, 0}, {1, 0}, {0, 1}}},
                            Polygon{std::vector<Vec2>(500, Vec2{0.2f, 0.1f})},
                            Segment{{0, 0}, {0, 0}},
                            Segment{{kInf, 0}, {0, 0}}};
  const Transform2D places[] = {o, {{0.1f, 0.05f}, 0.3f}, {{kNaN, 0}, 0}, {{0, 0}, kNaN},
                                {{kInf, 0}, 0}};
  for (const Shape2D& a : shapes)
    for (const Shape2D& b : shapes)
      for (const Transform2D& xb : places) {
        auto m = collide(a, o, b, xb);
        if (!m) continue;
        EXPECT_TRUE(veskgeom::is_finite(m->normal));
        for (const ContactPoint2D& p : m->points) {
          EXPECT_TRUE(veskgeom::is_finite(p.point));
          EXPECT_TRUE(std::isfinite(p.depth));
          EXPECT_GE(p.depth, 0);
        }
      }
}

TEST(ClipSegment, KeepsTheInnerPart) {
  struct Case {
    Vec2 p0, p1;
    std::size_t count;
    Vec2 first, second;
  } cases[] = {
      {{0, 0}, {0, 2}, 2, {0, 0}, {0, 1}},    // p0 inside, crossing point
      {{0, 2}, {0, 0}, 2, {0, 0}, {0, 1}},    // p1 inside, then the crossing point
      {{0, -1}, {0, 0.5f}, 2, {0, -1}, {0, 0.5f}},
      {{0, 2}, {0, 3}, 0, {}, {}},
      {{0, 1}, {0, 3}, 1, {0, 1}, {}},        // touching the line: one point, clipped away
  };
  for (const Case& c : cases) {
    auto out = clip_segment(c.p0, c.p1, {0, 1}, 1);
    ASSERT_EQ(out.size(), c.count);
    if (c.count > 0) expect_vec(out[0], c.first);
    if (c.count > 1) expect_vec(out[1], c.second);
  }
}

}  // namespace
