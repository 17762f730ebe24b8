// The engine plan: the validated graph's nodes in topological order, each with the step that
// feeds it and the interventions that act on it, checked against the inferred shapes.
#include <cmath>

#include "number_text.h"
#include "overload.h"
#include "vesk-pal/text.h"
#include "veskai-core/engine.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// Checks an activation intervention against the node's width, when the width is known.
Status check_activation_hook(const Intervention& hook, const NodeShape& shape) {
  // Width is dimension 1 of the inferred shape. When the shape has fewer than two dimensions or
  // that one is unknown, the whole check is skipped, the ranges of std and ratio included.
  if (shape.dims.size() < 2 || !shape.dims[1]) return {};
  uint64_t w = *shape.dims[1];
  return std::visit(
      Overload{
          [&](const hook::GaussianNoise& h) -> Status {
            if (!(std::isfinite(h.std) && h.std >= 0.0f))
              return fail("invalid noise std " + f32_plain_text(h.std));
            return {};
          },
          [&](const hook::NeuronMask& h) -> Status {
            // The range is half-open: a ratio of 0 is accepted and 1 is refused.
            if (!(std::isfinite(h.ratio) && h.ratio >= 0.0f && h.ratio < 1.0f))
              return fail("invalid mask ratio " + f32_plain_text(h.ratio));
            for (uint64_t index : h.indices)
              if (index >= w)
                return fail(cat("mask index ", index, " out of bounds for width ", w));
            return {};
          },
          [&](const hook::ActivationScale& h) -> Status {
            // Without a neuron_index there is no position to hold against the width.
            if (h.neuron_index && *h.neuron_index >= w)
              return fail(
                  cat("scale neuron_index ", *h.neuron_index, " out of bounds for width ", w));
            return {};
          },
          [](const hook::WeightPatch&) -> Status { return {}; },
      },
      hook.kind);
}

// Puts the hook on one of the step's two lists: weight_patches for the ParamWeight port,
// interventions for every other port. A port and a kind that don't belong together fail in both
// directions, so neither list receives the other's kind.
Status attach(EngineStep& step, const Intervention& hook, const NodeShape& shape) {
  const auto* patch = std::get_if<hook::WeightPatch>(&hook.kind);
  if (hook.port == HookPort::ParamWeight) {
    if (!patch)
      return fail(
          cat("intervention '", hook.id, "' cannot target ParamWeight unless it is WeightPatch"));
    const auto* linear = std::get_if<op::Linear>(&step.kind);
    if (!linear)
      return fail(cat("WeightPatch '", hook.id, "' targets non-Linear node '", step.node_id, "'"));
    // Rows count outputs and columns count inputs, as in the [out, in] weight. With in_features 4
    // and out_features 3, [2, 3] is the last valid entry and [3, 2] is refused.
    if (patch->row >= linear->out_features || patch->col >= linear->in_features)
      return fail(cat("WeightPatch '", hook.id, "' [", patch->row, ", ", patch->col,
                      "] out of bounds for Linear '", step.node_id, "' [", linear->out_features,
                      ", ", linear->in_features, "]"));
    if (!std::isfinite(patch->value))
      return fail(cat("WeightPatch '", hook.id, "' value must be finite"));
    step.weight_patches.push_back({patch->row, patch->col, patch->value});
    return {};
  }
  // Past this line the hook is not a WeightPatch, so the WeightPatch case in check_activation_hook
  // is there only because the visitor must cover each kind.
  if (patch) return fail(cat("WeightPatch '", hook.id, "' must target HookPort::ParamWeight"));
  VESK_TRY(check_activation_hook(hook, shape));
  step.interventions.push_back(hook);
  return {};
}

}  // namespace

Result<CpuEngine> engine_from_graph(const ModelGraph& graph,
                                    const std::vector<Intervention>& interventions) {
  CpuEngine engine;
  engine.model_id = graph.model_id;
  engine.check = VESK_TRY(graph_validate(graph));
  // The keys are views into the strings of engine.check.order, so that vector must not change
  // while the map is in use.
  std::map<std::string_view, size_t> position;
  for (size_t i = 0; i < engine.check.order.size(); ++i) position[engine.check.order[i]] = i;

  for (size_t i = 0; i < engine.check.order.size(); ++i) {
    const std::string& id = engine.check.order[i];
    // The pointer is used without a null test, which relies on the validated order naming only
    // nodes of this graph.
    const GraphNode* node = graph_find_node(graph.nodes, id);
    EngineStep step;
    step.node_id = id;
    step.kind = node->kind;
    step.index = i;
    // Topological order puts the feeding node earlier, so step.input is smaller than i. A node
    // without an incoming edge keeps the default.
    if (std::optional<GraphEdge> in = first_edge_into(graph.edges, id))
      step.input = position.at(in->from_node);
    const NodeShape& shape = engine.check.shapes.at(id);
    // Disabled hooks are passed over before any check. Enabled ones keep their list order within
    // the step, and the first that fails ends the build.
    for (const Intervention& hook : interventions)
      if (hook.enabled && hook.node_id == id) VESK_TRY(attach(step, hook, shape));
    if (std::holds_alternative<op::Output>(step.kind)) engine.output_index = i;
    engine.steps.push_back(std::move(step));
  }
  return engine;
}

}  // namespace veskai_core
