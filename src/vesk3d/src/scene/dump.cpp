// Scene dumps: every box and point is measured in the internal frame and written in the scene's
// axes, numbers to three places.
#include "vesk3d/scene/dump.h"

#include <cmath>

#include "vesk-pal/text.h"
#include "vesk3d/scene/eval.h"

namespace vesk3d {

using vesk_pal::cat;

DumpJson three_place(double x) {
  double v = std::round(x * 1000.0) / 1000.0;
  if (!std::isfinite(v)) return nullptr;
  if (v == 0) v = 0;  // no "-0"
  if (v == std::trunc(v) && std::fabs(v) < 9e15) return static_cast<int64_t>(v);
  return v;
}

namespace {

DumpJson point_json(const Vec3& p) { return DumpJson::array({three_place(p[0]), three_place(p[1]), three_place(p[2])}); }

Vec3 to_scene(const CompiledScene& scene, const Vec3& p) { return point_to_scene_axes(scene.settings.up, p); }

Aabb box_to_scene(const CompiledScene& scene, const Aabb& b) { return box_to_scene_axes(scene.settings.up, b); }

DumpJson written_vec(const LiveVec3& v) {
  Vec3 p;
  for (int i = 0; i < 3; ++i) {
    const float* f = v[i].fixed();
    if (!f) return nullptr;
    p[i] = *f;
  }
  return point_json(p);
}

std::string hex_rgb(const Vec4& c) {
  char buf[8];
  auto ch = [](float v) { return static_cast<int>(std::clamp(std::round(static_cast<double>(v) * 255.0), 0.0, 255.0)); };
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", ch(c[0]), ch(c[1]), ch(c[2]));
  return buf;
}

DumpJson value_json(const ExprValue& v) {
  switch (v.kind()) {
    case ExprKind::Number: return three_place(v.as_number_unchecked());
    case ExprKind::Bool: return v.as_bool_unchecked();
    case ExprKind::Text: return v.as_text_unchecked();
    case ExprKind::Color: return hex_rgb(v.as_color_unchecked());
  }
  return nullptr;
}

double ring_area(const Ring2& ring) {
  double sum = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Vec2& a = ring[i];
    const Vec2& b = ring[(i + 1) % ring.size()];
    sum += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
  }
  return std::fabs(0.5 * sum);
}

double polygon_area(const Ring2& outline, const std::vector<Ring2>& holes) {
  double area = ring_area(outline);
  for (const Ring2& h : holes) area -= ring_area(h);
  return area;
}

bool has_fixed_nonzero_or_expr(const LiveVec3& v) {
  for (const LiveNumber& c : v)
    if (!c.fixed() || *c.fixed() != 0) return true;
  return false;
}

}  // namespace

Mat4 node_world_matrix_at_rest(const CompiledScene& scene, size_t node, const ExprEnv& vars) {
  JointMotion motion = joint_motion_new(scene.joints, vars);
  std::vector<size_t> chain;
  for (std::optional<size_t> k = node; k && *k != 0; k = scene.nodes[*k].parent) chain.push_back(*k);
  Mat4 world = kIdentity;
  std::vector<std::string> ignored;
  for (size_t i = chain.size(); i-- > 0;) {
    Mat4 local = node_local_transform(scene, chain[i], vars, ignored);
    if (auto it = scene.joint_index.find(chain[i]); it != scene.joint_index.end())
      for (size_t j : it->second)
        local = mat4_mul(local, joint_transform(scene.joints[j], j < motion.values.size() ? motion.values[j] : 0.0f));
    world = mat4_mul(world, local);
  }
  return world;
}

DumpJson dump_scene_node_json(const CompiledScene& scene, size_t index, const std::vector<Aabb>& boxes,
                              const ExprEnv& vars, bool full) {
  const SceneNode& node = scene.nodes[index];
  const bool z_up = scene.settings.up == UpAxis::Z;
  DumpJson j = DumpJson::object();
  j["path"] = node.path;
  j["type"] = node_kind_name(node.kind);
  if (node.kind != NodeKind::Opening) j["position"] = written_vec(node.position);
  if (has_fixed_nonzero_or_expr(node.rotation)) j["rotation"] = written_vec(node.rotation);
  if (node.tag) j["tag"] = *node.tag;
  if (node.label) {
    j["text"] = node.label->text_source;
    std::vector<std::string> problems;
    ScopedEnv env(vars, node.scope);
    std::string shown = render_text_template(node.label->text, env, node.path, problems);
    j["shown"] = problems.empty() ? shown : std::string();
  }
  if (node.pipe && !node.pipe->route.empty()) {
    DumpJson route = DumpJson::array();
    for (const Vec3& p : node.pipe->route) route.push_back(point_json(to_scene(scene, p)));
    j["route"] = std::move(route);
  }
  if (index < boxes.size() && !boxes[index].empty()) {
    Aabb b = box_to_scene(scene, boxes[index]);
    int up = z_up ? 2 : 1, other = z_up ? 1 : 2;
    j["min"] = point_json(b.min);
    j["max"] = point_json(b.max);
    j["size"] = DumpJson::array({three_place(b.max[0] - b.min[0]), three_place(b.max[up] - b.min[up]),
                                 three_place(b.max[other] - b.min[other])});
    j["bottom"] = three_place(b.min[up]);
    j["top"] = three_place(b.max[up]);
  }
  const SceneDevice* device = nullptr;
  for (const SceneDevice& d : scene.devices)
    if (d.node == index) {
      device = &d;
      break;
    }
  if (device) {
    if (device->source) j["source"] = *device->source;
    if (device->object) j["object"] = *device->object;
    if (!device->params.empty() || !device->states.empty()) {
      DumpJson values = DumpJson::object();
      for (const auto* list : {&device->params, &device->states}) {
        for (const ParamDecl& p : *list) {
          std::optional<ExprValue> v = vars.lookup(cat(device->scope, p.name));
          values[p.name] = value_json(v ? *v : p.default_value);
        }
      }
      j["values"] = std::move(values);
    }
    if (!device->ports.empty()) {
      Mat4 world = node_world_matrix_at_rest(scene, index, vars);
      DumpJson ports = DumpJson::object();
      for (const PortDecl& p : device->ports)
        ports[p.name] = {{"at", point_json(to_scene(scene, mat4_transform_point(world, p.position)))}, {"medium", p.medium}};
      j["ports"] = std::move(ports);
    }
  }
  if (node.shape) {
    if (const auto* poly = std::get_if<MeshKey::Polygon>(&node.shape->shape)) {
      j["area"] = three_place(polygon_area(poly->outline, poly->holes));
    } else if (const auto* ex = std::get_if<MeshKey::Extrude>(&node.shape->shape)) {
      double area = polygon_area(ex->outline, ex->holes);
      j["area"] = three_place(area);
      j["volume"] = three_place(area * ex->height);
    }
    if (full) j["shape"] = mesh_key_variant_name(*node.shape);
  }
  if (!node.children.empty()) {
    if (full) {
      DumpJson children = DumpJson::array();
      for (size_t c : node.children) children.push_back(dump_scene_node_json(scene, c, boxes, vars, true));
      j["children"] = std::move(children);
    } else {
      j["children"] = node.children.size();
    }
  }
  return j;
}

