// What a node looks like: the surface material of the shape kinds and models, the settings of
// the four lights, and the label of a Label3D. Bad values are reported and keep their defaults.
#include <algorithm>
#include <cmath>
#include <limits>

#include "readers.h"
#include "vesk-pal/text.h"
#include "vesk3d/geom/hash.h"

namespace vesk3d::scene {

namespace {

using vesk_pal::cat;

// A number property clamped to [lo, hi]; absent or unusable gives `fallback`.
float clamped_number(const PropertySite& at, std::string_view name, float fallback, float lo, float hi) {
  // The fallback passes through the clamp as well, so a default outside [lo, hi] would be pulled
  // in too. A metalness written as 1.5 comes out as 1.
  return std::clamp(read_shape_number(at, name, fallback), lo, hi);
}

// A colour property, reported when unreadable; none when absent or unreadable.
std::optional<LiveColor> reported_color(const PropertySite& at, std::string_view name) {
  std::optional<vesk_pal::Result<LiveColor>> c = read_color(at, name);
  // Two layers are peeled here: the outer optional says whether the property was written, the
  // inner Result whether it could be read. Only the second failure is worth a report.
  if (!c) return std::nullopt;
  if (!*c) {
    report_value_problem(at.problems, at.def, name, c->error());
    return std::nullopt;
  }
  return std::move(**c);
}

// The uv repeat: one number for both directions, or [u, v].
void read_uv_scale(const PropertySite& at, SceneNode& node) {
  std::optional<SceneValue> v = find_property(at, "uv_scale");
  if (!v) return;
  const SceneList* list = v->list();
  // A list of any other length skips this block and goes on to the single-number test below. In
  // each failing case node.uv_scale is left as it was.
  if (list && list->size() == 2) {
    std::optional<float> u = plain_number((*list)[0]), w = plain_number((*list)[1]);
    if (u && w) {
      node.uv_scale = {*u, *w};
    } else {
      report_value_problem(at.problems, at.def, "uv_scale", "要写成 [u, v] 两个数");
    }
    return;
  }
  if (std::optional<float> n = plain_number(*v)) {
    node.uv_scale = {*n, *n};
  } else {
    report_value_problem(at.problems, at.def, "uv_scale", "要写成数或 [u, v]");
  }
}

// A texture map named by a project path; the file is read now and decoded when drawn.
void read_map(SceneCompiler& c, const PropertySite& at, std::string_view name, SharedTexture& out) {
  std::optional<std::string> path = read_text(at, name);
  if (!path) return;
  // The base version of this call also fails for a file above kMaxPictureBytes, so an oversized
  // picture ends in the same Map001 report as a missing one.
  auto bytes = c.file_source.read_picture_bytes(*path);
  if (!bytes) {
    const SceneDefNode& def = at.def;
    std::string message = name == "map"
                              ? cat(def.type, " ", def.name, " 的贴图 map = \"", *path, "\" 读不了：", bytes.error())
                              : cat(def.type, " ", def.name, " 的贴图 ", name, " = \"", *path, "\" 读不了：", bytes.error());
    report_scene_error(c.problems, ProblemCode::Map001, def, std::move(message),
                       cat(name, " 是工程里的相对路径，PNG 或 JPEG"));
    return;
  }
  // Assigned only after a successful read, so a failed map leaves the slot untouched and the rest
  // of the material is still compiled.
  out = texture_of_bytes(*path, std::move(*bytes));
}

// A label text as written: a string unchanged, any other value as its compact JSON text.
std::optional<std::pair<std::string, TextTemplate>> read_label_text(const PropertySite& at, std::string_view name) {
  auto it = at.props.find(name);
  if (it == at.props.end()) return std::nullopt;
  const nlohmann::json& j = *it->second;
  // The property is taken from the raw JSON because numbers and other values are accepted: 5
  // becomes the text "5". The replace handler substitutes invalid UTF-8, where the default handler
  // would throw.
  std::string source = j.is_string() ? j.get<std::string>() : j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto parsed = parse_text_template(source);
  if (!parsed) {
    report_value_problem(at.problems, at.def, name, parsed.error());
    return std::nullopt;
  }
  return std::pair{std::move(source), std::move(*parsed)};
}

// Nearest whole number, halves away from zero, saturated to i32 (not-a-number is 0).
int32_t saturated_round(float v) {
  // Converting a NaN to an integer is undefined, and NaN would fail both range tests below, so it
  // is caught first.
  if (std::isnan(v)) return 0;
  // A double holds both int32 limits exactly, while a float cannot represent 2147483647. So 2.5
  // gives 3, -2.5 gives -3, and 3e9 saturates to 2147483647.
  double r = std::round(static_cast<double>(v));
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

}  // namespace

SharedTexture texture_of_bytes(std::string name, Bytes bytes) {
  auto texture = std::make_shared<TextureRef>();
  texture->name = std::move(name);
  // The hash must be taken before the next line moves the bytes away.
  texture->content_hash = siphash13(bytes);
  texture->bytes = std::make_shared<const Bytes>(std::move(bytes));
  return texture;
}

// Colour, opacity and shading are written only when a usable value was given, while the clamped
// numbers and the flags are always overwritten, with the defaults named here.
void read_node_material(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node) {
  PropertySite at{c.problems, def, props};
  if (std::optional<LiveColor> color = reported_color(at, "color")) node.color = std::move(*color);
  if (std::optional<LiveNumber> opacity = read_live_number(at, "opacity")) node.opacity = std::move(*opacity);
  node.metalness = clamped_number(at, "metalness", 0, 0, 1);
  node.roughness = clamped_number(at, "roughness", 0.7f, 0, 1);
  node.emissive = clamped_number(at, "emissive", 0, 0, 4);
  node.clearcoat = clamped_number(at, "clearcoat", 0, 0, 1);
  read_uv_scale(at, node);
  node.cast_shadow = read_fixed_bool(at, "cast_shadow", true);
  node.receive_shadow = read_fixed_bool(at, "receive_shadow", true);
  read_map(c, at, "map", node.map);
  read_map(c, at, "normal_map", node.normal_map);
  read_map(c, at, "metal_rough_map", node.metal_rough_map);
  read_map(c, at, "occlusion_map", node.occlusion_map);
  bool transparent = read_fixed_bool(at, "transparent", false);
  // fixed() gives null for an opacity that is not constant. Such a node counts as transparent,
  // since its value may fall below 1 later. A fixed 0.5 is transparent, a fixed 1 only when the
  // flag asks for it. Opacity must therefore be read before this point.
  const float* opacity = node.opacity.fixed();
  node.transparent = transparent || !opacity || *opacity < 1;
  if (std::optional<std::string> text = read_text(at, "shading")) {
    static constexpr std::pair<std::string_view, SceneShading> kShading[] = {
        {"flat", SceneShading::Flat}, {"lit", SceneShading::Lit}, {"pbr", SceneShading::Pbr}};
    // The match is exact and case-sensitive: "PBR" is reported and node.shading stays as it was.
    auto it = std::find_if(std::begin(kShading), std::end(kShading), [&](const auto& row) { return row.first == *text; });
    if (it != std::end(kShading)) {
      node.shading = it->second;
    } else {
      report_value_problem(c.problems, def, "shading", "要写成 flat、lit 或 pbr，得到 " + *text);
    }
  }
}

// Settings build up by kind: all lights take colour and intensity, point and spot lights add a
// range, and only spot lights go on to direction and cone angles.
void read_node_light(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node) {
  PropertySite at{c.problems, def, props};
  if (std::optional<vesk_pal::Result<LiveColor>> color = read_color(at, "color")) {
    // An unreadable colour and a live one get the same report, because a light stores plain RGB.
    // The alpha is dropped.
    if (*color && (*color)->fixed()) {
      const Vec4& rgba = *(*color)->fixed();
      node.light_color = {rgba[0], rgba[1], rgba[2]};
    } else {
      report_value_problem(c.problems, def, "color", "灯光的颜色要写成固定的 \"#RRGGBB\"");
    }
  }
  node.intensity = std::max(read_shape_number(at, "intensity", 1), 0.0f);
  if (node.kind != NodeKind::PointLight && node.kind != NodeKind::SpotLight) return;
  node.range = std::max(read_shape_number(at, "range", 25), 0.0f);
  if (node.kind != NodeKind::SpotLight) return;
  if (std::optional<SceneValue> v = find_property(at, "direction")) {
    if (std::optional<Vec3> d = read_vec3(*v)) {
      // Stored as written, without normalising.
      node.direction = *d;
    } else {
      report_value_problem(c.problems, def, "direction", "要写成 [x, y, z]");
    }
  }
  node.inner_angle = clamped_number(at, "inner_angle", 20, 1, 89);
  // The inner angle is the lower bound, so it has to be read first. With inner_angle 50 and no
  // outer_angle, the default 35 is raised to 50. The inner limit of 89 stays below 89.5, which
  // keeps the bounds in the order std::clamp requires.
  node.outer_angle = clamped_number(at, "outer_angle", 35, node.inner_angle, 89.5f);
}

// The label is built in a local and stored on the last line, so a missing or unparsable text
// leaves node.label unset.
void read_label3d(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node) {
  PropertySite at{c.problems, def, props};
  if (!props.count("text")) {
    report_scene_error(c.problems, ProblemCode::Value001, def, cat("Label3D ", def.name, " 缺少 text"),
                       "text = \"T-101  {tank1.level} m\"");
    return;
  }
  auto text = read_label_text(at, "text");
  if (!text) return;
  SceneLabel label;
  label.text_source = std::move(text->first);
  label.text = std::move(text->second);
  // Unlike the main text, a bad subtitle is reported and left out, and the label survives.
  if (auto subtitle = read_label_text(at, "subtitle")) {
    label.subtitle_source = std::move(subtitle->first);
    label.subtitle = std::move(subtitle->second);
  }
  if (std::optional<std::string> style = read_text(at, "style")) {
    if (*style == "callout") {
      label.style = LabelStyle::Callout;
    } else if (*style != "plain") {
      report_value_problem(c.problems, def, "style", "要写成 plain 或 callout，得到 " + *style);
    }
  }
  // Settled before the rest because the defaults for size, background, avoid_overlap and
  // leader_height depend on it.
  const bool callout = label.style == LabelStyle::Callout;
  label.size = clamped_number(at, "size", callout ? 13 : 14, 6, 72);
  label.color = LiveColor(Vec4{0.96f, 0.97f, 0.98f, 1.0f});
  if (std::optional<vesk_pal::Result<LiveColor>> color = read_color(at, "color")) {
    if (*color) {
      label.color = std::move(**color);
    } else {
      report_value_problem(c.problems, def, "color", color->error());
      // An unreadable colour gives pure white, not the slightly grey default used when none is
      // written.
      label.color = LiveColor(Vec4{1, 1, 1, 1});
    }
  }
  // An absent background gets the style's default panel colour. The words none and transparent
  // leave it unassigned, as does an unreadable colour after its report.
  if (!props.count("background")) {
    label.background = LiveColor(callout ? Vec4{0.055f, 0.085f, 0.125f, 0.84f} : Vec4{0.06f, 0.09f, 0.16f, 0.78f});
  } else if (std::optional<SceneValue> v = find_property(at, "background")) {
    // A value that is not text gives an empty word, matches neither keyword and goes on to
    // color_of.
    std::string_view word = v->text() ? vesk_pal::trim_unicode(*v->text()) : std::string_view();
    if (word != "none" && word != "transparent") {
      auto color = color_of(*v);
      if (color) {
        label.background = std::move(*color);
      } else {
        report_value_problem(c.problems, def, "background", color.error());
      }
    }
  }
  label.border_color = reported_color(at, "border_color");
  label.accent = reported_color(at, "accent");
  label.avoid_overlap = read_fixed_bool(at, "avoid_overlap", callout);
  if (props.count("max_distance")) {
    float d = read_shape_number(at, "max_distance", 0);
    // Zero or a negative distance leaves max_distance unset.
    if (d > 0) label.max_distance = d;
  }
  label.priority = saturated_round(read_shape_number(at, "priority", 0));
  label.leader_height = clamped_number(at, "leader_height", callout ? 44 : 0, 0, 240);
  node.label = std::move(label);
}

}  // namespace vesk3d::scene
