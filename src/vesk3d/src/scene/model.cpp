// The scene model's tables: node kinds with the property names they accept, diagnostic codes,
// the problem reports, and the lookups on a compiled scene.
#include <cmath>

#include "compiler.h"
#include "vesk-pal/text.h"

namespace vesk3d {

namespace {

using scene::KindRow;

// Rows in table order; Mark (25) stands before Scenario (23) and Step (24).
const std::vector<KindRow>& kind_rows() {
  // Built on the first call and never changed afterwards, so the row pointers and spans handed out
  // by the lookups further down stay valid as long as the table lives.
  static const std::vector<KindRow> rows = {
      {"Group", NodeKind::Group, {}},
      {"Part", NodeKind::Part, {"source", "object"}},
      {"Device3D", NodeKind::Device3D, {"source", "object", "states", "effect"}},
      {"Param", NodeKind::Param, {"type", "default", "unit", "min", "max", "zh"}},
      {"State", NodeKind::State, {"type", "default", "unit", "min", "max", "zh"}},
      {"Port", NodeKind::Port, {"position", "direction", "medium", "diameter"}},
      {"Joint", NodeKind::Joint, {"target", "kind", "axis", "rate", "value", "min", "max", "speed"}},
      {"Box", NodeKind::Box, {"width", "height", "depth"}},
      {"Cylinder", NodeKind::Cylinder,
       {"radius", "radius_top", "radius_bottom", "height", "segments", "open_ended"}},
      {"Cone", NodeKind::Cone, {"radius", "height", "segments", "open_ended"}},
      {"Sphere", NodeKind::Sphere, {"radius", "segments", "rings"}},
      {"Plane", NodeKind::Plane, {"width", "height"}},
      {"Floor", NodeKind::Floor, {"width", "depth", "points", "holes"}},
      {"Torus", NodeKind::Torus, {"radius", "tube", "segments", "tube_segments"}},
      {"Lathe", NodeKind::Lathe, {"points", "segments"}},
      {"Tube", NodeKind::Tube, {"points", "radius", "segments"}},
      {"Extrude", NodeKind::Extrude, {"points", "holes", "height"}},
      {"Wall", NodeKind::Wall, {"points", "closed", "thickness", "height"}},
      {"Opening", NodeKind::Opening, {"at", "width", "height", "sill"}},
      {"Pipe3D", NodeKind::Pipe3D,
       {"start", "end", "via", "radius", "diameter", "bend_radius", "segments", "medium", "flowing",
        "flow_speed", "supports"}},
      {"Path", NodeKind::Path, {"points", "closed", "smooth", "spawn"}},
      {"Reference", NodeKind::Reference, {"source", "scale", "scale_from", "origin", "opacity", "tolerance"}},
      {"Mark", NodeKind::Mark, {"pixel", "box", "of"}},
      {"Scenario", NodeKind::Scenario, {}},
      {"Step", NodeKind::Step, {"at", "set", "value"}},
      {"Model", NodeKind::Model, {"source", "unit", "up", "origin"}},
      {"Label3D", NodeKind::Label3D,
       {"text", "subtitle", "size", "color", "background", "border_color", "style", "accent",
        "avoid_overlap", "max_distance", "priority", "leader_height"}},
      {"Assert", NodeKind::Assert, {"check", "message"}},
      {"AmbientLight", NodeKind::AmbientLight, {"color", "intensity"}},
      {"DirectionalLight", NodeKind::DirectionalLight, {"color", "intensity", "position"}},
      {"PointLight", NodeKind::PointLight, {"color", "intensity", "range"}},
      {"SpotLight", NodeKind::SpotLight,
       {"color", "intensity", "range", "direction", "inner_angle", "outer_angle"}},
  };
  return rows;
}

// Accepted by the kinds in the table except those that takes_own_names_only picks out.
constexpr std::string_view kCommonProperties[] = {
    "position", "rotation", "scale", "yaw",  "visible", "pickable", "tag",    "public",
    "dimensions", "on",     "beside", "align", "snap",  "follow",   "on_plan"};

constexpr std::string_view kMaterialProperties[] = {
    "color",    "opacity",  "transparent",    "metalness",     "roughness",
    "emissive", "shading",  "map",            "normal_map",    "metal_rough_map",
    "occlusion_map", "cast_shadow", "receive_shadow", "uv_scale", "clearcoat"};

// For these kinds the row is the whole vocabulary. That is why Port lists `position` itself, and
// why `visible` on an Opening is reported as an unknown property.
bool takes_own_names_only(NodeKind k) {
  switch (k) {
    case NodeKind::Param: case NodeKind::State: case NodeKind::Port: case NodeKind::Joint:
    case NodeKind::Opening: case NodeKind::Scenario: case NodeKind::Step: case NodeKind::Mark:
    case NodeKind::Assert:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Decides whether allowed_property_names adds the material names. Model is included because
// dress_mesh_node hands such settings on to the imported meshes.
bool is_material_kind(NodeKind k) {
  switch (k) {
    case NodeKind::Box: case NodeKind::Cylinder: case NodeKind::Cone: case NodeKind::Sphere:
    case NodeKind::Plane: case NodeKind::Floor: case NodeKind::Torus: case NodeKind::Lathe:
    case NodeKind::Tube: case NodeKind::Extrude: case NodeKind::Wall: case NodeKind::Pipe3D:
    case NodeKind::Model:
      return true;
    default:
      return false;
  }
}

const char* node_kind_name(NodeKind kind) {
  // Root has no row in the table, so it is answered before the search.
  if (kind == NodeKind::Root) return "Root";
  for (const KindRow& row : kind_rows())
    if (row.kind == kind) return row.name.data();  // the literals are NUL-terminated
  return "Root";
}

const char* problem_code_text(ProblemCode code) {
  // Indexed by the enum's value, so the entries must follow the declaration order of ProblemCode,
  // which is not numeric: SCALE_002 stands well before SCALE_001.
  static constexpr const char* kTexts[] = {
      "V3D_TYPE_001",  "V3D_TYPE_002",  "V3D_NAME_001",   "V3D_PROP_001",   "V3D_PROP_002",
      "V3D_VALUE_001", "V3D_EXPR_001",  "V3D_EXPR_002",   "V3D_MAP_001",    "V3D_SCALE_002",
      "V3D_POLY_001",  "V3D_WALL_001",  "V3D_PART_001",   "V3D_PART_002",   "V3D_MODEL_001",
      "V3D_MODEL_002", "V3D_MODEL_003", "V3D_REL_001",    "V3D_REL_002",    "V3D_REL_003",
      "V3D_REL_004",   "V3D_REL_005",   "V3D_PORT_001",   "V3D_PORT_002",   "V3D_REF_001",
      "V3D_PLACE_001", "V3D_PLACE_002", "V3D_PLACE_003",  "V3D_SCALE_001",  "V3D_UNIT_001",
      "V3D_PIPE_001",  "V3D_PIPE_002",  "V3D_PIPE_003",   "V3D_MARK_001",   "V3D_MARK_002",
      "V3D_ASSERT_001", "V3D_ASSERT_002"};
  // Checks the length only; two swapped entries would still compile. A new code needs its text at
  // the matching position and a new count here.
  static_assert(std::size(kTexts) == 37);
  return kTexts[static_cast<size_t>(code)];
}

SceneDefNode def_node_new(std::string type, std::string name) {
  SceneDefNode out;
  out.type = std::move(type);
  out.name = std::move(name);
  return out;
}

// Linear search for an exact path, null when there is none. The pointer points into the caller's
// vector and is good only until that vector is changed.
const SceneDevice* scene_find_device(const std::vector<SceneDevice>& devices, std::string_view path) {
  for (const SceneDevice& d : devices)
    if (d.path == path) return &d;
  return nullptr;
}

// Climbs from the node through its parents to the nearest Part or Device3D in scene space, and
// gives its device with the node's path below it. For node pump/body/bolt under device pump the
// relative path is body/bolt; for pump itself it is empty.
NodeDevice device_of_node(const CompiledScene& scene, size_t node) {
  NodeDevice out;
  if (node >= scene.nodes.size()) return out;
  const std::string& full = scene.nodes[node].path;
  // Stays the answer when no device is found.
  out.relative_path = full;
  for (std::optional<size_t> at = node; at && *at < scene.nodes.size(); at = scene.nodes[*at].parent) {
    const SceneNode& n = scene.nodes[*at];
    // Instances outside scene space are passed over, so the climb goes on to the one they stand
    // in.
    if ((n.kind != NodeKind::Part && n.kind != NodeKind::Device3D) || !n.in_scene_space) continue;
    out.device = scene_find_device(scene.devices, n.path);
    // The nearest instance in scene space settles the matter: without a device entry the result
    // has a null device and the full path, and no further ancestor is tried.
    if (!out.device) return out;
    // The slash is checked as well as the prefix; without it device pump would also claim
    // pump2/body.
    if (full.size() > n.path.size() + 1 && full.compare(0, n.path.size(), n.path) == 0 &&
        full[n.path.size()] == '/') {
      out.relative_path = full.substr(n.path.size() + 1);
    } else if (full == n.path) {
      out.relative_path.clear();
    }
    return out;
  }
  return out;
}

// Spreads hues by the fractional part of n times 0.618034, so neighbouring numbers land far apart
// on the colour circle, and converts from hue, saturation and value. For n = 0: hue 0, v 0.95, s
// 0.55, so red is 242, green and blue are 109, and the result is 0x6D6DF2.
uint32_t palette_color(uint64_t n) {
  float product = static_cast<float>(n) * 0.618034f;
  float f = product - std::floor(product);
  float h = f * 6;
  float i = std::floor(h);
  // Value steps through 0.95, 0.80 and 0.65 once every three numbers, saturation through 0.55,
  // 0.75 and 0.95 at each number, so nine numbers in a row get nine different pairs.
  float v = 0.95f - 0.15f * static_cast<float>((n / 3) % 3);
  float s = 0.55f + 0.2f * static_cast<float>(n % 3);
  float p = (1 - s) * v, q = (1 - s * (h - i)) * v, t = (1 - s * (1 - (h - i))) * v;
  float r, g, b;
  // Each sixth of the circle decides which channel holds the full value v, which the low value p,
  // and which the ramp between them (q falling, t rising).
  switch (static_cast<int>(i) % 6) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  // Rounds to the nearest step and clamps to 0..255, so a channel cannot spill into its neighbour
  // when packed.
  auto byte = [](float c) {
    float x = std::round(c * 255);
    return static_cast<uint32_t>(x < 0 ? 0 : x > 255 ? 255 : x);
  };
  // Red goes in the lowest byte and the top byte stays zero.
  return byte(r) | byte(g) << 8 | byte(b) << 16;
}

namespace scene {

std::span<const KindRow> node_kind_table() { return kind_rows(); }

// The match is exact and case-sensitive. Null means an unknown type, which compile_scene_node
// turns into a Type001 error with a hint.
const KindRow* find_node_kind(std::string_view name) {
  for (const KindRow& row : kind_rows())
    if (row.name == name) return &row;
  return nullptr;
}

// Builds the lists for all kinds once and returns a reference into them. Names stand in the order
// common, material, own; closest_name keeps the first of equally close candidates, so a tie in a
// hint goes to the earlier group. Box gets 15 + 15 + 3 = 33 names, Mark only its 3.
const std::vector<std::string>& allowed_property_names(NodeKind kind) {
  static const auto tables = [] {
    // Indexed by the enum's value: 32 rows plus Root, whose list stays empty. The size must grow
    // with the enum, or a new kind would index past the end.
    std::array<std::vector<std::string>, 33> out;
    for (const KindRow& row : kind_rows()) {
      std::vector<std::string>& names = out[static_cast<size_t>(row.kind)];
      if (!takes_own_names_only(row.kind)) {
        names.assign(std::begin(kCommonProperties), std::end(kCommonProperties));
        if (is_material_kind(row.kind))
          names.insert(names.end(), std::begin(kMaterialProperties), std::end(kMaterialProperties));
      }
      names.insert(names.end(), row.own.begin(), row.own.end());
    }
    return out;
  }();
  return tables[static_cast<size_t>(kind)];
}

// Name and line are copied out of the block, so the report does not depend on the block staying
// alive.
void report_scene_problem(std::vector<SceneProblem>& problems, ProblemCode code, Severity severity,
                          const SceneDefNode& def, std::string message,
                          std::optional<std::string> hint) {
  SceneProblem p;
  p.node = def.name;
  p.message = std::move(message);
  p.hint = std::move(hint);
  p.code = code;
  p.line = def.line;
  p.severity = severity;
  problems.push_back(std::move(p));
}

void report_scene_error(std::vector<SceneProblem>& problems, ProblemCode code,
                        const SceneDefNode& def, std::string message,
                        std::optional<std::string> hint) {
  report_scene_problem(problems, code, Severity::Error, def, std::move(message), std::move(hint));
}

void report_value_problem(std::vector<SceneProblem>& problems, const SceneDefNode& def,
                          std::string_view property, std::string_view message) {
  // The code is chosen by the message's first word, 表达式 (expression), so rewording a message that
  // starts with it also changes the code reported.
  ProblemCode code = message.starts_with("表达式") ? ProblemCode::Expr001 : ProblemCode::Value001;
  report_scene_error(problems, code, def,
                     vesk_pal::cat(def.type, " ", def.name, " 的属性 ", property, "：", message));
}

// Wraps the closest name as a question for the user; no hint at all when closest_name finds
// nothing near enough.
std::optional<std::string> did_you_mean(std::string_view written,
                                        std::span<const std::string> candidates) {
  std::optional<std::string> best = closest_name(written, candidates);
  if (!best) return std::nullopt;
  return vesk_pal::cat("是不是 ", *best, "？");
}

}  // namespace scene

const char* param_type_name(ParamType type) {
  switch (type) {
    case ParamType::Float: return "Float";
    case ParamType::Integer: return "Integer";
    case ParamType::Boolean: return "Boolean";
    case ParamType::String: return "String";
    case ParamType::Color: return "Color";
  }
  // Reached only by a value outside the enum.
  return "Float";
}

// Float and Integer share the number 0 through the default branch; Color starts as opaque white.
ExprValue scene_param_default(ParamType type) {
  switch (type) {
    case ParamType::Boolean: return ExprValue::boolean(false);
    case ParamType::String: return ExprValue::text("");
    case ParamType::Color: return ExprValue::color({1, 1, 1, 1});
    default: return ExprValue::number(0);
  }
}

}  // namespace vesk3d
