// The node compiler: one block at a time, kind and place, path, property names, placement,
// then the readers of each kind through their hooks, the children, and `dimensions`.
#include <cstdio>

#include "compiler.h"
#include "vesk-pal/text.h"
#include "vesk3d/geom/quat.h"

namespace vesk3d::scene {

namespace {

// Takes the depth back on every way out of compile_scene_node, early returns included.
struct DepthGuard {
  explicit DepthGuard(size_t& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  size_t& depth_;
};

// The type names as strings, the form did_you_mean needs for its candidates.
const std::vector<std::string>& kind_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const KindRow& row : node_kind_table()) out.emplace_back(row.name);
    return out;
  }();
  return names;
}

// Where a kind may stand; false when the block ends here.
bool check_place(SceneCompiler& c, const SceneDefNode& def, NodeKind kind, size_t parent) {
  using vesk_pal::cat;
  // True lets compile_scene_node go on. False means the block is finished here, either refused
  // with an error or, for Scenario and Assert, already handled without becoming a node.
  switch (kind) {
    case NodeKind::Param:
    case NodeKind::State:
    case NodeKind::Port:
    case NodeKind::Joint:
      report_scene_error(c.problems, ProblemCode::Type002, def, cat(def.type, " ", def.name, " 只能写在 Part 里面"));
      return false;
    case NodeKind::Opening:
      if (c.nodes[parent].kind == NodeKind::Wall) return true;
      report_scene_error(c.problems, ProblemCode::Type002, def, cat("Opening ", def.name, " 只能写在 Wall 里面"),
                         "门和窗是墙上的洞：写在 Wall 下面");
      return false;
    case NodeKind::Mark:
      if (has_reference_data(c, parent)) return true;
      report_scene_error(c.problems, ProblemCode::Type002, def, cat("Mark ", def.name, " 只能写在 Reference 里面"),
                         "标记是参考图上的点：写在 Reference 下面");
      return false;
    case NodeKind::Scenario:
      if (parent == 0) {
        // Node 0 is the scene's root. The definition is only collected here, for its steps to be
        // handled outside this pass.
        c.scenario_defs.push_back(def);
      } else {
        report_scene_error(c.problems, ProblemCode::Type002, def,
                           cat("Scenario ", def.name, " 只能直接写在 Scene3D 下面"));
      }
      return false;
    case NodeKind::Step:
      report_scene_error(c.problems, ProblemCode::Type002, def, cat("Step ", def.name, " 只能写在 Scenario 里面"));
      return false;
    case NodeKind::Assert:
      // compile_scene_node returns before its own property check for this kind, so the check is
      // made here.
      compile_assert(c, def, check_node_properties(c, def, kind));
      return false;
    default:
      return true;
  }
}

// Properties that are not written leave the node's defaults alone.
void read_placement(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node) {
  PropertySite at{c.problems, def, props};
  if (auto v = read_live_vec3(at, "position", false)) node.position = std::move(*v);
  if (auto v = read_live_vec3(at, "rotation", false)) node.rotation = std::move(*v);
  // A Reference's `scale` is metres per pixel of its plan, not a size factor of the node.
  if (node.kind != NodeKind::Reference)
    if (auto v = read_live_vec3(at, "scale", true)) node.scale = std::move(*v);
  // Yaw is stored as the rotation about the up axis, z or y, so rotation must be read first. An
  // angle already there that is live or not zero is a conflict: with y up, rotation 0,30,0 and yaw
  // 45 report an error and keep 30, while rotation 0,0,0 accepts the yaw.
  if (auto yaw = read_live_number(at, "yaw")) {
    LiveNumber& about_up = node.rotation[c.up_is_z ? 2 : 1];
    if (about_up.fixed() && *about_up.fixed() == 0) {
      about_up = std::move(*yaw);
    } else {
      report_scene_error(c.problems, ProblemCode::Prop002, def,
                         vesk_pal::cat(def.type, " ", def.name, "：yaw 和 rotation 里绕向上轴的角度不要同时写"));
    }
  }
  if (auto v = read_live_bool(at, "visible")) node.visible = std::move(*v);
  node.pickable = read_fixed_bool(at, "pickable", true);
  node.is_public = read_fixed_bool(at, "public", false);
  if (auto tag = read_text(at, "tag")) node.tag = std::move(*tag);
}

}  // namespace

// Maps canonical names to values and reports unknown and repeated ones. The index holds pointers
// into def.properties, so the definition must outlive it and stay unchanged.
PropIndex check_node_properties(SceneCompiler& c, const SceneDefNode& def, NodeKind kind) {
  PropIndex index;
  const std::vector<std::string>& allowed = allowed_property_names(kind);
  // These two take names beyond their table row, so none is reported as unknown.
  bool any_name = kind == NodeKind::Part || kind == NodeKind::Device3D;
  for (const auto& [written, value] : def.properties) {
    std::string canonical = canonical_prop_name(kind, written);
    if (any_name || std::find(allowed.begin(), allowed.end(), canonical) != allowed.end()) {
      // Compared after normalising: radialSegments and segments on a Cylinder are the same
      // property written twice. The error is reported and the later value is kept.
      auto [it, fresh] = index.insert_or_assign(canonical, &value);
      if (!fresh) {
        report_scene_error(c.problems, ProblemCode::Prop002, def,
                           vesk_pal::cat(def.type, " ", def.name, " 的属性 ", canonical, " 写了两次"));
      }
      continue;
    }
    report_scene_error(c.problems, ProblemCode::Prop001, def,
                       vesk_pal::cat(def.type, " ", def.name, " 没有属性 ", written),
                       did_you_mean(canonical, allowed));
  }
  return index;
}

