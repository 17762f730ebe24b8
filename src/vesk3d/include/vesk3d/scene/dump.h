// JSON dumps of a compiled scene in the scene's own axes, the per-node world matrix at rest and
// the small queries of the command surface.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vesk3d/expr/expr.h"
#include "vesk3d/motion/joints.h"
#include "vesk3d/scene/model.h"

namespace vesk3d {

using DumpJson = nlohmann::ordered_json;

// x rounded to three places (halves away from zero); null when not finite.
DumpJson three_place(double x);

// The summary: counts, devices, scenarios and, by mode, bounds (1, 2), items (1) or tree (2).
DumpJson scene_summary_json(const CompiledScene& scene, const ExprEnv& vars, const JointMotion& motion, int mode);
// One node with its box, device values and ports; `full` adds the shape and the whole subtree.
DumpJson dump_scene_node_json(const CompiledScene& scene, size_t node, const std::vector<Aabb>& boxes,
                              const ExprEnv& vars, bool full);
// One entry per opening the wall accepted: name, segment, at, width, height, sill, and its
// centre and direction along the wall in scene axes; empty for anything but a wall with openings.
DumpJson wall_openings_json(const CompiledScene& scene, size_t wall, const ExprEnv& vars);
// One entry per Mark child of a Reference: name, of, pixel, box (or null) and where it lies.
DumpJson reference_marks_json(const CompiledScene& scene, size_t reference, const Mat4& world);
// "door1@2 0.9x2.1" of a wall-openings entry and "pump1@[120, 80] -> [1.2, 0, 0.8]" of a mark
// entry, numbers in their shortest form ("?" where an entry holds no number).
std::string opening_text_line(const DumpJson& entry);
std::string mark_text_line(const DumpJson& entry);

// The indices of the nodes `items` lists: in scene space and written in the scene (not made by
// the compiler for Part bodies, models and pictures).
std::vector<size_t> scene_summary_items(const CompiledScene& scene);

// From the node's frame to the internal y-up frame, with the joints at rest.
Mat4 node_world_matrix_at_rest(const CompiledScene& scene, size_t node, const ExprEnv& vars);

bool is_query_object(const std::vector<SceneNode>& nodes, const std::vector<Aabb>& boxes, size_t node);
std::vector<size_t> query_objects(const std::vector<SceneNode>& nodes, const std::vector<Aabb>& boxes);
// Paths of the query objects other than `excluded` that stand on `box` (from its top − 0.02 up)
// and overlap it horizontally.
std::vector<std::string> nodes_resting_on(const std::vector<SceneNode>& nodes, const std::vector<Aabb>& boxes,
                                          const Aabb& box, std::optional<size_t> excluded);
std::vector<std::string> top_level_device_paths(const std::vector<SceneDevice>& devices);

}  // namespace vesk3d
