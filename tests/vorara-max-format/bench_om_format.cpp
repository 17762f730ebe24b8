// om_format: 10^6 '%d:%s:%.3f' % (i, s, x), 10^7 int(s) and 10^6 format(x, '.3f') through the
// format layer's functions, against CPython running the same statements
// (bench_om_format_ref.py) in the same run. No interpreter runs around the C++ side.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <cstdio>
#include <map>
#include <string>

#include "vorara-max/format/conversions.h"
#include "vorara-max/format/format_spec.h"
#include "vorara-max/format/percent.h"
#include "vorara-max/machine.h"

namespace {

using namespace vorara_max;

// Each pass builds the argument tuple, formats it and releases both objects, so the measured time
// includes allocation and release as well as formatting.
void BM_Percent(benchmark::State& state) {
  Machine m;
  Heap& h = m.heap;
  Value fmt = heap_new_str(h, "%d:%s:%.3f");
  Value s = heap_new_str(h, "abc");
  Value x = Value::from_double(1234.5678);
  for (auto _ : state) {
    for (int64_t i = 0; i < 1'000'000; ++i) {
      // The tuple takes over one reference to s and gives it up when args is released. Without
      // this incref the first pass would use up the reference that the end of the function
      // releases.
      incref(h, s);
      Value args = heap_new_tuple(h, {Value::small_int(i), s, x});
      Value r = *percent_format(h, fmt, args);
      value_decref(h, r);
      value_decref(h, args);
    }
  }
  value_decref(h, s);
  value_decref(h, fmt);
}
// The million passes are inside the body, so a single iteration is the whole workload and its time
// can be set against CPython's total.
BENCHMARK(BM_Percent)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IntText(benchmark::State& state) {
  Machine m;
  Heap& h = m.heap;
  Value s = heap_new_str(h, "12345");
  for (auto _ : state) {
    // DoNotOptimize keeps the compiler from dropping a conversion whose result is otherwise
    // unused.
    for (int i = 0; i < 10'000'000; ++i) benchmark::DoNotOptimize(*int_from_value(h, s));
  }
  value_decref(h, s);
}
BENCHMARK(BM_IntText)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FloatFormat(benchmark::State& state) {
  Machine m;
  Value x = Value::from_double(1234.5678);
  for (auto _ : state) {
    for (int i = 0; i < 1'000'000; ++i) benchmark::DoNotOptimize(format_value(m.heap, x, ".3f"));
  }
}
BENCHMARK(BM_FloatFormat)->Unit(benchmark::kMillisecond)->Iterations(1);

// CPython's times, read once.
std::map<std::string, double> cpython_ns() {
  // OM_FORMAT_REF is a macro set outside this code; it completes the python3 command line.
  return tolva_bench::reference_ns(std::string("python3 ") + OM_FORMAT_REF);
}


}  // namespace

// A custom main is needed because the ratios can be printed only once the reporter has collected
// the C++ times.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::pair<const char*, const char*> pairs[] = {
      {"BM_Percent", "percent"}, {"BM_IntText", "int_text"}, {"BM_FloatFormat", "float_format"}};
  auto py = cpython_ns();
  for (auto [ours, theirs] : pairs) {
    auto a = reporter.ns.find(ours);
    auto b = py.find(theirs);
    // A benchmark left out by a command-line filter has no entry, so its ratio is skipped instead
    // of reading past the end of the map.
    if (a == reporter.ns.end() || b == py.end()) continue;
    // Times are held in nanoseconds and shown in milliseconds. A ratio below 1 means the format
    // layer was faster.
    std::printf("%-13s format layer %.1f ms, CPython %.1f ms, ratio %.3f\n", theirs,
                a->second / 1e6, b->second / 1e6, a->second / b->second);
  }
  benchmark::Shutdown();
  return 0;
}