// Compiles one block and, by recursion, the blocks inside it. A refused block returns before a
// node is added, so its children are not compiled either and one error does not cause a string of
// others.
void compile_scene_node(SceneCompiler& c, const SceneDefNode& def, size_t parent, const NodeContext& ctx) {
  using vesk_pal::cat;
  DepthGuard guard(c.depth);
  const KindRow* row = find_node_kind(def.type);
  if (!row) {
    report_scene_error(c.problems, ProblemCode::Type001, def,
                       cat("没有叫 ", def.type, " 的节点类型（", def.name, "）"), did_you_mean(def.type, kind_names()));
    return;
  }
  if (c.depth > kMaxNodeDepth) {
    report_scene_error(c.problems, ProblemCode::Type002, def,
                       cat(def.type, " ", def.name, " 套得太深：节点最多套 ", kMaxNodeDepth, " 层，里面的都没有编译"));
    return;
  }
  const NodeKind kind = row->kind;
  if (!check_place(c, def, kind, parent)) return;

  std::string path;
  // A Mark is always named under its parent, as in plan/A. Other kinds use the context's prefix,
  // or their bare name when there is none.
  if (kind == NodeKind::Mark) {
    path = cat(c.nodes[parent].path, "/", def.name);
  } else if (!ctx.path_prefix.empty()) {
    path = cat(ctx.path_prefix, "/", def.name);
  } else {
    path = def.name;
  }
  if (c.path_index.count(path)) {
    report_scene_error(c.problems, ProblemCode::Name001, def, cat("名字 ", path, " 已经用过，场景里名字不能重复"));
    return;
  }
  PropIndex props = check_node_properties(c, def, kind);

  SceneNode node;
  node.kind = kind;
  node.name = def.name;
  node.path = path;
  node.parent = parent;
  node.line = def.line;
  node.owner_device = ctx.owner_device;
  node.scope = ctx.scope;
  node.in_scene_space = ctx.in_scene_space;
  read_placement(c, def, props, node);
  read_node_appearance(c, def, props, node);
  node.shape = compile_shape(c, def, kind, props, ctx.in_scene_space);
  read_node_relations(c, def, props, node);
  read_kind_properties(c, def, props, node);

  // The readers above fill a local node; from here on it is addressed by index, because compiling
  // children grows c.nodes and may move its elements.
  const size_t index = c.nodes.size();
  c.nodes.push_back(std::move(node));
  c.nodes[parent].children.push_back(index);
  c.path_index.emplace(path, index);

  after_node_added(c, def, props, index, ctx);
  if (kind == NodeKind::Part || kind == NodeKind::Device3D) {
    compile_part_instance(c, def, props, index, ctx);
  } else if (kind == NodeKind::Model) {
    // Inside a prefix a Group extends it for its children, as in pump/frame/bolt. Without a prefix
    // a Group adds nothing to the path, so equal names in two such Groups clash.
    compile_model_node(c, def, props, index, ctx);
  } else if (kind == NodeKind::Group && !ctx.path_prefix.empty()) {
    NodeContext inner = ctx;
    inner.path_prefix = path;
    for (const SceneDefNode& child : def.children) compile_scene_node(c, child, index, inner);
  } else {
    for (const SceneDefNode& child : def.children) compile_scene_node(c, child, index, ctx);
  }
  // Comes after the children, since the Wall's Openings are compiled among them.
  if (kind == NodeKind::Wall) apply_wall_openings(c, def, index);
  // Must be last: it measures the whole subtree, which has to be complete.
  apply_dimensions(c, def, props, index);
}

// --- placement and bounds --------------------------------------------------------------------

float live_number_or(const std::vector<SceneNode>& nodes, const ExprEnv& vars, size_t node,
                     const LiveNumber& value, float fallback) {
  // A fixed number is returned at once; an expression is evaluated in its node's scope. A missing
  // expression, a failed evaluation or a result that is no number gives the fallback.
  if (const float* f = value.fixed()) return *f;
  const LiveExpr* e = value.expr();
  if (!e || !e->expr || node >= nodes.size()) return fallback;
  ScopedEnv env(vars, nodes[node].scope);
  auto v = eval_scene_expr(*e->expr, env);
  if (!v) return fallback;
  auto x = expr_as_number(*v);
  if (!x) return fallback;
  return static_cast<float>(*x);
}

