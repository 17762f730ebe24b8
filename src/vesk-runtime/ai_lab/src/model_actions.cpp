// "save", "load" and "select_backend": the manifest round trip with its digest check, and the
// choice between the built-in CPU engine and the external PyTorch worker.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "actions.h"
#include "vesk-pal/text.h"
#include "veskai-core/init.h"
#include "veskai-core/safetensors.h"
#include "veskai-core/validate.h"
#include "veskai-core/weights.h"

namespace vesk_runtime::ai_lab::detail {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;

namespace {

constexpr uint64_t kWorkerParamThreshold = 200000;

bool is_executable_file(const std::string& path) {
  return is_regular_file(path) && ::access(path.c_str(), X_OK) == 0;
}

// The script host's interpreter rule: TOLVA_PYTHON when it names an executable, else the first
// python3 on PATH.
std::optional<std::string> find_python() {
  if (const char* chosen = std::getenv("TOLVA_PYTHON");
      chosen && *chosen && is_executable_file(chosen))
    return std::string(chosen);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (true) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    // GCC 12 at -O3 sees an overlapping copy in this string concatenation (its bug 105329: the
    // string's insert inlined with a length it cannot bound); the strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    if (dir.empty()) dir = ".";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    if (std::string candidate = dir + "/python3"; is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

BackendProbe native_backend_info() {
  BackendProbe p;
  p.backend = "native_cpu_f32";
  p.device = "cpu";
  p.available = true;
  p.infer = true;
  p.trace = true;
  p.cuda = false;
  p.train = true;
  p.finetune = true;
  p.intervene = true;
  p.tier = ImportTier::Tier3TrainAndFinetune;
  return p;
}

// The worker is never started here: with an interpreter and a worker script the probe says the
// worker is unavailable in that interpreter, without either the default text.
BackendProbe worker_probe(const AiModelState& state) {
  BackendProbe p;
  p.backend = "pytorch_worker";
  p.device = "unavailable";
  const std::string worker = state.project_root + "/ai/worker.py";
  if (!is_regular_file(worker) || !find_python())
    p.message = "No CPython interpreter with worker.py found.";
  return p;
}

const char* flag(bool v) {
  return v ? "true" : "false";
}

}  // namespace

Result<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::string(std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return fail(std::string(std::strerror(errno)));
  return text.str();
}

Result<Json> save(AiModelState& state, const AiModelCall& call, const Derived&) {
  ModelEntry* model = workspace_model_get(state.models, call.control);
  if (!model) return fail(cat("model '", call.control, "' not found"));
  const std::string dir = model_dir(state.project_root, call.control);
  VESK_TRY(write_manifest(dir + "/manifest.fm", model->manifest));
  Json reply;
  reply["saved"] = true;
  reply["path"] = dir;
  reply["current_rev"] = model->manifest.current_rev;
  reply["baseline_sha256"] = model->manifest.baseline_weights_sha256;
  return reply;
}

namespace {

// The preset graph of saved weights: a CNN when they hold "conv1.weight", else an MLP, with the
// layer widths (and the CNN's input channels and classes) their tensors have; only the
// activation, which has no weights, comes from the control. The weights must then fit it
// tensor for tensor, else the model would fail at its first pass.
Result<PresetModel> saved_preset(const AiModelCall& call, const Derived& derived,
                                 const TensorMap& weights) {
  const bool cnn = weights.contains("conv1.weight");
  auto out_features = [&](const std::string& name) -> std::optional<uint64_t> {
    auto it = weights.find(name);
    if (it == weights.end() || it->second.shape().empty()) return std::nullopt;
    return it->second.shape()[0];
  };
  std::vector<uint64_t> widths;
  for (uint64_t j = 1;; ++j) {
    std::optional<uint64_t> width = out_features(cat(cnn ? "conv" : "fc", j, ".weight"));
    if (!width) break;
    widths.push_back(*width);
  }
  if (widths.empty()) widths = derived.hidden;
  PresetModel preset;
  if (cnn) {
    const Shape& first = weights.at("conv1.weight").shape();
    const uint64_t channels = first.size() == 4 ? first[1] : 1;
    const uint64_t classes = out_features("head.weight").value_or(10);
    preset = VESK_TRY(cnn_model_preset(call.control, channels, 28, 28, widths, classes, derived.activation));
  } else {
    preset = VESK_TRY(mlp_model_preset(call.control, widths, derived.activation));
  }
  WeightsSnapshot expected = VESK_TRY(init_graph_weights(preset.graph, call.seed));
  const std::string refused = cat("manifest.fm for '", call.control, "' names weights that do not fit its model");
  for (const auto& [name, tensor] : *expected.weights) {
    auto it = weights.find(name);
    if (it == weights.end() || it->second.shape() != tensor.shape())
      return fail(cat(refused, ": tensor '", name, "'", it == weights.end() ? " is missing" : " has another shape"));
  }
  if (weights.size() != expected.weights->size()) return fail(cat(refused, ": it holds tensors the model has not"));
  return preset;
}

}  // namespace

// A model the workspace does not hold yet but whose folder has a manifest is one an earlier run
// saved: it is taken back as saved, without writing anything. Creating it first would write a
// new first revision over the manifest and load that instead of the saved weights. Only a
// folder without a manifest gets a new model, which then loads the manifest it wrote.
Result<Json> load(AiModelState& state, const AiModelCall& call, const Derived& derived) {
  const std::string dir = model_dir(state.project_root, call.control);
  const bool restore =
      !state.models.contains(call.control) && is_regular_file(dir + "/manifest.fm");
  if (!restore && !state.models.contains(call.control)) {
    if (derived.cnn) {
      VESK_TRY(create_cnn_model(state, call.control, 1, 28, 28, derived.hidden, 10,
                                derived.activation, call.seed));
    } else {
      VESK_TRY(
          create_mlp_model(state, call.control, derived.hidden, derived.activation, call.seed));
    }
  }
  Result<std::string> text = read_text(dir + "/manifest.fm");
  if (!text) return fail("read manifest.fm: " + text.error());
  ManifestFields fields = read_manifest(*text);
  if (fields.baseline_weights_file.empty())
    return fail(cat("manifest.fm for '", call.control, "' missing baseline_weights_file"));
  const std::string weights = VESK_TRY(model_file_path(dir, fields.baseline_weights_file));
  LoadedSafetensors loaded = VESK_TRY(safetensors_load(weights));
  if (!fields.baseline_weights_sha256.empty() && fields.baseline_weights_sha256 != loaded.sha256)
    return fail(cat("baseline weights SHA-256 mismatch for '", call.control,
                    "': manifest=", fields.baseline_weights_sha256, " disk=", loaded.sha256));
  WeightsSnapshot snapshot = VESK_TRY(weights_snapshot_new(std::move(loaded.tensors)));
  ModelEntry* model = nullptr;
  if (restore) {
    PresetModel preset = VESK_TRY(saved_preset(call, derived, *snapshot.weights));
    model = VESK_TRY(restore_saved_model(state, call.control, std::move(preset), fields,
                                         std::move(snapshot), loaded.sha256));
    clear_view_caches(state, call.control);
  } else {
    model = workspace_model_get(state.models, call.control);
    if (!model) return fail(cat("model '", call.control, "' not initialized"));
    model->weights = WorkingWeights(std::move(snapshot));
    if (!fields.current_rev.empty()) model->manifest.current_rev = fields.current_rev;
    model->manifest.baseline_weights_file = fields.baseline_weights_file;
    model->manifest.baseline_weights_sha256 = loaded.sha256;
  }
  Json reply;
  reply["loaded"] = true;
  reply["current_rev"] = model->manifest.current_rev;
  reply["baseline_sha256"] = loaded.sha256;
  return reply;
}

Result<Json> select_backend(AiModelState& state, const AiModelCall& call, const Derived&) {
  const std::string lowered =
      vesk_pal::ascii_lower(vesk_pal::trim(arg_text(call, 0).value_or("auto")));
  const char* requested = lowered == "pytorch" || lowered == "torch" ? "pytorch"
                          : lowered == "auto"                        ? "auto"
                                                                     : "native";
  const std::string_view kind = requested;
  if (!state.backend_probe && kind != "native") state.backend_probe = worker_probe(state);

  ModelEntry* model = workspace_model_get(state.models, call.control);
  if (!model) return fail(cat("model '", call.control, "' not found"));
  Result<GraphCheck> check = graph_validate(model->graph);
  const uint64_t params = check ? check->param_count : 0;

  const std::optional<BackendProbe>& probe = state.backend_probe;
  BackendProbe selected;
  std::string reason;
  if (kind == "auto") {
    if (probe && probe->available && (params > kWorkerParamThreshold || probe->cuda_available)) {
      selected = *probe;
      reason = cat("Auto routed to external PyTorch Worker (CUDA=", flag(probe->cuda_available),
                   ", params=", params, ").");
    } else {
      selected = native_backend_info();
      reason =
          cat("Auto routed to Native CPU backend (", params, " params; fast zero-IPC execution).");
    }
  } else if (kind == "pytorch") {
    selected = *probe;
    if (probe->available) {
      reason = cat("Explicitly selected external PyTorch Worker on device '", probe->device,
                   "' (CUDA=", flag(probe->cuda_available), ").");
    } else {
      reason =
          probe->message.value_or("PyTorch Worker unavailable in configured Python interpreter.");
    }
  } else {
    selected = native_backend_info();
    reason = cat("Explicitly selected Native CPU backend (", params,
                 " params, zero external dependency).");
  }
  if (selected.available) {
    model->manifest.backend = selected.backend;
    VESK_TRY(write_manifest(model_dir(state.project_root, call.control) + "/manifest.fm",
                            model->manifest));
  }
  Json reply;
  reply["requested"] = requested;
  reply["selected"] = selected.backend;
  reply["available"] = selected.available;
  reply["device"] = selected.device;
  reply["cuda_available"] = selected.cuda_available;
  reply["reason"] = reason;
  return reply;
}

}  // namespace vesk_runtime::ai_lab::detail
