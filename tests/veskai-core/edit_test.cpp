// Graph edits on the MLP preset: what each command changes, invalidates and refuses.
#include "veskai-core/edit.h"

#include <gtest/gtest.h>

#include "veskai-core/presets.h"

namespace veskai_core {
namespace {

// The preset joins its nodes in a line: input, fc1, act1, head, output for one hidden layer, with
// fc2 and act2 before head for two. Edge e2 therefore runs from fc1 to act1, which many edits
// below rely on.
ModelGraph mlp(std::vector<uint64_t> hidden = {128}) {
  return *mlp_preset("m", hidden, op::Relu{});
}

// The position is arbitrary and the node belongs to no SubModel.
GraphNode node(std::string id, OpKind kind) {
  return GraphNode{std::move(id), std::move(kind), {1, 2}, {}};
}

// The pointer refers into `g`, so the graph must outlive its use; it is null when no edge has the
// id.
const GraphEdge* edge(const ModelGraph& g, const std::string& id) {
  for (const GraphEdge& e : g.edges)
    if (e.id == id) return &e;
  return nullptr;
}

// The edited graph of an edit that must apply.
ModelGraph applied(const ModelGraph& g, const GraphEdit& e) {
  // A refused edit records a failure and hands back the unedited graph, so the test can go on
  // without dereferencing an error.
  Result<EditOutcome> r = graph_apply_edit(g, e);
  EXPECT_TRUE(r) << r.error();
  return r ? r->graph : g;
}

// Success becomes the word "applied", so an edit that should have been refused shows up as a plain
// text mismatch.
std::string error_of(const ModelGraph& g, const GraphEdit& e) {
  Result<EditOutcome> r = graph_apply_edit(g, e);
  return r ? "applied" : r.error();
}

TEST(Edit, InsertOnEdge) {
  ModelGraph g = mlp();
  // The split edge keeps its id and now ends at the new node; the second id names the new edge
  // from there to the old target.
  EditOutcome noise = *graph_apply_edit(
      g, edit::InsertOnEdge{"e2", node("noise1", op::GaussianNoise{0.1f, 3}), "e9"});
  EXPECT_EQ(edge(noise.graph, "e2")->from_node, "fc1");
  EXPECT_EQ(edge(noise.graph, "e2")->to_node, "noise1");
  const GraphEdge* tail = edge(noise.graph, "e9");
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail->from_node, "noise1");
  EXPECT_EQ(tail->from_port, "out");
  EXPECT_EQ(tail->to_node, "act1");
  // Noise has no parameters, so existing weights remain usable: nothing is invalidated and the
  // parameter counts agree.
  EXPECT_FALSE(noise.requires_retrain);
  EXPECT_TRUE(noise.invalidated_param_nodes.empty());
  // New nodes go to the end of the list, not to their place along the chain.
  EXPECT_EQ(noise.graph.nodes.back().id, "noise1");
  EXPECT_EQ(noise.params_before, noise.params_after);

  // The tail keeps the port the split edge had.
  g.edges[1].to_port = "side";
  // The edited graph is a temporary, but it lives until the comparison ends, so the pointer from
  // edge() is still valid here.
  EXPECT_EQ(edge(applied(g, edit::InsertOnEdge{"e2", node("n", op::Relu{}), "e9"}), "e9")->to_port,
            "side");

