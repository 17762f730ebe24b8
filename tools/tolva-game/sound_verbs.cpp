// tolva-game synth, mixer and audio-out: the sound engine from the shell.
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "json_fields.h"
#include "vesk-pal/strict_json.h"
#include "verbs.h"
#include "veskgame/scene.h"
#include "vesksound/output.h"
#include "vesksound/synth.h"
#include "vesksound/wav.h"

namespace tolva_game {

using nlohmann::json;
using vesk_pal::fail;
using vesk_pal::Result;
using vesksound::Mixer;
using vesksound::SoundBus;

namespace {

// Frames one mix step may ask for: a minute at 48000 Hz.
constexpr int64_t kMaxMixFrames = 48000 * 60;
// Longest playback audio-out accepts. The error text in run_audio_out spells out 3600 by hand, so
// both must change together.
constexpr float kMaxSeconds = 3600;

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Builds a full parameter set from a partial JSON object: fields that are absent keep the values
// of the preset loaded first. A text that does not parse and one that is not an object get the
// same message.
Result<vesksound::SynthParams> synth_params(const std::string& text) {
  auto doc = vesk_pal::parse_strict_json(text, 4);
  if (!doc || !doc->is_object()) return fail("--params: expected a JSON object");
  vesksound::SynthParams p = veskgame::sound_synth_preset("");
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    const std::string& key = it.key();
    const std::string at = "--params." + key;
    if (key == "waveform") {
      // The bounds matter because the cast below does not check that the number names a waveform.
      // A new waveform needs the upper bound raised.
      auto w = integer(it.value(), at, 0, 4);
      if (!w) return fail(w.error());
      p.waveform = static_cast<vesksound::Waveform>(*w);
      continue;
    }
    // Maps the key to the float it sets, so that one read and one error path serve all six fields.
    // A null pointer marks an unknown key.
    float* field = key == "start"      ? &p.start_frequency
                   : key == "end"      ? &p.end_frequency
                   : key == "duration" ? &p.duration
                   : key == "attack"   ? &p.attack
                   : key == "release"  ? &p.release
                   : key == "volume"   ? &p.volume
                                       : nullptr;
    if (!field) return fail("--params: unknown field \"" + key + "\"");
    auto v = number(it.value(), at);
    if (!v) return fail(v.error());
    *field = *v;
  }
  return p;
}

// Takes a bus by name or by number. An unknown name, a number out of range and a value of another
// type all fall through to the one message at the end, so the error text of integer is dropped.
Result<SoundBus> bus_of(const json& v, const std::string& where) {
  if (v.is_string()) {
    if (auto bus = vesksound::sound_bus_from_name(v.get<std::string>())) return *bus;
  } else if (auto n = integer(v, where, 0, 3)) {
    return static_cast<SoundBus>(*n);
  }
  return fail(where + ": expected a bus 0 to 3, \"bgm\", \"sfx\", \"voice\" or \"ui\"");
}

// Reads the position argument of play_voice. Null means no placement.
Result<vesksound::Spatial> spatial_of(const json& v, const std::string& where) {
  if (v.is_null()) return vesksound::Spatial::none();
  constexpr const char* kForms = ": expected {\"planar\":[range,x,y]}, {\"spatial\":[x,y,z,range]} or null";
  if (!v.is_object() || v.size() != 1) return fail(where + kForms);
  const std::string kind = v.begin().key();
  const json& a = v.begin().value();
  // n is both the expected length and the mark of an unknown kind, which gets 0. Note the order of
  // the values: planar has its range first, spatial has it last, and both are passed on in file
  // order. {"planar":[10,2,3]} is range 10 at x 2, y 3, and f[3] stays unused.
  const std::size_t n = kind == "planar" ? 3 : kind == "spatial" ? 4 : 0;
  if (n == 0 || !a.is_array() || a.size() != n) return fail(where + kForms);
  float f[4] = {};
  for (std::size_t i = 0; i < n; ++i) {
    auto x = number(a[i], where + "." + kind);
    if (!x) return fail(x.error());
    f[i] = *x;
  }
  return kind == "planar" ? vesksound::Spatial::planar(f[0], f[1], f[2])
                          : vesksound::Spatial::spatial(f[0], f[1], f[2], f[3]);
}

// The arguments of a step: a list of exactly `n` values.
Result<const json*> step_args(const json& v, const std::string& where, std::size_t n) {
  // The length is checked here because callers go on to index the list directly, and reading past
  // the end of a const json array is undefined.
  if (!v.is_array() || v.size() != n)
    return fail(where + ": expected a list of " + std::to_string(n) + " values");
  return &v;
}

// Runs one step of the mixer verb, printing what it answers.
Result<bool> mixer_step(Mixer& mixer, const json& step, const std::string& where) {
  // A step is an object with exactly one key, the verb, whose value holds the arguments. With a
  // single key, begin() is the whole step.
  if (!step.is_object() || step.size() != 1) return fail(where + ": expected {\"verb\":…}");
  const std::string verb = step.begin().key();
  const json& v = step.begin().value();
  const std::string at = where + "." + verb;
  if (verb == "clip") {
    auto args = step_args(v, at, 2);
    if (!args) return fail(args.error());
    auto name = text(v[0], at + "[0]");
    auto preset = text(v[1], at + "[1]");
    if (!name || !preset) return fail(at + ": expected [name, preset]");
    // Giving a name a second time replaces the clip stored under it.
    mixer.clips[*name] = std::make_shared<const vesksound::SoundClip>(
        vesksound::synthesize_sound(veskgame::sound_synth_preset(*preset)));
  } else if (verb == "play" || verb == "play_voice") {
    const bool voice = verb == "play_voice";
    // play takes [name, bus, volume, looping]; play_voice takes [name, bus, volume, pitch,
    // looping, spatial]. Looping thus moves from index 3 to index 4. For plain play the pitch and
    // spatial results below are only placeholders, since mixer_play is given neither.
    auto args = step_args(v, at, voice ? 6 : 4);
    if (!args) return fail(args.error());
    auto name = text(v[0], at + "[0]");
    if (!name) return fail(name.error());
    auto bus = bus_of(v[1], at + "[1]");
    if (!bus) return fail(bus.error());
    auto volume = number(v[2], at + "[2]");
    if (!volume) return fail(volume.error());
    auto pitch = voice ? number(v[3], at + "[3]") : Result<float>(1.0f);
    if (!pitch) return fail(pitch.error());
    auto looping = truth(v[voice ? 4 : 3], at + (voice ? "[4]" : "[3]"));
    if (!looping) return fail(looping.error());
    auto spatial = voice ? spatial_of(v[5], at + "[5]") : Result<vesksound::Spatial>();
    if (!spatial) return fail(spatial.error());
    bool played = voice ? vesksound::mixer_play_voice(mixer, *name, *bus, *volume, *pitch,
                                                      *looping, *spatial)
                        : vesksound::mixer_play(mixer, *name, *bus, *volume, *looping);
    // A refused play is an answer, not an error: false is printed and the following steps still
    // run.
    std::puts(played ? "true" : "false");
  } else if (verb == "advance") {
    auto dt = number(v, at);
    if (!dt) return fail(dt.error());
    vesksound::mixer_advance(mixer, *dt);
  } else if (verb == "stop_all") {
    // The verb needs no argument, but a step must have a value, so true fills the place and
    // anything else is refused.
    if (!v.is_boolean() || !v.get<bool>()) return fail(at + ": expected true");
    vesksound::mixer_stop_all(mixer);
  } else if (verb == "listener") {
    auto args = step_args(v, at, 3);
    if (!args) return fail(args.error());
    for (std::size_t i = 0; i < 3; ++i) {
      auto x = number(v[i], at);
      if (!x) return fail(x.error());
      mixer.listener_position[i] = *x;
    }
  } else if (verb == "mix") {
    auto frames = integer(v, at, 0, kMaxMixFrames);
    if (!frames) return fail(frames.error());
    // Two floats per frame, left zeroed by the vector. The frame limit keeps this to at most
    // 5,760,000 floats.
    std::vector<float> stereo(2 * static_cast<std::size_t>(*frames));
    vesksound::mixer_mix(mixer, stereo.data(), static_cast<std::size_t>(*frames));
    // Samples of the two channels alternate, so even indexes feed peak[0] and odd ones peak[1].
    // For 0.2, -0.5, -0.3, 0.1 the peaks are 0.3 and 0.5; for 0 frames both are 0.
    float peak[2] = {0, 0};
    for (std::size_t i = 0; i < stereo.size(); ++i)
      peak[i % 2] = std::fmax(peak[i % 2], std::fabs(stereo[i]));
    std::printf("{\"peak\":[%s,%s]}\n", json_number(peak[0]).c_str(), json_number(peak[1]).c_str());
  } else {
    return fail(where + ": unknown step \"" + verb + "\"");
  }
  return true;
}

}  // namespace

