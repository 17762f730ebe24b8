// The sound device over SDL2's queued audio.
#include "platform-audio/audio_output.h"

#include <SDL.h>

#include <cstring>
#include <mutex>

namespace platform_audio {

namespace {

// SDL's audio subsystem is process-wide: the open devices share one start, counted here.
std::mutex g_subsystem_mutex;
int g_subsystem_users = 0;

bool acquire_subsystem() {
  std::lock_guard<std::mutex> lock(g_subsystem_mutex);
  // A failed start leaves the count at 0, so the next open tries again.
  if (g_subsystem_users == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  ++g_subsystem_users;
  return true;
}

void release_subsystem() {
  std::lock_guard<std::mutex> lock(g_subsystem_mutex);
  if (g_subsystem_users > 0 && --g_subsystem_users == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

std::unique_ptr<AudioOutput> open_default_output(uint32_t rate) {
  // SDL takes the rate as an int, so larger values would turn negative.
  if (rate == 0 || rate > 0x7FFFFFFF) return nullptr;
  if (!acquire_subsystem()) return nullptr;
  // The driver is known only once the subsystem runs, so from here each failing path must give its
  // share back.
  const char* driver = SDL_GetCurrentAudioDriver();
  if (!driver || std::strcmp(driver, "dummy") == 0) {
    release_subsystem();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate);
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = static_cast<Uint16>(kBufferFrames);
  want.callback = nullptr;
  SDL_AudioSpec have{};
  // With no changes allowed, SDL converts to the hardware's format itself and the queue keeps the
  // requested one.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    release_subsystem();
    return nullptr;
  }
  return std::unique_ptr<AudioOutput>(new AudioOutput(device));
}

void release_thread_state() { SDL_TLSCleanup(); }

AudioOutput::~AudioOutput() { close(); }

bool AudioOutput::buffer_free() const {
  // The limit is 3 * 4096 = 12288 bytes: with 8192 waiting another buffer fits, with 12288 none
  // does.
  return device_ != 0 && SDL_GetQueuedAudioSize(device_) < kQueuedBuffers * kBufferBytes;
}

bool AudioOutput::write(const int16_t* frames) {
  if (device_ == 0) return false;
  if (SDL_QueueAudio(device_, frames, static_cast<Uint32>(kBufferBytes)) != 0) return false;
  // SDL opens devices paused.
  if (!playing_) {
    SDL_PauseAudioDevice(device_, 0);
    playing_ = true;
  }
  return true;
}

void AudioOutput::reset() {
  if (device_ != 0) SDL_ClearQueuedAudio(device_);
}

void AudioOutput::close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  // Zero marks the object closed, so the destructor after an explicit close() does not release the
  // subsystem twice.
  device_ = 0;
  release_subsystem();
}

}  // namespace platform_audio
