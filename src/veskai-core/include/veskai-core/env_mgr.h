// The bookkeeping and decision core of the Python worker environments: one host probe, one
// record per environment id, a minimal smoke test at deploy, a diagnosis of a failed
// environment into advice and one recommended recovery action, and recovery actions applied
// only from a fixed whitelist. It never runs an installer, a script or a download: apart from
// the two probe commands it starts nothing, and apart from the smoke test it reads no file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"

namespace veskai_core {

struct HostProbe {
  std::string os;    // of the build: "linux", "windows"
  std::string arch;  // of the build: "x86_64", "aarch64"
  std::string uv_source;
  std::string uv_license;
  uint64_t cpu_threads = 1;
  bool nvidia_gpu = false;
  bool uv_available = false;
};

enum class EnvState : uint8_t { NotInstalled, Installing, SmokeTesting, Ready, Failed };
const char* env_state_text(EnvState state);

enum class RecoveryAction : uint8_t {
  SwitchProfileCpu,
  RecreateVenv,
  ClearEnvCache,
  SwitchMirror,
  RerunSmokeTest
};
// "switch_profile_cpu", …: also the text a user asks for and the attempted-actions entry.
const char* recovery_action_text(RecoveryAction action);

struct ManagedEnv {
  std::string env_id;
  std::string profile_id;
  std::string mirror_url;
  std::vector<std::string> log;
  std::vector<std::string> attempted_actions;
  std::optional<std::string> model_dir;
  std::optional<std::string> error_code;
  bool cache_dirty = false;
  EnvState state = EnvState::NotInstalled;
};

struct EnvStatus {
  std::string env_id, profile_id, error_code, mirror_url;
  HostProbe host;
  std::vector<std::string> log, attempted_actions;
  std::string ai_diagnosis;
  EnvState state = EnvState::NotInstalled;
  RecoveryAction recommended_action = RecoveryAction::RerunSmokeTest;
};

struct RecoveryOutcome {
  std::string env_id;
  RecoveryAction action = RecoveryAction::RerunSmokeTest;
  EnvState previous_state = EnvState::NotInstalled, new_state = EnvState::NotInstalled;
  std::string profile_id, mirror_url, message;
};

// Runs a program with one argument for its exit status: true when it started and exited 0.
using ProbeCommand = std::function<bool(const std::string& program, const std::string& arg)>;
// "nvidia-smi -L" and "uv --version" through PATH, each given at most 5 s.
ProbeCommand default_probe_command();

struct EnvManager {
  EnvManager();

  // Settings: the public model hub, its mirror, and the host label that marks the mirror.
  std::string hub_endpoint = "https://huggingface.co";
  std::string mirror_endpoint = "https://hf-mirror.com";
  std::string mirror_label = "hf-mirror";
  ProbeCommand run_probe_command;

  std::optional<HostProbe> host;  // taken once, on the first operation
  std::map<std::string, ManagedEnv> envs;

  // Takes the host probe when none was taken yet.
  const HostProbe& probe();
  // `source` is already resolved by the caller; `local_folders` as for classify_hf_model.
  vesk_pal::Result<ManagedEnv> deploy(const std::string& env_id, const std::string& source,
                                      bool wants_cuda, bool local_folders = true);
  EnvStatus inject_failure(const std::string& env_id, const std::string& code,
                           const std::string& message);
  vesk_pal::Result<EnvStatus> diagnose(const std::string& env_id);
  vesk_pal::Result<RecoveryOutcome> recover(const std::string& env_id, std::string_view action);
};

}  // namespace veskai_core
