// "taste" and the lasting interventions: one change at a time against the untouched model,
// and "insert_noise_on_edge", which changes the graph itself as a new revision.
#include "actions.h"
#include "vesk-pal/text.h"
#include "veskai-core/revisions.h"

namespace vesk_runtime::ai_lab::detail {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// Adds one to the first entry, so 0 is reported as 1; an empty list gives null.
Json first_prediction(const Metrics& m) {
  if (m.top_predictions.empty()) return nullptr;
  return m.top_predictions.front() + 1;
}

// Replaces every entry of the same id, then appends.
void add_lasting(ModelEntry& model, Intervention iv) {
  // The ids contain the kind and the target, so repeating a change replaces it instead of stacking
  // it, and moves it to the end of the list. A cut and a boost of the same neuron have different
  // ids and both stay.
  std::erase_if(model.interventions, [&](const Intervention& i) { return i.id == iv.id; });
  model.interventions.push_back(std::move(iv));
}

// Adds the intervention to the model, runs a validation BatchTaste with every lasting one and
// replies with the comparison; `extra` holds the action's own keys.
Result<Json> run_lasting(AiModelState& state, const AiModelCall& call, const Derived& derived,
                         const std::string& node, Intervention iv, const Json& extra) {
  // Comes before the lookup, so that the model is ready by the time its entry is fetched.
  VESK_TRY(ensure_mlp_ready(state, call.control, derived.hidden, derived.activation, call.seed));
  ModelEntry* model = workspace_model_get(state.models, call.control);
  if (!model) return fail(cat("model '", call.control, "' not found"));
  add_lasting(*model, std::move(iv));
  // The run receives a copy, while the model keeps its own list for later runs and for the pad's
  // classification.
  std::vector<Intervention> all = model->interventions;
  TasteResult result = VESK_TRY(
      session_run_taste(state, call.control, RunKind::BatchTaste, std::move(all), 0, 0, call.seed));
  record_taste_views(state, call.control, result);
  Json reply;
  reply["experiment_id"] = result.experiment_id;
  reply["node_id"] = node;
  reply["base_acc"] = f32_json(result.baseline.accuracy);
  reply["var_acc"] = f32_json(result.variant.accuracy);
  reply["base_loss"] = f32_json(result.baseline.loss);
  reply["var_loss"] = f32_json(result.variant.loss);
  reply["baseline_sha256"] = result.baseline_weights_sha256;
  // Copied last, so an extra key with the name of a common one would replace it.
  for (const auto& [key, value] : extra.items()) reply[key] = value;
  return reply;
}

}  // namespace

// The intervention built here goes to this one run and is not added to the model, so the next call
// starts without it. Missing arguments mean a batch run with Gaussian noise of 0.8 on act2.
Result<Json> taste(AiModelState& state, const AiModelCall& call, const Derived& derived) {
  VESK_TRY(ensure_mlp_ready(state, call.control, derived.hidden, derived.activation, call.seed));
  const std::string mode_text = arg_text(call, 0).value_or("batch_taste");
  const std::string kind = arg_text(call, 1).value_or("gaussian_noise");
  const std::string node = arg_text(call, 2).value_or("act2");
  const float strength = arg_f32(call, 3).value_or(0.8f);
  const uint64_t sample = arg_u64(call, 4).value_or(0);

  // An unrecognised mode text stays a batch run; the reply reports the mode of the result, not the
  // text that was passed.
  RunKind mode = RunKind::BatchTaste;
  if (mode_text == "quick_taste" || mode_text == "quick") mode = RunKind::QuickTaste;
  if (mode_text == "train_taste" || mode_text == "train") mode = RunKind::TrainTaste;

  // The strength is limited according to the kind: a mask clamps it to 0 to 0.95, noise raises
  // negatives to 0, and a scale takes it as given. So 1.2 becomes 0.95 for a mask and stays 1.2
  // for the others, while -0.5 survives only as a scale.
  std::vector<Intervention> interventions;
  if (kind == "neuron_mask" || kind == "mask") {
    interventions.push_back(
        {"iv_mask", node, hook::NeuronMask{{}, std::clamp(strength, 0.0f, 0.95f), call.seed}});
  } else if (kind == "activation_scale" || kind == "scale") {
    interventions.push_back({"iv_scale", node, hook::ActivationScale{strength, std::nullopt}});
  } else if (kind != "none" && !kind.empty()) {
    // Any other kind ends up here, so an unknown name runs as noise; "none" or an empty text
    // leaves the list empty.
    interventions.push_back(
        {"iv_noise", node, hook::GaussianNoise{std::max(strength, 0.0f), call.seed}});
  }
  // The sample index and the 5 training steps are passed whatever the mode is.
  TasteResult result = VESK_TRY(
      session_run_taste(state, call.control, mode, std::move(interventions), sample, 5, call.seed));
  record_taste_views(state, call.control, result);
  Json reply;
  reply["experiment_id"] = result.experiment_id;
  reply["mode"] = run_kind_text(result.mode);
  reply["sample_count"] = result.sample_count;
  reply["base_loss"] = f32_json(result.baseline.loss);
  reply["var_loss"] = f32_json(result.variant.loss);
  reply["base_acc"] = f32_json(result.baseline.accuracy);
  reply["var_acc"] = f32_json(result.variant.accuracy);
  reply["base_pred"] = first_prediction(result.baseline);
  reply["var_pred"] = first_prediction(result.variant);
  reply["baseline_sha256"] = result.baseline_weights_sha256;
  reply["variant_sha256"] = result.variant_weights_sha256;
  reply["elapsed_ms"] = result.elapsed_ms;
  return reply;
}

