// Graph validation: node ids, groups and their members, edges, the topological order
// (Kahn's method, ties broken by id and then by edge order), the shape rules of each
// operation, and the boundary count, in that order; the first failing rule ends it.
#include "veskai-core/validate.h"

#include <cmath>
#include <deque>
#include <set>

#include "number_text.h"
#include "vesk-pal/text.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

// Unknown sizes print as None and known ones as Some(n), so an unknown batch with 784 features
// reads [None, Some(784)].
std::string shape_debug_text(const std::vector<std::optional<uint64_t>>& dims) {
  std::string out = "[";
  for (size_t i = 0; i < dims.size(); ++i) {
    if (i > 0) out += ", ";
    out += dims[i] ? "Some(" + std::to_string(*dims[i]) + ")" : "None";
  }
  return out + "]";
}

namespace {

using Dims = std::vector<std::optional<uint64_t>>;

// Stops at UINT64_MAX on overflow, so huge padding cannot wrap round to a small size and be
// mistaken for one below the kernel.
uint64_t add_sat(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}

// The known size of dimension i, or none when it is missing or unknown.
std::optional<uint64_t> dim(const Dims& dims, size_t i) {
  return i < dims.size() ? dims[i] : std::nullopt;
}

// NCHW with the channel, height and width known.
bool known_chw(const Dims& d) {
  // Says nothing of the batch size, which may stay unknown. Ranks above 4 get through as well, so
  // the callers test for a rank of exactly 4 afterwards.
  return d.size() >= 4 && d[1] && d[2] && d[3];
}

// The output shape of one node. `n` is its number of incoming edges and `in` the shape of the
// source of its first one (meaningful only when n > 0).
class ShapeRule {
 public:
  // Keeps a reference to the id and a bare pointer to the input shape, so both must outlive the
  // object. graph_validate makes one as a temporary for each visit.
  ShapeRule(const std::string& id, size_t n, const NodeShape* in) : id_(id), n_(n), in_(in) {}

  Result<NodeShape> operator()(const op::Input& o) const {
    if (n_ != 0) return fail(cat("input node '", id_, "' cannot have incoming edges"));
    if (o.features == 0) return fail(cat("input node '", id_, "' features must be > 0"));
    // The batch size is left unknown here and is carried unchanged through the later rules as
    // d[0]. The false flag says that no parameters have been met yet on this path.
    return NodeShape{{std::nullopt, o.features}, false};
  }

  Result<NodeShape> operator()(const op::InputImage& o) const {
    if (n_ != 0) return fail(cat("input image node '", id_, "' cannot have incoming edges"));
    if (o.channels == 0 || o.height == 0 || o.width == 0)
      return fail(cat("input image node '", id_, "' dimensions must be > 0"));
    return NodeShape{{std::nullopt, o.channels, o.height, o.width}, false};
  }

  Result<NodeShape> operator()(const op::Output&) const {
    if (n_ != 1)
      return fail(cat("output node '", id_, "' must have exactly 1 input edge, got ", n_));
    // The edge count has to be tested before this dereference, because in_ is null for a node
    // without incoming edges.
    return *in_;
  }

  Result<NodeShape> operator()(const op::Linear& o) const {
    if (n_ != 1) return fail(cat("linear node '", id_, "' expects 1 input edge, got ", n_));
    if (o.in_features == 0 || o.out_features == 0)
      return fail(cat("linear node '", id_, "' dimensions must be > 0"));
    const Dims& d = in_->dims;
    // An unknown width compares unequal to any number, so it is refused just like a wrong one.
    // With in_features 784, [None, Some(784)] passes, while an image shape fails on its rank until
    // a flatten node comes between.
    if (d.size() != 2 || dim(d, 1) != o.in_features)
      return fail(cat("linear node '", id_, "' expects input [B, ", o.in_features, "], got ",
                      shape_debug_text(d)));
    return NodeShape{{d[0], o.out_features}, true};
  }