// Options are all read before anything is synthesized or written, so a bad option leaves no file
// behind.
int run_synth(int argc, char** argv) {
  if (argc < 3) return usage_error("synth needs PRESET or --params JSON");
  vesksound::SynthParams params;
  // Index of the first option: 3 after a preset name, 4 when --params takes its JSON as well.
  int i = 3;
  if (std::string(argv[2]) == "--params") {
    if (argc < 4) return usage_error("--params needs a value");
    auto p = synth_params(argv[3]);
    if (!p) return usage_error(p.error());
    params = *p;
    i = 4;
  } else {
    params = veskgame::sound_synth_preset(argv[2]);
  }
  std::string wav, f32;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    // Every option takes a value, and this is tested before the option's name, so an unknown
    // option in last place is reported as lacking a value. When an option is repeated, the last
    // value wins.
    if (i + 1 >= argc) return usage_error(arg + " needs a value");
    std::string value = argv[++i];
    if (arg == "--wav") {
      wav = value;
    } else if (arg == "--f32") {
      f32 = value;
    } else {
      return usage_error("unknown option " + arg);
    }
  }
  const vesksound::SoundClip clip = vesksound::synthesize_sound(params);
  if (!wav.empty() && !write_file(wav, vesksound::encode_wav_pcm16(clip)))
    return usage_error("cannot write " + wav);
  if (!f32.empty()) {
    std::string bytes;
    bytes.reserve(clip.samples.size() * 4);
    for (float s : clip.samples) {
      uint32_t u;
      std::memcpy(&u, &s, 4);
      // Shifting out the lowest byte first makes the file little-endian on any host. 1.0f has the
      // bits 3F800000 and is written as 00 00 80 3F.
      for (int k = 0; k < 4; ++k) bytes += static_cast<char>((u >> (8 * k)) & 0xFF);
    }
    if (!write_file(f32, bytes)) return usage_error("cannot write " + f32);
  }
  std::printf("samples=%zu rate=%u channels=%u\n", clip.samples.size(), clip.sample_rate,
              static_cast<unsigned>(clip.channels));
  return 0;
}

