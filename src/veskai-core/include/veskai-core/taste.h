// Taste runs: controlled single-variable experiments on a workspace model. The same examples go
// through the model twice, as the baseline (its weights, no interventions) and as the variant
// (with interventions, and for TrainTaste after a short training of a private copy); both
// outcomes and the run's conditions are written as an experiment file. The baseline weights are
// proven unchanged by every run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veskai-core/dataset.h"
#include "veskai-core/tensor.h"
#include "veskai-core/trace.h"

namespace veskai_core {

struct Workspace;

enum class RunKind : uint8_t {
  QuickTaste = 0,
  BatchTaste = 1,
  TrainTaste = 2,
  Train = 3,
  FinalEvaluate = 4
};
// "quick_taste", "batch_taste", "train_taste", "train", "final_evaluate".
const char* run_kind_text(RunKind kind);

struct Metrics {
  std::vector<uint64_t> top_predictions;  // of the first 16 examples at most
  std::optional<float> loss, accuracy;
};

struct TasteResult {
  std::string experiment_id;
  std::string backend;
  std::string model_id;
  std::string recipe_rev;
  std::string baseline_weights_sha256;
  std::string variant_weights_sha256;
  std::vector<Intervention> interventions;
  Metrics baseline, variant;
  std::vector<std::string> uncontrolled_variables;
  std::optional<Trace> baseline_trace, variant_trace;
  uint64_t sample_count = 0;
  uint64_t seed = 0;
  double elapsed_ms = 0;
  uint32_t schema_version = 1;
  bool trace_available = true;
  DatasetSplit dataset_split = DatasetSplit::Validation;
  RunKind mode = RunKind::QuickTaste;
};

// The predicted class of each of the first min(16, rows) rows of 2-D logits (IEEE total order,
// the last of equal largest values); empty for any other rank.
std::vector<uint64_t> top_predictions(const Tensor& logits);

// The experiment file's text.
std::string experiment_text(const TasteResult& result);

// Runs one Taste on the model and records it (experiment file and the model's list). A failure
// before the record is made changes nothing.
Result<TasteResult> session_run_taste(Workspace& workspace, const std::string& model_id,
                                      RunKind mode, std::vector<Intervention> interventions,
                                      uint64_t sample_index, uint64_t train_steps, uint64_t seed);

}  // namespace veskai_core
