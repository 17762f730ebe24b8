// The AIObserver drawing state. Everything that can grow is bounded: at most 1024 neurons of a
// layer take part in lines, at most `per_pair` lines per connection, and the strongest lines
// are picked by a partial selection before the final sort.
#include "vesk-runtime-ai-lab/observer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vesk-pal/text.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vesk-ui/tick.h"
#include "vesk-ui/view_frames.h"
#include "veskai-core/validate.h"

namespace vesk_runtime::ai_lab {

using namespace veskai_core;
using vesk3d::NeuralLayer;
using vesk3d::NeuralLink;

namespace {

// Tags stored in `NeuralLayer::kind`. In this code only `kInput` changes the line selection: it
// can raise the activation cutoff in `connection_links`.
constexpr uint8_t kInput = 0, kHidden = 1, kOutput = 2;
// Applied to both ends of a connection, so one weight matrix costs at most 1024 x 1024 reads per
// scan.
constexpr uint64_t kMaxLineNeurons = 1024;

NeuralLayer constant_layer(std::string name, uint32_t count, float value) {
  NeuralLayer layer;
  layer.name = std::move(name);
  layer.values.assign(count, value);
  layer.count = count;
  layer.kind = kHidden;
  return layer;
}

// Fills the plan with a token row, two layers per attention trace and a final vocabulary layer.
// The values are the trace's norms divided by the root of the drawn width, so each layer has one
// uniform brightness. It adds no links; the lines come later from `observer_attention_lines`.
void language_model_plan(const LmState& lm, ObserverPlan& plan) {
  plan.language_model = true;
  const uint64_t d = lm.config.d_model;
  struct Picture {
    std::vector<float> p;
    uint64_t layer, t;
    float q, k, v;
  };
  std::vector<Picture> traces;
  for (const AttentionTrace& tr : lm.traces) {
    // The copy stops at whichever is shorter, the full square or the stored data, so the iterator
    // range below stays inside the vector.
    const uint64_t keep = std::min<uint64_t>(tr.seq_len * tr.seq_len, tr.probabilities.size());
    traces.push_back({std::vector<float>(tr.probabilities.begin(),
                                         tr.probabilities.begin() + static_cast<ptrdiff_t>(keep)),
                      tr.layer, tr.seq_len, tr.q_norm, tr.k_norm, tr.v_norm});
  }
  if (traces.empty())
    for (uint64_t i = 0; i < lm.config.n_layers; ++i) traces.push_back({{}, i, 8, 1, 1, 1});
  // Still empty here only when the config has zero layers; then 4 tokens are drawn. A trace of
  // length 0 still gives one token.
  const uint32_t tokens =
      traces.empty() ? 4 : static_cast<uint32_t>(std::max<uint64_t>(traces.front().t, 1));
  plan.layers.push_back(constant_layer("tokens", tokens, 0.6f));
  const uint32_t n = static_cast<uint32_t>(std::clamp<uint64_t>(d, 4, 32));
  const float root = std::sqrt(static_cast<float>(n));
  for (const Picture& tr : traces) {
    plan.layers.push_back(
        constant_layer(vesk_pal::cat("b", tr.layer, ".qkv"), n, (tr.q + tr.k + tr.v) / (3 * root)));
    plan.layers.push_back(constant_layer(vesk_pal::cat("b", tr.layer, ".ffn"), n, tr.v / root));
  }
  plan.layers.push_back(constant_layer(
      "lm_head", static_cast<uint32_t>(std::clamp<uint64_t>(lm.vocab.size(), 2, 64)), 0.5f));
  // The token row was sized from this same first trace, so row t of the attention matrix belongs
  // to neuron t of layer 0. Taking the matrix from another trace would break that match.
  if (!traces.empty()) {
    plan.attention = traces.front().p;
    plan.attention_len = traces.front().t;
  }
}

// Four-dimensional shapes count channels, except image inputs, which count pixels up to 1024: [1,
// 16, 28, 28] gives 16, while an image input of [1, 1, 28, 28] gives 784. Other shapes use their
// last dimension. An unknown dimension counts as 1, as does a missing or empty shape.
uint32_t neuron_count(const OpKind& kind, const NodeShape* shape) {
  auto dim = [](const std::optional<uint64_t>& d) { return d.value_or(1); };
  if (!shape || shape->dims.empty()) return 1;
  const auto& dims = shape->dims;
  uint64_t n = 1;
  if (dims.size() == 4) {
    n = std::holds_alternative<op::InputImage>(kind)
            ? std::min<uint64_t>(dim(dims[1]) * dim(dims[2]) * dim(dims[3]), 1024)
            : std::max<uint64_t>(dim(dims[1]), 1);
  } else {
    n = dim(dims.back());
  }
  return static_cast<uint32_t>(std::min<uint64_t>(n, std::numeric_limits<uint32_t>::max()));
}

// Picks the activations to show: the lab's own view of this model first, then the newest
// experiment, its variant before its baseline. The pointer is borrowed from `lab` or `model` and
// must not outlive a change to them. Null means no activations, and lines then follow the weights
// alone.
const std::vector<NodeTrace>* node_traces_of(const AiModelState& lab, const std::string& id,
                                             const ModelEntry& model) {
  if (auto it = lab.node_views.find(id); it != lab.node_views.end()) return &it->second;
  if (model.experiments.empty()) return nullptr;
  const TasteResult& last = model.experiments.back();
  if (last.variant_trace) return &last.variant_trace->node_traces;
  if (last.baseline_trace) return &last.baseline_trace->node_traces;
  return nullptr;
}

// Builds one drawn layer from three sources: the shape gives the count, the trace gives the
// values, and the model's interventions give the marks.
NeuralLayer graph_layer(const GraphNode& node, const NodeShape* shape,
                        const std::vector<NodeTrace>* traces, const ModelEntry& model,
                        const std::string& selected) {
  NeuralLayer layer;
  layer.name = node.id;
  layer.count = neuron_count(node.kind, shape);
  bool intervened = false;
  if (traces)
    for (const NodeTrace& t : *traces)
      if (t.node_id == node.id) {
        // The sample may hold fewer values than `count`; `connection_links` reads the rest as 0.
        // With no matching trace the vector stays empty, which there means "use the bare weights"
        // and not "all zero".
        layer.values = t.activation.sample;
        intervened = t.intervened;
        break;
      }
  // An enabled intervention marks the layer even when the trace was recorded without it; a
  // disabled one leaves no sign here.
  for (const Intervention& iv : model.interventions) {
    if (!iv.enabled || iv.node_id != node.id) continue;
    intervened = true;
    if (const auto* mask = std::get_if<hook::NeuronMask>(&iv.kind))
      for (uint64_t i : mask->indices) layer.dimmed.push_back(static_cast<uint32_t>(i));
    // A scale without a neuron index covers no single neuron, so it marks the layer but highlights
    // nothing.
    if (const auto* scale = std::get_if<hook::ActivationScale>(&iv.kind); scale && scale->neuron_index)
      layer.highlighted.push_back(static_cast<uint32_t>(*scale->neuron_index));
  }
  layer.marked = intervened;
  layer.selected = !selected.empty() && selected == node.id;
  if (std::holds_alternative<op::Input>(node.kind) || std::holds_alternative<op::InputImage>(node.kind)) {
    layer.kind = kInput;
  } else if (std::holds_alternative<op::Output>(node.kind)) {
    layer.kind = kOutput;
    // Labels count from 1, and an output layer with more than 16 neurons gets none.
    if (layer.count <= 16)
      for (uint32_t i = 1; i <= layer.count; ++i) layer.labels.emplace_back(std::to_string(i));
  } else {
    layer.kind = kHidden;
  }
  return layer;
}

// `w` is signed: the weight, or weight times source activation when activations exist. Ranking
// uses its magnitude, while the link keeps the sign.
struct Candidate {
  uint32_t from, to;
  float w;
};

// The strongest lines of one connection, strongest first.
std::vector<NeuralLink> connection_links(const Tensor& weight, const NeuralLayer& from,
                                         const NeuralLayer& to, uint32_t from_layer,
                                         uint32_t to_layer, uint64_t per_pair) {
  // The matrix is laid out [to, from], row by row, so the weight from neuron j to neuron k is w[k
  // * cols + j]. The caller must have checked that the tensor has two dimensions.
  const uint64_t rows = weight.shape()[0], cols = weight.shape()[1];
  // The matrix and the drawn layers can differ in size; taking the minimum keeps indices valid for
  // both.
  const uint64_t n_from = std::min<uint64_t>({cols, from.count, kMaxLineNeurons});
  const uint64_t n_to = std::min<uint64_t>({rows, to.count, kMaxLineNeurons});
  // Input layers with 17 or more usable neurons skip faint activations: at 0.05, one of 784 inputs
  // draws nothing, while one of 4 inputs still does.
  const float threshold =
      from.kind == kInput && std::min<uint64_t>(cols, from.count) >= 17 ? 0.06f : 0.0001f;
  std::span<const float> w = weight.data();
  std::vector<Candidate> candidates;
  for (uint64_t j = 0; j < n_from; ++j) {
    const bool has_values = !from.values.empty();
    const float a = has_values ? (j < from.values.size() ? from.values[j] : 0.0f) : 1.0f;
    if (std::fabs(a) < threshold) continue;
    for (uint64_t k = 0; k < n_to; ++k) {
      const float v = has_values ? w[k * cols + j] * a : w[k * cols + j];
      // A NaN product fails this test too, so it never reaches the sorts, whose comparison needs
      // ordered values.
      if (std::fabs(v) > 0.00001f)
        candidates.push_back({static_cast<uint32_t>(j), static_cast<uint32_t>(k), v});
    }
  }
  // When no activation passes, as with an all-zero input, the bare weights are shown instead, from
  // a spread of source neurons. With 784 sources the stride is 12, which visits 66 of them.
  if (candidates.empty()) {
    const uint64_t stride = std::max<uint64_t>(1, n_from / 64);
    for (uint64_t j = 0; j < n_from; j += stride)
      for (uint64_t k = 0; k < n_to; ++k)
        if (float v = w[k * cols + j]; std::fabs(v) > 0.00001f)
          candidates.push_back({static_cast<uint32_t>(j), static_cast<uint32_t>(k), v});
  }
  auto stronger = [](const Candidate& a, const Candidate& b) { return std::fabs(a.w) > std::fabs(b.w); };
  // `nth_element` moves the strongest `per_pair` to the front without ordering them, so the full
  // sort below handles only those.
  if (candidates.size() > per_pair) {
    std::nth_element(candidates.begin(), candidates.begin() + static_cast<ptrdiff_t>(per_pair),
                     candidates.end(), stronger);
    candidates.resize(per_pair);
  }
  std::stable_sort(candidates.begin(), candidates.end(), stronger);
  std::vector<NeuralLink> links;
  if (candidates.empty()) return links;
  float max_abs = std::fabs(candidates.front().w);
  if (!(max_abs > 0.000001f)) max_abs = 0.000001f;
  // Strength is relative to this connection's strongest line, and the exponent lifts weak ones: a
  // quarter of the maximum becomes about 0.41.
  for (const Candidate& c : candidates)
    links.push_back({from_layer, c.from, to_layer, c.to, c.w,
                     std::pow(std::min(1.0f, std::fabs(c.w) / max_abs), 0.65f)});
  return links;
}

// Walks the validated order once to collect layers and connections, then picks the links. Returns
// false when the graph is invalid or has nothing to draw; true with no links is a normal result.
bool graph_plan(const AiModelState& lab, const std::string& id, const ModelEntry& model,
                const ObserverProps& props, ObserverPlan& plan) {
  Result<GraphCheck> check = graph_validate(model.graph);
  if (!check) return false;
  const std::vector<NodeTrace>* traces = node_traces_of(lab, id, model);
  std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> connections;
  for (const std::string& node_id : check->order) {
    const GraphNode* node = graph_find_node(model.graph.nodes, node_id);
    if (!node) continue;
    const OpKind& k = node->kind;
    if (std::holds_alternative<op::Linear>(k)) {
      // A Linear node is a connection, not a layer: it joins the last drawn layer to the next one.
      // Input, fc1, Relu, fc2, Output gives layers 0 to 2, with fc1 as {0, 1} and fc2 as {1, 2}.
      // The target does not exist yet and may never come, hence the range checks below.
      if (!plan.layers.empty()) {
        const uint32_t last = static_cast<uint32_t>(plan.layers.size() - 1);
        connections.push_back({node_id, {last, last + 1}});
      }
      continue;
    }
    // Other kinds add no layer, so a Linear after one of them starts from the last layer listed
    // here.
    const bool drawn = std::holds_alternative<op::Input>(k) || std::holds_alternative<op::InputImage>(k) ||
                       std::holds_alternative<op::Output>(k) || std::holds_alternative<op::MaxPool2d>(k) ||
                       std::holds_alternative<op::AvgPool2d>(k) || std::holds_alternative<op::Relu>(k) ||
                       std::holds_alternative<op::Sigmoid>(k);
    if (!drawn) continue;
    auto shape = check->shapes.find(node_id);
    plan.layers.push_back(graph_layer(*node, shape == check->shapes.end() ? nullptr : &shape->second,
                                      traces, model, props.selected_node));
  }
  if (plan.layers.empty()) return false;
  // A patched weight's column is the source neuron and its row the target, as in the matrix
  // layout. Highlights are set before the line budget is looked at, so they stay in the plan even
  // with a budget of 0.
  for (const Intervention& iv : model.interventions) {
    const auto* patch = std::get_if<hook::WeightPatch>(&iv.kind);
    if (!iv.enabled || !patch) continue;
    for (const auto& [node_id, pair] : connections)
      if (node_id == iv.node_id && pair.second < plan.layers.size())
        plan.highlights.push_back({pair.first, static_cast<uint32_t>(patch->col), pair.second,
                                   static_cast<uint32_t>(patch->row), patch->value, 0});
  }
  auto flag = lab.training_flags.find(id);
  plan.live_training = flag != lab.training_flags.end() && flag->second;
  // During training the live copy replaces the model's current weights, if one has been published
  // for this id.
  const TensorMap* weights = &model.weights.current();
  if (plan.live_training)
    if (auto live = lab.live_weights.find(id); live != lab.live_weights.end()) weights = &live->second;
  if (plan.max_lines == 0 || connections.empty()) return true;
  std::vector<std::pair<uint32_t, uint32_t>> kept;
  std::vector<std::string> names;
  for (const auto& [node_id, pair] : connections)
    if (pair.first < plan.layers.size() && pair.second < plan.layers.size()) {
      kept.push_back(pair);
      names.push_back(node_id);
    }
  // Sorting indices keeps `kept` and `names` paired. Links come out by source layer, and
  // connections sharing a pair keep their graph order.
  std::vector<size_t> order(kept.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return kept[a] < kept[b]; });
  // A budget of 2000 over 2 connections gives 1000, cut to 600; 100 over 4 gives 25, raised to 48.
  // The raised share can make the links exceed `max_lines`, which is also passed on to the frame
  // builder.
  plan.per_pair = std::clamp<uint64_t>(plan.max_lines / std::max<size_t>(kept.size(), 1), 48, 600);
  for (size_t i : order) {
    auto it = weights->find(names[i] + ".weight");
    if (it == weights->end() || it->second.shape().size() != 2) continue;
    std::vector<NeuralLink> links =
        connection_links(it->second, plan.layers[kept[i].first], plan.layers[kept[i].second],
                         kept[i].first, kept[i].second, plan.per_pair);
    plan.links.insert(plan.links.end(), links.begin(), links.end());
  }
  return true;
}

vesk3d::Propagation propagation_of(const ObserverPlan& plan) {
  vesk3d::Propagation p;
  if (plan.animate) p.t = plan.phase;
  return p;
}

}  // namespace

