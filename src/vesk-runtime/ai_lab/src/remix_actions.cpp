// AI remix: a proposed single-variable graph change, approved as a new revision with the
// baseline weights proven unchanged and an audit record written, and rolled back from it.
#include <cstdio>
#include <filesystem>

#include "actions.h"
#include "vesk-pal/text.h"
#include "veskai-core/engine.h"
#include "veskai-core/loss.h"
#include "veskai-core/revisions.h"

namespace vesk_runtime::ai_lab::detail {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// Used for the noise, the graph edit and the run of a proposal in place of the call's seed, so
// that approving does not depend on the caller's seed.
constexpr uint64_t kRemixSeed = 42;

// The error_code overload reports a file system error as false instead of throwing.
bool file_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// 0.9375 becomes "93.75"; a missing value is written as "0.00".
std::string percent(std::optional<float> v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v ? static_cast<double>(*v) * 100.0 : 0.0);
  return buf;
}

// Approval and rollback both build the path here, so a rollback rewrites the record that the
// approval created.
std::string audit_path(const AiModelState& state, const std::string& model_id,
                       const std::string& audit_id) {
  return model_dir(state.project_root, model_id) + "/audit/" + audit_id + ".fm";
}

// Validation accuracy of the model's graph without interventions on its baseline weights.
Result<float> validation_accuracy(const ModelEntry& model, const InMemoryDataset& dataset) {
  CpuEngine engine = VESK_TRY(engine_from_graph(model.graph, {}));
  // The whole validation split runs as one batch, with tracing off because just the output is
  // needed.
  EngineForward f = VESK_TRY(forward_eval(engine, dataset.validation.inputs,
                                          *model.weights.base().weights, 0, TraceMode::Off));
  return batch_accuracy(f.output, dataset.validation.labels);
}

}  // namespace

// Nothing in the graph changes here: the edit and its intervention are stored under the proposal
// id until approve_remix is called with that id.
Result<Json> propose_remix(AiModelState& state, const AiModelCall& call, const Derived&) {
  ModelEntry* model = workspace_model_get(state.models, call.control);
  if (!model) return fail(cat("model '", call.control, "' not found"));
  const std::vector<GraphNode>& nodes = model->graph.nodes;
  // The first ReLU or Sigmoid in node order is preferred. A Linear node is taken only when the
  // graph has neither, so a graph listing fc1 before act1 still yields act1 if that is one of
  // these activations.
  auto target = std::find_if(nodes.begin(), nodes.end(), [](const GraphNode& n) {
    return std::holds_alternative<op::Relu>(n.kind) || std::holds_alternative<op::Sigmoid>(n.kind);
  });
  if (target == nodes.end())
    target = std::find_if(nodes.begin(), nodes.end(), [](const GraphNode& n) {
      return std::holds_alternative<op::Linear>(n.kind);
    });
  if (target == nodes.end())
    return fail("model graph has no eligible interior node for remix proposal");
  std::optional<GraphEdge> edge = first_edge_out_of(model->graph.edges, target->id);
  if (!edge) return fail(cat("no outgoing edge from '", target->id, "'"));

  // Counted after the checks, so a refused call uses up no number. The same number goes into the
  // ids of the proposal, the probe node, the intervention and the new edge, which ties them
  // together.
  const uint64_t n = ++state.proposal_counter;
  RemixProposal p;
  p.proposal_id = numbered_id("prop_", n);
  p.model_id = call.control;
  p.parent_rev = model->manifest.current_rev;
  const std::string basis =
      model->experiments.empty()
          ? std::string("基于当前未干预 Baseline 结构")
          : cat("基于最近实验 ", model->experiments.back().experiment_id, "（Val Acc ",
                percent(model->experiments.back().variant.accuracy), "%）");
  p.summary = cat("单变量 Remix：在边 ", edge->id, " (", edge->from_node, " -> ", edge->to_node,
                  ") 插入 ActivationScale(1.08) 并执行 Validation BatchTaste");
  p.rationale = cat(basis, "，尝试在不改动任何不可变 Baseline 权重的前提下对 `", target->id,
                    "` 输出增益做 1.08x 校准，并在同一 Validation 划分与固定种子下验证准确率与 "
                    "Loss 变化。");
  p.expected_metric = "观察 Validation Loss 与 Val Acc 差值（单变量、零权重修改、可一键回滚）";
  const std::string probe_node = numbered_id("remix_probe_", n);
  // The intervention names the probe node, which is not in the graph until the edit below is
  // committed. The run must therefore come after the commit.
  p.interventions.push_back(
      {numbered_id("remix_iv_", n), probe_node, hook::GaussianNoise{0.05f, kRemixSeed}});
  // The probe is drawn 95 units to the right of its target at the same height.
  GraphNode probe{probe_node,
                  op::ActivationScale{1.08f, std::nullopt},
                  {target->layout_2d[0] + 95, target->layout_2d[1]},
                  std::nullopt};
  p.graph_edit = edit::InsertOnEdge{edge->id, std::move(probe), numbered_id("e_remix_", n)};
  p.seed = kRemixSeed;

  Json reply;
  reply["proposal_id"] = p.proposal_id;
  reply["model_id"] = p.model_id;
  reply["parent_rev"] = p.parent_rev;
  reply["summary"] = p.summary;
  reply["rationale"] = p.rationale;
  reply["expected_metric"] = p.expected_metric;
  // The proposal is moved into the map, so the reply has to be filled from it first.
  state.remix_proposals.insert_or_assign(p.proposal_id, std::move(p));
  return reply;
}

