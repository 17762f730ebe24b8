// The shape kinds: their dimension properties, checked and turned into the MeshKey from which
// the mesh cache makes the mesh. A bad dimension keeps its default; a structural fault (missing
// or too few points, a broken polygon, coincident wall points) leaves the node without a shape.
#include <cmath>

#include "readers.h"
#include "vesk-pal/text.h"

namespace vesk3d::scene {

namespace {

using vesk_pal::cat;

// A fixed number that was written and read, or none (absent, or reported by the reader).
std::optional<float> written_number(const PropertySite& at, std::string_view name) {
  if (!at.props.count(name)) return std::nullopt;
  // NaN as the fallback marks a value the reader rejected. A fallback of 0 could not be told apart
  // from a written 0.
  float v = read_shape_number(at, name, NAN);
  if (std::isnan(v)) return std::nullopt;  // readers never give NaN for a usable value
  return v;
}

// A cone is a cylinder whose top radius is 0, and only radius is read for it. For a cylinder,
// radius is the default for both ends, so radius = 2 with radius_top = 0.5 gives 0.5 at the top
// and 2 at the bottom. Either end may be 0, which is why those two use the non-negative reader.
MeshKey read_cylinder(const PropertySite& at, bool cone) {
  MeshKey::Cylinder k;
  float radius = read_positive_number(at, "radius", 0.5f);
  if (cone) {
    k.radius_top = 0;
    k.radius_bottom = radius;
  } else {
    k.radius_top = at.props.count("radius_top") ? read_nonnegative_number(at, "radius_top", radius) : radius;
    k.radius_bottom = at.props.count("radius_bottom") ? read_nonnegative_number(at, "radius_bottom", radius) : radius;
  }
  k.height = read_positive_number(at, "height", 1);
  k.segments = read_count(at, "segments", 32);
  k.open_ended = read_fixed_bool(at, "open_ended", false);
  return k;
}

std::optional<MeshKey> read_floor(const PlaneSite& site) {
  const PropertySite& at = site.at;
  const std::string& name = at.def.name;
  if (at.props.count("points")) {
    // Mixing the two forms leaves the floor without a shape, since neither form is preferred over
    // the other.
    if (at.props.count("width") || at.props.count("depth")) {
      report_scene_error(at.problems, ProblemCode::Prop002, at.def, cat("Floor ", name, "：points 和 width、depth 不要同时写"),
                         "要多边形就只写 points，要矩形就写 width 和 depth");
      return std::nullopt;
    }
    std::optional<PlanePolygon> polygon = read_plane_polygon(site);
    if (!polygon) return std::nullopt;
    return MeshKey(MeshKey::Polygon{std::move(polygon->outline), std::move(polygon->holes)});
  }
  // Unlike the mix above, stray holes are only reported, and the rectangle is still built.
  if (at.props.count("holes"))
    report_scene_error(at.problems, ProblemCode::Prop002, at.def, cat("Floor ", name, "：holes 要和 points 一起写（多边形的孔）"));
  float width = read_positive_number(at, "width", 1);
  float depth = read_positive_number(at, "depth", 1);
  return MeshKey(MeshKey::Floor{width, depth});
}

// The point list of a Lathe ([radius, height]) or a Tube ([x, y, z]); the points read before the
// first bad element stay.
template <size_t N>
std::vector<std::array<float, N>> read_point_list(SceneCompiler& c, const PropertySite& at, std::string_view kind) {
  // The element size alone selects the wording of the messages: 2 is a Lathe pair, 3 a Tube point.
  constexpr bool lathe = N == 2;
  std::vector<std::array<float, N>> out;
  std::optional<SceneValue> v;
  if (at.props.count("points")) v = find_property(at, "points");
  if (!v) {
    report_scene_error(c.problems, ProblemCode::Value001, at.def, cat(kind, " ", at.def.name, " 缺少 points"),
                       lathe ? "points = [[半径, 高度], ...]" : "points = [[x, y, z], ...]");
    return out;
  }
  const SceneList* list = v->list();
  if (!list) {
    report_value_problem(c.problems, at.def, "points", lathe ? "要写成 [[半径, 高度], ...]" : "要写成 [[x, y, z], ...]");
    return out;
  }
  for (const SceneValue& item : *list) {
    const SceneList* pair = item.list();
    std::array<float, N> p{};
    // The size is checked before any indexing, so the loop below stays within the element. It
    // stops at the first entry that is not a plain number.
    bool ok = pair && pair->size() == N;
    for (size_t i = 0; ok && i < N; ++i) {
      std::optional<float> f = plain_number((*pair)[i]);
      if (f) p[i] = *f;
      ok = f.has_value();
    }
    if (!ok) {
      report_value_problem(c.problems, at.def, "points", lathe ? "每个点要写成 [半径, 高度]" : "每个点要写成 [x, y, z]");
      // Stopping here keeps the earlier points, and the callers need two. A list of good, good,
      // bad still makes a shape from the first two, while good, bad leaves one point and no shape.
      break;
    }
    out.push_back(p);
  }
  return out;
}

std::optional<MeshKey> read_lathe(SceneCompiler& c, const PropertySite& at) {
  auto points = read_point_list<2>(c, at, "Lathe");
  if (points.size() < 2) {
    report_scene_error(c.problems, ProblemCode::Value001, at.def, cat("Lathe ", at.def.name, " 的 points 至少要两个点"));
    return std::nullopt;
  }
  MeshKey::Lathe k;
  // A negative radius is pulled to the axis without a report: [-0.2, 1] becomes [0, 1].
  for (const auto& p : points) k.profile.push_back({std::max(p[0], 0.0f), p[1]});
  k.segments = read_count(at, "segments", 32);
  return k;
}

std::optional<MeshKey> read_tube(SceneCompiler& c, const PropertySite& at, bool in_scene_space) {
  auto points = read_point_list<3>(c, at, "Tube");
  if (points.size() < 2) {
    report_scene_error(c.problems, ProblemCode::Value001, at.def, cat("Tube ", at.def.name, " 的 points 至少要两个点"));
    return std::nullopt;
  }
  MeshKey::Tube k;
  // Points in a z-up scene are turned to y-up as (x, z, -y), so [1, 2, 3] becomes (1, 3, -2). The
  // minus sign keeps the turn a rotation, not a mirror image. Points outside scene space stay as
  // written.
  const bool map_up = c.up_is_z && in_scene_space;
  for (const auto& p : points) k.points.push_back(map_up ? Vec3{p[0], p[2], -p[1]} : Vec3{p[0], p[1], p[2]});
  k.radius = read_positive_number(at, "radius", 0.05f);
  k.segments = read_count(at, "segments", 16);
  return k;
}

// The dimensions are read before the points are counted, so their problems are reported even when
// the wall then fails. closed has to be known first in any case, as it decides the minimum count.
std::optional<MeshKey> read_wall(const PlaneSite& site) {
  const PropertySite& at = site.at;
  std::optional<Ring2> points = read_points_property(site);
  if (!points) return std::nullopt;
  MeshKey::Wall k;
  k.closed = read_fixed_bool(at, "closed", false);
  k.thickness = read_positive_number(at, "thickness", 0.2f);
  k.height = read_positive_number(at, "height", 3);
  if (points->size() < (k.closed ? 3u : 2u)) {
    report_scene_error(at.problems, ProblemCode::Value001, at.def,
                       cat("Wall ", at.def.name, " 的 points 至少要", k.closed ? "三" : "两", "个点"),
                       "封闭的墙（closed = True）是一间屋子的轮廓，至少三个点");
    return std::nullopt;
  }
  const size_t n = points->size();
  // A closed wall has one more side, from the last point back to the first: four points give 4
  // sides closed and 3 open. The count check above keeps n - 1 from wrapping below zero.
  const size_t sides = k.closed ? n : n - 1;
  for (size_t i = 0; i < sides; ++i) {
    const Vec2& a = (*points)[i];
    const Vec2& b = (*points)[(i + 1) % n];
    double dx = static_cast<double>(b[0]) - a[0], dy = static_cast<double>(b[1]) - a[1];
    // Only the two ends of a side are compared, so points that are not neighbours may coincide. A
    // closed wall must not repeat its first point at the end: a square written with five points
    // fails on its last side, reported as points 5 and 1.
    if (std::sqrt(dx * dx + dy * dy) < 0.0001) {
      report_scene_error(at.problems, ProblemCode::Value001, at.def,
                         cat("Wall ", at.def.name, " 的第 ", i + 1, " 个点和第 ", (i + 1) % n + 1, " 个点重合了"));
      return std::nullopt;
    }
  }
  k.points = std::move(*points);
  return k;
}

}  // namespace

// An absent value gives the fallback silently, and one the reader rejected has already been
// reported, so only a number of zero or less is reported here. The fallback itself is not checked.
float read_positive_number(const PropertySite& at, std::string_view name, float fallback) {
  std::optional<float> v = written_number(at, name);
  if (!v) return fallback;
  if (*v > 0) return *v;
  report_value_problem(at.problems, at.def, name, "要大于 0，得到 " + format_number(*v));
  return fallback;
}

float read_nonnegative_number(const PropertySite& at, std::string_view name, float fallback) {
  std::optional<float> v = written_number(at, name);
  if (!v) return fallback;
  if (*v >= 0) return *v;
  report_value_problem(at.problems, at.def, name, "不能是负数，得到 " + format_number(*v));
  return fallback;
}

uint32_t read_count(const PropertySite& at, std::string_view name, uint32_t fallback) {
  std::optional<float> v = written_number(at, name);
  if (!v) return fallback;
  // Comparing with the truncated value rejects fractions such as 2.5. Converting a float of 2^32
  // or more to uint32_t is undefined behaviour, so such values, infinity included, become
  // UINT32_MAX. No smaller upper limit is applied here.
  if (*v >= 1 && std::trunc(*v) == *v) return *v >= 4294967296.0f ? UINT32_MAX : static_cast<uint32_t>(*v);
  report_value_problem(at.problems, at.def, name, "要写成正整数，得到 " + format_number(*v));
  return fallback;
}

// An empty result has two meanings: a structural fault, or a kind that has no shape in this
// switch, which is not reported. Callers cannot take it as an error by itself.
std::optional<MeshKey> compile_shape(SceneCompiler& c, const SceneDefNode& def, NodeKind kind, const PropIndex& props,
                                     bool in_scene_space) {
  PropertySite at{c.problems, def, props};
  PlaneSite plane{at, c.up_is_z, in_scene_space};
  switch (kind) {
    case NodeKind::Box: {
      float w = read_positive_number(at, "width", 1);
      float h = read_positive_number(at, "height", 1);
      float d = read_positive_number(at, "depth", 1);
      return MeshKey(MeshKey::Box{w, h, d});
    }
    case NodeKind::Cylinder: return read_cylinder(at, false);
    case NodeKind::Cone: return read_cylinder(at, true);
    case NodeKind::Sphere: {
      MeshKey::Sphere k;
      k.radius = read_positive_number(at, "radius", 0.5f);
      k.segments = read_count(at, "segments", 32);
      k.rings = read_count(at, "rings", 16);
      return k;
    }
    case NodeKind::Plane: {
      float w = read_positive_number(at, "width", 1);
      float h = read_positive_number(at, "height", 1);
      return MeshKey(MeshKey::Plane{w, h});
    }
    case NodeKind::Floor: return read_floor(plane);
    case NodeKind::Torus: {
      MeshKey::Torus k;
      k.radius = read_positive_number(at, "radius", 0.5f);
      k.tube = read_positive_number(at, "tube", 0.1f);
      k.segments = read_count(at, "segments", 48);
      k.tube_segments = read_count(at, "tube_segments", 12);
      return k;
    }
    case NodeKind::Lathe: return read_lathe(c, at);
    case NodeKind::Tube: return read_tube(c, at, in_scene_space);
    case NodeKind::Extrude: {
      std::optional<PlanePolygon> polygon = read_plane_polygon(plane);
      // A broken polygon returns before height is read, so a bad height is reported only once the
      // polygon is right.
      if (!polygon) return std::nullopt;
      float height = read_positive_number(at, "height", 1);
      return MeshKey(MeshKey::Extrude{std::move(polygon->outline), std::move(polygon->holes), height});
    }
    case NodeKind::Wall: return read_wall(plane);
    default: return std::nullopt;
  }
}

}  // namespace vesk3d::scene
