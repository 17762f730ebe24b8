// Doors and windows: the Opening properties, and the placing of a wall's openings along its
// centre line, each checked against its segment's usable stretch (clear of the mitred corners),
// the wall's height and the openings before it, then cut into the wall's mesh key.
#include <algorithm>
#include <cstdio>

#include "readers.h"
#include "vesk-pal/text.h"
#include "vesk3d/geom/building.h"

namespace vesk3d::scene {

namespace {

using vesk_pal::cat;

// A tenth of a millimetre, so openings that exactly touch a limit or each other are not refused
// over float rounding.
constexpr float kSlack = 0.0001f;

std::string two_decimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The Opening block among the wall's children, or the wall's own block.
const SceneDefNode& opening_block(const SceneDefNode& wall, const std::string& name) {
  for (const SceneDefNode& child : wall.children)
    if (child.type == "Opening" && child.name == name) return child;
  return wall;
}

// Sorting puts the cuts in a different order from the openings list; entry leads back to the name
// and lets the matching opening be dropped.
struct PlacedCut {
  WallCut cut;
  size_t entry = 0;  // index into the openings list
};

}  // namespace

// Leaves node.opening empty on failure, and apply_wall_openings then passes over the node.
void read_opening(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node) {
  PropertySite at{c.problems, def, props};
  // Tested apart from the read below, because an empty result there also covers values that were
  // already reported.
  if (!props.count("at")) {
    report_scene_error(c.problems, ProblemCode::Value001, def, cat("Opening ", def.name, " 缺少 at"),
                       "at = 从墙的第一个点沿着墙量到开口中心的米数");
    return;
  }
  std::optional<LiveNumber> where = read_live_number(at, "at");
  if (!where) return;
  if (!where->fixed()) {
    report_value_problem(c.problems, def, "at", "要写成固定的数：从墙的第一个点沿着墙量到开口中心的米数");
    return;
  }
  OpeningSpec spec;
  spec.at = *where->fixed();
  spec.width = read_positive_number(at, "width", 0.9f);
  spec.height = read_positive_number(at, "height", 2.1f);
  spec.sill = read_nonnegative_number(at, "sill", 0);
  node.opening = spec;
}

// Runs on a wall whose children are compiled, and does nothing for other shapes. An opening that
// fails a check is reported and left out, while the rest are still cut.
void apply_wall_openings(SceneCompiler& c, const SceneDefNode& def, size_t index) {
  if (!c.nodes[index].shape) return;
  // Points into the node itself, so no nodes may be added to c.nodes while it is in use.
  auto* key = std::get_if<MeshKey::Wall>(&c.nodes[index].shape->shape);
  if (!key) return;
  const WallOutline outline = wall_outline_from_path(key->points, key->closed, key->thickness);
  const size_t segments = outline.lengths.size();
  // Distance from the wall's first point to each segment: lengths 4 and 3 give starts 0 and 4, and
  // a total of 7.
  std::vector<float> starts(segments);
  float length = 0;
  for (size_t i = 0; i < segments; ++i) {
    starts[i] = length;
    length += outline.lengths[i];
  }

  WallOpenings openings;
  openings.length = length;
  std::vector<PlacedCut> cuts;
  for (size_t child : c.nodes[index].children) {
    const SceneNode& node = c.nodes[child];
    if (!node.opening) continue;
    const OpeningSpec& o = *node.opening;
    const SceneDefNode& block = opening_block(def, node.name);
    // Segments include their start but not their end, so at = 4 on that wall falls in the second
    // one. A negative value, or one equal to the total length, matches none and is reported as off
    // the wall.
    size_t seg = 0;
    while (seg < segments && !(starts[seg] <= o.at && o.at < starts[seg] + outline.lengths[seg])) ++seg;
    if (seg == segments) {
      report_scene_error(c.problems, ProblemCode::Wall001, block,
                         cat("Opening ", node.name, " 的 at = ", format_number(o.at), " 超出了墙（长 ", two_decimals(length), " m）"),
                         "at 是从墙的第一个点沿着墙量到开口中心的米数");
      continue;
    }
    // From here on positions are relative to the segment: at = 5.5 with a start of 4 gives 1.5,
    // and a width of 1 then covers 1 to 2.
    const float along = o.at - starts[seg];
    const float from = along - o.width * 0.5f, to = along + o.width * 0.5f;
    // The extensions are taken off both ends: a 3 m segment with 0.1 at each leaves 0.1 to 2.9.
    const float a = outline.start_extensions[seg], b = outline.lengths[seg] - outline.end_extensions[seg];
    if (from < a - kSlack || to > b + kSlack) {
      report_scene_error(c.problems, ProblemCode::Wall001, block,
                         cat("Opening ", node.name, " 放不进这面墙的第 ", seg + 1, " 段（长 ", two_decimals(outline.lengths[seg]),
                             " m）：它占 ", two_decimals(from), " 到 ", two_decimals(to), " m，这一段能开洞的是 ",
                             two_decimals(a), " 到 ", two_decimals(b), " m（转角处要让出墙的厚度）"),
                         "挪一挪 at，或者把 width 改小");
      continue;
    }
    const float top = o.sill + o.height;
    if (top > key->height + kSlack) {
      report_scene_error(c.problems, ProblemCode::Wall001, block,
                         cat("Opening ", node.name, " 的顶在 ", two_decimals(top), " m（sill ", format_number(o.sill),
                             " + height ", format_number(o.height), "），比墙（", format_number(key->height), " m）还高"),
                         "把 height 或 sill 改小，或者把墙加高");
      continue;
    }
    // The entry number is the list's size before the next line appends, so these two pushes must
    // stay in this order.
    cuts.push_back({WallCut{seg, from, to, o.sill, top}, openings.openings.size()});
    openings.openings.push_back({node.name, seg, o.at, o.width, o.height, o.sill});
  }

  // With cuts ordered by segment and start, each one need only be compared with the last one kept.
  // Equal starts keep the order of the children, so the earlier opening wins.
  std::stable_sort(cuts.begin(), cuts.end(), [](const PlacedCut& x, const PlacedCut& y) {
    return x.cut.segment != y.cut.segment ? x.cut.segment < y.cut.segment : x.cut.start < y.cut.start;
  });
  std::vector<PlacedCut> kept;
  std::vector<bool> dropped(openings.openings.size(), false);
  for (const PlacedCut& p : cuts) {
    // Compares with the last kept cut, not the last seen. Of 0–1, 0.5–1.5 and 1.2–2 the second is
    // dropped and the third stays.
    if (!kept.empty() && kept.back().cut.segment == p.cut.segment && p.cut.start < kept.back().cut.end - kSlack) {
      const std::string& first = openings.openings[kept.back().entry].name;
      const std::string& second = openings.openings[p.entry].name;
      report_scene_error(c.problems, ProblemCode::Wall001, opening_block(def, second), cat("Opening ", first, " 和 ", second, " 重叠了"),
                         "把它们的 at 挪开，或者合成一个宽的");
      dropped[p.entry] = true;
      continue;
    }
    kept.push_back(p);
  }
  // Cuts are replaced, not added to.
  key->cuts.clear();
  for (const PlacedCut& p : kept) key->cuts.push_back(p.cut);
  // The accepted openings keep the order of the wall's children, unlike the cuts, which are sorted
  // by position.
  std::vector<WallOpening> accepted;
  for (size_t i = 0; i < openings.openings.size(); ++i)
    if (!dropped[i]) accepted.push_back(std::move(openings.openings[i]));
  openings.openings = std::move(accepted);
  c.nodes[index].wall = std::move(openings);
}

}  // namespace vesk3d::scene
