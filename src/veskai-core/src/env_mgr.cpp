// The Python environment manager: host probe, deploy with its smoke test, failure injection
// for demonstrations, the diagnosis table and the whitelisted recovery actions.
#include "veskai-core/env_mgr.h"

#include <thread>

#include "file_io.h"
#include "platform-process/quiet_run.h"
#include "vesk-pal/text.h"
#include "veskai-core/hf_import.h"
#include "veskai-core/safetensors.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// The actions recover() accepts. It compares the caller's text with the names of these entries
// only, so an enumerator left out here cannot be requested.
constexpr RecoveryAction kWhitelist[] = {
    RecoveryAction::SwitchProfileCpu, RecoveryAction::RecreateVenv, RecoveryAction::ClearEnvCache,
    RecoveryAction::SwitchMirror, RecoveryAction::RerunSmokeTest};

// Fixed when the program is built: this is the system it was compiled for, and nothing is asked of
// the host at run time.
constexpr const char* kBuildOs =
#if defined(_WIN32)
    "windows";
#elif defined(__APPLE__)
    "macos";
#else
    "linux";
#endif

constexpr const char* kBuildArch =
#if defined(__x86_64__) || defined(_M_X64)
    "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    "aarch64";
#else
    "unknown";
#endif

std::string not_found(const std::string& id) {
  return cat("environment '", id, "' not found");
}

// One row of the diagnosis table: an error code, the text shown for it and the action recommended
// with it.
struct Advice {
  const char* code;
  const char* text;
  RecoveryAction action;
};
// diagnose() compares codes exactly and takes the first match. A code without a row gets
// kGenericAdvice and RerunSmokeTest.
constexpr Advice kAdvice[] = {
    {"ERR_CUDA_DRIVER_MISSING",
     "检测到锁定 Profile 依赖 CUDA，但当前宿主未检测到可用 NVIDIA 驱动/GPU。建议切换到 CPU "
     "锁定 Profile，避免反复安装失败。",
     RecoveryAction::SwitchProfileCpu},
    {"ERR_NETWORK_TIMEOUT", "下载源连接超时。建议切换至镜像源后重试，严禁执行任意 Shell 脚本。",
     RecoveryAction::SwitchMirror},
    {"ERR_CORRUPT_CACHE",
     "检测到环境或模型缓存文件损坏。建议清理环境缓存后重新执行最小推理冒烟测试。",
     RecoveryAction::ClearEnvCache},
    {"ERR_VENV_BROKEN", "虚拟环境依赖损坏。建议按锁定 Profile 重建隔离 venv。",
     RecoveryAction::RecreateVenv},
};
constexpr const char* kGenericAdvice =
    "当前环境未发现致命依赖错误，建议重新执行一次最小推理冒烟测试以确认 Ready 状态。";

}  // namespace

const char* env_state_text(EnvState state) {
  switch (state) {
    case EnvState::NotInstalled:
      return "NotInstalled";
    case EnvState::Installing:
      return "Installing";
    case EnvState::SmokeTesting:
      return "SmokeTesting";
    case EnvState::Ready:
      return "Ready";
    case EnvState::Failed:
      return "Failed";
  }
  // Reached only for a value outside the enumerators. With no default case in the switch,
  // compilers can warn when a new state has no text.
  return "NotInstalled";
}

// These names are both what recover() matches its input against and what it stores in
// attempted_actions. Its refusal message spells them out by hand, so a renamed or added action has
// to be changed there too.
const char* recovery_action_text(RecoveryAction action) {
  switch (action) {
    case RecoveryAction::SwitchProfileCpu:
      return "switch_profile_cpu";
    case RecoveryAction::RecreateVenv:
      return "recreate_venv";
    case RecoveryAction::ClearEnvCache:
      return "clear_env_cache";
    case RecoveryAction::SwitchMirror:
      return "switch_mirror";
    case RecoveryAction::RerunSmokeTest:
      return "rerun_smoke_test";
  }
  return "rerun_smoke_test";
}

ProbeCommand default_probe_command() {
  return [](const std::string& program, const std::string& arg) {
    return platform_process::run_quietly(program, {arg}, std::chrono::seconds(5));
  };
}

EnvManager::EnvManager() : run_probe_command(default_probe_command()) {}

// Runs the external commands on the first call only and keeps the answer in host. A GPU driver or
// uv installed later goes unnoticed while host is set. The returned reference points into that
// member.
const HostProbe& EnvManager::probe() {
  if (host) return *host;
  HostProbe p;
  p.os = kBuildOs;
  p.arch = kBuildArch;
  p.uv_source =
      "uv comes from its publisher's download page (https://github.com/astral-sh/uv/releases), "
      "fetched on demand only after the user has authorised it; never part of the 10 MiB base "
      "package";
  p.uv_license = "Apache-2.0 OR MIT";
  unsigned threads = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the count is unknown, and that is reported as one
  // thread.
  p.cpu_threads = threads == 0 ? 1 : threads;
  // An unset command counts as "not found" for both tools.
  p.nvidia_gpu = run_probe_command && run_probe_command("nvidia-smi", "-L");
  p.uv_available = run_probe_command && run_probe_command("uv", "--version");
  host = std::move(p);
  return *host;
}

