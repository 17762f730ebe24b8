// Pool interning: add_constant and intern_name over 1,000 and 60,000 distinct entries. The
// per-entry figure ("per_entry", seconds) must stay flat as the pools grow: no linear scans.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <limits>
#include <string>
#include <vector>

#include "vorara/compiler/context.h"

namespace {

using namespace vorara;

// Texts, integer texts and floats (with ±0.0 and NaN), about one in ten a repeat.
std::vector<ConstantEntry> constants(size_t n) {
  std::vector<ConstantEntry> out;
  out.reserve(n);
  for (size_t k = 0; out.size() < n; ++k) {
    switch (k % 4) {
      case 0: out.push_back({ConstantEntry::Text, "文本_" + std::to_string(k), 0.0}); break;
      case 1: out.push_back({ConstantEntry::Integer, std::to_string(k * 7919), 0.0}); break;
      case 2: out.push_back({ConstantEntry::Float, {}, k % 64 == 2 ? (k % 128 == 2 ? 0.0 : -0.0) : k * 0.37}); break;
      default:
        if (k % 40 == 3) {
          out.push_back({ConstantEntry::Float, {}, std::numeric_limits<double>::quiet_NaN()});
        } else {
          out.push_back(out[k / 2]);  // a repeat
        }
    }
  }
  return out;
}

void BM_add_constant(benchmark::State& state) {
  const auto entries = constants(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CompilerContext ctx;
    for (const ConstantEntry& e : entries) benchmark::DoNotOptimize(add_constant(ctx, e, {}));
  }
  state.counters["per_entry"] = benchmark::Counter(static_cast<double>(entries.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BM_intern_name(benchmark::State& state) {
  std::vector<std::string> names;
  for (int64_t k = 0; k < state.range(0); ++k) names.push_back(k % 10 == 9 ? names[k / 2] : "name_" + std::to_string(k));
  for (auto _ : state) {
    CompilerContext ctx;
    for (const std::string& n : names) benchmark::DoNotOptimize(intern_name(ctx, n));
  }
  state.counters["per_entry"] = benchmark::Counter(static_cast<double>(names.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

BENCHMARK(BM_add_constant)->Arg(1000)->Arg(60000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_intern_name)->Arg(1000)->Arg(60000)->Unit(benchmark::kMicrosecond);

// Console output plus the per-entry figures, for the ratio lines after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("per_entry");
      if (it != r.counters.end()) per_entry[r.benchmark_name()] = it->second.value;
    }
  }
  std::map<std::string, double> per_entry;
};

}  // namespace

int main(int argc, char** argv) {
  // Each iteration builds a fresh context; glibc would hand the multi-megabyte entry vectors of
  // the large case back to the system every time and fault them in again, which measures the
  // kernel rather than the pools. A compile keeps one context, so keep the memory here too.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"BM_add_constant", "BM_intern_name"}) {
    const auto small = reporter.per_entry.find(std::string(name) + "/1000");
    const auto large = reporter.per_entry.find(std::string(name) + "/60000");
    if (small == reporter.per_entry.end() || large == reporter.per_entry.end()) continue;
    std::printf("%s: per entry %.1f ns at 1,000, %.1f ns at 60,000, ratio %.2f (target <= 2)\n", name + 3,
                small->second * 1e9, large->second * 1e9, large->second / small->second);
  }
  benchmark::Shutdown();
  return 0;
}
