// The per-frame walk of a compiled scene: visibility, placement with joints, materials, labels,
// lights, pipe flow, then the camera fit, device looks, badges, contact shadows, grid, axes and
// outlines.
#include "vesk3d/scene/eval.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "vesk-pal/text.h"
#include "vesk3d/geom/quat.h"

namespace vesk3d {

using vesk_pal::cat;

namespace {

// Magenta for a shape whose colour expression failed, so that the failure is visible in the
// picture.
constexpr Vec4 kMissingColor{1, 0, 1, 1};
constexpr Vec4 kWhite{1, 1, 1, 1};
// Used when a label does ask for an accent but its expression fails.
constexpr Vec4 kDefaultAccent{0.2f, 0.85f, 0.78f, 1};

// A fixed number returns without touching the environment. A failed expression is recorded and
// gives nullopt, leaving each caller to choose a fallback that suits it, such as 0 for a position
// or 1 for a scale.
std::optional<float> eval_number(const LiveNumber& v, const ExprEnv& env, std::string_view path,
                                 std::vector<std::string>& problems) {
  if (const float* f = v.fixed()) return *f;
  const LiveExpr& e = *v.expr();
  auto value = eval_scene_expr(*e.expr, env);
  if (!value) {
    report_expr_problem(problems, path, e.text, value.error());
    return std::nullopt;
  }
  auto n = expr_as_number(*value);
  if (!n) {
    report_expr_problem(problems, path, e.text, n.error());
    return std::nullopt;
  }
  return static_cast<float>(*n);
}

// `problems` may be null, in which case a failure is silent; label borders use this.
std::optional<Vec4> eval_color(const LiveColor& v, const ExprEnv& env, std::string_view path,
                               std::vector<std::string>* problems) {
  if (const Vec4* c = v.fixed()) return *c;
  const LiveExpr& e = *v.expr();
  auto value = eval_scene_expr(*e.expr, env);
  if (!value) {
    if (problems) report_expr_problem(*problems, path, e.text, value.error());
    return std::nullopt;
  }
  // There is no conversion from other kinds: a text that looks like a colour is still reported as
  // an error.
  if (!value->is_color()) {
    if (problems) report_expr_problem(*problems, path, e.text, cat("颜色表达式得到的是", expr_kind_name(*value)));
    return std::nullopt;
  }
  return value->as_color_unchecked();
}

// Failure counts as visible. Returning false would make a whole subtree vanish because of one bad
// expression.
bool eval_visible(const LiveBool& v, const ExprEnv& env, std::string_view path, std::vector<std::string>& problems) {
  if (const bool* b = v.fixed()) return *b;
  const LiveExpr& e = *v.expr();
  auto value = eval_scene_expr(*e.expr, env);
  if (!value) {
    report_expr_problem(problems, path, e.text, value.error());
    return true;
  }
  auto b = expr_as_bool(*value);
  if (!b) {
    report_expr_problem(problems, path, e.text, b.error());
    return true;
  }
  return *b;
}

// Each component falls back separately, so a broken y leaves x and z as written.
Vec3 eval_vec3(const LiveVec3& v, float fallback, const ExprEnv& env, std::string_view path,
               std::vector<std::string>& problems) {
  Vec3 out;
  for (int i = 0; i < 3; ++i) out[i] = eval_number(v[i], env, path, problems).value_or(fallback);
  return out;
}

// Short display form with at most two decimals: 3.0 gives "3", 2.5 gives "2.5" and 2.346 gives
// "2.35".
std::string number_text(double x) {
  if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : (x > 0 ? "inf" : "-inf");
  double r = std::round(x);
  // Values within 1e-9 of a whole number print as integers, which hides small arithmetic noise
  // such as 2.9999999999.
  if (std::fabs(x - r) < 1e-9) return cat(static_cast<long long>(r));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The decimal point stops the zero stripping before it can reach the integer part: 10.001 prints
  // as "10.00", shrinks to "10." and ends as "10".
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A small negative such as -0.001 has become "-0" by now.
  if (s == "-0") s = "0";
  return s;
}

std::string color_hex(const Vec4& c) {
  char buf[8];
  auto ch = [](float v) { return static_cast<int>(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f)); };
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", ch(c[0]), ch(c[1]), ch(c[2]));
  return buf;
}

// Unpacks 0xRRGGBB with full alpha: 0x22C55E has the bytes 34, 197 and 94, giving about 0.133,
// 0.773 and 0.369.
Vec4 rgb(uint32_t hex) {
  return {((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f, 1};
}

// Brightness is squeezed into 0.25 to 0.85 before `f` is applied, so black and white both end up
// as a muted grey. With f = 0.8 black gives 0.2 and white 0.68. Alpha is kept.
Vec4 grey(const Vec4& c, float f) {
  float g = ((0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]) * 0.6f + 0.25f) * f;
  return {g, g, g, c[3]};
}

// Blends the colour channels but keeps the alpha of `c`, so an item stays in the opaque or
// transparent group it was sorted into.
Vec4 toward(const Vec4& c, const Vec4& to, float t) {
  return {c[0] + (to[0] - c[0]) * t, c[1] + (to[1] - c[1]) * t, c[2] + (to[2] - c[2]) * t, c[3]};
}

// An axis-aligned box around the transformed mesh bounds; for a rotated item it can be larger than
// the mesh itself.
Aabb item_box(const DrawItem& item) { return aabb_transform(item.mesh->bounds(), item.model_matrix); }

// Carries the device's path and node, so the badge is tied to the device and not to the part that
// was drawn.
FrameLabel badge_label(std::string text, const Vec4& background, const SceneDevice& device, const Vec3& anchor) {
  FrameLabel l;
  l.text = std::move(text);
  l.name = device.path;
  l.color = kWhite;
  l.node_index = device.node;
  l.background = background;
  l.anchor = anchor;
  l.size = 14;
  return l;
}

// Flat, structural and light kinds are listed as exceptions. A newly added kind casts a contact
// shadow unless it is put in this list.
bool casts_contact_shadow(NodeKind k) {
  switch (k) {
    case NodeKind::Group: case NodeKind::Plane: case NodeKind::Floor: case NodeKind::Tube: case NodeKind::Extrude:
    case NodeKind::Wall: case NodeKind::Opening: case NodeKind::Pipe3D: case NodeKind::Label3D:
    case NodeKind::AmbientLight: case NodeKind::DirectionalLight: case NodeKind::PointLight:
    case NodeKind::SpotLight:
      return false;
    default: return true;
  }
}

// One mesh that the camera fit has to keep in view, with its world matrix. Sharing the mesh avoids
// copying its vertices.
struct Framing {
  SharedMesh mesh;
  Mat4 matrix;
};

// The distance at which every fitted point is in view (step 6.4 of the camera).
float fit_distance(const std::vector<Framing>& meshes, const Aabb& box, const Vec3& target, const Vec3& d,
                   const Vec3& up, float fov_rad, float aspect, bool ortho) {
  // Half the view height at distance 1, cut to 92 percent so that fitted points keep a margin from
  // the edge.
  float t = std::tan(fov_rad / 2) * 0.92f;
  float tw = std::max(aspect, 0.1f) * t;
  // Needs `up` not to be parallel to `d`; the caller swaps `up` near the poles for this reason.
  Vec3 right = normalize(cross(up, d));
  Vec3 up2 = cross(d, right);
  float dist = 0.1f;
  auto fit = [&](const Vec3& q) {
    Vec3 r = q - target;
    // `c` is how far the point lies toward the eye from the target; `x` and `v` are its sideways
    // and vertical offsets in the view.
    float c = dot(r, d), x = std::fabs(dot(r, right)), v = std::fabs(dot(r, up2));
    if (ortho) {
      // In an orthographic view the distance sets the size of the picture and depth doesn't shrink
      // anything, so `c` matters only for keeping the point in front of the eye.
      dist = std::max({dist, x / tw, v / t, c + 0.1f});
    } else {
      // A point is dist - c away from the eye and must satisfy x <= tw * (dist - c), which gives
      // dist >= c + x / tw. With a 90 degree field t is 0.92, so a point with v = 1.84 and c = 1
      // needs a distance of 3.
      dist = std::max({dist, c + x / tw, c + v / t});
    }
  };
  // With no meshes, as in a scene made of floors alone, the eight corners of the box are fitted.
  // The bits of `i` choose min or max on each axis.
  if (meshes.empty()) {
    for (int i = 0; i < 8; ++i)
      fit({(i & 1) ? box.max[0] : box.min[0], (i & 2) ? box.max[1] : box.min[1], (i & 4) ? box.max[2] : box.min[2]});
  } else {
    size_t total = 0;
    for (const Framing& f : meshes) total += f.mesh->positions.size();
    // Large scenes are sampled: 250000 vertices give a stride of 2. Each mesh restarts at its
    // first vertex, so small meshes still contribute.
    size_t k = std::max<size_t>(total / 100000, 1);
    for (const Framing& f : meshes)
      for (size_t i = 0; i < f.mesh->positions.size(); i += k) fit(mat4_transform_point(f.matrix, f.mesh->positions[i]));
  }
  return std::max(dist, 0.05f);
}

// Returns the first flow joint on the node that has a speed. `index` is written only when one is
// found.
const SceneJoint* find_flow_joint(const CompiledScene& scene, size_t node, size_t* index) {
  auto it = scene.joint_index.find(node);
  if (it == scene.joint_index.end()) return nullptr;
  for (size_t j : it->second) {
    const SceneJoint& joint = scene.joints[j];
    if (joint.kind == JointKind::Flow && joint.speed) {
      *index = j;
      return &joint;
    }
  }
  return nullptr;
}

// Outline lines of the flat-shaded opaque items, seen from `eye`.
void outline_lines(const std::vector<DrawItem>& draws, const Vec3& eye, std::vector<LineSegment>& lines) {
  for (const DrawItem& item : draws) {
    if (!item.unlit || item.transparent || !item.mesh || item.mesh->indices.size() > 180002) continue;
    // A matrix without an inverse, for example from a zero scale, leaves no way to bring the eye
    // into mesh space, so the item gets no outline.
    auto inverse = mat4_inverse(item.model_matrix);
    if (!inverse) continue;
    auto edges = outline_edges(item.mesh_key, *item.mesh);
    // Moving the eye into mesh space once lets the stored edge points and normals be tested as
    // they are, with no transform per edge.
    Vec3 local_eye = mat4_transform_point(*inverse, eye);
    Vec4 color{0.3f * item.color[0], 0.3f * item.color[1], 0.3f * item.color[2], 1};
    for (const OutlineEdge& e : *edges) {
      bool draw = true;
      // An edge with any other number of normals than two, such as an open border, is drawn
      // without a test.
      if (e.normals.size() == 2) {
        const Vec3 &a = e.normals[0], &b = e.normals[1];
        // 0.819 is about the cosine of 35 degrees, so faces that meet at a sharper bend than that
        // form a crease. This relies on unit normals. The edges of a box give 0 and are drawn from
        // every side.
        bool crease = dot(a, b) < 0.819f;
        // On a silhouette one of the two faces looks toward the eye and the other away, so this
        // part of the result changes with the camera.
        bool silhouette = (dot(a, local_eye - e.a) > 0) != (dot(b, local_eye - e.a) > 0);
        draw = crease || silhouette;
      }
      if (draw)
        lines.push_back({mat4_transform_point(item.model_matrix, e.a), mat4_transform_point(item.model_matrix, e.b),
                         color, false});
    }
  }
}

}  // namespace

// An expression can be evaluated several times in a frame, so an identical message is stored once.
// The cap on the list also bounds the linear search.
void report_expr_problem(std::vector<std::string>& problems, std::string_view path, std::string_view source,
                         std::string_view error) {
  if (problems.size() >= kMaxRuntimeProblems) return;
  std::string text = cat(path, "：表达式 `", source, "`：", error);
  if (std::find(problems.begin(), problems.end(), text) != problems.end()) return;
  problems.push_back(std::move(text));
}

std::string render_text_template(const TextTemplate& text, const ExprEnv& env, std::string_view path,
                                 std::vector<std::string>& problems) {
  std::string out;
  for (const TemplatePiece& piece : text.pieces) {
    if (const auto* lit = std::get_if<TemplateLiteral>(&piece)) {
      out += lit->text;
      continue;
    }
    const auto& e = std::get<TemplateExpression>(piece);
    auto value = eval_scene_expr(*e.expr, env);
    if (!value) {
      report_expr_problem(problems, path, e.source, value.error());
      // A failed piece leaves a mark in the text and the remaining pieces are still rendered.
      out += "?";
      continue;
    }
    switch (value->kind()) {
      case ExprKind::Text: out += value->as_text_unchecked(); break;
      case ExprKind::Bool: out += value->as_bool_unchecked() ? "true" : "false"; break;
      case ExprKind::Color: out += color_hex(value->as_color_unchecked()); break;
      case ExprKind::Number: out += number_text(value->as_number_unchecked()); break;
    }
  }
  return out;
}

// Looks for the name from the device's scope outward and then in the device's own values. For
// scope "a.b." and name "state" it tries a.b.state, then a.state. The bare name is tried only when
// the scope is empty.
std::string device_var_text(const ExprEnv& vars, const SceneDevice& device, std::string_view name) {
  std::string prefix = device.scope;
  if (!prefix.empty() && prefix.back() == '.') prefix.pop_back();
  while (true) {
    std::string key = prefix.empty() ? std::string(name) : cat(prefix, ".", name);
    // The nearest variable decides: if it is not text, the result is empty and no outer scope is
    // consulted.
    if (std::optional<ExprValue> v = vars.lookup(key)) return v->is_text() ? v->as_text_unchecked() : "";
    size_t dot_at = prefix.rfind('.');
    if (dot_at == std::string::npos) break;
    // Cuts off the innermost scope segment before the next try.
    prefix.resize(dot_at);
  }
  auto it = device.values.find(std::string(name));
  if (it != device.values.end() && it->second.is_text()) return it->second.as_text_unchecked();
  return "";
}

// Starts from built-in looks for known states and then lets the device's own entry for the state
// override them. nullopt means that the device has no looks and its items keep their colours.
std::optional<DeviceLook> device_look(const std::vector<SceneDevice>& devices, size_t index, const ExprEnv& vars) {
  if (index >= devices.size() || !devices[index].looks) return std::nullopt;
  const SceneDevice& device = devices[index];
  // State names are compared trimmed and in lower case, on both sides, so " Running" matches
  // "running".
  std::string state = vesk_pal::ascii_lower(vesk_pal::trim(device_var_text(vars, device, "state")));
  DeviceLook look;
  look.quality = vesk_pal::ascii_lower(device_var_text(vars, device, "quality"));
  const LookEffect d = device.effect;
  struct Row { const char* state; uint32_t color; bool device_effect; bool blink; };
  static constexpr Row kRows[] = {
      {"running", 0x22C55E, true, false},  {"warning", 0xF59E0B, true, false}, {"alarm", 0xEF4444, true, true},
      {"fault", 0xEF4444, true, true},     {"starting", 0x22C55E, true, true}, {"stopping", 0x22C55E, true, true},
  };
  // A state outside the table starts as grey with no effect, which leaves its items unchanged
  // unless an entry below says otherwise.
  look.color = rgb(0x9CA3AF);
  look.effect = LookEffect::None;
  if (state == "disabled") look.effect = LookEffect::Disabled;
  for (const Row& row : kRows) {
    if (state == row.state) {
      look.color = rgb(row.color);
      // The table supplies colour and blinking; the kind of effect is the device's own.
      look.effect = d;
      look.blink = row.blink;
    }
  }
  for (const StateLook& entry : *device.looks) {
    if (vesk_pal::ascii_lower(vesk_pal::trim(entry.name)) != state) continue;
    if (entry.color) {
      look.color = *entry.color;
      // A colour alone would have no visible result while the effect is None, so one is chosen
      // here: the device's effect, or Tint if it has none. An effect set earlier, such as
      // Disabled, stays.
      if (look.effect == LookEffect::None) look.effect = d == LookEffect::None ? LookEffect::Tint : d;
    }
    // Comes after the colour step so that an explicit effect wins over the one derived there.
    if (entry.effect) look.effect = *entry.effect;
    if (entry.blink) look.blink = *entry.blink;
    // The first matching entry is used; later ones with the same name are ignored.
    break;
  }
  return look;
}

Vec3 aabb_center(const Aabb& box) {
  return {(box.min[0] + box.max[0]) * 0.5f, (box.min[1] + box.max[1]) * 0.5f, (box.min[2] + box.max[2]) * 0.5f};
}

// 15 percent of the larger horizontal extent, never under 0.5: a scene of 10 by 4 gets axes of
// 1.5, one of 2 by 2 gets 0.5. Height plays no part.
float axis_length_for_bounds(const Aabb& box) {
  if (box.empty()) return 3;
  Vec3 s = aabb_size(box);
  float z = std::isnan(s[2]) ? s[0] : s[2];
  return std::max(0.15f * std::max({s[0], z, 1.0f}), 0.5f);
}

// Builds the node's matrix relative to its parent, without joints, which callers multiply on
// afterwards. Failed components take 0, or 1 for scale, so there is a usable matrix in each case.
Mat4 node_local_transform(const CompiledScene& scene, size_t index, const ExprEnv& vars,
                          std::vector<std::string>& problems) {
  const SceneNode& node = scene.nodes[index];
  ScopedEnv env(vars, node.scope);
  Vec3 angles = eval_vec3(node.rotation, 0, env, node.path, problems) * kDegToRad;
  Mat4 m = compose_trs(eval_vec3(node.position, 0, env, node.path, problems), quat_from_euler_xyz(angles),
                       eval_vec3(node.scale, 1, env, node.path, problems));
  // Multiplied on the right, so the correction acts on the geometry before scale, rotation and
  // position.
  if (node.correction) m = mat4_mul(m, *node.correction);
  if (scene.settings.up != UpAxis::Z || !node.in_scene_space) return m;
  // The node's numbers are in z-up axes while the walk uses the internal frame, so the matrix is
  // wrapped as U * M * U^-1. Down a chain the inner pairs cancel: U*A*U^-1 * U*B*U^-1 =
  // U*A*B*U^-1. Nodes outside scene space returned above unwrapped.
  Mat4 u = axis_matrix(UpAxis::Z);
  return mat4_mul(mat4_mul(u, m), mat4_inverse(u).value_or(kIdentity));
}

// Measures what the frame draws, so hidden nodes and nodes without geometry below them keep empty
// boxes. The result has one box per node, in the internal frame.
std::vector<Aabb> scene_node_bounds(const CompiledScene& scene, const RenderFrame& frame) {
  std::vector<Aabb> boxes(scene.nodes.size());
  for (const DrawItem& item : frame.draws) {
    // Glow shells are enlarged copies and would inflate the box of the item they surround.
    if (item.glow_shell || !item.mesh || item.object_index >= boxes.size()) continue;
    Aabb box = item_box(item);
    // The box is merged into the node and each ancestor, which makes a group's box cover its
    // contents and the root's box cover the scene.
    for (std::optional<size_t> n = item.object_index; n; n = scene.nodes[*n].parent) {
      boxes[*n] = aabb_union(boxes[*n], box);
      if (*n == 0) break;
    }
  }
  return boxes;
}

// Later stages depend on earlier ones: the walk collects items and boxes, the camera is fitted to
// those boxes, transparent items are sorted by distance from the eye, and shadows and outlines
// read the finished draw list. `vars` and `motion` must belong to the same scene.
RenderFrame evaluate_scene_frame(const CompiledScene& scene, const ExprEnv& vars, const JointMotion& motion,
                                 float aspect, const CameraOverride& ov) {
  const SceneSettings& settings = scene.settings;
  const size_t n = scene.nodes.size();
  RenderFrame frame;
  std::vector<std::string> problems;
  std::vector<DrawItem> items;
  std::vector<Framing> framing;
  Aabb scene_box, framing_box;
  std::optional<std::pair<Vec3, float>> ambient;  // colour, intensity
  std::optional<std::pair<Vec3, Vec3>> sun;       // position, colour × intensity

  // Marks nodes that are carried along a path, so the walk can keep them and their subtrees out of
  // the camera framing.
  std::vector<char> travel_target(n, 0);
  for (const SceneJoint& j : scene.joints)
    if (j.kind == JointKind::Follow && j.target < n) travel_target[j.target] = 1;
  // Parent matrix of each travelling node the walk reached; path points are given in that parent's
  // frame.
  std::unordered_map<size_t, Mat4> travel_parent;
  auto joint_value = [&](size_t j) { return j < motion.values.size() ? motion.values[j] : 0.0f; };

  struct Entry { Mat4 parent; size_t node; bool travelling; };
  std::vector<Entry> stack{{kIdentity, 0, false}};
  while (!stack.empty()) {
    // Taken by value, because popping and pushing on the stack would invalidate a reference.
    Entry e = stack.back();
    stack.pop_back();
    const SceneNode& node = scene.nodes[e.node];
    ScopedEnv env(vars, node.scope);
    bool travelling = e.travelling || travel_target[e.node];
    // Stored before the visibility test, so the path of a hidden carrier still counts for the
    // framing and the camera doesn't jump when it appears.
    if (travel_target[e.node]) travel_parent[e.node] = e.parent;
    // Skipping here also skips pushing the children, so an invisible node hides its whole subtree,
    // lights and labels included.
    if (!eval_visible(node.visible, env, node.path, problems)) continue;
    Mat4 world = kIdentity;
    if (e.node != 0) {
      Mat4 local = node_local_transform(scene, e.node, vars, problems);
      // Same joint order as in node_world_matrix_at_rest; the two have to change together.
      if (auto it = scene.joint_index.find(e.node); it != scene.joint_index.end())
        for (size_t j : it->second) local = mat4_mul(local, joint_transform(scene.joints[j], joint_value(j)));
      world = mat4_mul(e.parent, local);
    }
    if (node.shape) {
      Vec4 color = eval_color(node.color, env, node.path, &problems).value_or(kMissingColor);
      float opacity = eval_number(node.opacity, env, node.path, problems).value_or(1.0f);
      // The colour's alpha and the opacity multiply, so 0.5 with 0.5 gives 0.25.
      float alpha = std::clamp(color[3] * std::clamp(opacity, 0.0f, 1.0f), 0.0f, 1.0f);
      auto [key, mesh] = mesh_cache_get(*node.shape);
      Aabb box = aabb_transform(mesh->bounds(), world);
      scene_box = aabb_union(scene_box, box);
      // A wide floor would push the camera far back and a moving item would make it shift in each
      // frame, so neither is framed. Both still count in scene_box.
      if (node.kind != NodeKind::Floor && !travelling) {
        framing_box = aabb_union(framing_box, box);
        framing.push_back({mesh, world});
      }
      DrawItem item;
      item.base_map = node.map;
      item.maps = {node.normal_map, node.metal_rough_map, node.occlusion_map};
      size_t flow_index = 0;
      if (const SceneJoint* flow = find_flow_joint(scene, e.node, &flow_index)) {
        // The speed is evaluated in the joint's scope, which may differ from the scope of the
        // node.
        ScopedEnv jenv(vars, flow->scope);
        float speed = eval_number(*flow->speed, jenv, node.path, problems).value_or(0.0f);
        // Holds the joint's current value, its maximum and the direction of flow. A speed near
        // zero sets nothing, so a stopped pipe shows no arrows.
        if (std::fabs(speed) > 1e-6f)
          item.flow_arrows = Vec3{joint_value(flow_index), flow->max.value_or(1.0f), speed > 0 ? 1.0f : -1.0f};
      }
      item.mesh = mesh;
      item.mesh_key = key;
      item.object_index = e.node;
      item.model_matrix = world;
      item.color = {color[0], color[1], color[2], alpha};
      item.uv_scale = node.uv_scale;
      item.metalness = node.metalness;
      item.roughness = node.roughness;
      item.emissive = node.emissive;
      item.clearcoat = node.clearcoat;
      // The node's own shading wins over the scene's setting.
      SceneShading shading = node.shading.value_or(settings.shading);
      item.unlit = shading == SceneShading::Flat;
      item.pbr = shading == SceneShading::Pbr;
      // Decides which pass the item belongs to; a transparent item casts no shadow even if the
      // node asks for one.
      item.transparent = alpha < 1 || node.transparent;
      item.cast_shadow = node.cast_shadow && !item.transparent;
      item.receive_shadow = node.receive_shadow;
      item.pickable = node.pickable;
      items.push_back(std::move(item));
    }
    if (node.label) {
      const SceneLabel& ls = *node.label;
      FrameLabel l;
      l.text = render_text_template(ls.text, env, node.path, problems);
      l.color = eval_color(ls.color, env, node.path, &problems).value_or(kWhite);
      if (ls.background) l.background = eval_color(*ls.background, env, node.path, &problems);
      if (ls.subtitle) l.subtitle = render_text_template(*ls.subtitle, env, node.path, problems);
      // Passes null for the problem list, so a failing border colour just leaves the label without
      // a border.
      if (ls.border_color) l.border = eval_color(*ls.border_color, env, node.path, nullptr);
      if (ls.accent) l.accent = eval_color(*ls.accent, env, node.path, &problems).value_or(kDefaultAccent);
      // The tag names the label if there is one, otherwise the device that the node belongs to.
      if (node.tag) {
        l.name = *node.tag;
      } else if (NodeDevice d = device_of_node(scene, e.node); d.device) {
        l.name = d.device->path;
      }
      l.node_index = e.node;
      l.anchor = mat4_transform_point(world, {0, 0, 0});
      l.size = ls.size;
      l.layout = {ls.leader_height, ls.max_distance.value_or(0.0f)};
      l.options = {static_cast<uint8_t>(ls.style), static_cast<uint8_t>(ls.avoid_overlap)};
      l.priority = ls.priority;
      frame.labels.push_back(std::move(l));
    }
    Vec3 origin = mat4_transform_point(world, {0, 0, 0});
    switch (node.kind) {
      // Each ambient light replaces the one before, so the last visited applies, while for
      // directional lights the first one is kept.
      case NodeKind::AmbientLight: ambient = {node.light_color, node.intensity}; break;
      case NodeKind::DirectionalLight:
        if (!sun) sun = {{origin, node.light_color * node.intensity}};
        break;
      case NodeKind::PointLight:
        frame.point_lights.push_back({origin, node.light_color, node.intensity, node.range});
        break;
      case NodeKind::SpotLight:
        frame.spot_lights.push_back({origin, node.direction, node.light_color, node.intensity, node.range,
                                     node.inner_angle, node.outer_angle});
        break;
      default: break;
    }
    // Pushed in reverse so that the first child is popped first. Nodes are thus visited depth
    // first in scene order, which also settles which light counts as first or last.
    for (size_t k = node.children.size(); k-- > 0;) stack.push_back({world, node.children[k], travelling});
  }

  // Travel paths join the framing so that the camera keeps moving items in view.
  for (const SceneJoint& j : scene.joints) {
    if (j.kind != JointKind::Follow || !j.path) continue;
    auto it = travel_parent.find(j.target);
    // A target under a hidden ancestor was never reached and adds nothing to the framing.
    if (it == travel_parent.end()) continue;
    Aabb box;
    for (const Vec3& p : j.path->points) aabb_extend_point(box, mat4_transform_point(it->second, p));
    if (box.empty()) continue;
    // Half a unit of room on each side for the body of the item that travels along the path.
    box.min = box.min - Vec3{0.5f, 0.5f, 0.5f};
    box.max = box.max + Vec3{0.5f, 0.5f, 0.5f};
    framing_box = aabb_union(framing_box, box);
    // The fit reads mesh vertices, so the path's extent is added as a box mesh of the same size,
    // moved to the box's centre.
    auto [key, mesh] = mesh_cache_get(MeshKey(MeshKey::Box{aabb_size(box)[0], aabb_size(box)[1], aabb_size(box)[2]}));
    (void)key;
    framing.push_back({mesh, mat4_translation(aabb_center(box))});
  }

  // Camera.
  float yaw = ov.yaw.value_or(settings.camera_yaw);
  float pitch = std::clamp(ov.pitch.value_or(settings.camera_pitch), -90.0f, 90.0f);
  float fov = ov.fov ? std::clamp(*ov.fov, 1.0f, 170.0f) : settings.fov;
  // An override of 2 leaves the choice to the scene, 1 forces orthographic, and other values give
  // perspective.
  bool ortho = ov.projection == 2 ? settings.projection == Projection::Orthographic : ov.projection == 1;
  const Aabb& ref = framing_box.empty() ? scene_box : framing_box;
  // Three times half the diagonal of the framed box, used below to push the far plane behind the
  // scene.
  float r = ref.empty() ? 3.0f : 3.0f * std::max(0.5f * length(aabb_size(ref)), 0.1f);
  // An override comes first, then the scene's own target, then the centre of the framed box. The
  // scene's target is in scene axes and goes through up_matrix; an override is taken in the
  // internal frame as it is.
  Vec3 target = ov.target              ? *ov.target
                : settings.camera_target ? mat4_transform_point(scene.up_matrix, *settings.camera_target)
                : ref.empty()           ? Vec3{0, 0, 0}
                                        : aabb_center(ref);
  float y = yaw * kDegToRad, p = pitch * kDegToRad;
  // Unit direction from the target to the eye. Yaw 0 with pitch 0 looks from +z, and yaw 90 from
  // +x.
  Vec3 d{std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p)};
  Vec3 up{0, 1, 0};
  // Past 1.5 radians, about 86 degrees, the view direction is nearly parallel to the vertical and
  // the cross products would degenerate, so a horizontal up vector that follows the yaw takes
  // over.
  if (p > 1.5f) up = {-std::sin(y), 0, -std::cos(y)};
  if (p < -1.5f) up = {std::sin(y), 0, std::cos(y)};
  // A given distance, from the override or the scene, bypasses the fit.
  std::optional<float> given = ov.distance ? ov.distance : settings.camera_distance;
  float distance = given ? *given
                   : ref.empty() ? 5.0f
                                 : fit_distance(framing, ref, target, d, up, fov * kDegToRad, aspect, ortho);
  Vec3 eye = target + d * distance;
  // In double, so that a distance of 5 gives a near plane of exactly 0.1f.
  float near_plane = std::max(static_cast<float>(0.02 * distance), 0.01f);
  float far_plane = std::max(r + distance, 10 * near_plane);
  frame.camera.view = look_at_rh(eye, target, up);
  // The height of the orthographic view equals what the perspective camera sees at the target's
  // distance, so switching projection keeps the size of things there.
  frame.camera.proj = ortho ? ortho_rh(2 * distance * std::tan(fov * kDegToRad / 2), std::max(aspect, 0.1f),
                                       near_plane, far_plane)
                            : perspective_rh(fov * kDegToRad, std::max(aspect, 0.1f), near_plane, far_plane);
  frame.camera.eye = eye;
  frame.camera.target = target;
  frame.camera.distance = std::max(distance, 0.0001f);
  frame.camera.near_plane = near_plane;
  frame.camera.far_plane = far_plane;

