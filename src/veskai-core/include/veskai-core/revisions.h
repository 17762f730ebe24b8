// Model revisions: every structural change of a workspace model becomes an immutable revision
// with its own recipe and either new weights or its parent's; checkout moves a model to any
// revision, and the revision tree lists each revision with its latest validation results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veskai-core/edit.h"
#include "veskai-core/workspace.h"

namespace veskai_core {

struct RevisionView {
  std::string rev_id;
  std::optional<std::string> parent_rev;
  std::string summary;
  std::vector<std::string> experiment_ids;
  std::optional<float> latest_val_acc, latest_val_loss;
  uint64_t total_params = 0;
  bool is_head = false;
  bool requires_retrain = false;
};

// Applies the edit to the model as a new revision; parameters the edit invalidated (or whose
// shape no longer fits) are drawn afresh with the seed and written as the revision's weights.
Result<EditOutcome> commit_graph_edit(Workspace& workspace, const std::string& model_id,
                                      const GraphEdit& edit, uint64_t seed);

// Makes the revision current, with its graph and weights; returns its id.
Result<std::string> checkout_revision(Workspace& workspace, const std::string& model_id,
                                      const std::string& rev_id, bool record_undo);

Result<std::vector<RevisionView>> revision_views(const std::map<std::string, ModelEntry>& models,
                                                 const std::string& model_id);

}  // namespace veskai_core
