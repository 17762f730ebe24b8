// Graph records: lookups, parameter counts and debug texts.
#include "veskai-core/graph.h"

#include <gtest/gtest.h>

#include <cmath>

#include "veskai-core/presets.h"

namespace veskai_core {
namespace {

GraphNode node(std::string id, OpKind kind) {
  return GraphNode{std::move(id), std::move(kind), {0, 0}, {}};
}
// The ports are fixed because the lookups tested here go by node id.
GraphEdge edge(std::string id, std::string from, std::string to) {
  return GraphEdge{id, from, "out", to, "in"};
}

TEST(Graph, Lookups) {
  // Two nodes share the id "a" but differ in kind, so the kind shows which one a lookup returned.
  std::vector<GraphNode> nodes = {node("a", op::Relu{}), node("a", op::Sigmoid{}),
                                  node("fc", op::Linear{2, 3})};
  ASSERT_NE(graph_find_node(nodes, "a"), nullptr);
  EXPECT_TRUE(std::holds_alternative<op::Relu>(graph_find_node(nodes, "a")->kind));  // the first
  EXPECT_EQ(graph_find_node(nodes, "ghost"), nullptr);

  std::vector<GraphEdge> edges = {edge("e1", "a", "b"), edge("e2", "x", "a"), edge("e3", "a", "b"),
                                  edge("e4", "a", "c")};
  // Successors follow the order of the edges, and the parallel edges e1 and e3 yield "b" twice.
  EXPECT_EQ(node_successors(edges, "a"), (std::vector<std::string>{"b", "b", "c"}));
  EXPECT_EQ(first_edge_into(edges, "b")->id, "e1");
  EXPECT_EQ(first_edge_out_of(edges, "x")->id, "e2");
  // "x" has an outgoing edge only, so nothing leads into it.
  EXPECT_FALSE(first_edge_into(edges, "x"));
  // The ids are tried in the given order, passing over those without a node ("ghost") and those of
  // another kind ("a" is found as a Relu).
  EXPECT_EQ(first_linear_node({"ghost", "a", "fc"}, nodes), "fc");
  EXPECT_FALSE(first_linear_node({"ghost", "a"}, nodes));
}

TEST(Graph, ParamCountsAndNames) {
  // Weights plus one bias per output: 784 * 128 + 128 = 100480.
  EXPECT_EQ(param_count(op::Linear{784, 128}), 100480u);
  // Each of the 8 output channels has 1 * 3 * 3 weights and a bias, so 8 * 10 = 80; stride and
  // padding add nothing.
  EXPECT_EQ(param_count(op::Conv2d{1, 8, 3, 1, 1}), 80u);
  EXPECT_EQ(param_count(op::Conv2d{5, 7, 1, 1, 0}), 7u * 6u);
  // Wrapping 64-bit arithmetic would give (2^64 - 1) * 2 + 2 = 0 here, making a huge layer look
  // free of parameters.
  EXPECT_EQ(param_count(op::Linear{UINT64_MAX, 2}), UINT64_MAX);  // saturates
  // Operations without trainable weights count as 0, even those that carry a ratio, a factor or a
  // seed.
  for (OpKind k : std::initializer_list<OpKind>{
           op::Input{3}, op::InputImage{1, 2, 2}, op::Output{}, op::MaxPool2d{2, 2},
           op::AvgPool2d{2, 2}, op::Flatten{}, op::Dropout{0.5f, 1}, op::Relu{}, op::Sigmoid{},
           op::GaussianNoise{0.1f, 1}, op::NeuronMask{0.1f, {}, 1}, op::ActivationScale{2, {}}})
    EXPECT_EQ(param_count(k), 0u) << op_name(k);
  EXPECT_EQ(op_name(op::MaxPool2d{}), "MaxPool2d");
  EXPECT_EQ(op_recipe_name(op::MaxPool2d{}), "max_pool2d");
  EXPECT_EQ(op_recipe_name(op::ActivationScale{}), "activation_scale");

  EXPECT_EQ(OpKind(op::Dropout{0.5f, 1}), OpKind(op::Dropout{0.5f, 1}));
  EXPECT_NE(OpKind(op::Dropout{0.5f, 1}), OpKind(op::Dropout{0.5f, 2}));
  // NaN never equals itself, so an operation holding one differs even from an identical copy.
  EXPECT_NE(OpKind(op::Dropout{NAN, 1}), OpKind(op::Dropout{NAN, 1}));
  // A set neuron index and an absent one are different values, although the factor is the same.
  EXPECT_NE(OpKind(op::ActivationScale{1, 3}), OpKind(op::ActivationScale{1, {}}));
}

TEST(Graph, DebugTexts) {
  // Floats print as short decimal text: a whole number keeps ".0", while very small and very large
  // values switch to an exponent. The rows fix both sides of the lower switch, with 0.0001 still
  // plain and 0.00001 as 1e-5.
  struct Case {
    OpKind kind;
    const char* text;
  } cases[] = {
      {op::Flatten{}, "Flatten"},
      {op::Linear{784, 128}, "Linear { in_features: 784, out_features: 128 }"},
      {op::ActivationScale{40, {}}, "ActivationScale { factor: 40.0, neuron_index: None }"},
      {op::ActivationScale{1.5f, 3}, "ActivationScale { factor: 1.5, neuron_index: Some(3) }"},
      {op::GaussianNoise{0.00001f, 7}, "GaussianNoise { std: 1e-5, seed: 7 }"},
      {op::Dropout{1e16f, 0}, "Dropout { p: 1e16, seed: 0 }"},
      {op::Dropout{-0.0001f, 0}, "Dropout { p: -0.0001, seed: 0 }"},
      {op::Dropout{1.5e-7f, 0}, "Dropout { p: 1.5e-7, seed: 0 }"},
      {op::Dropout{NAN, 0}, "Dropout { p: NaN, seed: 0 }"},
      {op::Dropout{-INFINITY, 0}, "Dropout { p: -inf, seed: 0 }"},
      {op::Dropout{0.1f, 0}, "Dropout { p: 0.1, seed: 0 }"},
      {op::NeuronMask{0.25f, {1, 3}, 7}, "NeuronMask { ratio: 0.25, indices: [1, 3], seed: 7 }"},
      {op::InputImage{1, 28, 28}, "InputImage { channels: 1, height: 28, width: 28 }"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_text(c.kind), c.text);

  GraphNode n{"fc\"1\\\n\t\x01", op::Relu{}, {200, 120}, "g"};
  EXPECT_EQ(
      debug_text(n),
      R"(GraphNode { id: "fc\"1\\\n\t\u{1}", kind: Relu, layout_2d: [200.0, 120.0], submodel_group: Some("g") })");
  EXPECT_EQ(
      debug_text(GraphEdge{"e1", "a", "out", "b", "in"}),
      R"(GraphEdge { id: "e1", from_node: "a", from_port: "out", to_node: "b", to_port: "in" })");
  // Printable text outside ASCII stays as it is and is not escaped.
  EXPECT_EQ(debug_text(SubModel{"g", "块", true}),
            R"(SubModel { group_id: "g", label: "块", folded: true })");
  ModelGraph g = *mlp_preset("m", {}, op::Relu{});
  // Only the start and the end of the text are compared, so the nodes and edges between them may
  // change without touching this test.
  EXPECT_TRUE(debug_text(g).starts_with(
      R"(ModelGraph { schema_version: 1, model_id: "m", nodes: [GraphNode { id: "input", kind: Input { features: 784 })"));
  EXPECT_TRUE(debug_text(g).ends_with(", submodels: [] }"));
}

}  // namespace
}  // namespace veskai_core
