// Initial weights: He-normal weights and zero biases for every parameterised node, in the
// validated topological order, from one generator that runs on from node to node.
#include "veskai-core/init.h"

#include <cmath>

#include "tensor_access.h"
#include "veskai-core/validate.h"

namespace veskai_core {

// Each value is a normal draw times sqrt(2 / fan_in), so a fan_in of 8 scales by 0.5. A fan_in of
// 0 counts as 1, which keeps the division finite.
Result<Tensor> he_normal_tensor(const Shape& shape, uint64_t fan_in, SplitMix64& rng) {
  uint64_t count = VESK_TRY(numel(shape));
  std::vector<float> values = VESK_TRY(alloc_floats(shape, count));
  float scale = std::sqrt(2.0f / static_cast<float>(std::max<uint64_t>(fan_in, 1)));
  for (float& v : values) v = normal(rng) * scale;
  return TensorAccess::make(shape, std::move(values));
}

Result<WeightsSnapshot> init_graph_weights(const ModelGraph& graph, uint64_t seed) {
  GraphCheck check = VESK_TRY(graph_validate(graph));
  SplitMix64 rng{seed};
  TensorMap map;
  for (const std::string& id : check.order) {
    // The lookup result is used without a null check, which relies on check.order naming only
    // nodes of this graph.
    const GraphNode* node = graph_find_node(graph.nodes, id);
    Shape weight, bias;
    uint64_t fan_in = 0;
    if (auto* l = std::get_if<op::Linear>(&node->kind)) {
      weight = {l->out_features, l->in_features};
      bias = {l->out_features};
      fan_in = l->in_features;
    } else if (auto* c = std::get_if<op::Conv2d>(&node->kind)) {
      weight = {c->out_channels, c->in_channels, c->kernel_size, c->kernel_size};
      bias = {c->out_channels};
      // Fan-in is in_channels · kernel², so 3 channels with a 3×3 kernel give 27. The builtin sees
      // only the outer product; the square could already have wrapped, hence the separate limit on
      // kernel_size.
      if (__builtin_mul_overflow(c->in_channels, c->kernel_size * c->kernel_size, &fan_in) ||
          c->kernel_size > UINT32_MAX)
        fan_in = UINT64_MAX;
    } else {
      // Nodes without parameters draw nothing from rng, so they do not shift the weights of later
      // nodes.
      continue;
    }
    auto weights = VESK_TRY(he_normal_tensor(weight, fan_in, rng));
    auto biases = VESK_TRY(tensor_zeros(bias));
    map.insert_or_assign(id + ".weight", std::move(weights));
    map.insert_or_assign(id + ".bias", std::move(biases));
  }
  return weights_snapshot_new(std::move(map));
}

}  // namespace veskai_core
