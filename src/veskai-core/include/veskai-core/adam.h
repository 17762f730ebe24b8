// The Adam optimiser. One state per training run; its step count is shared by all parameters
// and the moments are kept by parameter name, in name order like the parameters.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "veskai-core/tensor.h"

namespace veskai_core {

struct AdamState {
  explicit AdamState(float learning_rate) : learning_rate(learning_rate) {}

  uint64_t step_count = 0;
  std::map<std::string, std::vector<float>> first_moments;
  std::map<std::string, std::vector<float>> second_moments;
  float learning_rate;
  float beta1 = 0.9f, beta2 = 0.999f, epsilon = 1e-8f;
};

// One update of `params` in place from `grads`, in name order, all in f32. The step count
// advances first, also when the call then fails; a failure stops at the failing name, with the
// earlier names updated. Parameters without a gradient keep their values and moments.
Status adam_step(AdamState& state, TensorMap& params, const TensorMap& grads);

}  // namespace veskai_core
