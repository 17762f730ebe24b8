// Vision operations: four shape templates searched over a full turn on 640 × 480, morphology of
// 1280 × 960, and YUYV → RGBA of 1280 × 720 beside ffmpeg's conversion of the same frames.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench_ratio.h"
#include "rizudurize/camera.h"
#include "rizudurize/frame.h"
#include "rizudurize/matching.h"

namespace {

using namespace rizudurize;

// Filled polygons on a dark, lightly textured background.
struct Scene {
  uint32_t w = 640, h = 480;
  std::vector<uint8_t> gray, rgba;
};

// Even-odd rule: each edge crossed by a ray from the point towards larger x flips the answer. The
// strict comparison of both ends counts a shared corner once and skips horizontal edges, so the
// division never sees yj == yi. j starts at the last corner to include the closing edge.
bool inside(const std::vector<std::pair<float, float>>& poly, float x, float y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    auto [xi, yi] = poly[i];
    auto [xj, yj] = poly[j];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

std::vector<std::pair<float, float>> shape(int kind, float cx, float cy, float r, float turn) {
  std::vector<std::pair<float, float>> p;
  // Kind 0 starts as a triangle, 1 is a square, 2 a pentagon; kind 3 has six corners with every
  // second one at half the radius, a three-pointed star.
  int n = 3 + kind;
  for (int i = 0; i < n; ++i) {
    float a = turn + 6.2831853f * float(i) / float(n);
    float rr = (kind == 3 && i % 2) ? r * 0.5f : r;
    p.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
  }
  if (kind == 0) p.push_back({cx - r * 0.2f, cy + r * 0.3f});  // a notch: no symmetry
  return p;
}

Scene scene(bool turned) {
  Scene s;
  s.gray.resize(s.w * s.h);
  // The texture stays between 20 and 28, far below the shapes' 220, so the outlines are the only
  // strong edges.
  for (uint32_t y = 0; y < s.h; ++y)
    for (uint32_t x = 0; x < s.w; ++x) s.gray[y * s.w + x] = static_cast<uint8_t>(20 + ((x * 7 + y * 13) % 9));
  for (int k = 0; k < 4; ++k) {
    // Centres lie at x = 120, 260, 400 and 540. With a radius of 45 the shapes neither touch one
    // another nor leave the picture. The turned scene also moves them down and gives each its own
    // angle.
    float cx = 120.0f + 140.0f * float(k), cy = turned ? 300.0f : 160.0f;
    auto poly = shape(k, cx, cy, 45, turned ? 0.6f * float(k + 1) : 0.1f);
    for (uint32_t y = 0; y < s.h; ++y)
      for (uint32_t x = 0; x < s.w; ++x)
        if (inside(poly, float(x), float(y))) s.gray[y * s.w + x] = 220;
  }
  s.rgba.resize(s.w * s.h * 4);
  for (size_t i = 0; i < s.gray.size(); ++i) {
    s.rgba[4 * i] = s.rgba[4 * i + 1] = s.rgba[4 * i + 2] = s.gray[i];
    s.rgba[4 * i + 3] = 255;
  }
  return s;
}

void BM_match_four_templates(benchmark::State& state) {
  Scene taught = scene(false), search = scene(true);
  std::vector<NamedPartTemplate> lib;
  for (int k = 0; k < 4; ++k) {
    uint32_t cx = 120 + 140 * k;
    // The 120 × 120 box is centred on the shape at y = 160 and leaves 15 pixels around its radius.
    // The next shape begins 95 pixels from this centre, beyond the box's 60, so each template
    // learns one part.
    auto t = train_shape_template(taught.gray, taught.w, taught.h, {cx - 60, 100, 120, 120});
    if (!t) {
      state.SkipWithError("teaching failed");
      return;
    }
    lib.push_back({"part" + std::to_string(k), std::move(*t)});
  }
  MatchParams p;
  p.angle_start = 0;
  p.angle_end = 360;
  size_t found = 0;
  for (auto _ : state) {
    auto m = match_template(search.rgba, search.w, search.h, lib, p);
    // A failed search counts as zero matches. The counter belongs beside the time: a faster run
    // that finds fewer parts is no gain.
    found = m ? m->size() : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["matches"] = double(found);
}
BENCHMARK(BM_match_four_templates)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_morphology(benchmark::State& state) {
  const uint32_t w = 1280, h = 960;
  std::vector<uint8_t> mask(w * h);
  // Sets roughly one pixel in seven, scattered but the same in every run.
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = (i * 2654435761u >> 13) % 7 == 0 ? 255 : 0;
  auto frame = VisionFrame::borrow(mask, w, h, w, PixelFormat::Gray8);
  for (auto _ : state) {
    auto r = morphology(frame, 2);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_morphology)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<uint8_t> yuyv_frame() {
  const uint32_t w = 1280, h = 720;
  std::vector<uint8_t> f(w * h * 2);
  // The shifted term changes every 512 bytes, so the byte pattern does not simply repeat every
  // 256. ffmpeg_yuyv_ms() uses this same frame.
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>((i * 37) ^ (i >> 9));
  return f;
}

void BM_yuyv_to_rgba(benchmark::State& state) {
  auto in = yuyv_frame();
  // Allocated once outside the loop, so the time covers the conversion alone.
  std::vector<uint8_t> out(1280 * 720 * 4);
  for (auto _ : state) {
    yuyv_to_rgba(in.data(), 1280, 720, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_yuyv_to_rgba)->Unit(benchmark::kMillisecond)->UseRealTime();

// ffmpeg's per-frame time for the same conversion: 300 frames less 1 frame, over 299.
double ffmpeg_yuyv_ms() {
  // The process id keeps two benchmark runs from overwriting each other's file.
  std::string path = "/tmp/tolva-bench-yuyv-" + std::to_string(::getpid()) + ".yuyv";
  auto f = yuyv_frame();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // ffmpeg opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  // `loops` counts extra passes over the one-frame file: 0 converts 1 frame, 299 converts 300.
  // Subtracting the two cancels start-up cost: 100 ms and 399 ms would give 1 ms a frame.
  auto run = [&](int loops) {
    std::string cmd = "ffmpeg -v error -nostdin -threads 1 -stream_loop " + std::to_string(loops) +
                      " -f rawvideo -pix_fmt yuyv422 -s 1280x720 -i " + path + " -pix_fmt rgba -f null - 2>/dev/null";
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    auto t1 = std::chrono::steady_clock::now();
    return rc == 0 ? std::chrono::duration<double, std::milli>(t1 - t0).count() : -1.0;
  };
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    double one = run(0), many = run(299);
    // A failure ends the rounds but keeps an earlier result. If the first round fails, best is
    // still 1e30 and the function returns -1, for which main prints no comparison.
    if (one < 0 || many < 0) break;
    best = std::min(best, (many - one) / 299);
  }
  std::remove(path.c_str());
  return best < 1e29 ? best : -1;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto show = [&](const char* name, double limit) {
    if (auto it = reporter.ns.find(name); it != reporter.ns.end())
      std::printf("%-24s %8.3f ms (target <= %g ms)\n", name, it->second / 1e6, limit);
  };
  show("BM_match_four_templates", 150);
  show("BM_morphology", 3);
  show("BM_yuyv_to_rgba", 2);
  // ffmpeg is started only when there is a time of our own to compare. A ratio above 1 means
  // ffmpeg was faster.
  if (auto it = reporter.ns.find("BM_yuyv_to_rgba"); it != reporter.ns.end()) {
    double ff = ffmpeg_yuyv_ms();
    if (ff > 0) std::printf("ffmpeg yuyv422 -> rgba    %8.3f ms per frame, ratio %.2f\n", ff, it->second / 1e6 / ff);
  }
  return 0;
}
