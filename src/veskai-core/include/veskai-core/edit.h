// Graph edits: the only way a model's structure changes. An edit is applied to a copy of a
// valid graph and the copy validated; the outcome says which nodes lost their parameters and
// whether the model must be retrained. A refused edit changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "veskai-core/graph.h"
#include "veskai-core/validate.h"

namespace veskai_core {

namespace edit {
struct InsertOnEdge {  // splits an edge by a new node
  std::string edge_id;
  GraphNode new_node;
  std::string new_edge_id;
};
struct ReplaceOp {
  std::string node_id;
  OpKind new_kind;
};
struct RemovePassThrough {  // joins the one incoming and the one outgoing edge of a node
  std::string node_id;
};
struct ShapeLinearWidth {  // a Linear node's width, and the Linear inputs it feeds
  std::string node_id;
  uint64_t new_out_features = 0;
};
struct MoveLayout {
  std::string node_id;
  std::array<float, 2> pos{};
};
struct AddEdge {
  GraphEdge edge;
};
struct GroupSubModel {
  std::string group_id;
  std::string label;
  std::vector<std::string> node_ids;
};
struct UngroupSubModel {
  std::string group_id;
};
struct SetSubModelFolded {
  std::string group_id;
  bool folded = false;
};
}  // namespace edit

using GraphEdit = std::variant<edit::InsertOnEdge, edit::ReplaceOp, edit::RemovePassThrough,
                               edit::ShapeLinearWidth, edit::MoveLayout, edit::AddEdge,
                               edit::GroupSubModel, edit::UngroupSubModel, edit::SetSubModelFolded>;

struct EditOutcome {
  ModelGraph graph;
  std::vector<std::string> invalidated_param_nodes;  // in the order the edit found them
  GraphCheck check;
  uint64_t params_before = 0;
  uint64_t params_after = 0;
  bool requires_retrain = false;
};

Result<EditOutcome> graph_apply_edit(const ModelGraph& graph, const GraphEdit& edit);

// "ShapeLinearWidth { node_id: \"fc1\", new_out_features: 64 }": a revision's summary.
std::string debug_text(const GraphEdit& edit);

}  // namespace veskai_core
