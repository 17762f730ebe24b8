// GJK and EPA in 2D and 3D through support functions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "veskgeom/gjk.h"

using namespace veskgeom;

namespace {

// A disc or ball: centre plus radius along the direction.
Vec2 disc(Vec2 centre, float r, Vec2 d) { return centre + vec2_normalize_or_zero(d) * r; }
Vec3 ball(Vec3 centre, float r, Vec3 d) { return centre + vec3_normalize_or_zero(d) * r; }

// A box of half extents h centred at c.
Vec3 cuboid(Vec3 c, Vec3 h, Vec3 d) {
  return {c.x + (d.x >= 0 ? h.x : -h.x), c.y + (d.y >= 0 ? h.y : -h.y),
          c.z + (d.z >= 0 ? h.z : -h.z)};
}

std::optional<GjkContact<Vec2>> discs(Vec2 ca, float ra, Vec2 cb, float rb) {
  auto support = [&](Vec2 d) {
    Vec2 a = disc(ca, ra, d), b = disc(cb, rb, -d);
    return SupportPoint2{a - b, a, b};
  };
  return gjk2_contact(support);
}

TEST(Gjk2, UnitCirclesAsGeneralShapes) {
  auto c = discs({0, 0}, 1, {1.5f, 0}, 1);
  ASSERT_TRUE(c);
  // EPA stops once a support gains less than 1e-4 on the nearest edge; on a disc of radius 2
  // that leaves the normal up to about 0.01 rad off.
  EXPECT_NEAR(c->normal.x, 1, 1e-3f);
  EXPECT_NEAR(c->normal.y, 0, 1e-2f);
  EXPECT_NEAR(c->depth, 0.5f, 1e-3f);
  EXPECT_NEAR(c->point.x, 0.75f, 1e-3f);
  EXPECT_NEAR(c->point.y, 0, 1e-3f);
  // The normal points from A to B whichever way round.
  c = discs({0, 3}, 1, {0, 1.5f}, 1);
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->normal.y, -1, 1e-3f);
  EXPECT_FALSE(discs({0, 0}, 1, {2.5f, 0}, 1));
}

TEST(Gjk2, FirstSupportAtTheOriginSearchesUp) {
  // A support that answers the origin first (A's farthest point along x touches B's).
  std::vector<Vec2> asked;
  auto support = [&](Vec2 d) {
    asked.push_back(d);
    Vec2 a = asked.size() == 1 ? Vec2{0, 0} : disc({0, 0}, 1, d);
    return SupportPoint2{a, a, {0, 0}};
  };
  gjk2_contact(support);
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0], (Vec2{1, 0}));
  EXPECT_EQ(asked[1], (Vec2{0, 1}));
}

TEST(Gjk2, ShallowAndDegenerateOverlapsAreNoContact) {
  // Depth below 1e-5 (2^-17, exact in f32): no contact; depth 1e-3: a contact.
  EXPECT_FALSE(discs({0, 0}, 1, {2 - 0x1p-17f, 0}, 1));
  EXPECT_TRUE(discs({0, 0}, 1, {2 - 1e-3f, 0}, 1));
  // Touching shapes (s·d = 0) keep searching and end with no contact rather than a false one.
  EXPECT_FALSE(discs({0, 0}, 1, {2, 0}, 1));
  // Two points at one place: every polytope edge is degenerate, which is no contact (not a
  // contact of infinite depth).
  int calls = 0;
  auto point = [&](Vec2) {
    ++calls;
    return SupportPoint2{{0, 0}, {0, 0}, {0, 0}};
  };
  EXPECT_FALSE(gjk2_contact(point));
  EXPECT_GE(calls, 3);  // GJK handed a segment through the origin to EPA, which completed it
}

TEST(Gjk2, SegmentThroughTheOriginGoesToEpa) {
  // A thin horizontal segment against a disc centred on it: the first simplex is a segment
  // through the origin, which EPA completes to a triangle and expands.
  auto support = [&](Vec2 d) {
    Vec2 a = d.x >= 0 ? Vec2{1, 0} : Vec2{-1, 0};
    Vec2 b = disc({0, 0}, 0.5f, -d);
    return SupportPoint2{a - b, a, b};
  };
  auto c = gjk2_contact(support);
  ASSERT_TRUE(c);
  EXPECT_NEAR(std::fabs(c->normal.y), 1, 1e-3f);
  EXPECT_NEAR(c->depth, 0.5f, 1e-3f);
}

std::optional<GjkContact<Vec3>> balls(Vec3 ca, float ra, Vec3 cb, float rb) {
  auto support = [&](Vec3 d) {
    Vec3 a = ball(ca, ra, d), b = ball(cb, rb, -d);
    return SupportPoint3{a - b, a, b};
  };
  return gjk3_contact(support);
}

TEST(Gjk3, SpheresAndBoxes) {
  auto c = balls({0, 0, 0}, 1, {1.5f, 0, 0}, 1);
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->normal.x, 1, 2e-2f);
  EXPECT_NEAR(c->depth, 0.5f, 2e-2f);
  EXPECT_NEAR(c->point.x, 0.75f, 2e-2f);
  EXPECT_FALSE(balls({0, 0, 0}, 1, {0, 2.5f, 0}, 1));

  auto boxes = [&](Vec3 cb) {
    auto support = [&](Vec3 d) {
      Vec3 a = cuboid({0, 0, 0}, {1, 1, 1}, d), b = cuboid(cb, {1, 1, 1}, -d);
      return SupportPoint3{a - b, a, b};
    };
    return gjk3_contact(support);
  };
  c = boxes({0.3f, 1.8f, 0.1f});
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->normal.y, 1, 1e-3f);
  EXPECT_NEAR(c->depth, 0.2f, 1e-3f);
  EXPECT_FALSE(boxes({0, 2.1f, 0}));
  // Depth at most 1e-5 is no contact; 2^-16 is one.
  EXPECT_FALSE(boxes({0, 2 - 0x1p-17f, 0}));
  EXPECT_TRUE(boxes({0, 2 - 0x1p-16f, 0}));
}

TEST(Gjk3, FirstSupportAtTheOriginSearchesUp) {
  std::vector<Vec3> asked;
  auto support = [&](Vec3 d) {
    asked.push_back(d);
    Vec3 a = asked.size() == 1 ? Vec3{0, 0, 0} : ball({0, 0, 0}, 1, d);
    return SupportPoint3{a, a, {0, 0, 0}};
  };
  gjk3_contact(support);
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0], (Vec3{1, 0, 0}));
  EXPECT_EQ(asked[1], (Vec3{0, 1, 0}));
}

TEST(Gjk3, CollinearSimplexIsNoContact) {
  // A segment along x through a point at the origin: GJK encloses the origin in a tetrahedron
  // that is only a line, whose four faces cannot be built. An empty polytope is no contact.
  int calls = 0;
  auto support = [&](Vec3 d) {
    ++calls;
    Vec3 a = d.x >= 0 ? Vec3{1, 0, 0} : Vec3{-1, 0, 0};
    return SupportPoint3{a, a, {0, 0, 0}};
  };
  EXPECT_FALSE(gjk3_contact(support));
  EXPECT_GE(calls, 4);
}

}  // namespace
