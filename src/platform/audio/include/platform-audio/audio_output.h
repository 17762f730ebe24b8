// The sound device of the game audio: the default output for signed 16-bit little-endian
// stereo, fed by queueing whole buffers of 1024 frames (no callback).
//
// A buffer counts as free while fewer than three buffers' worth of bytes wait in the queue,
// so that three buffers stay queued. Without a usable device (no sound server, or SDL's dummy
// driver, which plays nothing) opening fails. SDL's audio subsystem is started by the first
// open device of the process and stopped with the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform_audio {

inline constexpr std::size_t kBufferFrames = 1024;
inline constexpr std::size_t kBufferBytes = kBufferFrames * 4;  // 2 channels × 16 bits
inline constexpr std::size_t kQueuedBuffers = 3;

class AudioOutput {
 public:
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Whether another buffer may be queued now.
  bool buffer_free() const;
  // Queues one buffer: kBufferFrames frames of left then right samples. The device starts
  // playing with the first buffer queued.
  bool write(const int16_t* frames);
  // Drops what is queued and not yet played.
  void reset();
  // Closes the device; the object then does nothing.
  void close();

 private:
  friend std::unique_ptr<AudioOutput> open_default_output(uint32_t rate);
  explicit AudioOutput(uint32_t device) : device_(device) {}
  uint32_t device_ = 0;
  bool playing_ = false;
};

// The default output device at `rate` frames per second, or none.
std::unique_ptr<AudioOutput> open_default_output(uint32_t rate);

// Frees what SDL keeps for the calling thread (its error text); for a thread of our own that
// used the device and is about to end, since SDL frees it only for threads it started.
void release_thread_state();

}  // namespace platform_audio
