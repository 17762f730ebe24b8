// Shape keys with checked dimensions, point lists of lathes, tubes and walls, and polygons with
// holes: each reader's faults, the up-axis mapping, and rings no check may crash on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/readers.h"
#include "scene_support.h"

namespace {

using namespace vesk3d;
using namespace vesk3d::scene;
using tolva_test::compile_body;
using tolva_test::MemoryFiles;
using tolva_test::node_at;
using tolva_test::problem_texts;
using Lines = std::vector<std::string>;
using K = MeshKey;

// An empty shape means the node must compile but end up without one. The expected problems are an
// exact, ordered list.
struct ShapeCase {
  std::string block;  // one node named n
  std::optional<MeshKey> shape;
  Lines problems;
};

// Every block has to name its node n, since that is the path looked up after compiling. The up
// text is passed on for the whole scene, so all cases in one call share an axis.
void expect_shapes(std::span<const ShapeCase> cases, const std::string& up = "") {
  MemoryFiles files;
  for (const ShapeCase& c : cases) {
    CompiledScene scene = compile_body(c.block, files, up);
    // The block is printed on failure because the loop gives no other sign of which case broke.
    EXPECT_EQ(problem_texts(scene), c.problems) << c.block;
    EXPECT_EQ(node_at(scene, "n").shape, c.shape) << c.block;
  }
}

TEST(Shapes, Dimensions) {
  // A refused dimension falls back to its default while the others keep their written values:
  // width 0 with height 2 gives a 1 by 2 by 1 box. A cone is stored as a cylinder with top radius
  // 0. A refused radius_top takes the bottom radius. Counts must be positive whole numbers, and
  // 1e12 saturates at the largest 32-bit unsigned value, 4294967295. Writing points together with
  // depth leaves no shape, while holes without points still leaves the plain rectangle.
  const ShapeCase cases[] = {
      {"Box n:\n", K::Box{1, 1, 1}, {}},
      {"Box n:\n    width = 0\n    height = 2\n", K::Box{1, 2, 1}, {"V3D_VALUE_001 Box n 的属性 width：要大于 0，得到 0"}},
      {"Box n:\n    width = \"tank1.level\"\n", K::Box{1, 1, 1},
       {"V3D_VALUE_001 Box n 的属性 width：形状的尺寸要写成固定的数；要随状态变化请用 scale"}},
      {"Cone n:\n    radius = 2\n", K::Cylinder{0, 2, 1, 32, false}, {}},
      {"Cylinder n:\n    radius = 1\n    radius_top = 0\n", K::Cylinder{0, 1, 1, 32, false}, {}},
      {"Cylinder n:\n    radius = 1\n    radiusTop = -1\n    open_ended = True\n", K::Cylinder{1, 1, 1, 32, true},
       {"V3D_VALUE_001 Cylinder n 的属性 radius_top：不能是负数，得到 -1"}},
      {"Sphere n:\n    segments = 2.5\n", K::Sphere{0.5f, 32, 16},
       {"V3D_VALUE_001 Sphere n 的属性 segments：要写成正整数，得到 2.5"}},
      {"Sphere n:\n    segments = 1\n    rings = 0\n", K::Sphere{0.5f, 1, 16},
       {"V3D_VALUE_001 Sphere n 的属性 rings：要写成正整数，得到 0"}},
      {"Sphere n:\n    widthSegments = 24\n    heightSegments = 12\n", K::Sphere{0.5f, 24, 12}, {}},
      {"Sphere n:\n    segments = 1e12\n", K::Sphere{0.5f, 4294967295u, 16}, {}},
      {"Torus n:\n    radial_segments = 8\n", K::Torus{0.5f, 0.1f, 48, 8}, {}},
      {"Plane n:\n    height = -2\n", K::Plane{1, 1}, {"V3D_VALUE_001 Plane n 的属性 height：要大于 0，得到 -2"}},
      {"Floor n:\n    width = 4\n", K::Floor{4, 1}, {}},
      {"Floor n:\n    points = [[0, 0], [1, 0], [1, 1]]\n    depth = 2\n", std::nullopt,
       {"V3D_PROP_002 Floor n：points 和 width、depth 不要同时写 [要多边形就只写 points，要矩形就写 width 和 depth]"}},
      {"Floor n:\n    holes = []\n", K::Floor{1, 1}, {"V3D_PROP_002 Floor n：holes 要和 points 一起写（多边形的孔）"}},
  };
  expect_shapes(cases);
}

TEST(Shapes, LatheAndTubePoints) {
  // A malformed point is dropped and the good ones are kept, so two good points out of three still
  // make a shape. With fewer than two left there is no shape, and the count is reported on top of
  // any earlier problem. A negative lathe radius becomes 0 without a report.
  const ShapeCase cases[] = {
      {"Lathe n:\n", std::nullopt,
       {"V3D_VALUE_001 Lathe n 缺少 points [points = [[半径, 高度], ...]]", "V3D_VALUE_001 Lathe n 的 points 至少要两个点"}},
      {"Lathe n:\n    points = 3\n", std::nullopt,
       {"V3D_VALUE_001 Lathe n 的属性 points：要写成 [[半径, 高度], ...]", "V3D_VALUE_001 Lathe n 的 points 至少要两个点"}},
      {"Lathe n:\n    points = [[1, 0], [1, 2], [3]]\n", K::Lathe{{{1, 0}, {1, 2}}, 32},
       {"V3D_VALUE_001 Lathe n 的属性 points：每个点要写成 [半径, 高度]"}},
      {"Lathe n:\n    points = [[-1, 0], [1, 2]]\n    segments = 12\n", K::Lathe{{{0, 0}, {1, 2}}, 12}, {}},
      {"Tube n:\n    points = [[0, 0, 0]]\n", std::nullopt, {"V3D_VALUE_001 Tube n 的 points 至少要两个点"}},
      {"Tube n:\n    points = [[0, 0, 0], [0, 0, 5], [1, \"x\", 0]]\n    radius = 0.1\n", K::Tube{{{0, 0, 0}, {0, 0, 5}}, 0.1f, 16},
       {"V3D_VALUE_001 Tube n 的属性 points：每个点要写成 [x, y, z]"}},
  };
  expect_shapes(cases);
  // z up: the written [0, 0, 5] is 5 up, (0, 5, 0) in the internal frame.
  const ShapeCase up_z[] = {
      {"Tube n:\n    points = [[0, 0, 0], [0, 0, 5]]\n", K::Tube{{{0, 0, 0}, {0, 5, 0}}, 0.05f, 16}, {}},
      {"Floor n:\n    points = [[1, 2], [3, 2], [3, 5]]\n", K::Polygon{{{1, -2}, {3, -2}, {3, -5}}, {}}, {}},
  };
  // Plane points turn with the axis too: the second number is negated, so [1, 2] is stored as (1,
  // -2). Without the sign change the floor would come out mirrored.
  expect_shapes(up_z, "z");

  // A Part body keeps its points as written, whatever the scene's up axis.
  MemoryFiles files;
  // The compiler is driven by hand here, because compile_body would run the scene path, where the
  // points are turned.
  SceneCompiler c(files);
  // Set on purpose to z up: with y up the points would stay as written anyway and the check would
  // prove nothing.
  c.up_is_z = true;
  for (const auto& [type, points, expected] :
       {std::tuple{"Tube", "[[0, 0, 0], [0, 0, 5]]", MeshKey(K::Tube{{{0, 0, 0}, {0, 0, 5}}, 0.05f, 16})},
        std::tuple{"Floor", "[[1, 2], [3, 2], [3, 5]]", MeshKey(K::Polygon{{{1, 2}, {3, 2}, {3, 5}}, {}})}}) {
    // The steps must run in this order: the property text goes into the definition,
    // check_node_properties builds the index from it, and compile_shape reads the values through
    // that index.
    SceneDefNode def = def_node_new(type, "n");
    def.properties["points"] = points;
    PropIndex props = check_node_properties(c, def, find_node_kind(type)->kind);
    // The final false is what keeps the z-up mapping away from the points. The expected values are
    // the written ones, unlike those in up_z above.
    EXPECT_EQ(compile_shape(c, def, find_node_kind(type)->kind, props, false), expected) << type;
  }
  // Checked once after the loop, since both node types report into the same compiler.
  EXPECT_TRUE(c.problems.empty());
}

TEST(Shapes, WallPoints) {
  // An open wall needs two points and a closed one three. Neighbours 0.00005 apart already count
  // as the same point, because so short a segment has no usable direction. A closed wall joins its
  // last point to its first by itself, so repeating the first corner at the end is refused as a
  // duplicate. Unlike a lathe, a wall with a bad point gets no shape at all.
  const ShapeCase cases[] = {
      {"Wall n:\n    points = [[0, 0], [4, 0]]\n    thickness = 0.3\n", K::Wall{{{0, 0}, {4, 0}}, false, 0.3f, 3, {}}, {}},
      {"Wall n:\n", std::nullopt, {"V3D_VALUE_001 Wall n 缺少 points [points = [[a, b], ...]]"}},
      {"Wall n:\n    points = [[0, 0], [4, 0]]\n    closed = True\n", std::nullopt,
       {"V3D_VALUE_001 Wall n 的 points 至少要三个点 [封闭的墙（closed = True）是一间屋子的轮廓，至少三个点]"}},
      {"Wall n:\n    points = [[0, 0]]\n", std::nullopt,
       {"V3D_VALUE_001 Wall n 的 points 至少要两个点 [封闭的墙（closed = True）是一间屋子的轮廓，至少三个点]"}},
      {"Wall n:\n    points = [[0, 0], [0, 0.00005], [4, 0]]\n", std::nullopt, {"V3D_VALUE_001 Wall n 的第 1 个点和第 2 个点重合了"}},
      {"Wall n:\n    points = [[0, 0], [4, 0], [4, 3], [0, 3], [0, 0]]\n    closed = True\n", std::nullopt,
       {"V3D_VALUE_001 Wall n 的第 5 个点和第 1 个点重合了"}},
  };
  expect_shapes(cases);
}

TEST(Shapes, PolygonFaults) {
  const std::string hint = " [轮廓和孔的边不能交叉也不能碰到一起，点不能重复]";
  // Wraps a detail in the shared message and hint, so each case below spells out only what
  // differs.
  auto poly = [&](const std::string& detail) { return "V3D_POLY_001 Floor n 的多边形不能用：" + detail + hint; };
  // A 10 by 10 outline, large enough for the hole cases to vary the holes alone.
  const std::string square = "    points = [[0, 0], [10, 0], [10, 10], [0, 10]]\n";
  // Points and holes are stored as written, in either winding: the first accepted hole runs the
  // opposite way to its outline and the second runs the same way. Numbers in messages start at 1
  // and edge n leaves point n, so in the bow tie edge 1 from (0, 0) to (2, 2) crosses edge 3 from
  // (2, 0) to (0, 2). Touching counts as a fault: a hole on the outline's corner is refused, and
  // so are two holes that share (3, 3). A hole nested in another counts as overlapping. One bad
  // point rejects the whole polygon.
  const ShapeCase cases[] = {
      {"Floor n:\n    points = [[0, 0], [4, 0], [4, 3]]\n", K::Polygon{{{0, 0}, {4, 0}, {4, 3}}, {}}, {}},
      {"Floor n:\n    points = [[0, 0], [4, 0], [4, 3]]\n    holes = []\n", K::Polygon{{{0, 0}, {4, 0}, {4, 3}}, {}}, {}},
      {"Floor n:\n" + square + "    holes = [[[2, 2], [2, 4], [4, 4], [4, 2]], [[6, 6], [8, 6], [8, 8]]]\n",
       K::Polygon{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{2, 2}, {2, 4}, {4, 4}, {4, 2}}, {{6, 6}, {8, 6}, {8, 8}}}}, {}},
      {"Floor n:\n    points = [[0, 0], [4, 0], [4, 3], [0, 0]]\n", std::nullopt, {poly("轮廓的第 4 个点和第 1 个点重合了")}},
      {"Floor n:\n    points = [[0, 0], [1, 1], [2, 2]]\n", std::nullopt, {poly("轮廓围出来的面积是零")}},
      {"Floor n:\n    points = [[0, 0], [2, 2], [2, 0], [0, 2]]\n", std::nullopt, {poly("轮廓的第 1 条边和第 3 条边相交了")}},
      {"Floor n:\n    points = [[0, 0], [1, 0]]\n", std::nullopt, {poly("轮廓至少要三个点")}},
      {"Floor n:\n" + square + "    holes = [[[0, 0], [2, 1], [1, 2]]]\n", std::nullopt, {poly("第 1 个孔碰到了轮廓的边")}},
      {"Floor n:\n" + square + "    holes = [[[20, 20], [22, 20], [22, 22]]]\n", std::nullopt, {poly("第 1 个孔在轮廓外面")}},
      {"Floor n:\n" + square + "    holes = [[[1, 1], [9, 1], [9, 9], [1, 9]], [[4, 4], [5, 4], [5, 5]]]\n", std::nullopt,
       {poly("第 1 个孔和第 2 个孔重叠了")}},
      {"Floor n:\n" + square + "    holes = [[[1, 1], [3, 1], [3, 3]], [[3, 3], [5, 3], [5, 5]]]\n", std::nullopt,
       {poly("第 1 个孔和第 2 个孔重叠了")}},
      {"Floor n:\n" + square + "    holes = [[[1, 1], [3, 1]]]\n", std::nullopt, {poly("第 1 个孔至少要三个点")}},
      {"Floor n:\n    points = [[0, 0], [1, 0, 0], [1, 1]]\n", std::nullopt,
       {"V3D_VALUE_001 Floor n 的属性 points：每个点要写成 [a, b]，两个数"}},
      {"Floor n:\n    points = [[0, 0], [1, \"level\"], [1, 1]]\n", std::nullopt,
       {"V3D_VALUE_001 Floor n 的属性 points：每个点的两个数要写成固定的数"}},
      {"Floor n:\n    points = 5\n", std::nullopt,
       {"V3D_VALUE_001 Floor n 的属性 points：要写成 [[a, b], ...]：平面上的点，Y 向上的场景里是 [x, z]，up = z 的场景里是 [x, y]"}},
      {"Floor n:\n" + square + "    holes = 3\n", std::nullopt,
       {"V3D_VALUE_001 Floor n 的属性 holes：要写成 [[[a, b], ...], ...]：一串孔，每个孔是一圈点"}},
      {"Extrude n:\n", std::nullopt, {"V3D_VALUE_001 Extrude n 缺少 points [points = [[a, b], ...]]"}},
      {"Extrude n:\n    points = [[0, 0], [4, 0], [4, 3]]\n    height = 2\n", K::Extrude{{{0, 0}, {4, 0}, {4, 3}}, {}, 2}, {}},
  };
  expect_shapes(cases);
}