// Runs the steps in list order on one mixer, so each step sees the state left by those before it.
int run_mixer(int argc, char** argv) {
  if (argc != 3) return usage_error("mixer needs STEPS.json");
  auto doc = read_json(argv[2]);
  if (!doc) return usage_error(doc.error());
  if (!doc->is_array()) return usage_error(std::string(argv[2]) + ": expected a list of steps");
  Mixer mixer;
  for (std::size_t i = 0; i < doc->size(); ++i) {
    // Steps are checked as they are reached, not beforehand. If the third is malformed, the first
    // two have already run and printed their answers, but the closing snapshot is not printed.
    auto ok = mixer_step(mixer, (*doc)[i], "steps[" + std::to_string(i) + "]");
    if (!ok) return usage_error(ok.error());
  }
  std::fputs(vesksound::audio_snapshot_text(mixer).c_str(), stdout);
  return 0;
}

int run_audio_out(int argc, char** argv) {
  if (argc < 3) return usage_error("audio-out needs PRESET");
  const std::string preset = argv[2];
  float seconds = 1, volume = 1;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage_error(arg + " needs a value");
    const char* value = argv[++i];
    if (arg == "--seconds") {
      // The range is written as a negated test so that NaN, for which both comparisons are false,
      // is refused too. It must not reach the sleep below.
      if (!parse_float(value, seconds) || !(seconds >= 0 && seconds <= kMaxSeconds))
        return usage_error("--seconds: expected a number from 0 to 3600");
    } else if (arg == "--volume") {
      if (!parse_float(value, volume)) return usage_error("--volume: expected a number");
    } else {
      return usage_error("unknown option " + arg);
    }
  }
  Mixer initial;
  initial.clips[preset] = std::make_shared<const vesksound::SoundClip>(
      vesksound::synthesize_sound(veskgame::sound_synth_preset(preset)));
  // Must be read before `initial` is moved into the shared mixer on the next line.
  const uint32_t rate = initial.output_sample_rate;
  vesksound::SharedMixer mixer = vesksound::shared_mixer_new(std::move(initial));
  auto stop = std::make_shared<std::atomic<bool>>(false);
  bool opened = false;
  // The thread holds its own copies of the mixer and stop handles, but `opened` is a reference
  // into this frame, so the thread has to end before the function returns.
  std::thread thread([mixer, stop, rate, &opened] {
    vesksound::name_output_thread();
    opened = vesksound::audio_output_thread(mixer, stop, rate);
  });
  {
    // The block ends the guard before the sleep. Held any longer, it would keep the mixer locked
    // for the whole playback.
    auto guard = mixer.lock();
    vesksound::mixer_play(*guard, preset, SoundBus::Sfx, volume, false);
  }
  // Waits the full time asked for, whatever the length of the clip; a longer clip is cut off.
  std::this_thread::sleep_for(std::chrono::duration<float>(seconds));
  // Has to come before `opened` is read: that is a plain bool written by the other thread. A
  // machine with no device is reported in the text, and the exit code is still 0.
  vesksound::audio_output_stop(stop, thread);
  std::puts(opened ? "played=true" : "played=false device=none");
  return 0;
}

}  // namespace tolva_game
