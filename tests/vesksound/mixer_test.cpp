// The mixer: voices and their pool, events, advancing, the per-frame mixing rule with its
// gains, the snapshot text and the shared mixer's poisoning.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "vesksound/mixer.h"
#include "vesksound/shared.h"

using namespace vesksound;

namespace {

// Exercises the mixer through its free functions on a plain Mixer value. Clips are registered by
// name, playing one adds a voice and an event, and voices then move on either through
// mixer_advance, which produces no samples, or through mixer_mix, which fills a buffer. Both drop
// voices that have finished. Most clips hold the constant 1, so a mixed sample equals the gain
// applied to it. The last test puts the same mixer behind a lock shared between handles.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The sample count is frames times channels, so a clip with 0 channels also has no samples,
// whatever frame count is given.
ClipHandle constant_clip(std::size_t frames, float value = 1, uint16_t channels = 1) {
  auto clip = std::make_shared<SoundClip>();
  clip->samples.assign(frames * channels, value);
  clip->channels = channels;
  return clip;
}

Mixer mixer_with(std::string name, ClipHandle clip) {
  Mixer m;
  m.clips[std::move(name)] = std::move(clip);
  return m;
}

TEST(Mixer, NewMixerValues) {
  Mixer m;
  EXPECT_EQ(m.output_sample_rate, 48000u);
  EXPECT_EQ(m.master_volume, 1);
  // Later tests count on these values: Sfx at 1 leaves the placement gains visible as they are,
  // and Ui at 0.8 enters the expected samples in MixingFrames.
  EXPECT_EQ(m.bus_volumes, (std::array<float, 4>{0.7f, 1, 1, 0.8f}));
  EXPECT_EQ(m.listener_right, (Point3{1, 0, 0}));
  EXPECT_EQ(audio_snapshot_text(m), "AudioSnapshot:\n    frame = 0\n    active_voices = 0\n");
  EXPECT_STREQ(sound_bus_name(SoundBus::Voice), "voice");
  EXPECT_EQ(sound_bus_from_name("ui"), SoundBus::Ui);
  // Bus names are matched with their case.
  EXPECT_FALSE(sound_bus_from_name("UI"));
}

TEST(Mixer, PlayClampsAndUnknownClipsChangeNothing) {
  Mixer m = mixer_with("beep", constant_clip(10));
  EXPECT_FALSE(mixer_play(m, "boop", SoundBus::Sfx, 1, false));
  EXPECT_TRUE(m.voices.empty());
  EXPECT_TRUE(m.events.empty());
  ASSERT_TRUE(mixer_play_voice(m, "beep", SoundBus::Ui, 5, 0.1f, true, Spatial::none()));
  ASSERT_TRUE(mixer_play_voice(m, "beep", SoundBus::Ui, kNaN, kNaN, true, Spatial::none()));
  // Volume 5 is cut to 2 and pitch 0.1 is raised to 0.25. NaN must not reach the voice either: it
  // becomes volume 0 and pitch 0.25.
  EXPECT_EQ(m.voices[0].volume, 2);
  EXPECT_EQ(m.voices[0].pitch, 0.25f);
  EXPECT_EQ(m.voices[1].volume, 0);
  EXPECT_EQ(m.voices[1].pitch, 0.25f);
  EXPECT_EQ(m.events.size(), 2u);
}

TEST(Mixer, The65thVoiceEvictsTheOldestThatIsNotMusic) {
  Mixer m = mixer_with("beep", constant_clip(10));
  ASSERT_TRUE(mixer_play(m, "beep", SoundBus::Bgm, 1, true));
  // With the music voice already in place, the last of these 64 plays is the 65th voice. It pushes
  // out the first Sfx voice, although the music is older.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(mixer_play(m, "beep", SoundBus::Sfx, 1, true));
  EXPECT_EQ(m.voices.size(), 64u);
  EXPECT_EQ(m.voices[0].bus, SoundBus::Bgm);
  EXPECT_EQ(m.overflow_count, 1u);
  const std::string text = audio_snapshot_text(m);
  const std::string tail = "    Warning w0:\n        kind = voice_pool_overflow\n        count = 1\n";
  // Comparing the end of the text also proves that the warning comes last.
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // A pool full of music grows past 64 rather than cut the music.
  Mixer music = mixer_with("song", constant_clip(10));
  for (int i = 0; i < 66; ++i) mixer_play(music, "song", SoundBus::Bgm, 1, true);
  // The 65th and 66th voices each count as an overflow even though no voice was removed for them.
  EXPECT_EQ(music.voices.size(), 66u);
  EXPECT_EQ(music.overflow_count, 2u);
}

TEST(Mixer, EventLogKeepsTheNewest) {
  Mixer m = mixer_with("beep", constant_clip(10));
  for (int i = 0; i < 40; ++i) {
    std::string name = "c";
    name += std::to_string(i);
    m.clips[name] = m.clips["beep"];
    mixer_play(m, name, SoundBus::Sfx, 1, false);
    // A step of 0 still raises the frame number, so the event of clip c39 is stamped with frame
    // 39.
    mixer_advance(m, 0);
  }
  EXPECT_EQ(m.events.size(), 32u);
  // 40 events in a log of 32 lose the first eight, c0 to c7.
  EXPECT_EQ(m.events.front().clip_name, "c8");
  const std::string text = audio_snapshot_text(m);
  EXPECT_NE(text.find("    Event e0:\n        frame = 39\n        clip = \"c39\"\n        bus = sfx\n"),
            std::string::npos)
      << text;
  // The snapshot lists the newest event first and stops after eight, so e0 is c39 and e7 is c32,
  // although the log itself still holds 32.
  EXPECT_NE(text.find("    Event e7:\n        frame = 32\n        clip = \"c32\"\n"), std::string::npos);
  EXPECT_EQ(text.find("Event e8:"), std::string::npos);
}

TEST(Mixer, AdvanceMovesCursorsAndDropsFinishedVoices) {
  Mixer m = mixer_with("beep", constant_clip(4800));
  mixer_play(m, "beep", SoundBus::Sfx, 1, false);
  mixer_play(m, "beep", SoundBus::Sfx, 1, true);
  // At pitch 2 the 2400 output frames of the first step move the cursor by 4800, exactly the
  // clip's length, and that already counts as finished.
  mixer_play_voice(m, "beep", SoundBus::Sfx, 1, 2, false, Spatial::none());
  mixer_advance(m, 0.05f);  // 2400 output frames
  EXPECT_EQ(m.frame, 1u);
  EXPECT_FLOAT_EQ(m.voices[0].cursor, 2400);
  EXPECT_EQ(m.voices.size(), 2u);  // the voice at pitch 2 reached the end
  mixer_advance(m, 0.06f);         // the looping voice wraps: 2400 + 2880 − 4800
  // The first voice went from 2400 to 5280, past its end, and was dropped. The looping voice has
  // therefore moved down to index 0.
  ASSERT_EQ(m.voices.size(), 1u);
  EXPECT_TRUE(m.voices[0].looping);
  EXPECT_NEAR(m.voices[0].cursor, 480, 0.01f);
  mixer_advance(m, 0);  // at least one output frame
  EXPECT_NEAR(m.voices[0].cursor, 481, 0.01f);
  // An infinite step must not leave an infinite or NaN cursor in a looping voice.
  mixer_advance(m, std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isfinite(m.voices[0].cursor));
  m.bgm = "song";
  mixer_stop_all(m);
  EXPECT_TRUE(m.voices.empty());
  EXPECT_FALSE(m.bgm);
  // Stopping clears the voices and the music name but keeps the log, which still has the three
  // plays from above.
  EXPECT_EQ(m.events.size(), 3u);
}

TEST(Mixer, GainsOfPlacedVoices) {
  Mixer m = mixer_with("one", constant_clip(100));
  m.listener_position = {1, 2, 3};
  struct Case {
    Spatial spatial;
    float left, right;
  };
  // A centred voice gets the square root of one half, about 0.707, on each side, so that the
  // squares of the two gains add up to 1.
  const float half = std::sqrt(0.5f);
  // planar takes the range first, spatial takes it last. The voice at x = 6 is 5 to the right of
  // the listener at x = 1; with a range of 10 that leaves 1 - 5 / 10 = 0.5, all of it on the
  // right. Unplaced voices keep 1 on both sides and skip the centring gain.
  const Case cases[] = {
      {Spatial::none(), 1, 1},
      {Spatial::planar(10, 1, 2), half, half},                // at the listener
      {Spatial::spatial(1, 2, 3, 0), half, half},             // no range: no attenuation
      {Spatial::spatial(6, 2, 3, 10), 0, 0.5f},               // right of the listener, halfway
      {Spatial::planar(10, -4, 2), 0.5f, 0},                  // left on the plane
      {Spatial::spatial(1, 2, 100, 10), 0, 0},                // out of range
      {Spatial::spatial(kNaN, 2, 3, 10), 0, 0},               // NaN: silence, not NaN
  };
  for (const Case& c : cases) {
    MixerVoice v;
    v.clip = m.clips["one"];
    v.spatial = c.spatial;
    v.bus = SoundBus::Sfx;
    float l = 0, r = 0;
    // The result says whether the voice is still playing, not whether it is audible: the silent
    // cases return true as well.
    ASSERT_TRUE(mix_voice_frame(m, v, l, r));
    EXPECT_NEAR(l, c.left, 1e-6f);
    EXPECT_NEAR(r, c.right, 1e-6f);
    // A voice that is out of range or at a NaN position still moves on.
    EXPECT_EQ(v.cursor, 1);
  }
}

TEST(Mixer, MixingFrames) {
  // Linear interpolation between frames, stereo clips feeding each side, the bus and master
  // volumes, and a non-looping voice silent after its end and dropped.
  auto ramp = std::make_shared<SoundClip>();
  // Samples are interleaved: the left side is 0, 1, 2 and the right side 10, 20, 30.
  ramp->samples = {0, 10, 1, 20, 2, 30};
  ramp->channels = 2;
  Mixer m = mixer_with("ramp", ramp);
  m.master_volume = 0.5f;
  mixer_play_voice(m, "ramp", SoundBus::Ui, 1, 0.5f, false, Spatial::none());
  // Left uninitialized on purpose of the check: the zeros expected at the end hold only if
  // mixer_mix writes the whole buffer.
  float out[16];
  mixer_mix(m, out, 8);
  const float a = 0.8f * 0.5f;
  // At pitch 0.5 the cursor reads 0, 0.5, 1, 1.5, 2 and 2.5, then reaches the end at 3. The second
  // right sample lies halfway between 10 and 20, so it is 15 * 0.4 = 6. At 2.5 there is no next
  // frame to blend with and the last one is held; the remaining two output frames are silent.
  const float want[] = {0, 10 * a, 0.5f * a, 15 * a, 1 * a, 20 * a, 1.5f * a, 25 * a,
                        2 * a, 30 * a, 2 * a, 30 * a, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << i;
  EXPECT_TRUE(m.voices.empty());

  // A looping voice wraps inside the buffer.
  mixer_play(m, "ramp", SoundBus::Voice, 1, true);
  mixer_mix(m, out, 4);
  // The fourth output frame is the clip's first frame again: 0 on the left, and 10 times the
  // master volume 0.5 on the right.
  EXPECT_FLOAT_EQ(out[6], 0);
  EXPECT_FLOAT_EQ(out[7], 5);
  ASSERT_EQ(m.voices.size(), 1u);

  // Nothing plays at an output rate of 0, nor from a clip without channels or samples.
  m.output_sample_rate = 0;
  float l = 0, r = 0;
  EXPECT_FALSE(mix_voice_frame(m, m.voices[0], l, r));
  m.output_sample_rate = 48000;
  for (auto clip : {constant_clip(0), constant_clip(3, 1, 0), constant_clip(0, 1, 4)}) {
    MixerVoice v;
    v.clip = clip;
    // Looping is set so that reaching the end cannot be the reason for the refusal; an empty clip
    // must not be wrapped.
    v.looping = true;
    EXPECT_FALSE(mix_voice_frame(m, v, l, r));
  }
  EXPECT_EQ(l, 0);
}

TEST(SharedMixer, HandlesAndPoisoning) {
  SharedMixer shared = shared_mixer_new(mixer_with("beep", constant_clip(10)));
  EXPECT_EQ(shared.use_count(), 1);
  SharedMixer other = shared;
  EXPECT_EQ(shared.use_count(), 2);
  {
    // The guard ends with this block, so the mixer is unlocked before the next lock.
    auto guard = other.lock();
    EXPECT_FALSE(guard.poisoned());
    EXPECT_TRUE(mixer_play(*guard, "beep", SoundBus::Sfx, 1, false));
  }
  // The exception destroys the guard while it unwinds, and that marks the mixer as poisoned.
  EXPECT_THROW(
      {
        auto guard = shared.lock();
        guard->frame = 7;
        throw std::runtime_error("failed while holding the mixer");
      },
      std::runtime_error);
  auto guard = other.lock();
  // The mark is seen through the other handle, so it belongs to the shared mixer. The lock is
  // still granted, and the voice played earlier is still there.
  EXPECT_TRUE(guard.poisoned());
  EXPECT_EQ(guard->voices.size(), 1u);
}

}  // namespace
