// Graph edits: each command is applied to a copy of a valid graph, which is validated again;
// only a valid result leaves this file.
#include "veskai-core/edit.h"

#include <algorithm>
#include <deque>
#include <set>

#include "debug_text.h"
#include "overload.h"
#include "vesk-pal/text.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// The pointer goes into g.nodes, so it is valid only until a node is added or removed; find_group
// has the same limit for submodels.
GraphNode* find_node(ModelGraph& g, const std::string& id) {
  for (GraphNode& n : g.nodes)
    if (n.id == id) return &n;
  return nullptr;
}

SubModel* find_group(ModelGraph& g, const std::string& id) {
  for (SubModel& s : g.submodels)
    if (s.group_id == id) return &s;
  return nullptr;
}

std::string node_not_found(const std::string& id) {
  return cat("node '", id, "' not found");
}

// Applies one command to `g` (a copy); fills the invalidated nodes and the retrain flag.
class Editor {
 public:
  // std::visit picks the overload for the command. A failing overload may leave `g` half changed,
  // which is acceptable because graph_apply_edit then drops the copy.
  explicit Editor(ModelGraph& g, EditOutcome& out) : g_(g), out_(out) {}

  // Splits edge A → B into A → new → B. The old edge keeps its id and source and now ends at the
  // new node; the added edge takes over the old target. The new node is expected to have ports
  // named "in" and "out". Whether the ids are unique and the shapes fit is left to the validation
  // afterwards.
  Status operator()(const edit::InsertOnEdge& e) {
    auto edge = std::find_if(g_.edges.begin(), g_.edges.end(),
                             [&](const GraphEdge& x) { return x.id == e.edge_id; });
    if (edge == g_.edges.end()) return fail(cat("edge '", e.edge_id, "' not found"));
    g_.nodes.push_back(e.new_node);
    // Reads the old target before the next lines overwrite it. The edge is appended last because
    // push_back may reallocate the vector and invalidate `edge`.
    GraphEdge tail{e.new_edge_id, e.new_node.id, "out", edge->to_node, edge->to_port};
    edge->to_node = e.new_node.id;
    edge->to_port = "in";
    g_.edges.push_back(std::move(tail));
    // A node without parameters leaves the retrain flag unset and invalidates nothing.
    if (param_count(e.new_node.kind) > 0) invalidate(e.new_node.id);
    return {};
  }

  // Replacing a kind with an equal one changes nothing and asks for no retraining. Any real change
  // does, even between kinds without parameters; the node is listed as invalidated only if the old
  // or the new kind has some.
  Status operator()(const edit::ReplaceOp& e) {
    GraphNode* node = find_node(g_, e.node_id);
    if (!node) return fail(node_not_found(e.node_id));
    // The old kind is moved out before the assignment, as the comparison and both parameter counts
    // still need it.
    OpKind old = std::move(node->kind);
    node->kind = e.new_kind;
    if (old == e.new_kind) return {};
    out_.requires_retrain = true;
    if (param_count(old) > 0 || param_count(e.new_kind) > 0)
      out_.invalidated_param_nodes.push_back(e.node_id);
    return {};
  }

  // Joins the node's single input to its single output. An unknown id has no edges, so it fails
  // the same count check. Neither the retrain flag nor the invalidated list is touched.
  Status operator()(const edit::RemovePassThrough& e) {
    // Copies, not pointers: the edges themselves are erased below before the joined one is built.
    std::vector<GraphEdge> incoming, outgoing;
    for (const GraphEdge& x : g_.edges) {
      if (x.to_node == e.node_id) incoming.push_back(x);
      if (x.from_node == e.node_id) outgoing.push_back(x);
    }
    if (incoming.size() != 1 || outgoing.size() != 1)
      return fail(
          cat("RemovePassThrough requires 1 incoming and 1 outgoing edge on '", e.node_id, "'"));
    std::erase_if(g_.nodes, [&](const GraphNode& n) { return n.id == e.node_id; });
    std::erase_if(g_.edges, [&](const GraphEdge& x) {
      return x.from_node == e.node_id || x.to_node == e.node_id;
    });
    const GraphEdge& in = incoming.front();
    const GraphEdge& out = outgoing.front();
    // The joined edge keeps the id of the incoming one; the id of the outgoing edge disappears.
    g_.edges.push_back(GraphEdge{in.id, in.from_node, in.from_port, out.to_node, out.to_port});
    return {};
  }

