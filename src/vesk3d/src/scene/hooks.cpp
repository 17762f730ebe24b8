// The hooks of the node compiler and the pipeline whose readers are not built yet: each leaves
// its node or pass at the defaults. A hook moves to the file of its readers when they come.
#include "compiler.h"

namespace vesk3d::scene {

// Materials, lights and labels.
void read_node_appearance(SceneCompiler&, const SceneDefNode&, const PropIndex&, SceneNode&) {}

// The MeshKey of the shape kinds.
std::optional<MeshKey> compile_shape(SceneCompiler&, const SceneDefNode&, NodeKind, const PropIndex&, bool) {
  return std::nullopt;
}

// on, beside, align, snap and on_plan.
void read_node_relations(SceneCompiler&, const SceneDefNode&, const PropIndex&, SceneNode&) {}

// Pipe3D, Label3D, Opening, Reference, Mark and Path records.
void read_kind_properties(SceneCompiler&, const SceneDefNode&, const PropIndex&, SceneNode&) {}

// follow, the picture of a Reference, the spawns of a Path.
void after_node_added(SceneCompiler&, const SceneDefNode&, const PropIndex&, size_t, const NodeContext&) {}

// Part and Device3D bodies with their parameters, states, ports and joints.
void compile_part_instance(SceneCompiler&, const SceneDefNode&, const PropIndex&, size_t, const NodeContext&) {}

// Imported model files.
void compile_model_node(SceneCompiler&, const SceneDefNode&, const PropIndex&, size_t, const NodeContext&) {}

// The cuts of a Wall's Openings.
void apply_wall_openings(SceneCompiler&, const SceneDefNode&, size_t) {}

// A Reference whose picture and scale were read.
bool has_reference_data(const SceneCompiler&, size_t) { return false; }

// Assert check and message.
void compile_assert(SceneCompiler&, const SceneDefNode&, const PropIndex&) {}

// Relations, pipe routes, followers and reference marks.
void run_layout_passes(SceneCompiler&) {}

}  // namespace vesk3d::scene