  // Device looks.
  std::vector<DrawItem> opaque, transparent;
  for (DrawItem& item : items) (item.transparent ? transparent : opaque).push_back(std::move(item));
  std::unordered_map<size_t, size_t> device_of_node_index;
  bool any_look = false;
  for (size_t i = 0; i < scene.devices.size(); ++i) {
    // emplace keeps the first device when two share a node.
    device_of_node_index.emplace(scene.devices[i].node, i);
    any_look |= scene.devices[i].looks.has_value();
  }
  // One look per device, worked out when its first item is met, with the box of its drawn items.
  // The badges further down are built from this map, so a device with nothing drawn gets none.
  std::unordered_map<size_t, std::pair<DeviceLook, Aabb>> device_boxes;
  float phase = 0;
  if (any_look) {
    std::optional<ExprValue> t = vars.lookup("time");
    double time = t && t->is_number() ? t->as_number_unchecked() : 0.0;
    // The fractional part of twice the time, so a blink cycle takes half a unit of time. At 1.3
    // the product is 2.6 and the phase 0.6, which falls in the off half.
    phase = static_cast<float>(2 * time - std::floor(2 * time));
    if (!std::isfinite(phase)) phase = 0;
    std::vector<DrawItem> shells;
    auto recolour = [&](DrawItem& item, bool is_opaque) {
      std::optional<size_t> dev;
      // Climbs from the item toward the root and stops at the nearest device, so a part of a
      // nested device follows the inner one.
      for (std::optional<size_t> k = item.object_index; k; k = scene.nodes[*k].parent) {
        if (auto it = device_of_node_index.find(*k); it != device_of_node_index.end()) {
          dev = it->second;
          break;
        }
        if (*k == 0) break;
      }
      if (!dev) return;
      auto slot = device_boxes.find(*dev);
      if (slot == device_boxes.end()) {
        std::optional<DeviceLook> look = device_look(scene.devices, *dev, vars);
        if (!look) return;
        slot = device_boxes.emplace(*dev, std::make_pair(*look, Aabb{})).first;
      }
      const DeviceLook& look = slot->second.first;
      Aabb box = item_box(item);
      // The box has to grow before the early returns below, or greyed and blinked-off devices
      // would lose their badge position.
      slot->second.second = aabb_union(slot->second.second, box);
      // Bad quality outranks everything, since the state can't be relied on then; Disabled comes
      // next and ignores blinking.
      if (look.quality == "bad") {
        item.color = grey(item.color, 0.8f);
        return;
      }
      if (look.effect == LookEffect::Disabled) {
        item.color = grey(item.color, 0.9f);
        return;
      }
      // In the off half of a blink the item keeps its own colours.
      if (look.blink && phase >= 0.5f) return;
      if (look.effect == LookEffect::Tint) {
        item.color = toward(item.color, look.color, 0.65f);
      } else if (look.effect == LookEffect::Glow) {
        item.color = toward(item.color, look.color, 0.25f);
        item.emissive += 0.35f;
        // Shells are made for opaque items; transparent ones just get the tint and the added
        // emission.
        if (!is_opaque) return;
        Vec3 c = aabb_center(box);
        for (auto [factor, a] : {std::pair{1.06f, 0.30f}, std::pair{1.16f, 0.13f}}) {
          DrawItem shell;
          shell.mesh = item.mesh;
          shell.mesh_key = item.mesh_key;
          shell.object_index = item.object_index;
          // Moves the box's centre to the origin, scales there and moves back, so the shell grows
          // evenly around the item and doesn't drift away from it.
          shell.model_matrix = mat4_mul(mat4_mul(mat4_translation(c), mat4_scale({factor, factor, factor})),
                                        mat4_mul(mat4_translation(c * -1.0f), item.model_matrix));
          shell.color = {look.color[0], look.color[1], look.color[2], a};
          shell.unlit = true;
          shell.pbr = false;
          shell.transparent = true;
          shell.cast_shadow = false;
          shell.receive_shadow = false;
          shell.pickable = false;
          shell.glow_shell = true;
          shells.push_back(std::move(shell));
        }
      }
    };
    for (DrawItem& item : opaque) recolour(item, true);
    for (DrawItem& item : transparent) recolour(item, false);
    // Shells are gathered apart and appended after both loops, so they are not recoloured
    // themselves.
    for (DrawItem& s : shells) transparent.push_back(std::move(s));
  }
  {
    std::vector<std::pair<float, size_t>> order;
    order.reserve(transparent.size());
    for (size_t i = 0; i < transparent.size(); ++i)
      order.emplace_back(length(aabb_center(item_box(transparent[i])) - eye), i);
    // Farthest first, because blending needs what lies behind to be drawn before. The stable sort
    // keeps scene order for equal distances, so such items don't swap between frames.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Opaque items go first so that transparent ones blend over them.
    frame.draws = std::move(opaque);
    for (const auto& [dist, i] : order) frame.draws.push_back(std::move(transparent[i]));
  }