  // The new width reaches every Linear node fed through nodes that pass it on unchanged.
  Status operator()(const edit::ShapeLinearWidth& e) {
    if (e.new_out_features == 0) return fail("new_out_features must be > 0");
    GraphNode* node = find_node(g_, e.node_id);
    if (!node) return fail(node_not_found(e.node_id));
    auto* linear = std::get_if<op::Linear>(&node->kind);
    if (!linear) return fail(cat("node '", e.node_id, "' is not a Linear layer"));
    // Only the width is changed here; the input side of the following layers is adjusted by the
    // walk below.
    linear->out_features = e.new_out_features;
    invalidate(e.node_id);
    std::deque<std::string> queue{e.node_id};
    // A node reachable by several branches is handled once, so it is not listed as invalidated
    // twice.
    std::set<std::string> visited;
    while (!queue.empty()) {
      std::string id = std::move(queue.front());
      queue.pop_front();
      // Breadth-first along the edges. In Linear → activation → Linear → Linear, the activation is
      // passed through, the second Linear gets the new in_features and ends the walk there, and
      // the last one is untouched because the second keeps its own output width.
      for (const std::string& next : node_successors(g_.edges, id)) {
        if (!visited.insert(next).second) continue;
        GraphNode* n = find_node(g_, next);
        if (!n || std::holds_alternative<op::Output>(n->kind)) continue;
        if (auto* l = std::get_if<op::Linear>(&n->kind)) {
          l->in_features = e.new_out_features;
          // The retrain flag is already set by the invalidate call above, so only the id is added.
          out_.invalidated_param_nodes.push_back(next);
          continue;
        }
        queue.push_back(next);
      }
    }
    return {};
  }

  // Changes only the drawing position, so no parameters are invalidated.
  Status operator()(const edit::MoveLayout& e) {
    GraphNode* node = find_node(g_, e.node_id);
    if (!node) return fail(node_not_found(e.node_id));
    node->layout_2d = e.pos;
    return {};
  }

  // Nothing is checked here: a bad endpoint or a repeated id has to be caught by the validation
  // that follows.
  Status operator()(const edit::AddEdge& e) {
    g_.edges.push_back(e.edge);
    return {};
  }

  // Every member is checked before the first change. Groups do not nest: a node already in a group
  // is refused, and Input and Output nodes stay outside.
  Status operator()(const edit::GroupSubModel& e) {
    if (vesk_pal::trim_unicode(e.group_id).empty())
      return fail("SubModel group_id cannot be empty");
    if (find_group(g_, e.group_id)) return fail(cat("SubModel '", e.group_id, "' already exists"));
    // The set removes duplicates, so naming one node twice does not count as two members. It also
    // sorts the ids, so with several bad members the error names the first in sorted order.
    std::set<std::string> members(e.node_ids.begin(), e.node_ids.end());
    if (members.size() < 2) return fail("SubModel requires at least 2 distinct interior nodes");
    for (const std::string& id : members) {
      GraphNode* n = find_node(g_, id);
      if (!n) return fail(cat("SubModel member node '", id, "' not found"));
      if (std::holds_alternative<op::Input>(n->kind) || std::holds_alternative<op::Output>(n->kind))
        return fail(cat("cannot place Input/Output node '", id, "' inside SubModel"));
      if (n->submodel_group)
        return fail(cat("1-level SubModel guard: node '", id, "' is already inside SubModel '",
                        *n->submodel_group, "'"));
    }
    bool blank_label = vesk_pal::trim_unicode(e.label).empty();
    // A blank label falls back to the group id; a new group starts unfolded.
    g_.submodels.push_back(SubModel{e.group_id, blank_label ? e.group_id : e.label, false});
    for (GraphNode& n : g_.nodes)
      if (members.contains(n.id)) n.submodel_group = e.group_id;
    return {};
  }

