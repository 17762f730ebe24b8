// bt-containers-ops: the builtin types on the workloads of their benchmark (str indexing on 1 MB
// and 10 MB non-ASCII texts, dict set/get with int and str keys, del of 10^5 keys, sorted of
// 10^6 ints with and without a key, sorted of 10^4 __lt__ objects, enumerate and zip over
// 10^6 items), against CPython running the same workloads (bench_bt_containers_ref.py) in
// the same run. The C++ side calls get_item, set_item, the builtins and the sort engine
// directly, so the interpreter's loop around them is not in these figures; the key function
// and __lt__ are native stand-ins for script functions.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <string>

#include "vorara-max/cont/items.h"
#include "vorara-max/cont/script_calls.h"
#include "vorara-max/cont/sort.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/collection_builtins.h"
#include "vorara-max/ops/compare.h"

namespace {

using namespace vorara_max;

// Times container operations on large generated inputs and prints each result beside CPython's
// time for the same workload. A fixed-seed generator supplies the indices, keys and items, so each
// run works on the same data. Each benchmark owns its machine, builds its input outside the
// measured loop and releases every result inside it. The main function runs them all through a
// reporter that keeps the times by name, then gets the CPython times and prints the ratios.
std::vector<int64_t> positions(size_t n, int64_t length) {
  std::vector<int64_t> out;
  int64_t x = 1;
  for (size_t i = 0; i < n; ++i) {
    // A linear congruential step modulo 2^31. Both factors are below 2^31, so the product fits in
    // int64_t. The multiplier and increment give the full period, so the first 10^6 values are all
    // different.
    x = (x * 1103515245 + 12345) % 2147483648;
    // A length of 2^40 changes nothing, as x is already below 2^31; 2^30 keeps the low 30 bits.
    out.push_back(x % length);
  }
  return out;
}

Value int_list(Heap& h, const std::vector<int64_t>& xs) {
  std::vector<Value> items;
  for (int64_t x : xs) items.push_back(Value::small_int(x));
  return heap_new_list(h, std::move(items));
}

void index_str(benchmark::State& state, int megabytes) {
  Machine m;
  std::string unit = "温度a压力";
  std::string text;
  // The unit is 13 bytes and 5 characters: four of three bytes and one of one. For 1 MB that is
  // 1048576 / 13 = 80659 copies.
  for (size_t k = 0; k < (size_t{1} << 20) / unit.size() * megabytes; ++k) text += unit;
  Value s = heap_new_str(m.heap, text);
  // Must repeat the size calculation above, with the division first, so that the indices stay in
  // range: 80659 * 5 = 403295 characters for 1 MB. Positions count characters, not bytes.
  const int64_t chars = static_cast<int64_t>((size_t{1} << 20) / unit.size() * megabytes * 5);
  std::vector<int64_t> idx = positions(1'000'000, chars);
  for (auto _ : state)
    for (int64_t i : idx) {
      // The result is dereferenced unchecked because the index is within the text. It carries a
      // reference, and releasing it is part of the measured time.
      Value c = *get_item(m.heap, s, Value::small_int(i));
      value_decref(m.heap, c);
    }
  value_decref(m.heap, s);
}
void BM_StrIndex1MB(benchmark::State& state) { index_str(state, 1); }
void BM_StrIndex10MB(benchmark::State& state) { index_str(state, 10); }
BENCHMARK(BM_StrIndex1MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StrIndex10MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void dict_set_get(benchmark::State& state, bool str_keys) {
  Machine m;
  std::vector<Value> keys;
  // Keys are built once, outside the timing, and the vector holds its references until after the
  // last iteration.
  for (int64_t k : positions(1'000'000, int64_t{1} << 40))
    keys.push_back(str_keys ? heap_new_str(m.heap, "k" + std::to_string(k)) : Value::small_int(k));
  for (auto _ : state) {
    Value d = heap_alloc(m.heap, DictObject{});
    // Each key is also its own value, so no separate values have to be allocated.
    for (Value k : keys) (void)set_item(m.heap, d, k, k);
    for (Value k : keys) value_decref(m.heap, *get_item(m.heap, d, k));
    // Freeing the full dict is timed along with filling and reading it.
    value_decref(m.heap, d);
  }
  for (Value k : keys) value_decref(m.heap, k);
}
void BM_DictInt(benchmark::State& state) { dict_set_get(state, false); }
void BM_DictStr(benchmark::State& state) { dict_set_get(state, true); }
BENCHMARK(BM_DictInt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DictStr)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DictDel(benchmark::State& state) {
  Machine m;
  for (auto _ : state) {
    // Filling the dict is kept out of the figure; only the deletions, from the oldest key to the
    // newest, and the release of the emptied dict are measured.
    state.PauseTiming();
    Value d = heap_alloc(m.heap, DictObject{});
    for (int64_t k = 0; k < 100'000; ++k) (void)set_item(m.heap, d, Value::small_int(k), Value::small_int(k));
    state.ResumeTiming();
    for (int64_t k = 0; k < 100'000; ++k) (void)del_item(m.heap, d, Value::small_int(k));
    value_decref(m.heap, d);
  }
}
BENCHMARK(BM_DictDel)->Unit(benchmark::kMillisecond)->Iterations(5);

VmResult<Value> identity_key(Machine& m, Value, std::span<const Value> args) {
  // The caller releases the result, so returning the argument needs a reference of its own.
  incref(m.heap, args[0]);
  return args[0];
}

void sorted_ints(benchmark::State& state, bool with_key) {
  Machine m;
  Value xs = int_list(m.heap, positions(1'000'000, int64_t{1} << 30));
  ScriptCalls calls{nullptr, &identity_key, nullptr};
  std::vector<ValueKeyword> kwargs;
  // The key is only a marker that a key function exists: identity_key ignores the callee it is
  // given.
  if (with_key) kwargs.push_back({"key", Value::small_int(0)});
  for (auto _ : state) {
    // Sorted returns a new list and leaves xs as it was, so each iteration sorts the same unsorted
    // input.
    auto r = call_collection_builtin(m, calls, Builtin::Sorted, std::span<const Value>(&xs, 1), kwargs);
    value_decref(m.heap, **r);
  }
  value_decref(m.heap, xs);
}
void BM_SortedInts(benchmark::State& state) { sorted_ints(state, false); }
void BM_SortedIntsKey(benchmark::State& state) { sorted_ints(state, true); }
BENCHMARK(BM_SortedInts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortedIntsKey)->Unit(benchmark::kMillisecond)->Iterations(3);

// Answers each special call as a less-than on the first attribute. It checks neither the method
// name nor the types, so both operands must be instances whose first attribute is a small integer.
std::optional<VmResult<Value>> key_lt(Machine& m, Value self, std::string_view, std::span<const Value> args) {
  const auto* a = heap_get<InstanceObject>(m.heap, self);
  const auto* b = heap_get<InstanceObject>(m.heap, args[0]);
  return VmResult<Value>(Value::from_bool(a->attrs[0].value.as_small_int() <
                                          b->attrs[0].value.as_small_int()));
}

void BM_SortedLt(benchmark::State& state) {
  Machine m;
  auto cls_rec = std::make_unique<ClassRecord>();
  cls_rec->name = "Item";
  // The entry makes the class show a __lt__; its None is never called, because key_lt does the
  // comparison.
  cls_rec->attrs.push_back({intern_attr_name(m.heap, "__lt__"), Value::none()});
  Value cls = heap_alloc(m.heap, ClassObject{std::move(cls_rec)});
  std::vector<Value> items;
  for (int64_t k : positions(10'000, int64_t{1} << 30)) {
    InstanceObject rec{Value{0}, {}, std::make_unique<InstanceRecord>()};
    rec.cls = cls;
    // Each instance owns a reference to its class, separate from the creator's one that is dropped
    // at the end.
    incref(m.heap, cls);
    rec.attrs.push_back({intern_attr_name(m.heap, "key"), Value::small_int(k)});
    items.push_back(heap_alloc(m.heap, std::move(rec)));
  }
  Value list = heap_new_list(m.heap, std::move(items));
  ScriptCalls calls{&key_lt, nullptr, nullptr};
  for (auto _ : state) {
    auto r = call_collection_builtin(m, calls, Builtin::Sorted, std::span<const Value>(&list, 1), {});
    value_decref(m.heap, **r);
  }
  value_decref(m.heap, list);
  value_decref(m.heap, cls);
}
BENCHMARK(BM_SortedLt)->Unit(benchmark::kMillisecond)->Iterations(3);

// On Linux this is in kilobytes and is the highest value the process has reached, so it never goes
// down.
long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void walk(benchmark::State& state, Builtin which) {
  Machine m;
  Value xs = int_list(m.heap, positions(1'000'000, int64_t{1} << 30));
  Value ys = int_list(m.heap, positions(1'000'000, int64_t{1} << 40));
  const Value args[2] = {xs, ys};
  // Read after the inputs are built, so they do not count. The counter shows growth over the
  // process's earlier peak and stays 0 if the loop never passes it.
  const long before = peak_rss_kb();
  for (auto _ : state) {
    // Zip gets both lists, Enumerate only the first. Neither needs a script function, so the call
    // table is empty.
    auto r = call_collection_builtin(m, ScriptCalls{}, which, std::span<const Value>(args, which == Builtin::Zip ? 2 : 1), {});
    value_decref(m.heap, **r);
  }
  state.counters["extra_peak_MB"] = static_cast<double>(peak_rss_kb() - before) / 1024.0;
  value_decref(m.heap, xs);
  value_decref(m.heap, ys);
}
void BM_Enumerate(benchmark::State& state) { walk(state, Builtin::Enumerate); }
void BM_Zip(benchmark::State& state) { walk(state, Builtin::Zip); }
BENCHMARK(BM_Enumerate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Zip)->Unit(benchmark::kMillisecond)->Iterations(3);

const std::map<std::string, double>& cpython_ns() {
  // The static makes the reference run happen once, on the first call, and keeps the returned
  // reference valid afterwards.
  static const std::map<std::string, double> times =
      tolva_bench::reference_ns(std::string("python3 -X utf8 ") + BT_CONTAINERS_REF);
  return times;
}


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::pair<const char*, const char*> pairs[] = {
      {"BM_StrIndex1MB", "str_index_1mb"}, {"BM_StrIndex10MB", "str_index_10mb"},
      {"BM_DictInt", "dict_int"},          {"BM_DictStr", "dict_str"},
      {"BM_DictDel", "dict_del"},          {"BM_SortedInts", "sorted_ints"},
      {"BM_SortedIntsKey", "sorted_ints_key"}, {"BM_SortedLt", "sorted_lt"},
      {"BM_Enumerate", "enumerate"},       {"BM_Zip", "zip"}};
  // First used here, after the C++ benchmarks are done, so the two sets of runs do not compete for
  // the processor.
  const auto& py = cpython_ns();
  for (auto [ours, theirs] : pairs) {
    auto a = reporter.ns.find(ours);
    auto b = py.find(theirs);
    // A pair with either side missing is skipped, for instance when a command-line filter left a
    // benchmark out.
    if (a == reporter.ns.end() || b == py.end()) continue;
    // Times are in nanoseconds, so 1e6 turns them into milliseconds. A ratio below 1 means less
    // time than CPython: 50 ms against 100 ms prints 0.500.
    std::printf("%-16s VoraRa %8.1f ms, CPython %8.1f ms, ratio %.3f\n", theirs, a->second / 1e6, b->second / 1e6,
                a->second / b->second);
  }
  benchmark::Shutdown();
  return 0;
}
