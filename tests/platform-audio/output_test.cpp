// The output thread on SDL's disk driver, which writes every queued byte to a file: the real
// thread, mixing and 16-bit conversion, checked byte by byte; the dummy driver as "no
// device"; and tolva-game audio-out with its thread name and its prompt end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform-audio/audio_output.h"
#include "run_program.h"
#include "vesksound/output.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using vesksound::SharedMixer;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<int16_t> samples_of(const std::string& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// The file without its buffers of pure silence: those the device played while nothing was
// queued (before the first buffer, and whenever the thread fell behind).
std::string without_silent_buffers(const std::string& bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += platform_audio::kBufferBytes) {
    std::string block = bytes.substr(at, platform_audio::kBufferBytes);
    if (block.find_first_not_of('\0') != std::string::npos) out += block;
  }
  return out;
}

std::string use_disk_driver(const std::string& name) {
  const std::string path = testing::TempDir() + name;
  std::filesystem::remove(path);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  return path;
}

struct Running {
  vesksound::StopFlag stop = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  bool opened = false;
  Running(SharedMixer mixer, uint32_t rate) {
    thread = std::thread([this, mixer, rate] {
      opened = vesksound::audio_output_thread(mixer, stop, rate);
    });
  }
};

TEST(OutputThread, DiskDriverGetsTheMixByteForByte) {
  const std::string path = use_disk_driver("mix.raw");
  // A clip that is never silent, loud enough at volume 1.5 to cross the knee.
  auto clip = std::make_shared<vesksound::SoundClip>();
  for (int i = 0; i < 3000; ++i) clip->samples.push_back(0.2f + 0.7f * static_cast<float>(i % 100) / 100);
  vesksound::Mixer m;
  m.clips["ramp"] = clip;
  ASSERT_TRUE(vesksound::mixer_play(m, "ramp", vesksound::SoundBus::Sfx, 1.5f, false));
  SharedMixer mixer = vesksound::shared_mixer_new(std::move(m));
  Running run(mixer, 48000);
  // The clip is mixed into three buffers; they are stopped once the driver has written them
  // all, not after a fixed time that a loaded machine may overrun.
  for (auto until = std::chrono::steady_clock::now() + 20s;
       std::chrono::steady_clock::now() < until &&
       without_silent_buffers(read_file(path)).size() < 3 * platform_audio::kBufferBytes;)
    std::this_thread::sleep_for(5ms);
  const auto t0 = std::chrono::steady_clock::now();
  vesksound::audio_output_stop(run.stop, run.thread);
  // A stop that waited for the queue to play out, or for a long sleep, would take seconds; the
  // flag, the join and SDL's close take tens of milliseconds, more on a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  ASSERT_TRUE(run.opened);
  EXPECT_TRUE(mixer.lock()->voices.empty());

  const std::string bytes = read_file(path);
  ASSERT_EQ(bytes.size() % platform_audio::kBufferBytes, 0u);
  std::vector<int16_t> want;
  for (std::size_t i = 0; i < 3 * platform_audio::kBufferFrames; ++i) {
    float mixed = i < clip->samples.size() ? clip->samples[i] * 1.5f : 0;
    int16_t s = vesksound::sample_to_pcm16(vesksound::soft_knee(mixed));
    want.push_back(s);
    want.push_back(s);
  }
  const std::vector<int16_t> got = samples_of(without_silent_buffers(bytes));
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(got, want);
  EXPECT_EQ(*std::max_element(got.begin(), got.end()),
            vesksound::sample_to_pcm16(vesksound::soft_knee(0.893f * 1.5f)));
}

TEST(OutputThread, PoisonedMixerPlaysSilence) {
  const std::string path = use_disk_driver("poisoned.raw");
  vesksound::Mixer m;
  m.clips["one"] = std::make_shared<vesksound::SoundClip>(vesksound::SoundClip{{1, 1, 1, 1}, 48000, 1});
  vesksound::mixer_play(m, "one", vesksound::SoundBus::Sfx, 1, true);
  SharedMixer mixer = vesksound::shared_mixer_new(std::move(m));
  try {
    auto guard = mixer.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  Running run(mixer, 48000);
  // Three buffers played, however long the machine takes to start the device.
  for (auto until = std::chrono::steady_clock::now() + 20s;
       std::chrono::steady_clock::now() < until &&
       read_file(path).size() < 3 * platform_audio::kBufferBytes;)
    std::this_thread::sleep_for(5ms);
  vesksound::audio_output_stop(run.stop, run.thread);
  ASSERT_TRUE(run.opened);
  const std::string bytes = read_file(path);
  EXPECT_GE(bytes.size(), 3 * platform_audio::kBufferBytes);
  EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos);
  EXPECT_EQ(mixer.lock()->voices.size(), 1u);  // the poisoned mixer is left alone
}