  // Badges above the devices that showed a look.
  std::vector<std::pair<size_t, const std::pair<DeviceLook, Aabb>*>> badge_devices;
  for (const auto& entry : device_boxes) badge_devices.emplace_back(entry.first, &entry.second);
  // The map has no defined order, so devices are sorted by index to give labels the same order in
  // each frame. Indices are unique, so the pointers are never compared.
  std::sort(badge_devices.begin(), badge_devices.end());
  for (const auto& [dev, data] : badge_devices) {
    const auto& [look, box] = *data;
    if (box.empty()) continue;
    const SceneDevice& device = scene.devices[dev];
    Vec3 c = aabb_center(box);
    // Centred over the device and 0.3 above its top.
    Vec3 anchor{c[0], box.max[1] + 0.3f, c[2]};
    if (look.quality == "bad") {
      frame.labels.push_back(badge_label("?", rgb(0x6B7280), device, anchor));
      continue;
    }
    if (look.effect == LookEffect::Disabled) {
      frame.labels.push_back(badge_label("禁用", rgb(0x6B7280), device, anchor));
      continue;
    }
    if (look.effect == LookEffect::Badge && (!look.blink || phase < 0.5f))
      frame.labels.push_back(badge_label("●", look.color, device, anchor));
    // Not exclusive with the dot above: an uncertain device with the Badge effect gets both
    // labels.
    if (look.quality == "uncertain") frame.labels.push_back(badge_label("?", rgb(0xF59E0B), device, anchor));
  }

