// The drawing pad: classifying 28 × 28 pixels with the control's model, blanking the pad, and
// showing and classifying a sample of the loaded dataset.
#include <chrono>
#include <cmath>

#include "actions.h"
#include "vesk-pal/text.h"
#include "veskai-core/engine.h"

namespace vesk_runtime::ai_lab {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;

namespace {

constexpr size_t kPadPixels = 784;

// The dataset's names count only if there is exactly one per output; otherwise the outputs are
// numbered, from 1 for nine classes and from 0 for other counts. The list has k entries either
// way, so callers may index it by output position.
std::vector<std::string> class_labels(const InMemoryDataset* dataset, size_t k) {
  if (dataset && dataset->class_labels.size() == k) return dataset->class_labels;
  std::vector<std::string> labels;
  for (size_t i = 0; i < k; ++i) labels.push_back(std::to_string(k == 9 ? i + 1 : i));
  return labels;
}

// Whole seconds and the remainder are converted separately: 1,500,000,000 ns becomes 1 + 0.5 s,
// then 1500.0 ms.
double elapsed_ms(std::chrono::steady_clock::time_point start) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now() - start)
                .count();
  return (static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9) *
         1000.0;
}

}  // namespace

// The pad is written after the last step that can fail, so an error here leaves its pixels and
// prediction as they were. The pad's truth is left to the callers.
Result<Json> classify_pixels(AiModelState& state, const std::string& control,
                             std::vector<float> values) {
  auto start = std::chrono::steady_clock::now();
  ModelEntry* model = workspace_model_get(state.models, control);
  if (!model) return fail(cat("请先初始化或训练模型 '", control, "'"));
  if (values.size() != kPadPixels)
    return fail(cat("predict 需要 784 个 28×28 像素，实际收到 ", values.size()));
  Shape shape = detail::has_digit_image_input(model->graph) ? Shape{1, 1, 28, 28} : Shape{1, 784};
  Tensor input = VESK_TRY(tensor_new(std::move(shape), values));
  // The model's lasting interventions take part, so a cut or boosted neuron also shows in the
  // pad's prediction.
  CpuEngine engine = VESK_TRY(engine_from_graph(model->graph, model->interventions));
  EngineForward pass = VESK_TRY(
      forward_eval(engine, input, *model->weights.base().weights, 0, TraceMode::Inspect));
  if (pass.trace) state.node_views[control] = std::move(pass.trace->node_traces);

  std::span<const float> out = pass.output.data();
  // Softmax with the maximum subtracted first, so that for finite outputs the largest exponent is
  // 0 and exp cannot overflow: outputs 1000 and 999 give 1 and 0.368, then 0.731 and 0.269.
  float m = -INFINITY;
  for (float v : out) m = std::max(m, v);
  std::vector<float> e(out.size());
  float sum = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    e[i] = std::exp(out[i] - m);
    sum += e[i];
  }
  sum = std::max(sum, 1e-12f);
  size_t best = 0;
  // Starting below zero lets a probability of 0 win, and the strict comparison keeps the first of
  // equal classes.
  float best_p = -1;
  for (size_t i = 0; i < e.size(); ++i) {
    e[i] /= sum;
    if (e[i] > best_p) {
      best_p = e[i];
      best = i;
    }
  }
  std::vector<std::string> labels = class_labels(state.dataset.get(), e.size());

  DigitPad& pad = state.digit_pads[control];
  pad.pixels = std::move(values);
  pad.probabilities.clear();
  Json probabilities = Json::array();
  for (size_t i = 0; i < e.size(); ++i) {
    pad.probabilities.emplace_back(labels[i], e[i]);
    probabilities.push_back({{"label", labels[i]}, {"prob", detail::f32_json(e[i])}});
  }
  // An empty output gives an empty prediction, class index 0 and a null confidence.
  pad.predicted = e.empty() ? "" : labels[best];

  Json reply;
  reply["predicted"] = pad.predicted;
  reply["class_index"] = best;
  reply["confidence"] = e.empty() ? Json(nullptr) : detail::f32_json(best_p);
  reply["probabilities"] = std::move(probabilities);
  reply["elapsed_ms"] = elapsed_ms(start);
  return reply;
}

