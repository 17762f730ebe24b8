// The output thread that plays a shared mixer on the default sound device: 16-bit stereo at
// the mixer's rate, three buffers of 1024 frames kept queued, each refilled by mixing every
// voice under the mixer's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "vesksound/shared.h"

namespace vesksound {

using StopFlag = std::shared_ptr<std::atomic<bool>>;
// Raised by the output thread while it mixes on an open device, lowered when it stops: whoever
// else would advance the mixer's voices leaves them to the thread while it is up.
using MixingFlag = std::shared_ptr<std::atomic<bool>>;

// The name the program gives the output thread in its log; the operating system, which holds
// 15 bytes, is given its first 15 ("vesksound-waveo").
inline constexpr const char* kOutputThreadName = "vesksound-waveout";
// Names the calling thread after kOutputThreadName (for the starter to call inside the thread).
void name_output_thread();

// Mix samples above 0.95 in magnitude are bent onto a soft knee that stays continuous and
// below 1: sign(x)·(0.95 + 0.05·tanh((|x| − 0.95)/0.05)), at most the float just below 1.
float soft_knee(float x);
// A mix sample as a 16-bit one: clamped to [−1, 1], times 32767, truncated towards 0; NaN is 0.
int16_t sample_to_pcm16(float x);

// The thread body: plays until the stop flag is set, then resets and closes the device.
// Returns at once when no device opens; the result says whether one did. `mixing`, when given,
// is up from the device's opening to the thread's end.
bool audio_output_thread(SharedMixer mixer, StopFlag stop, uint32_t rate, MixingFlag mixing = nullptr);
// Sets the stop flag and joins the thread (a thread that is not joinable is left alone).
void audio_output_stop(const StopFlag& stop, std::thread& thread);

}  // namespace vesksound
