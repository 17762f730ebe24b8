// Procedural shapes, polygon triangulation, extrusions and walls.
#include <gtest/gtest.h>

#include "geometry_support.h"
#include "vesk3d/geom/building.h"
#include "vesk3d/geom/mesh_key.h"
#include "vesk3d/geom/procedural.h"
#include "vesk3d/geom/triangulate.h"

namespace {

using namespace vesk3d;
using vesk3d_test::enclosed_volume;
using vesk3d_test::is_closed_surface;
using vesk3d_test::surface_area;
using vesk3d_test::winds_ccw;

TEST(Procedural, EveryGeneratorWindsCounterClockwiseAroundItsNormals) {
  const std::vector<std::pair<const char*, MeshKey>> keys = {
      {"box", MeshKey::Box{1, 2, 3}},
      {"cylinder", MeshKey::Cylinder{0.5f, 1, 2, 24, false}},
      {"cone", MeshKey::Cylinder{0, 1, 2, 5, false}},
      {"inverted cone", MeshKey::Cylinder{1, 0, -2, 7, false}},
      {"sphere", MeshKey::Sphere{1, 32, 16}},
      {"plane", MeshKey::Plane{2, 1}},
      {"floor", MeshKey::Floor{2, 1}},
      {"torus", MeshKey::Torus{1, 0.25f, 32, 12}},
      {"lathe", MeshKey::Lathe{{{0, 0}, {1, 0}, {1, 1}, {0.5f, 1.5f}, {0, 2}}, 16}},
      {"tube", MeshKey::Tube{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 2}}, 0.1f, 12}},
      {"polygon", MeshKey::Polygon{{{0, 0}, {4, 0}, {4, 3}, {0, 3}}, {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}}}},
      {"extrude", MeshKey::Extrude{{{0, 0}, {0, 3}, {4, 3}, {4, 0}}, {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}}, 2}},
      {"wall", MeshKey::Wall{{{0, 0}, {4, 0}, {4, 3}}, false, 0.2f, 3, {{1, 1, 2, 0.8f, 2}}}},
  };
  for (const auto& [name, key] : keys) {
    Mesh m = generate_mesh(key);
    EXPECT_GT(m.triangle_count(), 0u) << name;
    EXPECT_EQ(m.normals.size(), m.positions.size()) << name;
    EXPECT_TRUE(winds_ccw(m)) << name;
  }
}

TEST(Procedural, BoxFacesAndClamping) {
  Mesh box = make_box(1, 2, 3);
  ASSERT_EQ(box.uvs.size(), 24u);
  for (size_t face = 0; face < 6; ++face) {
    EXPECT_EQ(box.uvs[4 * face], (Vec2{0, 1}));
    EXPECT_EQ(box.uvs[4 * face + 2], (Vec2{1, 0}));
  }
  EXPECT_TRUE(is_closed_surface(box));
  EXPECT_EQ(box.bounds().max, (Vec3{0.5f, 1, 1.5f}));
  // Rings below 3 mean 2, segments beyond 256 mean 256: 3 rows of 257 vertices.
  EXPECT_EQ(make_sphere(1, 1000, 0).positions.size(), 771u);
  EXPECT_EQ(make_sphere(1, 1000, 0).positions, make_sphere(1, 256, 2).positions);
  // A cone has no top cap and its side normals lean by the slope.
  Mesh cone = make_cylinder(0, 1, 2, 4, false);
  EXPECT_EQ(cone.positions.size(), 4u * 4 + 1 + 2 * 4);
  EXPECT_NEAR(cone.normals[0][1], 0.5f / std::sqrt(1.25f), 1e-6f);
}

TEST(Procedural, DegenerateLathesAndTubesAreEmpty) {
  EXPECT_EQ(make_lathe(std::vector<Vec2>{{1, 0}}, 8).positions.size(), 0u);
  EXPECT_EQ(make_tube(std::vector<Vec3>{{0, 0, 0}, {5e-7f, 0, 0}, {0, 4e-7f, 0}}, 1, 8).positions.size(), 0u);
  EXPECT_EQ(make_tube(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}}, 0, 8).positions.size(), 0u);
}