// The order matters: the old accuracy, revision and digest are read first, then the edit is
// committed, the experiment run, the weights compared and the audit written. The model is the one
// named in the proposal.
Result<Json> approve_remix(AiModelState& state, const AiModelCall& call, const Derived&) {
  const std::string id = arg_text_or(call, 0, "");
  if (id.empty()) return fail("请先生成 AI 改模提议（propose_remix）");
  auto stored = state.remix_proposals.find(id);
  if (stored == state.remix_proposals.end())
    return fail(cat("remix proposal '", id, "' not found"));
  const RemixProposal p = stored->second;
  if (!state.dataset) return fail("no dataset loaded");
  std::shared_ptr<const InMemoryDataset> dataset = state.dataset;
  VESK_TRY(guard_split(dataset->validation.split));
  ModelEntry* model = workspace_model_get(state.models, p.model_id);
  if (!model) return fail(cat("model '", p.model_id, "' not found"));

  // Must run before the commit, since it evaluates whatever graph the model currently holds. The
  // revision and digest below are copied as strings for the same reason: afterwards the entry
  // describes the new revision.
  const float before_acc = VESK_TRY(validation_accuracy(*model, *dataset));
  const std::string parent_rev = model->manifest.current_rev;
  const std::string sha_before = model->weights.base().sha256;

  EditOutcome outcome = VESK_TRY(commit_graph_edit(state, p.model_id, p.graph_edit, p.seed));
  if (!outcome.invalidated_param_nodes.empty())
    return fail("non-destructive AI Remix cannot invalidate Baseline parameters");
  TasteResult experiment = VESK_TRY(
      session_run_taste(state, p.model_id, p.run_kind, p.interventions, 0, p.train_steps, p.seed));
  // Looked up again because the commit and the run were both given the whole state, so the earlier
  // pointer is not relied on.
  model = workspace_model_get(state.models, p.model_id);
  if (!model) return fail(cat("model '", p.model_id, "' not found"));
  const std::string new_rev = model->manifest.current_rev;
  // Computed from the weights themselves; reading the stored digest again would not notice values
  // that had changed underneath it.
  const std::string sha_after = VESK_TRY(weights_digest(*model->weights.base().weights));
  // The checkout passes false so that it is not recorded for undo. The undo entry is then dropped
  // only if the top of the stack is the parent revision, so an unrelated entry is never removed.
  if (sha_after != sha_before) {
    // Never leave the model on changed baseline weights: back to the revision it came from,
    // as if the edit had not been committed.
    if (checkout_revision(state, p.model_id, parent_rev, false) && !model->undo_stack.empty() &&
        model->undo_stack.back() == parent_rev)
      model->undo_stack.pop_back();
    return fail("CRITICAL INVARIANT VIOLATION: Baseline weights changed during AI Remix");
  }

  std::string audit_id;
  // Numbers whose file already exists are skipped, so an earlier audit on disk is not overwritten.
  // With the counter at 0 and files for 1 and 2 present, the loop ends at 3.
  do {
    audit_id = numbered_id("remix_", ++state.remix_counter);
  } while (file_exists(audit_path(state, p.model_id, audit_id)));
  AuditLog log;
  log.id = audit_id;
  log.schema_version = 1;
  log.proposal_id = p.proposal_id;
  log.model_id = p.model_id;
  log.approved_by_user = true;
  log.parent_rev = parent_rev;
  log.new_rev = new_rev;
  log.experiment_id = experiment.experiment_id;
  log.baseline_sha256_before = sha_before;
  log.baseline_sha256_after = sha_after;
  // The two accuracies come from different runs: this one from the old graph without
  // interventions, the next from the experiment's variant on the new graph with the proposal's
  // intervention.
  log.before_val_acc = before_acc;
  log.after_val_acc = experiment.variant.accuracy;
  log.rolled_back = false;
  log.summary = p.summary;
  // The file is written before the record joins the model's list, so a failed write leaves no
  // entry there for rollback_remix to find.
  VESK_TRY(write_audit_log(log, audit_path(state, p.model_id, audit_id)));
  model->audit_logs.push_back(log);
  record_taste_views(state, call.control, experiment);

  Json audit;
  audit["audit_id"] = log.id;
  audit["proposal_id"] = log.proposal_id;
  audit["model_id"] = log.model_id;
  audit["parent_rev"] = log.parent_rev;
  audit["new_rev"] = log.new_rev;
  audit["experiment_id"] = log.experiment_id;
  audit["baseline_sha256_before"] = log.baseline_sha256_before;
  audit["baseline_sha256_after"] = log.baseline_sha256_after;
  audit["before_val_acc"] = f32_json(log.before_val_acc);
  audit["after_val_acc"] = f32_json(log.after_val_acc);
  audit["rolled_back"] = log.rolled_back;
  Json reply;
  reply["audit"] = std::move(audit);
  reply["experiment_id"] = experiment.experiment_id;
  return reply;
}

