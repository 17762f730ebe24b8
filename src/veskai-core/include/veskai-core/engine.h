// The built-in backend "native_cpu_f32": a validated model graph with its interventions
// becomes a plan of steps (CpuEngine), which runs batches forward and carries gradients back
// to every parameter. The plan holds no weights; passes only read the parameter map they are
// given, so one map can serve passes on several threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "veskai-core/graph.h"
#include "veskai-core/tensor.h"
#include "veskai-core/trace.h"
#include "veskai-core/validate.h"

namespace veskai_core {

struct WeightPatchEntry {  // one weight (row, col) of a Linear node replaced in the pass
  uint64_t row = 0, col = 0;
  float value = 0;
};

struct EngineStep {
  std::optional<size_t> input;  // the step feeding this one; none for the input
  std::string node_id;
  std::vector<Intervention> interventions;  // enabled activation interventions, list order
  std::vector<WeightPatchEntry> weight_patches;
  OpKind kind;
  size_t index = 0;  // the step's own position
};

struct CpuEngine {
  std::string model_id;
  GraphCheck check;
  std::vector<EngineStep> steps;  // topological order
  size_t output_index = 0;
};

// Validates the graph and attaches the enabled interventions to their nodes, checked against
// the inferred shapes; interventions on nodes that do not exist are ignored.
Result<CpuEngine> engine_from_graph(const ModelGraph& graph,
                                    const std::vector<Intervention>& interventions);

// What a forward pass leaves for the backward pass, keyed by step position.
struct EngineForward {
  Tensor output;                                     // the logits
  std::vector<Tensor> activations;                   // one per step
  std::optional<Trace> trace;                        // absent for TraceMode::Off
  std::map<size_t, std::vector<float>> saved_masks;  // dropout and neuron masks
  std::map<size_t, std::vector<uint64_t>>
      saved_argmax;                       // max-pooling winners (flat input positions)
  std::map<size_t, Tensor> saved_im2col;  // unfolded convolution inputs
};

// `step` only varies the seeded random layers; `training` switches dropout on. Parameters are
// node id + ".weight" and ".bias". Stops at the first error and writes nothing outside itself.
Result<EngineForward> engine_forward(const CpuEngine& engine, const Tensor& input,
                                     const TensorMap& params, uint64_t step, TraceMode mode,
                                     bool training);
inline Result<EngineForward> forward_eval(const CpuEngine& engine, const Tensor& input,
                                          const TensorMap& params, uint64_t step, TraceMode mode) {
  return engine_forward(engine, input, params, step, mode, false);
}
inline Result<EngineForward> forward_train(const CpuEngine& engine, const Tensor& input,
                                           const TensorMap& params, uint64_t step, TraceMode mode) {
  return engine_forward(engine, input, params, step, mode, true);
}

struct EngineBackward {
  Tensor input_grad;           // what reached the input step; shape [0] when nothing did
  std::optional<Trace> trace;  // the forward trace with gradient statistics and the loss
  TensorMap grads;             // by parameter name, each with its parameter's shape
  float loss = 0;
};

// The exact gradients of `output_grad` at the output with respect to every parameter that
// received one. Consumes the forward result; a failure returns no gradients at all.
Result<EngineBackward> engine_backward(const CpuEngine& engine, EngineForward forward,
                                       const Tensor& output_grad, float loss,
                                       const TensorMap& params);
// batch_loss of the forward output, then the backward pass with its gradient.
Result<EngineBackward> loss_and_backward(const CpuEngine& engine, EngineForward forward,
                                         std::span<const uint64_t> targets,
                                         const TensorMap& params);

// The pieces the seeded layers and interventions share.

// FNV-1a 64 of seed and step (8 little-endian bytes each) and the name's bytes: the state of a
// fresh generator. Layers use the node id; interventions node id + "#hook" + their position.
uint64_t layer_seed(uint64_t seed, uint64_t step, std::string_view name);
// Ones over dimension 1 of the shape (none below rank 2); the listed indices below the width
// are zeroed, or, with no index listed and ratio > 0, each position with probability `ratio`.
std::vector<float> build_neuron_mask(const Shape& shape, float ratio,
                                     const std::vector<uint64_t>& indices, uint64_t seed,
                                     uint64_t step, std::string_view name);
// A mask as long as the tensor multiplies element by element; another length is one factor
// per channel (dimension 1) over every spatial position of each example; empty changes nothing.
Tensor apply_channel_mask(const Tensor& t, std::span<const float> mask);
// Every element times `factor`, or only channel `neuron_index` (when the rank is at least 2
// and the index is below dimension 1).
Tensor scale_activation(const Tensor& t, float factor, std::optional<uint64_t> neuron_index);

}  // namespace veskai_core