  // A Linear node brings weights of its own, so it is reported as invalidated and the model needs
  // retraining.
  EditOutcome linear =
      *graph_apply_edit(mlp(), edit::InsertOnEdge{"e2", node("extra", op::Linear{128, 128}), "e9"});
  EXPECT_TRUE(linear.requires_retrain);
  EXPECT_EQ(linear.invalidated_param_nodes, std::vector<std::string>{"extra"});
  // 128 inputs plus one bias for each of 128 outputs, 16512 new parameters.
  EXPECT_EQ(linear.params_after, linear.params_before + 129 * 128);
  // fc1 delivers 128 features, so a node that expects 64 does not fit on this edge. The id checks
  // that follow cover a taken node id, a taken edge id and an unknown edge.
  EXPECT_EQ(error_of(mlp(), edit::InsertOnEdge{"e2", node("extra", op::Linear{64, 128}), "e9"}),
            "linear node 'extra' expects input [B, 64], got [None, Some(128)]");
  EXPECT_EQ(error_of(mlp(), edit::InsertOnEdge{"e2", node("fc1", op::Relu{}), "e9"}),
            "duplicate node id 'fc1'");
  EXPECT_EQ(error_of(mlp(), edit::InsertOnEdge{"e2", node("n", op::Relu{}), "e1"}),
            "duplicate edge id 'e1'");
  EXPECT_EQ(error_of(mlp(), edit::InsertOnEdge{"e77", node("n", op::Relu{}), "e9"}),
            "edge 'e77' not found");
}

TEST(Edit, ReplaceAndRemove) {
  ModelGraph g = mlp();
  // Replacing an operation by an equal one counts as no change.
  EditOutcome same = *graph_apply_edit(g, edit::ReplaceOp{"act1", op::Relu{}});
  EXPECT_FALSE(same.requires_retrain);
  // Another activation calls for retraining, yet no node is invalidated because neither kind has
  // parameters.
  EditOutcome sigmoid = *graph_apply_edit(g, edit::ReplaceOp{"act1", op::Sigmoid{}});
  EXPECT_TRUE(sigmoid.requires_retrain);
  EXPECT_TRUE(sigmoid.invalidated_param_nodes.empty());
  EditOutcome dropout =
      *graph_apply_edit(sigmoid.graph, edit::ReplaceOp{"act1", op::Dropout{0.5f, 1}});
  // Only the seed differs from the previous Dropout, and that is enough to count as a change.
  EditOutcome reseeded =
      *graph_apply_edit(dropout.graph, edit::ReplaceOp{"act1", op::Dropout{0.5f, 2}});
  EXPECT_TRUE(reseeded.requires_retrain);
  // The head already is Linear{128, 9}, so this replacement also changes nothing.
  EditOutcome same_linear = *graph_apply_edit(g, edit::ReplaceOp{"head", op::Linear{128, 9}});
  EXPECT_FALSE(same_linear.requires_retrain);
  // Adds a removable Linear between fc1 and act1; its equal input and output widths let a Relu
  // take its place.
  ModelGraph with_x = applied(g, edit::InsertOnEdge{"e2", node("x", op::Linear{128, 128}), "e9"});
  EditOutcome to_relu = *graph_apply_edit(with_x, edit::ReplaceOp{"x", op::Relu{}});
  EXPECT_EQ(to_relu.invalidated_param_nodes,
            std::vector<std::string>{"x"});  // the old kind had parameters
  EXPECT_EQ(error_of(g, edit::ReplaceOp{"ghost", op::Relu{}}), "node 'ghost' not found");

  // The neighbours are joined by a single edge that takes the incoming edge's id and is placed
  // last in the list.
  EditOutcome removed = *graph_apply_edit(g, edit::RemovePassThrough{"act1"});
  EXPECT_EQ(removed.graph.nodes.size(), g.nodes.size() - 1);
  const GraphEdge& joined = removed.graph.edges.back();
  EXPECT_EQ(joined.id, "e2");
  EXPECT_EQ(joined.from_node, "fc1");
  EXPECT_EQ(joined.to_node, "head");
  // Dropping the activation does not ask for retraining, in contrast to replacing it with Sigmoid
  // above.
  EXPECT_FALSE(removed.requires_retrain);
  // A second consumer gives act1 two outgoing edges, so there is no single target to join to.
  ModelGraph branched = g;
  branched.nodes.push_back(node("side", op::Relu{}));
  branched.edges.push_back(GraphEdge{"e7", "act1", "out", "side", "in"});
  EXPECT_EQ(error_of(branched, edit::RemovePassThrough{"act1"}),
            "RemovePassThrough requires 1 incoming and 1 outgoing edge on 'act1'");
  // An unknown node has no edges at all and so gets the edge count message rather than "not
  // found".
  EXPECT_EQ(error_of(g, edit::RemovePassThrough{"ghost"}),
            "RemovePassThrough requires 1 incoming and 1 outgoing edge on 'ghost'");
}

TEST(Edit, ShapeLinearWidth) {
  ModelGraph g = mlp({128, 32});
  // Narrowing fc1 must also change the input width of the next Linear, fc2, across the activation
  // between them. Both weight tensors change shape, so both are invalidated.
  EditOutcome out = *graph_apply_edit(g, edit::ShapeLinearWidth{"fc1", 64});
  EXPECT_EQ(out.invalidated_param_nodes, (std::vector<std::string>{"fc1", "fc2"}));
  EXPECT_TRUE(out.requires_retrain);
  EXPECT_EQ(std::get<op::Linear>(out.graph.nodes[1].kind), (op::Linear{784, 64}));
  EXPECT_EQ(std::get<op::Linear>(out.graph.nodes[3].kind), (op::Linear{64, 32}));
  EXPECT_EQ(std::get<op::Linear>(out.graph.nodes[5].kind), (op::Linear{32, 9}));  // head unchanged
  // Each layer has (inputs + 1) * outputs parameters: 50240 + 2080 + 297 = 52617.
  EXPECT_EQ(out.params_after, 785u * 64 + 65 * 32 + 33 * 9);

  // The width is checked before the node is looked up, so an unknown node with width 0 reports the
  // width.
  EXPECT_EQ(error_of(g, edit::ShapeLinearWidth{"ghost", 0}), "new_out_features must be > 0");
  EXPECT_EQ(error_of(g, edit::ShapeLinearWidth{"ghost", 5}), "node 'ghost' not found");
  EXPECT_EQ(error_of(g, edit::ShapeLinearWidth{"act1", 5}), "node 'act1' is not a Linear layer");
  // A mask index beyond the new width is caught by the closing validation.
  ModelGraph masked =
      applied(g, edit::InsertOnEdge{"e2", node("mask", op::NeuronMask{0, {100}, 1}), "e9"});
  EXPECT_EQ(error_of(masked, edit::ShapeLinearWidth{"fc1", 64}),
            "NeuronMask 'mask' index 100 out of bounds for channel/width 64");
}

TEST(Edit, LayoutEdgesAndGroups) {
  ModelGraph g = mlp({128, 32});
  // Node 1 is fc1; a move replaces both coordinates.
  EXPECT_EQ(applied(g, edit::MoveLayout{"fc1", {5, 6}}).nodes[1].layout_2d,
            (std::array<float, 2>{5, 6}));
  EXPECT_EQ(error_of(g, edit::MoveLayout{"ghost", {5, 6}}), "node 'ghost' not found");
  // fc1 already receives e1, and a Linear node accepts just one input edge.
  EXPECT_EQ(error_of(g, edit::AddEdge{GraphEdge{"e9", "input", "out", "fc1", "in"}}),
            "linear node 'fc1' expects 1 input edge, got 2");

  // Refusals in the group command. A blank id counts as empty, a repeated member counts once
  // toward the required two, and unknown or Input members are named in the message.
  struct Case {
    edit::GroupSubModel edit;
    std::string error;
  } refused[] = {
      {{" ", "x", {"fc1", "act1"}}, "SubModel group_id cannot be empty"},
      {{"g", "", {"fc1", "fc1"}}, "SubModel requires at least 2 distinct interior nodes"},
      {{"g", "", {"fc1", "act1", "ghost"}}, "SubModel member node 'ghost' not found"},
      {{"g", "", {"input", "fc1"}}, "cannot place Input/Output node 'input' inside SubModel"},
  };
  for (const Case& c : refused) EXPECT_EQ(error_of(g, c.edit), c.error);

  // A label of spaces is treated as missing and falls back to the group id. The members are given
  // out of graph order, which is allowed.
  EditOutcome grouped = *graph_apply_edit(g, edit::GroupSubModel{"g", "  ", {"act1", "fc1"}});
  EXPECT_EQ(grouped.graph.submodels.size(), 1u);
  EXPECT_EQ(grouped.graph.submodels[0].label, "g");
  EXPECT_EQ(grouped.graph.nodes[1].submodel_group, "g");
  EXPECT_FALSE(grouped.requires_retrain);
  // Applied to the grouped graph, since a clash needs the first group to exist. The next check
  // shows that a node cannot join a second group.
  EXPECT_EQ(error_of(grouped.graph, edit::GroupSubModel{"g", "", {"fc2", "act2"}}),
            "SubModel 'g' already exists");
  EXPECT_EQ(error_of(grouped.graph, edit::GroupSubModel{"h", "", {"fc1", "fc2"}}),
            "1-level SubModel guard: node 'fc1' is already inside SubModel 'g'");

  // Folding changes a display flag on the group and leaves the parameter count alone.
  EditOutcome folded = *graph_apply_edit(grouped.graph, edit::SetSubModelFolded{"g", true});
  EXPECT_TRUE(folded.graph.submodels[0].folded);
  EXPECT_EQ(folded.params_before, folded.params_after);
  EXPECT_EQ(error_of(grouped.graph, edit::SetSubModelFolded{"x", true}), "SubModel 'x' not found");

  // Ungrouping removes the group and also clears the membership stored on its nodes; a second
  // attempt then finds no group.
  EditOutcome ungrouped = *graph_apply_edit(folded.graph, edit::UngroupSubModel{"g"});
  EXPECT_TRUE(ungrouped.graph.submodels.empty());
  EXPECT_FALSE(ungrouped.graph.nodes[1].submodel_group);
  EXPECT_EQ(error_of(ungrouped.graph, edit::UngroupSubModel{"g"}), "SubModel 'g' not found");

  // An InputImage member passes the edit's own checks and is refused by validation.
  ModelGraph cnn = *cnn_preset("c", 1, 8, 8, {4}, 3, op::Relu{});
  EXPECT_EQ(error_of(cnn, edit::GroupSubModel{"g", "", {"input", "conv1"}}),
            "boundary node 'input' cannot belong to SubModel 'g'");
}

TEST(Edit, InvalidGraphAndDebugTexts) {
  ModelGraph broken = mlp();
  // A second node named "input" breaks the graph before any edit is made.
  broken.nodes.push_back(node("input", op::Input{3}));
  // Moving fc1 has nothing to do with the duplicate, yet the edit is refused, so even a layout
  // change cannot return an invalid graph.
  EXPECT_EQ(error_of(broken, edit::MoveLayout{"fc1", {0, 0}}), "duplicate node id 'input'");

  // These texts are compared exactly, including field names, quotes and spaces.
  EXPECT_EQ(debug_text(GraphEdit(edit::ShapeLinearWidth{"fc1", 64})),
            R"(ShapeLinearWidth { node_id: "fc1", new_out_features: 64 })");
  // Whole floats keep a decimal part, so 1 is written as 1.0.
  EXPECT_EQ(debug_text(GraphEdit(edit::MoveLayout{"a", {1, 0.5f}})),
            R"(MoveLayout { node_id: "a", pos: [1.0, 0.5] })");
  EXPECT_EQ(debug_text(GraphEdit(edit::GroupSubModel{"g", "G", {"a", "b"}})),
            R"(GroupSubModel { group_id: "g", label: "G", node_ids: ["a", "b"] })");
  // A kind without fields prints as its bare name, without braces.
  EXPECT_EQ(debug_text(GraphEdit(edit::ReplaceOp{"a", op::Sigmoid{}})),
            R"(ReplaceOp { node_id: "a", new_kind: Sigmoid })");
  EXPECT_EQ(debug_text(GraphEdit(edit::SetSubModelFolded{"g", false})),
            R"(SetSubModelFolded { group_id: "g", folded: false })");
  // Nested values are written with their own type name and fields inside the outer braces.
  EXPECT_EQ(
      debug_text(GraphEdit(edit::AddEdge{GraphEdge{"e", "a", "out", "b", "in"}})),
      R"(AddEdge { edge: GraphEdge { id: "e", from_node: "a", from_port: "out", to_node: "b", to_port: "in" } })");
}

}  // namespace
}  // namespace veskai_core