  // Removes the group entry and clears the mark on its members, as a mark left behind would name a
  // group that no longer exists. The nodes and edges stay.
  Status operator()(const edit::UngroupSubModel& e) {
    size_t removed =
        std::erase_if(g_.submodels, [&](const SubModel& s) { return s.group_id == e.group_id; });
    if (removed == 0) return fail(cat("SubModel '", e.group_id, "' not found"));
    for (GraphNode& n : g_.nodes)
      if (n.submodel_group == e.group_id) n.submodel_group.reset();
    return {};
  }

  Status operator()(const edit::SetSubModelFolded& e) {
    SubModel* group = find_group(g_, e.group_id);
    if (!group) return fail(cat("SubModel '", e.group_id, "' not found"));
    group->folded = e.folded;
    return {};
  }

 private:
  // For changes that always need retraining; it keeps the list and the flag in step.
  void invalidate(const std::string& id) {
    out_.invalidated_param_nodes.push_back(id);
    out_.requires_retrain = true;
  }

  // References into the caller's outcome, where `g_` is the graph inside `out_`; the Editor must
  // not outlive it.
  ModelGraph& g_;
  EditOutcome& out_;
};

}  // namespace

// The input graph is never modified. It is validated first, which also gives the parameter count
// before the edit; a failure there, in the command or in the second validation returns the error
// without an outcome.
Result<EditOutcome> graph_apply_edit(const ModelGraph& graph, const GraphEdit& edit) {
  GraphCheck before = VESK_TRY(graph_validate(graph));
  EditOutcome out;
  out.graph = graph;
  out.params_before = before.param_count;
  // The Editor works on out.graph, not on `graph`, so the copy above has to come first.
  VESK_TRY(std::visit(Editor(out.graph, out), edit));
  out.check = VESK_TRY(graph_validate(out.graph));
  out.params_after = out.check.param_count;
  return out;
}

// One lambda per command. Nested nodes, kinds and edges go through field() since their debug_text
// is already formatted; text() would quote them a second time. A command type without a lambda
// does not compile.
std::string debug_text(const GraphEdit& edit) {
  return std::visit(
      Overload{
          [](const edit::InsertOnEdge& e) {
            return DebugRecord("InsertOnEdge")
                .text("edge_id", e.edge_id)
                .field("new_node", debug_text(e.new_node))
                .text("new_edge_id", e.new_edge_id)
                .str();
          },
          [](const edit::ReplaceOp& e) {
            return DebugRecord("ReplaceOp")
                .text("node_id", e.node_id)
                .field("new_kind", debug_text(e.new_kind))
                .str();
          },
          [](const edit::RemovePassThrough& e) {
            return DebugRecord("RemovePassThrough").text("node_id", e.node_id).str();
          },
          [](const edit::ShapeLinearWidth& e) {
            return DebugRecord("ShapeLinearWidth")
                .text("node_id", e.node_id)
                .number("new_out_features", e.new_out_features)
                .str();
          },
          [](const edit::MoveLayout& e) {
            return DebugRecord("MoveLayout").text("node_id", e.node_id).pair("pos", e.pos).str();
          },
          [](const edit::AddEdge& e) {
            return DebugRecord("AddEdge").field("edge", debug_text(e.edge)).str();
          },
          [](const edit::GroupSubModel& e) {
            return DebugRecord("GroupSubModel")
                .text("group_id", e.group_id)
                .text("label", e.label)
                .texts("node_ids", e.node_ids)
                .str();
          },
          [](const edit::UngroupSubModel& e) {
            return DebugRecord("UngroupSubModel").text("group_id", e.group_id).str();
          },
          [](const edit::SetSubModelFolded& e) {
            return DebugRecord("SetSubModelFolded")
                .text("group_id", e.group_id)
                .flag("folded", e.folded)
                .str();
          },
      },
      edit);
}

}  // namespace veskai_core