TEST(Procedural, TubeTurningBackWidensAtMostFourTimes) {
  std::vector<Vec3> path{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
  Mesh tube = make_tube(path, 0.1f, 8);
  // The second ring (vertices 9 … 17) sits around the turning point.
  float widest = 0;
  for (uint32_t v = 9; v < 18; ++v) widest = std::max(widest, length(tube.positions[v] - path[1]));
  EXPECT_LE(widest, 0.4f + 1e-5f);
  EXPECT_GT(widest, 0.1f);
  EXPECT_TRUE(winds_ccw(tube));
}

TEST(Triangulate, OutlineWithHoleCoversItsArea) {
  std::vector<Vec2> outline{{0, 0}, {4, 0}, {4, 3}, {0, 3}};
  std::vector<std::vector<Vec2>> holes{{{1, 1}, {2, 1}, {2, 2}, {1, 2}}};
  auto tris = triangulate_polygon(outline, holes);
  ASSERT_TRUE(tris) << tris.error();
  std::vector<Vec2> all = outline;
  all.insert(all.end(), holes[0].begin(), holes[0].end());
  double area = 0;
  for (const Triangle& t : *tris) {
    const Vec2 &a = all[t[0]], &b = all[t[1]], &c = all[t[2]];
    double signed_twice = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    EXPECT_GT(signed_twice, 0);  // every triangle counter-clockwise
    area += signed_twice / 2;
  }
  EXPECT_DOUBLE_EQ(area, 11.0);
}

TEST(Triangulate, OrientationCollinearPointsAndErrors) {
  // A clockwise square gives triangles over the same points as written.
  std::vector<Vec2> cw{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  auto t = triangulate_polygon(cw, {});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->size(), 2u);
  // Collinear points on an edge are dropped without slivers.
  std::vector<Vec2> with_midpoints{{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}};
  auto m = triangulate_polygon(with_midpoints, {});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size(), 3u);
  // Fewer than three points: nothing, and no error.
  auto few = triangulate_polygon(std::vector<Vec2>{{0, 0}, {1, 0}}, {});
  ASSERT_TRUE(few);
  EXPECT_TRUE(few->empty());

  const std::string crossing = "多边形切不开：边互相交叉，或者折回去了";
  EXPECT_EQ(triangulate_polygon(std::vector<Vec2>{{0, 0}, {2, 2}, {2, 0}, {0, 2}}, {}).error(), crossing);
  std::vector<Vec2> square{{0, 0}, {4, 0}, {4, 3}, {0, 3}};
  std::vector<std::vector<Vec2>> crossed_hole{{{1, 1}, {2, 2}, {2, 1}, {1, 2}}};
  EXPECT_EQ(triangulate_polygon(square, crossed_hole).error(), crossing);
  std::vector<std::vector<Vec2>> outside{{{5, 1}, {6, 1}, {6, 2}, {5, 2}}};
  EXPECT_EQ(triangulate_polygon(square, outside).error(),
            "第 1 个孔找不到通到轮廓的路（它被别的孔挡住了，或者在轮廓外面）");
  // Holes are bridged from the one reaching furthest in +x; the number follows that order.
  std::vector<Vec2> wide{{0, 0}, {5.5f, 0}, {5.5f, 3}, {0, 3}};
  std::vector<std::vector<Vec2>> far_outside{{{1, 1}, {2, 1}, {2, 2}, {1, 2}}, {{7, 1}, {8, 1}, {8, 2}, {7, 2}}};
  EXPECT_EQ(triangulate_polygon(wide, far_outside).error(),
            "第 1 个孔找不到通到轮廓的路（它被别的孔挡住了，或者在轮廓外面）");
}

