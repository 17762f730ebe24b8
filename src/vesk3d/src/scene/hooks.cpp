// The hooks of the node compiler and the pipeline: each hands its kind of content to its readers;
// asserts are parsed here and evaluated by the scene check.
#include "readers.h"
#include "vesk-pal/text.h"

namespace vesk3d::scene {

namespace {

bool is_light_kind(NodeKind kind) {
  return kind == NodeKind::AmbientLight || kind == NodeKind::DirectionalLight || kind == NodeKind::PointLight ||
         kind == NodeKind::SpotLight;
}

}  // namespace

// Materials and lights.
void read_node_appearance(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node) {
  if (is_material_kind(node.kind)) {
    read_node_material(c, def, props, node);
  } else if (is_light_kind(node.kind)) {
    read_node_light(c, def, props, node);
  }
}

// on, beside, align, snap and on_plan.
void read_node_relations(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode&) {
  // The node is appended right after its readers, at the end of the list.
  parse_relations(c, def, props, c.nodes.size());
}

// Pipe3D, Label3D, Opening, Reference, Mark and Path records, in that order.
void read_kind_properties(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node) {
  switch (node.kind) {
    case NodeKind::Pipe3D: compile_pipe(c, def, props, node); break;
    case NodeKind::Path: compile_path(c, def, props, node); break;
    case NodeKind::Label3D: read_label3d(c, def, props, node); break;
    case NodeKind::Opening: read_opening(c, def, props, node); break;
    case NodeKind::Reference: read_reference(c, def, props, node); break;
    case NodeKind::Mark: read_mark(c, def, props, node); break;
    default: break;
  }
}

// follow, the picture of a Reference, the spawns of a Path.
void after_node_added(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node,
                      const NodeContext& ctx) {
  read_follow(c, def, props, node, ctx);
  if (c.nodes[node].kind == NodeKind::Reference) add_reference_picture(c, def, props, node, ctx);
  if (c.nodes[node].kind == NodeKind::Path) spawn_items(c, def, props, node, ctx);
}

// Part and Device3D bodies with their parameters, states, ports and joints.
void compile_part_instance(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node,
                           const NodeContext& ctx) {
  instantiate_part(c, def, props, node, ctx);
}

// Imported model files.
void compile_model_node(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node,
                        const NodeContext& ctx) {
  import_model_node(c, def, props, node, ctx);
}

bool has_reference_data(const SceneCompiler& c, size_t node) {
  return c.nodes[node].kind == NodeKind::Reference && c.nodes[node].picture.has_value();
}

// Assert check and message: the check parsed with the measuring functions of the scene check.
void compile_assert(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props) {
  PropertySite at{c.problems, def, props};
  std::optional<std::string> check = read_text(at, "check");
  if (!check) {
    report_scene_error(c.problems, ProblemCode::Value001, def, vesk_pal::cat("Assert ", def.name, " 缺少 check"),
                       "check = \"not overlap(pump1, tank1)\"");
    return;
  }
  static constexpr std::string_view kCheckFunctions[] = {"overlap", "distance", "connected", "inside"};
  auto parsed = parse_scene_expr(*check, kCheckFunctions);
  if (!parsed) {
    report_scene_error(c.problems, ProblemCode::Expr001, def,
                       vesk_pal::cat("Assert ", def.name, " 的 check：", expr_parse_error_text(parsed.error())));
    return;
  }
  c.asserts.push_back({def.name, *check, read_text(at, "message").value_or(""), std::move(*parsed), def.line});
}

// Relations, pipe routes and followers, then the reference marks.
void run_layout_passes(SceneCompiler& c) {
  resolve_relations(c);
  route_pipes(c);
  resolve_followers(c);
  check_reference_marks(c);
}

}  // namespace vesk3d::scene
