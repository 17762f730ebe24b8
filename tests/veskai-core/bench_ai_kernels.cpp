// The AI core's kernels and weight files: products of 512 × 512 × 512 on 1 and 8 threads
// (targets: 8 GFLOP/s on one thread, 40 on eight) beside numpy's OpenBLAS on the same sizes,
// and save_weights_file of a 100 MB map with its SHA-256 (target: 400 MB/s) beside
// sha256sum of the written file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_ratio.h"
#include "veskai-core/random.h"
#include "veskai-core/tensor.h"
#include "veskai-core/weights.h"

namespace veskai_core {
namespace {

// Times matrix products and weight file writes through the benchmark library, then prints tables
// that set the results beside outside references. The benchmarks run first and a reporter keeps
// their times by name; main then starts the numpy script and sha256sum and joins the figures by
// those names. The argument and iteration settings of the registrations are therefore part of the
// lookup keys in main. The save benchmark leaves its file on disk for sha256sum, and main removes
// it last.
constexpr uint64_t kN = 512;
// One multiplication and one addition for each of the n³ inner terms: 2 · 512³ = 268,435,456.
constexpr double kFlops = 2.0 * kN * kN * kN;
constexpr uint64_t kMapBytes = 100'000'000;

Tensor random_matrix(uint64_t rows, uint64_t cols, uint64_t seed) {
  SplitMix64 rng{seed};
  std::vector<float> v(rows * cols);
  for (float& x : v) x = uniform(rng) * 2.0f - 1.0f;
  return *tensor_new({rows, cols}, std::move(v));
}

const Tensor& operand(int which) {
  // Both matrices are built on the first call and shared by all later products, so the two kernels
  // and all thread counts work on the same numbers.
  static const Tensor a = random_matrix(kN, kN, 1), b = random_matrix(kN, kN, 2);
  return which == 0 ? a : b;
}

void run_product(benchmark::State& state, bool nt) {
  unsigned threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    Result<Tensor> c = nt ? matmul_2d_nt(operand(0), operand(1), threads)
                          : matmul_2d(operand(0), operand(1), threads);
    // Keeps the compiler from dropping a product whose result is never read.
    benchmark::DoNotOptimize(c);
  }
  // kIsRate divides the total by the elapsed time, so the work of all iterations has to be
  // counted.
  state.counters["GFLOP/s"] = benchmark::Counter(kFlops * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_matmul_2d(benchmark::State& state) {
  run_product(state, false);
}
void BM_matmul_2d_nt(benchmark::State& state) {
  run_product(state, true);
}
// UseRealTime matters for 8 threads: the default is the main thread's CPU time, which leaves out
// the workers. It also adds "/real_time" to the name that main looks up.
BENCHMARK(BM_matmul_2d)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_matmul_2d_nt)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// 25 tensors of 1,000,000 values, like the layers of a mid-sized model.
const TensorMap& big_map() {
  static const TensorMap map = [] {
    TensorMap m;
    SplitMix64 rng{3};
    for (int i = 0; i < 25; ++i) {
      // 100,000,000 / 4 bytes / 25 tensors = 1,000,000 values, which must equal the 1000 × 1000
      // shape below.
      std::vector<float> v(kMapBytes / 4 / 25);
      for (float& x : v) x = normal(rng);
      // Starting at 100 keeps every number at three digits, so the names sort in creation order.
      m.emplace("layer" + std::to_string(100 + i) + ".weight",
                *tensor_new({1000, 1000}, std::move(v)));
    }
    return m;
  }();
  return map;
}

// The process id keeps parallel runs apart, while the benchmark and main, being one process, get
// the same path.
std::string weights_path() {
  return (std::filesystem::temp_directory_path() /
          ("bench_ai_weights_" + std::to_string(::getpid()) + ".safetensors"))
      .string();
}

void BM_save_weights_file(benchmark::State& state) {
  const TensorMap& map = big_map();
  std::string path = weights_path();
  for (auto _ : state) {
    Result<std::string> digest = save_weights_file(path, map);
    if (!digest) {
      state.SkipWithError(digest.error().c_str());
      break;
    }
  }
  // Counts the tensor values only, not the names and shapes the file holds as well.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMapBytes));
}
// The fixed count becomes "/iterations:5" in the name, so a change here needs the same change in
// main's lookup.
BENCHMARK(BM_save_weights_file)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// sha256sum over the written file, best of five, in nanoseconds.
double sha256sum_ns(const std::string& path) {
  double best = 0;
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    // 0 means no figure, for instance when the save benchmark was filtered out and there is no
    // file. The time includes starting the shell and the program.
    if (std::system(("sha256sum " + path + " >/dev/null").c_str()) != 0) return 0;
    double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (best == 0 || ns < best) best = ns;
  }
  return best;
}

}  // namespace
}  // namespace veskai_core

int main(int argc, char** argv) {
  using namespace veskai_core;
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::map<std::string, double> numpy;
  // The thread count is passed through the environment of a new process, so each count needs its
  // own run.
  for (const char* threads : {"1", "8"}) {
    std::string command = std::string("OPENBLAS_NUM_THREADS=") + threads + " /usr/bin/python3 " +
                          AI_KERNELS_REF + " /threads:" + threads;
    for (const auto& [name, ns] : tolva_bench::reference_ns(command)) numpy[name] = ns;
  }
  std::printf("\n%-24s %12s %12s %14s %8s\n", "product 512^3", "ours GFLOP/s", "numpy GFLOP/s",
              "target GFLOP/s", "ours/np");
  for (const char* name : {"matmul_2d", "matmul_2d_nt"})
    for (const char* threads : {"1", "8"}) {
      std::string key = std::string(name) + "/threads:" + threads;
      auto ours =
          reporter.ns_by_name.find("BM_" + std::string(name) + "/" + threads + "/real_time");
      auto ref = numpy.find(key);
      // A benchmark left out by a command-line filter has no time, so its row is skipped.
      if (ours == reporter.ns_by_name.end()) continue;
      // Operations per nanosecond equal GFLOP/s: 33,554,432 ns for one product gives 8.0.
      double g = kFlops / ours->second;
      double r = ref != numpy.end() ? kFlops / ref->second : 0;
      std::printf("%-24s %12.1f %12.1f %14s %8.2f\n", key.c_str(), g, r,
                  std::string(threads) == "1" ? ">= 8" : ">= 40", r > 0 ? g / r : 0.0);
    }
  auto save = reporter.ns_by_name.find("BM_save_weights_file/iterations:5/real_time");
  // Has to come before the file is removed below.
  double sum_ns = sha256sum_ns(weights_path());
  if (save != reporter.ns_by_name.end()) {
    // Megabytes of 10^6 bytes over seconds: a save of 250 ms gives 400 MB/s.
    double mbs = kMapBytes / 1e6 / (save->second / 1e9);
    double ref = sum_ns > 0 ? kMapBytes / 1e6 / (sum_ns / 1e9) : 0;
    std::printf("%-24s %9.0f MB/s (target >= 400), sha256sum of the file %6.0f MB/s, ratio %.2f\n",
                "save_weights_file 100MB", mbs, ref, ref > 0 ? mbs / ref : 0.0);
  }
  std::remove(weights_path().c_str());
  benchmark::Shutdown();
  return 0;
}
