// Model revisions: commits of graph edits, checkouts and the rows of the revision tree.
#include "veskai-core/revisions.h"

#include <algorithm>

#include "file_io.h"
#include "vesk-pal/text.h"
#include "veskai-core/init.h"
#include "veskai-core/random.h"
#include "veskai-core/validate.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// Fresh He-normal weights and zero biases for the parameter nodes that lost theirs, in
// topological order from one generator seeded with `seed`.
Status reinitialise(const ModelGraph& graph, const std::vector<std::string>& invalidated,
                    TensorMap& params, uint64_t seed) {
  // The order comes from validation, so an invalid graph fails here before any parameter is
  // replaced.
  GraphCheck check = VESK_TRY(graph_validate(graph));
  // The generator is shared by the nodes in the loop and kept nodes draw nothing from it. A node's
  // new weights thus depend on the seed and on which nodes before it were redrawn.
  SplitMix64 rng{seed};
  for (const std::string& id : check.order) {
    const GraphNode* node = graph_find_node(graph.nodes, id);
    Shape weight_shape, bias_shape;
    uint64_t fan_in = 0;
    if (const auto* c = std::get_if<op::Conv2d>(&node->kind)) {
      weight_shape = {c->out_channels, c->in_channels, c->kernel_size, c->kernel_size};
      bias_shape = {c->out_channels};
      // Fan-in is the number of inputs feeding one output element. A convolution from 3 to 8
      // channels with kernel size 3 has weight shape {8, 3, 3, 3}, bias shape {8} and fan-in 3 * 3
      // * 3 = 27.
      fan_in = c->in_channels * c->kernel_size * c->kernel_size;
    } else if (const auto* l = std::get_if<op::Linear>(&node->kind)) {
      weight_shape = {l->out_features, l->in_features};
      bias_shape = {l->out_features};
      fan_in = l->in_features;
    } else {
      // Other operations have no weight or bias to fill.
      continue;
    }
    const std::string weight_name = id + ".weight", bias_name = id + ".bias";
    auto found = params.find(weight_name);
    bool listed = std::find(invalidated.begin(), invalidated.end(), id) != invalidated.end();
    // Existing weights survive when they have the shape the graph now asks for and the edit did
    // not list the node. A listed node is redrawn even if its shape still fits.
    if (found != params.end() && found->second.shape() == weight_shape && !listed) continue;
    params.insert_or_assign(weight_name, VESK_TRY(he_normal_tensor(weight_shape, fan_in, rng)));
    params.insert_or_assign(bias_name, VESK_TRY(tensor_zeros(bias_shape)));
  }
  return {};
}

}  // namespace

// Turns an edit into a new revision: apply it to the graph, write the recipe, update the model in
// memory, save weights if some were invalidated, then write the manifest. The new revision becomes
// current and its parent is the one that was current before.
Result<EditOutcome> commit_graph_edit(Workspace& ws, const std::string& model_id,
                                      const GraphEdit& edit, uint64_t seed) {
  const std::string rev = next_rev_id(ws, model_id);
  ModelEntry* model = workspace_model_get(ws.models, model_id);
  if (!model) return fail(cat("model '", model_id, "' not found"));
  EditOutcome outcome = VESK_TRY(graph_apply_edit(model->graph, edit));

  RecipeRevision recipe;
  recipe.rev_id = rev;
  // Taken before current_rev is moved to the new revision below; later it would name the revision
  // as its own parent.
  recipe.parent_rev = model->manifest.current_rev;
  recipe.summary = debug_text(edit);
  recipe.model_id = model_id;
  recipe.nodes = outcome.graph.nodes;
  recipe.edges = outcome.graph.edges;
  recipe.submodels = outcome.graph.submodels;
  recipe.invalidated_param_nodes = outcome.invalidated_param_nodes;
  recipe.requires_retrain = outcome.requires_retrain;
  const std::string dir = model_dir(ws.project_root, model_id);
  // The recipe is written before the undo stack, graph and weights are assigned, so a refused path
  // returns with those still as they were.
  VESK_TRY(write_recipe(recipe, dir + "/recipes/" + rev + ".fm"));

  model->undo_stack.push_back(model->manifest.current_rev);
  // A new commit starts a new line of history, so revisions that had been undone can no longer be
  // redone.
  model->redo_stack.clear();
  model->graph = outcome.graph;
  if (outcome.invalidated_param_nodes.empty()) {
    // With no parameters invalidated the revision points at the weights file already in use.
    // Several revisions may therefore share one file.
    model->revision_weights[rev] = model->manifest.baseline_weights_file;
  } else {
    VESK_TRY(reinitialise(model->graph, outcome.invalidated_param_nodes, model->weights.make_mut(),
                          seed));
    WeightsSnapshot snapshot = VESK_TRY(model->weights.to_snapshot());
    const std::string file = "weights/w_" + rev + ".safetensors";
    // The file is saved from the snapshot before the snapshot is moved into the working weights;
    // swapping the two steps would read a moved-from object.
    std::string digest = VESK_TRY(save_weights_file(dir + "/" + file, *snapshot.weights));
    model->weights = WorkingWeights(std::move(snapshot));
    model->manifest.baseline_weights_file = file;
    model->manifest.baseline_weights_sha256 = digest;
    model->revision_weights[rev] = file;
  }
  model->manifest.current_rev = rev;
  // Written after the weights file, so the manifest on disk does not name a file that has yet to
  // be saved.
  VESK_TRY(write_manifest(dir + "/manifest.fm", model->manifest));
  model->revisions.push_back(std::move(recipe));
  return outcome;
}

