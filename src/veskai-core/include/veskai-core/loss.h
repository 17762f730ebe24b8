// The classification loss of every model of the AI core: mean softmax cross-entropy with its
// gradient with respect to the logits, and the batch accuracy.
#pragma once

#include <cstdint>
#include <span>

#include "veskai-core/tensor.h"

namespace veskai_core {

struct BatchLoss {
  float loss = 0;
  Tensor grad;  // d loss / d logits, the shape of the logits
};

// Logits [B, C] against one class index per row. The row maximum is subtracted before exp,
// so large logits do not overflow.
Result<BatchLoss> batch_loss(const Tensor& logits, std::span<const uint64_t> targets);

// The share of rows whose largest logit (IEEE total order, the last of equal values) is the
// target.
Result<float> batch_accuracy(const Tensor& logits, std::span<const uint64_t> targets);

}  // namespace veskai_core