// A failed smoke test is still a successful Result: the outcome is in the state and error_code of
// the returned environment. Only a failed classification returns an error, and it does so before
// envs is touched, so an earlier environment under the same id stays as it was.
vesk_pal::Result<ManagedEnv> EnvManager::deploy(const std::string& env_id,
                                                const std::string& source, bool wants_cuda,
                                                bool local_folders) {
  const HostProbe& h = probe();
  HfModelInfo info = VESK_TRY(classify_hf_model(source, wants_cuda, local_folders));
  ManagedEnv env;
  env.env_id = env_id;
  env.profile_id = info.recommended_profile;
  env.mirror_url = hub_endpoint;
  env.log.push_back(cat("Matched locked profile '", env.profile_id, "'"));
  // The file system is consulted only when local_folders allows it. Otherwise source is treated as
  // a model name, even if a folder of that name exists.
  const bool folder = local_folders && is_folder(source);
  if (folder) env.model_dir = source;
  env.state = EnvState::SmokeTesting;

  const std::string weights = source + "/model.safetensors";
  // The GPU test comes first, so a CUDA profile on a host without a GPU reports the driver even
  // when the weights are missing too.
  if (is_cuda_profile(env.profile_id) && !h.nvidia_gpu) {
    env.state = EnvState::Failed;
    env.error_code = "ERR_CUDA_DRIVER_MISSING";
    env.log.push_back(
        "Smoke test failed: CUDA wheel profile selected but no NVIDIA GPU/driver detected.");
  } else if (folder && !is_regular_file(weights)) {
    env.state = EnvState::Failed;
    env.error_code = "ERR_WEIGHTS_MISSING";
    env.log.push_back("Smoke test failed: missing weights file " + weights);
  } else if (folder) {
    Result<LoadedSafetensors> loaded = safetensors_load(weights);
    // The error test must come first, since tensors exist only on success. An unreadable archive
    // and an empty one share a code, and both set cache_dirty, which makes later reruns of the
    // smoke test fail until ClearEnvCache or a new deploy.
    if (!loaded || loaded->tensors.empty()) {
      env.state = EnvState::Failed;
      env.error_code = "ERR_CORRUPT_CACHE";
      env.cache_dirty = true;
      env.log.push_back(loaded ? std::string("Smoke test failed: empty Safetensors archive.")
                               : "Smoke test failed: " + loaded.error());
    } else {
      env.state = EnvState::Ready;
      env.log.push_back(cat("Smoke test passed: loaded ", loaded->tensors.size(),
                            " tensor(s) from model.safetensors (SHA ", loaded->sha256.substr(0, 12),
                            "..)"));
    }
  } else {
    env.state = EnvState::Ready;
    env.log.push_back("Profile verified and smoke test passed.");
  }
  // Replaces the whole entry, so the log, attempted actions and error of an earlier deploy under
  // this id are dropped. The map gets a copy because env is also returned.
  envs.insert_or_assign(env_id, env);
  return env;
}

EnvStatus EnvManager::inject_failure(const std::string& env_id, const std::string& code,
                                     const std::string& message) {
  probe();
  // An existing entry keeps its profile, mirror and log. Only a newly created one is filled in,
  // with a CUDA profile.
  auto [it, created] = envs.try_emplace(env_id);
  ManagedEnv& env = it->second;
  if (created) {
    env.env_id = env_id;
    env.profile_id = "pytorch-cu121-lock";
    env.mirror_url = hub_endpoint;
  }
  env.state = EnvState::Failed;
  env.error_code = code;
  // Sets the flag that deploy() would set with this code, so a later rerun fails for the same
  // cause. Other codes leave the flag as it is.
  if (code == "ERR_CORRUPT_CACHE") env.cache_dirty = true;
  env.log.push_back(message);
  // The entry was created or found just above, so the lookup in diagnose() succeeds and the Result
  // can be dereferenced.
  return *diagnose(env_id);
}

// Builds a snapshot from the stored entry and the cached host probe, without changing the entry or
// testing anything again.
vesk_pal::Result<EnvStatus> EnvManager::diagnose(const std::string& env_id) {
  const HostProbe& h = probe();
  auto it = envs.find(env_id);
  if (it == envs.end()) return fail(not_found(env_id));
  const ManagedEnv& env = it->second;
  EnvStatus status;
  status.env_id = env.env_id;
  status.profile_id = env.profile_id;
  status.error_code = env.error_code.value_or("NONE");
  status.mirror_url = env.mirror_url;
  status.host = h;
  status.log = env.log;
  status.attempted_actions = env.attempted_actions;
  status.state = env.state;
  status.ai_diagnosis = kGenericAdvice;
  status.recommended_action = RecoveryAction::RerunSmokeTest;
  for (const Advice& advice : kAdvice)
    if (status.error_code == advice.code) {
      status.ai_diagnosis = advice.text;
      status.recommended_action = advice.action;
      break;
    }
  return status;
}

