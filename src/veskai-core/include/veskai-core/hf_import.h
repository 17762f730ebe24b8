// Classifying a model from the public model hub, or a local copy of one, before it is deployed
// into a worker environment: its family, the locked profile that suits it, its download size
// and how far this system can work with it. Never touches the network: a local folder is read
// through its "config.json" and "model.safetensors", anything else is judged by its name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"

namespace veskai_core {

enum class ImportTier : uint8_t {
  Unavailable = 0,
  Tier1InferOnly = 1,
  Tier2InferAndObserve = 2,
  Tier3TrainAndFinetune = 3
};
const char* import_tier_text(ImportTier tier);

enum class Modality : uint8_t {
  TextGeneration = 0,
  ImageClassification = 1,
  AudioClassification = 2,
  Unknown = 3
};
const char* modality_text(Modality modality);

struct HfModelInfo {
  std::string source;    // name or folder, revision suffix removed
  std::string revision;  // after "@", "main" by default
  std::string model_type = "unknown";
  std::vector<std::string> architectures;
  Modality modality = Modality::Unknown;
  std::string recommended_profile;  // "torch24-cpu-vision-lock"
  uint64_t estimated_download_mb = 250;
  std::string license = "see model card";
  bool has_safetensors = false;
  uint64_t tensor_count = 0;
  ImportTier import_tier = ImportTier::Tier1InferOnly;
  std::string device;  // "cuda" or "cpu"
  bool requires_auth = true;
};

// `source` is "name", "name@revision" or a folder. With `local_folders` false the source is
// judged by its name even when a folder of that name exists (callers that resolved the text
// against a folder of their own and found nothing there).
vesk_pal::Result<HfModelInfo> classify_hf_model(std::string_view source, bool wants_cuda,
                                                bool local_folders = true);

// A locked profile whose wheels need CUDA.
bool is_cuda_profile(std::string_view profile_id);

}  // namespace veskai_core
