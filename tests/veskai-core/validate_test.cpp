// Graph validation: the order of the rules, every shape rule's messages, the topological
// order and the inferred shapes.
#include "veskai-core/validate.h"
#include "vesk-pal/text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace veskai_core {
namespace {

// The position is fixed at {0, 0}, as no test in this file looks at the layout. Without a group
// the node belongs to no SubModel.
GraphNode node(std::string id, OpKind kind, std::optional<std::string> group = {}) {
  return GraphNode{std::move(id), std::move(kind), {0, 0}, std::move(group)};
}

// input → kinds… → out as a chain with edges e1, e2, …
ModelGraph chain(OpKind input, std::vector<std::pair<std::string, OpKind>> middle) {
  ModelGraph g;
  g.model_id = "m";
  g.nodes.push_back(node("input", std::move(input)));
  for (auto& [id, kind] : middle) g.nodes.push_back(node(id, kind));
  g.nodes.push_back(node("out", op::Output{}));
  // Starting at 1 gives edge e1 from node 0 to node 1. With an empty middle the one edge is e1
  // from "input" to "out". Tests that add edges of their own pick ids such as "e9" or "back" to
  // stay clear of these.
  for (size_t i = 1; i < g.nodes.size(); ++i)
    g.edges.push_back(
        GraphEdge{vesk_pal::cat("e", i), g.nodes[i - 1].id, "out", g.nodes[i].id, "in"});
  return g;
}

ModelGraph image(uint64_t c, uint64_t h, uint64_t w,
                 std::vector<std::pair<std::string, OpKind>> middle) {
  return chain(op::InputImage{c, h, w}, std::move(middle));
}

// Success becomes the word "valid", so a test can compare one string whether it expects a refusal
// or not.
std::string error_of(const ModelGraph& g) {
  Result<GraphCheck> r = graph_validate(g);
  return r ? "valid" : r.error();
}

// For a graph that fails, the error text is returned in place of the shape, so a failed comparison
// shows the reason at once. The id must name a node of the graph, since at() throws for an unknown
// key.
std::string shape_of(const ModelGraph& g, const std::string& id) {
  Result<GraphCheck> r = graph_validate(g);
  if (!r) return r.error();
  return shape_debug_text(r->shapes.at(id).dims);
}

TEST(Validate, StructureRulesInOrder) {
  // The valid base has the nodes input, a and out with the edges e1 and e2. Most cases below copy
  // it and break something, and several break more than one rule to pin down which is reported.
  ModelGraph ok = chain(op::Input{4}, {{"a", op::Relu{}}});
  ModelGraph two_inputs = ok;
  // This graph has a repeated id, a second Input and an edge between unknown nodes. The repeated
  // id must be reported, so it is checked before the edges and the input count.
  two_inputs.nodes.push_back(node("input", op::Input{4}));
  two_inputs.edges.push_back(GraphEdge{"bad", "ghost", "out", "ghost", "in"});
  ModelGraph blank_group = ok;
  // The id consists of a space, a tab and an ideographic space, so blankness covers Unicode white
  // space and not just ASCII.
  blank_group.submodels = {{" \t\u3000", "x", false}};
  ModelGraph dup_group = ok;
  // The third entry repeats the first exactly. The middle one has a trailing blank and does not
  // count as a repeat.
  dup_group.submodels = {{"g", "", false}, {"g ", "", false}, {"g", "", false}};
  ModelGraph unknown_group = ok;
  unknown_group.nodes[1].submodel_group = "nope";
  unknown_group.edges.push_back(GraphEdge{"e1", "x", "out", "y", "in"});  // not reached
  ModelGraph boundary = image(1, 4, 4, {{"a", op::Relu{}}});
  boundary.submodels = {{"g", "", false}};
  // Node 0 is the Input. The group exists, so the refusal comes from the node being a boundary and
  // not from an unknown group.
  boundary.nodes[0].submodel_group = "g";
  ModelGraph dup_edge = ok;
  dup_edge.edges.push_back(ok.edges[0]);
  ModelGraph both_unknown = ok;
  // Both ends are unknown and the source is the one reported; the next graph has a valid source so
  // that the target rule is reached.
  both_unknown.edges.push_back(GraphEdge{"e9", "s?", "out", "t?", "in"});
  ModelGraph bad_target = ok;
  bad_target.edges.push_back(GraphEdge{"e9", "a", "out", "t?", "in"});
  ModelGraph cycle = chain(op::Input{4}, {{"a", op::Relu{}}, {"b", op::Relu{}}});
  // Node a now has two incoming edges as well. The cycle is what gets reported, so the order is
  // settled before input edges are counted.
  cycle.edges.push_back(GraphEdge{"back", "b", "out", "a", "in"});
  ModelGraph self_loop = ok;
  // An edge from a node to itself is a cycle of length one and takes the same message.
  self_loop.edges.push_back(GraphEdge{"loop", "a", "out", "a", "in"});
  ModelGraph extra_input = ok;
  // The spare Input has no edges and breaks nothing else, so the count of inputs is what fails. In
  // ShapeRules a second Input inside the chain is refused for its incoming edge, so that rule
  // comes ahead of the count.
  extra_input.nodes.push_back(node("spare", op::Input{3}));

  // The graphs are held by reference, so the named ones must stay unchanged until the loop has
  // run; dup_group is altered only after it. The empty ModelGraph{} is bound inside the braces of
  // the array and therefore lives as long as the array.
  struct Case {
    const ModelGraph& graph;
    std::string error;
  } cases[] = {
      {ModelGraph{}, "graph must have exactly 1 Input and 1 Output (found 0 inputs, 0 outputs)"},
      {two_inputs, "duplicate node id 'input'"},
      {blank_group, "SubModel group id cannot be empty"},
      {dup_group, "duplicate SubModel group id 'g'"},
      {unknown_group, "node 'a' references unknown SubModel group 'nope'"},
      {boundary, "boundary node 'input' cannot belong to SubModel 'g'"},
      {dup_edge, "duplicate edge id 'e1'"},
      {both_unknown, "edge 'e9' references unknown source 's?'"},
      {bad_target, "edge 'e9' references unknown target 't?'"},
      {cycle, "graph contains a cycle; cyclic edges are not permitted"},
      {self_loop, "graph contains a cycle; cyclic edges are not permitted"},
      {extra_input, "graph must have exactly 1 Input and 1 Output (found 2 inputs, 1 outputs)"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.graph), c.error);
  // Group ids that differ by a trailing blank are two groups.
  dup_group.submodels.pop_back();
  EXPECT_EQ(error_of(dup_group), "valid");
}

TEST(Validate, OrderAndDanglingBranches) {
  ModelGraph g;
  for (const char* id : {"out", "input", "b", "a"})
    g.nodes.push_back(node(id, std::string(id) == "out"     ? OpKind(op::Output{})
                               : std::string(id) == "input" ? OpKind(op::Input{3})
                                                            : OpKind(op::Relu{})));
  g.edges = {{"e1", "input", "out", "a", "in"},
             {"e2", "input", "out", "b", "in"},
             {"e3", "a", "out", "out", "in"}};
  GraphCheck check = *graph_validate(g);
  // The nodes were added in another order, so this one comes from the edges and the ids. After
  // input both a and b are ready and a is smaller. After a, b and out are ready and b is smaller,
  // so b comes before out although nothing links them.
  EXPECT_EQ(check.order, (std::vector<std::string>{"input", "a", "b", "out"}));
  // Node b leads nowhere and still gets a shape, so a branch that does not reach the output is
  // checked like the rest.
  EXPECT_EQ(check.shapes.size(), 4u);

  // Several sources: the smaller id first; ports are not checked.
  g.nodes.push_back(node("0lonely", op::Relu{}));
  g.edges[0].from_port = "anything";
  // "0lonely" has no incoming edge, like input, and sorts before it, so its missing edge is met
  // first. The renamed port causes no message.
  EXPECT_EQ(error_of(g), "activation node '0lonely' expects 1 input edge");

  ModelGraph mlp =
      chain(op::Input{784},
            {{"fc1", op::Linear{784, 128}}, {"act1", op::Relu{}}, {"head", op::Linear{128, 9}}});
  GraphCheck m = *graph_validate(mlp);
  // A linear layer counts weights and biases: 784 * 128 + 128 = 100480 for fc1 and 128 * 9 + 9 =
  // 1161 for head, together 101641.
  EXPECT_EQ(m.param_count, 101641u);
  EXPECT_FALSE(m.shapes.at("input").has_param_upstream);
  // The activation has no parameters of its own; the flag is set because fc1 lies before it.
  EXPECT_TRUE(m.shapes.at("act1").has_param_upstream);
  EXPECT_EQ(shape_debug_text(m.shapes.at("fc1").dims), "[None, Some(128)]");
}

TEST(Validate, ShapeRules) {
  // Two sides of 2^40 multiply to 2^80, which does not fit in 64 bits. The image input itself is
  // accepted and flatten is the node that has to notice.
  const uint64_t huge = uint64_t{1} << 40;
  struct Case {
    ModelGraph graph;
    std::string node;  // whose shape is shown; empty when the graph fails
    // Convolutions and pools give (size + 2 * padding - kernel) / stride + 1, rounded down in the
    // division. A 9 by 7 image with kernel 3 and stride 2 becomes 6 / 2 + 1 = 4 by 4 / 2 + 1 = 3,
    // and a pool of 2 with stride 2 turns 7 into 5 / 2 + 1 = 3. In the saturated case the padded
    // size stops at 2^64 - 1, and taking off 3 and adding 1 gives 2^64 - 3.
    std::string expect;
  } cases[] = {
      // Inputs and the output.
      {chain(op::Input{0}, {}), "", "input node 'input' features must be > 0"},
      {image(1, 0, 5, {}), "", "input image node 'input' dimensions must be > 0"},
      {chain(op::Input{3}, {{"in2", op::Input{3}}}), "",
       "input node 'in2' cannot have incoming edges"},
      {chain(op::Input{3}, {{"in2", op::InputImage{1, 1, 1}}}), "",
       "input image node 'in2' cannot have incoming edges"},
      // Linear.
      {chain(op::Input{784}, {{"fc", op::Linear{784, 10}}}), "fc", "[None, Some(10)]"},
      {chain(op::Input{783}, {{"fc", op::Linear{784, 10}}}), "",
       "linear node 'fc' expects input [B, 784], got [None, Some(783)]"},
      {chain(op::Input{3}, {{"fc", op::Linear{3, 0}}}), "",
       "linear node 'fc' dimensions must be > 0"},
      {image(1, 4, 4, {{"fc", op::Linear{16, 2}}}), "",
       "linear node 'fc' expects input [B, 16], got [None, Some(1), Some(4), Some(4)]"},
      // Conv2d.
      {image(1, 28, 28, {{"c", op::Conv2d{1, 8, 3, 1, 1}}}), "c",
       "[None, Some(8), Some(28), Some(28)]"},
      {image(3, 9, 7, {{"c", op::Conv2d{3, 4, 3, 2, 0}}}), "c",
       "[None, Some(4), Some(4), Some(3)]"},
      {image(1, 4, 4, {{"c", op::Conv2d{1, 8, 5, 1, 0}}}), "",
       "conv2d node 'c' kernel 5 exceeds padded spatial size (4x4)"},
      {image(1, 4, 4, {{"c", op::Conv2d{1, 8, 3, 0, 1}}}), "",
       "conv2d node 'c' channels/kernel_size/stride must be > 0"},
      {image(2, 4, 4, {{"c", op::Conv2d{1, 8, 3, 1, 1}}}), "",
       "conv2d node 'c' expects 1 input channels, got [None, Some(2), Some(4), Some(4)]"},
      {chain(op::Input{4}, {{"c", op::Conv2d{1, 8, 3, 1, 1}}}), "",
       "conv2d node 'c' expects 4D NCHW input [B, 1, H, W], got [None, Some(4)]"},
      // A padded size beyond 64 bits saturates instead of wrapping to a small one.
      {image(1, 4, 4, {{"c", op::Conv2d{1, 8, 3, 1, UINT64_MAX / 2}}}), "c",
       "[None, Some(8), Some(18446744073709551613), Some(18446744073709551613)]"},
      // Pools.
      {image(8, 7, 7, {{"p", op::MaxPool2d{2, 2}}}), "p", "[None, Some(8), Some(3), Some(3)]"},
      {image(8, 7, 7, {{"p", op::AvgPool2d{3, 1}}}), "p", "[None, Some(8), Some(5), Some(5)]"},
      {image(8, 1, 7, {{"p", op::MaxPool2d{2, 2}}}), "",
       "pool2d node 'p' kernel 2 invalid for input [None, Some(8), Some(1), Some(7)]"},
      {image(8, 4, 4, {{"p", op::AvgPool2d{2, 0}}}), "",
       "pool2d node 'p' kernel_size and stride must be > 0"},
      {chain(op::Input{4}, {{"p", op::MaxPool2d{2, 2}}}), "",
       "pool2d node 'p' expects 4D NCHW input, got [None, Some(4)]"},
      // Flatten.
      {image(8, 7, 7, {{"f", op::Flatten{}}}), "f", "[None, Some(392)]"},
      {image(huge, huge, 1, {{"f", op::Flatten{}}}), "", "flatten node 'f' dimension overflow"},
      // Dropout, activations, noise, masks and scales pass the shape on.
      {chain(op::Input{3}, {{"d", op::Dropout{0.0f, 1}}}), "d", "[None, Some(3)]"},
      {chain(op::Input{3}, {{"d", op::Dropout{1.0f, 1}}}), "",
       "dropout node 'd' p must be in [0.0, 1.0), got 1"},
      {chain(op::Input{3}, {{"d", op::Dropout{-0.25f, 1}}}), "",
       "dropout node 'd' p must be in [0.0, 1.0), got -0.25"},
      {chain(op::Input{3}, {{"d", op::Dropout{NAN, 1}}}), "",
       "dropout node 'd' p must be in [0.0, 1.0), got NaN"},
      {chain(op::Input{3}, {{"n", op::GaussianNoise{-0.0f, 1}}}), "n", "[None, Some(3)]"},
      {chain(op::Input{3}, {{"n", op::GaussianNoise{INFINITY, 1}}}), "",
       "GaussianNoise 'n' std must be finite and >= 0"},
      {chain(op::Input{3}, {{"n", op::GaussianNoise{-1, 1}}}), "",
       "GaussianNoise 'n' std must be finite and >= 0"},
      {chain(op::Input{10}, {{"m", op::NeuronMask{0, {10}, 1}}}), "",
       "NeuronMask 'm' index 10 out of bounds for channel/width 10"},
      {chain(op::Input{10}, {{"m", op::NeuronMask{0, {}, 1}}}), "m", "[None, Some(10)]"},
      {chain(op::Input{10}, {{"m", op::NeuronMask{1, {}, 1}}}), "",
       "NeuronMask 'm' ratio must be in [0.0, 1.0)"},
      {image(4, 2, 2, {{"m", op::NeuronMask{0.5f, {3}, 1}}}), "m",
       "[None, Some(4), Some(2), Some(2)]"},
      {chain(op::Input{10}, {{"s", op::ActivationScale{INFINITY, {}}}}), "",
       "ActivationScale 's' factor must be finite"},
      {chain(op::Input{10}, {{"s", op::ActivationScale{2, 10}}}), "",
       "ActivationScale 's' neuron_index 10 out of bounds for channel/width 10"},
      {chain(op::Input{10}, {{"s", op::ActivationScale{-2, 9}}}), "s", "[None, Some(10)]"},
      {chain(op::Input{10}, {{"r", op::Sigmoid{}}}), "r", "[None, Some(10)]"},
  };
  for (const Case& c : cases) {
    // An empty node name marks a graph that must fail, so its error is compared. Otherwise the
    // shape of the named node is.
    std::string got = c.node.empty() ? error_of(c.graph) : shape_of(c.graph, c.node);
    EXPECT_EQ(got, c.expect);
  }
}

TEST(Validate, InputEdgeCounts) {
  // Two edges into each kind: every rule names its own node and count.
  const std::pair<OpKind, std::string> kinds[] = {
      {op::Output{}, "output node 'x' must have exactly 1 input edge, got 2"},
      {op::Linear{3, 3}, "linear node 'x' expects 1 input edge, got 2"},
      {op::Conv2d{1, 1, 1, 1, 0}, "conv2d node 'x' expects 1 input edge, got 2"},
      {op::AvgPool2d{1, 1}, "pool2d node 'x' expects 1 input edge, got 2"},
      {op::Flatten{}, "flatten node 'x' expects 1 input edge, got 2"},
      {op::Dropout{0, 0}, "dropout node 'x' expects 1 input edge"},
      {op::Relu{}, "activation node 'x' expects 1 input edge"},
      {op::GaussianNoise{0, 0}, "GaussianNoise 'x' expects 1 input edge"},
      {op::NeuronMask{0, {}, 0}, "NeuronMask 'x' expects 1 input edge"},
      {op::ActivationScale{1, {}}, "ActivationScale 'x' expects 1 input edge"},
  };
  // The count has to be checked before the shape: the input is two-dimensional, which conv2d and
  // pool2d would refuse as well, yet the message expected here is about the edges.
  for (const auto& [kind, message] : kinds) {
    ModelGraph g = chain(op::Input{3}, {{"x", kind}});
    // The second edge joins the same two nodes as e1 under an id of its own. Parallel edges pass
    // the structure rules, so the refusal comes from node x. For the Output kind, x is also a
    // second output, and its edge count is still reported first.
    g.edges.push_back(GraphEdge{"again", "input", "out", "x", "in"});
    EXPECT_EQ(error_of(g), message);
  }
}

}  // namespace
}  // namespace veskai_core
