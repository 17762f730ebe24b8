// The sound mixer of the game views: a bank of named clips and up to 64 playing voices routed
// to four buses, with distance attenuation and equal-power panning against a listener, and
// the "AudioSnapshot:" text.
//
// The mixer is plain data changed by the functions below; whoever shares it (the game view
// and the output thread) does so through `SharedMixer` (shared.h). Flooding it is bounded:
// the 65th voice evicts the oldest voice that is not background music, and the event log
// keeps the 32 newest starts. Volumes, pitches and cursors that are not numbers are held to
// their lower bounds, so a bad value plays silence, never NaN.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesksound {

// Samples interleaved by channel; shared read-only by the bank and every voice playing it.
struct SoundClip {
  std::vector<float> samples;
  uint32_t sample_rate = 48000;
  uint16_t channels = 1;
};
using ClipHandle = std::shared_ptr<const SoundClip>;

// ⌊samples / channels⌋, and 0 for a clip of no channels.
std::size_t clip_frame_count(const SoundClip& clip);

enum class SoundBus : uint8_t { Bgm = 0, Sfx = 1, Voice = 2, Ui = 3 };

// "bgm", "sfx", "voice" or "ui".
const char* sound_bus_name(SoundBus bus);
// The bus of a name as sound_bus_name writes it.
std::optional<SoundBus> sound_bus_from_name(std::string_view name);

using Point3 = std::array<float, 3>;

// Where a voice sounds: nowhere in particular (no attenuation, no panning), on the plane
// (x, y; the listener's z is ignored) or in space, each within `range` of full silence.
struct Spatial {
  enum class Kind : uint8_t { None = 0, Planar = 1, Spatial = 2 };
  Kind kind = Kind::None;
  float x = 0, y = 0, z = 0;
  float range = 0;

  static Spatial none() { return {}; }
  static Spatial planar(float range, float x, float y) { return {Kind::Planar, x, y, 0, range}; }
  static Spatial spatial(float x, float y, float z, float range) {
    return {Kind::Spatial, x, y, z, range};
  }
};

struct MixerVoice {
  std::string clip_name;
  ClipHandle clip;
  Spatial spatial;
  float cursor = 0;  // position in clip frames
  float volume = 1;  // 0 to 2
  float pitch = 1;   // 0.25 to 4
  bool looping = false;
  SoundBus bus = SoundBus::Sfx;
};

struct MixerEvent {
  std::string clip_name;
  uint64_t frame = 0;  // the mixer's frame counter when the voice started
  SoundBus bus = SoundBus::Sfx;
};

inline constexpr std::size_t kMaxVoices = 64;
inline constexpr std::size_t kMaxEvents = 32;

struct Mixer {
  std::vector<MixerVoice> voices;  // oldest first
  std::vector<MixerEvent> events;  // oldest first, at most kMaxEvents
  std::optional<std::string> bgm;  // the background track's name, for snapshots
  Point3 listener_position{0, 0, 0};
  Point3 listener_right{1, 0, 0};
  uint64_t frame = 0;  // counts mixer_advance calls
  std::map<std::string, ClipHandle, std::less<>> clips;
  uint32_t output_sample_rate = 48000;
  float master_volume = 1;
  std::array<float, 4> bus_volumes{0.7f, 1.0f, 1.0f, 0.8f};  // bgm, sfx, voice, ui
  uint32_t overflow_count = 0;
};

// Starts a voice of the named clip; false, and nothing changes, when the bank has no such clip.
bool mixer_play_voice(Mixer& mixer, std::string_view clip_name, SoundBus bus, float volume,
                      float pitch, bool looping, Spatial spatial);
// A voice at pitch 1 with no placement.
bool mixer_play(Mixer& mixer, std::string_view clip_name, SoundBus bus, float volume,
                bool looping);
// Moves every voice on by dt seconds without producing samples, then drops finished voices.
void mixer_advance(Mixer& mixer, float dt);
// Drops every voice and the bgm name; events and the overflow count stay.
void mixer_stop_all(Mixer& mixer);
// Looping voices always; others while the cursor is before the clip's end.
bool mixer_voice_active(const MixerVoice& voice);

// Adds one frame of the voice to (left, right) and moves its cursor on. Returns false, adding
// nothing, once a voice that does not loop has passed its end, and for a clip it cannot play
// (no channels, fewer samples than channels) or a mixer whose output rate is 0.
bool mix_voice_frame(const Mixer& mixer, MixerVoice& voice, float& left, float& right);
// Zeroes `stereo` (frames × 2 floats, left then right), mixes every voice into it frame by
// frame as mix_voice_frame does, then drops the voices that are no longer active.
void mixer_mix(Mixer& mixer, float* stereo, std::size_t frames);

std::string audio_snapshot_text(const Mixer& mixer);

}  // namespace vesksound
