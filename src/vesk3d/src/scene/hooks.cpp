// The hooks of the node compiler and the pipeline. Those whose readers are built hand each kind
// to its readers; the others leave the node or pass at the defaults until their readers come.
#include "readers.h"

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
void read_node_relations(SceneCompiler&, const SceneDefNode&, const PropIndex&, SceneNode&) {}

// Pipe3D, Label3D, Opening, Reference, Mark and Path records, in that order.
void read_kind_properties(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node) {
  switch (node.kind) {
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
  if (c.nodes[node].kind == NodeKind::Reference) add_reference_picture(c, def, props, node, ctx);
}

// Part and Device3D bodies with their parameters, states, ports and joints.
void compile_part_instance(SceneCompiler&, const SceneDefNode&, const PropIndex&, size_t, const NodeContext&) {}

// Imported model files.
void compile_model_node(SceneCompiler&, const SceneDefNode&, const PropIndex&, size_t, const NodeContext&) {}

bool has_reference_data(const SceneCompiler& c, size_t node) {
  return c.nodes[node].kind == NodeKind::Reference && c.nodes[node].picture.has_value();
}

// Assert check and message.
void compile_assert(SceneCompiler&, const SceneDefNode&, const PropIndex&) {}

// Relations, pipe routes and followers (not built yet), then the reference marks.
void run_layout_passes(SceneCompiler& c) { check_reference_marks(c); }

}  // namespace vesk3d::scene
