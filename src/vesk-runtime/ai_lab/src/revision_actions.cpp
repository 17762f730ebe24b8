// SubModel groups and the revision history: grouping and folding as graph edits, the fork
// tree, checkout recorded for undo, and undo.
#include "actions.h"
#include "vesk-pal/text.h"
#include "veskai-core/revisions.h"

namespace vesk_runtime::ai_lab::detail {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// Argument 2 of "group_submodel": a comma-separated text or an array of texts.
std::vector<std::string> group_nodes(const AiModelCall& call) {
  // Used when the argument is missing, is blank text, or is neither text nor an array. An empty
  // array or a text of nothing but commas is not replaced: it yields an empty list.
  const std::vector<std::string> fallback{"fc1", "act1"};
  if (call.args.size() <= 2) return fallback;
  const Json& v = call.args[2];
  std::vector<std::string> ids;
  if (v.is_string()) {
    std::string_view text = vesk_pal::trim(v.get_ref<const std::string&>());
    if (text.empty()) return fallback;
    while (true) {
      // Pieces are trimmed and empty ones skipped, so "fc1, ,act1" gives fc1 and act1. Without a
      // further comma, substr takes the rest of the text, and the loop ends after that last piece.
      size_t comma = text.find(',');
      std::string_view piece = vesk_pal::trim(text.substr(0, comma));
      if (!piece.empty()) ids.emplace_back(piece);
      if (comma == std::string_view::npos) break;
      text.remove_prefix(comma + 1);
    }
    return ids;
  }
  if (v.is_array()) {
    for (const Json& e : v)
      if (e.is_string()) ids.push_back(e.get<std::string>());
    return ids;
  }
  return fallback;
}

// Looks the model up anew, so a call after a commit reports the new revision. An unknown control
// gives an empty string.
std::string current_rev_of(AiModelState& state, const std::string& control) {
  ModelEntry* model = workspace_model_get(state.models, control);
  return model ? model->manifest.current_rev : std::string();
}

// A revision without a parent gets JSON null, which a reader can tell from an empty id.
Json optional_text(const std::optional<std::string>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

// A missing model is created first, unlike in toggle_submodel, which fails without one. Creation
// must precede the edit, which needs a graph to group.
Result<Json> group_submodel(AiModelState& state, const AiModelCall& call, const Derived& derived) {
  if (!state.models.contains(call.control))
    VESK_TRY(create_mlp_model(state, call.control, derived.hidden, derived.activation, call.seed));
  const std::string group = arg_text_or(call, 0, "hidden_block_1");
  const std::string label = arg_text_or(call, 1, "隐藏块1");
  std::vector<std::string> nodes = group_nodes(call);
  // The node list is passed without a move because the reply still lists it.
  VESK_TRY(
      commit_graph_edit(state, call.control, edit::GroupSubModel{group, label, nodes}, call.seed));
  Json reply;
  reply["current_rev"] = current_rev_of(state, call.control);
  reply["group_id"] = group;
  reply["label"] = label;
  reply["nodes"] = nodes;
  return reply;
}

Result<Json> toggle_submodel(AiModelState& state, const AiModelCall& call, const Derived&) {
  ModelEntry* model = workspace_model_get(state.models, call.control);
  if (!model) return fail(cat("model '", call.control, "' not found"));
  const std::string wanted = arg_text_or(call, 0, "");
  const std::vector<SubModel>& groups = model->graph.submodels;
  // An empty argument selects the first group. If the model has no groups, begin equals end, so
  // the check below covers this case as well as an unknown id.
  auto found = wanted.empty() ? groups.begin()
                              : std::find_if(groups.begin(), groups.end(), [&](const SubModel& g) {
                                  return g.group_id == wanted;
                                });
  if (found == groups.end()) return fail("当前模型尚无 SubModel，请先执行组合子模型");
  // The id and the new state are copied out before the commit, because found points into the graph
  // that the commit changes.
  const std::string group = found->group_id;
  const bool folded = !found->folded;
  VESK_TRY(
      commit_graph_edit(state, call.control, edit::SetSubModelFolded{group, folded}, call.seed));
  Json reply;
  reply["current_rev"] = current_rev_of(state, call.control);
  reply["group_id"] = group;
  reply["folded"] = folded;
  return reply;
}

// Only reads the history; the rows keep the order in which revision_views returns them.
Result<Json> fork_tree(AiModelState& state, const AiModelCall& call, const Derived&) {
  std::vector<RevisionView> views = VESK_TRY(revision_views(state.models, call.control));
  Json rows = Json::array();
  for (const RevisionView& v : views) {
    Json row;
    row["rev_id"] = v.rev_id;
    row["parent_rev"] = optional_text(v.parent_rev);
    row["summary"] = v.summary;
    row["is_head"] = v.is_head;
    row["total_params"] = v.total_params;
    row["latest_val_acc"] = f32_json(v.latest_val_acc);
    row["latest_val_loss"] = f32_json(v.latest_val_loss);
    rows.push_back(std::move(row));
  }
  Json reply;
  reply["model_id"] = call.control;
  reply["nodes"] = std::move(rows);
  return reply;
}

Result<Json> checkout(AiModelState& state, const AiModelCall& call, const Derived&) {
  const std::string target = arg_text_or(call, 0, "");
  if (target.empty()) return fail("请提供目标 rev_id");
  // True records the move for undo, whereas undo itself passes false.
  std::string rev = VESK_TRY(checkout_revision(state, call.control, target, true));
  refresh_node_views(state, call.control, call.seed);
  Json reply;
  reply["model_id"] = call.control;
  reply["current_rev"] = rev;
  return reply;
}

// Goes back one step and keeps the revision being left on the redo stack. With undo entries r1, r2
// and current r3, the target is r2, leaving r1 to undo and r3 to redo.
Result<Json> undo(AiModelState& state, const AiModelCall& call, const Derived&) {
  ModelEntry* model = workspace_model_get(state.models, call.control);
  if (!model) return fail(cat("model '", call.control, "' not found"));
  if (model->undo_stack.empty())
    return fail(cat("no revision to undo for model '", call.control, "'"));
  std::string target = std::move(model->undo_stack.back());
  model->undo_stack.pop_back();
  // Must be read before the checkout, which changes current_rev.
  model->redo_stack.push_back(model->manifest.current_rev);
  // False, because a recorded checkout would add an undo entry for the very step being undone.
  Result<std::string> done = checkout_revision(state, call.control, target, false);
  if (!done) {
    // A failed checkout puts both stacks back as they were, so the same undo can be tried again.
    model->redo_stack.pop_back();
    model->undo_stack.push_back(std::move(target));
    return fail(done.error());
  }
  refresh_node_views(state, call.control, call.seed);
  Json reply;
  reply["model_id"] = call.control;
  reply["current_rev"] = target;
  return reply;
}

}  // namespace vesk_runtime::ai_lab::detail
