// Mixing 64 voices into one output buffer of 1024 frames, beside a plain loop that sums the
// same samples without interpolation or gains; and synthesizing a 10 s noise clip, beside a
// plain sinf loop of the same length.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "vesksound/mixer.h"
#include "vesksound/synth.h"

namespace {

using namespace vesksound;

// Times the mixer and the synthesizer, each beside a simple loop that serves as its yardstick. The
// two mixing benchmarks start from the same full_mixer() and prepare it outside the timed loop,
// while the two synthesis benchmarks create their buffers inside it. main runs them through a
// reporter that keeps the times by benchmark name, then prints each pair with its ratio.
constexpr std::size_t kFrames = 1024;
constexpr int kVoices = 64;

Mixer full_mixer() {
  Mixer m;
  for (int i = 0; i < 4; ++i) {
    // The third value is the length in seconds, 2 here and 10 in BM_SynthNoise10s. The four clips
    // use four different waveforms.
    SynthParams p{220.0f * static_cast<float>(i + 1), 440, 2, 0.01f, 1, 0.2f,
                  static_cast<Waveform>(i)};
    m.clips["c" + std::to_string(i)] = std::make_shared<const SoundClip>(synthesize_sound(p));
  }
  for (int v = 0; v < kVoices; ++v) {
    // The remainder spreads the voices over the three kinds of placement: 22 unplaced, 21 planar
    // and 21 spatial.
    Spatial s = v % 3 == 0   ? Spatial::none()
                : v % 3 == 1 ? Spatial::planar(20, static_cast<float>(v % 7), 1)
                             : Spatial::spatial(1, 2, static_cast<float>(v % 5), 30);
    // Looping keeps voices from ending and being dropped, so the load stays at 64 however many
    // iterations run. The pitch rises from 0.75 to 1.38, which makes most cursors fall between
    // samples.
    mixer_play_voice(m, "c" + std::to_string(v % 4), static_cast<SoundBus>(v % 4), 0.5f,
                     0.75f + 0.01f * static_cast<float>(v), true, s);
  }
  return m;
}

void BM_Mix64Voices(benchmark::State& state) {
  Mixer m = full_mixer();
  std::vector<float> out(2 * kFrames);
  for (auto _ : state) {
    mixer_mix(m, out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Mix64Voices)->Unit(benchmark::kMillisecond);

void BM_PlainSum64Voices(benchmark::State& state) {
  Mixer m = full_mixer();
  std::vector<float> out(2 * kFrames);
  // The cursors live outside the timed loop, so each iteration continues where the last one
  // stopped instead of reading the same samples again.
  std::vector<std::size_t> cursor(m.voices.size(), 0);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (std::size_t v = 0; v < m.voices.size(); ++v) {
      const std::vector<float>& s = m.voices[v].clip->samples;
      std::size_t c = cursor[v];
      for (std::size_t i = 0; i < kFrames; ++i) {
        out[2 * i] += s[c];
        out[2 * i + 1] += s[c];
        // The wrap is tested after the read, so the clips must not be empty.
        if (++c == s.size()) c = 0;
      }
      cursor[v] = c;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainSum64Voices)->Unit(benchmark::kMillisecond);

void BM_SynthNoise10s(benchmark::State& state) {
  SynthParams p{180, 40, 10, 0.01f, 0.44f, 0.55f, Waveform::Noise};
  // The temporary clip lives until the end of the full expression, so its samples still exist when
  // DoNotOptimize sees them. Creating and freeing it is part of the measured time.
  for (auto _ : state) benchmark::DoNotOptimize(synthesize_sound(p).samples.data());
}
BENCHMARK(BM_SynthNoise10s)->Unit(benchmark::kMillisecond);

void BM_PlainSinf10s(benchmark::State& state) {
  for (auto _ : state) {
    // 480000 samples are 10 s at 48000 per second. The buffer is allocated inside the loop so that
    // this cost counts here too.
    std::vector<float> out(480000);
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = std::sin(6.2831855f * 440.0f * static_cast<float>(i) / 48000.0f);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainSinf10s)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The names must match the registered functions exactly. Dividing by 1e6 turns nanoseconds into
  // milliseconds.
  auto ms = [&](const char* name) { return reporter.ns[name] / 1e6; };
  // The targets are only printed; missing one does not change the exit code.
  std::printf("sound mix 64 voices x 1024 frames: %.4f ms, plain sum %.4f ms, ratio %.2f (target <= 0.5 ms)\n",
              ms("BM_Mix64Voices"), ms("BM_PlainSum64Voices"),
              ms("BM_Mix64Voices") / ms("BM_PlainSum64Voices"));
  std::printf("sound synthesize 10 s noise: %.3f ms, plain sinf loop %.3f ms, ratio %.2f (target <= 20 ms)\n",
              ms("BM_SynthNoise10s"), ms("BM_PlainSinf10s"),
              ms("BM_SynthNoise10s") / ms("BM_PlainSinf10s"));
  benchmark::Shutdown();
  return 0;
}
