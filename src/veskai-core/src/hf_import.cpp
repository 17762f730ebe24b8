// Model-hub import classification: the folder's config and weights when the source is a local
// folder, name heuristics otherwise, then family, profile and tier by fixed rules.
#include "veskai-core/hf_import.h"

#include <nlohmann/json.hpp>

#include "file_io.h"
#include "vesk-pal/text.h"
#include "veskai-core/safetensors.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// Classifies a model source text into an HfModelInfo. classify_hf_model() splits off a revision,
// then fills the model type either from the folder's config and weights or from words in the name.
// Type and architectures together select a family, which sets the modality and the profile name;
// the tier depends on what was found in the folder.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (text.find(w) != std::string_view::npos) return true;
  return false;
}

// Compares whole strings, unlike contains_any(), so a type such as "vit_mae" does not count as
// "vit".
bool equals_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (text == w) return true;
  return false;
}

// A missing file, or JSON that is not an object, succeeds and leaves info as it was; malformed
// JSON is an error.
Status read_config(const std::string& folder, HfModelInfo& info) {
  const std::string path = folder + "/config.json";
  if (!is_regular_file(path)) return {};
  std::string text = VESK_TRY(read_file(path));
  nlohmann::json config;
  try {
    config = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The view is valid only while the exception lives, so the message is put together inside the
    // handler.
    std::string_view what = e.what();
    // The parser's texts start with "[json.exception.parse_error.101] "; the rest says it.
    if (size_t close = what.find("] "); what.starts_with("[json.") && close != what.npos)
      what.remove_prefix(close + 2);
    return fail(cat("parse ", path, ": ", what));
  }
  if (!config.is_object()) return {};
  // Lowercased because the family lists are in lower case. A field of an unexpected type is
  // skipped, not reported.
  if (auto it = config.find("model_type"); it != config.end() && it->is_string())
    info.model_type = vesk_pal::ascii_lower(it->get<std::string>());
  if (auto it = config.find("architectures"); it != config.end() && it->is_array())
    for (const auto& a : *it)
      if (a.is_string()) info.architectures.push_back(a.get<std::string>());
  if (auto it = config.find("license"); it != config.end() && it->is_string())
    info.license = it->get<std::string>();
  return {};
}

// Has no error result: has_safetensors records that the file exists, and the tensor count is set
// only if it also loads.
void read_weights(const std::string& folder, HfModelInfo& info) {
  const std::string path = folder + "/model.safetensors";
  uint64_t size = 0;
  if (!is_regular_file(path, &size)) return;
  info.has_safetensors = true;
  if (Result<LoadedSafetensors> loaded = safetensors_load(path))
    info.tensor_count = loaded->tensors.size();
  // Whole units of 1048576 bytes, rounded down but at least 1: 5000000 bytes give 4, and 1000
  // bytes give 1.
  info.estimated_download_mb = std::max<uint64_t>(size / 1048576, 1);
}

}  // namespace

const char* import_tier_text(ImportTier tier) {
  switch (tier) {
    case ImportTier::Unavailable:
      return "Unavailable";
    case ImportTier::Tier1InferOnly:
      return "Tier1InferOnly";
    case ImportTier::Tier2InferAndObserve:
      return "Tier2InferAndObserve";
    case ImportTier::Tier3TrainAndFinetune:
      return "Tier3TrainAndFinetune";
  }
  // Reached only for a value outside the enumerators; leaving out a default case lets compilers
  // warn about an unhandled new one.
  return "Unavailable";
}

const char* modality_text(Modality modality) {
  switch (modality) {
    case Modality::TextGeneration:
      return "TextGeneration";
    case Modality::ImageClassification:
      return "ImageClassification";
    case Modality::AudioClassification:
      return "AudioClassification";
    case Modality::Unknown:
      return "Unknown";
  }
  return "Unknown";
}