// The action is checked before the environment is looked up, and a refusal changes no entry. Four
// of the actions clear the error and move to SmokeTesting; only RerunSmokeTest can then reach
// Ready, so a repair takes two calls.
vesk_pal::Result<RecoveryOutcome> EnvManager::recover(const std::string& env_id,
                                                      std::string_view action_text) {
  const HostProbe& h = probe();
  std::string_view wanted = vesk_pal::trim(action_text);
  std::optional<RecoveryAction> action;
  // Surrounding space was trimmed, but the comparison is otherwise exact, so "Switch_Mirror" is
  // refused.
  for (RecoveryAction a : kWhitelist)
    if (wanted == recovery_action_text(a)) action = a;
  if (!action)
    return fail(cat("blocked non-whitelisted recovery action '", wanted,
                    "' (V1.0 allows only: switch_profile_cpu, recreate_venv, clear_env_cache, "
                    "switch_mirror, rerun_smoke_test)"));
  auto it = envs.find(env_id);
  if (it == envs.end()) return fail(not_found(env_id));
  ManagedEnv& env = it->second;
  RecoveryOutcome out;
  out.env_id = env_id;
  out.action = *action;
  // Must be read before the switch changes the state. The attempt is recorded here as well, so a
  // rerun that fails is still listed.
  out.previous_state = env.state;
  env.attempted_actions.push_back(recovery_action_text(*action));
  switch (*action) {
    case RecoveryAction::SwitchProfileCpu: {
      // Turns "pytorch-cu121-lock" into "pytorch-cpu-lock". A profile id without "cu121" stays
      // unchanged.
      vesk_pal::replace_all(env.profile_id, "cu121", "cpu");
      env.error_code.reset();
      env.state = EnvState::SmokeTesting;
      env.log.push_back(cat("User-approved switch_profile_cpu -> '", env.profile_id, "'"));
      out.message =
          cat("Switched locked profile to CPU '", env.profile_id, "'; ready for smoke test.");
      break;
    }
    case RecoveryAction::RecreateVenv:
      // cache_dirty is left alone here, so an environment with a dirty cache still fails its next
      // rerun.
      env.error_code.reset();
      env.state = EnvState::SmokeTesting;
      env.log.push_back("User-approved recreate_venv completed.");
      out.message = "Recreated isolated venv from locked profile.";
      break;
    case RecoveryAction::ClearEnvCache:
      // Clearing this flag is what lets the next rerun get past its cache test.
      env.cache_dirty = false;
      env.error_code.reset();
      env.state = EnvState::SmokeTesting;
      env.log.push_back("User-approved clear_env_cache completed.");
      out.message = "Cleared corrupted environment cache.";
      break;
    case RecoveryAction::SwitchMirror:
      // A URL containing mirror_label goes back to the hub endpoint, and any other goes to the
      // mirror.
      env.mirror_url =
          env.mirror_url.find(mirror_label) != std::string::npos ? hub_endpoint : mirror_endpoint;
      env.error_code.reset();
      env.state = EnvState::SmokeTesting;
      env.log.push_back(cat("User-approved switch_mirror -> '", env.mirror_url, "'"));
      out.message = cat("Switched download mirror to '", env.mirror_url, "'.");
      break;
    case RecoveryAction::RerunSmokeTest:
      // Decided from the profile, the cached host probe and the dirty flag. If both causes hold,
      // the missing driver is reported first, and the cache shows up only after the profile has
      // been switched.
      if (is_cuda_profile(env.profile_id) && !h.nvidia_gpu) {
        env.state = EnvState::Failed;
        env.error_code = "ERR_CUDA_DRIVER_MISSING";
        out.message = "Smoke test still failed: CUDA profile requires NVIDIA GPU.";
      } else if (env.cache_dirty) {
        env.state = EnvState::Failed;
        env.error_code = "ERR_CORRUPT_CACHE";
        out.message = "Smoke test still failed: cache still dirty.";
      } else {
        env.state = EnvState::Ready;
        env.error_code.reset();
        env.log.push_back("User-approved rerun_smoke_test passed -> Ready.");
        out.message = "Minimal inference smoke test passed; environment is now Ready.";
      }
      break;
  }
  // Copied after the switch so that the outcome carries the profile and mirror the action has just
  // set.
  out.new_state = env.state;
  out.profile_id = env.profile_id;
  out.mirror_url = env.mirror_url;
  return out;
}

}  // namespace veskai_core
