// "inspect_import", "resolve_hf" and "env_action": how far the system can work with an outside
// model, what a model-hub model is, and the Python environment manager's operations.
//
// Paths a script names are resolved inside the project folder only: an absolute path, or one
// that leaves the project (by ".." or through a link), is refused before anything is looked at,
// so a script cannot probe or read the rest of the machine. A name that exists nowhere in the
// project is a model-hub name and is judged by its text alone.
#include <cstdlib>
#include <filesystem>

#include "actions.h"
#include "vesk-pal/text.h"

namespace vesk_runtime::ai_lab::detail {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;
namespace fs = std::filesystem;

namespace {

// What resolve_project_path hands on: either something found in the project, or the script's own
// text left untouched so that it can be judged as a model-hub name.
struct ProjectPath {
  std::string path;  // the path inside the project, or the text as given
  bool exists = false;
};

// Judges the text itself rather than asking fs::path, so both styles are refused whatever the
// platform: "/x", "\x", "C:/x" and also the drive-relative "C:x".
bool is_absolute_text(std::string_view text) {
  if (!text.empty() && (text.front() == '/' || text.front() == '\\')) return true;
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// `inner` names `outer` or something below it (both normalised, compared by components).
bool within(const fs::path& outer, const fs::path& inner) {
  // Both paths are walked in step by whole components, so "/a/proj" holds "/a/proj/x" but not
  // "/a/project", which a plain text prefix test would let in.
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    // "/a/proj/" ends in an empty component that "/a/proj/x" lacks; comparing it would reject a
    // path that is inside.
    if (o->empty() && std::next(o) == outer.end()) break;  // trailing separator
    if (i == inner.end() || *o != *i) return false;
  }
  return true;
}

// fs::canonical follows links but fails on a missing path; the fallback is the absolute path with
// "." and ".." folded by text alone.
fs::path real_or_normal(const fs::path& p) {
  std::error_code ec;
  fs::path real = fs::canonical(p, ec);
  return ec ? fs::absolute(p, ec).lexically_normal() : real;
}

// Checks containment twice: first on the normalised text, then on the real location once the path
// is known to exist, since a link inside the project can point outside it. A missing name is no
// error here: it comes back with exists false and the caller decides what that means.
Result<ProjectPath> resolve_project_path(const AiModelState& state, const std::string& text) {
  const std::string refused = "导入路径必须在工程目录里：" + text;
  // A NUL would end the name early in system calls, so the path checked and the path opened could
  // differ.
  if (is_absolute_text(text) || text.find('\0') != std::string::npos) return fail(refused);
  std::string relative = text;
  // Outside Windows a backslash is an ordinary character, so "..\x" would count as one harmless
  // component unless it became "../x" first.
  for (char& c : relative)
    if (c == '\\') c = '/';
  std::error_code ec;
  const fs::path root =
      fs::absolute(state.project_root.empty() ? "." : state.project_root, ec).lexically_normal();
  // Empty text stands for the project root itself; root / "" would add a trailing separator.
  const fs::path joined = relative.empty() ? root : root / relative;
  if (ec || !within(root, joined.lexically_normal())) return fail(refused);
  if (!fs::exists(joined, ec)) return ProjectPath{text, false};
  // Both sides are resolved, because a project folder that is itself reached through a link would
  // otherwise not match its own files.
  if (!within(real_or_normal(root), real_or_normal(joined))) return fail(refused);
  return ProjectPath{joined.string(), true};
}

Json status_json(const EnvStatus& s) {
  Json reply;
  reply["env_id"] = s.env_id;
  reply["profile_id"] = s.profile_id;
  reply["state"] = env_state_text(s.state);
  reply["error_code"] = s.error_code;
  reply["mirror_url"] = s.mirror_url;
  reply["ai_diagnosis"] = s.ai_diagnosis;
  reply["recommended_action"] = recovery_action_text(s.recommended_action);
  reply["attempted_actions"] = s.attempted_actions;
  reply["log_tail"] = s.log;
  return reply;
}

}  // namespace

// Grades the target by its layout alone and opens none of its files, which is why tensor_count and
// sha256 are fixed at 0 and null. Unlike resolve_hf, it treats a name missing from the project as
// an error.
Result<Json> inspect_import(AiModelState& state, const AiModelCall& call, const Derived&) {
  const std::string text = arg_text_or(call, 0, "");
  if (text.empty()) return fail("请提供外部模型文件或目录路径");
  ProjectPath target = VESK_TRY(resolve_project_path(state, text));
  if (!target.exists) return fail("import target does not exist: " + target.path);
  ImportTier tier = ImportTier::Tier1InferOnly;
  std::string reason = "Standalone file without graph/recipe: Tier 1 (Inference Only).";
  if (is_folder(target.path)) {
    // The stricter layout is tested first, so a folder with manifest.fm, recipes and config.json
    // gets Tier 3. One with manifest.fm but no recipes or config.json stays at Tier 1.
    if (is_regular_file(target.path + "/manifest.fm") && is_folder(target.path + "/recipes")) {
      tier = ImportTier::Tier3TrainAndFinetune;
    } else if (is_regular_file(target.path + "/config.json")) {
      tier = ImportTier::Tier2InferAndObserve;
    }
    reason = cat("Classified directory as ", import_tier_text(tier), ".");
  } else if (!is_regular_file(target.path)) {
    // Reached by something that exists but is neither a folder nor a regular file, such as a pipe.
    return fail("import target does not exist: " + target.path);
  }
  Json reply;
  reply["path"] = target.path;
  reply["import_tier"] = import_tier_text(tier);
  reply["tensor_count"] = 0;
  reply["sha256"] = nullptr;
  reply["reason"] = reason;
  return reply;
}

Result<Json> resolve_hf(AiModelState& state, const AiModelCall& call, const Derived&) {
  ProjectPath source = VESK_TRY(resolve_project_path(state, arg_text(call, 0).value_or("")));
  // Strictly a JSON true: the number 1 or the text "true" leaves cuda off.
  const bool cuda = call.args.size() > 1 && call.args[1].is_boolean() && call.args[1].get<bool>();
  HfModelInfo info = VESK_TRY(classify_hf_model(source.path, cuda, source.exists));
  Json reply;
  reply["source"] = info.source;
  reply["revision"] = info.revision;
  reply["model_type"] = info.model_type;
  reply["architectures"] = info.architectures;
  reply["modality"] = modality_text(info.modality);
  reply["recommended_profile"] = info.recommended_profile;
  reply["estimated_download_mb"] = info.estimated_download_mb;
  reply["license"] = info.license;
  reply["has_safetensors"] = info.has_safetensors;
  reply["tensor_count"] = info.tensor_count;
  reply["import_tier"] = import_tier_text(info.import_tier);
  reply["device"] = info.device;
  reply["requires_auth"] = info.requires_auth;
  return reply;
}

// The third and fourth arguments change meaning with the command: source and device for deploy,
// error code and message for inject_failure, while recover takes the third as its action and
// diagnose reads neither.
Result<Json> env_action(AiModelState& state, const AiModelCall& call, const Derived&) {
  const std::string command = arg_text(call, 0).value_or("probe");
  const std::string env_id = arg_text(call, 1).value_or("hf_default");
  const std::string arg2 = arg_text(call, 2).value_or("");
  const std::string arg3 = arg_text(call, 3).value_or("");
  EnvManager& manager = state.env_manager;
  const HostProbe& host = manager.probe();
  if (command == "probe") {
    Json reply;
    reply["os"] = host.os;
    reply["arch"] = host.arch;
    reply["cpu_threads"] = host.cpu_threads;
    reply["nvidia_gpu"] = host.nvidia_gpu;
    reply["uv_available"] = host.uv_available;
    reply["uv_license"] = host.uv_license;
    return reply;
  }
  if (command == "deploy") {
    ProjectPath source = VESK_TRY(resolve_project_path(state, arg2));
    ManagedEnv env = VESK_TRY(
        manager.deploy(env_id, source.path, vesk_pal::ascii_iequals(arg3, "cuda"), source.exists));
    Json reply;
    reply["env_id"] = env.env_id;
    reply["profile_id"] = env.profile_id;
    reply["state"] = env_state_text(env.state);
    // An absent error code is sent as null, so the key is present in each deploy reply.
    reply["error_code"] = env.error_code ? Json(*env.error_code) : Json(nullptr);
    reply["mirror_url"] = env.mirror_url;
    reply["log_tail"] = env.log;
    return reply;
  }
  if (command == "inject_failure") {
    return status_json(manager.inject_failure(
        env_id, arg2.empty() ? "ERR_CUDA_DRIVER_MISSING" : arg2,
        arg3.empty() ? "Simulated deployment failure for recovery demo" : arg3));
  }
  if (command == "diagnose") return status_json(VESK_TRY(manager.diagnose(env_id)));
  if (command == "recover") {
    RecoveryOutcome out = VESK_TRY(manager.recover(env_id, arg2));
    Json reply;
    reply["env_id"] = out.env_id;
    reply["action"] = recovery_action_text(out.action);
    reply["previous_state"] = env_state_text(out.previous_state);
    reply["new_state"] = env_state_text(out.new_state);
    reply["profile_id"] = out.profile_id;
    reply["mirror_url"] = out.mirror_url;
    reply["message"] = out.message;
    return reply;
  }
  return fail("env_action 不支持命令 " + command);
}

}  // namespace vesk_runtime::ai_lab::detail
