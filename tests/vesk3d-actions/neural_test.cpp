// The neural-network view: column and grid layouts, probabilities and their styles and labels,
// the camera's limits, the propagation phase, and which links, pulses and highlights are drawn
// (for a large network, the same sampled ones as the frame builder has always chosen).
#include <gtest/gtest.h>

#include <cmath>

#include "vesk3d/neural/neural.h"

namespace {

using namespace vesk3d;

NeuralLayer layer(uint32_t count, uint8_t kind, std::vector<float> values = {}) {
  NeuralLayer l;
  // GCC 12 at -O3 sees an overlapping copy in this string concatenation (its bug 105329: the
  // string's insert inlined with a length it cannot bound); the strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  l.name = "L" + std::to_string(count);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  l.count = count;
  l.kind = kind;
  l.values = std::move(values);
  return l;
}

RenderFrame build(const std::vector<NeuralLayer>& layers, const std::vector<NeuralLink>& links = {},
                  const std::vector<NeuralLink>& highlights = {}, uint32_t max_lines = 2000,
                  Propagation propagation = {}) {
  return neural_frame_build(neural_layout(layers), layers, links, highlights, 1.5f, 30, 10, 8, max_lines, propagation);
}

const std::vector<InstanceRecord>& instances(const RenderFrame& f) { return *f.instanced.at(0).instances; }

void expect_near(const Vec3& got, const Vec3& want) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-5f) << k;
}

TEST(NeuralLayout, ColumnsAndGrids) {
  // Five output neurons: a column 0.44 apart with the first on top.
  NeuralLayout five = neural_layout({layer(5, 2)});
  ASSERT_EQ(five.nodes.size(), 5u);
  expect_near(five.nodes[0].position, {0, 0.88f, 0});
  expect_near(five.nodes[4].position, {0, -0.88f, 0});
  EXPECT_FLOAT_EQ(five.nodes[0].size, 0.135f);

  // 784 inputs: 28 × 28, size 0.048, spacing 0.14, mirrored so row 0 is on top; layers 2 apart.
  NeuralLayout mnist = neural_layout({layer(784, 0), layer(10, 2)});
  ASSERT_EQ(mnist.nodes.size(), 794u);
  EXPECT_FLOAT_EQ(mnist.nodes[0].size, 0.048f);
  expect_near(mnist.nodes[0].position, {-1, 13.5f * 0.14f, 13.5f * 0.14f});
  expect_near(mnist.nodes[1].position, {-1, 13.5f * 0.14f, 12.5f * 0.14f});
  expect_near(mnist.nodes[28].position, {-1, 12.5f * 0.14f, 13.5f * 0.14f});
  expect_near(mnist.nodes[784].position, {1, 4.5f * 0.3777778f, 0});
  EXPECT_EQ(mnist.ranges, (std::vector<std::pair<size_t, size_t>>{{0, 784}, {784, 10}}));

  // 2000 neurons draw 1024 of them, 32 × 32; a hidden grid is not mirrored.
  NeuralLayout big = neural_layout({layer(2000, 1), layer(0, 1)});
  ASSERT_EQ(big.nodes.size(), 1024u);
  expect_near(big.nodes[0].position, {-1, -15.5f * 0.14f, -15.5f * 0.14f});
  expect_near(big.nodes[1023].position, {-1, 15.5f * 0.14f, 15.5f * 0.14f});
  EXPECT_EQ(big.ranges[1], (std::pair<size_t, size_t>{1024, 0}));

  // 17 outputs are a grid (5 × 4 with the size of 1..32) and get no labels.
  std::vector<NeuralLayer> seventeen = {layer(17, 2)};
  NeuralLayout grid = neural_layout(seventeen);
  EXPECT_FLOAT_EQ(grid.nodes[0].size, 0.11f);
  expect_near(grid.nodes[0].position, {0, -1.5f * 0.36f, -2 * 0.36f});
  EXPECT_TRUE(build(seventeen).labels.empty());
}

