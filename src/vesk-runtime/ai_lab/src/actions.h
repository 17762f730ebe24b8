// What the lab's actions share: the values the dispatcher derives once per call, the argument
// readers, the small steps several actions run, and the handlers of the action table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk-runtime-ai-lab/ai_lab.h"

namespace vesk_runtime::ai_lab::detail {

using Status = vesk_pal::Status;

struct Derived {
  veskai_core::OpKind activation;
  std::vector<uint64_t> hidden;
  bool cnn = false;
};

using Action = Result<Json> (*)(AiModelState&, const AiModelCall&, const Derived&);

// Argument i when it is a JSON string / a non-negative integer.
std::optional<std::string> arg_text(const AiModelCall& call, size_t i);
std::optional<uint64_t> arg_u64(const AiModelCall& call, size_t i);
// Argument i when it is any JSON number, as f32.
std::optional<float> arg_f32(const AiModelCall& call, size_t i);
// The text of argument i, or `fallback` when it is missing, not a text or empty.
std::string arg_text_or(const AiModelCall& call, size_t i, const std::string& fallback);
// An optional f32 as a number, or null when absent or not finite.
Json f32_json(const std::optional<float>& v);

// A file's bytes, or the system's error text.
Result<std::string> read_text(const std::string& path);
// A folder, or a regular file, after following links.
bool is_folder(const std::string& path);
bool is_regular_file(const std::string& path);

// An f32 as the JSON number of its shortest decimal text; null when not finite.
Json f32_json(float v);
// The model reads 1 × 28 × 28 images rather than 784 flat pixels.
bool has_digit_image_input(const veskai_core::ModelGraph& graph);
// The dataset's class label of a sample, or the label number when it has none.
std::string truth_label(const veskai_core::InMemoryDataset& dataset, uint64_t label);

// Synthetic digits 1–9 when no dataset is loaded, then the MLP when the control has no model.
Status ensure_mlp_ready(AiModelState& state, const std::string& control,
                        const std::vector<uint64_t>& hidden, const veskai_core::OpKind& activation,
                        uint64_t seed);
struct CnnGeometry {
  uint64_t channels = 1, height = 28, width = 28, classes = 10;
};
CnnGeometry cnn_geometry(const veskai_core::InMemoryDataset* dataset);
// A fresh model for the control: the CNN from the loaded dataset's geometry, else the MLP.
Result<veskai_core::ModelEntry*> create_control_model(AiModelState& state, const AiModelCall& call,
                                                      const Derived& derived);
void refresh_node_views(AiModelState& state, const std::string& control, uint64_t seed);
void record_taste_views(AiModelState& state, const std::string& control,
                        const veskai_core::TasteResult& result);
void clear_view_caches(AiModelState& state, const std::string& control);

Result<Json> bootstrap(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> shape(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> train(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> stop(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> poll(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> clear_pad(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> predict(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> sample_image(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> video_step(AiModelState& state, const AiModelCall& call, const Derived& derived);

Result<Json> save(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> load(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> select_backend(AiModelState& state, const AiModelCall& call, const Derived& derived);

Result<Json> taste(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> cut_neuron(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> boost_neuron(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> patch_weight(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> clear_interventions(AiModelState& state, const AiModelCall& call,
                                 const Derived& derived);
Result<Json> insert_noise_on_edge(AiModelState& state, const AiModelCall& call,
                                  const Derived& derived);

Result<Json> group_submodel(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> toggle_submodel(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> fork_tree(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> checkout(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> undo(AiModelState& state, const AiModelCall& call, const Derived& derived);

Result<Json> propose_remix(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> approve_remix(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> rollback_remix(AiModelState& state, const AiModelCall& call, const Derived& derived);

Result<Json> analyze(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> final_evaluate(AiModelState& state, const AiModelCall& call, const Derived& derived);

Result<Json> inspect_import(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> resolve_hf(AiModelState& state, const AiModelCall& call, const Derived& derived);
Result<Json> env_action(AiModelState& state, const AiModelCall& call, const Derived& derived);

// Every method of a language-model control.
Result<Json> transformer_action(AiModelState& state, const AiModelCall& call);

}  // namespace vesk_runtime::ai_lab::detail
