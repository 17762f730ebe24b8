// What the form drawing benchmarks share: the median of timed iterations, and one batched frame
// drawn as a window draws it, ending with the frame's layers.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "vesk-render/layers.h"
#include "vesk2d/batch.h"

namespace tolva_bench {

// Times every iteration and reports the median, the figure the targets are stated in.
template <class Body>
void timed_median(benchmark::State& state, Body body) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
}

template <class Draw>
void batched_frame(vesk_render::PixelBuffer& buffer, vesk_render::BatchCache& cache, Draw draw) {
  vesk2d::batch_cache_reset_if_full(cache);
  vesk_render::Canvas canvas = vesk_render::canvas_new_batched(buffer, cache);
  draw(canvas);
  auto layers = vesk_render::canvas_collect_frame_layers(canvas);
  if (!layers) std::abort();
  benchmark::DoNotOptimize(layers->data());
}

}  // namespace tolva_bench
