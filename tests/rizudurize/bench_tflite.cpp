// The interpreter's convolutions and a whole hand frame (palm detector and landmark model of
// the real input and output shapes, synthetic weights), beside numpy's matrix product of the
// same pointwise convolution.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "bench_ratio.h"
#include "rizudurize/hand_landmark.h"
#include "rizudurize/tflite.h"

namespace {

using namespace rizudurize;

// Builds a model in memory, layer by layer.
class Net {
 public:
  // The returned index is the handle that later layers store in their inputs and outputs. Tensors
  // are only appended, so an index stays valid while the model grows, and a tensor without `data`
  // is filled when the model runs.
  int tensor(std::vector<uint32_t> shape, std::optional<std::vector<float>> data = std::nullopt) {
    TfliteTensor t;
    t.shape = std::move(shape);
    t.const_floats = std::move(data);
    m_.tensors.push_back(std::move(t));
    return static_cast<int>(m_.tensors.size() - 1);
  }
  // A sine over the element index stands in for trained weights: every run builds the same values,
  // and moving the phase by 1.3 after each call keeps two tensors of equal shape from being
  // identical.
  int weights(std::vector<uint32_t> shape, float scale) {
    size_t n = 1;
    for (auto d : shape) n *= d;
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = scale * std::sin(0.7f * static_cast<float>(i) + seed_);
    seed_ += 1.3f;
    return tensor(std::move(shape), std::move(v));
  }
  int input(uint32_t h, uint32_t w, uint32_t c) {
    int t = tensor({1, h, w, c});
    m_.inputs.push_back(t);
    shape_[t] = {h, w, c};
    return t;
  }
  // Convolution (depthwise when `dw`) with SAME padding and ReLU.
  int conv(int x, uint32_t c_out, uint32_t k, uint32_t s, bool dw = false, bool relu = true) {
    // `x` must have an entry in shape_, so it comes from input(), conv() or a four-dimensional
    // simple(). Any other index would make the map insert 0 × 0 × 0, and the layer would come out
    // empty.
    auto [h, w, c] = shape_[x];
    // SAME padding rounds the output size up: 192 at stride 2 gives (192 + 1) / 2 = 96, and stride
    // 1 keeps the size.
    uint32_t oh = (h + s - 1) / s, ow = (w + s - 1) / s;
    if (dw) c_out = c;
    // The scale shrinks with the number of products summed into one output, 1/8 for a 1 × 1 filter
    // over 64 channels, so values do not grow from layer to layer.
    int f = dw ? weights({1, k, k, c}, 0.2f) : weights({c_out, k, k, c}, 1.0f / std::sqrt(float(k * k * c)));
    int b = weights({c_out}, 0.05f);
    int o = tensor({1, oh, ow, c_out});
    TfliteOp op;
    op.kind = dw ? TfliteOpKind::DepthwiseConv2d : TfliteOpKind::Conv2d;
    op.inputs = {x, f, b};
    op.outputs = {o};
    op.stride_w = op.stride_h = s;
    op.activation = relu ? FusedActivation::Relu : FusedActivation::None;
    m_.ops.push_back(op);
    shape_[o] = {oh, ow, c_out};
    return o;
  }
  // The depthwise half carries the stride and the pointwise half sets the channels. The 0 is a
  // placeholder, since a depthwise conv() replaces it with its input's channel count.
  int block(int x, uint32_t c_out, uint32_t s) { return conv(conv(x, 0, 3, s, true), c_out, 1, 1); }
  int simple(TfliteOpKind kind, std::vector<int32_t> in, std::vector<uint32_t> out_shape) {
    int o = tensor(out_shape);
    TfliteOp op;
    op.kind = kind;
    op.inputs = std::move(in);
    op.outputs = {o};
    // Axis 1 is the row axis of the {1, rows, columns} tensors joined here.
    if (kind == TfliteOpKind::Concatenation) op.axis = 1;
    m_.ops.push_back(op);
    // Only a {1, h, w, c} result can feed another conv(); flattened results get no entry in
    // shape_.
    if (out_shape.size() == 4) shape_[o] = {out_shape[1], out_shape[2], out_shape[3]};
    return o;
  }
  void output(int t) { m_.outputs.push_back(t); }
  // Creates one buffer per tensor in the same order, so a tensor index also finds its buffer:
  // constants are copied in, the rest start as zeros of the shape's element count. The model is
  // moved out, so the Net is spent afterwards.
  TfliteInterpreter finish() {
    for (auto& t : m_.tensors) {
      if (t.const_floats) {
        m_.buffers.push_back(*t.const_floats);
      } else {
        size_t n = 1;
        for (auto d : t.shape) n *= d;
        m_.buffers.emplace_back(n, 0.0f);
      }
    }
    return std::move(m_);
  }

