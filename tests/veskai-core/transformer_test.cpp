// The transformer: configuration rules, the parameter set, the forward pass's bounds and
// attention, and the backward pass against finite differences of the forward pass.
#include "veskai-core/transformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "veskai-core/loss.h"

namespace veskai_core {
namespace {

// The numbers are a vocabulary of 5, at most 6 positions, width 8 split over 2 heads and a
// feed-forward width of 16. The error texts and index arithmetic in the tests below spell these
// sizes out, so changing one here breaks them.
TransformerConfig tiny(bool rms, uint64_t layers = 1) {
  return {5, 6, 8, 2, layers, 16, rms};
}

// The generator is built afresh from the seed on each call, so two calls with the same arguments
// give equal maps. Tests use this to get an undamaged copy back after they have altered one.
TensorMap params_of(const TransformerConfig& c, uint64_t seed = 7) {
  SplitMix64 rng{seed};
  Result<TensorMap> p = init_transformer_params(c, rng);
  EXPECT_TRUE(p) << p.error();
  return *p;
}

TEST(TransformerConfigRules, FirstBrokenRuleWins) {
  struct Case {
    TransformerConfig config;
    const char* error;
  };
  // The first row breaks three rules at once (vocabulary 1, length 1, 48 not divisible by 5) and
  // must report the vocabulary, which puts that rule ahead of the other two. The later rows break
  // one rule each. The row with 0 heads also shows that zero is caught before a remainder is
  // taken, since an integer division by zero is undefined.
  const Case cases[] = {
      {{1, 1, 48, 5, 1, 1, true}, "vocab_size must be >= 2"},
      {{2, 1, 8, 2, 1, 1, true}, "max_seq_len must be >= 2"},
      {{2, 2, 48, 5, 1, 1, true}, "d_model (48) must be > 0 and divisible by n_heads (5)"},
      {{2, 2, 0, 1, 1, 1, true}, "d_model (0) must be > 0 and divisible by n_heads (1)"},
      {{2, 2, 8, 0, 1, 1, true}, "d_model (8) must be > 0 and divisible by n_heads (0)"},
      {{2, 2, 8, 2, 0, 1, true}, "n_layers and d_ff must be > 0"},
      {{2, 2, 8, 2, 1, 0, true}, "n_layers and d_ff must be > 0"},
  };
  for (const Case& c : cases) {
    Result<TransformerConfig> r = validate_config(c.config);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(validate_config(tiny(true)));
}

TEST(TransformerParams, NamesShapesAndCount) {
  const TransformerConfig rms{40, 36, 48, 4, 2, 96, true};
  TensorMap p = params_of(rms);
  uint64_t total = 0;
  for (const auto& [name, t] : p) total += t.size();
  const uint64_t V = 40, D = 48, S = 36, L = 2;
  // With these sizes the formula gives 40 + 48 * (36 + 80 + 2 * 389 + 1) = 43000. The term 8 * D
  // holds only while d_ff is 2 * D, as here with 96 and 48; another d_ff needs another formula.
  EXPECT_EQ(total, V + D * (S + 2 * V + L * (8 * D + 5) + 1));
  // With rms_norm set, the norms have a gain but no bias, so these names must be absent; the full
  // norm further down has them.
  for (const char* name : {"b0.ln1.b", "b1.ln2.b", "ln_f.b"}) EXPECT_FALSE(p.contains(name));
  EXPECT_EQ(p.at("b1.w1").shape(), (Shape{96, 48}));
  EXPECT_EQ(p.at("lm_head.w").shape(), (Shape{40, 48}));
  TensorMap full = params_of(tiny(false));
  for (const char* name : {"b0.ln1.b", "b0.ln2.b", "ln_f.b"}) EXPECT_TRUE(full.contains(name));
  // The same seed draws the same weights.
  EXPECT_EQ(params_of(rms), p);
}

TEST(TransformerForward, BoundsIdsAndMissingParameters) {
  const TransformerConfig c = tiny(true);
  TensorMap p = params_of(c);
  // Six ids are exactly max_seq_len, so the accepted case tests that the upper bound is inclusive,
  // while seven and zero ids fall just outside the range.
  std::vector<uint64_t> ok(6, 1), too_long(7, 1), empty;
  EXPECT_TRUE(transformer_forward(p, c, ok, false));
  for (const auto* ids : {&too_long, &empty}) {
    auto r = transformer_forward(p, c, *ids, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "sequence length " + std::to_string(ids->size()) + " out of bounds (1..=6)");
  }
  // Both 5 and 7 are out of range for a vocabulary of 5; the message names the first one in
  // sequence order.
  std::vector<uint64_t> bad{1, 5, 7};
  auto r = transformer_forward(p, c, bad, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "token id 5 >= vocab_size 5");

  // Two layers are needed here so that the erased parameter lies in the second block and the
  // lookup has to get past the first.
  const TransformerConfig two = tiny(true, 2);
  TensorMap p2 = params_of(two);
  p2.erase("b1.wk");
  r = transformer_forward(p2, two, ok, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "missing transformer parameter 'b1.wk'");
  // An embedding table smaller than the configuration is refused, not read past its end.
  TensorMap small = params_of(c);
  // The ids in use are all 1, and row 1 exists in a table of 4 rows, so it is the shape check that
  // refuses this map and not the token lookup.
  small["tok_emb"] = *tensor_zeros({4, 8});
  r = transformer_forward(small, c, ok, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "transformer parameter 'tok_emb' has shape [4, 8], expected [5, 8]");
}

TEST(TransformerForward, AttentionTraces) {
  const TransformerConfig c = tiny(true, 2);
  TensorMap p = params_of(c);
  std::vector<uint64_t> one{3};
  auto fw = transformer_forward(p, c, one, true);
  ASSERT_TRUE(fw) << fw.error();
  ASSERT_EQ(fw->traces.size(), 2u);
  for (const AttentionTrace& t : fw->traces) {
    EXPECT_EQ(t.seq_len, 1u);
    EXPECT_EQ(t.heads, 2u);
    // A softmax over a single key is exactly 1, whatever the scores are, so both heads hold one
    // probability of 1.
    EXPECT_EQ(t.probabilities, (std::vector<float>{1.0f, 1.0f}));
  }
  // A single position's context is its value row.
  for (size_t k = 0; k < 8; ++k)
    EXPECT_EQ(fw->layers[0].context.data()[k], fw->layers[0].v.data()[k]);
  EXPECT_EQ(fw->logits.shape(), (Shape{1, 5}));

  // Causal rows sum to 1 and nothing is attended after the query position.
  std::vector<uint64_t> ids{0, 1, 2, 3, 4, 0};
  fw = transformer_forward(p, c, ids, true);
  ASSERT_TRUE(fw);
  // The reference points into fw, so fw must not be assigned again while t is in use.
  const AttentionTrace& t = fw->traces[1];
  for (uint64_t h = 0; h < 2; ++h)
    for (uint64_t q = 0; q < 6; ++q) {
      float sum = 0;
      for (uint64_t k = 0; k < 6; ++k) {
        // The probabilities lie flat in the order head, query, key. Head 1, query 2, key 3 is at
        // (1 * 6 + 2) * 6 + 3 = 51 of 72 values.
        float v = t.probabilities[(h * 6 + q) * 6 + k];
        // Later keys must have a weight of exactly 0, with no tolerance, because even a tiny one
        // would let a position see tokens that follow it.
        if (k > q) {
          EXPECT_EQ(v, 0.0f);
        }
        sum += v;
      }
      EXPECT_NEAR(sum, 1.0f, 1e-6f);
    }
  EXPECT_TRUE(transformer_forward(p, c, ids, false)->traces.empty());
}

// The next-token pass gives the forward pass's last row bit for bit, and its traces when asked,
// at every length: for both norm kinds on the tiny size and at the language model's default
// size, whose products cross the kernels' column blocks.
TEST(TransformerNext, EqualsTheForwardPassLastRow) {
  const TransformerConfig configs[] = {tiny(true, 2), tiny(false, 2), {66, 36, 48, 4, 2, 96, true}};
  for (const TransformerConfig& c : configs) {
    TensorMap p = params_of(c, 11);
    // The weights are resolved once per configuration and serve the windows of all lengths, so a
    // call that left something behind in them would show up at a later length.
    Result<TransformerWeights> w = transformer_weights(p, c);
    ASSERT_TRUE(w) << w.error();
    SplitMix64 rng{3};
    std::vector<uint64_t> ids;
    for (uint64_t t = 0; t < c.max_seq_len; ++t) ids.push_back(next_u64(rng) % c.vocab_size);
    for (uint64_t n = 1; n <= c.max_seq_len; ++n) {
      // The window is a prefix of the same ids, so length n adds one token to length n - 1.
      std::span<const uint64_t> window(ids.data(), n);
      for (bool traces : {false, true}) {
        auto fw = transformer_forward(p, c, window, traces);
        auto next = transformer_next(*w, c, window, traces);
        ASSERT_TRUE(fw && next) << c.d_model << " " << n;
        // The forward pass gives one row of logits per position, so the last vocab_size values are
        // the final row. For 3 positions and a vocabulary of 5 they are elements 10 to 14.
        std::span<const float> last = fw->logits.data().last(c.vocab_size);
        ASSERT_EQ(next->logits.size(), c.vocab_size);
        // Comparing bytes is stricter than comparing floats, as it also tells -0.0 from 0.0.
        EXPECT_EQ(std::memcmp(next->logits.data(), last.data(), last.size_bytes()), 0)
            << "d_model " << c.d_model << " rms " << c.rms_norm << " length " << n;
        // The counts must agree before the loop indexes both lists. With traces off both are empty
        // and the loop does nothing.
        ASSERT_EQ(next->traces.size(), fw->traces.size());
        for (size_t i = 0; i < fw->traces.size(); ++i) {
          EXPECT_EQ(next->traces[i].probabilities, fw->traces[i].probabilities);
          EXPECT_EQ(next->traces[i].q_norm, fw->traces[i].q_norm);
          EXPECT_EQ(next->traces[i].v_norm, fw->traces[i].v_norm);
        }
      }
    }
  }
}

TEST(TransformerNext, WeightsAreCheckedOnce) {
  const TransformerConfig c = tiny(true, 2);
  TensorMap p = params_of(c);
  // The expected shape is d_ff by d_model, 16 by 8, so one missing column is enough for a refusal.
  p["b1.w1"] = *tensor_zeros({16, 7});
  auto w = transformer_weights(p, c);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), "transformer parameter 'b1.w1' has shape [16, 7], expected [16, 8]");
  p = params_of(c);
  p.erase("ln_f.g");
  EXPECT_EQ(transformer_weights(p, c).error(), "missing transformer parameter 'ln_f.g'");
  const TensorMap kept = params_of(c);  // the weights point into it
  auto good = transformer_weights(kept, c);
  ASSERT_TRUE(good);
  // Names and shapes are settled once the weights are built, so what is left for transformer_next
  // to refuse is the ids, with the same texts as the full pass.
  std::vector<uint64_t> too_long(7, 1), bad{1, 5};
  EXPECT_EQ(transformer_next(*good, c, too_long, false).error(), "sequence length 7 out of bounds (1..=6)");
  EXPECT_EQ(transformer_next(*good, c, bad, false).error(), "token id 5 >= vocab_size 5");
}

// The loss is computed from scratch for the values p holds at the moment, which is what lets the
// finite differences change one element in place and call this again. It expects parameters and
// ids that the forward pass accepts.
float loss_of(const TensorMap& p, const TransformerConfig& c, const std::vector<uint64_t>& in,
              const std::vector<uint64_t>& targets) {
  auto fw = transformer_forward(p, c, in, false);
  return batch_loss(fw->logits, targets)->loss;
}

// Every element of every parameter, for both norm kinds and with a repeated token.
TEST(TransformerBackward, AgreesWithFiniteDifferences) {
  for (bool rms : {true, false}) {
    const TransformerConfig c = tiny(rms);
    TensorMap p = params_of(c, rms ? 11 : 12);
    if (!rms)  // non-zero biases, so their gradients are tested away from the symmetric point
      for (auto& [name, t] : p)
        if (name.ends_with(".b") || name.ends_with(".b1") || name.ends_with(".b2"))
          for (size_t i = 0; i < t.size(); ++i) t.data()[i] = 0.05f * static_cast<float>(i % 5) - 0.1f;
    // Token 1 occurs twice, so its embedding row must collect the gradient of both positions.
    // Token 2 is missing from the input but is a target, which must not reach the token table, as
    // the output has a matrix of its own in lm_head.w.
    const std::vector<uint64_t> in{1, 3, 1, 4, 0}, targets{3, 1, 4, 0, 2};
    auto fw = transformer_forward(p, c, in, false);
    ASSERT_TRUE(fw);
    auto loss = batch_loss(fw->logits, targets);
    auto grads = transformer_backward(p, c, *fw, loss->grad);
    ASSERT_TRUE(grads) << grads.error();
    // Equal counts, together with the lookup of each name below, mean that the gradients hold the
    // same names as the parameters and no extra ones.
    ASSERT_EQ(grads->size(), p.size());
    // A larger step adds curvature error and a smaller one drowns the difference of two float
    // losses in rounding, so this value and the tolerance below belong together.
    const float eps = 2e-3f;
    for (auto& [name, tensor] : p) {
      ASSERT_TRUE(grads->contains(name)) << name;
      const Tensor& g = grads->at(name);
      ASSERT_EQ(g.shape(), tensor.shape()) << name;
      for (size_t i = 0; i < tensor.size(); ++i) {
        const float keep = tensor.data()[i];
        tensor.data()[i] = keep + eps;
        const float up = loss_of(p, c, in, targets);
        tensor.data()[i] = keep - eps;
        const float down = loss_of(p, c, in, targets);
        // The saved value is written back, because adding and subtracting eps in floats need not
        // return to the same number and the error would leak into later elements.
        tensor.data()[i] = keep;
        const float numeric = (up - down) / (2 * eps);
        // The tolerance has a fixed and a relative part. For a numeric slope of 0.5 it is 0.002 +
        // 0.01 = 0.012, and for a slope of 0 the fixed part alone applies.
        EXPECT_NEAR(g.data()[i], numeric, 2e-3f + 2e-2f * std::fabs(numeric))
            << name << "[" << i << "] rms " << rms;
      }
    }
    // Rows of the token table for ids that never occur stay zero.
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(grads->at("tok_emb").data()[2 * 8 + k], 0.0f);
  }
}

// With one key the attention weight is 1 for any query and key, so the loss does not depend on
// either matrix and their gradients are exactly 0.
TEST(TransformerBackward, SinglePositionHasNoQueryOrKeyGradient) {
  const TransformerConfig c = tiny(true);
  TensorMap p = params_of(c);
  std::vector<uint64_t> in{2}, targets{4};
  auto fw = transformer_forward(p, c, in, false);
  auto grads = transformer_backward(p, c, *fw, batch_loss(fw->logits, targets)->grad);
  ASSERT_TRUE(grads);
  for (const char* name : {"b0.wq", "b0.wk"})
    for (float v : grads->at(name).data()) EXPECT_EQ(v, 0.0f) << name;
}

}  // namespace
}  // namespace veskai_core