  // Contact shadows under what stands on the ground.
  bool contact = settings.shadow == ShadowMode::Contact ||
                 (settings.shadow == ShadowMode::Map &&
                  (!settings.quality || *settings.quality == SceneQuality::Low));
  // Besides its own mode, this also covers shadow maps when the quality is low or not set.
  if (contact) {
    std::vector<Aabb> boxes = scene_node_bounds(scene, frame);
    std::vector<Aabb> floors;
    for (const DrawItem& item : frame.draws)
      if (!item.glow_shell && scene.nodes[item.object_index].kind == NodeKind::Floor) floors.push_back(item_box(item));
    for (size_t i = 1; i < n; ++i) {
      const SceneNode& node = scene.nodes[i];
      // A box is empty for hidden nodes, so they leave no shadow behind.
      if (!node.in_scene_space || boxes[i].empty() || !casts_contact_shadow(node.kind)) continue;
      const Aabb& b = boxes[i];
      Vec3 c = aabb_center(b);
      float bottom = b.min[1];
      std::optional<float> ground;
      for (const Aabb& f : floors) {
        // The centre of the node must lie over the floor; an overlap at the edge is not enough.
        if (c[0] < f.min[0] || c[0] > f.max[0] || c[2] < f.min[2] || c[2] > f.max[2]) continue;
        // A floor whose top is more than 0.05 above the node's bottom is not beneath it, as with
        // an upper storey.
        if (f.max[1] > bottom + 0.05f) continue;
        // Of the floors beneath, the highest one receives the shadow.
        ground = ground ? std::max(*ground, f.max[1]) : f.max[1];
      }
      if (!ground) {
        // Without a floor the ground is height 0, and a node reaching below that has nothing to
        // cast on.
        if (bottom < -0.05f) continue;
        ground = 0.0f;
      }
      Vec3 s = aabb_size(b);
      float size = std::max(s[0], s[2]);
      float gap = std::max(bottom - *ground, 0.0f);
      // Fades as the gap grows, more slowly for larger objects. With size 1 and a gap of 0.3 this
      // is (1 - 0.3 / 0.75) * 0.5 = 0.3.
      float opacity = std::clamp(1 - gap / (0.5f * size + 0.25f), 0.0f, 1.0f) * 0.5f;
      // Written as a negated comparison so that a NaN opacity is dropped as well.
      if (!(opacity >= 0.03f)) continue;
      frame.contact_shadows.push_back(
          {0.5f * s[0], 0.5f * s[2], {c[0], *ground, c[2]}, 0.3f * gap + std::clamp(0.12f * size, 0.05f, 0.6f), opacity});
    }
  }