// Zero is returned only for "nodes_only"; otherwise the result lies in 100 to 20000. NaN, zero and
// negative settings give 100. Values of 2^64 or more are caught before the cast, which would be
// undefined for them.
uint32_t observer_line_budget(const ObserverProps& props) {
  if (props.propagation_mode == "nodes_only") return 0;
  const double v = props.max_lines;
  uint64_t n = 0;
  if (!std::isnan(v) && v > 0) n = v >= 18446744073709551616.0 ? UINT64_MAX : static_cast<uint64_t>(v);
  return static_cast<uint32_t>(std::clamp<uint64_t>(n, 100, 20000));
}

// Language models take precedence: while one exists, graph models are not drawn, even if the
// target names one. An unknown target falls back to the first entry. The result is empty for mode
// "off", with no models, or when `graph_plan` fails.
std::optional<ObserverPlan> observer_plan(const AiModelState& lab, const ObserverProps& props,
                                          const ObserverViewport& viewport) {
  if (props.propagation_mode == "off") return std::nullopt;
  ObserverPlan plan;
  // A zero height counts as 1, and the 0.2 floor keeps a zero width from giving a zero aspect.
  plan.aspect = std::max(static_cast<float>(viewport.width) /
                             static_cast<float>(std::max<uint32_t>(viewport.height, 1)),
                         0.2f);
  plan.max_lines = observer_line_budget(props);
  plan.yaw = props.yaw;
  plan.pitch = props.pitch;
  plan.distance = props.distance;
  plan.animate = viewport.animate;
  plan.phase = viewport.animate ? viewport.phase : 0;
  if (!lab.lm_states.empty()) {
    auto it = lab.lm_states.find(props.target);
    if (props.target.empty() || it == lab.lm_states.end()) it = lab.lm_states.begin();
    plan.model = it->first;
    language_model_plan(it->second, plan);
    return plan;
  }
  if (lab.models.empty()) return std::nullopt;
  auto it = lab.models.find(props.target);
  if (it == lab.models.end()) it = lab.models.begin();
  plan.model = it->first;
  if (!graph_plan(lab, it->first, it->second, props, plan)) return std::nullopt;
  return plan;
}

