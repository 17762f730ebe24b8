// The sound presets of SoundSynth blocks.
#include "vesk-pal/text.h"
#include "veskgame/scene.h"

namespace veskgame {

// Matches the preset name, ignoring ASCII case, against a fixed table and returns the sound
// parameters of the first row that lists it, or a steady 440 sine when none does.
vesksound::SynthParams sound_synth_preset(std::string_view preset) {
  using vesksound::Waveform;
  struct Row {
    // A row with fewer than three names leaves the remaining pointers null, hence the null test in
    // the lookup.
    const char* names[3];
    Waveform waveform;
    float start, end, duration, attack, release, volume;
  };
  // In each row attack plus release equals duration, as in 0.01 + 0.15 = 0.16 for "jump".
  static constexpr Row kPresets[] = {
      {{"jump"}, Waveform::Square, 220, 660, 0.16f, 0.01f, 0.15f, 0.35f},
      {{"coin", "powerup"}, Waveform::Triangle, 880, 1320, 0.18f, 0.005f, 0.175f, 0.45f},
      {{"laser"}, Waveform::Saw, 960, 180, 0.15f, 0.005f, 0.145f, 0.35f},
      {{"explosion"}, Waveform::Noise, 180, 40, 0.45f, 0.01f, 0.44f, 0.55f},
      {{"click", "hit", "footstep"}, Waveform::Sine, 700, 480, 0.04f, 0.003f, 0.037f, 0.35f},
      {{"alarm"}, Waveform::Square, 800, 800, 0.25f, 0.01f, 0.24f, 0.3f},
  };
  const std::string name = vesk_pal::ascii_lower(preset);
  for (const Row& row : kPresets)
    for (const char* n : row.names)
      if (n && name == n)
        return {row.start, row.end, row.duration, row.attack, row.release, row.volume,
                row.waveform};
  return {440, 440, 0.2f, 0.01f, 0.19f, 0.5f, Waveform::Sine};
}

}  // namespace veskgame
