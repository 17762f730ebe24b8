// Voices, the bank, advancing and mixing, and the snapshot text of the mixer.
#include "vesksound/mixer.h"

#include <algorithm>
#include <cmath>

namespace vesksound {

namespace {

// v held to [lo, hi]; NaN takes lo.
float clamp_to(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

// Both mixer_advance and mixer_mix call this last, after their loop over the voices, since erasing
// moves the vector's elements.
void drop_inactive(Mixer& mixer) {
  std::erase_if(mixer.voices, [](const MixerVoice& v) { return !mixer_voice_active(v); });
}

// The remainder of a looping cursor within the clip; a cursor that is no longer a number
// (from an infinite time step) starts the clip again.
float wrap(float cursor, float frames) {
  // std::fmod keeps the cursor's fraction: 250.5 in a clip of 100 frames gives 50.5. An infinite
  // cursor gives NaN, which the next line turns into 0.
  float c = std::fmod(cursor, frames);
  return std::isfinite(c) ? c : 0.0f;
}

// What stays fixed while one voice is mixed: both gains times the amplitude, the cursor step
// and the clip's shape. Mixing a frame with it is the per-frame rule of mix_voice_frame.
struct VoiceMix {
  const float* samples = nullptr;
  float left_amplitude = 0, right_amplitude = 0;
  float step = 0;
  float frames = 0;
  std::size_t last = 0;  // the last frame's index
  std::size_t channels = 0;
  bool playable = false;
};

// Leaves playable false when there is nothing to read: no clip, no channels, less than one whole
// frame or an output rate of 0. Callers must test playable first, since samples is null then.
VoiceMix prepare(const Mixer& mixer, const MixerVoice& voice) {
  VoiceMix m;
  const SoundClip* clip = voice.clip.get();
  const uint32_t r = mixer.output_sample_rate;
  if (!clip || clip->channels == 0 || clip->samples.size() < clip->channels || r == 0) return m;
  float left_gain = 1, right_gain = 1;
  if (voice.spatial.kind != Spatial::Kind::None) {
    const Spatial& s = voice.spatial;
    const Point3& l = mixer.listener_position;
    float dx = s.x - l[0], dy = s.y - l[1];
    float dz = s.kind == Spatial::Kind::Planar ? 0.0f : s.z - l[2];
    float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Loudness falls in a straight line from 1 at the listener to 0 at the range: distance 5 with
    // range 10 gives 0.5. A range of 1e-4 or less turns the falloff off and avoids a division by
    // zero.
    float a = s.range > 1e-4f ? clamp_to(1 - dist / s.range, 0, 1) : 1.0f;
    float p = 0;
    // At nearly zero distance there is no direction to normalize, so the pan stays in the centre.
    if (dist > 1e-4f) {
      const Point3& right = mixer.listener_right;
      p = clamp_to((dx / dist) * right[0] + (dy / dist) * right[1] + (dz / dist) * right[2], -1, 1);
    }
    // Equal-power panning: the squares of both gains add up to a squared. A centred source gets
    // about 0.707 a on each side, one fully to the right gets 0 and a, while a voice without a
    // position keeps 1 on both.
    left_gain = std::sqrt((1 - p) / 2) * a;
    right_gain = std::sqrt((1 + p) / 2) * a;
  }
  const float amplitude =
      mixer.bus_volumes[static_cast<std::size_t>(voice.bus) & 3] * mixer.master_volume * voice.volume;
  m.samples = clip->samples.data();
  m.left_amplitude = left_gain * amplitude;
  m.right_amplitude = right_gain * amplitude;
  // Clip frames per output frame: a 22050 Hz clip on a 44100 Hz output moves by 0.5 at pitch 1 and
  // by 1 at pitch 2.
  m.step = static_cast<float>(clip->sample_rate) / static_cast<float>(r) * voice.pitch;
  m.channels = clip->channels;
  m.last = clip_frame_count(*clip) - 1;
  m.frames = static_cast<float>(clip_frame_count(*clip));
  m.playable = true;
  return m;
}

// Adds one interpolated frame to left and right and moves the cursor on. False means a one-shot
// voice has run out: nothing is added and the cursor stays past the end, where drop_inactive finds
// it.
inline bool mix_one(const VoiceMix& m, MixerVoice& voice, float& left, float& right) {
  float c = voice.cursor;
  if (c >= m.frames) {
    if (!voice.looping) return false;
    c = wrap(c, m.frames);
  }
  float sl = 0, sr = 0;
  if (c >= 0) {  // a negative (or NaN) cursor reads silence
    // Cursor 2.25 blends a quarter of frame 3 into frame 2. On the last frame k1 equals k, so its
    // value is held until the cursor passes the end, also in a looping clip.
    std::size_t k = std::min(static_cast<std::size_t>(c), m.last);
    std::size_t k1 = std::min(k + 1, m.last);
    float t = clamp_to(c - static_cast<float>(k), 0, 1);
    const float* a = m.samples + k * m.channels;
    const float* b = m.samples + k1 * m.channels;
    sl = a[0] + t * (b[0] - a[0]);
    // A mono clip feeds both sides; channels beyond the second are not read.
    sr = m.channels >= 2 ? a[1] + t * (b[1] - a[1]) : sl;
  }
  left += m.left_amplitude * sl;
  right += m.right_amplitude * sr;
  voice.cursor = c + m.step;
  return true;
}

void append_quoted(std::string& out, const std::string& text) {
  out += '"';
  out += text;
  out += "\"\n";
}

}  // namespace

// Counts whole frames only: 5 samples in 2 channels make 2 frames.
std::size_t clip_frame_count(const SoundClip& clip) {
  return clip.channels == 0 ? 0 : clip.samples.size() / clip.channels;
}

const char* sound_bus_name(SoundBus bus) {
  switch (bus) {
    case SoundBus::Bgm:
      return "bgm";
    case SoundBus::Sfx:
      return "sfx";
    case SoundBus::Voice:
      return "voice";
    case SoundBus::Ui:
      return "ui";
  }
  return "sfx";
}

// Compares with sound_bus_name, so the spellings live in one place; the match is exact and
// case-sensitive.
std::optional<SoundBus> sound_bus_from_name(std::string_view name) {
  for (SoundBus bus : {SoundBus::Bgm, SoundBus::Sfx, SoundBus::Voice, SoundBus::Ui})
    if (name == sound_bus_name(bus)) return bus;
  return std::nullopt;
}

// An unknown clip name returns false and leaves the mixer unchanged.
bool mixer_play_voice(Mixer& mixer, std::string_view clip_name, SoundBus bus, float volume,
                      float pitch, bool looping, Spatial spatial) {
  auto found = mixer.clips.find(clip_name);
  if (found == mixer.clips.end()) return false;
  // A full pool gives up its oldest voice that is not on the Bgm bus, as voices are kept in the
  // order they started. The overflow is counted whether or not one was found.
  if (mixer.voices.size() >= kMaxVoices) {
    auto evict = std::find_if(mixer.voices.begin(), mixer.voices.end(),
                              [](const MixerVoice& v) { return v.bus != SoundBus::Bgm; });
    if (evict != mixer.voices.end()) mixer.voices.erase(evict);
    mixer.overflow_count += 1;
  }
  MixerVoice v;
  v.clip_name = std::string(clip_name);
  v.clip = found->second;
  v.spatial = spatial;
  v.cursor = 0;
  v.volume = clamp_to(volume, 0, 2);
  v.pitch = clamp_to(pitch, 0.25f, 4);
  v.looping = looping;
  v.bus = bus;
  mixer.voices.push_back(std::move(v));
  mixer.events.push_back({std::string(clip_name), mixer.frame, bus});
  if (mixer.events.size() > kMaxEvents) mixer.events.erase(mixer.events.begin());
  return true;
}

bool mixer_play(Mixer& mixer, std::string_view clip_name, SoundBus bus, float volume,
                bool looping) {
  return mixer_play_voice(mixer, clip_name, bus, volume, 1.0f, looping, Spatial::none());
}

void mixer_advance(Mixer& mixer, float dt) {
  mixer.frame += 1;
  const uint32_t r = mixer.output_sample_rate;
  if (r != 0) {
    const float rate = static_cast<float>(r);
    // At least one output frame passes per call: dt 0.5 at 48000 Hz gives 24000, dt 0 gives 1.
    const float output_frames = dt * rate > 1 ? dt * rate : 1.0f;  // NaN → 1
    for (MixerVoice& v : mixer.voices) {
      if (!v.clip) continue;
      v.cursor += static_cast<float>(v.clip->sample_rate) / rate * v.pitch * output_frames;
      const std::size_t frames = clip_frame_count(*v.clip);
      // A one-shot cursor is not wrapped but left past the end, which makes the voice inactive.
      if (v.looping && frames > 0) v.cursor = wrap(v.cursor, static_cast<float>(frames));
    }
  }
  drop_inactive(mixer);
}

void mixer_stop_all(Mixer& mixer) {
  mixer.voices.clear();
  mixer.bgm.reset();
}

bool mixer_voice_active(const MixerVoice& voice) {
  // A looping voice counts as active even without a clip; only stopping or eviction removes it.
  if (voice.looping) return true;
  return voice.clip && voice.cursor < static_cast<float>(clip_frame_count(*voice.clip));
}

bool mix_voice_frame(const Mixer& mixer, MixerVoice& voice, float& left, float& right) {
  VoiceMix m = prepare(mixer, voice);
  return m.playable && mix_one(m, voice, left, right);
}

void mixer_mix(Mixer& mixer, float* stereo, std::size_t frames) {
  // Voices are summed into the buffer, so it has to start at zero. It needs room for 2 * frames
  // floats, left and right alternating.
  std::fill(stereo, stereo + 2 * frames, 0.0f);
  for (MixerVoice& voice : mixer.voices) {
    const VoiceMix m = prepare(mixer, voice);
    if (!m.playable) continue;
    for (std::size_t i = 0; i < frames; ++i)
      if (!mix_one(m, voice, stereo[2 * i], stereo[2 * i + 1])) break;
  }
  drop_inactive(mixer);
}

std::string audio_snapshot_text(const Mixer& mixer) {
  std::string out = "AudioSnapshot:\n";
  out += "    frame = " + std::to_string(mixer.frame) + "\n";
  out += "    active_voices = " + std::to_string(mixer.voices.size()) + "\n";
  if (mixer.bgm) {
    out += "    bgm = ";
    append_quoted(out, *mixer.bgm);
  }
  for (std::size_t i = 0; i < mixer.voices.size() && i < 8; ++i) {
    const MixerVoice& v = mixer.voices[i];
    out += "    Voice v" + std::to_string(i) + ":\n        clip = ";
    append_quoted(out, v.clip_name);
    out += std::string("        bus = ") + sound_bus_name(v.bus) + "\n";
  }
  for (std::size_t i = 0; i < mixer.events.size() && i < 8; ++i) {
    // Newest first: with 10 events, e0 is entry 9 and e7 is entry 2.
    const MixerEvent& e = mixer.events[mixer.events.size() - 1 - i];
    out += "    Event e" + std::to_string(i) + ":\n";
    out += "        frame = " + std::to_string(e.frame) + "\n        clip = ";
    append_quoted(out, e.clip_name);
    out += std::string("        bus = ") + sound_bus_name(e.bus) + "\n";
  }
  if (mixer.overflow_count != 0) {
    out += "    Warning w0:\n        kind = voice_pool_overflow\n";
    out += "        count = " + std::to_string(mixer.overflow_count) + "\n";
  }
  return out;
}

}  // namespace vesksound
