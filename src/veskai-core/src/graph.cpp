// Operation names and parameter counts, the graph lookups, and the debug texts of graph
// values.
#include "veskai-core/graph.h"

#include "debug_text.h"
#include "overload.h"

namespace veskai_core {

namespace {

// Names operations, counts their parameters, searches a graph's nodes and edges, and renders graph
// values as text. One table, read at the variant's index, supplies both the display name and the
// recipe name, and the debug text of an operation opens with the former. The searches scan their
// lists from the front, so list order decides which of several matches is returned. The text of a
// whole graph is built from the texts of its nodes, edges and submodels, and a node's text
// contains that of its operation.
struct OpNames {
  std::string_view name;
  std::string_view recipe;
};

// Indexed by the variant's alternative.
constexpr OpNames kOpNames[] = {
    {"Input", "input"},
    {"InputImage", "input_image"},
    {"Output", "output"},
    {"Linear", "linear"},
    {"Conv2d", "conv2d"},
    {"MaxPool2d", "max_pool2d"},
    {"AvgPool2d", "avg_pool2d"},
    {"Flatten", "flatten"},
    {"Dropout", "dropout"},
    {"Relu", "relu"},
    {"Sigmoid", "sigmoid"},
    {"GaussianNoise", "gaussian_noise"},
    {"NeuronMask", "neuron_mask"},
    {"ActivationScale", "activation_scale"},
};
// Catches a missing or extra row, but not rows in the wrong order: a new operation needs its row
// at the same position as its alternative in OpKind.
static_assert(std::size(kOpNames) == std::variant_size_v<OpKind>);

// Sticks at the maximum on overflow, so an oversized layer reports a huge count instead of a small
// wrapped one.
uint64_t mul_sat(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}
uint64_t add_sat(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}

}  // namespace

// The view refers to a string literal, so it stays valid after the operation is gone.
std::string_view op_name(const OpKind& kind) {
  return kOpNames[kind.index()].name;
}
std::string_view op_recipe_name(const OpKind& kind) {
  return kOpNames[kind.index()].recipe;
}

// Linear counts one bias per output: 784 inputs and 128 outputs give 785 * 128 = 100480.
// Operations other than Linear and Conv2d have no parameters and give 0.
uint64_t param_count(const OpKind& kind) {
  if (auto* l = std::get_if<op::Linear>(&kind))
    return mul_sat(add_sat(l->in_features, 1), l->out_features);
  if (auto* c = std::get_if<op::Conv2d>(&kind)) {
    // For 3 input channels, 16 output channels and kernel 3 this is 48 * 9 = 432; one bias per
    // output channel then makes 448.
    uint64_t weights =
        mul_sat(mul_sat(c->out_channels, c->in_channels), mul_sat(c->kernel_size, c->kernel_size));
    return add_sat(weights, c->out_channels);
  }
  return 0;
}

// Null when no node has the id. The pointer aims into the given vector, so adding or removing
// nodes can invalidate it.
const GraphNode* graph_find_node(const std::vector<GraphNode>& nodes, std::string_view id) {
  for (const GraphNode& n : nodes)
    if (n.id == id) return &n;
  return nullptr;
}

// One entry per edge in edge order, so two edges to the same node list it twice; a node without
// outgoing edges gives an empty list.
std::vector<std::string> node_successors(const std::vector<GraphEdge>& edges, std::string_view id) {
  std::vector<std::string> out;
  for (const GraphEdge& e : edges)
    if (e.from_node == id) out.push_back(e.to_node);
  return out;
}

// Returns a copy, which stays usable when the edge list changes. Further edges into the same node
// are ignored.
std::optional<GraphEdge> first_edge_into(const std::vector<GraphEdge>& edges, std::string_view id) {
  for (const GraphEdge& e : edges)
    if (e.to_node == id) return e;
  return std::nullopt;
}

// For a node that branches this shows just one edge; node_successors() gives every target.
std::optional<GraphEdge> first_edge_out_of(const std::vector<GraphEdge>& edges,
                                           std::string_view id) {
  for (const GraphEdge& e : edges)
    if (e.from_node == id) return e;
  return std::nullopt;
}

// The order of the ids decides, not the order of the nodes.
std::optional<std::string> first_linear_node(const std::vector<std::string>& ids,
                                             const std::vector<GraphNode>& nodes) {
  for (const std::string& id : ids) {
    const GraphNode* n = graph_find_node(nodes, id);
    // An id without a node is passed over, so the null test has to come before the kind is read.
    if (n && std::holds_alternative<op::Linear>(n->kind)) return id;
  }
  return std::nullopt;
}

std::string debug_text(const OpKind& kind) {
  DebugRecord r(op_name(kind));
  // The generic lambda at the end accepts any operation without a handler of its own. A new
  // operation with fields therefore compiles without one, and its text shows only the name.
  std::visit(Overload{
                 [&](const op::Input& o) { r.number("features", o.features); },
                 [&](const op::InputImage& o) {
                   r.number("channels", o.channels).number("height", o.height);
                   r.number("width", o.width);
                 },
                 [&](const op::Linear& o) {
                   r.number("in_features", o.in_features).number("out_features", o.out_features);
                 },
                 [&](const op::Conv2d& o) {
                   r.number("in_channels", o.in_channels).number("out_channels", o.out_channels);
                   r.number("kernel_size", o.kernel_size).number("stride", o.stride);
                   r.number("padding", o.padding);
                 },
                 [&](const op::MaxPool2d& o) {
                   r.number("kernel_size", o.kernel_size).number("stride", o.stride);
                 },
                 [&](const op::AvgPool2d& o) {
                   r.number("kernel_size", o.kernel_size).number("stride", o.stride);
                 },
                 [&](const op::Dropout& o) { r.real("p", o.p).number("seed", o.seed); },
                 [&](const op::GaussianNoise& o) { r.real("std", o.std).number("seed", o.seed); },
                 [&](const op::NeuronMask& o) {
                   r.real("ratio", o.ratio).numbers("indices", o.indices).number("seed", o.seed);
                 },
                 [&](const op::ActivationScale& o) {
                   r.real("factor", o.factor).optional_number("neuron_index", o.neuron_index);
                 },
                 [](const auto&) {},  // Output, Flatten, Relu, Sigmoid: no fields
             },
             kind);
  return r.str();
}

// The operation goes in through field() as finished record text, while the plain strings go
// through text().
std::string debug_text(const GraphNode& node) {
  return DebugRecord("GraphNode")
      .text("id", node.id)
      .field("kind", debug_text(node.kind))
      .pair("layout_2d", node.layout_2d)
      .optional_text("submodel_group", node.submodel_group)
      .str();
}

std::string debug_text(const GraphEdge& edge) {
  return DebugRecord("GraphEdge")
      .text("id", edge.id)
      .text("from_node", edge.from_node)
      .text("from_port", edge.from_port)
      .text("to_node", edge.to_node)
      .text("to_port", edge.to_port)
      .str();
}

std::string debug_text(const SubModel& group) {
  return DebugRecord("SubModel")
      .text("group_id", group.group_id)
      .text("label", group.label)
      .flag("folded", group.folded)
      .str();
}

namespace {

// Works for any type with a debug_text() overload. The separator goes before each item but the
// first, and an empty list gives "[]".
template <class T>
std::string records_text(const std::vector<T>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_text(items[i]);
  }
  return out + "]";
}

}  // namespace

// The three lists are rendered in stored order, so equal graphs with differently ordered lists
// give different texts.
std::string debug_text(const ModelGraph& graph) {
  return DebugRecord("ModelGraph")
      .number("schema_version", graph.schema_version)
      .text("model_id", graph.model_id)
      .field("nodes", records_text(graph.nodes))
      .field("edges", records_text(graph.edges))
      .field("submodels", records_text(graph.submodels))
      .str();
}

}  // namespace veskai_core
