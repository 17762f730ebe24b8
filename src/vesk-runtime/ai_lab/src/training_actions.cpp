// "bootstrap", "shape", "train", "stop" and "poll": building a control's model, reshaping it as
// a new revision, training it on a thread of its own and committing the trained weights.
#include "actions.h"
#include "vesk-pal/text.h"
#include "veskai-core/init.h"
#include "veskai-core/presets.h"
#include "veskai-core/validate.h"

namespace vesk_runtime::ai_lab::detail {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// The dataset "bootstrap" loads, from the call's folder argument or the searched mnist folder.
Result<InMemoryDataset> bootstrap_dataset(const AiModelState& state, const AiModelCall& call,
                                          const Derived& derived) {
  // An empty folder argument counts as none, so the search below still runs for it.
  std::optional<std::string> given = arg_text(call, 0);
  if (given && given->empty()) given.reset();
  std::optional<std::string> folder = given;
  if (!folder) {
    // The search root is tried before the project root and the first existing folder wins. An
    // unset root is skipped, since it would turn the candidate into the absolute path
    // "/ai/datasets/mnist".
    for (const std::string& root : {state.search_root, state.project_root}) {
      if (root.empty()) continue;
      std::string candidate = root + "/ai/datasets/mnist";
      if (is_folder(candidate)) {
        folder = candidate;
        break;
      }
    }
  }
  // The model type picks the label set: a CNN gets the 0 to 9 digits or CIFAR-10, any other model
  // gets the 1 to 9 digits, matching the nine outputs that shape writes into its summary.
  if (derived.cnn) {
    // The call's second argument overrides the dataset named in the call itself. The match below
    // is a case-sensitive substring test, so "cifar10" selects CIFAR and "CIFAR" does not.
    std::optional<std::string> kind = arg_text(call, 1);
    if (!kind || kind->empty()) kind = call.dataset;
    if (kind->find("cifar") != std::string::npos) {
      // The searched mnist folder never stands in for CIFAR-10 batches.
      if (given) return load_cifar10(*given, call.seed);
      return build_synthetic_cifar10(call.seed);
    }
    // Synthetic digits stand in only when no folder was found. A folder that exists but fails to
    // load returns its error instead of falling through.
    if (folder) return load_mnist_0_9(*folder, call.seed);
    return build_synthetic_digits_0_9(call.seed);
  }
  if (folder) return load_mnist_1_9(*folder, call.seed);
  return build_synthetic_digits_1_9(call.seed);
}

Json optional_text(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Writes the trained weights of a finished run as the model's baseline (the current revision
// stays). A model that is gone drops them.
Status commit_trained_weights(AiModelState& state, const std::string& control,
                              const std::string& session_id, WeightsSnapshot weights) {
  // The model is looked up again here because a run finishes long after it was started and its
  // control may have lost the model since then.
  ModelEntry* model = workspace_model_get(state.models, control);
  if (!model) return {};
  // The session id in the file name keeps runs with different ids from overwriting each other's
  // weights under the same revision.
  const std::string dir = model_dir(state.project_root, control);
  const std::string file =
      cat("weights/w_", model->manifest.current_rev, "_", session_id, ".safetensors");
  // Saving comes first because it can fail: until it succeeds, neither the model in memory nor its
  // manifest has changed. It also has to read the snapshot before the next line moves it away.
  std::string digest = VESK_TRY(save_weights_file(dir + "/" + file, *weights.weights));
  model->weights = WorkingWeights(std::move(weights));
  model->manifest.baseline_weights_file = file;
  model->manifest.baseline_weights_sha256 = digest;
  // The revision now points at the trained file in place of the one it had, so its entry and the
  // manifest's baseline name the same weights.
  model->revision_weights[model->manifest.current_rev] = file;
  // The manifest goes to disk last, so the file never names weights that have not been saved.
  return write_manifest(dir + "/manifest.fm", model->manifest);
}

}  // namespace

// Loads the data, builds the model and answers with a summary of both. The dataset is stored
// before the model is created: a failed load leaves the state as it was, while a failed model
// creation leaves the new dataset in place.
Result<Json> bootstrap(AiModelState& state, const AiModelCall& call, const Derived& derived) {
  InMemoryDataset dataset = VESK_TRY(bootstrap_dataset(state, call, derived));
  set_dataset(state, std::move(dataset));
  ModelEntry* model = VESK_TRY(create_control_model(state, call, derived));
  // Validation also yields the parameter count that the reply reports.
  GraphCheck check = VESK_TRY(graph_validate(model->graph));
  // Views cached for this control belong to the model that was just replaced.
  clear_view_caches(state, call.control);
  Json reply;
  reply["model_id"] = call.control;
  reply["model_type"] = derived.cnn ? "cnn" : "mlp";
  reply["hidden_layers"] = derived.hidden;
  reply["total_params"] = check.param_count;
  reply["baseline_sha256"] = model->manifest.baseline_weights_sha256;
  // The descriptor is JSON text. Parsing it places an object in the reply instead of a quoted
  // string.
  reply["dataset"] = Json::parse(dataset_descriptor(*state.dataset));
  return reply;
}

// Gives the control a network with other hidden layers. An existing MLP gets a new revision with
// fresh weights on disk and its old revision on the undo stack; a CNN or a control with no model
// goes through create_control_model instead.
Result<Json> shape(AiModelState& state, const AiModelCall& call, const Derived& derived) {
  std::optional<std::string> given = arg_text(call, 0);
  const std::string text = given && !given->empty() ? *given : call.hidden_layers;
  Derived shaped = derived;
  shaped.hidden = parse_hidden_layers(text);
  ModelEntry* model = workspace_model_get(state.models, call.control);
  if (shaped.cnn || !model) {
    model = VESK_TRY(create_control_model(state, call, shaped));
  } else {
    // From here to the recipe file, each step that can fail comes before the model is touched, so
    // an error there leaves the current revision in use.
    const std::string rev = next_rev_id(state, call.control);
    ModelGraph graph = VESK_TRY(mlp_preset(call.control, shaped.hidden, shaped.activation));
    VESK_TRY(graph_validate(graph));
    // The new weights are initialised from the seed alone and nothing is carried over from the old
    // network, which is why the recipe and the reply both ask for retraining.
    WeightsSnapshot weights = VESK_TRY(init_graph_weights(graph, call.seed));
    const std::string dir = model_dir(state.project_root, call.control);
    const std::string file = "weights/w_" + rev + ".safetensors";
    std::string digest = VESK_TRY(save_weights_file(dir + "/" + file, *weights.weights));
    RecipeRevision recipe;
    recipe.rev_id = rev;
    recipe.summary = cat("Network Shaping -> 784->", bracketed_list(shaped.hidden), "->9");
    recipe.model_id = call.control;
    // The recipe copies the graph's parts, so this has to happen before the graph is moved into
    // the model further down.
    recipe.nodes = graph.nodes;
    recipe.edges = graph.edges;
    recipe.submodels = graph.submodels;
    // Every Linear node is listed as invalidated, because all of them have just been initialised
    // anew.
    for (const GraphNode& node : graph.nodes)
      if (std::holds_alternative<op::Linear>(node.kind))
        recipe.invalidated_param_nodes.push_back(node.id);
    // The parent is the revision being left, so it must be read before current_rev is overwritten
    // below.
    recipe.parent_rev = model->manifest.current_rev;
    recipe.requires_retrain = true;
    VESK_TRY(write_recipe(recipe, dir + "/recipes/" + rev + ".fm"));
    // The revision being left becomes the next undo step. Redo is emptied because its entries
    // followed from a state that this new revision has now branched away from.
    model->undo_stack.push_back(model->manifest.current_rev);
    model->redo_stack.clear();
    model->graph = std::move(graph);
    model->weights = WorkingWeights(std::move(weights));
    model->manifest.current_rev = rev;
    model->manifest.baseline_weights_file = file;
    model->manifest.baseline_weights_sha256 = digest;
    model->revision_weights[rev] = file;
    VESK_TRY(write_manifest(dir + "/manifest.fm", model->manifest));
    model->revisions.push_back(std::move(recipe));
  }
  // Both branches meet here, so the count is taken from whichever graph the model ended up with.
  GraphCheck check = VESK_TRY(graph_validate(model->graph));
  clear_view_caches(state, call.control);
  Json reply;
  reply["model_id"] = call.control;
  reply["current_rev"] = model->manifest.current_rev;
  // The reply echoes the layer text as it was given, not the list parsed from it.
  reply["hidden_layers"] = text;
  reply["total_params"] = check.param_count;
  reply["requires_retrain"] = true;
  reply["baseline_sha256"] = model->manifest.baseline_weights_sha256;
  return reply;
}

// Starts a run on its own thread and returns at once with a session id. stop and poll later reach
// the run through the control's entry in active_sessions.
Result<Json> train(AiModelState& state, const AiModelCall& call, const Derived& derived) {
  // Without a loaded dataset, training falls back to synthetic data from the seed. It does not
  // search for folders the way bootstrap does.
  if (!state.dataset) {
    if (derived.cnn) {
      set_dataset(state, call.dataset.find("cifar") != std::string::npos
                             ? build_synthetic_cifar10(call.seed)
                             : build_synthetic_digits_0_9(call.seed));
    } else {
      set_dataset(state, build_synthetic_digits_1_9(call.seed));
    }
  }
  // An existing model is trained as it stands; one is created only when the control has none.
  if (!state.models.contains(call.control)) VESK_TRY(create_control_model(state, call, derived));

  // Out-of-range settings are pulled in rather than refused: 0 epochs become 1 and 500 become 200,
  // while a batch size of 1 becomes 4. A learning rate that is zero, negative or NaN fails the
  // comparison and becomes 0.015.
  uint64_t epochs = arg_u64(call, 0).value_or(call.epochs);
  epochs = std::clamp<uint64_t>(epochs, 1, 200);
  uint64_t batch_size = std::clamp<uint64_t>(call.batch_size, 4, 256);
  float learning_rate = call.learning_rate > 0 ? call.learning_rate : 0.015f;

  // The job shares ownership of the dataset, so the data stays alive for the training thread even
  // if the state lets go of it during the run.
  std::shared_ptr<const InMemoryDataset> dataset = state.dataset;
  if (!dataset) return fail("no dataset loaded; load MNIST 1–9 or synthetic digits dataset first");
  // Both splits are checked before a session number is used or a thread is started.
  VESK_TRY(guard_split(dataset->train.split));
  VESK_TRY(guard_split(dataset->validation.split));
  ModelEntry* model = workspace_model_get(state.models, call.control);
  if (!model) return fail(cat("model '", call.control, "' not found"));
  // The engine is built with an empty second argument, where video_step passes the model's
  // interventions, so training runs on the plain graph.
  CpuEngine engine = VESK_TRY(engine_from_graph(model->graph, {}));

  const std::string session_id = numbered_id("sess_", ++state.session_counter);
  // The fields are filled by position, so this order must follow the declaration of TrainingJob.
  // The weights are copied from the model, which receives the trained ones only when poll commits
  // them.
  TrainingJob job{model->weights,
                  std::move(engine),
                  dataset,
                  TrainingHandles::make(),
                  epochs,
                  batch_size,
                  call.seed,
                  learning_rate,
                  {}};
  TrainingRun run = VESK_TRY(start_training(std::move(job), session_id, call.control));
  // The flag's pointer is copied out first because the next line moves the run into the map and
  // leaves the local one empty.
  std::shared_ptr<std::atomic<bool>> observe = run.observe;
  state.training_runs.insert_or_assign(session_id, std::move(run));
  observe->store(true);
  state.active_sessions[call.control] = session_id;

  Json reply;
  reply["session_id"] = session_id;
  reply["state"] = "running";
  reply["total_epochs"] = epochs;
  return reply;
}

// Raises the run's cancel flag and returns without waiting for the thread. The session stays
// registered, so poll can still report how the run ended.
Result<Json> stop(AiModelState& state, const AiModelCall& call, const Derived&) {
  auto active = state.active_sessions.find(call.control);
  // Stopping a control that has no session is not an error; the reply just says that nothing was
  // cancelled.
  if (active == state.active_sessions.end()) return Json{{"cancelled", false}};
  auto run = state.training_runs.find(active->second);
  if (run == state.training_runs.end())
    return fail(cat("session '", active->second, "' not found"));
  run->second.cancel->store(true);
  Json reply;
  reply["session_id"] = active->second;
  reply["cancelled"] = true;
  return reply;
}

// Moves what the training thread has published into the state and reports progress. Trained
// weights reach the model only through this call, so a finished run stays uncommitted until
// somebody polls.
Result<Json> poll(AiModelState& state, const AiModelCall& call, const Derived&) {
  auto active = state.active_sessions.find(call.control);
  if (active == state.active_sessions.end()) {
    state.training_flags[call.control] = false;
    Json reply;
    reply["state"] = "idle";
    reply["epoch"] = 0;
    reply["total_epochs"] = 0;
    return reply;
  }
  const std::string session_id = active->second;
  auto found = state.training_runs.find(session_id);
  if (found == state.training_runs.end()) return fail(cat("session '", session_id, "' not found"));
  TrainingRun& run = found->second;

  TrainingStatus status = run.status->get();
  std::optional<WeightsSnapshot> finished;
  {
    // The result is swapped for an empty value under the lock, so it is taken once and later polls
    // do not commit it again. The lock ends with this block, which keeps the file writing below
    // from holding up the training thread.
    std::lock_guard lock(run.result_slot->mutex);
    finished = std::exchange(run.result_slot->value, std::nullopt);
  }
  if (finished) VESK_TRY(commit_trained_weights(state, call.control, session_id, std::move(*finished)));

  const bool running = status.state == TrainingState::Running;
  state.training_flags[call.control] = running;
  // With no new trace in the slot, the node views keep what an earlier poll put there.
  if (std::optional<Trace> trace = run.trace_slot->get())
    state.node_views[call.control] = std::move(trace->node_traces);
  // Live weights exist only while a run is going. During a run, a poll that finds no new snapshot
  // leaves the previous one in place.
  if (!running) {
    state.live_weights.erase(call.control);
  } else if (std::optional<TensorMap> live = run.live_weights_slot->get()) {
    state.live_weights[call.control] = std::move(*live);
  }
  // The curve is rebuilt from the full history each time; appending without the clear would repeat
  // the earlier epochs at every poll.
  std::vector<LossCurvePoint>& curve = state.loss_curves[call.control];
  curve.clear();
  for (const EpochRecord& r : status.history)
    curve.push_back({r.epoch, r.train_loss, r.val_loss, r.val_acc});

  // Points into the local status copy. It is null until the first epoch has been recorded, and
  // then the losses and accuracy are sent as null and the elapsed time as 0.
  const EpochRecord* last = status.history.empty() ? nullptr : &status.history.back();
  Json reply;
  reply["session_id"] = session_id;
  reply["state"] = training_state_text(status.state);
  reply["epoch"] = status.epoch;
  reply["total_epochs"] = status.total_epochs;
  reply["step"] = status.step;
  reply["train_loss"] = last ? f32_json(last->train_loss) : Json(nullptr);
  reply["val_loss"] = last ? f32_json(last->val_loss) : Json(nullptr);
  reply["val_acc"] = last ? f32_json(last->val_acc) : Json(nullptr);
  reply["elapsed_ms"] = last ? last->elapsed_ms : 0.0;
  reply["weights_sha256"] = optional_text(status.weights_sha256);
  reply["error"] = optional_text(status.error);
  return reply;
}

}  // namespace vesk_runtime::ai_lab::detail