  Result<NodeShape> operator()(const op::Conv2d& o) const {
    if (n_ != 1) return fail(cat("conv2d node '", id_, "' expects 1 input edge, got ", n_));
    if (o.in_channels == 0 || o.out_channels == 0 || o.kernel_size == 0 || o.stride == 0)
      return fail(cat("conv2d node '", id_, "' channels/kernel_size/stride must be > 0"));
    const Dims& d = in_->dims;
    if (!known_chw(d))
      return fail(cat("conv2d node '", id_, "' expects 4D NCHW input [B, ", o.in_channels,
                      ", H, W], got ", shape_debug_text(d)));
    if (d.size() != 4 || *d[1] != o.in_channels)
      return fail(cat("conv2d node '", id_, "' expects ", o.in_channels, " input channels, got ",
                      shape_debug_text(d)));
    // Padding is added on both sides. Height 28 with padding 1, kernel 3 and stride 2 gives 28 + 2
    // = 30, then (30 - 3) / 2 + 1 = 14, the division rounding down.
    uint64_t pad = add_sat(o.padding, o.padding);
    uint64_t ph = add_sat(*d[2], pad), pw = add_sat(*d[3], pad);
    // Must come before the unsigned subtractions below, which would wrap for a kernel larger than
    // the padded size. Since the kernel is at least 1, the final + 1 cannot overflow either, even
    // when the padded size is saturated.
    if (ph < o.kernel_size || pw < o.kernel_size)
      return fail(cat("conv2d node '", id_, "' kernel ", o.kernel_size,
                      " exceeds padded spatial size (", ph, "x", pw, ")"));
    return NodeShape{{d[0], o.out_channels, (ph - o.kernel_size) / o.stride + 1,
                      (pw - o.kernel_size) / o.stride + 1},
                     true};
  }

  Result<NodeShape> operator()(const op::MaxPool2d& o) const {
    // Both kinds of pooling share one rule, so their errors alike speak of a pool2d node.
    return pool(o.kernel_size, o.stride);
  }
  Result<NodeShape> operator()(const op::AvgPool2d& o) const {
    return pool(o.kernel_size, o.stride);
  }

  Result<NodeShape> operator()(const op::Flatten&) const {
    if (n_ != 1) return fail(cat("flatten node '", id_, "' expects 1 input edge, got ", n_));
    const Dims& d = in_->dims;
    if (d.size() < 2)
      return fail(cat("flatten node '", id_, "' expects rank >= 2, got ", shape_debug_text(d)));
    // Multiplies all but the batch dimension: [None, 8, 14, 14] becomes [None, 1568]. Each size
    // must be known, and overflow is an error here rather than saturated, because the result
    // becomes a real dimension.
    uint64_t product = 1;
    for (size_t i = 1; i < d.size(); ++i) {
      if (!d[i]) return fail(cat("flatten node '", id_, "' has dynamic non-batch dim"));
      if (__builtin_mul_overflow(product, *d[i], &product))
        return fail(cat("flatten node '", id_, "' dimension overflow"));
    }
    return NodeShape{{d[0], product}, in_->has_param_upstream};
  }

  Result<NodeShape> operator()(const op::Dropout& o) const {
    if (n_ != 1) return fail(cat("dropout node '", id_, "' expects 1 input edge"));
    // The negated form with isfinite turns away NaN and infinities along with values out of range;
    // 0 is allowed and 1 is not.
    if (!(std::isfinite(o.p) && o.p >= 0.0f && o.p < 1.0f))
      return fail(
          cat("dropout node '", id_, "' p must be in [0.0, 1.0), got ", f32_plain_text(o.p)));
    return *in_;
  }

  Result<NodeShape> operator()(const op::Relu&) const { return activation(); }
  Result<NodeShape> operator()(const op::Sigmoid&) const { return activation(); }

  Result<NodeShape> operator()(const op::GaussianNoise& o) const {
    if (n_ != 1) return fail(cat("GaussianNoise '", id_, "' expects 1 input edge"));
    if (!(std::isfinite(o.std) && o.std >= 0.0f))
      return fail(cat("GaussianNoise '", id_, "' std must be finite and >= 0"));
    return *in_;
  }

