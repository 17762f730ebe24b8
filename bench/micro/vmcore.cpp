// vmcore: dict store and lookup, allocation and freeing, and reference counting, in ns/op.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vorara-max/dict.h"
#include "vorara-max/heap.h"

namespace {

using namespace vorara_max;

std::vector<Value> int_keys(int n) {
  std::vector<Value> keys;
  for (int k = 0; k < n; ++k) keys.push_back(Value::small_int(int64_t{k} * 7919));
  return keys;
}

std::vector<Value> str_keys(Heap& heap, int n) {
  std::vector<Value> keys;
  for (int k = 0; k < n; ++k) keys.push_back(heap_new_str(heap, "sensor_" + std::to_string(k)));
  return keys;
}

void release_table(Heap& heap, DictTable& table) {
  for (auto& e : table.take_entries()) {
    value_decref(heap, e.key);
    value_decref(heap, e.value);
  }
}

// Building a table of n entries from nothing: d[k] = v for every key.
void store_all(benchmark::State& state, bool text) {
  Heap heap;
  int n = static_cast<int>(state.range(0));
  std::vector<Value> keys = text ? str_keys(heap, n) : int_keys(n);
  for (auto _ : state) {
    DictTable table;
    for (Value k : keys) dict_store(heap, table, k, Value::none());
    benchmark::DoNotOptimize(table.size());
    release_table(heap, table);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_DictStoreInt(benchmark::State& state) {
  store_all(state, false);
}
void BM_DictStoreStr(benchmark::State& state) {
  store_all(state, true);
}
BENCHMARK(BM_DictStoreInt)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DictStoreStr)->Arg(16)->Arg(1000)->Arg(100000);

// d[k] for keys that are present; text keys are other objects with equal bytes, so the probe
// reads the heap's text without building a key.
void lookup_all(benchmark::State& state, bool text, bool present) {
  Heap heap;
  int n = static_cast<int>(state.range(0));
  std::vector<Value> keys = text ? str_keys(heap, n) : int_keys(n);
  DictTable table;
  for (Value k : keys) dict_store(heap, table, k, Value::none());
  std::vector<Value> probes;
  if (text) {
    for (int k = 0; k < n; ++k)
      probes.push_back(heap_new_str(heap, (present ? "sensor_" : "missing_") + std::to_string(k)));
  } else {
    for (int k = 0; k < n; ++k)
      probes.push_back(Value::small_int(int64_t{k} * 7919 + (present ? 0 : 1)));
  }
  for (auto _ : state) {
    for (Value p : probes) benchmark::DoNotOptimize(dict_lookup(heap, table, p));
  }
  state.SetItemsProcessed(state.iterations() * n);
  release_table(heap, table);
}
void BM_DictLookupInt(benchmark::State& state) {
  lookup_all(state, false, true);
}
void BM_DictLookupStr(benchmark::State& state) {
  lookup_all(state, true, true);
}
void BM_DictLookupStrMiss(benchmark::State& state) {
  lookup_all(state, true, false);
}
BENCHMARK(BM_DictLookupInt)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DictLookupStr)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DictLookupStrMiss)->Arg(1000);

// A short-lived object: allocate, drop; the same slot comes back every time.
void BM_AllocFreeEmptyList(benchmark::State& state) {
  Heap heap;
  for (auto _ : state) value_decref(heap, heap_new_list(heap, {}));
}
BENCHMARK(BM_AllocFreeEmptyList);

void BM_AllocFreeStr(benchmark::State& state) {
  Heap heap;
  for (auto _ : state) value_decref(heap, heap_new_str(heap, "温度"));
}
BENCHMARK(BM_AllocFreeStr);

// A tuple of two strings freed as a whole: the cascade releases its elements.
void BM_AllocFreeTupleOfTwoStr(benchmark::State& state) {
  Heap heap;
  for (auto _ : state) {
    Value a = heap_new_str(heap, "a"), b = heap_new_str(heap, "b");
    value_decref(heap, heap_new_tuple(heap, {a, b}));
  }
}
BENCHMARK(BM_AllocFreeTupleOfTwoStr);

void BM_IncrefDecref(benchmark::State& state) {
  Heap heap;
  Value v = heap_new_list(heap, {});
  for (auto _ : state) {
    incref(heap, v);
    benchmark::ClobberMemory();
    value_decref(heap, v);
  }
  value_decref(heap, v);
}
BENCHMARK(BM_IncrefDecref);

// Churn over a working set: n objects live, each iteration replaces one of them.
void BM_ChurnWorkingSet(benchmark::State& state) {
  Heap heap;
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<Value> live;
  for (size_t k = 0; k < n; ++k) live.push_back(heap_new_list(heap, {}));
  size_t k = 0;
  for (auto _ : state) {
    value_decref(heap, live[k]);
    live[k] = heap_new_list(heap, {});
    k = (k * 1103515245 + 12345) % n;
  }
  for (Value v : live) value_decref(heap, v);
}
BENCHMARK(BM_ChurnWorkingSet)->Arg(1000)->Arg(1000000);

// Freeing a chain of 10^5 nested lists through the worklist, per object.
void BM_FreeNestedChain(benchmark::State& state) {
  Heap heap;
  for (auto _ : state) {
    state.PauseTiming();
    Value outer = heap_new_list(heap, {});
    for (int k = 0; k < 100000; ++k) outer = heap_new_list(heap, {outer});
    state.ResumeTiming();
    value_decref(heap, outer);
  }
  state.SetItemsProcessed(state.iterations() * 100001);
}
BENCHMARK(BM_FreeNestedChain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
