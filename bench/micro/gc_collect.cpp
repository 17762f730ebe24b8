// gc_collect: collect_cycles over 10^6 live lists, against CPython's gc.collect() over the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "vorara-max/gc.h"

namespace {

using namespace vorara_max;

void BM_CollectCycles_1M_LiveLists(benchmark::State& state) {
  Heap heap;
  std::vector<Value> keep;
  // A million handles are reserved up front, so filling the vector does not reallocate it.
  keep.reserve(1'000'000);
  for (int k = 0; k < 1'000'000; ++k) keep.push_back(heap_new_list(heap, {}));
  // The one outside reference keeps all 1,000,001 lists reachable, so a collection frees none of
  // them and each iteration walks the same heap.
  Value outer = heap_new_list(heap, std::move(keep));  // held from outside, like a local
  for (auto _ : state) benchmark::DoNotOptimize(collect_cycles(heap));
  value_decref(heap, outer);
}
// A fixed count avoids calibration runs, each of which would build the million lists again.
BENCHMARK(BM_CollectCycles_1M_LiveLists)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CPython_gc_collect_1M_LiveLists(benchmark::State& state) {
  for (auto _ : state) {
    std::string cmd = std::string("python3 ") + GC_COLLECT_REF;
    FILE* p = popen(cmd.c_str(), "r");
    // A negative value stands for both a failed popen and output that is not a number.
    double ns = -1;
    if (p) {
      if (std::fscanf(p, "%lf", &ns) != 1) ns = -1;
      pclose(p);
    }
    if (ns < 0) {
      state.SkipWithError("python3 did not run gc_collect_ref.py");
      return;
    }
    // The script's own figure is reported, so the interpreter's start-up is left out; 42,000,000
    // ns becomes 0.042 s.
    state.SetIterationTime(ns / 1e9);
  }
}
BENCHMARK(BM_CPython_gc_collect_1M_LiveLists)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// Prints the console report and then the VoraRa / CPython ratio of the two runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations == 0) continue;
      // The time is in the run's own unit. Both benchmarks use milliseconds, so dividing them
      // gives a plain ratio.
      double per_run = r.GetAdjustedRealTime();
      // Any name without "CPython" counts as VoraRa, so a further benchmark here would overwrite
      // that figure.
      if (r.benchmark_name().find("CPython") != std::string::npos) {
        cpython = per_run;
      } else {
        vorara = per_run;
      }
    }
  }
  double vorara = 0, cpython = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A figure stays 0 when its benchmark was filtered out or failed, and then no ratio is printed.
  if (reporter.vorara > 0 && reporter.cpython > 0)
    std::printf("gc_collect ratio VoraRa/CPython: %.3f (target < 1.0)\n",
                reporter.vorara / reporter.cpython);
  benchmark::Shutdown();
  return 0;
}
