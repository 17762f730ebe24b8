// The AI model lab behind the AIModel control: one AiModelState per desktop body holds every
// workspace model, the loaded dataset, the training runs and the per-control view caches;
// `dispatch` runs one script method of an AIModel control against it and answers with a JSON
// object or an error text.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "veskai-core/edit.h"
#include "veskai-core/env_mgr.h"
#include "veskai-core/graph.h"
#include "veskai-core/hf_import.h"
#include "veskai-core/training.h"
#include "veskai-core/transformer.h"
#include "veskai-core/video.h"
#include "veskai-core/workspace.h"

namespace vesk_runtime::ai_lab {

using Json = nlohmann::ordered_json;
template <class T>
using Result = vesk_pal::Result<T>;

// One method call of an AIModel control with the control's properties as the lab needs them.
struct AiModelCall {
  std::string control;  // also the model id and the model's folder name
  std::string action;   // compared byte for byte
  std::vector<Json> args;
  std::string model_type;
  std::string dataset;  // the "source_kind" of the control the "dataset" property names
  std::string hidden_layers;
  std::string activation;
  float learning_rate = 0;
  uint64_t batch_size = 0;
  uint64_t epochs = 0;
  uint64_t seed = 0;
};

// The call from property values by name (`props`, a JSON object; a missing property takes the
// AIModel catalogue default). Numbers may be JSON numbers, numeric texts or booleans;
// "batch_size" and "epochs" become unsigned (NaN and negatives 0, too large saturates), "seed"
// too after values not above 0 become 0. `dataset_kind` is the source kind the caller resolved
// for the "dataset" property.
AiModelCall ai_model_call_from_props(std::string control, std::string action,
                                     std::vector<Json> args, const Json& props,
                                     std::string dataset_kind);

// The drawing pad of one control: 28 × 28 pixels, row-major, and its last classification.
struct DigitPad {
  std::vector<float> pixels;
  std::vector<std::pair<std::string, float>> probabilities;  // per class, in class order
  std::string predicted;
  std::string truth;
};

struct LossCurvePoint {
  uint64_t epoch = 0;
  float train_loss = 0, val_loss = 0, val_acc = 0;
};

// What is known of a backend a model could run on: the built-in CPU engine, or the external
// PyTorch worker, which this runtime never starts (only its absence is ever reported).
struct BackendProbe {
  std::string backend;
  std::string device;
  std::optional<std::string> note;
  std::optional<std::string> message;
  bool available = false;
  bool cuda_available = false;
  // Capabilities: inference, tracing, CUDA, training, fine-tuning, interventions.
  bool infer = false, trace = false, cuda = false, train = false, finetune = false,
       intervene = false;
  veskai_core::ImportTier tier = veskai_core::ImportTier::Unavailable;
};

// A proposed single-variable change of a trained model, kept until the body ends; approving
// it applies the edit as a new revision and proves the baseline weights unchanged.
struct RemixProposal {
  std::string proposal_id;
  std::string model_id;  // approval works on this model, whichever control asks
  std::string parent_rev;
  std::string summary, rationale, expected_metric;
  std::vector<veskai_core::Intervention> interventions;
  veskai_core::GraphEdit graph_edit;
  veskai_core::RunKind run_kind = veskai_core::RunKind::BatchTaste;
  uint64_t train_steps = 0;
  uint64_t seed = 42;
};

// The progress of one language-model training run, shared by the control's state and the
// worker; every access holds `mutex`.
struct LmTrainStatus {
  std::mutex mutex;
  std::optional<veskai_core::TensorMap> weights;  // newest weights not yet taken
  std::string state = "running";  // then "completed", "cancelled" or "failed"
  std::vector<LossCurvePoint> history;
  std::vector<veskai_core::AttentionTrace> traces;
  std::string weights_sha256;
  std::optional<std::string> error;
  std::shared_ptr<std::atomic<bool>> cancel;
  uint64_t epoch = 0, total_epochs = 0;
};

// The worker threads a language model started. Dropping them (or assigning over them) sets
// every cancel flag and joins, so no worker outlives the state that started it.
class LmWorkers {
 public:
  LmWorkers() = default;
  LmWorkers(LmWorkers&& other) noexcept = default;
  LmWorkers& operator=(LmWorkers&& other) noexcept;
  ~LmWorkers();
  void add(std::shared_ptr<std::atomic<bool>> cancel, std::thread thread);

 private:
  void cancel_and_join();
  std::vector<std::pair<std::shared_ptr<std::atomic<bool>>, std::thread>> workers_;
};

// The character-level language model of one AIModel control.
struct LmState {
  std::vector<char32_t> vocab;  // token id = index; ascending code points
  std::vector<uint64_t> tokens;  // the training part of the book
  std::vector<std::pair<std::vector<uint64_t>, std::vector<uint64_t>>> val_chunks;
  std::string book_name;
  std::vector<veskai_core::AttentionTrace> traces;
  std::string weights_sha256;
  veskai_core::TransformerConfig config;
  veskai_core::TensorMap params;
  uint64_t predict_count = 0;
  std::shared_ptr<LmTrainStatus> training;
  LmWorkers workers;  // last member: joined before the rest goes
};

// The lab of one desktop body. The workspace part (project root, models, dataset, experiment
// counter) is what the AI core's workspace operations work on.
struct AiModelState : veskai_core::Workspace {
  AiModelState(std::string project_root, std::string search_root);
  ~AiModelState();
  AiModelState(const AiModelState&) = delete;
  AiModelState& operator=(const AiModelState&) = delete;

  std::string search_root;  // searched for datasets before the project root
  // Dropping a run that still trains cancels it and waits for its thread.
  std::map<std::string, veskai_core::TrainingRun> training_runs;  // by session id
  std::map<std::string, std::string> active_sessions;             // control -> session id
  uint64_t session_counter = 0;
  std::map<std::string, std::vector<veskai_core::NodeTrace>> node_views;
  std::map<std::string, veskai_core::TensorMap> live_weights;
  std::map<std::string, bool> training_flags;
  std::map<std::string, std::vector<LossCurvePoint>> loss_curves;
  std::map<std::string, std::string> latest_experiments;
  std::map<std::string, DigitPad> digit_pads;
  uint64_t sample_counter = 0;
  std::optional<veskai_core::FrameWorker> frame_worker;
  uint64_t frame_counter = 0;
  uint64_t proposal_counter = 0, remix_counter = 0;
  std::map<std::string, RemixProposal> remix_proposals;  // by proposal id
  std::optional<BackendProbe> backend_probe;
  veskai_core::EnvManager env_manager;
  std::map<std::string, LmState> lm_states;  // by control name
};

// Runs one action for the call's control; one call at a time per state.
Result<Json> dispatch(AiModelState& state, const AiModelCall& call);

// The positive integers of a size text split at ",", " ", ";", "x" and "X", in order; pieces
// that are not positive integers are skipped.
std::vector<uint64_t> parse_size_list(std::string_view text);
// The widths in a hidden-layer text ("128,64", "128x64", "128 64", "128;64"); pieces that are
// not positive integers are skipped; nothing usable gives 16, 64, 16.
std::vector<uint64_t> parse_hidden_layers(std::string_view text);
// "sigmoid" gives Sigmoid; every other text Relu.
veskai_core::OpKind activation_op(std::string_view text);

// Classifies 784 pad pixels with the control's model and updates its pad and node view.
Result<Json> classify_pixels(AiModelState& state, const std::string& control,
                             std::vector<float> values);

}  // namespace vesk_runtime::ai_lab
