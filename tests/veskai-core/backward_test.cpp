// The loss, the accuracy, the backward pass (checked against finite differences on tiny MLP
// and CNN models) and Adam.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine_fixtures.h"
#include "veskai-core/adam.h"
#include "veskai-core/engine.h"
#include "veskai-core/loss.h"

namespace veskai_core {
namespace {

using namespace veskai_test;

// Pins the numbers and error texts expected from the loss, the accuracy, the backward pass and the
// optimizer. The gradient tests build a small graph with chain, make a CpuEngine from it, draw
// parameters and inputs from fixed seeds, and hand a forward result to loss_and_backward or
// engine_backward. That result carries the saved masks, argmax and im2col data the backward pass
// reads, so the forward pass must run first, and whatever a test still wants from it must be
// copied before it is moved in. The Adam test is a single sequence: each block continues from the
// state the previous one left.
TEST(Loss, SoftmaxCrossEntropy) {
  // Equal logits give each of the 3 classes probability 1/3, so the loss is -ln(1/3) = 1.0986123
  // for both rows, whatever the targets.
  BatchLoss l = *batch_loss(tensor({2, 3}, std::vector<float>(6, 0)), std::vector<uint64_t>{0, 2});
  EXPECT_FLOAT_EQ(l.loss, 1.0986123f);
  const float third = 1.0f / 3;
  // The gradient is (softmax - one-hot) / batch size: (1/3 - 1) / 2 = -1/3 at a target and (1/3) /
  // 2 = 1/6 elsewhere. The division by 2 comes from the loss being a mean over rows.
  std::vector<float> expected = {(third - 1) / 2, third / 2, third / 2,
                                 third / 2,       third / 2, (third - 1) / 2};
  ASSERT_EQ(l.grad.shape(), (Shape{2, 3}));
  for (size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(l.grad.data()[i], expected[i]) << i;

  // exp(1e30) is infinite in f32, so a softmax that exponentiates raw logits would yield inf/inf =
  // NaN. Relative to the largest logit the terms are exp(0), exp(-1e30) and exp(-2e30), that is 1,
  // 0 and 0, hence a loss of exactly 0.
  BatchLoss big = *batch_loss(tensor({1, 3}, {1e30f, 0, -1e30f}), std::vector<uint64_t>{0});
  EXPECT_EQ(big.loss, 0.0f);
  for (float g : big.grad.data()) EXPECT_TRUE(std::isfinite(g));

  auto error = [](Shape shape, std::vector<uint64_t> targets) {
    Result<BatchLoss> r = batch_loss(*tensor_zeros(std::move(shape)), targets);
    return r ? "ok" : r.error();
  };
  EXPECT_EQ(error({2, 3}, {0, 1, 2}), "targets len 3 != batch size 2");
  // Classes count from 0, so 3 is the first invalid target for 3 classes.
  EXPECT_EQ(error({2, 3}, {0, 3}), "target class 3 out of bounds for 3 classes");
  EXPECT_EQ(error({0, 3}, {}), "empty batch or zero classes");
  EXPECT_EQ(error({2, 3, 1}, {0, 0}), "expected 2D tensor, got shape [2, 3, 1]");
}

TEST(Loss, AccuracyTieRule) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Row 1 has a NaN at class 1, and row 2 has negative zero before positive zero, two cases where
  // a plain greater-than comparison gives no clear winner.
  Tensor rows = tensor({3, 3}, {0.5f, 0.9f, 0.9f, 1, nan, 2, -0.0f, 0.0f, -1});
  // Two of three are right: the tie at 0.9 in row 0 goes to the later class 2, so target 1 misses,
  // while the NaN in row 1 and the +0.0 in row 2 both win as class 1.
  EXPECT_EQ(*batch_accuracy(rows, std::vector<uint64_t>{1, 1, 1}), 2.0f / 3);  // row 0 predicts 2
  EXPECT_EQ(*batch_accuracy(rows, std::vector<uint64_t>{2, 0, 0}), 1.0f / 3);
  // With a single class the prediction can only be 0, even for a negative score.
  EXPECT_EQ(*batch_accuracy(tensor({2, 1}, {5, -5}), std::vector<uint64_t>{0, 0}), 1.0f);
  EXPECT_EQ(batch_accuracy(rows, std::vector<uint64_t>{0}).error(),
            "invalid batch/targets for accuracy");
}

// The loss of a pass in evaluation, for finite differences.
float loss_at(const CpuEngine& e, const Tensor& x, const TensorMap& params,
              const std::vector<uint64_t>& targets) {
  return batch_loss(forward_eval(e, x, params, 0, TraceMode::Off)->output, targets)->loss;
}

// Every parameter gradient of an evaluation pass against central differences.
void check_gradients(const ModelGraph& g, const Shape& input,
                     const std::vector<uint64_t>& targets) {
  CpuEngine e = engine_of(g);
  // The map is changed in place below and passed to each loss_at call, so it must hold the
  // original values again whenever an entry has been checked.
  TensorMap params = random_params(g, 11);
  Tensor x = random_tensor(input, 12);
  EngineForward f = *forward_eval(e, x, params, 0, TraceMode::Off);
  EngineBackward b = *loss_and_backward(e, std::move(f), targets, params);
  size_t checked = 0;
  for (auto& [name, p] : params) {
    // ASSERT macros return from this helper only. Here that ends the whole check, because the
    // lookup and the indexing below rely on the name and shape being right.
    ASSERT_TRUE(b.grads.contains(name)) << name;
    const Tensor& grad = b.grads.at(name);
    ASSERT_EQ(grad.shape(), p.shape()) << name;
    for (size_t i = 0; i < p.size(); ++i) {
      // The old value is kept and written back, since adding and then subtracting eps in f32 need
      // not return to the same number.
      const float eps = 1e-3f, keep = p.data()[i];
      p.data()[i] = keep + eps;
      float up = loss_at(e, x, params, targets);
      p.data()[i] = keep - eps;
      float down = loss_at(e, x, params, targets);
      p.data()[i] = keep;
      // The central difference cancels the second-order error term, which leaves an error of order
      // eps squared plus f32 rounding of the two losses, magnified by the division by 0.002.
      float numeric = (up - down) / (2 * eps);
      float exact = grad.data()[i];
      // The tolerance has an absolute part for slopes near zero and a relative part for large
      // ones: a slope of 0.5 may differ by 0.002 + 0.01 = 0.012.
      EXPECT_NEAR(exact, numeric, 2e-3f + 0.02f * std::fabs(numeric)) << name << "[" << i << "]";
      ++checked;
    }
  }
  // Keeps the loops from passing on an empty or shrunken parameter map. The MLP's weights alone
  // number 30 + 20 + 12 = 62.
  EXPECT_GT(checked, 50u);
}

TEST(Backward, FiniteDifferencesMlp) {
  check_gradients(chain(op::Input{6}, {{"fc1", op::Linear{6, 5}},
                                       {"sig", op::Sigmoid{}},
                                       {"fc2", op::Linear{5, 4}},
                                       {"relu", op::Relu{}},
                                       {"scale", op::ActivationScale{1.5f, 2}},
                                       {"head", op::Linear{4, 3}}}),
                  {3, 6}, {0, 2, 1});
}

TEST(Backward, FiniteDifferencesCnn) {
  // The image side runs 5, 5, 4, 2, 1 through conv1, pool1, conv2 and pool2, so Flatten yields 2
  // channels × 1 × 1 = 2 values, which the head's input size must match. With stride 1 the max
  // pool's windows overlap, so one input can win several windows and has to collect the sum of
  // their gradients.
  check_gradients(chain(op::InputImage{2, 5, 5}, {{"conv1", op::Conv2d{2, 3, 3, 1, 1}},
                                                  {"relu", op::Relu{}},
                                                  {"pool1", op::MaxPool2d{2, 1}},
                                                  {"conv2", op::Conv2d{3, 2, 3, 2, 1}},
                                                  {"noise", op::GaussianNoise{0.1f, 4}},
                                                  {"sig", op::Sigmoid{}},
                                                  {"pool2", op::AvgPool2d{2, 1}},
                                                  {"flat", op::Flatten{}},
                                                  {"head", op::Linear{2, 3}}}),
                  {2, 2, 5, 5}, {1, 2});
}

TEST(Backward, DropoutMasksTheGradient) {
  ModelGraph g =
      chain(op::Input{6},
            {{"fc", op::Linear{6, 5}}, {"drop", op::Dropout{0.5f, 3}}, {"head", op::Linear{5, 3}}});
  CpuEngine e = engine_of(g);
  TensorMap params = random_params(g, 1);
  EngineForward f = *forward_train(e, random_tensor({4, 6}, 2), params, 5, TraceMode::Inspect);
  // Copied before f is moved into the backward pass. Key 2 is the dropout's position in the graph:
  // input 0, fc 1, drop 2, head 3.
  const std::vector<float> mask = f.saved_masks.at(2);
  EngineBackward b = *loss_and_backward(e, std::move(f), std::vector<uint64_t>{0, 1, 2, 0}, params);
  // The gradient reaching the dropout step, and what it passes on to fc.
  const std::vector<NodeTrace>& t = b.trace->node_traces;
  const std::vector<float>& at_drop = t[2].gradient->sample;
  const std::vector<float>& at_fc = t[1].gradient->sample;
  // 4 rows × 5 features = 20 values, below the trace's limit of 64, so the sample is the whole
  // gradient and lines up with the mask index by index.
  ASSERT_EQ(at_fc.size(), 20u);
  size_t dropped = 0;
  for (size_t i = 0; i < 20; ++i) {
    if (mask[i] == 0.0f) {
      EXPECT_EQ(at_fc[i], 0.0f);
      ++dropped;
    } else {
      // A kept value is scaled by 1 / (1 - 0.5) = 2, and the gradient must take the same factor.
      EXPECT_EQ(at_fc[i], at_drop[i] * 2.0f);
    }
  }
  // Both outcomes must occur, or one branch of the loop above would have checked nothing.
  EXPECT_GT(dropped, 0u);
  EXPECT_LT(dropped, 20u);
}

TEST(Backward, WeightPatchIsAConstant) {
  ModelGraph g = chain(op::Input{3}, {{"fc", op::Linear{3, 2}}});
  // The patch puts 7 in place of the weight at row 1, column 2, as part of the engine and not of
  // the parameter map.
  CpuEngine e = engine_of(
      g, {Intervention{"p", "fc", hook::WeightPatch{1, 2, 7}, HookPort::ParamWeight, true}});
  TensorMap params = random_params(g, 3);
  Tensor x = random_tensor({2, 3}, 4);
  // engine_backward takes the output gradient and the loss from the caller, so simple numbers can
  // be traced by hand, and the 0.5 must come back unchanged in b.loss.
  Tensor gy = tensor({2, 2}, {1, 2, 3, 4});
  EngineBackward b =
      *engine_backward(e, *forward_eval(e, x, params, 0, TraceMode::Off), gy, 0.5f, params);
  std::vector<float> dw = values(b.grads.at("fc.weight"));
  // The parameter behind the patched entry has no influence on the output, so its gradient is
  // exactly 0. Its neighbour in the same row still learns.
  EXPECT_EQ(dw[1 * 3 + 2], 0.0f);
  EXPECT_NE(dw[1 * 3 + 1], 0.0f);
  // dx = gy · W′ with the patched value in place.
  const Tensor& w = params.at("fc.weight");
  // Entry 2 of the input gradient is row 0, feature 2. Row 0 of gy is {1, 2}, giving 1 · w[0][2] +
  // 2 · 7, where 7 stands in for w[1][2].
  EXPECT_FLOAT_EQ(b.input_grad.data()[2], 1 * w.data()[2] + 2 * 7.0f);
  EXPECT_EQ(b.input_grad.shape(), (Shape{2, 3}));
  EXPECT_EQ(b.loss, 0.5f);
}

TEST(Backward, TracesAndFailures) {
  ModelGraph g = chain(op::InputImage{1, 4, 4}, {{"conv", op::Conv2d{1, 2, 3, 1, 1}},
                                                 {"pool", op::MaxPool2d{2, 2}},
                                                 {"flat", op::Flatten{}},
                                                 {"head", op::Linear{8, 3}}});
  CpuEngine e = engine_of(g);
  TensorMap params = random_params(g, 1);
  Tensor x = random_tensor({2, 1, 4, 4}, 2);
  const std::vector<uint64_t> targets = {0, 2};

  EngineBackward off =
      *loss_and_backward(e, *forward_eval(e, x, params, 0, TraceMode::Off), targets, params);
  EXPECT_FALSE(off.trace);
  EXPECT_EQ(off.input_grad.shape(), x.shape());
  EngineBackward on =
      *loss_and_backward(e, *forward_eval(e, x, params, 0, TraceMode::Inspect), targets, params);
  ASSERT_TRUE(on.trace);
  EXPECT_EQ(on.trace->loss, on.loss);
  for (const NodeTrace& n : on.trace->node_traces) {
    ASSERT_TRUE(n.gradient) << n.node_id;
    EXPECT_EQ(n.gradient->shape, n.activation.shape) << n.node_id;
    EXPECT_EQ(n.gradient->sample.size(), std::min<uint64_t>(64, *numel(n.gradient->shape)));
  }
  // 2 × 1 × 4 × 4 = 32 values fit under the limit of 64. The conv output, 2 × 2 × 4 × 4 = 64, just
  // reaches it.
  EXPECT_EQ(on.trace->node_traces[0].gradient->sample.size(), 32u);  // the whole input gradient
  EXPECT_EQ(on.trace->node_traces[1].gradient->sample.size(), 64u);  // conv: 64 of 64

  // Each case gets a fresh forward result and its own copy of the parameters, so the damage done
  // by spoil can't reach the next case. It is done after the forward pass, so the error comes from
  // loss_and_backward.
  auto error = [&](auto spoil) {
    EngineForward f = *forward_eval(e, x, params, 0, TraceMode::Off);
    TensorMap p = params;
    spoil(f, p);
    Result<EngineBackward> r = loss_and_backward(e, std::move(f), targets, p);
    return r ? "ok" : r.error();
  };
  EXPECT_EQ(error([](EngineForward& f, TensorMap&) { f.saved_argmax.clear(); }),
            "missing saved argmax for max_pool2d 'pool'");
  EXPECT_EQ(error([](EngineForward& f, TensorMap&) { f.saved_im2col.clear(); }),
            "missing saved im2col for conv2d 'conv'");
  EXPECT_EQ(error([](EngineForward&, TensorMap& p) { p.erase("head.weight"); }),
            "missing weight 'head.weight'");
  // A default Tensor has shape [0], so the loss rejects it before any layer is visited.
  EXPECT_EQ(error([](EngineForward& f, TensorMap&) { f.output = Tensor(); }),
            "expected 2D tensor, got shape [0]");
}

TEST(Adam, Steps) {
  AdamState adam(0.01f);
  EXPECT_EQ(adam.beta1, 0.9f);
  EXPECT_EQ(adam.beta2, 0.999f);
  EXPECT_EQ(adam.epsilon, 1e-8f);
  TensorMap params{{"a", tensor({2}, {0, 1})}, {"z", tensor({1}, {5})}};
  TensorMap grads{{"a", tensor({2}, {1, -2})}};
  ASSERT_TRUE(adam_step(adam, params, grads));
  // On the first step the bias correction undoes the decay (0.1 · g / 0.1 = g), so the update is
  // the learning rate times the gradient's sign: 0 becomes -0.01, and 1 with gradient -2 becomes
  // 1.01.
  EXPECT_FLOAT_EQ(params.at("a").data()[0], -0.01f * (1 / (1 + 1e-8f)));
  EXPECT_FLOAT_EQ(params.at("a").data()[1], 1.01f);
  EXPECT_EQ(params.at("z").data()[0], 5.0f);
  // A parameter without a gradient is left alone and gets no moment entry.
  EXPECT_FALSE(adam.first_moments.contains("z"));
  EXPECT_FLOAT_EQ(adam.first_moments.at("a")[1], -0.2f);

  // The second step in f32, operation by operation.
  float m = (1 - 0.9f) * 1 + 0.9f * adam.first_moments.at("a")[0];
  float v = (1 - 0.999f) * 1 * 1 + 0.999f * adam.second_moments.at("a")[0];
  float bc1 = 1 - std::pow(0.9f, 2.0f), bc2 = 1 - std::pow(0.999f, 2.0f);
  float expected = params.at("a").data()[0] - ((m / bc1) * 0.01f) / (std::sqrt(v / bc2) + 1e-8f);
  ASSERT_TRUE(adam_step(adam, params, grads));
  // Exact equality, so even a reordering of the f32 operations in the optimizer can fail here.
  EXPECT_EQ(params.at("a").data()[0], expected);

  // A failing name stops the step after the earlier names were updated.
  TensorMap more{{"a", tensor({2}, {1, 1})}, {"b", tensor({1}, {1})}};
  float a_before = params.at("a").data()[0];
  EXPECT_EQ(adam_step(adam, params, more).error(), "optimizer missing parameter 'b'");
  EXPECT_NE(params.at("a").data()[0], a_before);
  // The failed step still counts: two good steps plus this one make 3.
  EXPECT_EQ(adam.step_count, 3u);
  // Shapes {1} and {1, 1} hold the same number of values, yet the shapes themselves must agree.
  TensorMap wrong{{"z", tensor({1, 1}, {1})}};
  EXPECT_EQ(adam_step(adam, params, wrong).error(), "optimizer grad shape mismatch on 'z'");
  EXPECT_EQ(adam.step_count, 4u);

  // A parameter re-created with another shape starts from zero moments.
  params.insert_or_assign("a", tensor({3}, {0, 0, 0}));
  ASSERT_TRUE(adam_step(adam, params, TensorMap{{"a", tensor({3}, {1, 1, 1})}}));
  EXPECT_EQ(adam.first_moments.at("a").size(), 3u);
  // 0.9 · 0 + 0.1 · 1 = 0.1. Leftover moments from the two-element "a" would give another value.
  EXPECT_FLOAT_EQ(adam.first_moments.at("a")[0], 0.1f);
}

}  // namespace
}  // namespace veskai_core