  Result<NodeShape> operator()(const op::NeuronMask& o) const {
    if (n_ != 1) return fail(cat("NeuronMask '", id_, "' expects 1 input edge"));
    if (!(std::isfinite(o.ratio) && o.ratio >= 0.0f && o.ratio < 1.0f))
      return fail(cat("NeuronMask '", id_, "' ratio must be in [0.0, 1.0)"));
    // Dimension 1 is the channel count of an image shape and the width of a flat one. Indices
    // count from 0, so with 8 channels 7 is the last accepted; repeated indices pass. With an
    // unknown width the bounds test is skipped.
    if (std::optional<uint64_t> w = dim(in_->dims, 1))
      for (uint64_t index : o.indices)
        if (index >= *w)
          return fail(
              cat("NeuronMask '", id_, "' index ", index, " out of bounds for channel/width ", *w));
    return *in_;
  }

  Result<NodeShape> operator()(const op::ActivationScale& o) const {
    if (n_ != 1) return fail(cat("ActivationScale '", id_, "' expects 1 input edge"));
    if (!std::isfinite(o.factor))
      return fail(cat("ActivationScale '", id_, "' factor must be finite"));
    std::optional<uint64_t> w = dim(in_->dims, 1);
    // The bound applies only when an index is given and the width is known. The factor itself may
    // be zero or negative, as long as it is finite.
    if (o.neuron_index && w && *o.neuron_index >= *w)
      return fail(cat("ActivationScale '", id_, "' neuron_index ", *o.neuron_index,
                      " out of bounds for channel/width ", *w));
    return *in_;
  }

 private:
  // Uses no padding and keeps the channel count. Kernel 2 with stride 2 turns height 28 into (28 -
  // 2) / 2 + 1 = 14; height 29 also gives 14, its last row being left out. Pooling adds no
  // parameters, so the flag is passed on from the input.
  Result<NodeShape> pool(uint64_t k, uint64_t s) const {
    if (n_ != 1) return fail(cat("pool2d node '", id_, "' expects 1 input edge, got ", n_));
    if (k == 0 || s == 0)
      return fail(cat("pool2d node '", id_, "' kernel_size and stride must be > 0"));
    const Dims& d = in_->dims;
    if (!known_chw(d))
      return fail(cat("pool2d node '", id_, "' expects 4D NCHW input, got ", shape_debug_text(d)));
    if (d.size() != 4 || *d[2] < k || *d[3] < k)
      return fail(
          cat("pool2d node '", id_, "' kernel ", k, " invalid for input ", shape_debug_text(d)));
    return NodeShape{{d[0], d[1], (*d[2] - k) / s + 1, (*d[3] - k) / s + 1},
                     in_->has_param_upstream};
  }

  Result<NodeShape> activation() const {
    if (n_ != 1) return fail(cat("activation node '", id_, "' expects 1 input edge"));
    return *in_;
  }

  const std::string& id_;
  size_t n_;
  // Null when the node has no incoming edge; a rule may read it only after it has checked that n_
  // is 1.
  const NodeShape* in_;
};

// These kinds mark the ends of the graph and may not be members of a SubModel group.
bool is_boundary(const OpKind& kind) {
  return std::holds_alternative<op::Input>(kind) || std::holds_alternative<op::InputImage>(kind) ||
         std::holds_alternative<op::Output>(kind);
}

// What the graph says about one node, gathered for the ordering and shape steps. The pointers lead
// into the graph's own vectors, so they hold only while the graph is unchanged. The ordering step
// counts in_degree down to zero, while incoming stays whole for the shape step.
struct NodeLinks {
  const GraphNode* node = nullptr;
  std::vector<const GraphEdge*> incoming;  // edge order
  std::vector<const GraphEdge*> outgoing;
  size_t in_degree = 0;
};

}  // namespace

