// The engine plan and the forward pass: steps and inputs, intervention checks, every step
// kind's output and messages, the seeded layers, interventions and traces.
#include "veskai-core/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine_fixtures.h"
#include "veskai-core/presets.h"

namespace veskai_core {
namespace {

using namespace veskai_test;

// The fixed id "h" is what the expected messages below quote. This function can share its name
// with the hook namespace, because a name before :: is looked up without considering functions.
Intervention hook(std::string node, InterventionKind kind, HookPort port = HookPort::Output,
                  bool enabled = true) {
  return Intervention{"h", std::move(node), std::move(kind), port, enabled};
}

// Returns "built" on success, so accepted and refused interventions fit in one table.
std::string build_error(const ModelGraph& g, const std::vector<Intervention>& hooks) {
  Result<CpuEngine> e = engine_from_graph(g, hooks);
  return e ? "built" : e.error();
}

TEST(EngineBuild, StepsFollowTheGraph) {
  ModelGraph mlp = *mlp_preset("m", {128, 64}, op::Relu{});
  CpuEngine e = engine_of(mlp);
  std::vector<std::string> ids;
  for (const EngineStep& s : e.steps) {
    ids.push_back(s.node_id);
    EXPECT_TRUE(s.interventions.empty() && s.weight_patches.empty());
    // The stored index must equal the position in the list, as other steps refer to a step by that
    // number.
    EXPECT_EQ(s.index, ids.size() - 1);
    // In a straight chain the input of a step is the one just before it; step 0 has none, which is
    // checked after the loop.
    if (s.index > 0) {
      EXPECT_EQ(s.input, s.index - 1);
    }
  }
  EXPECT_EQ(ids,
            (std::vector<std::string>{"input", "fc1", "act1", "fc2", "act2", "head", "output"}));
  EXPECT_FALSE(e.steps[0].input);
  // Seven steps, so the output is at index 6.
  EXPECT_EQ(e.output_index, 6u);
  EXPECT_EQ(e.model_id, "m");

  ModelGraph broken = mlp;
  // The last edge is the one into the output node. Building must report the graph error instead of
  // producing a plan with a step that has no input.
  broken.edges.pop_back();
  EXPECT_EQ(build_error(broken, {}), "output node 'output' must have exactly 1 input edge, got 0");
}

TEST(EngineBuild, InterventionChecks) {
  ModelGraph mlp = *mlp_preset("m", {128}, op::Relu{});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  auto param = HookPort::ParamWeight;
  // Indices count from 0, so [127, 783] is the last weight of a 128 x 784 layer. A disabled hook
  // is not checked, nor is one on an unknown node, even with a NaN inside. Negative zero passes as
  // a standard deviation, a mask ratio must stay below 1, and an infinite scale factor is
  // accepted.
  const std::vector<std::pair<Intervention, std::string>> cases = {
      {hook("fc1", hook::WeightPatch{127, 783, 1}, param), "built"},
      {hook("fc1", hook::WeightPatch{128, 0, 1}, param),
       "WeightPatch 'h' [128, 0] out of bounds for Linear 'fc1' [128, 784]"},
      {hook("fc1", hook::WeightPatch{128, 0, 1}, param, false), "built"},
      {hook("fc1", hook::WeightPatch{0, 0, nan}, param), "WeightPatch 'h' value must be finite"},
      {hook("act1", hook::WeightPatch{0, 0, 1}, param),
       "WeightPatch 'h' targets non-Linear node 'act1'"},
      {hook("fc1", hook::WeightPatch{0, 0, 1}),
       "WeightPatch 'h' must target HookPort::ParamWeight"},
      {hook("fc1", hook::GaussianNoise{0.1f, 1}, param),
       "intervention 'h' cannot target ParamWeight unless it is WeightPatch"},
      {hook("fc1", hook::GaussianNoise{-0.0f, 1}), "built"},
      {hook("fc1", hook::GaussianNoise{nan, 1}), "invalid noise std NaN"},
      {hook("fc1", hook::GaussianNoise{-0.5f, 1}), "invalid noise std -0.5"},
      {hook("fc1", hook::NeuronMask{{}, 1.0f, 1}), "invalid mask ratio 1"},
      {hook("fc1", hook::NeuronMask{{128}, 0, 1}), "mask index 128 out of bounds for width 128"},
      {hook("fc1", hook::ActivationScale{inf, std::nullopt}), "built"},
      {hook("fc1", hook::ActivationScale{2, 128}),
       "scale neuron_index 128 out of bounds for width 128"},
      {hook("nowhere", hook::GaussianNoise{nan, 1}), "built"},
  };
  for (const auto& [h, expected] : cases) EXPECT_EQ(build_error(mlp, {h}), expected) << expected;

  // Three hooks on one node take different ways: the weight patch goes to its own list, the scale
  // to the interventions, and the disabled noise is dropped while building.
  CpuEngine e = engine_of(mlp, {hook("fc1", hook::WeightPatch{1, 2, 5}, param),
                                hook("fc1", hook::ActivationScale{2, std::nullopt}),
                                hook("fc1", hook::GaussianNoise{1, 1}, HookPort::Output, false)});
  ASSERT_EQ(e.steps[1].weight_patches.size(), 1u);
  EXPECT_EQ(e.steps[1].weight_patches[0].col, 2u);
  // A single entry proves both that the patch is not duplicated here and that the disabled hook is
  // gone.
  ASSERT_EQ(e.steps[1].interventions.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<hook::ActivationScale>(e.steps[1].interventions[0].kind));
}

// Runs an evaluation pass at step 0 without a trace and reduces it to "ran" or its error message.
std::string forward_error(const CpuEngine& e, const Tensor& x, const TensorMap& params) {
  Result<EngineForward> f = forward_eval(e, x, params, 0, TraceMode::Off);
  return f ? "ran" : f.error();
}

TEST(Forward, InputAndParameterMessages) {
  ModelGraph mlp = *mlp_preset("m", {8}, op::Relu{});
  CpuEngine e = engine_of(mlp);
  // Weights are keyed by node id plus ".weight" or ".bias", the names that the messages below
  // quote.
  TensorMap params = random_params(mlp, 1);
  EXPECT_EQ(forward_error(e, random_tensor({4, 783}, 1), params),
            "input feature mismatch: expected 784, got 783");
  // Rank is checked as well: the middle axis of 1 is not squeezed away even though the features
  // match.
  EXPECT_EQ(forward_error(e, random_tensor({4, 1, 784}, 1), params),
            "expected 2D tensor, got shape [4, 1, 784]");
  // Working on copies keeps the complete set intact, so each check has a single defect.
  TensorMap no_bias = params;
  no_bias.erase("head.bias");
  EXPECT_EQ(forward_error(e, random_tensor({4, 784}, 1), no_bias), "missing bias 'head.bias'");
  TensorMap no_weight = params;
  no_weight.erase("fc1.weight");
  EXPECT_EQ(forward_error(e, random_tensor({4, 784}, 1), no_weight), "missing weight 'fc1.weight'");
  TensorMap wrong = params;
  // insert_or_assign is needed because the key exists; emplace would keep the correct weight. The
  // shape is [outputs, inputs], so 783 is a wrong input width.
  wrong.insert_or_assign("fc1.weight", random_tensor({8, 783}, 1));
  EXPECT_EQ(forward_error(e, random_tensor({4, 784}, 1), wrong),
            "weight 'fc1.weight' shape [8, 783] != [8, 784]");

  ModelGraph img = chain(op::InputImage{1, 28, 28}, {{"flat", op::Flatten{}}});
  CpuEngine ie = engine_of(img);
  // Flatten has no weights, so an empty parameter map is enough. The batch size is free, while
  // channels, height and width must match the input node.
  EXPECT_EQ(forward_error(ie, random_tensor({2, 1, 28, 28}, 1), {}), "ran");
  EXPECT_EQ(forward_error(ie, random_tensor({2, 3, 28, 28}, 1), {}),
            "input image shape mismatch: expected [B, 1, 28, 28], got [2, 3, 28, 28]");
}

TEST(Forward, ConvolutionAndPoolingShapes) {
  struct Case {
    OpKind kind;
    Shape out;
  };
  // Fields are in channels, out channels, kernel, stride and padding. An output side is (28 + 2 *
  // padding - kernel) / stride, rounded down, plus 1: kernel 3, stride 2, padding 1 gives 27 / 2 =
  // 13, plus 1 = 14, and the average pool gives 25 / 2 = 12, plus 1 = 13.
  const Case cases[] = {
      {op::Conv2d{1, 4, 3, 1, 1}, {2, 4, 28, 28}}, {op::Conv2d{1, 4, 3, 2, 1}, {2, 4, 14, 14}},
      {op::Conv2d{1, 2, 5, 1, 0}, {2, 2, 24, 24}}, {op::MaxPool2d{2, 2}, {2, 1, 14, 14}},
      {op::AvgPool2d{3, 2}, {2, 1, 13, 13}},
  };
  for (const Case& c : cases) {
    ModelGraph g = chain(op::InputImage{1, 28, 28}, {{"k", c.kind}});
    // For the pooling cases random_params returns an empty map, since only Linear and Conv2d nodes
    // receive weights.
    Result<EngineForward> f = forward_eval(engine_of(g), random_tensor({2, 1, 28, 28}, 3),
                                           random_params(g, 1), 0, TraceMode::Off);
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->output.shape(), c.out) << debug_text(c.kind);
  }
}

// A 1 × 1 × 4 × 4 image through one step, its output values.
std::vector<float> one_step(OpKind kind, std::vector<float> image, TensorMap params = {}) {
  // The step under test is always named "k", so parameters passed in must use "k.weight" and
  // "k.bias".
  ModelGraph g = chain(op::InputImage{1, 4, 4}, {{"k", std::move(kind)}});
  Result<EngineForward> f =
      forward_eval(engine_of(g), tensor({1, 1, 4, 4}, std::move(image)), params, 0, TraceMode::Off);
  // A failed run yields an empty vector, so the caller's comparison fails as well. Callers that
  // index the result rely on the run succeeding.
  EXPECT_TRUE(f) << f.error();
  return f ? values(f->output) : std::vector<float>{};
}

TEST(Forward, StepValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Read as four 2 x 2 windows. The top left one holds 3 twice, for the tie, and the bottom right
  // one starts with NaN, so a maximum seeded with the first value would get stuck on it.
  std::vector<float> image = {1,  3,  0,   0,   //
                              3,  2,  0,   5,   //
                              -1, -2, nan, -4,  //
                              -3, -9, -7,  -8};
  EXPECT_EQ(one_step(op::MaxPool2d{2, 2}, image), (std::vector<float>{3, 5, -1, -4}));
  // (1 + 3 + 3 + 2) / 4. Only this window is compared, because the last average is NaN and would
  // not equal itself.
  EXPECT_EQ(one_step(op::AvgPool2d{2, 2}, image)[0], 9.0f * 0.25f);

  // Ties keep the first position in scan order; NaN never wins.
  ModelGraph g = chain(op::InputImage{1, 4, 4}, {{"pool", op::MaxPool2d{2, 2}}});
  EngineForward f = *forward_eval(engine_of(g), tensor({1, 1, 4, 4}, image), {}, 0, TraceMode::Off);
  // Positions are flat indices into the 4 x 4 image, kept under step index 1. The tied 3 is at 1
  // and 4, and 1 is recorded; -4 at 11 wins over the NaN at 10.
  EXPECT_EQ(f.saved_argmax.at(1), (std::vector<uint64_t>{1, 7, 8, 11}));

  // The first eight values are the interesting ones; the rest only fill the 4 x 4 image.
  std::vector<float> signs = {-1, -0.0f, 0, 2, nan, -nan, 3, -3, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<float> relu = one_step(op::Relu{}, signs);
  // NaN of either sign becomes 0, so Relu does not pass it on.
  EXPECT_EQ(std::vector<float>(relu.begin(), relu.begin() + 8),
            (std::vector<float>{0, 0, 0, 2, 0, 0, 3, 0}));
  // Negative zero equals zero in the comparison above, so the sign needs a check of its own.
  EXPECT_FALSE(std::signbit(relu[1]));
  std::vector<float> sig = one_step(op::Sigmoid{}, signs);
  EXPECT_EQ(sig[2], 0.5f);
  // Compared for exact equality, so the test repeats this order of float operations; an equivalent
  // formula could round differently.
  EXPECT_EQ(sig[3], 1.0f / (std::exp(-2.0f) + 1.0f));

  // A 3 × 3 kernel of ones with padding 1: each output is the sum of its neighbourhood.
  TensorMap ones{{"k.weight", tensor({1, 1, 3, 3}, std::vector<float>(9, 1))},
                 {"k.bias", tensor({1}, {0.5f})}};
  // With an image of ones the output counts the covered pixels: 4 in a corner, 6 on an edge and 9
  // inside, plus the bias of 0.5. Padding adds nothing.
  std::vector<float> counts(16, 1);
  EXPECT_EQ(one_step(op::Conv2d{1, 1, 3, 1, 1}, counts, ones),
            (std::vector<float>{4.5, 6.5, 6.5, 4.5, 6.5, 9.5, 9.5, 6.5, 6.5, 9.5, 9.5, 6.5, 4.5,
                                6.5, 6.5, 4.5}));
  // Without a neuron index the factor applies to all values.
  EXPECT_EQ(one_step(op::ActivationScale{2, std::nullopt}, counts), std::vector<float>(16, 2));
}

TEST(Forward, DropoutAndNoise) {
  // Noise with deviation 0 leaves its input unchanged, so the final output shows the dropout
  // alone.
  ModelGraph g =
      chain(op::Input{64}, {{"drop", op::Dropout{0.5f, 9}}, {"noise", op::GaussianNoise{0.0f, 1}}});
  CpuEngine e = engine_of(g);
  Tensor x = random_tensor({4, 64}, 2);
  // The fourth argument is the training step. The same step must repeat the mask, and the next one
  // must draw a new mask.
  EngineForward a = *forward_train(e, x, {}, 7, TraceMode::Off);
  EngineForward b = *forward_train(e, x, {}, 7, TraceMode::Off);
  EngineForward c = *forward_train(e, x, {}, 8, TraceMode::Off);
  const std::vector<float>& mask = a.saved_masks.at(1);
  EXPECT_EQ(mask, b.saved_masks.at(1));
  EXPECT_NE(mask, c.saved_masks.at(1));
  size_t dropped = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    // Kept values are scaled by 1 / (1 - 0.5) = 2, so the expected activation stays the same as
    // without dropout.
    ASSERT_TRUE(mask[i] == 0.0f || mask[i] == 2.0f);
    dropped += mask[i] == 0.0f;
    EXPECT_EQ(a.output.data()[i], mask[i] * x.data()[i]);
  }
  // 128 of the 256 elements are expected to drop; the wide bounds only rule out a mask that is
  // badly skewed.
  EXPECT_GT(dropped, 64u);
  EXPECT_LT(dropped, 192u);

  // The first draw of the layer's generator decides the first element.
  SplitMix64 rng{layer_seed(9, 7, "drop")};
  EXPECT_EQ(mask[0] == 0.0f, uniform(rng) < 0.5f);

  // Evaluation skips dropout altogether: the output equals the input and no mask is recorded. A
  // rate of 0 records none in training either.
  EngineForward eval = *forward_eval(e, x, {}, 7, TraceMode::Off);
  EXPECT_EQ(eval.output, x);
  EXPECT_TRUE(eval.saved_masks.empty());
  ModelGraph p0 = chain(op::Input{64}, {{"drop", op::Dropout{0.0f, 9}}});
  EXPECT_TRUE(forward_train(engine_of(p0), x, {}, 7, TraceMode::Off)->saved_masks.empty());

  // Noise acts in evaluation too, one normal draw per element.
  ModelGraph noisy = chain(op::Input{64}, {{"noise", op::GaussianNoise{0.5f, 3}}});
  EngineForward n = *forward_eval(engine_of(noisy), x, {}, 2, TraceMode::Off);
  SplitMix64 nrng{layer_seed(3, 2, "noise")};
  // The two checks share one generator, so they must stay in element order: the first call to
  // normal belongs to element 0 and the second to element 1.
  EXPECT_EQ(n.output.data()[0], x.data()[0] + normal(nrng) * 0.5f);
  EXPECT_EQ(n.output.data()[1], x.data()[1] + normal(nrng) * 0.5f);
}

TEST(Forward, SeedsAreFnv1a) {
  // FNV-1a over 16 zero bytes and no name.
  uint64_t h = 0xCBF29CE484222325ull;
  // FNV-1a xors in a byte and then multiplies. For zero bytes the xor does nothing, so 16
  // multiplications remain: eight bytes for the seed and eight for the step.
  for (int i = 0; i < 16; ++i) h *= 0x100000001B3ull;
  EXPECT_EQ(layer_seed(0, 0, ""), h);
  // Seed and step occupy different bytes, so swapping them must give another result. The next line
  // does the same for the names of two hooks on one node.
  EXPECT_NE(layer_seed(1, 0, "a"), layer_seed(0, 1, "a"));
  EXPECT_NE(layer_seed(0, 0, "a#hook0"), layer_seed(0, 0, "a#hook1"));
}

TEST(Forward, NeuronMasks) {
  // Values between 1 and 2 are never zero, so a zero in the output can only come from a mask.
  Tensor x = random_tensor({2, 10}, 4, 1, 2);
  std::vector<float> expected(10, 1);
  expected[1] = 0;
  // Listed indices replace the random choice: despite the ratio of 0.5 only neuron 1 is masked,
  // and 99, beyond the width of 10, is ignored.
  EXPECT_EQ(build_neuron_mask({2, 10}, 0.5f, {1, 99}, 3, 0, "mask"), expected);
  // Rank 1 has no separate neuron axis, so the result is empty and not a mask of ones.
  EXPECT_TRUE(build_neuron_mask({10}, 0.5f, {}, 3, 0, "mask").empty());
  ModelGraph listed = chain(op::Input{10}, {{"mask", op::NeuronMask{0.5f, {1}, 3}}});
  EngineForward f = *forward_eval(engine_of(listed), x, {}, 0, TraceMode::Off);
  EXPECT_EQ(f.saved_masks.at(1), expected);
  // Elements 1 and 11 are neuron 1 of the first and second example, as one mask serves the whole
  // batch.
  EXPECT_EQ(f.output.data()[1], 0.0f);
  EXPECT_EQ(f.output.data()[11], 0.0f);
  EXPECT_EQ(f.output.data()[2], x.data()[2]);

  // A ratio of 0 still records a mask of ones, unlike Dropout with rate 0, which records nothing.
  ModelGraph none = chain(op::Input{10}, {{"mask", op::NeuronMask{0.0f, {}, 3}}});
  EngineForward g = *forward_eval(engine_of(none), x, {}, 0, TraceMode::Off);
  EXPECT_EQ(g.saved_masks.at(1), std::vector<float>(10, 1));
  EXPECT_EQ(g.output, x);

  // Per channel over the spatial positions of each example.
  Tensor img = tensor({2, 2, 1, 2}, {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(values(apply_channel_mask(img, std::vector<float>{0, 1})),
            (std::vector<float>{0, 0, 3, 4, 0, 0, 7, 8}));
  // Index 1 selects the second channel in both examples. Index 2 lies past the two channels, so
  // the next call returns the values unchanged.
  EXPECT_EQ(values(scale_activation(img, 10, 1)), (std::vector<float>{1, 2, 30, 40, 5, 6, 70, 80}));
  EXPECT_EQ(values(scale_activation(img, 10, 2)), values(img));

  // Two mask interventions combine into one recorded mask; on a dropout step the recorded
  // per-element mask holds both.
  std::vector<Intervention> hooks = {hook("mask", hook::NeuronMask{{2}, 0, 0}),
                                     hook("mask", hook::NeuronMask{{5}, 0, 0})};
  // The step's own mask is all ones, so the recorded product shows just the two hooks, with zeros
  // at 2 and 5.
  EngineForward two = *forward_eval(engine_of(none, hooks), x, {}, 0, TraceMode::Off);
  expected = std::vector<float>(10, 1);
  expected[2] = expected[5] = 0;
  EXPECT_EQ(two.saved_masks.at(1), expected);

  ModelGraph drop = chain(op::Input{10}, {{"drop", op::Dropout{0.5f, 1}}});
  // Dropout records one value per element, 20 for two examples of 10, so the hook's mask of 10 has
  // to be spread over both rows.
  EngineForward d = *forward_train(engine_of(drop, {hook("drop", hook::NeuronMask{{3}, 0, 0})}), x,
                                   {}, 0, TraceMode::Off);
  // The same seed, step and node name draw the same dropout mask, which isolates the effect of the
  // hook.
  EngineForward plain = *forward_train(engine_of(drop), x, {}, 0, TraceMode::Off);
  const std::vector<float>& both = d.saved_masks.at(1);
  ASSERT_EQ(both.size(), 20u);
  for (size_t i = 0; i < 20; ++i)
    EXPECT_EQ(both[i], i % 10 == 3 ? 0.0f : plain.saved_masks.at(1)[i]) << i;
}

TEST(Forward, WeightPatchesAndHooks) {
  ModelGraph g = chain(op::Input{3}, {{"fc", op::Linear{3, 2}}});
  TensorMap params = random_params(g, 5);
  // A copy to prove afterwards that patching works on the engine's side and leaves the caller's
  // weights untouched.
  const TensorMap before = params;
  Tensor x = random_tensor({2, 3}, 6);
  EngineForward plain = *forward_eval(engine_of(g), x, params, 0, TraceMode::Off);
  // Replaces row 0, column 0 of the weight, which joins input 0 to output neuron 0. Outputs 0 and
  // 2, that neuron in the two examples, must change, while 1 and 3 stay exactly equal.
  CpuEngine patched = engine_of(g, {hook("fc", hook::WeightPatch{0, 0, 9}, HookPort::ParamWeight)});
  EngineForward p = *forward_eval(patched, x, params, 0, TraceMode::Off);
  EXPECT_NE(p.output.data()[0], plain.output.data()[0]);
  EXPECT_EQ(p.output.data()[1], plain.output.data()[1]);
  EXPECT_NE(p.output.data()[2], plain.output.data()[2]);
  EXPECT_EQ(p.output.data()[3], plain.output.data()[3]);
  EXPECT_EQ(params, before);

  // Noise, then scale of neuron 1, in list order, with the hook's own seed name.
  CpuEngine hooked = engine_of(
      g, {hook("fc", hook::GaussianNoise{0.25f, 4}), hook("fc", hook::ActivationScale{3, 1})});
  EngineForward h = *forward_eval(hooked, x, params, 5, TraceMode::Off);
  // A hook's seed name is the node id, "#hook" and its position in the list, so reordering hooks
  // changes their noise.
  SplitMix64 rng{layer_seed(4, 5, "fc#hook0")};
  // Separate declarators are evaluated in order, so n0 is the draw for element 0.
  float n0 = normal(rng), n1 = normal(rng);
  EXPECT_EQ(h.output.data()[0], plain.output.data()[0] + n0 * 0.25f);
  // The noise is inside the product because it comes first in the list; the opposite order would
  // give three times the plain value plus unscaled noise.
  EXPECT_EQ(h.output.data()[1], (plain.output.data()[1] + n1 * 0.25f) * 3);
}

TEST(Forward, Traces) {
  ModelGraph mlp = *mlp_preset("m", {200}, op::Relu{});
  // A factor of 1 leaves the values alone and only marks act1 as intervened.
  CpuEngine e = engine_of(mlp, {hook("act1", hook::ActivationScale{1, std::nullopt})});
  Tensor x = random_tensor({2, 784}, 1);
  TensorMap params = random_params(mlp, 2);
  EXPECT_FALSE(forward_eval(e, x, params, 3, TraceMode::Off)->trace);
  // Fast mode still returns a trace with the step number, but without node entries. Off returns no
  // trace at all.
  Trace fast = *forward_eval(e, x, params, 3, TraceMode::Fast)->trace;
  EXPECT_TRUE(fast.node_traces.empty());
  EXPECT_EQ(fast.step, 3u);
  EngineForward f = *forward_eval(e, x, params, 3, TraceMode::Inspect);
  const std::vector<NodeTrace>& t = f.trace->node_traces;
  ASSERT_EQ(t.size(), 5u);
  // input, fc1, act1, head and output: the boundary nodes record one example, at least 64
  // values, and never more than the tensor holds.
  const size_t samples[] = {784, 128, 128, 18, 18};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(t[i].node_id, e.steps[i].node_id);
    EXPECT_EQ(t[i].activation.sample.size(), samples[i]) << t[i].node_id;
    EXPECT_FALSE(t[i].gradient);
    // Only act1, at index 2, has a hook.
    EXPECT_EQ(t[i].intervened, i == 2);
  }
  EXPECT_EQ(t[4].activation.shape, (Shape{2, 9}));
  // A forward pass alone computes neither loss nor gradients, so both stay unset.
  EXPECT_FALSE(f.trace->loss);
}

}  // namespace
}  // namespace veskai_core