Result<Json> cut_neuron(AiModelState& state, const AiModelCall& call, const Derived& derived) {
  const std::string node = arg_text_or(call, 0, "act1");
  const uint64_t index = arg_u64(call, 1).value_or(0);
  // The mask lists one neuron and has a fraction of 0, the reverse of taste, which gives an empty
  // list and a fraction.
  Intervention iv{cat("cut_", node, "_", index), node, hook::NeuronMask{{index}, 0.0f, call.seed}};
  return run_lasting(state, call, derived, node, std::move(iv), Json{{"neuron_idx", index}});
}

Result<Json> boost_neuron(AiModelState& state, const AiModelCall& call, const Derived& derived) {
  const std::string node = arg_text_or(call, 0, "act1");
  const uint64_t index = arg_u64(call, 1).value_or(1);
  const float factor = arg_f32(call, 2).value_or(2.5f);
  // The factor is not part of the id, so boosting neuron 1 by 2.5 and then by 3.0 leaves just the
  // 3.0. The index ties the scale to one neuron, where taste passes none.
  Intervention iv{cat("boost_", node, "_", index), node, hook::ActivationScale{factor, index}};
  return run_lasting(state, call, derived, node, std::move(iv),
                     Json{{"neuron_idx", index}, {"factor", f32_json(factor)}});
}

Result<Json> patch_weight(AiModelState& state, const AiModelCall& call, const Derived& derived) {
  const std::string node = arg_text_or(call, 0, "fc2");
  const uint64_t row = arg_u64(call, 1).value_or(0);
  const uint64_t col = arg_u64(call, 2).value_or(0);
  const float value = arg_f32(call, 3).value_or(0.0f);
  // The port is named because this hook addresses a weight rather than a node's output. Row and
  // column are in the id, so patches to different cells add up and a second patch to the same cell
  // replaces the first.
  Intervention iv{cat("patch_", node, "_", row, "_", col), node, hook::WeightPatch{row, col, value},
                  HookPort::ParamWeight};
  return run_lasting(state, call, derived, node, std::move(iv),
                     Json{{"row", row}, {"col", col}, {"value", f32_json(value)}});
}

// Succeeds even without a model. With a model and a dataset, a run without interventions replaces
// the recorded views; otherwise the control's views are dropped, so none remain from the removed
// interventions.
Result<Json> clear_interventions(AiModelState& state, const AiModelCall& call, const Derived&) {
  ModelEntry* model = workspace_model_get(state.models, call.control);
  Json reply;
  reply["restored"] = true;
  // Affects only the list of interventions: a noise node placed by insert_noise_on_edge is part of
  // the graph and stays.
  if (model) model->interventions.clear();
  if (model && state.dataset) {
    TasteResult result =
        VESK_TRY(session_run_taste(state, call.control, RunKind::BatchTaste, {}, 0, 0, call.seed));
    record_taste_views(state, call.control, result);
    reply["base_loss"] = f32_json(result.baseline.loss);
    reply["base_acc"] = f32_json(result.baseline.accuracy);
    reply["baseline_sha256"] = result.baseline_weights_sha256;
    return reply;
  }
  state.node_views.erase(call.control);
  return reply;
}

Result<Json> insert_noise_on_edge(AiModelState& state, const AiModelCall& call,
                                  const Derived& derived) {
  VESK_TRY(ensure_mlp_ready(state, call.control, derived.hidden, derived.activation, call.seed));
  ModelEntry* model = workspace_model_get(state.models, call.control);
  if (!model) return fail(cat("model '", call.control, "' not found"));
  std::string edge = arg_text_or(call, 0, "");
  if (edge.empty()) {
    const std::vector<GraphEdge>& edges = model->graph.edges;
    // Without an edge argument, the first edge in list order that leaves fc1 or act1 is taken,
    // then the first edge of all. The id is copied, since the commit changes the edge list.
    auto near_hidden = std::find_if(edges.begin(), edges.end(), [](const GraphEdge& e) {
      return e.from_node == "fc1" || e.from_node == "act1";
    });
    if (near_hidden != edges.end()) {
      edge = near_hidden->id;
    } else if (!edges.empty()) {
      edge = edges.front().id;
    } else {
      return fail("model graph has no edge");
    }
  }
  // Taken from the revision count, so a model with 3 revisions gets wire_noise_4 and
  // e_wire_noise_4. The commit adds a revision, which moves the next call on to another number.
  const uint64_t n = model->revisions.size() + 1;
  // A negative deviation becomes 0; a missing one is 0.35.
  const float stddev = std::max(arg_f32(call, 1).value_or(0.35f), 0.0f);
  GraphNode node{
      cat("wire_noise_", n), op::GaussianNoise{stddev, call.seed}, {240, 110}, std::nullopt};
  // Copied for the reply, because the node is moved into the edit next.
  const std::string node_id = node.id;
  EditOutcome outcome = VESK_TRY(commit_graph_edit(
      state, call.control, edit::InsertOnEdge{edge, std::move(node), cat("e_wire_noise_", n)},
      call.seed));
  // The intervention list is empty because the noise is already a node of the committed graph; the
  // model's lasting interventions are not passed either.
  TasteResult result =
      VESK_TRY(session_run_taste(state, call.control, RunKind::BatchTaste, {}, 0, 0, call.seed));
  record_taste_views(state, call.control, result);
  // Fetched again after the commit and the run; if the entry is gone, the reply carries an empty
  // revision.
  model = workspace_model_get(state.models, call.control);
  Json reply;
  reply["current_rev"] = model ? model->manifest.current_rev : std::string();
  reply["edge_id"] = edge;
  reply["node_id"] = node_id;
  reply["total_params"] = outcome.params_after;
  reply["val_acc"] = f32_json(result.variant.accuracy);
  return reply;
}

}  // namespace vesk_runtime::ai_lab::detail