  // This assigns the whole list, so it has to run before the axes and outlines append to it.
  if (settings.grid) frame.line_segments = grid_lines_for_bounds(scene_box);
  if (settings.axes) {
    float len = axis_length_for_bounds(scene_box);
    static constexpr const char* kNames[] = {"x", "y", "z"};
    static constexpr Vec4 kColors[] = {{0.937f, 0.267f, 0.267f, 1}, {0.133f, 0.773f, 0.369f, 1}, {0.231f, 0.51f, 0.965f, 1}};
    for (int a = 0; a < 3; ++a) {
      Vec3 end{0, 0, 0};
      end[a] = len;
      // Axes are named in the scene's terms and turned into the internal frame, so with z up the
      // line labelled z points upward.
      end = mat4_transform_point(scene.up_matrix, end);
      frame.line_segments.push_back({{0, 0, 0}, end, kColors[a], true});
      FrameLabel l;
      l.text = kNames[a];
      l.color = kColors[a];
      l.background = Vec4{0.063f, 0.094f, 0.125f, 0.7f};
      l.anchor = end;
      l.size = 12;
      frame.labels.push_back(std::move(l));
    }
  }
  // Needs the final draw list, with recoloured items, and the eye, since silhouettes depend on the
  // viewpoint.
  if (settings.outline) outline_lines(frame.draws, eye, frame.line_segments);

