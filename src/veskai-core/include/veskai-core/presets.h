// The two model presets: a multilayer perceptron over 784 flattened pixels with 9 classes,
// and a small convolutional network for images of any size. Each builds a whole graph with
// fixed node names, edge ids and editor positions, and validates it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "veskai-core/graph.h"
#include "veskai-core/tensor.h"

namespace veskai_core {

// input → (fc j → act j)… → head (Linear → 9) → output. `activation` is Relu or Sigmoid.
Result<ModelGraph> mlp_preset(const std::string& model_id, const std::vector<uint64_t>& hidden,
                              const OpKind& activation);

// input → (conv j → act j [→ pool j])… → flatten → head (Linear → classes) → output.
Result<ModelGraph> cnn_preset(const std::string& model_id, uint64_t channels, uint64_t height,
                              uint64_t width, const std::vector<uint64_t>& conv_channels,
                              uint64_t classes, const OpKind& activation);

}  // namespace veskai_core