 private:
  TfliteInterpreter m_;
  // Height, width and channels by tensor index, without the batch dimension.
  std::map<int, std::array<uint32_t, 3>> shape_;
  float seed_ = 0.1f;
};

TfliteInterpreter one_conv(uint32_t hw, uint32_t c_in, uint32_t c_out, uint32_t k, bool dw) {
  Net n;
  int x = n.input(hw, hw, c_in);
  n.output(n.conv(x, c_out, k, 1, dw));
  return n.finish();
}

// A palm detector of the usual layout: 192 × 192 × 3 in, feature maps at 24 and 12 with two
// and six anchors per cell, 2,016 × 18 regressors and 2,016 scores out.
TfliteInterpreter palm_detector() {
  Net n;
  int x = n.input(192, 192, 3);
  // Each stride of 2 halves the map: 96 here, then 48, 24 (f24) and 12 (f12).
  x = n.conv(x, 32, 5, 2);
  x = n.block(n.block(x, 32, 1), 32, 1);
  x = n.block(x, 64, 2);
  x = n.block(n.block(x, 64, 1), 64, 1);
  x = n.block(x, 128, 2);
  int f24 = n.block(n.block(x, 128, 1), 128, 1);
  x = n.block(f24, 256, 2);
  int f12 = n.block(n.block(x, 256, 1), 256, 1);
  // The 12 × 12 map is enlarged to 24 × 24 and cut from 256 to 128 channels, because Add needs
  // both operands in f24's shape.
  int up = n.conv(n.simple(TfliteOpKind::ResizeBilinear, {f12}, {1, 24, 24, 256}), 128, 1, 1);
  f24 = n.simple(TfliteOpKind::Add, {f24, up}, {1, 24, 24, 128});
  // Channels are anchors per cell times values per anchor: 2 × 18 = 36 and 6 × 18 = 108. These
  // heads have no ReLU, which would clip negative outputs to zero.
  int r24 = n.conv(f24, 36, 1, 1, false, false), r12 = n.conv(f12, 108, 1, 1, false, false);
  int s24 = n.conv(f24, 2, 1, 1, false, false), s12 = n.conv(f12, 6, 1, 1, false, false);
  int reg = n.simple(TfliteOpKind::Concatenation,
                     {n.simple(TfliteOpKind::Reshape, {r24}, {1, 1152, 18}),
                      n.simple(TfliteOpKind::Reshape, {r12}, {1, 864, 18})},
                     {1, 2016, 18});
  // 24 · 24 · 2 = 1,152 rows and 12 · 12 · 6 = 864 make 2,016. The maps are joined in the same
  // order as for the regressors, so row i of both outputs belongs to the same anchor.
  int score = n.simple(TfliteOpKind::Concatenation,
                       {n.simple(TfliteOpKind::Reshape, {s24}, {1, 1152, 1}),
                        n.simple(TfliteOpKind::Reshape, {s12}, {1, 864, 1})},
                       {1, 2016, 1});
  n.output(reg);
  n.output(score);
  return n.finish();
}

// A landmark model: 224 × 224 × 3 in, 63 landmark values and a presence score out.
TfliteInterpreter hand_landmarks() {
  Net n;
  int x = n.input(224, 224, 3);
  x = n.conv(x, 24, 3, 2);
  x = n.block(x, 24, 1);
  x = n.block(x, 48, 2);
  x = n.block(n.block(x, 48, 1), 48, 1);
  x = n.block(x, 96, 2);
  x = n.block(n.block(x, 96, 1), 96, 1);
  x = n.block(x, 192, 2);
  x = n.block(n.block(x, 192, 1), 192, 1);
  x = n.block(x, 192, 2);
  // Five strides of 2 take 224 through 112, 56, 28 and 14 to 7, hence 7 · 7 · 192 = 9,408 inputs
  // to the dense layers.
  int flat = n.simple(TfliteOpKind::Reshape, {x}, {1, 7 * 7 * 192});
  // With zero weights and a bias of 3 the logit is 3 for any picture, so the presence score is
  // always about 0.95.
  int w1 = n.weights({63, 7 * 7 * 192}, 0.01f), w2 = n.weights({1, 7 * 7 * 192}, 0.0f);
  int b2 = n.tensor({1}, std::vector<float>{3.0f});
  n.output(n.simple(TfliteOpKind::FullyConnected, {flat, w1}, {1, 63}));
  int logit = n.simple(TfliteOpKind::FullyConnected, {flat, w2, b2}, {1, 1});
  n.output(n.simple(TfliteOpKind::Logistic, {logit}, {1, 1}));
  return n.finish();
}

// The input is built before the timed loop and sized from the model's own first input, so any
// single-input model can be passed.
void run_model(benchmark::State& state, TfliteInterpreter m) {
  std::vector<float> input(m.buffer(m.inputs[0]).size());
  for (size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.01f * static_cast<float>(i));
  for (auto _ : state) {
    auto r = run_tflite_ops(m, input);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(m.buffers.back().data());
  }
}

// About 25.7 million multiply-adds: 56 · 56 positions × 64 inputs × 128 outputs.
void BM_pointwise(benchmark::State& state) { run_model(state, one_conv(56, 64, 128, 1, false)); }
BENCHMARK(BM_pointwise)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_depthwise(benchmark::State& state) { run_model(state, one_conv(112, 32, 32, 3, true)); }
BENCHMARK(BM_depthwise)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_hand_frame(benchmark::State& state) {
  HandTracker t(HandModels{palm_detector(), hand_landmarks()});
  std::vector<uint8_t> rgba(640 * 480 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7);
  for (auto _ : state) {
    auto roi = t.detect_palm(rgba, 640, 480);
    // The fixed region lets the landmark model run even without a palm; such a run is then marked
    // as an error, so its time is not taken for a full frame.
    auto run = t.run_hand_landmarks(rgba, 640, 480, roi.value_or(HandRoi{320, 240, 200, 0}));
    benchmark::DoNotOptimize(run);
    if (!roi) state.SkipWithError("the synthetic detector found no palm");
  }
}
BENCHMARK(BM_hand_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The reference runs after the benchmarks have finished, so the two do not compete for the
  // processor.
  auto ref = tolva_bench::reference_ns("/usr/bin/python3 " TFLITE_REF);
  auto show = [&](const char* name, double limit_ms) {
    auto it = reporter.ns.find(name);
    // A benchmark without a recorded time, such as one left out by a filter, prints no line. The
    // targets are only printed; a slow result does not change the exit code.
    if (it == reporter.ns.end()) return;
    std::printf("%-16s %8.3f ms (target <= %.0f ms)", name, it->second / 1e6, limit_ms);
    if (auto r = ref.find(name); r != ref.end())
      std::printf("   numpy matmul %.3f ms, ratio %.2f", r->second / 1e6, it->second / r->second);
    std::printf("\n");
  };
  show("BM_pointwise", 2);
  show("BM_depthwise", 2);
  show("BM_hand_frame", 30);
  return 0;
}