namespace detail {

bool has_digit_image_input(const ModelGraph& graph) {
  for (const GraphNode& node : graph.nodes)
    if (const auto* in = std::get_if<op::InputImage>(&node.kind))
      if (in->channels == 1 && in->height == 28 && in->width == 28) return true;
  return false;
}

std::string truth_label(const InMemoryDataset& dataset, uint64_t label) {
  return label < dataset.class_labels.size() ? dataset.class_labels[label] : std::to_string(label);
}

// Pixels come from the array argument, else from the stored pad, else from a blank image.
// Non-numeric entries are dropped, so 784 entries with one text among them become 783 and are
// refused by the size check.
Result<Json> predict(AiModelState& state, const AiModelCall& call, const Derived&) {
  std::vector<float> values;
  if (!call.args.empty() && call.args[0].is_array()) {
    for (const Json& v : call.args[0])
      if (v.is_number()) values.push_back(static_cast<float>(v.get<double>()));
  } else if (auto pad = state.digit_pads.find(call.control);
             pad != state.digit_pads.end() && pad->second.pixels.size() == kPadPixels) {
    values = pad->second.pixels;
  } else {
    values.assign(kPadPixels, 0.0f);
  }
  return classify_pixels(state, call.control, std::move(values));
}

Result<Json> clear_pad(AiModelState& state, const AiModelCall& call, const Derived&) {
  DigitPad& pad = state.digit_pads[call.control];
  // Zeros rather than an empty vector: the pad keeps its full size, and a later predict without
  // pixels classifies this blank image.
  pad.pixels.assign(kPadPixels, 0.0f);
  pad.probabilities.clear();
  pad.predicted.clear();
  pad.truth.clear();
  return Json{{"cleared", true}};
}

Result<Json> sample_image(AiModelState& state, const AiModelCall& call, const Derived&) {
  const std::string split_name = arg_text(call, 0).value_or("test");
  if (!state.dataset) return fail("数据集尚未加载，请先初始化模型");
  // This shared pointer keeps the dataset alive while split refers into it.
  std::shared_ptr<const InMemoryDataset> dataset = state.dataset;
  const SplitData& split = split_name == "val" ? dataset->validation : dataset->holdout_test;
  const uint64_t n = split.labels.size();
  if (n == 0) return fail("样本集合为空");
  uint64_t index;
  if (std::optional<uint64_t> given = arg_u64(call, 1)) {
    index = *given;
  } else {
    // Without a given index the calls step through the split: 50, 87, 124, which for 100 samples
    // wrap to 50, 87, 24. An explicit index wraps too, but does not advance the counter.
    index = state.sample_counter * 37 + 50;
    ++state.sample_counter;
  }
  index %= n;
  Batch sample = VESK_TRY(dataset_sample(split, static_cast<size_t>(index)));
  if (sample.inputs.size() != kPadPixels)
    return fail("当前画板抽样仅支持 28×28 单通道手写数字数据集");
  const uint64_t label = sample.labels.at(0);
  std::string truth = truth_label(*dataset, label);
  std::span<const float> data = sample.inputs.data();
  std::vector<float> values(data.begin(), data.end());
  // Pixels and truth are set before classifying, so the sample is on the pad even if the control
  // has no model.
  DigitPad& pad = state.digit_pads[call.control];
  pad.pixels = values;
  pad.truth = truth;
  Json reply = VESK_TRY(classify_pixels(state, call.control, std::move(values)));
  reply["truth"] = truth;
  reply["index"] = index;
  reply["total"] = n;
  return reply;
}

}  // namespace detail
}  // namespace vesk_runtime::ai_lab
