// Graph validation: whether a model graph describes a model the engine can run, and if so its
// topological order, every node's output shape and the parameter count. Stops at the first
// rule that fails; the messages name the offending node, edge or group and reach users as
// they are.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "veskai-core/graph.h"
#include "veskai-core/tensor.h"

namespace veskai_core {

struct NodeShape {
  // One entry per dimension, batch first; none is a dimension known only at run time.
  std::vector<std::optional<uint64_t>> dims;
  // A Linear or Conv2d node lies on the path from the input to this node, this one included.
  bool has_param_upstream = false;
};

// "[None, Some(784)]".
std::string shape_debug_text(const std::vector<std::optional<uint64_t>>& dims);

struct GraphCheck {
  std::vector<std::string> order;           // every node after its source
  std::map<std::string, NodeShape> shapes;  // by node id
  uint64_t param_count = 0;
};

// Pure function of the graph.
Result<GraphCheck> graph_validate(const ModelGraph& graph);

}  // namespace veskai_core
