// Initial weights of a graph: names, shapes, zero biases, He-normal spread and determinism.
#include "veskai-core/init.h"

#include <gtest/gtest.h>

#include <cmath>

#include "veskai-core/presets.h"

namespace veskai_core {
namespace {

// Population standard deviation, the root of the mean square minus the squared mean. The sums are
// kept in double to limit rounding over many values; an empty tensor would divide by zero.
double spread(const Tensor& t) {
  double sum = 0, squares = 0;
  for (float v : t.data()) {
    sum += v;
    squares += double(v) * v;
  }
  double mean = sum / double(t.size());
  return std::sqrt(squares / double(t.size()) - mean * mean);
}

TEST(Init, MlpWeights) {
  ModelGraph g = *mlp_preset("m", {128}, op::Relu{});
  WeightsSnapshot a = *init_graph_weights(g, 7);
  const TensorMap& w = *a.weights;
  std::vector<std::string> names;
  for (const auto& [name, t] : w) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"fc1.bias", "fc1.weight", "head.bias", "head.weight"}));
  // The shape is outputs first, then inputs.
  EXPECT_EQ(w.at("fc1.weight").shape(), (Shape{128, 784}));
  EXPECT_EQ(w.at("head.bias").shape(), Shape{9});
  // The expected spread is sqrt(2 / fan-in), about 0.0505 for 784 inputs, with 5 percent allowed.
  // The head has fewer weights and so a noisier estimate, hence 10 percent of 0.125 below.
  EXPECT_NEAR(spread(w.at("fc1.weight")), std::sqrt(2.0 / 784), 0.05 * 0.0505);
  EXPECT_NEAR(spread(w.at("head.weight")), std::sqrt(2.0 / 128), 0.1 * 0.125);

  EXPECT_EQ(init_graph_weights(g, 7)->sha256, a.sha256);
  WeightsSnapshot b = *init_graph_weights(g, 8);
  EXPECT_NE(b.sha256, a.sha256);
  // Another seed must change every single weight, while biases stay exactly zero under both.
  for (const auto& [name, t] : *b.weights) {
    bool bias = name.ends_with(".bias");
    for (size_t i = 0; i < t.size(); ++i) {
      if (bias)
        ASSERT_EQ(t.data()[i], 0.0f) << name;
      else
        ASSERT_NE(t.data()[i], w.at(name).data()[i]) << name << " " << i;
    }
  }

  // The first weights are the generator's first normal draws, scaled in f32.
  SplitMix64 rng{7};
  // The equality below is exact, so the scale must be computed in float too; a double could round
  // differently. The draws must also be taken in the same order.
  float scale = std::sqrt(2.0f / 784.0f);
  EXPECT_EQ(w.at("fc1.weight").data()[0], normal(rng) * scale);
  EXPECT_EQ(w.at("fc1.weight").data()[1], normal(rng) * scale);
}

TEST(Init, ConvFanInAndEmptyGraphs) {
  ModelGraph cnn = *cnn_preset("c", 1, 28, 28, {64}, 10, op::Relu{});
  WeightsSnapshot s = *init_graph_weights(cnn, 1);
  EXPECT_EQ(s.weights->at("conv1.weight").shape(), (Shape{64, 1, 3, 3}));
  // The fan-in of a convolution is input channels times kernel area, here 1 * 3 * 3 = 9.
  EXPECT_NEAR(spread(s.weights->at("conv1.weight")), std::sqrt(2.0 / 9), 0.05);

  ModelGraph passthrough;
  passthrough.nodes = {{"in", op::Input{3}, {0, 0}, {}}, {"out", op::Output{}, {0, 0}, {}}};
  passthrough.edges = {{"e1", "in", "out", "out", "in"}};
  WeightsSnapshot empty = *init_graph_weights(passthrough, 3);
  EXPECT_TRUE(empty.weights->empty());
  // A graph without weights still succeeds, with a fixed hash for the empty set.
  EXPECT_EQ(empty.sha256, "9bbcbf73561f6bc5d0a17ea6a2081feed2d1304e87602d8c502d9a5c4bd85576");

  // Without its edge the graph is refused, even though it has no weights to draw.
  passthrough.edges.clear();
  EXPECT_EQ(init_graph_weights(passthrough, 3).error(),
            "output node 'out' must have exactly 1 input edge, got 0");

  // The element count would be 2^80, which overflows 64 bits, so the shape must be refused before
  // anything is allocated.
  SplitMix64 rng{1};
  EXPECT_EQ(he_normal_tensor({uint64_t{1} << 40, uint64_t{1} << 40}, 1, rng).error(),
            "tensor shape [1099511627776, 1099511627776] is too large");
  Tensor scalar = *he_normal_tensor({}, 0, rng);  // fan-in 0 counts as 1
  EXPECT_EQ(scalar.size(), 1u);
}

}  // namespace
}  // namespace veskai_core