// The audit is searched in the list of the model named by the call, not on disk, so an id
// belonging to another model is refused.
Result<Json> rollback_remix(AiModelState& state, const AiModelCall& call, const Derived&) {
  const std::string id = arg_text_or(call, 0, "");
  if (id.empty()) return fail("请提供要回滚的 audit_id");
  ModelEntry* model = workspace_model_get(state.models, call.control);
  if (!model) return fail(cat("model '", call.control, "' not found"));
  auto log = std::find_if(model->audit_logs.begin(), model->audit_logs.end(),
                          [&](const AuditLog& a) { return a.id == id; });
  if (log == model->audit_logs.end())
    return fail(cat("remix audit '", id, "' not found on model '", call.control, "'"));
  const std::string parent = log->parent_rev;
  // Passing true records the checkout for undo, so the rollback can itself be undone.
  VESK_TRY(checkout_revision(state, call.control, parent, true));
  // Set only once the checkout has succeeded, then written over the existing audit file so that
  // disk and memory agree.
  log->rolled_back = true;
  VESK_TRY(write_audit_log(*log, audit_path(state, call.control, id)));
  // Runs after the checkout so that the views are made from the restored revision.
  refresh_node_views(state, call.control, call.seed);
  Json reply;
  reply["model_id"] = call.control;
  reply["audit_id"] = id;
  reply["restored_rev"] = parent;
  return reply;
}

}  // namespace vesk_runtime::ai_lab::detail
