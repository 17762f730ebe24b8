// tolva-ai transformer: initial parameters of a configuration, or the loss, logits and
// gradients of one token sequence, so that another implementation can be compared with ours.
#include "transformer_verb.h"

#include "cli.h"
#include "vesk-pal/text.h"
#include "veskai-core/loss.h"
#include "veskai-core/safetensors.h"
#include "veskai-core/transformer.h"
#include "veskai-core/weights.h"

namespace tolva_ai {

namespace {

using namespace veskai_core;

// "vocab,max_seq_len,d_model,n_heads,n_layers,d_ff[,rms]"; the seventh piece is 1 or 0.
std::optional<TransformerConfig> config_of(std::string_view text) {
  std::vector<uint64_t> n;
  for (std::string_view piece : vesk_pal::split(text, ',')) {
    std::optional<uint64_t> v = parse_u64(piece);
    if (!v) return std::nullopt;
    n.push_back(*v);
  }
  if (n.size() != 6 && n.size() != 7) return std::nullopt;
  if (n.size() == 7 && n[6] > 1) return std::nullopt;
  return TransformerConfig{n[0], n[1], n[2], n[3], n[4], n[5], n.size() == 6 || n[6] == 1};
}

int run_init(const TransformerConfig& config, uint64_t seed, const std::string& out) {
  SplitMix64 rng{seed};
  Result<TensorMap> params = init_transformer_params(config, rng);
  if (!params) return refuse(params.error());
  Result<std::string> digest = save_weights_file(out, *params);
  if (!digest) return refuse(digest.error());
  line({{"sha256", *digest}, {"tensors", params->size()}});
  return 0;
}

// The sequence's tokens after the first are the targets of the positions before them.
int run_step(const TransformerConfig& config, const std::string& weights,
             const std::vector<uint64_t>& tokens, const std::optional<std::string>& grad_out) {
  if (tokens.size() < 2) return refuse("--tokens needs at least 2 ids");
  Result<LoadedSafetensors> params = safetensors_load(weights);
  if (!params) return refuse(params.error());
  std::span<const uint64_t> ids(tokens.data(), tokens.size() - 1);
  std::span<const uint64_t> targets(tokens.data() + 1, tokens.size() - 1);
  Result<TransformerForward> fw = transformer_forward(params->tensors, config, ids, false);
  if (!fw) return refuse(fw.error());
  Result<BatchLoss> loss = batch_loss(fw->logits, targets);
  if (!loss) return refuse(loss.error());
  if (grad_out) {
    Result<TensorMap> grads = transformer_backward(params->tensors, config, *fw, loss->grad);
    if (!grads) return refuse(grads.error());
    TensorMap named;
    for (auto& [name, g] : *grads) named.emplace("grad." + name, std::move(g));
    if (Result<std::string> d = save_weights_file(*grad_out, named); !d) return refuse(d.error());
  }
  OJson logits = OJson::array();
  const uint64_t v = fw->logits.shape()[1];
  for (uint64_t t = 0; t < ids.size(); ++t) {
    OJson row = OJson::array();
    for (uint64_t k = 0; k < v; ++k) row.push_back(f32_json(fw->logits.data()[t * v + k]));
    logits.push_back(std::move(row));
  }
  line({{"loss", f32_json(loss->loss)}, {"logits", std::move(logits)}});
  return 0;
}

}  // namespace

int run_transformer(int argc, char** argv) {
  std::optional<Args> args = parse_args(argc, argv, {"--init", "--tokens", "--grad"});
  if (!args || args->positional.empty()) return usage();
  std::optional<TransformerConfig> config = config_of(args->positional[0]);
  if (!config) return usage();
  if (Result<TransformerConfig> ok = validate_config(*config); !ok) return refuse(ok.error());
  if (args->has("--init")) {
    std::optional<uint64_t> seed = parse_u64(args->get("--init"));
    if (!seed || args->positional.size() != 2 || args->has("--tokens")) return usage();
    return run_init(*config, *seed, args->positional[1]);
  }
  if (args->positional.size() != 2 || !args->has("--tokens")) return usage();
  std::vector<uint64_t> tokens;
  for (std::string_view piece : vesk_pal::split(args->get("--tokens"), ',')) {
    std::optional<uint64_t> id = parse_u64(piece);
    if (!id) return usage();
    tokens.push_back(*id);
  }
  std::optional<std::string> grad;
  if (args->has("--grad")) grad = args->get("--grad");
  return run_step(*config, args->positional[1], tokens, grad);
}

}  // namespace tolva_ai