// Later steps lean on earlier ones: edges need the node map, ordering needs the edges, and shapes
// need the order. An empty graph gets through them all and fails only at the boundary count, with
// 0 inputs and 0 outputs.
Result<GraphCheck> graph_validate(const ModelGraph& graph) {
  std::map<std::string, NodeLinks> links;
  for (const GraphNode& node : graph.nodes)
    if (!links.emplace(node.id, NodeLinks{&node, {}, {}, 0}).second)
      return fail(cat("duplicate node id '", node.id, "'"));

  std::set<std::string> groups;
  for (const SubModel& group : graph.submodels) {
    // Trimming serves only this emptiness test. Ids are stored and compared untrimmed, so two that
    // differ in surrounding spaces are distinct groups.
    if (vesk_pal::trim_unicode(group.group_id).empty())
      return fail("SubModel group id cannot be empty");
    if (!groups.insert(group.group_id).second)
      return fail(cat("duplicate SubModel group id '", group.group_id, "'"));
  }

  // Runs once all groups are collected, so membership does not depend on the order of declaration.
  // A group without members is accepted.
  for (const GraphNode& node : graph.nodes) {
    if (!node.submodel_group) continue;
    const std::string& group = *node.submodel_group;
    if (!groups.contains(group))
      return fail(cat("node '", node.id, "' references unknown SubModel group '", group, "'"));
    if (is_boundary(node.kind))
      return fail(cat("boundary node '", node.id, "' cannot belong to SubModel '", group, "'"));
  }

  std::set<std::string_view> edge_ids;
  for (const GraphEdge& edge : graph.edges) {
    if (!edge_ids.insert(edge.id).second) return fail(cat("duplicate edge id '", edge.id, "'"));
    auto from = links.find(edge.from_node);
    if (from == links.end())
      return fail(cat("edge '", edge.id, "' references unknown source '", edge.from_node, "'"));
    auto to = links.find(edge.to_node);
    if (to == links.end())
      return fail(cat("edge '", edge.id, "' references unknown target '", edge.to_node, "'"));
    from->second.outgoing.push_back(&edge);
    to->second.incoming.push_back(&edge);
    // Parallel edges between the same two nodes each count, and the ordering step takes off one
    // per edge, so the numbers balance.
    ++to->second.in_degree;
  }

  GraphCheck check;
  std::deque<const std::string*> queue;
  // Only the starting nodes are sorted by id. Nodes released later join the back of the queue in
  // edge order: if the edges of x lead first to b and then to a, b comes before a.
  for (auto& [id, link] : links)  // ascending byte order of the ids
    if (link.in_degree == 0) queue.push_back(&id);
  while (!queue.empty()) {
    // The queue holds pointers to the map's keys, so the reference remains valid after the pop.
    const std::string& id = *queue.front();
    queue.pop_front();
    check.order.push_back(id);
    for (const GraphEdge* edge : links[id].outgoing) {
      auto target = links.find(edge->to_node);
      if (--target->second.in_degree == 0) queue.push_back(&target->first);
    }
  }
  // Nodes on a cycle, a self-edge included, or downstream of one never reach in-degree zero, so
  // they are absent from the order and it comes out short.
  if (check.order.size() < graph.nodes.size())
    return fail("graph contains a cycle; cyclic edges are not permitted");

  uint64_t params = 0;
  for (const std::string& id : check.order) {
    const NodeLinks& link = links[id];
    const NodeShape* in = nullptr;
    // The topological order guarantees that the source's shape is already stored. The first edge
    // is enough, since each rule accepts no more than one incoming edge and reports the rest by
    // count.
    if (!link.incoming.empty()) in = &check.shapes[link.incoming.front()->from_node];
    NodeShape shape =
        VESK_TRY(std::visit(ShapeRule(id, link.incoming.size(), in), link.node->kind));
    check.shapes[id] = std::move(shape);
    // An overflowing total becomes UINT64_MAX and stays there whatever is added afterwards.
    if (__builtin_add_overflow(params, param_count(link.node->kind), &params)) params = UINT64_MAX;
  }
  check.param_count = params;

  // Both input kinds share one counter, so a graph with one of each has 2 inputs and is refused.
  size_t inputs = 0, outputs = 0;
  for (const GraphNode& node : graph.nodes) {
    if (std::holds_alternative<op::Input>(node.kind) ||
        std::holds_alternative<op::InputImage>(node.kind))
      ++inputs;
    if (std::holds_alternative<op::Output>(node.kind)) ++outputs;
  }
  if (inputs != 1 || outputs != 1)
    return fail(cat("graph must have exactly 1 Input and 1 Output (found ", inputs, " inputs, ",
                    outputs, " outputs)"));
  return check;
}

}  // namespace veskai_core
