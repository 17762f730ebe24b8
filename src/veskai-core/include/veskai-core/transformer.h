// A small decoder-only transformer on the CPU: its configuration and the checks on it, the
// named parameter set (an ordinary TensorMap, so it snapshots, hashes and saves like any
// other weights), the forward pass that keeps what the backward pass needs, and the exact
// backward pass. Linear weights are stored [out, in]; y = x · Wᵀ.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "veskai-core/random.h"
#include "veskai-core/tensor.h"

namespace veskai_core {

struct TransformerConfig {
  uint64_t vocab_size = 0;
  uint64_t max_seq_len = 0;
  uint64_t d_model = 0;
  uint64_t n_heads = 0;
  uint64_t n_layers = 0;
  uint64_t d_ff = 0;
  // Every norm a root-mean-square norm without mean removal or bias; else a full layer norm.
  bool rms_norm = true;
};

// The configuration unchanged, or the first rule it breaks.
Result<TransformerConfig> validate_config(const TransformerConfig& config);

// The parameter set, drawn from `rng` in a fixed order (embeddings, then each layer, then the
// final norm and the output projection).
Result<TensorMap> init_transformer_params(const TransformerConfig& config, SplitMix64& rng);

// The tensor of that name, or "missing transformer parameter 'NAME'".
Result<const Tensor*> get_param(const TensorMap& params, const std::string& name);

// The attention picture of one layer: probabilities [head][query][key], zero above the
// diagonal, and the Euclidean norms of the layer's Q, K and V.
struct AttentionTrace {
  std::vector<float> probabilities;
  uint64_t layer = 0;
  uint64_t heads = 0;
  uint64_t seq_len = 0;
  float q_norm = 0, k_norm = 0, v_norm = 0;
};

struct NormOutput {
  Tensor out;
  std::vector<float> mean;  // per row; zeros under rms_norm
  std::vector<float> inv;   // per row, 1 / sqrt(var + 1e-5)
};

// Everything of one layer that the backward pass reads.
struct LayerCache {
  Tensor x_in;
  NormOutput norm1;
  Tensor q, k, v;
  std::vector<float> probabilities;
  Tensor context;
  Tensor x_mid;
  NormOutput norm2;
  Tensor pre;  // feed-forward pre-activation, b1 added
  Tensor act;  // GELU(pre)
};

struct TransformerForward {
  std::vector<uint64_t> ids;
  Tensor logits;  // [T, vocab_size]
  std::vector<AttentionTrace> traces;  // only when asked for
  std::vector<LayerCache> layers;
  Tensor x_final;
  NormOutput final_norm;
};

Result<TransformerForward> transformer_forward(const TensorMap& params,
                                               const TransformerConfig& config,
                                               std::span<const uint64_t> ids, bool traces);

// The parameters of a configuration looked up and shape-checked once, for many passes. The
// pointers stay valid while the map they come from is neither changed nor dropped.
struct TransformerWeights {
  struct Layer {
    const Tensor *ln1_g = nullptr, *ln1_b = nullptr;  // biases null under rms_norm
    const Tensor *wq = nullptr, *wk = nullptr, *wv = nullptr, *wo = nullptr;
    const Tensor *ln2_g = nullptr, *ln2_b = nullptr;
    const Tensor *w1 = nullptr, *b1 = nullptr, *w2 = nullptr, *b2 = nullptr;
  };
  const Tensor *tok_emb = nullptr, *pos_emb = nullptr;
  std::vector<Layer> layers;
  const Tensor *ln_f_g = nullptr, *ln_f_b = nullptr, *head_w = nullptr, *head_b = nullptr;
};
Result<TransformerWeights> transformer_weights(const TensorMap& params, const TransformerConfig& config);

// The next-token logits of the last position, bit for bit the last row of transformer_forward's
// logits, without what the backward pass needs: the last layer and the head work on the last
// position only (on every position when traces are asked for, which then equal the forward's).
struct TransformerNext {
  std::vector<float> logits;           // [vocab_size]
  std::vector<AttentionTrace> traces;  // only when asked for
};
Result<TransformerNext> transformer_next(const TransformerWeights& weights, const TransformerConfig& config,
                                         std::span<const uint64_t> ids, bool traces);

// Gradients of every parameter from d loss / d logits [T, vocab_size]; the names and shapes
// equal the parameter map's.
Result<TensorMap> transformer_backward(const TensorMap& params, const TransformerConfig& config,
                                       const TransformerForward& forward, const Tensor& dlogits);

struct NormGrads {
  Tensor dx;
  Tensor dgain;
  std::optional<Tensor> dbias;  // only without rms_norm
};
Result<NormGrads> layer_norm_backward(const Tensor& dout, const Tensor& x, const Tensor& gain,
                                      std::span<const float> mean, std::span<const float> inv,
                                      bool rms_norm);

}  // namespace veskai_core