vesk3d::NeuralLayout NeuralFrameBuilder::layout(const std::vector<NeuralLayer>& layers) const {
  return vesk3d::neural_layout(layers);
}

vesk3d::RenderFrame NeuralFrameBuilder::build(const vesk3d::NeuralLayout& layout,
                                              const ObserverPlan& plan) const {
  return vesk3d::neural_frame_build(layout, plan.layers, plan.links, plan.highlights, plan.aspect,
                                    plan.yaw, plan.pitch, plan.distance, plan.max_lines,
                                    propagation_of(plan));
}

// Passes no phase at all for a still picture, so it stays distinct from an animation at phase 0.
vesk3d::RenderFrame NeuralFrameBuilder::build_plain(const vesk3d::NeuralLayout& layout,
                                                    const ObserverPlan& plan) const {
  return vesk3d::neural_frame_build_plain(layout, plan.layers, plan.aspect, plan.yaw, plan.pitch,
                                          plan.distance, plan.max_lines,
                                          plan.animate ? std::optional<float>(plan.phase) : std::nullopt);
}

// `layout` must come from this plan's layers, because its first range is taken as the token row.
std::vector<vesk3d::LineSegment> observer_attention_lines(const ObserverPlan& plan,
                                                         const vesk3d::NeuralLayout& layout) {
  std::vector<vesk3d::LineSegment> lines;
  const uint64_t t_len = plan.attention_len;
  if (plan.max_lines == 0 || t_len == 0 || layout.ranges.empty()) return lines;
  const auto [first, drawn] = layout.ranges.front();
  const uint64_t rows = std::min<uint64_t>(drawn, t_len);
  // Only s <= t is visited: a token attends to itself and earlier ones.
  for (uint64_t t = 0; t < rows; ++t)
    for (uint64_t s = 0; s <= t; ++s) {
      // The row stride is the full sequence length, not the drawn count: with length 8, t = 2 and
      // s = 1 read entry 17. The kept matrix may be shorter or empty, so the index is checked.
      const uint64_t at = t * t_len + s;
      if (at >= plan.attention.size()) continue;
      const float p = plan.attention[at];
      if (!(p > 0.15f)) continue;
      // Stronger attention is greener and more opaque: p = 0.5 gives green 0.57 and alpha 0.475,
      // while p = 0.2 is lifted to the alpha floor of 0.25.
      lines.push_back({layout.nodes[first + t].position, layout.nodes[first + s].position,
                       {0.98f, 0.18f + 0.78f * p, 0.22f, std::clamp(p * 0.95f, 0.25f, 0.98f)},
                       true});
    }
  return lines;
}