TEST(Triangulate, Predicates) {
  std::vector<Vec2> ccw{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  EXPECT_DOUBLE_EQ(signed_area(ccw), 4.0);
  EXPECT_TRUE(point_in_polygon(ccw, 1, 1));
  EXPECT_FALSE(point_in_polygon(ccw, 3, 1));
  Point2d a{0, 0}, b{2, 0}, c{1, -1}, d{1, 1}, e{1, 0}, f{1, 2};
  EXPECT_TRUE(segments_intersect(a, b, c, d, false));
  EXPECT_FALSE(segments_intersect(a, b, e, f, false));  // touching only
  EXPECT_TRUE(segments_intersect(a, b, e, f, true));
}

TEST(Building, ExtrudeAndPolygon) {
  std::vector<Vec2> rect{{0, 0}, {4, 0}, {4, 3}, {0, 3}};
  Mesh slab = make_extrude(rect, {}, 2);
  EXPECT_TRUE(is_closed_surface(slab));
  EXPECT_NEAR(surface_area(slab), 2 * 12 + 2 * 14, 1e-4f);
  Mesh floor = make_polygon(rect, {});
  EXPECT_EQ(floor.triangle_count(), 2u);
  EXPECT_EQ(floor.normals[0], (Vec3{0, 1, 0}));
  // A self-crossing outline keeps its side walls but gets no top or bottom faces.
  Mesh bow = make_extrude(std::vector<Vec2>{{0, 0}, {2, 2}, {2, 0}, {0, 2}}, {}, 1);
  EXPECT_EQ(bow.triangle_count(), 8u);
  for (const Vec3& n : bow.normals) EXPECT_FLOAT_EQ(n[1], 0.0f);
  EXPECT_TRUE(make_polygon(std::vector<Vec2>{{0, 0}, {2, 2}, {2, 0}, {0, 2}}, {}).positions.empty());
}

struct WallCase {
  const char* name;
  MeshKey::Wall wall;
  size_t triangles;
  double volume;  // centre-line length × thickness × height, less the openings
};

TEST(Building, WallsAreClosedSolidsWithTheirPieces) {
  const WallCase cases[] = {
      // One closed box: top, bottom, both sides and both end faces.
      {"straight", {{{0, 0}, {4, 0}}, false, 0.2f, 3, {}}, 12, 2.4},
      // Two pieces meeting in a mitre, no end faces at the joint.
      {"L corner", {{{0, 0}, {4, 0}, {4, 3}}, false, 0.2f, 3, {}}, 20, 4.2},
      // Four pieces and no end faces at all.
      {"closed square", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true, 0.2f, 3, {}}, 32, 9.6},
      // Left, lintel and right; nothing below the door.
      {"door", {{{0, 0}, {4, 0}}, false, 0.2f, 3, {{0, 1.55f, 2.45f, 0, 2.1f}}}, 36, 2.4 - 0.9 * 2.1 * 0.2},
      // Left, sill, lintel and right.
      {"window", {{{0, 0}, {4, 0}}, false, 0.2f, 3, {{0, 1, 2, 0.9f, 2.1f}}}, 48, 2.4 - 1.2 * 0.2},
  };
  for (const WallCase& c : cases) {
    Mesh m = generate_mesh(c.wall);
    EXPECT_EQ(m.triangle_count(), c.triangles) << c.name;
    EXPECT_TRUE(winds_ccw(m)) << c.name;
    // Closed solids: the enclosed volume is right and the same from any origin.
    EXPECT_NEAR(enclosed_volume(m, {0, 0, 0}), c.volume, 1e-4) << c.name;
    EXPECT_NEAR(enclosed_volume(m, {-3, 5, 7}), c.volume, 1e-4) << c.name;
    if (c.wall.cuts.empty()) {
      EXPECT_TRUE(is_closed_surface(m)) << c.name;
    }
  }
  Mesh door = generate_mesh(cases[3].wall);
  for (const Vec3& p : door.positions) {
    bool in_opening = p[0] > 1.56f && p[0] < 2.44f;
    if (in_opening) {
      EXPECT_GE(p[1], 2.1f - 1e-5f);
    }
  }
  Mesh window = generate_mesh(cases[4].wall);
  size_t sill_top = 0;
  for (size_t i = 0; i < window.positions.size(); ++i) {
    const Vec3& p = window.positions[i];
    if (p[0] > 1.01f && p[0] < 1.99f) continue;
    if (std::fabs(p[1] - 0.9f) < 1e-5f && window.normals[i][1] > 0.5f) ++sill_top;
  }
  EXPECT_EQ(sill_top, 4u);
  EXPECT_EQ(door.bounds().min, (Vec3{0, 0, -0.1f}));
  EXPECT_EQ(door.bounds().max, (Vec3{4, 3, 0.1f}));
}

TEST(Building, WallOutlineCornersAndTurns) {
  // An L corner is mitred: the outer corner point lies on both offset lines.
  WallOutline l = wall_outline_from_path(std::vector<Vec2>{{0, 0}, {4, 0}, {4, 3}}, false, 0.2f);
  EXPECT_NEAR(l.left[1][0], 3.9f, 1e-6f);
  EXPECT_NEAR(l.left[1][1], 0.1f, 1e-6f);
  EXPECT_NEAR(l.right[1][0], 4.1f, 1e-6f);
  EXPECT_FLOAT_EQ(l.start_extensions[0], 0);
  EXPECT_NEAR(l.end_extensions[0], 0.1f, 1e-6f);
  EXPECT_FLOAT_EQ(l.end_extensions[1], 0);
  // A U-turn gets a square end; a sharp turn a mitre of at most four half-thicknesses.
  WallOutline u = wall_outline_from_path(std::vector<Vec2>{{0, 0}, {4, 0}, {0, 0}}, false, 0.2f);
  EXPECT_NEAR(length(Vec3{u.left[1][0] - 4, 0, u.left[1][1]}), 0.1f, 1e-6f);
  WallOutline sharp = wall_outline_from_path(std::vector<Vec2>{{0, 0}, {4, 0}, {0, 0.3f}}, false, 0.2f);
  EXPECT_LE(length(Vec3{sharp.left[1][0] - 4, 0, sharp.left[1][1]}), 0.4f + 1e-6f);
}

}  // namespace