TEST(NeuralFrame, EqualProbabilitiesMakeTheLastNeuronTheWinner) {
  std::vector<NeuralLayer> layers = {layer(3, 2, {1, 1, 1})};
  layers[0].labels = {std::nullopt, std::string("泵"), std::nullopt};
  RenderFrame f = build(layers);
  ASSERT_EQ(f.labels.size(), 3u);
  EXPECT_EQ(f.labels[0].text, "1  33%");
  EXPECT_EQ(f.labels[1].text, "泵  33%");
  EXPECT_EQ(f.labels[2].text, "3  33%");
  EXPECT_EQ(f.labels[2].node_index, 2u);
  // The winner's label and sphere, then the c ≥ 0.08 style of the others.
  EXPECT_FLOAT_EQ(f.labels[2].size, 12.5f);
  EXPECT_EQ(f.labels[2].border, (Vec4{1.0f, 0.76f, 0.24f, 0.96f}));
  EXPECT_FLOAT_EQ(f.labels[0].size, 11.0f);
  EXPECT_EQ(f.labels[0].border, (Vec4{0.85f, 0.55f, 0.2f, 0.65f}));
  expect_near(f.labels[0].anchor, {0.62f, 0.44f, 0});
  const float k = std::pow(1.0f / 3, 0.55f);
  EXPECT_NEAR(instances(f)[2].scale, (0.92f + 0.54f * k) * 0.135f, 1e-6f);
  EXPECT_NEAR(instances(f)[0].scale, (0.82f + 0.42f * k) * 0.135f, 1e-6f);
  EXPECT_NEAR(instances(f)[0].emissive, 0.04f + 0.94f * k, 1e-6f);
  // Without values: the plain label and the dull sphere.
  RenderFrame plain = build({layer(2, 2)});
  EXPECT_EQ(plain.labels[1].text, "2");
  EXPECT_FALSE(plain.labels[1].border);
  EXPECT_EQ(instances(plain)[1].color, (Vec3{0.32f, 0.38f, 0.5f}));
}

TEST(NeuralFrame, StylesInTheirOrder) {
  NeuralLayer in = layer(20, 0, {0.5f, 0.01f});
  in.dimmed = {3};
  in.highlighted = {3, 4};
  NeuralLayer marked = layer(4, 1, {2});
  marked.marked = true;
  RenderFrame f = build({in, marked});
  const auto& v = instances(f);
  expect_near(v[0].color, {0.36f + 0.32f, 0.74f + 0.13f, 0.94f + 0.03f});
  EXPECT_EQ(v[1].color, (Vec3{0.13f, 0.17f, 0.25f}));
  EXPECT_EQ(v[2].color, (Vec3{0.18f, 0.22f, 0.32f}));
  EXPECT_EQ(v[3].color, (Vec3{0.75f, 0.14f, 0.18f}));  // dimmed before highlighted
  EXPECT_EQ(v[4].color, (Vec3{1.0f, 0.24f, 0.82f}));
  EXPECT_NEAR(v[20].color[1], 0.42f + 0.35f * std::tanh(2.0f), 1e-6f);
  EXPECT_FLOAT_EQ(v[21].color[1], 0.595f);
  EXPECT_EQ(f.background, (Vec4{0.07f, 0.09f, 0.13f, 1}));
  EXPECT_EQ(f.instanced[0].mesh_key, kNeuralSphereKey);
  EXPECT_EQ(f.quality, 2);
  EXPECT_FALSE(f.shadows);
}

TEST(NeuralFrame, CameraIsClampedToItsRange) {
  std::vector<NeuralLayer> layers = {layer(3, 1)};
  RenderFrame f = neural_frame_build_plain(neural_layout(layers), layers, 1, 0, 90, 100, 100, std::nullopt);
  EXPECT_FLOAT_EQ(f.camera.distance, 40);
  const float pitch = 80 * 0.017453292f;
  expect_near(f.camera.eye, {0, 40 * std::sin(pitch), 40 * std::cos(pitch)});
}

TEST(NeuralFrame, PropagationPhaseAndDirection) {
  // Round trip at t = 0.75: phase 0.5, backward, so the middle of three layers is lit fully by
  // the backward colours.
  std::vector<NeuralLayer> three = {layer(2, 1), layer(2, 1), layer(2, 1)};
  RenderFrame back = build(three, {}, {}, 0, {0.75f, true});
  expect_near(instances(back)[2].color, {0.45f + 0.48f, 0.52f + 0.18f, 1.0f});
  EXPECT_NEAR(instances(back)[2].scale, 1.24f * 0.11f, 1e-6f);
  EXPECT_NEAR(instances(back)[2].emissive, 0.08f + 0.55f, 1e-6f);
  // t = −0.25 without the round trip: phase 0.75 forward, which is layer 3 of five.
  std::vector<NeuralLayer> five(5, layer(2, 1));
  RenderFrame fwd = build(five, {}, {}, 0, {-0.25f, false});
  expect_near(instances(fwd)[6].color, {0.45f + 0.32f, 0.52f + 0.42f, 0.64f + 0.25f});
}

