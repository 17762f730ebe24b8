// Catalogue load and lookup costs: the load happens once per process, lookups many times per
// form build and per compile.
#include <benchmark/benchmark.h>

#include "vesk-metadata/catalog.h"
#include "vesk-metadata/lookups.h"
#include "vesk-metadata/names.h"

namespace {

// Times catalogue loading and single lookups separately. The load benchmarks repeat the full load
// in every iteration, while the lookup benchmarks load once before their loop, which keeps that
// cost out of the measured time. Results go through DoNotOptimize so that the compiler cannot drop
// the work being measured.
void BM_LoadComponents(benchmark::State& state) {
  for (auto _ : state) {
    auto loaded = vesk_metadata::load_components();
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_LoadComponents)->Unit(benchmark::kMillisecond);

void BM_LoadNamesAndKeywords(benchmark::State& state) {
  for (auto _ : state) {
    auto names = vesk_metadata::load_names();
    auto keywords = vesk_metadata::load_keywords();
    benchmark::DoNotOptimize(names);
    benchmark::DoNotOptimize(keywords);
  }
}
BENCHMARK(BM_LoadNamesAndKeywords)->Unit(benchmark::kMicrosecond);

void BM_FindProperty(benchmark::State& state) {
  // Must come before the loop, because timing starts there.
  vesk_metadata::ensure_components_loaded();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vesk_metadata::metadata_find_property("Memo", "word_wrap"));
  }
}
BENCHMARK(BM_FindProperty);

void BM_CanonicalPropertyNameThroughAlias(benchmark::State& state) {
  vesk_metadata::ensure_components_loaded();
  for (auto _ : state) {
    // TextColor is an alias, so this measures the route through the alias table rather than a
    // direct name match.
    benchmark::DoNotOptimize(
        vesk_metadata::metadata_canonical_property_name("Button", "TextColor"));
  }
}
BENCHMARK(BM_CanonicalPropertyNameThroughAlias);

void BM_MethodNamesZh(benchmark::State& state) {
  vesk_metadata::ensure_names_loaded();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vesk_metadata::metadata_method_names_zh("Memo"));
  }
}
BENCHMARK(BM_MethodNamesZh);

}  // namespace

BENCHMARK_MAIN();