// Computed on first use and kept in the compiler for later calls.
const ExprVars& initial_vars(SceneCompiler& c) {
  if (!c.initial_vars) c.initial_vars = std::make_shared<const ExprVars>(scene_default_vars(c.devices));
  return *c.initial_vars;
}

// Builds the node's matrix relative to its parent from position, rotation in degrees and scale,
// with live values evaluated against `vars`.
Mat4 placement_matrix(const std::vector<SceneNode>& nodes, size_t index, const ExprEnv& vars, bool up_is_z) {
  const SceneNode& node = nodes[index];
  auto eval3 = [&](const LiveVec3& v, float fallback) {
    return Vec3{live_number_or(nodes, vars, index, v[0], fallback), live_number_or(nodes, vars, index, v[1], fallback),
                live_number_or(nodes, vars, index, v[2], fallback)};
  };
  Vec3 angles = eval3(node.rotation, 0) * kDegToRad;
  Mat4 m = compose_trs(eval3(node.position, 0), quat_from_euler_xyz(angles), eval3(node.scale, 1));
  // On the right, so the correction acts on the geometry before the node's own placement.
  if (node.correction) m = mat4_mul(m, *node.correction);
  if (!node.in_scene_space || !up_is_z) return m;
  Mat4 u = axis_matrix(UpAxis::Z);
  // Placement is written in z-up axes while the matrices are y-up, so it is converted on both
  // sides. A position of 0,0,2 ends up as a move of 2 along y.
  return mat4_mul(mat4_mul(u, m), mat4_affine_inverse(u).value_or(kIdentity));
}

Mat4 node_local_transform(const SceneCompiler& c, const SceneNode& node, const ExprEnv& vars) {
  // The index comes from pointer distance, so `node` must be an element of c.nodes and not a copy.
  return placement_matrix(c.nodes, static_cast<size_t>(&node - c.nodes.data()), vars, c.up_is_z);
}

// Bounds of the node and everything below it in the node's own space, without its own position,
// rotation or scale. Live values count with their initial values. The box is empty when nothing in
// the subtree has geometry.
Aabb node_subtree_bounds(SceneCompiler& c, size_t node) {
  Aabb box;
  if (c.nodes[node].shape) box = mesh_cache_get(*c.nodes[node].shape).second->bounds();
  const ExprVars& vars = initial_vars(c);
  for (size_t child : c.nodes[node].children) {
    Aabb inner = node_subtree_bounds(c, child);
    if (inner.empty()) continue;
    box = aabb_union(box, aabb_transform(inner, node_local_transform(c, c.nodes[child], vars)));
  }
  return box;
}

// Turns a wanted size into scale factors. All three numbers are checked before the scale is
// touched, so an error leaves it as it was. A 2 x 1 x 1 box with dimensions 4,1,1 gets the factors
// 2,1,1.
void apply_dimensions(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node) {
  PropertySite at{c.problems, def, props};
  std::optional<LiveVec3> dims = read_live_vec3(at, "dimensions", false);
  if (!dims) return;
  Vec3 target;
  for (size_t i = 0; i < 3; ++i) {
    const float* f = (*dims)[i].fixed();
    if (!f) {
      report_value_problem(c.problems, def, "dimensions", "尺寸要写成固定的数");
      return;
    }
    target[i] = *f;
  }
  Vec3 size = aabb_size(node_subtree_bounds(c, node));
  Vec3 factor;
  for (size_t i = 0; i < 3; ++i) {
    // Written as a negation so that NaN is refused too.
    if (!(target[i] > 0)) {
      report_value_problem(c.problems, def, "dimensions", "尺寸要大于 0，得到 " + format_number(target[i]));
      return;
    }
    // A flat direction, such as the thickness of a Plane, has no size to divide by and keeps
    // factor 1.
    factor[i] = size[i] > 0.000001f ? target[i] / size[i] : 1.0f;
  }
  LiveVec3& scale = c.nodes[node].scale;
  for (size_t i = 0; i < 3; ++i) {
    const float* s = scale[i].fixed();
    scale[i] = LiveNumber(s ? *s * factor[i] : factor[i]);
  }
  float hi = std::max({factor[0], factor[1], factor[2]});
  float lo = std::min({factor[0], factor[1], factor[2]});
  // The ratio of the largest to the smallest factor measures distortion: 10,1,1 on that box gives
  // 5 and a warning, 4,1,1 gives 2 and none. The floor under `lo` prevents a division by zero.
  float ratio = hi / std::max(lo, 0.000001f);
  if (ratio > 4) {
    char shown[48];
    std::snprintf(shown, sizeof shown, "%.1f", static_cast<double>(ratio));
    report_scene_problem(c.problems, ProblemCode::Scale002, Severity::Warning, def,
                         vesk_pal::cat(def.type, " ", def.name, " 用 dimensions 缩放后三个方向的比例相差 ", shown,
                                       " 倍，形状会明显变形"),
                         "是不是单位写错了，或者该换一个零件？");
  }
}

}  // namespace vesk3d::scene