TEST(NeuralFrame, LinksPulsesAndHighlights) {
  std::vector<NeuralLayer> layers = {layer(4, 1), layer(3, 1), layer(2, 2)};
  // Sampled: every pair when they fit, the count when they do not.
  EXPECT_EQ(build(layers).line_segments.size(), 4u * 3 + 3 * 2);
  EXPECT_EQ(build(layers, {}, {}, 5).line_segments.size(), 5u);
  // In the active gap the lines take the pulse colour and pulses are added after the neurons.
  RenderFrame active = build(layers, {}, {}, 2000, {0.25f, false});
  EXPECT_EQ(active.line_segments[0].color, (Vec4{0.24f + 0.36f, 0.88f, 1 - 0.29f, 0.68f}));
  EXPECT_EQ(instances(active).size(), 9u + 12);
  EXPECT_FLOAT_EQ(instances(active)[9].scale, 0.055f);

  // Weighted: bad entries (a neuron past the 1024 drawn, a missing layer) are skipped.
  std::vector<NeuralLayer> wide = {layer(2000, 1), layer(2, 1)};
  std::vector<NeuralLink> links = {{0, 1500, 1, 0, 1, 1}, {0, 3, 5, 0, 1, 1}, {0, 1, 1, 1, -0.5f, 1}};
  std::vector<NeuralLink> highlights = {{0, 1, 1, 0, 0, 0}, {0, 2, 1, 9, 1, 0}};
  RenderFrame weighted = build(wide, links, highlights, 2000, {0.0f, false});
  ASSERT_EQ(weighted.line_segments.size(), 2u);
  EXPECT_FALSE(weighted.line_segments[0].on_top);
  // A negative weight leaving the active gap: red and alpha capped, the blue boosted.
  const Vec4 c = weighted.line_segments[0].color;
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_NEAR(c[1], 0.34f, 1e-6f);
  EXPECT_NEAR(c[2], 0.88f - 0.4f + 0.2f * 0.26f, 1e-6f);
  EXPECT_EQ(c[3], 0.9f);
  EXPECT_TRUE(weighted.line_segments[1].on_top);
  EXPECT_EQ(weighted.line_segments[1].color, (Vec4{0.98f, 0.24f, 0.36f, 0.98f}));
  EXPECT_EQ(instances(weighted).size(), 1026u + 1);
  EXPECT_EQ(instances(weighted).back().color, (Vec3{0.86f, 0.38f, 1.0f}));

  // max_lines 0: no link lines or pulses, sampled or weighted; neurons, labels, highlights stay.
  for (const auto& l : {std::vector<NeuralLink>{}, links}) {
    RenderFrame none = build(layers, l, {{0, 0, 1, 0, 1, 0}}, 0, {0.25f, false});
    ASSERT_EQ(none.line_segments.size(), 1u);
    EXPECT_TRUE(none.line_segments[0].on_top);
    EXPECT_EQ(instances(none).size(), 9u);
    EXPECT_EQ(none.labels.size(), 2u);
  }
}

}  // namespace

namespace {

// Which neurons the lines of a frame join, as one number (FNV-1a over the node numbers of both
// ends, in order), with the count of lines and of pulses.
struct Sampled {
  size_t lines = 0, pulses = 0;
  uint64_t digest = 14695981039346656037ull;
  bool operator==(const Sampled&) const = default;
};

Sampled sampled(const std::vector<NeuralLayer>& layers, uint32_t max_lines, Propagation propagation) {
  const NeuralLayout layout = neural_layout(layers);
  const RenderFrame f = neural_frame_build(layout, layers, {}, {}, 1.5f, 30, 10, 8, max_lines, propagation);
  auto node_of = [&](const Vec3& p) -> uint64_t {
    for (size_t i = 0; i < layout.nodes.size(); ++i)
      if (layout.nodes[i].position == p) return i;
    ADD_FAILURE() << "a line ends at no neuron";
    return UINT64_MAX;
  };
  Sampled s;
  for (const LineSegment& line : f.line_segments) {
    for (uint64_t v : {node_of(line.from), node_of(line.to)}) s.digest = (s.digest ^ v) * 1099511628211ull;
    ++s.lines;
  }
  size_t neurons = 0;
  for (const NeuralNode& n : layout.nodes) neurons += n.layer < layers.size();
  s.pulses = instances(f).size() - neurons;
  return s;
}

TEST(NeuralFrame, ALargeNetworkSamplesTheSameLinksAndPulsesEveryTime) {
  std::vector<float> pixels(784);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 3 == 0 ? 0.8f : 0.05f;
  const std::vector<NeuralLayer> layers = {layer(784, 0, pixels), layer(128, 1), layer(64, 1), layer(10, 2)};
  struct Case {
    uint32_t max_lines;
    std::optional<float> t;
    Sampled want;
  } cases[] = {
      {2000, std::nullopt, {835, 0, 6228796794582182342ull}},
      {2000, 0.1f, {835, 48, 6228796794582182342ull}},  // pulses in the first gap
      {600, 0.45f, {251, 48, 13591600275980441867ull}},  // in the second, fewer lines
      {2000, 0.9f, {835, 48, 6228796794582182342ull}},   // in the last
  };
  for (const Case& c : cases) {
    const Sampled got = sampled(layers, c.max_lines, Propagation{c.t, false});
    EXPECT_EQ(got, c.want) << c.max_lines << " " << c.t.value_or(-1);
  }
}

}  // namespace