namespace {

void draw_plan(const ObserverPlan& plan, const std::string& control, const NeuralFrameBuilder& builder,
               NeuralViewCache& cache, vesk3d::RenderFrame& frame) {
  vesk3d::NeuralLayout layout = builder.layout(plan.layers);
  vesk3d::RenderFrame built;
  if (plan.language_model) {
    built = builder.build_plain(layout, plan);
    std::vector<vesk3d::LineSegment> lines = observer_attention_lines(plan, layout);
    built.line_segments.insert(built.line_segments.end(), lines.begin(), lines.end());
  } else {
    built = builder.build(layout, plan);
  }
  // The cache entry, the combined projection and view matrix plus the labels, must be taken before
  // `built` is moved into the frame.
  cache[control] = {vesk3d::mat4_mul(built.camera.proj, built.camera.view), built.labels};
  frame = std::move(built);
}

}  // namespace

// On false, neither `cache` nor `frame` has been touched, so an earlier picture stays in place.
bool ai_observer_state(const AiModelState& lab, const std::string& control,
                       const ObserverProps& props, const ObserverViewport& viewport,
                       const NeuralFrameBuilder& builder, NeuralViewCache& cache,
                       vesk3d::RenderFrame& frame) {
  std::optional<ObserverPlan> plan = observer_plan(lab, props, viewport);
  if (!plan) return false;
  draw_plan(*plan, control, builder, cache, frame);
  return true;
}

