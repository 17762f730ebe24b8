// Doors and windows: Opening properties, placing them along the wall, the messages of openings
// that do not fit, and the cuts they leave in the wall's key.
#include <gtest/gtest.h>

#include "scene_support.h"

namespace {

using namespace vesk3d;
using tolva_test::compile_body;
using tolva_test::MemoryFiles;
using tolva_test::node_at;
using tolva_test::problem_texts;
using Lines = std::vector<std::string>;

// Each scene here is a string of scene source that goes through compile_body, and the checks read
// the compiled nodes and the exact problem texts. Two results are compared throughout: the
// openings listed on the wall node, in child order, and the cuts in its mesh key, sorted along the
// wall. The wall function writes the source from short opening strings and gathers both results
// with the problems, so the table tests only state input and outcome. An opening that does not fit
// must be missing from both lists, while its neighbours stay.
struct WallResult {
  std::vector<WallCut> cuts;
  std::vector<std::string> openings;  // names on the wall node, in child order
  Lines problems;
};

// Wall w1 with the given properties and Openings ("name: at = 1, width = 2" …).
WallResult wall(const std::string& props, const std::vector<std::string>& openings) {
  // The four spaces before props indent its first line only, so a longer props string has to carry
  // the indentation of its further lines, as kRoom does.
  std::string body = "Wall w1:\n";
  body += "    " + props + "\n";
  for (const std::string& o : openings) {
    size_t colon = o.find(':');
    body += "    Opening " + o.substr(0, colon) + ":\n";
    std::string rest = o.substr(colon + 1);
    // Turns each comma-separated part into its own property line: "at = 2, sill = 1" becomes two
    // lines indented by eight spaces. A value must not contain a comma, and a part must not be
    // blank, because substr throws when find_first_not_of returns npos.
    for (size_t at = 0; at < rest.size();) {
      size_t comma = rest.find(',', at);
      if (comma == std::string::npos) comma = rest.size();
      size_t first = rest.find_first_not_of(' ', at);
      body += "        " + rest.substr(first, comma - first) + "\n";
      at = comma + 1;
    }
  }
  MemoryFiles files;
  CompiledScene scene = compile_body(body, files);
  WallResult out;
  out.problems = problem_texts(scene);
  const SceneNode& w = node_at(scene, "w1");
  // A wall that failed to compile has no shape, so both lists are allowed to stay empty.
  if (w.shape)
    if (const auto* key = std::get_if<MeshKey::Wall>(&w.shape->shape)) out.cuts = key->cuts;
  if (w.wall)
    for (const WallOpening& o : w.wall->openings) out.openings.push_back(o.name);
  return out;
}

const std::string kOpen = "points = [[0, 0], [4, 0]]";
// Segments of 4, 3, 4 and 3 m, so the distance along the wall reaches 0, 4, 7 and 11 m at the
// corners.
const std::string kRoom = "points = [[0, 0], [4, 0], [4, 3], [0, 3]]\n    closed = True";

TEST(Walls, OneDoor) {
  MemoryFiles files;
  CompiledScene scene = compile_body("Wall w1:\n    points = [[0, 0], [4, 0]]\nOpening stray:\n    at = 1\n"
                                     "Wall w2:\n    points = [[0, 0], [4, 0]]\n    Opening d1:\n        at = 2\n"
                                     "        height = 2.1\n    Box b:\n",
                                     files);
  // The stray Opening is the one problem reported; the walls before and after it still compile.
  EXPECT_EQ(problem_texts(scene), (Lines{"V3D_TYPE_002 Opening stray 只能写在 Wall 里面 [门和窗是墙上的洞：写在 Wall 下面]"}));
  const SceneNode& w = node_at(scene, "w2");
  const auto& key = std::get<MeshKey::Wall>(w.shape->shape);
  // The width is left at its default of 0.9, so the cut runs from 2 - 0.45 = 1.55 to 2 + 0.45 =
  // 2.45.
  EXPECT_EQ(key.cuts, (std::vector<WallCut>{{0, 1.55f, 2.45f, 0, 2.1f}}));
  ASSERT_TRUE(w.wall);
  EXPECT_EQ(w.wall->length, 4);
  ASSERT_EQ(w.wall->openings.size(), 1u);
  const WallOpening& o = w.wall->openings[0];
  EXPECT_EQ(o.name, "d1");
  EXPECT_EQ(o.segment, 0u);
  EXPECT_EQ(o.at, 2);
  EXPECT_EQ(o.width, 0.9f);
  const OpeningSpec& spec = *node_at(scene, "d1").opening;
  EXPECT_EQ(spec.height, 2.1f);
  EXPECT_EQ(spec.sill, 0);
  EXPECT_TRUE(node_at(scene, "w1").wall->openings.empty());
}

TEST(Walls, OpeningsThatDoNotFit) {
  const std::string fit_hint = " [挪一挪 at，或者把 width 改小]";
  const std::string out_hint = " [at 是从墙的第一个点沿着墙量到开口中心的米数]";
  struct Case {
    std::string props;
    std::vector<std::string> openings;
    std::vector<std::string> kept;
    Lines problems;
  };
  // An opening spans at ± width / 2 and may touch a limit but not pass it. In the closed room each
  // corner takes 0.10 m, so 0.55 (0.10 to 1.00) and 3.45 (3.00 to 3.90) are kept. Likewise sill
  // 0.9 + height 2.1 equals the wall's 3 m, and 1 ± 0.45 meets 1.9 ± 0.45 at 1.45. Of two
  // overlapping openings the one nearer the wall's start stays, whatever the source order. A bad
  // width, height or sill is reported without dropping the opening.
  const Case cases[] = {
      {kOpen, {"d1: at = 4"}, {}, {"V3D_WALL_001 Opening d1 的 at = 4 超出了墙（长 4.00 m）" + out_hint}},
      {kOpen, {"d1: at = -1"}, {}, {"V3D_WALL_001 Opening d1 的 at = -1 超出了墙（长 4.00 m）" + out_hint}},
      {kOpen, {"d1: at = 0.3"}, {},
       {"V3D_WALL_001 Opening d1 放不进这面墙的第 1 段（长 4.00 m）：它占 -0.15 到 0.75 m，这一段能开洞的是 0.00 到 4.00 m"
        "（转角处要让出墙的厚度）" + fit_hint}},
      {kRoom, {"d1: at = 0.5"}, {},
       {"V3D_WALL_001 Opening d1 放不进这面墙的第 1 段（长 4.00 m）：它占 0.05 到 0.95 m，这一段能开洞的是 0.10 到 3.90 m"
        "（转角处要让出墙的厚度）" + fit_hint}},
      {kRoom, {"d1: at = 0.55", "d2: at = 3.45"}, {"d1", "d2"}, {}},
      // at = 4 is the start of segment 2 (3 m long, usable 0.10 to 2.90)
      {kRoom, {"d1: at = 4"}, {},
       {"V3D_WALL_001 Opening d1 放不进这面墙的第 2 段（长 3.00 m）：它占 -0.45 到 0.45 m，这一段能开洞的是 0.10 到 2.90 m"
        "（转角处要让出墙的厚度）" + fit_hint}},
      {kRoom, {"d1: at = 5.5"}, {"d1"}, {}},
      {kOpen, {"d1: at = 2, sill = 1"}, {},
       {"V3D_WALL_001 Opening d1 的顶在 3.10 m（sill 1 + height 2.1），比墙（3 m）还高 [把 height 或 sill 改小，或者把墙加高]"}},
      {kOpen, {"d1: at = 2, sill = 0.9"}, {"d1"}, {}},
      {kOpen, {"d1: at = 1", "d2: at = 1.5"}, {"d1"}, {"V3D_WALL_001 Opening d1 和 d2 重叠了 [把它们的 at 挪开，或者合成一个宽的]"}},
      {kOpen, {"d2: at = 1.5", "d1: at = 1"}, {"d1"}, {"V3D_WALL_001 Opening d1 和 d2 重叠了 [把它们的 at 挪开，或者合成一个宽的]"}},
      {kOpen, {"d1: at = 1", "d2: at = 1.9"}, {"d1", "d2"}, {}},
      {kOpen, {"d1: width = 1"}, {}, {"V3D_VALUE_001 Opening d1 缺少 at [at = 从墙的第一个点沿着墙量到开口中心的米数]"}},
      {kOpen, {"d1: at = \"door.pos\""}, {},
       {"V3D_VALUE_001 Opening d1 的属性 at：要写成固定的数：从墙的第一个点沿着墙量到开口中心的米数"}},
      {kOpen, {"d1: at = 2, width = -1, height = 0, sill = -2"}, {"d1"},
       {"V3D_VALUE_001 Opening d1 的属性 width：要大于 0，得到 -1", "V3D_VALUE_001 Opening d1 的属性 height：要大于 0，得到 0",
        "V3D_VALUE_001 Opening d1 的属性 sill：不能是负数，得到 -2"}},
      // a wall without a shape takes no openings and says nothing more about them
      {"points = [[0, 0]]", {"d1: at = 9"}, {}, {"V3D_VALUE_001 Wall w1 的 points 至少要两个点 [封闭的墙（closed = True）是一间屋子的轮廓，至少三个点]"}},
  };
  for (const Case& c : cases) {
    WallResult r = wall(c.props, c.openings);
    std::string what = testing::PrintToString(c.openings);
    EXPECT_EQ(r.problems, c.problems) << what;
    EXPECT_EQ(r.openings, c.kept) << what;
    // Ties the two results together: each kept opening leaves one cut, and a rejected one leaves
    // none.
    EXPECT_EQ(r.cuts.size(), c.kept.size()) << what;
  }
}

TEST(Walls, CutsSortedBySegmentThenStart) {
  WallResult r = wall(kRoom, {"o3: at = 12", "o2: at = 5.5", "o1: at = 2.5", "o0: at = 1"});
  EXPECT_TRUE(r.problems.empty()) << testing::PrintToString(r.problems);
  EXPECT_EQ(r.openings, (std::vector<std::string>{"o3", "o2", "o1", "o0"}));
  // Position 12 lies 1 m into the segment that starts at 11, so its cut starts at 1 - 0.45 = 0.55;
  // 5.5 lies 1.5 m into the one starting at 4, giving 1.05.
  const std::pair<size_t, float> expected[] = {{0, 0.55f}, {0, 2.05f}, {1, 1.05f}, {3, 0.55f}};
  ASSERT_EQ(r.cuts.size(), std::size(expected));
  for (size_t i = 0; i < r.cuts.size(); ++i) {
    EXPECT_EQ(r.cuts[i].segment, expected[i].first) << i;
    EXPECT_NEAR(r.cuts[i].start, expected[i].second, 1e-6) << i;
  }
}

}  // namespace
