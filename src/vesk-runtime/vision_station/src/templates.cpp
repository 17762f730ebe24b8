// The station's side of shape-template matching: the parameters taken from its properties,
// the published form of the matches (JSON, part markers, glue paths), and the template file.
#include <algorithm>
#include <charconv>
#include <numbers>
#include <cmath>
#include <cstdlib>

#include "vesk-runtime-vision/inspect.h"

namespace vesk_runtime {

namespace {

// Converts between JSON and the structs of the matcher. template_file_parse tries a library and
// then a bare pyramid; library_of, pyramid_of and level_of descend through the text, and one bad
// value anywhere rejects it whole. template_library_text writes a form these parsers accept.
// station_match_params, by contrast, forces property values into range instead of refusing them,
// and match_publish turns one list of matches into three outputs with the same numbering.
std::optional<double> number_of(const Json* v) {
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

// A 32-bit float as the JSON number of its shortest decimal form (0.1f is written 0.1).
Json f32_json(float f) {
  // JSON has no infinity or NaN; they become null, which f32_of does not take back.
  if (!std::isfinite(f)) return nullptr;
  // Widening 0.1f directly would write 0.10000000149011612. One byte is held back for the
  // terminator that strtod needs.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
  *r.ptr = 0;
  return std::strtod(buf, nullptr);
}

// The fields of a struct in their order, from the object form (every field, other keys
// skipped) or the positional form (exactly the fields).
std::optional<std::vector<const Json*>> fields(const Json& v, std::initializer_list<const char*> names) {
  std::vector<const Json*> out;
  if (v.is_array()) {
    // This form has no names to check, so only the count can reveal a mismatch.
    if (v.size() != names.size()) return std::nullopt;
    for (const Json& e : v) out.push_back(&e);
    return out;
  }
  if (!v.is_object()) return std::nullopt;
  for (const char* n : names) {
    auto it = v.find(n);
    if (it == v.end()) return std::nullopt;
    out.push_back(&*it);
  }
  return out;
}

// Takes whole numbers only: 3.0 is held as a float and is refused, as are negatives.
std::optional<uint32_t> u32_of(const Json& v) {
  if (v.is_number_unsigned()) {
    const uint64_t n = v.get<uint64_t>();
    if (n <= UINT32_MAX) return uint32_t(n);
  } else if (v.is_number_integer() && v.get<int64_t>() == 0) {
    // Zero may be held as a signed integer, as with "-0".
    return 0u;
  }
  return std::nullopt;
}

std::optional<float> f32_of(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  const float f = v.get<float>();
  if (!std::isfinite(f)) return std::nullopt;  // beyond a 32-bit float
  return f;
}

std::optional<ShapeTemplate> level_of(const Json& v) {
  auto f = fields(v, {"width", "height", "origin_x", "origin_y", "features"});
  if (!f) return std::nullopt;
  ShapeTemplate t;
  auto w = u32_of(*(*f)[0]), h = u32_of(*(*f)[1]);
  auto ox = f32_of(*(*f)[2]), oy = f32_of(*(*f)[3]);
  if (!w || !h || !ox || !oy || !(*f)[4]->is_array()) return std::nullopt;
  t.width = *w;
  t.height = *h;
  t.origin_x = *ox;
  t.origin_y = *oy;
  for (const Json& e : *(*f)[4]) {
    // A feature is exactly four numbers in the order x, y, gx, gy.
    if (!e.is_array() || e.size() != 4) return std::nullopt;
    float q[4];
    for (size_t i = 0; i < 4; ++i) {
      auto x = f32_of(e[i]);
      if (!x) return std::nullopt;
      q[i] = *x;
    }
    t.features.push_back({q[0], q[1], q[2], q[3]});
  }
  return t;
}

std::optional<PyramidShapeTemplate> pyramid_of(const Json& v) {
  auto f = fields(v, {"width", "height", "levels"});
  if (!f) return std::nullopt;
  PyramidShapeTemplate p;
  auto w = u32_of(*(*f)[0]), h = u32_of(*(*f)[1]);
  if (!w || !h || !(*f)[2]->is_array()) return std::nullopt;
  p.width = *w;
  p.height = *h;
  for (const Json& l : *(*f)[2]) {
    auto level = level_of(l);
    if (!level) return std::nullopt;
    p.levels.push_back(std::move(*level));
  }
  return p;
}

std::optional<TemplateLibrary> library_of(const Json& v) {
  auto f = fields(v, {"templates"});
  if (!f || !(*f)[0]->is_array()) return std::nullopt;
  TemplateLibrary lib;
  for (const Json& t : *(*f)[0]) {
    auto nt = fields(t, {"name", "template"});
    if (!nt || !(*nt)[0]->is_string()) return std::nullopt;
    auto shape = pyramid_of(*(*nt)[1]);
    if (!shape) return std::nullopt;
    lib.templates.push_back({(*nt)[0]->get<std::string>(), std::move(*shape)});
  }
  return lib;
}

}  // namespace

// A null pointer or a value of the wrong type takes the default; a number out of range moves to
// the nearest limit.
rizudurize::MatchParams station_match_params(const Json* min_score, const Json* max_matches, const Json* scale_min,
                                             const Json* scale_max) {
  rizudurize::MatchParams p;
  p.min_score = std::clamp(float(number_of(min_score).value_or(0.6)), 0.25f, 0.99f);
  // Negative or fractional counts leave this 20, while 0 becomes 1 and 500 becomes 100 in the
  // clamp below.
  uint64_t m = 20;
  if (max_matches && max_matches->is_number_unsigned()) m = max_matches->get<uint64_t>();
  else if (max_matches && max_matches->is_number_integer() && max_matches->get<int64_t>() >= 0)
    m = uint64_t(max_matches->get<int64_t>());
  p.max_matches = uint32_t(std::clamp<uint64_t>(m, 1, 100));
  p.scale_min = std::clamp(float(number_of(scale_min).value_or(1.0)), 0.5f, 2.0f);
  p.scale_max = std::clamp(float(number_of(scale_max).value_or(1.0)), 0.5f, 2.0f);
  // Keeps the range from being inverted: a minimum of 1.5 with a maximum of 1.0 becomes 1.5 to
  // 1.5.
  p.scale_max = std::max(p.scale_max, p.scale_min);
  p.use_region = false;
  p.angle_start = 0;
  p.angle_end = 360;
  p.scale_step = 0.05f;
  p.overlap = 0.6f;
  return p;
}

// The id, the marker number and the glue label count from 1 in the order of found, so the outputs
// can be matched up. JSON values are rounded; markers and glue points keep the position to float
// precision.
MatchPublish match_publish(const std::vector<rizudurize::ShapeMatch>& found, size_t template_count,
                           const std::optional<PlaneCalibration>& calibration,
                           const std::vector<std::pair<double, double>>& glue_path) {
  MatchPublish out;
  uint32_t n = 0;
  for (const rizudurize::ShapeMatch& m : found) {
    ++n;
    std::optional<std::pair<double, double>> mm;
    if (calibration)
      if (auto r = rizudurize::plane_calibration_pixel_to_mm(*calibration, m.x, m.y)) mm = *r;
    Json j{{"id", n},
           {"label", m.name},
           {"x", round_decimals(m.x, 1)},
           {"y", round_decimals(m.y, 1)},
           {"angle_deg", round_decimals(m.angle, 1)},
           {"scale", round_decimals(double(m.scale), 2)},
           {"score", round_decimals(double(m.score), 3)}};
    // Without a calibration, or when the point cannot be converted, the keys are left out rather
    // than set to null.
    if (mm) {
      j["x_mm"] = round_decimals(mm->first, 2);
      j["y_mm"] = round_decimals(mm->second, 2);
    }
    out.matches.push_back(std::move(j));
    PartMarker mk;
    // With a single template the name distinguishes nothing, so the marker goes without; the JSON
    // still carries it.
    mk.label = template_count > 1 ? m.name : std::string();
    if (mm) {
      mk.x_mm = float(mm->first);
      mk.y_mm = float(mm->second);
    }
    mk.number = n;
    mk.x = float(m.x);
    mk.y = float(m.y);
    mk.angle_deg = float(m.angle);
    mk.width = m.width;
    mk.height = m.height;
    mk.score = m.score;
    out.markers.push_back(std::move(mk));
    if (!glue_path.empty()) {
      InspectOverlay g;
      g.kind = InspectOverlay::Points;
      g.argb = 0xFFF59E0B;
      g.label = "Glue #" + std::to_string(n);
      const double a = m.angle * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
      // Rotates each offset by the match angle and moves it to the match: at 90 degrees (10, 0)
      // lands at (x, y + 10).
      for (auto [dx, dy] : glue_path) g.points.emplace_back(float(m.x + dx * c - dy * s), float(m.y + dx * s + dy * c));
      out.glue.push_back(std::move(g));
    }
  }
  return out;
}

// A replaced shape keeps its place in the list; a new name goes to the end.
void template_set_upsert(std::vector<NamedPartTemplate>& list, const std::string& name, PyramidShapeTemplate shape) {
  for (NamedPartTemplate& t : list)
    if (t.name == name) {
      t.shape = std::move(shape);
      return;
    }
  list.push_back({name, std::move(shape)});
}

std::optional<TemplateLibrary> template_library_parse(std::string_view text) {
  const auto j = json_parse_file_text(text);
  if (!j) return std::nullopt;
  return library_of(*j);
}

std::optional<PyramidShapeTemplate> pyramid_template_parse(std::string_view text) {
  const auto j = json_parse_file_text(text);
  if (!j) return std::nullopt;
  return pyramid_of(*j);
}

// The order matters only for an object that satisfies both forms: a library needs templates, a
// pyramid width, height and levels, and their array forms have one element and three. A bare
// pyramid becomes a list of one, named "part".
std::optional<std::vector<NamedPartTemplate>> template_file_parse(std::string_view text) {
  if (auto lib = template_library_parse(text)) return std::move(lib->templates);
  if (auto one = pyramid_template_parse(text)) {
    std::vector<NamedPartTemplate> list;
    template_set_upsert(list, "part", std::move(*one));
    return list;
  }
  return std::nullopt;
}

std::string template_library_text(const std::vector<NamedPartTemplate>& list) {
  Json templates = Json::array();
  for (const NamedPartTemplate& t : list) {
    Json levels = Json::array();
    for (const ShapeTemplate& l : t.shape.levels) {
      Json features = Json::array();
      // Features are written as plain arrays because that is the one form level_of reads.
      for (const auto& f : l.features) features.push_back({f32_json(f.x), f32_json(f.y), f32_json(f.gx), f32_json(f.gy)});
      levels.push_back(Json{{"width", l.width},
                            {"height", l.height},
                            {"origin_x", f32_json(l.origin_x)},
                            {"origin_y", f32_json(l.origin_y)},
                            {"features", std::move(features)}});
    }
    templates.push_back(
        Json{{"name", t.name}, {"template", Json{{"width", t.shape.width}, {"height", t.shape.height}, {"levels", std::move(levels)}}}});
  }
  // Invalid UTF-8 in a name is replaced, since the default handler would throw.
  return Json{{"templates", std::move(templates)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vesk_runtime
