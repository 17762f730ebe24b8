// Polygons on the ground plane: plane points mapped from the scene's up axis, an outline with
// holes checked ring by ring (simple, apart, inside) and by a trial triangulation. Each polygon
// reports at most one problem, the first fault found.
#include <cmath>

#include "readers.h"
#include "vesk-pal/text.h"

namespace vesk3d::scene {

namespace {

using vesk_pal::cat;

// One tolerance for three kinds of quantity: coordinate differences, the doubled area, and the
// cross product of the fold test.
constexpr double kEps = 1e-9;

Point2d at_of(std::span<const Vec2> ring, size_t i) { return {ring[i][0], ring[i][1]}; }

// Whether any edge of ring a meets (touching counted) any edge of ring b.
bool rings_meet(std::span<const Vec2> a, std::span<const Vec2> b) {
  // Tries every pair of edges; the modulo adds the closing edge from the last point to the first.
  // An empty ring meets nothing.
  for (size_t i = 0; i < a.size(); ++i) {
    Point2d p1 = at_of(a, i), p2 = at_of(a, (i + 1) % a.size());
    for (size_t k = 0; k < b.size(); ++k)
      if (segments_intersect(p1, p2, at_of(b, k), at_of(b, (k + 1) % b.size()), true)) return true;
  }
  return false;
}

// One point speaks for the whole ring only when the two rings do not meet, so callers must test
// rings_meet first. An empty ring counts as not inside.
bool first_point_inside(std::span<const Vec2> ring, std::span<const Vec2> of) {
  return !ring.empty() && point_in_polygon(of, ring[0][0], ring[0][1]);
}

void report_polygon(const PropertySite& at, std::string_view detail) {
  report_scene_error(at.problems, ProblemCode::Poly001, at.def, cat(at.def.type, " ", at.def.name, " 的多边形不能用：", detail),
                     "轮廓和孔的边不能交叉也不能碰到一起，点不能重复");
}

}  // namespace

std::optional<Ring2> read_plane_points(const PlaneSite& site, const SceneValue& value, std::string_view property) {
  const PropertySite& at = site.at;
  const SceneList* list = value.list();
  if (!list) {
    report_value_problem(at.problems, at.def, property,
                         "要写成 [[a, b], ...]：平面上的点，Y 向上的场景里是 [x, z]，up = z 的场景里是 [x, y]");
    return std::nullopt;
  }
  // Only coordinates in the space of a z-up scene are turned: [3, 2] is stored as (3, -2). Inside
  // a part, where in_scene_space is false, the points stay as written.
  const bool map_up = site.up_is_z && site.in_scene_space;
  Ring2 out;
  out.reserve(list->size());
  for (const SceneValue& item : *list) {
    const SceneList* pair = item.list();
    if (!pair || pair->size() != 2) {
      report_value_problem(at.problems, at.def, property, "每个点要写成 [a, b]，两个数");
      return std::nullopt;
    }
    std::optional<float> a = plain_number((*pair)[0]), b = plain_number((*pair)[1]);
    if (!a || !b) {
      report_value_problem(at.problems, at.def, property, "每个点的两个数要写成固定的数");
      return std::nullopt;
    }
    out.push_back({*a, map_up ? -*b : *b});
  }
  return out;
}

std::optional<Ring2> read_points_property(const PlaneSite& site) {
  const PropertySite& at = site.at;
  // Only an absent property is reported as missing; one that is there but cannot be read returns
  // below without that message.
  if (!at.props.count("points")) {
    report_scene_error(at.problems, ProblemCode::Value001, at.def, cat(at.def.type, " ", at.def.name, " 缺少 points"),
                       "points = [[a, b], ...]");
    return std::nullopt;
  }
  std::optional<SceneValue> v = find_property(at, "points");
  if (!v) return std::nullopt;
  return read_plane_points(site, *v, "points");
}

// Returns the first fault as text starting with the label, or nullopt for a usable ring. The ring
// closes by itself, so repeating the first point at the end is a fault: in a square written with
// five points, points 5 and 1 coincide.
std::optional<std::string> check_polygon_ring(std::span<const Vec2> ring, std::string_view label) {
  const size_t n = ring.size();
  if (n < 3) return cat(label, "至少要三个点");
  for (size_t i = 0; i < n; ++i) {
    Point2d a = at_of(ring, i), b = at_of(ring, (i + 1) % n);
    if (std::fabs(a.x - b.x) < kEps && std::fabs(a.y - b.y) < kEps)
      return cat(label, "的第 ", i + 1, " 个点和第 ", (i + 1) % n + 1, " 个点重合了");
  }
  for (size_t i = 0; i < n; ++i) {
    Point2d p1 = at_of(ring, i), p2 = at_of(ring, (i + 1) % n);
    // Neighbouring edges share a point and touching counts as meeting, so they have to be left
    // out. With four points, only the pairs 1-3 and 2-4 are tested.
    for (size_t k = i + 2; k < n; ++k) {
      if (i == 0 && k == n - 1) continue;  // the last edge is the first one's neighbour
      if (segments_intersect(p1, p2, at_of(ring, k), at_of(ring, (k + 1) % n), true))
        return cat(label, "的第 ", i + 1, " 条边和第 ", k + 1, " 条边相交了");
    }
  }
  // The absolute value lets both winding directions pass.
  if (std::fabs(2 * signed_area(ring)) < kEps) return cat(label, "围出来的面积是零");
  // Catches neighbouring edges that lie on each other, which the loop above skipped. For (0,0),
  // (2,0), (1,0) cross is 0 and dot is -2, a fold; with (3,0) as the third point dot is 2, and the
  // straight run is allowed.
  for (size_t i = 0; i < n; ++i) {
    Point2d a = at_of(ring, i), b = at_of(ring, (i + 1) % n), c = at_of(ring, (i + 2) % n);
    double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
    if (std::fabs(cross) < kEps && dot < 0) return cat(label, "在第 ", (i + 1) % n + 1, " 个点折回去了");
  }
  return std::nullopt;
}

// Reads the outline and all holes before checking any shape, so a malformed value is reported
// ahead of a geometric fault.
std::optional<PlanePolygon> read_plane_polygon(const PlaneSite& site) {
  const PropertySite& at = site.at;
  PlanePolygon out;
  std::optional<Ring2> outline = read_points_property(site);
  if (!outline) return std::nullopt;
  out.outline = std::move(*outline);
  if (at.props.count("holes")) {
    if (std::optional<SceneValue> v = find_property(at, "holes")) {
      const SceneList* list = v->list();
      if (!list) {
        report_value_problem(at.problems, at.def, "holes", "要写成 [[[a, b], ...], ...]：一串孔，每个孔是一圈点");
        return std::nullopt;
      }
      for (const SceneValue& item : *list) {
        std::optional<Ring2> hole = read_plane_points(site, item, "holes");
        if (!hole) return std::nullopt;
        out.holes.push_back(std::move(*hole));
      }
    }
  }
  if (auto fault = check_polygon_ring(out.outline, "轮廓")) {
    report_polygon(at, *fault);
    return std::nullopt;
  }
  for (size_t h = 0; h < out.holes.size(); ++h) {
    const Ring2& hole = out.holes[h];
    std::string label = cat("第 ", h + 1, " 个孔");
    std::optional<std::string> fault = check_polygon_ring(hole, label);
    // The order matters: the inside test looks at a single point of the hole and is conclusive
    // only once the edges are known not to meet.
    if (!fault && rings_meet(hole, out.outline)) fault = label + "碰到了轮廓的边";
    if (!fault && !first_point_inside(hole, out.outline)) fault = label + "在轮廓外面";
    // Starting at h + 1 compares each pair of holes once. Containment is tried both ways, since
    // either hole may lie within the other without their edges meeting.
    for (size_t k = h + 1; !fault && k < out.holes.size(); ++k) {
      const Ring2& other = out.holes[k];
      if (rings_meet(hole, other) || first_point_inside(hole, other) || first_point_inside(other, hole))
        fault = cat(label, "和第 ", k + 1, " 个孔重叠了");
    }
    if (fault) {
      report_polygon(at, *fault);
      return std::nullopt;
    }
  }
  // Only success counts here: the triangles are dropped and the rings themselves are returned.
  auto triangles = triangulate_polygon(out.outline, out.holes);
  if (!triangles) {
    report_polygon(at, triangles.error());
    return std::nullopt;
  }
  return out;
}

}  // namespace vesk3d::scene
