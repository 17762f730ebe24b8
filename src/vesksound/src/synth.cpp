// The effect-sound synthesizer.
#include "vesksound/synth.h"

#include <cmath>

namespace vesksound {

namespace {

constexpr float kTwoPi = 6.2831855f;
// A fixed seed makes equal parameters give equal noise.
constexpr uint32_t kNoiseSeed = 0x12345678u;

// v held to [lo, hi]; NaN takes `nan`.
float clamp_to(float v, float lo, float hi, float nan) {
  if (v != v) return nan;
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

SoundClip synthesize_sound(const SynthParams& p) {
  const float rate = static_cast<float>(kSynthRate);
  const float d = clamp_to(p.duration, 0.01f, 10.0f, 0.01f);
  const auto n = static_cast<std::size_t>(std::floor(d * rate));
  SoundClip clip;
  clip.sample_rate = kSynthRate;
  clip.channels = 1;
  clip.samples.resize(n);
  const float sweep = p.end_frequency - p.start_frequency;
  const float release = p.release > 1e-4f ? p.release : 1e-4f;
  float phase = 0;
  uint32_t state = kNoiseSeed;
  float y = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / rate;
    const float progress = t / d;
    const float f = p.start_frequency + sweep * (progress < 1 ? progress : 1.0f);
    phase += f / rate;
    // Keeps only the fraction of a cycle, so precision does not fade over a long sound.
    phase -= std::trunc(phase);
    float w = 0;
    switch (p.waveform) {
      case Waveform::Sine:
        w = std::sin(kTwoPi * phase);
        break;
      case Waveform::Square:
        w = phase < 0.5f ? 1.0f : -1.0f;
        break;
      case Waveform::Saw:
        w = 2 * phase - 1;
        break;
      case Waveform::Triangle:
        w = 1 - 4 * std::fabs(phase - 0.5f);
        break;
      case Waveform::Noise: {
        // A linear congruential step that wraps modulo 2^32; its top 24 bits are scaled to the
        // range from -1 up to just below 1.
        state = state * 1664525u + 1013904223u;
        const float white = static_cast<float>(state >> 8) * 0x1p-23f - 1;
        // One-pole low-pass filter whose coefficient follows the frequency: 500 gives 0.25, and
        // 1900 or more gives 0.95.
        y += (white - y) * clamp_to(f / 2000, 0.02f, 0.95f, 0.02f);
        w = y;
        break;
      }
    }
    float e;
    // During the attack the gain rises from 0 and the release is not applied: with attack 0.1, t
    // 0.05 gives 0.5.
    if (p.attack > t && p.attack > 0) {
      e = t / p.attack;
    } else {
      const float left = d - t > 0 ? d - t : 0.0f;
      // Full level until the last release seconds, then a straight fall: with a release of 0.2 and
      // 0.1 left, e is 0.5.
      e = left / release;
      if (e > 1) e = 1;
    }
    clip.samples[i] = clamp_to(w * e * p.volume, -1, 1, 0);
  }
  return clip;
}

}  // namespace vesksound
