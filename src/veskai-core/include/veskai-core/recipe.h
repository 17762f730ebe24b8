// Recipe files: one immutable `.fm` document per model revision, holding the revision's
// metadata and its whole graph, one block per node, edge and SubModel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veskai-core/graph.h"
#include "veskai-core/tensor.h"

namespace veskai_core {

struct RecipeRevision {
  std::string rev_id;   // also the file's stem
  std::string summary;  // for an edit, the edit's debug text
  std::string model_id;
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;
  std::vector<SubModel> submodels;
  std::vector<std::string> invalidated_param_nodes;
  std::optional<std::string> parent_rev;  // none for a model's first revision
  uint32_t schema_version = 1;
  bool requires_retrain = false;
};

// The document text.
std::string recipe_text(const RecipeRevision& revision);

// Writes the recipe once: fails with "refusing to overwrite immutable recipe " + path when
// anything exists at the path, also when another writer publishes it first.
Status write_recipe(const RecipeRevision& revision, const std::string& path);

}  // namespace veskai_core