TEST(Shapes, RingChecksNeverCrash) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Close to the largest float, about 3.4e38. The side of the square below is 6e38, which
  // overflows to infinity in float but fits easily in double.
  const float big = 3e38f;
  // The checks below pick rings by index, so add new ones at the end.
  const std::vector<Ring2> rings = {
      {}, {{0, 0}}, {{0, 0}, {1, 1}}, {{nan, 0}, {1, 0}, {1, 1}}, {{nan, nan}, {nan, nan}, {nan, nan}, {nan, nan}},
      {{-big, -big}, {big, -big}, {big, big}, {-big, big}}, {{0, 0}, {1, 0}, {2, 0}, {1, 0}},
  };
  EXPECT_EQ(check_polygon_ring(rings[0], "轮廓"), "轮廓至少要三个点");
  // The second argument names the ring and is put at the front of the message, so one check serves
  // outlines and holes.
  EXPECT_EQ(check_polygon_ring(rings[2], "第 2 个孔"), "第 2 个孔至少要三个点");
  EXPECT_EQ(check_polygon_ring(rings[5], "轮廓"), std::nullopt);  // f64 holds what f32 can write
  // The path runs out to (2, 0) and back to (1, 0), so edge 3 ends where edge 1 ends. The touch is
  // reported before the zero area.
  EXPECT_EQ(check_polygon_ring(rings[6], "轮廓"), "轮廓的第 1 条边和第 3 条边相交了");
  // The results are thrown away: the loop asks just that both functions return for every ring,
  // including the empty one and those with NaN.
  for (const Ring2& ring : rings) {
    (void)check_polygon_ring(ring, "轮廓");
    (void)triangulate_polygon(ring, {});
  }
  // A path that turns straight back: folds are found once no edge pair touches.
  EXPECT_EQ(check_polygon_ring(Ring2{{0, 0}, {4, 0}, {4, 3}, {4, 1}}, "轮廓"), "轮廓的第 2 条边和第 4 条边相交了");

  // Huge outlines through the whole compile still give one shape or one problem.
  MemoryFiles files;
  // The same huge coordinates as text, so number parsing, the hole checks and shape building all
  // meet them too.
  CompiledScene scene = compile_body("Floor n:\n    points = [[-3e38, -3e38], [3e38, -3e38], [3e38, 3e38], [-3e38, 3e38]]\n"
                                     "    holes = [[[0, 0], [1, 0], [1, 1]]]\n",
                                     files);
  // Either outcome is accepted, a shape or a refusal, but one outline must not set off a chain of
  // problems.
  EXPECT_LE(scene.problems.size(), 1u);
}

}  // namespace
