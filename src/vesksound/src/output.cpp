// The output thread: mixing buffers under the mixer's lock and queueing them on the device.
#include "vesksound/output.h"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform-audio/audio_output.h"

namespace vesksound {

namespace {

constexpr float kKnee = 0.95f;
// Adds up with kKnee to 1, the level the curve in soft_knee approaches.
constexpr float kKneeWidth = 0.05f;
constexpr float kBelowOne = 0x1.fffffep-1f;  // the largest float below 1
constexpr auto kIdleSleep = std::chrono::milliseconds(5);

}  // namespace

void name_output_thread() {
  // Linux keeps 15 bytes of a thread's name.
  const std::string name = std::string(kOutputThreadName).substr(0, 15);
  pthread_setname_np(pthread_self(), name.c_str());
}

float soft_knee(float x) {
  const float a = std::fabs(x);
  if (!(a > kKnee)) return x;
  float bent = kKnee + kKneeWidth * std::tanh((a - kKnee) / kKneeWidth);
  // For loud input tanh rounds to 1, so this cap is what keeps the result below 1.
  if (bent > kBelowOne) bent = kBelowOne;
  return x < 0 ? -bent : bent;
}

int16_t sample_to_pcm16(float x) {
  if (x != x) return 0;
  x = x < -1 ? -1.0f : (x > 1 ? 1.0f : x);
  // 0.5 gives 16383.5, which the cast cuts to 16383; -1 gives -32767.
  float v = x * 32767.0f;
  v = v < -32768.0f ? -32768.0f : (v > 32767.0f ? 32767.0f : v);
  return static_cast<int16_t>(v);
}

bool audio_output_thread(SharedMixer mixer, StopFlag stop, uint32_t rate, MixingFlag mixing) {
  using platform_audio::kBufferFrames;
  auto device = platform_audio::open_default_output(rate);
  if (!device) {
    platform_audio::release_thread_state();
    return false;
  }
  if (mixing) mixing->store(true, std::memory_order_release);
  std::vector<float> mix(2 * kBufferFrames, 0.0f);
  std::vector<int16_t> pcm(2 * kBufferFrames, 0);
  while (!stop->load(std::memory_order_acquire)) {
    bool wrote = false;
    for (std::size_t buffer = 0; buffer < platform_audio::kQueuedBuffers; ++buffer) {
      if (!device->buffer_free()) continue;
      {
        // The lock covers only the mixing and the knee. Conversion and the device write run after
        // the guard is gone, so other holders wait less.
        auto guard = mixer.lock();
        // An exception under the lock may have left the mixer half changed, so silence is played
        // instead.
        if (guard.poisoned()) {
          std::fill(mix.begin(), mix.end(), 0.0f);
        } else {
          mixer_mix(*guard, mix.data(), kBufferFrames);
          for (float& s : mix) s = soft_knee(s);
        }
      }
      for (std::size_t i = 0; i < mix.size(); ++i) pcm[i] = sample_to_pcm16(mix[i]);
      device->write(pcm.data());
      wrote = true;
    }
    // Sleeps only after a pass that found no free buffer.
    if (!wrote) std::this_thread::sleep_for(kIdleSleep);
  }
  device->reset();
  device->close();
  if (mixing) mixing->store(false, std::memory_order_release);
  platform_audio::release_thread_state();
  return true;
}

// The store must come before the join, as the thread leaves its loop only on seeing the flag.
void audio_output_stop(const StopFlag& stop, std::thread& thread) {
  if (stop) stop->store(true, std::memory_order_release);
  if (thread.joinable()) thread.join();
}

}  // namespace vesksound