// Matches the marker that classify_hf_model() puts into the profile name when CUDA is wanted.
bool is_cuda_profile(std::string_view profile_id) {
  return profile_id.find("cu121") != std::string_view::npos;
}

Result<HfModelInfo> classify_hf_model(std::string_view source_text, bool wants_cuda,
                                      bool local_folders) {
  std::string_view text = vesk_pal::trim(source_text);
  if (text.empty()) return fail("HF model source cannot be empty");
  HfModelInfo info;
  info.source = std::string(text);
  info.revision = "main";
  // The first "@" splits the text: "org/net@v2" gives source "org/net" and revision "v2". With
  // nothing after it, as in "org/net@", the source keeps the sign and the revision stays "main".
  if (size_t at = text.find('@'); at != std::string_view::npos) {
    std::string_view revision = vesk_pal::trim(text.substr(at + 1));
    if (!revision.empty()) {
      info.source = std::string(vesk_pal::trim(text.substr(0, at)));
      info.revision = std::string(revision);
    }
  }
  // Tested after the split, so a folder can also be given with a revision.
  const bool folder = local_folders && is_folder(info.source);
  if (folder) {
    // A config error ends the classification here, before the weights are looked at.
    VESK_TRY(read_config(info.source, info));
    read_weights(info.source, info);
  } else {
    std::string name = vesk_pal::ascii_lower(info.source);
    // The first matching group wins, so "vit-gpt2" counts as an image model. A name that matches
    // none leaves the type empty and ends in the "base" family.
    if (contains_any(name, {"vit", "resnet", "convnext", "image"})) {
      info.model_type = "vit";
    } else if (contains_any(name, {"wav2vec", "whisper", "ast", "audio"})) {
      info.model_type = "wav2vec2";
    } else if (contains_any(name, {"gpt", "qwen", "llama", "bert"})) {
      info.model_type = "gpt2";
    }
  }

  std::string arch_text;
  for (size_t i = 0; i < info.architectures.size(); ++i)
    arch_text += cat(i ? " " : "", info.architectures[i]);
  // Lowercasing lets "LlamaForCausalLM" match "causallm"; the spaces keep a match from running
  // across two names.
  arch_text = vesk_pal::ascii_lower(arch_text);
  const std::string& type = info.model_type;
  std::string family = "base";
  // Either the exact type or part of an architecture name is enough, and audio is tried before
  // vision and vision before text. Type "bert" with an image classification architecture is
  // therefore vision.
  if (equals_any(type, {"wav2vec2", "hubert", "whisper", "audio_spectrogram_transformer", "ast"}) ||
      contains_any(arch_text, {"audioclassification"})) {
    family = "audio";
    info.modality = Modality::AudioClassification;
  } else if (equals_any(type, {"vit", "resnet", "convnext", "mobilenet_v2", "swin", "deit"}) ||
             contains_any(arch_text, {"imageclassification"})) {
    family = "vision";
    info.modality = Modality::ImageClassification;
  } else if (equals_any(type, {"gpt2", "llama", "qwen2", "qwen", "mistral", "opt", "bert", "t5"}) ||
             contains_any(arch_text, {"causallm", "sequenceclassification"})) {
    family = "text";
    info.modality = Modality::TextGeneration;
  }
  // For example "torch24-cu121-vision-lock", or "torch24-cpu-base-lock" when no family matched.
  info.recommended_profile = cat("torch24-", wants_cuda ? "cu121" : "cpu", "-", family, "-lock");
  info.device = wants_cuda ? "cuda" : "cpu";
  // Architectures come only from a folder's config, so a source known just by name stays at
  // Tier1InferOnly. Tier3TrainAndFinetune is not assigned here.
  info.import_tier = folder && info.has_safetensors && !info.architectures.empty()
                         ? ImportTier::Tier2InferAndObserve
                         : ImportTier::Tier1InferOnly;
  info.requires_auth = !folder;
  return info;
}

}  // namespace veskai_core