// Makes an existing revision current by restoring its graph and, where needed, its weights. With
// record_undo false the undo and redo stacks stay untouched, which lets a caller manage them
// itself.
Result<std::string> checkout_revision(Workspace& ws, const std::string& model_id,
                                      const std::string& rev_id, bool record_undo) {
  ModelEntry* model = workspace_model_get(ws.models, model_id);
  if (!model) return fail(cat("model '", model_id, "' not found"));
  auto revision = std::find_if(model->revisions.begin(), model->revisions.end(),
                               [&](const RecipeRevision& r) { return r.rev_id == rev_id; });
  if (revision == model->revisions.end())
    return fail(cat("revision '", rev_id, "' not found on model '", model_id, "'"));
  // Checking out the current revision just drops the interventions; the undo stack, weights and
  // manifest are left alone.
  if (model->manifest.current_rev == rev_id) {
    model->interventions.clear();
    return rev_id;
  }
  if (record_undo) {
    model->undo_stack.push_back(model->manifest.current_rev);
    model->redo_stack.clear();
  }
  model->graph.nodes = revision->nodes;
  model->graph.edges = revision->edges;
  model->graph.submodels = revision->submodels;
  model->graph.schema_version = revision->schema_version;
  model->interventions.clear();
  model->manifest.current_rev = rev_id;

  const std::string dir = model_dir(ws.project_root, model_id);
  std::string file;
  // The recorded mapping comes first because a revision may share another's weights file. Without
  // an entry, a file named after the revision is looked for, and if that is absent too, `file`
  // stays empty and no weights are loaded.
  if (auto mapped = model->revision_weights.find(rev_id); mapped != model->revision_weights.end()) {
    file = mapped->second;
  } else if (std::string own = "weights/w_" + rev_id + ".safetensors"; is_regular_file(dir + "/" + own)) {
    file = own;
  }
  // Moving between revisions that share a weights file skips the load.
  if (!file.empty() && file != model->manifest.baseline_weights_file) {
    LoadedSafetensors loaded = VESK_TRY(safetensors_load(VESK_TRY(model_file_path(dir, file))));
    WeightsSnapshot snapshot = VESK_TRY(weights_snapshot_new(std::move(loaded.tensors)));
    model->weights = WorkingWeights(std::move(snapshot));
    model->manifest.baseline_weights_file = file;
    // Moving the tensors out of `loaded` above leaves its digest intact, so it can still be read
    // here.
    model->manifest.baseline_weights_sha256 = loaded.sha256;
  }
  VESK_TRY(write_manifest(dir + "/manifest.fm", model->manifest));
  return rev_id;
}

// Builds one view per revision, in stored order, without changing the models. Each revision scans
// the model's experiments and validates its own graph, so the cost grows with revisions times
// experiments.
Result<std::vector<RevisionView>> revision_views(const std::map<std::string, ModelEntry>& models,
                                                 const std::string& model_id) {
  auto found = models.find(model_id);
  if (found == models.end()) return fail(cat("model '", model_id, "' not found"));
  const ModelEntry& model = found->second;
  std::vector<RevisionView> views;
  for (const RecipeRevision& rev : model.revisions) {
    RevisionView view;
    view.rev_id = rev.rev_id;
    view.parent_rev = rev.parent_rev;
    view.summary = rev.summary;
    for (const TasteResult& exp : model.experiments) {
      if (exp.recipe_rev != rev.rev_id) continue;
      view.experiment_ids.push_back(exp.experiment_id);
      // Experiments on other splits are still listed by id, but their figures do not count as
      // validation results.
      if (exp.dataset_split != DatasetSplit::Validation) continue;
      // Each matching experiment overwrites the one before, so the last in stored order gives the
      // figures. Accuracy and loss fall back to the baseline separately: a variant with a loss but
      // no accuracy shows its own loss beside the baseline's accuracy.
      view.latest_val_acc = exp.variant.accuracy ? exp.variant.accuracy : exp.baseline.accuracy;
      view.latest_val_loss = exp.variant.loss ? exp.variant.loss : exp.baseline.loss;
    }
    ModelGraph graph{rev.schema_version, model_id, rev.nodes, rev.edges, rev.submodels};
    Result<GraphCheck> check = graph_validate(graph);
    // A graph that fails validation shows 0 parameters instead of failing the whole list.
    view.total_params = check ? check->param_count : 0;
    view.is_head = rev.rev_id == model.manifest.current_rev;
    view.requires_retrain = rev.requires_retrain;
    views.push_back(std::move(view));
  }
  return views;
}

}  // namespace veskai_core