std::vector<size_t> scene_summary_items(const CompiledScene& scene) {
  std::vector<size_t> out;
  for (size_t i = 1; i < scene.nodes.size(); ++i)
    if (scene.nodes[i].in_scene_space && !scene.nodes[i].owner_device) out.push_back(i);
  return out;
}

std::vector<std::string> top_level_device_paths(const std::vector<SceneDevice>& devices) {
  std::vector<std::string> out;
  for (const SceneDevice& d : devices)
    if (d.path.find('/') == std::string::npos) out.push_back(d.path);
  return out;
}

DumpJson scene_summary_json(const CompiledScene& scene, const ExprEnv& vars, const JointMotion& motion, int mode) {
  RenderFrame frame = frame_with_default_camera(scene, vars, motion);
  std::vector<Aabb> boxes = scene_node_bounds(scene, frame);
  DumpJson j = DumpJson::object();
  j["scene"] = scene.nodes[0].name;
  j["up"] = scene.settings.up == UpAxis::Z ? "z" : "y";
  j["units"] = "m, degrees";
  j["nodes"] = scene.nodes.size() - 1;
  j["devices"] = top_level_device_paths(scene.devices);
  size_t errors = 0, warnings = 0;
  for (const SceneProblem& p : scene.problems) (p.severity == Severity::Error ? errors : warnings) += 1;
  j["problems"] = errors;
  j["warnings"] = warnings;
  if (motion.time > 0) j["time"] = three_place(motion.time);
  if (!scene.scenarios.empty()) {
    DumpJson list = DumpJson::array();
    for (const CompiledScenario& s : scene.scenarios)
      list.push_back({{"name", s.name}, {"steps", s.steps.size()}, {"length", three_place(s.steps.empty() ? 0.0f : s.steps.back().at)}});
    j["scenarios"] = std::move(list);
  }
  if ((mode == 1 || mode == 2) && !boxes[0].empty()) {
    Aabb b = box_to_scene(scene, boxes[0]);
    j["bounds"] = {{"min", point_json(b.min)}, {"max", point_json(b.max)}};
  }
  if (mode == 1) {
    DumpJson items = DumpJson::array();
    for (size_t i : scene_summary_items(scene)) items.push_back(dump_scene_node_json(scene, i, boxes, vars, false));
    j["items"] = std::move(items);
  } else if (mode == 2) {
    DumpJson tree = DumpJson::array();
    for (size_t c : scene.nodes[0].children) tree.push_back(dump_scene_node_json(scene, c, boxes, vars, true));
    j["tree"] = std::move(tree);
  }
  return j;
}

bool is_query_object(const std::vector<SceneNode>& nodes, const std::vector<Aabb>& boxes, size_t index) {
  const SceneNode& n = nodes[index];
  NodeKind k = n.kind;
  return n.in_scene_space && index < boxes.size() && !boxes[index].empty() && static_cast<uint8_t>(k) < 29 &&
         k != NodeKind::Root && k != NodeKind::Group && k != NodeKind::Plane && k != NodeKind::Floor &&
         k != NodeKind::Tube && k != NodeKind::Wall && k != NodeKind::Pipe3D;
}

std::vector<size_t> query_objects(const std::vector<SceneNode>& nodes, const std::vector<Aabb>& boxes) {
  std::vector<size_t> out;
  for (size_t i = 1; i < nodes.size(); ++i)
    if (is_query_object(nodes, boxes, i)) out.push_back(i);
  return out;
}

std::vector<std::string> nodes_resting_on(const std::vector<SceneNode>& nodes, const std::vector<Aabb>& boxes,
                                          const Aabb& box, std::optional<size_t> excluded) {
  std::vector<std::string> out;
  for (size_t i = 1; i < nodes.size(); ++i) {
    if (excluded && *excluded == i) continue;
    if (!is_query_object(nodes, boxes, i)) continue;
    const Aabb& b = boxes[i];
    if (b.min[0] < box.max[0] && b.max[0] > box.min[0] && b.min[2] < box.max[2] && b.max[2] > box.min[2] &&
        b.min[1] >= box.max[1] - 0.02f)
      out.push_back(nodes[i].path);
  }
  return out;
}

}  // namespace vesk3d
