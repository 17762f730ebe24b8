// The synthesizer, the soft knee and 16-bit conversion of the output, and WAV writing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "vesksound/output.h"
#include "vesksound/synth.h"
#include "vesksound/wav.h"

using namespace vesksound;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

SynthParams tone(Waveform w, float duration, float attack) {
  return {800, 800, duration, attack, 0.1f, 0.5f, w};
}

TEST(Synth, LengthsEnvelopeAndRepeatability) {
  EXPECT_EQ(synthesize_sound(tone(Waveform::Sine, 0, 0.01f)).samples.size(), 480u);
  EXPECT_EQ(synthesize_sound(tone(Waveform::Sine, 60, 0.01f)).samples.size(), 480000u);
  EXPECT_EQ(synthesize_sound(tone(Waveform::Sine, kNaN, 0.01f)).samples.size(), 480u);
  SoundClip clip = synthesize_sound(tone(Waveform::Square, 0.25f, 0.01f));
  EXPECT_EQ(clip.samples.size(), 12000u);
  EXPECT_EQ(clip.sample_rate, 48000u);
  EXPECT_EQ(clip.channels, 1u);
  // The envelope starts at 0 with an attack, and at full height without one.
  for (Waveform w : {Waveform::Sine, Waveform::Square, Waveform::Saw, Waveform::Triangle,
                     Waveform::Noise})
    EXPECT_EQ(synthesize_sound(tone(w, 0.1f, 0.01f)).samples[0], 0) << static_cast<int>(w);
  EXPECT_EQ(synthesize_sound(tone(Waveform::Square, 0.25f, 0)).samples[0], 0.5f);
  // The release runs out at the end; every sample lies in [−1, 1].
  SoundClip loud = synthesize_sound({100, 3000, 1, 0.1f, 0.5f, 40, Waveform::Saw});
  EXPECT_NEAR(loud.samples.back(), 0, 0.01f);
  for (float s : loud.samples) ASSERT_TRUE(s >= -1 && s <= 1);
  // The noise generator starts from the same seed every time.
  SynthParams noise{180, 40, 0.45f, 0.01f, 0.44f, 0.55f, Waveform::Noise};
  EXPECT_EQ(synthesize_sound(noise).samples, synthesize_sound(noise).samples);
  // Frequencies that are not numbers give silence, not NaN.
  for (float s : synthesize_sound({kNaN, 1, 0.1f, 0, 0.1f, 1, Waveform::Sine}).samples)
    ASSERT_EQ(s, 0);
}

TEST(Output, SoftKneeAndConversion) {
  EXPECT_EQ(soft_knee(0.95f), 0.95f);
  EXPECT_EQ(soft_knee(-0.5f), -0.5f);
  EXPECT_NEAR(soft_knee(0.96f), 0.9599f, 1e-4f);
  EXPECT_LT(soft_knee(2.0f), 1.0f);
  EXPECT_LT(soft_knee(1e30f), 1.0f);
  EXPECT_EQ(soft_knee(-2.0f), -soft_knee(2.0f));
  float previous = 0;
  for (float x = 0; x < 3; x += 0.0005f) {  // continuous and monotonic across the knee
    float y = soft_knee(x);
    ASSERT_GE(y, previous) << x;
    ASSERT_LT(y - previous, 0.001f) << x;
    previous = y;
  }
  struct Case {
    float in;
    int16_t out;
  };
  for (Case c : {Case{0.3f, 9830}, Case{-0.3f, -9830}, Case{1, 32767}, Case{2, 32767},
                 Case{-2, -32767}, Case{kNaN, 0}, Case{1e-5f, 0}})
    EXPECT_EQ(sample_to_pcm16(c.in), c.out) << c.in;
}

TEST(Wav, HeaderAndSamples) {
  SoundClip clip;
  clip.samples = {0.5f, -1.5f, 0.25f, 0};
  clip.channels = 2;
  clip.sample_rate = 22050;
  const std::string wav = encode_wav_pcm16(clip);
  ASSERT_EQ(wav.size(), 44u + 8);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  uint16_t channels;
  uint32_t rate, data;
  std::memcpy(&channels, wav.data() + 22, 2);
  std::memcpy(&rate, wav.data() + 24, 4);
  std::memcpy(&data, wav.data() + 40, 4);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(rate, 22050u);
  EXPECT_EQ(data, 8u);
  int16_t s[4];
  std::memcpy(s, wav.data() + 44, 8);
  EXPECT_EQ(s[0], 16383);
  EXPECT_EQ(s[1], -32767);
  EXPECT_EQ(s[2], 8191);
}

}  // namespace
