// Interventions (single-variable changes a pass applies to a node without touching the
// stored weights) and traces (what every node of one pass looked like), with the tensor
// statistics they share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "veskai-core/tensor.h"

namespace veskai_core {

enum class HookPort { Output, ParamWeight };
// "output", "param_weight".
const char* hook_port_text(HookPort port);

namespace hook {
struct GaussianNoise {  // seeded noise of this standard deviation on the output
  float std = 0;
  uint64_t seed = 0;
};
struct NeuronMask {  // zeroes the listed neurons, or each with probability `ratio`
  std::vector<uint64_t> indices;
  float ratio = 0;
  uint64_t seed = 0;
};
struct ActivationScale {  // scales the output, or only one neuron
  float factor = 1;
  std::optional<uint64_t> neuron_index;
};
struct WeightPatch {  // the pass uses `value` for weight (row, col)
  uint64_t row = 0, col = 0;
  float value = 0;
};
}  // namespace hook

using InterventionKind =
    std::variant<hook::GaussianNoise, hook::NeuronMask, hook::ActivationScale, hook::WeightPatch>;

struct Intervention {
  std::string id;
  std::string node_id;
  InterventionKind kind;
  HookPort port = HookPort::Output;  // only a weight patch targets ParamWeight, and it must
  bool enabled = true;
};

enum class TraceMode { Off, Fast, Inspect };

struct TensorStats {
  Shape shape;
  std::vector<float> sample;  // the first k values
  float mean = 0, std = 0, min = 0, max = 0, l2_norm = 0, zero_ratio = 0;
};

struct NodeTrace {
  std::string node_id;
  TensorStats activation;
  std::optional<TensorStats> gradient;  // filled only by a backward pass
  bool intervened = false;
};

struct Trace {
  std::vector<NodeTrace> node_traces;  // in execution order
  std::optional<float> loss;
  uint64_t step = 0;
};

// Sums in double, one pass; std is the population deviation, never negative.
TensorStats tensor_stats(const Tensor& t, size_t k);

// Sample sizes of node traces: 128 for ordinary nodes, 64 for gradients; input and output
// nodes record one example (the dimensions after the first), clamped to 64..1024.
inline constexpr size_t kTraceSample = 128;
inline constexpr size_t kGradientSample = 64;
size_t boundary_trace_sample(const Shape& shape);

}  // namespace veskai_core
