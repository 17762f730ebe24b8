// om_ops: the operator layer on the loops of the arithmetic benchmark (s += i * i while
// i < n, over 10^7 ints and floats; 3 ** 100000; 10 ** 50000 // 7), against CPython running
// the same statements (bench_om_ops_ref.py) in the same run. The C++ side calls binary_op and
// compare_op directly, so it measures the operators without the interpreter around them.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <cstdio>
#include <map>
#include <string>

#include "vorara-max/machine.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/ops/compare.h"

namespace {

using namespace vorara_max;

// Operator codes as binary_op and compare_op take them. The two functions number their operators
// separately: 2 is multiplication for one and less-than for the other.
constexpr int kAdd = 0, kMul = 2, kFloorDiv = 4, kPow = 6, kLt = 2;

// s += i * i while i < n; counts heap allocations per iteration.
template <bool kFloat>
void sum_of_squares(benchmark::State& state) {
  Machine m;
  Heap& h = m.heap;
  uint64_t allocs = 0, iterations = 0;
  for (auto _ : state) {
    // In the int run, i * i stays below 10^14 and so below 2^47, where small ints end. The sum
    // passes 2^47 near i = 75,000 and is a heap integer from then on, so the allocations counted
    // are those of s.
    Value s = kFloat ? Value::from_double(0) : Value::small_int(0);
    Value i = kFloat ? Value::from_double(0) : Value::small_int(0);
    Value one = kFloat ? Value::from_double(1) : Value::small_int(1);
    Value n = kFloat ? Value::from_double(1e7) : Value::small_int(10'000'000);
    uint64_t before = h.allocations_total;
    while (compare_op(h, kLt, i, n)->as_bool()) {
      // Dereferenced unchecked, because adding and multiplying these numbers cannot fail.
      Value sq = *binary_op(h, kMul, i, i);
      Value next = *binary_op(h, kAdd, s, sq);
      // The caller owns each result. The old s is an operand of next, so it is released after the
      // addition; i stays a small int or a float and needs no release.
      value_decref(h, sq);
      value_decref(h, s);
      s = next;
      i = *binary_op(h, kAdd, i, one);
      ++iterations;
    }
    allocs += h.allocations_total - before;
    benchmark::DoNotOptimize(s);
    value_decref(h, s);
  }
  // Divides by the passes of the inner loop, not by the single benchmark iteration.
  state.counters["allocs/iter"] = static_cast<double>(allocs) / static_cast<double>(iterations);
}
void BM_IntLoop(benchmark::State& state) { sum_of_squares<false>(state); }
void BM_FloatLoop(benchmark::State& state) { sum_of_squares<true>(state); }
BENCHMARK(BM_IntLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FloatLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same loop while s stays a small int (i * i over 0..999): no allocation at all.
void BM_SmallIntLoop(benchmark::State& state) {
  Machine m;
  Heap& h = m.heap;
  uint64_t allocs = 0, iterations = 0;
  for (auto _ : state) {
    Value s = Value::small_int(0), i = Value::small_int(0);
    Value n = Value::small_int(10'000'000), thousand = Value::small_int(1000);
    uint64_t before = h.allocations_total;
    while (compare_op(h, kLt, i, n)->as_bool()) {
      // Code 5 is modulo, so j runs over 0..999. One round adds 332,833,500, and 10,000 rounds
      // reach about 3.3 * 10^12, well below 2^47. That is why nothing in this loop is released.
      Value j = *binary_op(h, 5, i, thousand);
      s = *binary_op(h, kAdd, s, *binary_op(h, kMul, j, j));
      i = *binary_op(h, kAdd, i, Value::small_int(1));
      ++iterations;
    }
    allocs += h.allocations_total - before;
    benchmark::DoNotOptimize(s);
  }
  state.counters["allocs/iter"] = static_cast<double>(allocs) / static_cast<double>(iterations);
}
BENCHMARK(BM_SmallIntLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Pow(benchmark::State& state) {
  Machine m;
  for (auto _ : state) {
    Value r = *binary_op(m.heap, kPow, Value::small_int(3), Value::small_int(100000));
    value_decref(m.heap, r);
  }
}
BENCHMARK(BM_Pow)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FloorDiv(benchmark::State& state) {
  Machine m;
  // Computed outside the timed loop, so the division alone is measured; x is reused by each pass
  // and released once at the end.
  Value x = *binary_op(m.heap, kPow, Value::small_int(10), Value::small_int(50000));
  for (auto _ : state) {
    Value r = *binary_op(m.heap, kFloorDiv, x, Value::small_int(7));
    value_decref(m.heap, r);
  }
  value_decref(m.heap, x);
}
BENCHMARK(BM_FloorDiv)->Unit(benchmark::kMillisecond)->Iterations(20);

// CPython's times, read once.
const std::map<std::string, double>& cpython_ns() {
  // The reference script runs on the first call, which main makes after the C++ benchmarks have
  // finished, so the two do not compete for the processor.
  static const std::map<std::string, double> times =
      tolva_bench::reference_ns(std::string("python3 ") + OM_OPS_REF);
  return times;
}


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The left names must match the registered benchmarks, the right ones the keys of the reference
  // output. BM_SmallIntLoop has no counterpart and gets no ratio.
  const std::pair<const char*, const char*> pairs[] = {{"BM_IntLoop", "int_loop"},
                                                       {"BM_FloatLoop", "float_loop"},
                                                       {"BM_Pow", "pow"},
                                                       {"BM_FloorDiv", "floor_div"}};
  const auto& py = cpython_ns();
  for (auto [ours, theirs] : pairs) {
    auto a = reporter.ns.find(ours);
    auto b = py.find(theirs);
    // A benchmark left out by a command-line filter has no time, so its line is skipped.
    if (a == reporter.ns.end() || b == py.end()) continue;
    // Both times are in nanoseconds; a ratio below 1 means the operators were faster.
    std::printf("%-12s operators %.1f ms, CPython %.1f ms, ratio %.3f\n", theirs, a->second / 1e6,
                b->second / 1e6, a->second / b->second);
  }
  benchmark::Shutdown();
  return 0;
}
