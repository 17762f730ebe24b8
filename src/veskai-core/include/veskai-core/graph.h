// The model graph: operations (OpKind) as nodes, edges carrying one tensor from a node's
// port "out" to the next node's port "in", and one level of named SubModel groups. The graph
// is the source of truth for a model's structure; weights live apart, named after node ids.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace veskai_core {

// One struct per operation, fields in declaration order (the order of the debug text and of
// the recipe lines). f32 fields compare numerically, so a NaN equals nothing.
namespace op {
struct Input {
  uint64_t features = 0;
  bool operator==(const Input&) const = default;
};
struct InputImage {
  uint64_t channels = 0, height = 0, width = 0;
  bool operator==(const InputImage&) const = default;
};
struct Output {
  bool operator==(const Output&) const = default;
};
struct Linear {
  uint64_t in_features = 0, out_features = 0;
  bool operator==(const Linear&) const = default;
};
struct Conv2d {
  uint64_t in_channels = 0, out_channels = 0, kernel_size = 0, stride = 0, padding = 0;
  bool operator==(const Conv2d&) const = default;
};
struct MaxPool2d {
  uint64_t kernel_size = 0, stride = 0;
  bool operator==(const MaxPool2d&) const = default;
};
struct AvgPool2d {
  uint64_t kernel_size = 0, stride = 0;
  bool operator==(const AvgPool2d&) const = default;
};
struct Flatten {
  bool operator==(const Flatten&) const = default;
};
struct Dropout {
  float p = 0;
  uint64_t seed = 0;
  bool operator==(const Dropout&) const = default;
};
struct Relu {
  bool operator==(const Relu&) const = default;
};
struct Sigmoid {
  bool operator==(const Sigmoid&) const = default;
};
struct GaussianNoise {
  float std = 0;
  uint64_t seed = 0;
  bool operator==(const GaussianNoise&) const = default;
};
struct NeuronMask {
  float ratio = 0;
  std::vector<uint64_t> indices;
  uint64_t seed = 0;
  bool operator==(const NeuronMask&) const = default;
};
struct ActivationScale {
  float factor = 1;
  std::optional<uint64_t> neuron_index;
  bool operator==(const ActivationScale&) const = default;
};
}  // namespace op

using OpKind = std::variant<op::Input, op::InputImage, op::Output, op::Linear, op::Conv2d,
                            op::MaxPool2d, op::AvgPool2d, op::Flatten, op::Dropout, op::Relu,
                            op::Sigmoid, op::GaussianNoise, op::NeuronMask, op::ActivationScale>;

struct GraphNode {
  std::string id;  // unique in the graph; the stem of the node's parameter names
  OpKind kind;
  std::array<float, 2> layout_2d{};  // editor position, no effect on computation
  std::optional<std::string> submodel_group;
};

struct GraphEdge {
  std::string id;
  std::string from_node;
  std::string from_port = "out";
  std::string to_node;
  std::string to_port = "in";
};

struct SubModel {
  std::string group_id;
  std::string label;
  bool folded = false;
};

// Order matters: validation reports the first offending entry, the topological order breaks
// ties by edge order and the first edge into a node is its input.
struct ModelGraph {
  uint32_t schema_version = 1;
  std::string model_id;
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;
  std::vector<SubModel> submodels;
};

// "Linear", "Relu", …: the variant's name.
std::string_view op_name(const OpKind& kind);
// "linear", "relu", …: the name recipes use.
std::string_view op_recipe_name(const OpKind& kind);
// Weights and biases of a Linear or Conv2d node (saturating); 0 for every other kind.
uint64_t param_count(const OpKind& kind);

// Lookups: first match in sequence order, texts compared byte for byte; none is no error.
const GraphNode* graph_find_node(const std::vector<GraphNode>& nodes, std::string_view id);
std::vector<std::string> node_successors(const std::vector<GraphEdge>& edges, std::string_view id);
std::optional<GraphEdge> first_edge_into(const std::vector<GraphEdge>& edges, std::string_view id);
std::optional<GraphEdge> first_edge_out_of(const std::vector<GraphEdge>& edges,
                                           std::string_view id);
std::optional<std::string> first_linear_node(const std::vector<std::string>& ids,
                                             const std::vector<GraphNode>& nodes);

// The canonical text of a value for diagnosis and recipe summaries:
// "Linear { in_features: 784, out_features: 128 }", "Flatten",
// "GraphNode { id: \"fc1\", kind: …, layout_2d: [200.0, 120.0], submodel_group: None }".
std::string debug_text(const OpKind& kind);
std::string debug_text(const GraphNode& node);
std::string debug_text(const GraphEdge& edge);
std::string debug_text(const SubModel& group);
std::string debug_text(const ModelGraph& graph);

}  // namespace veskai_core
