// The environment manager's decisions (probe once, smoke test, diagnosis, whitelist) and the
// model-hub classifier, on small folders of their own; the probe commands through PATH.
#include "veskai-core/env_mgr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "platform-process/quiet_run.h"
#include "temp_dir.h"
#include "vesk-pal/text.h"
#include "veskai-core/hf_import.h"
#include "veskai-core/safetensors.h"

namespace {

using namespace veskai_core;

// Managers made by manager() ask a recording stub instead of real tools, so their results don't
// depend on the GPU or programs of the machine running the tests. Files live in the temporary
// folder behind the inherited path() and write().
class EnvTest : public veskai_test::TempDirTest {
 protected:
  // A manager whose probe answers `gpu` for nvidia-smi and counts the commands it ran.
  EnvManager manager(bool gpu) {
    EnvManager m;
    // The lambda keeps the fixture's this pointer, so a manager must not outlive its test. Every
    // program other than nvidia-smi, uv included, is answered false.
    m.run_probe_command = [this, gpu](const std::string& program, const std::string& arg) {
      runs_.push_back(program + " " + arg);
      return program == "nvidia-smi" && gpu;
    };
    return m;
  }
  // Writes a file, making its folder first.
  void put(const std::string& name, const std::string& text) {
    // create_directories accepts a folder that already exists, so several files can be put into
    // one folder.
    std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
    write(name, text);
  }
  // Writes a well-formed archive of two-element tensors named t0, t1 and so on. Zero tensors still
  // gives a readable file, a different case from a missing or malformed one.
  void weights(const std::string& folder, size_t tensors) {
    std::filesystem::create_directories(path(folder));
    TensorMap map;
    for (size_t i = 0; i < tensors; ++i)
      map.emplace(vesk_pal::cat("t", i), *tensor_new({2}, {1.0f, 2.0f}));
    write(folder + "/model.safetensors", *safetensors_serialize(map));
  }
  // Commands in call order, as program and argument joined by a space; managers of one test share
  // this list.
  std::vector<std::string> runs_;
};

TEST_F(EnvTest, ProbeRunsOnceEvenForAFailingFirstOperation) {
  EnvManager m = manager(false);
  // Diagnosing an unknown id fails, yet it still triggers the probe, as the recorded commands
  // show.
  EXPECT_FALSE(m.diagnose("nope"));
  EXPECT_EQ(runs_, (std::vector<std::string>{"nvidia-smi -L", "uv --version"}));
  // Neither an explicit probe nor a deploy runs the commands again, so the count stays at two.
  m.probe();
  EXPECT_TRUE(m.deploy("a", "vit-base", false));
  EXPECT_EQ(runs_.size(), 2u);
  EXPECT_GE(m.host->cpu_threads, 1u);
  EXPECT_EQ(m.host->uv_license, "Apache-2.0 OR MIT");
}

TEST_F(EnvTest, DeploySmokeTests) {
  // The four folders cover two tensors, an archive with none, no weights file at all, and a
  // two-byte file too short for the eight-byte length that starts a safetensors file.
  weights("good", 2);
  weights("empty", 0);
  std::filesystem::create_directories(path("bare"));
  put("broken/model.safetensors", "xx");
  EnvManager m = manager(false);

  ManagedEnv good = *m.deploy("g", path("good"), false);
  EXPECT_EQ(good.state, EnvState::Ready);
  EXPECT_EQ(good.model_dir, path("good"));
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // hash after it unpinned.
  EXPECT_EQ(
      good.log[1].rfind("Smoke test passed: loaded 2 tensor(s) from model.safetensors (SHA ", 0),
      0u)
      << good.log[1];
  // A CUDA profile fails on a GPU-less host before the folder is looked at.
  ManagedEnv cuda = *m.deploy("c", path("good"), true);
  EXPECT_EQ(cuda.error_code, "ERR_CUDA_DRIVER_MISSING");
  EXPECT_EQ(cuda.profile_id, "torch24-cu121-base-lock");

  ManagedEnv bare = *m.deploy("b", path("bare"), false);
  EXPECT_EQ(bare.error_code, "ERR_WEIGHTS_MISSING");
  EXPECT_EQ(m.diagnose("b")->recommended_action, RecoveryAction::RerunSmokeTest);
  // Nothing was added to the folder in between, so the rerun reaches Ready without a weights file
  // being there.
  EXPECT_EQ(m.recover("b", "rerun_smoke_test")->new_state, EnvState::Ready);

  ManagedEnv empty = *m.deploy("e", path("empty"), false);
  // The archive parses, but holding no tensors counts as a corrupt cache, not as missing weights.
  EXPECT_EQ(empty.error_code, "ERR_CORRUPT_CACHE");
  EXPECT_EQ(empty.log.back(), "Smoke test failed: empty Safetensors archive.");
  ManagedEnv broken = *m.deploy("x", path("broken"), false);
  EXPECT_TRUE(broken.cache_dirty);
  // The first 19 characters are exactly the fixed prefix; the reason that follows is left open.
  EXPECT_EQ(broken.log.back().substr(0, 19), "Smoke test failed: ");

  // Judged by name only, a folder of that name is not looked at.
  ManagedEnv named = *m.deploy("n", path("bare"), false, false);
  // The same bare folder failed above with ERR_WEIGHTS_MISSING; only the last argument differs.
  EXPECT_EQ(named.state, EnvState::Ready);
  EXPECT_FALSE(named.model_dir);

  // Blanks alone count as an empty source, and a refused deploy must leave no record under its id.
  EXPECT_EQ(m.deploy("z", "  ", false).error(), "HF model source cannot be empty");
  EXPECT_FALSE(m.envs.contains("z"));

  // A second deploy under one id drops the first record's history.
  ASSERT_TRUE(m.recover("g", "recreate_venv"));
  EXPECT_TRUE(m.deploy("g", "vit", false)->attempted_actions.empty());
}

TEST_F(EnvTest, RecoveryIsWhitelistedAndFollowsTheTable) {
  EnvManager m = manager(false);
  // The id was never deployed: injecting a failure creates the record itself, on a CUDA profile
  // although this host has no GPU.
  EnvStatus s = m.inject_failure("d", "ERR_CORRUPT_CACHE", "boom");
  EXPECT_EQ(s.profile_id, "pytorch-cu121-lock");
  EXPECT_EQ(s.recommended_action, RecoveryAction::ClearEnvCache);

  // The action is trimmed before it is checked, so the message quotes it without the outer spaces.
  auto blocked = m.recover("d", " rm -rf / ");
  EXPECT_EQ(blocked.error(),
            "blocked non-whitelisted recovery action 'rm -rf /' (V1.0 allows only: "
            "switch_profile_cpu, recreate_venv, clear_env_cache, switch_mirror, rerun_smoke_test)");
  // A blocked action is not entered in the history.
  EXPECT_TRUE(m.envs.at("d").attempted_actions.empty());
  // The whitelist is checked before the id: an unknown id with a forbidden action reports the
  // block, and only an allowed action gets as far as the missing environment.
  EXPECT_EQ(m.recover("nobody", "x").error().substr(0, 8), "blocked ");
  EXPECT_EQ(m.recover("nobody", "recreate_venv").error(), "environment 'nobody' not found");

  EXPECT_EQ(m.recover("d", "switch_profile_cpu")->profile_id, "pytorch-cpu-lock");
  // The CPU profile rules out the GPU failure seen for "odd" below, which leaves the dirty cache
  // as the cause. Clearing the cache then lets the next rerun pass.
  EXPECT_EQ(m.recover("d", "rerun_smoke_test")->message,
            "Smoke test still failed: cache still dirty.");
  ASSERT_TRUE(m.recover("d", "clear_env_cache"));
  EXPECT_EQ(m.recover("d", "rerun_smoke_test")->new_state, EnvState::Ready);
  // Failed attempts are recorded as well, in order and with repeats kept.
  EXPECT_EQ(m.diagnose("d")->attempted_actions,
            (std::vector<std::string>{"switch_profile_cpu", "rerun_smoke_test", "clear_env_cache",
                                      "rerun_smoke_test"}));

  m.inject_failure("odd", "SOMETHING_ELSE", "x");
  // An error code outside the table falls back to a rerun of the smoke test.
  EXPECT_EQ(m.diagnose("odd")->recommended_action, RecoveryAction::RerunSmokeTest);
  EXPECT_EQ(m.recover("odd", "rerun_smoke_test")->message,
            "Smoke test still failed: CUDA profile requires NVIDIA GPU.");
  // A profile set by hand that is already free of CUDA keeps its name when switched to CPU, but
  // the state still moves to SmokeTesting.
  m.envs.at("odd").profile_id = "cpu-only";
  RecoveryOutcome same = *m.recover("odd", "switch_profile_cpu");
  EXPECT_EQ(same.profile_id, "cpu-only");
  EXPECT_EQ(same.new_state, EnvState::SmokeTesting);
  // Switching toggles: the first call selects the mirror, the second goes back to the hub.
  EXPECT_EQ(m.recover("odd", "switch_mirror")->mirror_url, m.mirror_endpoint);
  EXPECT_EQ(m.recover("odd", "switch_mirror")->mirror_url, m.hub_endpoint);
}

TEST_F(EnvTest, ClassifiesNamesByTheirWords) {
  struct Case {
    const char* source;
    const char* type;
    Modality modality;
    const char* profile;
  };
  // "image-gpt" carries words of two families and the image side wins, so the order of the rules
  // matters. A name with no known word ends as unknown on the base profile.
  const Case cases[] = {
      {"google/vit-base", "vit", Modality::ImageClassification, "torch24-cpu-vision-lock"},
      {"fast-model", "wav2vec2", Modality::AudioClassification, "torch24-cpu-audio-lock"},
      {"image-gpt", "vit", Modality::ImageClassification, "torch24-cpu-vision-lock"},
      {"Qwen/Qwen2-0.5B", "gpt2", Modality::TextGeneration, "torch24-cpu-text-lock"},
      {"plain", "unknown", Modality::Unknown, "torch24-cpu-base-lock"},
  };
  for (const Case& c : cases) {
    HfModelInfo info = *classify_hf_model(c.source, false);
    EXPECT_EQ(info.model_type, c.type) << c.source;
    EXPECT_EQ(info.modality, c.modality) << c.source;
    EXPECT_EQ(info.recommended_profile, c.profile) << c.source;
    // With only a name there are no files to inspect, so tier, authentication and size are the
    // same for all the rows.
    EXPECT_EQ(info.import_tier, ImportTier::Tier1InferOnly);
    EXPECT_TRUE(info.requires_auth);
    EXPECT_EQ(info.estimated_download_mb, 250u);
  }
  // An @ with nothing after it is no separator: it stays in the source, and the revision falls
  // back to main.
  HfModelInfo trailing = *classify_hf_model("name@", false);
  EXPECT_EQ(trailing.source, "name@");
  EXPECT_EQ(trailing.revision, "main");
  // Blanks are trimmed at both ends and on both sides of the @.
  HfModelInfo revised = *classify_hf_model(" org/name  @  v1.2 ", true);
  EXPECT_EQ(revised.source, "org/name");
  EXPECT_EQ(revised.revision, "v1.2");
  EXPECT_EQ(revised.device, "cuda");
  EXPECT_EQ(classify_hf_model(" \t ", false).error(), "HF model source cannot be empty");
}

TEST_F(EnvTest, ClassifiesLocalFoldersByTheirFiles) {
  // The number among the architectures must be skipped without failing the whole file, and the
  // model type is lowercased.
  put("v/config.json",
      R"({"model_type":"ViT","architectures":[7,"ViTForImageClassification"],"license":"mit"})");
  weights("v", 3);
  HfModelInfo v = *classify_hf_model(path("v"), false);
  EXPECT_EQ(v.model_type, "vit");
  EXPECT_EQ(v.architectures, std::vector<std::string>{"ViTForImageClassification"});
  EXPECT_EQ(v.license, "mit");
  EXPECT_EQ(v.tensor_count, 3u);
  // Three tiny tensors take far less than one MiB, so the estimate is raised to 1 instead of
  // showing 0.
  EXPECT_EQ(v.estimated_download_mb, 1u);
  EXPECT_EQ(v.import_tier, ImportTier::Tier2InferAndObserve);
  EXPECT_FALSE(v.requires_auth);

  // The folder's name contains gpt, but an existing folder is judged by its files, so the type
  // stays unknown.
  std::filesystem::create_directories(path("gpt-folder"));
  HfModelInfo bare = *classify_hf_model(path("gpt-folder"), false);
  EXPECT_EQ(bare.model_type, "unknown");
  EXPECT_EQ(bare.recommended_profile, "torch24-cpu-base-lock");

  put("big/config.json", R"({"architectures":["LlamaForCausalLM"]})");
  put("big/model.safetensors", std::string(2621440, 'x'));  // 2.5 MiB, not a valid file
  HfModelInfo big = *classify_hf_model(path("big"), false);
  // 2621440 / 1048576 is 2.5, cut down to 2. The unreadable weights give a tensor count of 0, not
  // an error.
  EXPECT_EQ(big.estimated_download_mb, 2u);
  EXPECT_EQ(big.tensor_count, 0u);
  // This config has no model_type, so the modality comes from the architecture name alone.
  EXPECT_EQ(big.modality, Modality::TextGeneration);

  // Unlike unreadable weights, a config that is cut short fails the classification, with an error
  // naming the file.
  put("bad/config.json", "{\"model_type\": ");
  std::string error = classify_hf_model(path("bad"), false).error();
  EXPECT_EQ(error.rfind("parse " + path("bad") + "/config.json: ", 0), 0u) << error;
}

TEST_F(EnvTest, ProbeCommandsAreFoundOnPathAndBounded) {
  put("bin/nvidia-smi", "#!/bin/sh\nexit 0\n");
  // A non-zero exit makes a program that is found count as false, a separate case from one that is
  // absent.
  put("bin/uv", "#!/bin/sh\nexit 3\n");
  for (const char* name : {"bin/nvidia-smi", "bin/uv"}) ::chmod(path(name).c_str(), 0755);
  const char* old = std::getenv("PATH");
  // Copied at once, because the setenv below may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("PATH", (path("bin") + ":" + saved).c_str(), 1);
  // The test's folder comes first in PATH, so its scripts win over installed programs of the same
  // name.
  ProbeCommand probe = default_probe_command();
  EXPECT_TRUE(probe("nvidia-smi", "-L"));
  EXPECT_FALSE(probe("uv", "--version"));
  EXPECT_FALSE(probe("no-such-program-here", "-x"));
  ::setenv("PATH", saved.c_str(), 1);

  // A child still running at the limit is killed and counts as false.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform_process::run_quietly("sleep", {"30"}, std::chrono::milliseconds(200)));
  // The bound is loose enough for a slow machine but below the 30 seconds of the sleep, so waiting
  // for the child to finish would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
