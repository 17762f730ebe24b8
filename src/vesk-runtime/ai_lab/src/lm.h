// What the language-model actions share: finding and cutting the book, the newest training
// result taken into the state, and the texts of ids.
#pragma once

#include <string>
#include <vector>

#include "actions.h"

namespace vesk_runtime::ai_lab::detail {

constexpr uint64_t kLmStepsPerEpoch = 140;

struct LmBootstrap {
  LmState state;
  Json summary;
};

// A new state from the book (named, or found in the bases' ai/datasets/books folders) and a
// model-size text.
Result<LmBootstrap> load_book_corpus(const std::string& search_root,
                                     const std::string& project_root, const std::string& control,
                                     const std::string& book_name, const std::string& size_text,
                                     uint64_t seed);
// The control's state, made from the automatically found book when it has none.
Result<LmState*> ensure_lm_state(AiModelState& state, const AiModelCall& call);
// Takes the newest weights, traces and digest of the state's training run.
void sync_lm_state(LmState& lm);

Result<Json> lm_bootstrap(AiModelState& state, const AiModelCall& call);
Result<Json> lm_train(AiModelState& state, const AiModelCall& call);
Result<Json> lm_stop(AiModelState& state, const AiModelCall& call);
Result<Json> lm_poll(AiModelState& state, const AiModelCall& call);
Result<Json> lm_predict(AiModelState& state, const AiModelCall& call);
Result<Json> lm_save(AiModelState& state, const AiModelCall& call);
Result<Json> lm_load(AiModelState& state, const AiModelCall& call);

}  // namespace vesk_runtime::ai_lab::detail
