// Regions: the point-list text, the checker every Region write passes, the registration to a
// base picture that keeps a Region on the same spot of it however it is fitted, and the outline
// that drawing, hit testing and the effects share (kept in the form's outline cache).
#include "vesk-ui/helpers.h"
#include "vesk-ui/regions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "../util.h"
#include "vesk-metadata/catalog.h"
#include "vesk-metadata/lookups.h"
#include "vesk-pal/text.h"
#include "vesk-render/draw.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"
#include "vesk-ui/standard2.h"

namespace vesk_ui {

using vesk_pal::fail;
using vesk_render::Point;

namespace {

// Checks, places and outlines Regions. A write goes through validate_region_props, which reads the
// path with parse_point_list and returns the properties to store; region_registration_error runs
// the same check on a Region as it stands, then compares the size of its base picture. region_rect
// finds the displayed box through resolve_base_image, and region_shape_path fits the shape into
// it. Outlines and registration results are kept on the form by Region name, each beside a text
// key of its inputs, so an entry whose key no longer matches is worked out again and replaced.
constexpr double kCoordinateLimit = 1000000;

std::string cat(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string s(a);
  s += b;
  s += c;
  return s;
}

// A 32-bit float of decimal text with optional sign; inf, infinity and nan in any case too.
std::optional<float> parse_f32(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // from_chars accepts a minus sign of its own, so without this test "+-5" would pass as a number.
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  float v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // A number too large for a float, such as 1e99, is still well-formed text. It becomes infinity,
  // and parse_point_list then refuses it with the range message instead of the invalid-coordinate
  // one.
  if (r.ec == std::errc::result_out_of_range) v = std::numeric_limits<float>::infinity();
  else if (r.ec != std::errc()) return std::nullopt;
  // The whole text must be used up, so "12px" is no number.
  if (r.ptr != text.data() + text.size()) return std::nullopt;
  return negative ? -v : v;
}

}  // namespace

// ---- point lists -------------------------------------------------------------------------------

vesk_pal::Result<std::vector<Point>> parse_point_list(std::string_view text) {
  std::vector<Point> points;
  text = vesk_pal::trim(text);
  // Blank text is a valid, empty list; whether a shape may have no points is left to
  // validate_region_props.
  if (text.empty()) return points;
  size_t n = 0;
  size_t start = 0;
  while (true) {
    // The item after the last semicolon is parsed too, even when it is empty: "0,0;10,5;" fails
    // with "point 3 requires x, y".
    const size_t semi = text.find(';', start);
    const std::string_view item = text.substr(start, semi == std::string_view::npos ? text.npos : semi - start);
    ++n;
    if (n > kMaxRegionPoints) return fail("path exceeds 2048 points");
    // Splits at the first comma, so in "1,2,3" the second half is "2,3", which parse_f32 turns
    // down.
    const size_t comma = item.find(',');
    if (comma == std::string_view::npos) return fail(cat("point ", std::to_string(n), " requires x, y"));
    float xy[2];
    const std::string_view halves[2] = {vesk_pal::trim(item.substr(0, comma)), vesk_pal::trim(item.substr(comma + 1))};
    for (int k = 0; k < 2; ++k) {
      auto v = parse_f32(halves[k]);
      if (!v) return fail(cat("point ", std::to_string(n), " has an invalid coordinate"));
      // parse_f32 lets inf and nan through, so they are stopped here. The limit itself is still
      // allowed.
      if (!std::isfinite(*v) || std::fabs(*v) > kCoordinateLimit)
        return fail(cat("point ", std::to_string(n), " coordinate must be finite and within +/-1000000"));
      xy[k] = *v;
    }
    points.push_back({xy[0], xy[1]});
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return points;
}

// Gives the fewest digits that read back as the same float, and in fixed notation, so no exponent
// appears. The buffer has room for the longest such text, a tiny value with dozens of leading
// zeros.
std::string shortest_f32_text(float v) {
  if (v == 0) return "0";  // -0 too
  char buf[128];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// The double form of the same; very small doubles need more than 300 characters in fixed notation,
// hence the larger buffer.
std::string shortest_f64_text(double v) {
  if (v == 0) return "0";
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Writes what parse_point_list reads, such as "0, 40; 120, 40", and each coordinate comes back as
// the same float.
std::string format_point_list(const std::vector<Point>& points) {
  std::string out;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i) out += "; ";
    out += shortest_f32_text(points[i].x);
    out += ", ";
    out += shortest_f32_text(points[i].y);
  }
  return out;
}

// ---- the checker -------------------------------------------------------------------------------

Json region_prop_value(const PropMap& overrides, const ControlNode& node, const Catalog&,
                       std::string_view name) {
  // The value a property would have after the write: the override first, then the node's own
  // value, then a default. An unknown name gives empty text.
  if (auto it = overrides.find(name); it != overrides.end()) return it->second;
  if (auto it = node.props.find(name); it != node.props.end()) return it->second;
  // Width and height defaults are fixed here and repeated as the fallbacks where
  // validate_region_props rescales points, so the two places must agree.
  if (name == "width") return 120;
  if (name == "height") return 80;
  const vesk_metadata::PropertyDef* def = vesk_metadata::metadata_find_property(node.type_name, name);
  if (!def) return "";
  const std::string_view text = vesk_pal::trim(def->default_value);
  // A default that reads as a finite number is returned as a number, because the range checks
  // refuse text; any other default stays as written.
  if (auto v = detail::parse_f64(text); v && std::isfinite(*v)) return *v;
  return def->default_value;
}

namespace {

bool type_ok(const vesk_metadata::PropertyDef& def, const Json& v) {
  const std::string& t = def.type;
  if (t == "Boolean") return v.is_boolean();
  if (t == "String" || t == "PointList" || t.starts_with("Reference<")) return v.is_string();
  if (t == "Float" || t == "Integer") {
    // radius is the one numeric property that also takes a word.
    if (def.name == "radius" && v.is_string() && v.get_ref<const std::string&>() == "Auto") return true;
    return v.is_number() && std::isfinite(v.get<double>());
  }
  if (t == "Color") {
    if (v.is_string() && v.get_ref<const std::string&>() == "transparent") return true;
    if (v.is_number()) {
      const double d = v.get<double>();
      // Whole numbers from the smallest signed to the largest unsigned 32-bit value pass, so a
      // packed colour may be given in either form.
      if (!std::isfinite(d) || d != std::floor(d) || d < -2147483648.0 || d > 4294967295.0) return false;
    }
    return vesk_render::parse_color(v).has_value();
  }
  const auto& enums = vesk_metadata::component_catalog().enums;
  if (auto it = enums.find(t); it != enums.end()) {
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    return std::find(it->second.begin(), it->second.end(), s) != it->second.end();
  }
  // A type that is neither handled above nor listed among the enums is not checked here.
  return true;
}

// Anything but text becomes empty text, which then fails the comparisons with the allowed choices.
std::string value_text(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// Both ends are allowed values.
struct Range {
  const char* name;
  double min, max;
};

}  // namespace

vesk_pal::Result<PropMap> validate_region_props(const Catalog& catalog, const ControlNode& node,
                                                const PropMap& overrides) {
  // Holds the overrides under the catalogue's property names, plus a path if it was given or had
  // to be rewritten. The node itself is not changed; the caller gets the map or an error. From the
  // range checks on, overrides and stored values are tested together, so a bad stored value also
  // fails a write that does not touch it.
  PropMap accepted;
  // 1. Keys: known, writable, well typed.
  for (const auto& [key, value] : overrides) {
    const vesk_metadata::PropertyDef* def = vesk_metadata::metadata_find_property(node.type_name, key);
    if (!def) return fail(cat("未知属性 ", key));
    if (!def->writable) return fail(cat(def->name, " 不可写"));
    if (!type_ok(*def, value)) return fail(cat(def->name, " 类型或值非法"));
    accepted.insert_or_assign(def->name, value);
  }
  auto would = [&](std::string_view name) { return region_prop_value(overrides, node, catalog, name); };
  // 2. Ranges.
  auto range = [&](const Range& r) -> vesk_pal::Status {
    const Json v = would(r.name);
    if (!v.is_number()) return fail(cat(r.name, " 必须是有限数"));
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < r.min || d > r.max)
      return fail(cat(r.name, " 超出范围 ", shortest_f64_text(r.min) + ".." + shortest_f64_text(r.max)));
    return {};
  };
  for (const Range& r : {Range{"intensity", 0, 1}, Range{"period", 0.1, 60}, Range{"stroke_width", 0.5, 512},
                         Range{"opacity", 0, 1}, Range{"layer", 0, 31}})
    VESK_TRY(range(r));
  {
    // Relies on the range check above, which has already shown that layer is a finite number.
    const double layer = would("layer").get<double>();
    if (layer != std::floor(layer)) return fail("layer 必须是整数");
  }
  if (const Json radius = would("radius"); !(radius.is_string() && radius.get_ref<const std::string&>() == "Auto"))
    VESK_TRY(range({"radius", 0, 64}));
  // The smallest width and height are above zero because the mapping of points divides by them.
  for (const Range& r : {Range{"left", -1000000, 1000000}, Range{"top", -1000000, 1000000},
                         Range{"width", 0.000001, 1000000}, Range{"height", 0.000001, 1000000}})
    VESK_TRY(range(r));
  // 3. Choices.
  const std::string shape = value_text(would("shape")), mode = value_text(would("mode"));
  if (shape != "rect" && shape != "ellipse" && shape != "polygon" && shape != "path") return fail("shape 非法");
  if (mode != "emit" && mode != "absorb") return fail("mode 非法");
  if (value_text(would("effect")) == "flow" && (shape != "path" || mode != "emit"))
    return fail("flow 仅支持 shape=path 且 mode=emit");
  if (value_text(would("align")) != "none") return fail("Region align 必须为 none");
  // 4. The point list.
  const Json path_value = would("path");
  if (!path_value.is_string()) return fail("path 必须是点列字符串");
  auto parsed = parse_point_list(path_value.get_ref<const std::string&>());
  if (!parsed) return fail(parsed.error());
  std::vector<Point> points = std::move(*parsed);
  // Narrowed to float like the points, so a default corner placed at w or h equals the bound it is
  // later compared with.
  const float w = static_cast<float>(would("width").get<double>());
  const float h = static_cast<float>(would("height").get<double>());
  // A path given in this write is taken in the coordinates of the new box: it is not rescaled, and
  // it may not be blank for a polygon or path.
  const bool sets_path = overrides.count("path") > 0;
  bool rewritten = false;
  // 5. Default, kept or rescaled points.
  if (points.empty() && (shape == "polygon" || shape == "path")) {
    if (sets_path) return fail("path 不得为空");
    // The default polygon is the whole box and the default path a level line through its middle; a
    // box of 120 by 80 gives "0, 40; 120, 40".
    points = shape == "polygon" ? std::vector<Point>{{0, 0}, {w, 0}, {w, h}, {0, h}}
                                : std::vector<Point>{{0, h / 2}, {w, h / 2}};
    rewritten = true;
  } else if (!sets_path && (overrides.count("width") || overrides.count("height")) && !points.empty()) {
    // Reads the size stored on the node, not the override, because the old points were laid out in
    // the old box.
    auto own = [&](const char* key, double fallback) {
      auto it = node.props.find(key);
      return it != node.props.end() && it->second.is_number() ? it->second.get<double>() : fallback;
    };
    const float ow = static_cast<float>(own("width", 120)), oh = static_cast<float>(own("height", 80));
    if (!(ow > 0) || !(oh > 0)) return fail("旧外框尺寸非法");
    // Divides first, so a point on the old edge has a ratio of exactly 1 and lands exactly on the
    // new edge; multiplying first could round it just outside and fail the box test below. Going
    // from width 120 to 240 moves x 30 to 60.
    for (Point& p : points) p = {w * (p.x / ow), h * (p.y / oh)};
    rewritten = true;
  }
  // 6. Inside the local box.
  for (const Point& p : points)
    if (!(p.x >= 0 && p.x <= w && p.y >= 0 && p.y <= h) || !std::isfinite(p.x) || !std::isfinite(p.y) ||
        std::fabs(p.x) > kCoordinateLimit || std::fabs(p.y) > kCoordinateLimit)
      return fail("path 点超出局部外框");
  // 7. Distinct points: only whether there are two or three matters, and the first two.
  auto same = [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; };
  // The first point that differs from points[0]. Repeats do not count: "0,0; 0,0; 5,5" has two
  // distinct points.
  const auto second = points.empty() ? points.end()
                                     : std::find_if(points.begin(), points.end(), [&](const Point& q) { return !same(q, points[0]); });
  const size_t distinct = points.empty() ? 0
                          : second == points.end() ? 1
                          : std::any_of(second, points.end(), [&](const Point& q) { return !same(q, points[0]) && !same(q, *second); })
                              ? 3
                              : 2;
  if (shape == "path" && distinct < 2) return fail("path 至少需要两个不同点");
  if (shape == "polygon") {
    if (distinct < 3) return fail("polygon 至少需要三个不同点");
    // second is a real element here, because a polygon with fewer than three distinct points has
    // already been refused.
    const Point p0 = points[0], p1 = *second;
    bool all_zero = true;
    for (const Point& q : points) {
      // The cross product of each point with the line from p0 to p1; it is zero for a point on
      // that line. For (0,0), (5,5), (10,10) all are zero and the polygon is refused; one point
      // off the line is enough to pass.
      const double c = static_cast<double>(q.y - p0.y) * static_cast<double>(p1.x - p0.x) -
                       static_cast<double>(q.x - p0.x) * static_cast<double>(p1.y - p0.y);
      all_zero = all_zero && c == 0;
    }
    if (all_zero) return fail("polygon 点不可共线");
    // A repeated closing point is dropped, since region_shape_path closes the polygon itself.
    // "0,0; 10,0; 10,10; 0,0" is stored as three points.
    if (points.front() == points.back()) {
      points.pop_back();
      rewritten = true;
    }
  }
  // 8.
  if (rewritten || sets_path) accepted.insert_or_assign("path", format_point_list(points));
  return accepted;
}

// ---- registration ------------------------------------------------------------------------------

std::string region_size_text(float width, float height) {
  // Converting a float outside the range of the integer is undefined in C++, so NaN, zero and
  // negatives become 0 and large values stop at the maximum. The bound as a float is 4294967296,
  // so whatever is below it fits.
  auto u32 = [](float v) -> uint32_t {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0f) return UINT32_MAX;
    return static_cast<uint32_t>(v);
  };
  // The result is compared with reference_size as text, so the comma and the single space matter:
  // "1920, 1080".
  return std::to_string(u32(width)) + ", " + std::to_string(u32(height));
}

vesk_pal::Result<BaseImage> resolve_base_image(const FormState& form, const Catalog& catalog,
                                               const ControlPath& region, std::string_view image) {
  auto path = find_control_path(form, image);
  if (!path) return fail(cat("Region 底图 ", image, " 不存在"));
  // Siblings have paths of equal length that differ at most in the last index: a Region at {2,0,3}
  // may use a picture at {2,0,1} but not one at {2,1}. The size test comes first, so std::equal
  // cannot run past the shorter path.
  if (path->size() != region.size() || region.empty() || !std::equal(region.begin(), region.end() - 1, path->begin()))
    return fail("Region 与底图必须位于同一父容器");
  const ControlNode& node = control_at_path(form, *path);
  if (node.type_name != "Image") return fail("target_image 必须引用 Image");
  SharedFormImage picture = form_image_get(form, prop_text(node, "source"));
  if (!picture) return fail("Region 底图无法解码");
  BaseImage b;
  b.natural_width = static_cast<float>(picture->width);
  b.natural_height = static_cast<float>(picture->height);
  // The box the picture itself fills inside its control, without the margins that fitting leaves.
  b.display = image_fit_rect(control_rect_at_path(form, catalog, *path), b.natural_width, b.natural_height,
                             prop_bool(node, catalog, "stretch"), prop_bool(node, catalog, "keep_aspect"));
  // Callers divide by the natural size and scale by the displayed size, so a zero in either is an
  // error here.
  if (picture->width <= 0 || picture->height <= 0 || !(b.display.width > 0) || !(b.display.height > 0))
    return fail("Region 底图显示尺寸为空");
  return b;
}

// Without a target picture this is the control's ordinary rectangle. With one, left, top and size
// are in pixels of the picture and are scaled to its displayed box: a picture 1000 wide shown 500
// wide puts left 200 at 100 from the picture's edge. A failure gives an empty rectangle, which the
// drawing code treats as nothing to show.
ChildRect region_rect(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  const ControlNode& n = control_at_path(form, path);
  const std::string target = prop_text(n, "target_image");
  if (target.empty()) return control_abs_rect(form, catalog, path);
  auto base = resolve_base_image(form, catalog, path, target);
  if (!base) return {};
  // A picture of another size would shift the Region to a different spot, so the rectangle is
  // empty until reference_size matches again.
  if (region_size_text(base->natural_width, base->natural_height) != prop_text(n, "reference_size")) return {};
  const ChildRect& d = base->display;
  const Size rs = control_effective_size(n, catalog);
  const float kx = d.width / base->natural_width, ky = d.height / base->natural_height;
  return {d.left + prop_number(n, catalog, "left") * kx, d.top + prop_number(n, catalog, "top") * ky, rs.width * kx,
          rs.height * ky};
}

// No value means the Region is in order; otherwise the text says why not. Passing no overrides
// makes the checker judge the stored properties alone.
std::optional<std::string> region_registration_error(const FormState& form, const Catalog& catalog,
                                                     const ControlPath& path) {
  const ControlNode& n = control_at_path(form, path);
  if (auto checked = validate_region_props(catalog, n, {}); !checked) return checked.error();
  const std::string target = prop_text(n, "target_image");
  if (target.empty()) return std::nullopt;
  auto base = resolve_base_image(form, catalog, path, target);
  if (!base) return base.error();
  const std::string size = region_size_text(base->natural_width, base->natural_height);
  if (size != prop_text(n, "reference_size")) return "底图尺寸需要重新配准：当前 " + size;
  return std::nullopt;
}

namespace {

std::string props_json(const PropMap& props) {
  Json o = Json::object();
  for (const auto& [k, v] : props) o[k] = v;
  return o.dump();
}

std::string rect_text(const ChildRect& r) {
  return shortest_f32_text(r.left) + "," + shortest_f32_text(r.top) + "," + shortest_f32_text(r.width) + "," +
         shortest_f32_text(r.height);
}

}  // namespace

// The form is const here, yet its cache is written. The key covers the Region's properties and the
// target picture's type, properties and rectangle, so moving or resizing the picture leads to a
// new check.
std::optional<std::string> region_registration_error_cached(const FormState& form, const Catalog& catalog,
                                                            const ControlPath& path) {
  const ControlNode& n = control_at_path(form, path);
  std::string key = props_json(n.props) + "|";
  const std::string target = prop_text(n, "target_image");
  // A target that is not found adds nothing to the key, so its later appearance changes the key
  // and the old error is not reused.
  if (auto image = target.empty() ? std::nullopt : find_control_path(form, target)) {
    const ControlNode& picture = control_at_path(form, *image);
    key += picture.type_name + "|" + props_json(picture.props) + "|" + rect_text(control_abs_rect(form, catalog, *image));
  }
  if (auto it = form.region_registration_cache.find(n.name); it != form.region_registration_cache.end() &&
                                                              it->second.first == key)
    return it->second.second;
  auto error = region_registration_error(form, catalog, path);
  form.region_registration_cache.insert_or_assign(n.name, std::pair{std::move(key), error});
  return error;
}

// Cache entries are found by Region name alone, so both are dropped together here.
void region_caches_forget(const FormState& form, std::string_view region) {
  form.region_outline_cache.erase(std::string(region));
  form.region_registration_cache.erase(std::string(region));
}

// Carries the stored points from the local box to the displayed one. With a local width of 120
// shown 60 wide at left 10, x 30 becomes 25. An empty rectangle or an unreadable path gives no
// points.
std::vector<Point> region_mapped_points(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  const ControlNode& n = control_at_path(form, path);
  const ChildRect r = region_rect(form, catalog, path);
  const Size rs = control_effective_size(n, catalog);
  if (!(r.width > 0) || !(r.height > 0) || !(rs.width > 0) || !(rs.height > 0)) return {};
  auto points = parse_point_list(prop_text(n, "path"));
  if (!points) return {};
  for (Point& p : *points) p = {p.x * r.width / rs.width + r.left, p.y * r.height / rs.height + r.top};
  return std::move(*points);
}

// The stroke is widened in local units and the finished outline is then scaled, so the line grows
// and shrinks with the picture, and unequal scales stretch it. It divides by rs, so callers must
// make sure that its sides are above zero.
std::optional<vesk_render::Path> region_stroked_polyline(const std::vector<std::vector<Point>>& pieces,
                                                         float stroke_width, const ChildRect& r, const Size& rs) {
  vesk_render::PathBuilder b;
  for (const auto& piece : pieces) {
    if (piece.empty()) continue;
    b.move_to(piece[0].x, piece[0].y);
    for (size_t i = 1; i < piece.size(); ++i) b.line_to(piece[i].x, piece[i].y);
  }
  auto open = b.finish();
  if (!open) return std::nullopt;
  vesk_render::CanvasPaint p;
  p.color = 0xFFFFFFFF;
  p.stroke = true;
  p.stroke_width = stroke_width;
  p.line_cap = 1;
  p.line_join = 1;
  auto outline = vesk_render::stroke_outline(*open, p);
  if (!outline) return std::nullopt;
  return vesk_render::path_transform(*outline, r.width / rs.width, r.height / rs.height, r.left, r.top);
}

std::optional<vesk_render::Path> region_shape_path(const FormState& form, const Catalog& catalog,
                                                   const ControlPath& path) {
  const ControlNode& n = control_at_path(form, path);
  const ChildRect r = region_rect(form, catalog, path);
  if (!(r.width > 0) || !(r.height > 0)) return std::nullopt;
  const std::string shape = prop_text_or_default(n, catalog, "shape");
  // The key holds the rectangle and all properties; registration is checked only when it misses.
  std::string key = rect_text(r) + "|" + props_json(n.props);
  if (auto it = form.region_outline_cache.find(n.name); it != form.region_outline_cache.end() &&
                                                        it->second.first == key)
    return it->second.second;
  if (region_registration_error(form, catalog, path)) return std::nullopt;
  std::optional<vesk_render::Path> outline;
  vesk_render::PathBuilder b;
  if (shape == "rect") {
    vesk_render::path_builder_push_rect(b, detail::ltrb(r));
    outline = b.finish();
  } else if (shape == "ellipse") {
    vesk_render::path_builder_add_arc(b, detail::ltrb(r), 0, 360, true);
    b.close();
    outline = b.finish();
  } else if (shape == "path") {
    // These points stay in local units, because region_stroked_polyline does the scaling. The
    // polygon branch below takes points that are already mapped.
    auto points = parse_point_list(prop_text(n, "path"));
    if (!points || points->empty()) return std::nullopt;
    outline = region_stroked_polyline({*points}, prop_number(n, catalog, "stroke_width"), r,
                                      control_effective_size(n, catalog));
  } else {
    const auto points = region_mapped_points(form, catalog, path);
    if (points.empty()) return std::nullopt;
    b.move_to(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) b.line_to(points[i].x, points[i].y);
    if (shape == "polygon") b.close();
    outline = b.finish();
  }
  if (!outline) return std::nullopt;
  // Only a finished outline is stored, so a Region that failed is tried again on the next call.
  // The key can be moved, but the outline is copied because it is also returned.
  form.region_outline_cache.insert_or_assign(n.name, std::pair{std::move(key), outline});
  return outline;
}

}  // namespace vesk_ui
