// Initial weights of a model graph: He-normal weights for every Linear and Conv2d node and
// zero biases, drawn from one seeded generator in topological order, so that the same graph
// and seed give the same weights bit for bit.
#pragma once

#include <cstdint>

#include "veskai-core/graph.h"
#include "veskai-core/random.h"
#include "veskai-core/tensor.h"
#include "veskai-core/weights.h"

namespace veskai_core {

Result<WeightsSnapshot> init_graph_weights(const ModelGraph& graph, uint64_t seed);

// normal · sqrt(2 / max(fan_in, 1)) in f32, drawn in row-major order; fails only when the
// shape is too large to hold.
Result<Tensor> he_normal_tensor(const Shape& shape, uint64_t fan_in, SplitMix64& rng);

}  // namespace veskai_core
