// The synthesizer of effect sounds: a tone sweeping from one frequency to another, or
// low-passed noise, under an attack and release envelope, rendered into a mono clip.
#pragma once

#include <cstdint>

#include "vesksound/mixer.h"

namespace vesksound {

enum class Waveform : uint8_t { Sine = 0, Square = 1, Saw = 2, Triangle = 3, Noise = 4 };

struct SynthParams {
  float start_frequency = 440;  // Hz
  float end_frequency = 440;    // Hz
  float duration = 0.2f;        // s, held to [0.01, 10]
  float attack = 0.01f;         // s
  float release = 0.19f;        // s
  float volume = 0.5f;
  Waveform waveform = Waveform::Sine;
};

inline constexpr uint32_t kSynthRate = 48000;

// ⌊duration · 48000⌋ samples at 48000 Hz, one channel, each in [−1, 1]. The same parameters
// always give the same samples (the noise generator starts from a fixed seed).
SoundClip synthesize_sound(const SynthParams& params);

}  // namespace vesksound
