// The audio engine of a game view: the shared mixer played by one output thread.
#include <atomic>
#include <string>
#include <system_error>

#include "vesk-platform/log.h"
#include "vesk-ui/game.h"

namespace vesk_ui {

AudioEngine& AudioEngine::operator=(AudioEngine&& other) noexcept {
  if (this != &other) {
    vesksound::audio_output_stop(stop_, thread_);
    stop_ = std::move(other.stop_);
    mixing_ = std::move(other.mixing_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

std::optional<AudioEngine> audio_engine_start(const vesksound::SharedMixer& mixer) {
  uint32_t rate = 0;
  {
    auto guard = mixer.lock();
    if (guard.poisoned()) {
      vesk_platform::log_line("audio engine lock poisoned");
      return std::nullopt;
    }
    rate = guard->output_sample_rate;
  }
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto mixing = std::make_shared<std::atomic<bool>>(false);
  try {
    // The thread holds one handle of the mixer throughout: the lambda's moves into the call. The
    // init-capture matters: a plain capture of the const reference is a const member, which
    // `std::move` copies, so the thread would hold two handles.
    std::thread thread([mixer = vesksound::SharedMixer(mixer), stop, mixing, rate]() mutable {
      vesksound::name_output_thread();
      vesksound::audio_output_thread(std::move(mixer), std::move(stop), rate, std::move(mixing));
    });
    return AudioEngine(std::move(stop), std::move(mixing), std::move(thread));
  } catch (const std::system_error& e) {
    vesk_platform::log_line(std::string("failed to spawn audio thread: ") + e.what());
    return std::nullopt;
  }
}

}  // namespace vesk_ui
