// The model workspace: each trainable model of a project lives in ai/models/<model id>/ with
// its manifest, its immutable recipes (one per revision), its weight files and its experiment
// and audit records. The in-memory side is one ModelEntry per model, kept by the workspace
// together with the one shared dataset.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veskai-core/dataset.h"
#include "veskai-core/graph.h"
#include "veskai-core/recipe.h"
#include "veskai-core/taste.h"
#include "veskai-core/tensor.h"
#include "veskai-core/trace.h"
#include "veskai-core/weights.h"

namespace veskai_core {

struct PublishRules {
  std::vector<std::string> publishable_files;
  std::vector<std::string> design_only_globs;
};
// No publishable files; datasets, traces and experiments are design-only.
PublishRules default_publish_rules();

struct ModelManifest {
  std::string model_id;
  uint32_t schema_version = 1;
  std::string backend = "native_cpu_f32";
  std::string current_rev;
  std::string baseline_weights_file;  // relative to the model folder
  std::string baseline_weights_sha256;
  PublishRules publish;
};

std::string manifest_text(const ModelManifest& manifest);
Status write_manifest(const std::string& path, const ModelManifest& manifest);

// The values a manifest is read back for. Lenient by design: lines without "=" and unknown
// keys are skipped, a repeated key keeps its last value, quotes around a value drop.
// `backend` is read only so that a model taken back from disk keeps the backend it was saved
// with.
struct ManifestFields {
  std::string current_rev, baseline_weights_file, baseline_weights_sha256, backend;
};
ManifestFields read_manifest(std::string_view text);

// The record of an approved AI remix.
struct AuditLog {
  std::string id;
  uint32_t schema_version = 1;
  std::string proposal_id, model_id;
  bool approved_by_user = false;
  std::string parent_rev, new_rev, experiment_id;
  std::string baseline_sha256_before, baseline_sha256_after;
  std::optional<float> before_val_acc, after_val_acc;
  bool rolled_back = false;
  std::string summary;
};
std::string audit_log_text(const AuditLog& log);
Status write_audit_log(const AuditLog& log, const std::string& path);

struct ModelEntry {
  explicit ModelEntry(WeightsSnapshot base) : weights(std::move(base)) {}

  WorkingWeights weights;
  ModelManifest manifest;
  ModelGraph graph;  // of the current revision
  std::vector<RecipeRevision> revisions;  // in the order made
  std::vector<TasteResult> experiments;
  std::vector<Intervention> interventions;  // lasting ones; a checkout empties them
  std::vector<std::string> undo_stack, redo_stack;
  std::vector<AuditLog> audit_logs;
  std::map<std::string, std::string> revision_weights;  // revision id -> weights file
};

// What the workspace operations read and change; the lab's state extends it.
struct Workspace {
  std::string project_root;
  std::map<std::string, ModelEntry> models;  // by model id
  std::shared_ptr<const InMemoryDataset> dataset;
  uint64_t experiment_counter = 0;
};

// The model id names a folder: it must be one plain path segment (not empty, ".", "..", and
// without "/", "\\" or NUL); otherwise "模型名称不能用作文件夹名：" + id.
Status check_model_id(std::string_view id);

// root/ai/models/<model id>.
std::string model_dir(const std::string& project_root, const std::string& model_id);
// The path of `file` (a manifest's or a revision's weights file, relative) inside the model
// folder `dir`; a name that is absolute, leaves the folder by "..", or is a link whose target
// lies outside the folder (even elsewhere in the project) is refused.
Result<std::string> model_file_path(const std::string& dir, std::string_view file);
ModelEntry* workspace_model_get(std::map<std::string, ModelEntry>& models, const std::string& id);
// "rev_0001" numbered after the model's revisions, skipping ids whose recipe file exists.
std::string next_rev_id(const Workspace& workspace, const std::string& model_id);

// The first revision of a new model from the MLP preset (784 inputs, 9 classes): weights,
// recipe and manifest are written, then the entry replaces any entry of that id.
Result<ModelEntry*> create_mlp_model(Workspace& workspace, const std::string& model_id,
                                     const std::vector<uint64_t>& hidden, const OpKind& activation,
                                     uint64_t seed);
Result<ModelEntry*> create_cnn_model(Workspace& workspace, const std::string& model_id,
                                     uint64_t channels, uint64_t height, uint64_t width,
                                     const std::vector<uint64_t>& conv_channels, uint64_t classes,
                                     const OpKind& activation, uint64_t seed);

// The graph of a preset and the summary of the first revision made from it.
struct PresetModel {
  ModelGraph graph;
  std::string summary;
};
Result<PresetModel> mlp_model_preset(const std::string& model_id,
                                     const std::vector<uint64_t>& hidden, const OpKind& activation);
Result<PresetModel> cnn_model_preset(const std::string& model_id, uint64_t channels,
                                     uint64_t height, uint64_t width,
                                     const std::vector<uint64_t>& conv_channels, uint64_t classes,
                                     const OpKind& activation);

// A model an earlier run saved, taken back into the map as its manifest names it, writing
// nothing: the preset's graph stands for the current revision `fields.current_rev`, whose
// baseline is `weights` read from `fields.baseline_weights_file`, whose bytes have the digest
// `file_sha256`. Later revisions are numbered past the recipe files on disk as always. Any
// entry of that id is replaced.
Result<ModelEntry*> restore_saved_model(Workspace& workspace, const std::string& model_id,
                                        PresetModel preset, const ManifestFields& fields,
                                        WeightsSnapshot weights, const std::string& file_sha256);

// Stores the dataset behind a new shared handle; true when none was loaded before.
bool set_dataset(Workspace& workspace, InMemoryDataset dataset);

// "[128, 64]".
std::string bracketed_list(const std::vector<uint64_t>& values);
// prefix + n with at least four digits ("rev_0001", "sess_12345").
std::string numbered_id(std::string_view prefix, uint64_t n);

}  // namespace veskai_core