  // Sun and ambient.
  if (sun && length(sun->first) > 0) {
    frame.key_light_dir = normalize(sun->first);
    frame.key_light_color = sun->second;
  } else {
    frame.key_light_dir = normalize(Vec3{0.4f, 0.8f, 0.6f});
    frame.key_light_color = {1, 1, 1};
  }
  Vec3 ambient_color = ambient ? ambient->first : Vec3{1, 1, 1};
  // The ambient term is a single number: intensity times the mean of the colour's channels.
  // Without an ambient light it is 0.32.
  frame.ambient = (ambient ? ambient->second : 0.32f) * (ambient_color[0] + ambient_color[1] + ambient_color[2]) / 3;

  // Moved out here because no later step reports problems.
  frame.texts = std::move(problems);
  frame.sky_zenith = settings.sky_zenith;
  frame.sky_horizon = settings.sky_horizon;
  frame.sky_ground = settings.sky_ground;
  frame.post = {settings.exposure, settings.bloom_threshold, settings.bloom_intensity, settings.tone_mapping,
                settings.hdr, settings.fxaa};
  frame.background = settings.background;
  // An empty scene gets a box of side 2 around the origin, so consumers of the bounds have a real
  // extent to work with.
  frame.bounds = scene_box.empty() ? Aabb{{-1, -1, -1}, {1, 1, 1}} : scene_box;
  frame.fog = {settings.fog_color, settings.fog_near, settings.fog_far, settings.fog_density, settings.fog_mode};
  frame.time_sec = motion.time;
  frame.shadows = settings.shadow == ShadowMode::Map;
  frame.sky_ambient = settings.environment == SceneEnvironment::Sky;
  frame.skybox = settings.skybox;
  // -1 tells the consumer that the scene sets no quality.
  frame.quality = settings.quality ? static_cast<int8_t>(*settings.quality) : int8_t{-1};
  return frame;
}

// Uses a square aspect and no overrides, for callers that need boxes or a picture independent of a
// window.
RenderFrame frame_with_default_camera(const CompiledScene& scene, const ExprEnv& vars, const JointMotion& motion) {
  return evaluate_scene_frame(scene, vars, motion, 1.0f, CameraOverride{});
}

RenderFrame frame_at_rest(const CompiledScene& scene, const ExprEnv& vars) {
  return frame_with_default_camera(scene, vars, joint_motion_new(scene.joints, vars));
}

// Evaluates a whole frame on each call, so a caller with many queries should keep the result.
std::vector<Aabb> node_bounds_at_rest(const CompiledScene& scene, const ExprEnv& vars) {
  return scene_node_bounds(scene, frame_at_rest(scene, vars));
}

}  // namespace vesk3d