ObserverProps observer_props(const vesk_ui::ControlNode& node, const vesk_ui::Catalog& catalog) {
  ObserverProps p;
  p.target = vesk_ui::prop_text(node, "target");
  p.view_mode = vesk_ui::prop_text_or_default(node, catalog, "view_mode");
  p.propagation_mode = vesk_ui::prop_text(node, "propagation_mode");
  p.selected_node = vesk_ui::prop_text(node, "selected_node");
  p.animate_propagation = vesk_ui::prop_bool(node, catalog, "animate_propagation");
  p.max_lines = vesk_ui::prop_number(node, catalog, "max_lines");
  p.yaw = vesk_ui::prop_number(node, catalog, "yaw");
  p.pitch = vesk_ui::prop_number(node, catalog, "pitch");
  p.distance = vesk_ui::prop_number(node, catalog, "distance");
  return p;
}

// Resolves the job's control by name, then plans and draws as the overload above does. Each false
// return comes before the first write to `entry` or `cache`.
bool ai_observer_state(const AiModelState& lab, const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog,
                       bool form_hidden, vesk_ui::ViewportJob& entry, NeuralViewCache& cache,
                       const NeuralFrameBuilder& builder) {
  const std::optional<vesk_ui::ControlPath> path = vesk_ui::find_control_path(form, entry.name);
  if (!path) return false;
  const vesk_ui::ControlNode& node = vesk_ui::control_at_path(form, *path);
  if (node.type_name != "AIObserver") return false;
  const ObserverProps props = observer_props(node, catalog);
  ObserverViewport viewport{entry.rect.width, entry.rect.height, false, 0};
  // A hidden form does not animate; otherwise the control's own rule, and the phase its tick keeps.
  viewport.animate = !form_hidden && vesk_ui::ai_observer_animates(form, catalog, node);
  if (viewport.animate) viewport.phase = vesk_ui::control_anim_value_get(form, entry.name).value_or(0.0f);
  std::optional<ObserverPlan> plan = observer_plan(lab, props, viewport);
  if (!plan) return false;
  draw_plan(*plan, entry.name, builder, cache, entry.frame);
  // The job may carry the previous picture's layers, so the list is cleared before the names and
  // counts just drawn are added.
  entry.layers.clear();
  for (const vesk3d::NeuralLayer& layer : plan->layers) entry.layers.emplace_back(layer.name, layer.count);
  entry.line_budget = plan->max_lines;
  return true;
}

}  // namespace vesk_runtime::ai_lab
