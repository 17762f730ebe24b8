// Small models and tensors for the engine tests: chains of operations with named nodes,
// tensors from values, and seeded random tensors and weights.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "veskai-core/engine.h"
#include "veskai-core/random.h"
#include "veskai-core/tensor.h"

namespace veskai_test {

using namespace veskai_core;

// "input" → the named steps → "out", with edges e1, e2, … in order.
inline ModelGraph chain(OpKind input, std::vector<std::pair<std::string, OpKind>> middle) {
  ModelGraph g;
  g.model_id = "m";
  g.nodes.push_back(GraphNode{"input", std::move(input), {0, 0}, std::nullopt});
  for (auto& [id, kind] : middle) g.nodes.push_back(GraphNode{id, kind, {0, 0}, std::nullopt});
  g.nodes.push_back(GraphNode{"out", op::Output{}, {0, 0}, std::nullopt});
  for (size_t i = 1; i < g.nodes.size(); ++i)
    g.edges.push_back(
        GraphEdge{"e" + std::to_string(i), g.nodes[i - 1].id, "out", g.nodes[i].id, "in"});
  return g;
}

inline CpuEngine engine_of(const ModelGraph& g, const std::vector<Intervention>& hooks = {}) {
  Result<CpuEngine> e = engine_from_graph(g, hooks);
  if (!e) ADD_FAILURE() << e.error();
  return e ? std::move(*e) : CpuEngine{};
}

inline Tensor tensor(Shape shape, std::vector<float> values) {
  Result<Tensor> t = tensor_new(std::move(shape), std::move(values));
  if (!t) ADD_FAILURE() << t.error();
  return t ? std::move(*t) : Tensor();
}

// Uniform values in [lo, hi) from the seed.
inline Tensor random_tensor(Shape shape, uint64_t seed, float lo = -1, float hi = 1) {
  SplitMix64 rng{seed};
  uint64_t n = *numel(shape);
  std::vector<float> v(n);
  for (float& x : v) x = lo + (hi - lo) * (uniform(rng) - 0.5f / 16777216.0f);
  return tensor(std::move(shape), std::move(v));
}

// Random weights (and biases) for every Linear and Conv2d node of the graph.
inline TensorMap random_params(const ModelGraph& g, uint64_t seed) {
  TensorMap params;
  for (const GraphNode& n : g.nodes) {
    if (const auto* l = std::get_if<op::Linear>(&n.kind)) {
      params.emplace(n.id + ".weight",
                     random_tensor({l->out_features, l->in_features}, seed++, -0.5f, 0.5f));
      params.emplace(n.id + ".bias", random_tensor({l->out_features}, seed++, -0.1f, 0.1f));
    } else if (const auto* c = std::get_if<op::Conv2d>(&n.kind)) {
      uint64_t k = c->kernel_size;
      params.emplace(n.id + ".weight",
                     random_tensor({c->out_channels, c->in_channels, k, k}, seed++, -0.5f, 0.5f));
      params.emplace(n.id + ".bias", random_tensor({c->out_channels}, seed++, -0.1f, 0.1f));
    }
  }
  return params;
}

inline std::vector<float> values(const Tensor& t) {
  return std::vector<float>(t.data().begin(), t.data().end());
}

}  // namespace veskai_test
