/*
 * Places the neurons of each layer in a plane across the X axis, small output layers as a column
 * and the others as a near-square grid. Nodes are stored layer by layer, and each range holds the
 * first node and the drawn count, so a neuron is found at first + index.
 */
#include <algorithm>
#include <cmath>

#include "vesk3d/neural/neural.h"

namespace vesk3d {

NeuralLayout neural_layout(const std::vector<NeuralLayer>& layers) {
  NeuralLayout out;
  const size_t L = layers.size();
  size_t total = 0;
  for (const NeuralLayer& layer : layers) total += std::min(layer.count, kNeuralMaxDrawn);
  out.nodes.reserve(total);
  out.ranges.reserve(L);
  // Leaves 2 units between layers, centred on the origin: three layers stand at -2, 0 and 2.
  const float span = std::max(2.0f * static_cast<float>(L > 0 ? L - 1 : 0), 2.0f);
  for (size_t i = 0; i < L; ++i) {
    const NeuralLayer& layer = layers[i];
    const float x = L <= 1 ? 0.0f : static_cast<float>(i) * (span / static_cast<float>(L - 1)) - 0.5f * span;
    const uint32_t d = std::min(layer.count, kNeuralMaxDrawn);
    // Must come before the layer's nodes are added, since the current size is the index of its
    // first node.
    out.ranges.emplace_back(out.nodes.size(), d);
    auto add = [&](uint32_t j, Vec3 p, float size) {
      out.nodes.push_back({layer.name, static_cast<uint32_t>(i), j, p, size});
    };
    if (layer.kind == 2 && layer.count <= 16) {
      const float s = layer.count <= 1 ? 0.0f : std::clamp(3.4f / static_cast<float>(d - 1), 0.28f, 0.44f);
      for (uint32_t j = 0; j < d; ++j)
        add(j, {x, (static_cast<float>(d - 1) * 0.5f - static_cast<float>(j)) * s, 0}, 0.135f);
      continue;
    }
    // Ten neurons give 4 columns and 3 rows. At least one column is kept so that an empty layer
    // does not divide by zero.
    const uint32_t c = std::max(static_cast<uint32_t>(std::ceil(std::sqrt(static_cast<double>(d)))), 1u);
    const uint32_t r = (d + c - 1) / c;
    float size = 0.11f, spacing = 0.36f;
    if (layer.count > 100) {
      size = 0.048f, spacing = 0.14f;
    } else if (layer.count > 32) {
      size = 0.075f, spacing = 0.24f;
    }
    // An input image reads with row 0 on top.
    const float flip = layer.kind == 0 && layer.count > 16 ? -1.0f : 1.0f;
    for (uint32_t j = 0; j < d; ++j) {
      const float row = static_cast<float>(j / c), col = static_cast<float>(j % c);
      const float y = (row - static_cast<float>(r - 1) * 0.5f) * spacing;
      const float z = (col - static_cast<float>(c - 1) * 0.5f) * spacing;
      // Both axes are flipped together, which turns the image by half a turn instead of mirroring
      // it.
      add(j, {x, flip * y, flip * z}, size);
    }
  }
  return out;
}

}  // namespace vesk3d