TEST(OutputThread, NoDeviceEndsAtOnce) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_FALSE(platform_audio::open_default_output(48000));
  const auto t0 = std::chrono::steady_clock::now();
  Running run(vesksound::shared_mixer_new({}), 48000);
  run.thread.join();
  EXPECT_FALSE(run.opened);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  EXPECT_FALSE(platform_audio::open_default_output(0));  // a mixer rate of 0 opens nothing
}

// Starts tolva-game audio-out with the environment given, and returns its pid.
pid_t spawn_audio_out(const std::vector<std::string>& env, const std::string& seconds) {
  std::vector<std::string> args = {std::string(TOLVA_BIN_DIR) + "/tolva-game", "audio-out", "alarm",
                                   "--seconds", seconds};
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> all(env);
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "SDL_", 4) != 0) all.emplace_back(*e);
  for (auto& e : all) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool has_thread_named(pid_t pid, const std::string& name) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string comm = read_file(task.path().string() + "/comm");
    if (comm == name + "\n") return true;
  }
  return false;
}

TEST(AudioOut, PlaysTheAlarmOnTheDiskDriver) {
  const std::string path = testing::TempDir() + "alarm.raw";
  // The clip's 12000 frames (0.25 s), then only zeros to the end of the file. The disk driver
  // plays a buffer of silence whenever the output thread fell behind: those are left out of
  // the clip. A run whose device time was too short to show 0.1 s of zeros after the clip (the
  // machine was that slow) shows nothing and is made again.
  std::size_t tail = 0;
  for (int attempt = 0; attempt < 5 && tail <= 4800; ++attempt) {
    std::filesystem::remove(path);
    auto r = tolva_test::run_program(
        "/usr/bin/env", {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + path,
                         std::string(TOLVA_BIN_DIR) + "/tolva-game", "audio-out", "alarm",
                         "--seconds", "0.6"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "played=true\n");
    const std::string bytes = read_file(path);
    ASSERT_EQ(bytes.size() % 4, 0u);
    const std::vector<int16_t> raw = samples_of(bytes);
    std::size_t raw_last = 0;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
      if (raw[i] != 0) raw_last = i / 2;
    tail = raw.size() / 2 - raw_last;
    const std::vector<int16_t> s = samples_of(without_silent_buffers(bytes));
    int16_t peak = 0;
    std::size_t first = s.size(), last = 0;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
      ASSERT_EQ(s[i], s[i + 1]) << i;
      peak = std::max<int16_t>(peak, s[i]);
      if (s[i] != 0) {
        first = std::min(first, i / 2);
        last = i / 2;
      }
    }
    EXPECT_NEAR(peak, 9830, 40);
    ASSERT_LT(first, s.size());
    EXPECT_LE(last - first, 12000u);
    EXPECT_GT(last - first, 11000u);
  }
  EXPECT_GT(tail, 4800u);
}

TEST(AudioOut, ThreadNameAndPromptEnd) {
  const std::string path = testing::TempDir() + "named.raw";
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = spawn_audio_out({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + path}, "0.6");
  ASSERT_GT(pid, 0);
  // The thread is looked for until the program ends: it lives for the whole 0.6 s wait, however
  // late the program got going.
  bool named = false;
  int status = 0;
  pid_t ended = 0;
  while (!named && (ended = waitpid(pid, &status, WNOHANG)) == 0) {
    named = has_thread_named(pid, "vesksound-waveo");
    if (!named) std::this_thread::sleep_for(2ms);
  }
  if (ended == 0) waitpid(pid, &status, 0);
  const auto elapsed = std::chrono::steady_clock::now() - t0;
  EXPECT_TRUE(named);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The 0.6 s wait, the start of the program and the stop (flag and join): a stop that let the
  // queue play out or missed the flag would take seconds; a loaded machine adds some to a start.
  EXPECT_LT(elapsed, 3s);

  const auto t1 = std::chrono::steady_clock::now();
  auto r = tolva_test::run_program(
      "/usr/bin/env", {"SDL_AUDIODRIVER=dummy", std::string(TOLVA_BIN_DIR) + "/tolva-game",
                       "audio-out", "alarm", "--seconds", "0.6"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "played=false device=none\n");
  EXPECT_LT(std::chrono::steady_clock::now() - t1, 2s);
  EXPECT_EQ(tolva_test::run_program("tolva-game", {"audio-out", "alarm", "--seconds", "-1"}).exit_code, 2);
}

}  // namespace
